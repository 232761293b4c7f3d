#pragma once

// What a notebook store needs around it in a widget test: no secrets and no
// archive host.

#include "storage/notebook/notebook_store.h"
#include "storage/secure_storage_interface.h"
#include "support/test_support.h"
#include "utils/storage_errors.h"

namespace velmina::testing {

class NoSecrets final : public SecureStorageInterface {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> containsKey(QString) override { co_return false; }
    QCoro::Task<SecureEntries> readAll() override { co_return SecureEntries(); }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
};

// A host without the archive's side.
class NoArchive final : public NotebookArchiveHost {
public:
    QCoro::Task<channel::MethodReply> call(std::string, channel::EncodableMap) override
    {
        co_return channel::MethodReply::notImplemented();
    }
};

// Lets the store's queued writes finish before the store and the disk it
// writes through go: a page closed with unsaved changes saves as it goes,
// and a write still on its worker would reach a disk already gone.
inline void finishNotebookWrites(NotebookStore &store)
{
    try {
        runTask(store.mutate([](NotebookEntries &) { throw StateError(QStringLiteral("nothing to write")); }));
    } catch (const StateError &) {
    }
}

} // namespace velmina::testing
