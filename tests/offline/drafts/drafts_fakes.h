#pragma once

#include "storage/secure_storage_interface.h"
#include "utils/completion.h"
#include "utils/storage_errors.h"

#include <QtCore/QMap>

namespace velmina::testing {

// A vault in memory that counts its calls and can be told to fail.
class MemoryVault final : public SecureStorageInterface {
public:
    QMap<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
    // While present, reads wait until it completes: a start held at the
    // first thing it reads from the device.
    std::optional<Completion<>> heldReads;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        if (heldReads) {
            auto released = heldReads->wait();
            co_await std::move(released);
        }
        if (failReads)
            throw FileSystemError(QStringLiteral("read refused"));
        co_return values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
    }
    QCoro::Task<bool> containsKey(QString key) override { co_return values.contains(key); }
    QCoro::Task<SecureEntries> readAll() override
    {
        SecureEntries entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            entries.append({it.key(), it.value()});
        co_return entries;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        if (failWrites)
            throw FileSystemError(QStringLiteral("write refused"));
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        ++writes;
        if (failWrites)
            throw FileSystemError(QStringLiteral("write refused"));
        values.remove(key);
        co_return;
    }
};

} // namespace velmina::testing
