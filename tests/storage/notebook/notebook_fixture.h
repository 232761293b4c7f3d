#pragma once

#include "offline/drafts/drafts_fakes.h"
#include "storage/notebook/notebook_store.h"
#include "storage/secure_storage.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/storage_errors.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <atomic>
#include <deque>
#include <memory>

namespace velmina::testing {

// The platform side of the archive as a test scripts it: each call is
// recorded and answered by `answer` (by default "not implemented", as on a
// host without the side).
class FakeArchiveHost final : public NotebookArchiveHost {
public:
    struct Call {
        std::string method;
        channel::EncodableMap arguments;
    };
    std::vector<Call> calls;
    std::function<channel::MethodReply(const Call &)> answer = [](const Call &) {
        return channel::MethodReply::notImplemented();
    };
    // While set, "publish" waits until it is completed.
    std::shared_ptr<Completion<>> held;

    QCoro::Task<channel::MethodReply> call(std::string method, channel::EncodableMap arguments) override
    {
        calls.push_back({method, arguments});
        const Call made = calls.back();
        if (held && method == "publish") {
            const std::shared_ptr<Completion<>> holding = held;
            auto waiting = holding->wait();
            co_await std::move(waiting);
        }
        co_return answer(made);
    }
    int count(const std::string &method) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const Call &c) { return c.method == method; }));
    }
    static QString text(const Call &call, const char *key)
    {
        const auto found = call.arguments.find(key);
        const std::string *value = found == call.arguments.end() ? nullptr : found->second.getIf<std::string>();
        return value ? QString::fromStdString(*value) : QString();
    }
};

// Fails one step of a book's write: the n-th file flush or the rename; or
// only the next rename, so that a write queued behind the failing one runs
// whenever the store's worker comes to it.
class FailingLayer final : public FileLayer {
public:
    enum class Step { None, SideFile, PendingMark, Rename, NextRename };
    std::atomic<Step> failing{Step::None};
    std::atomic<int> syncs{0};

    bool syncFile(QFile &file) override
    {
        const bool side = file.fileName().endsWith(QLatin1String(".tmp"));
        const bool pending = file.fileName().endsWith(QLatin1String("/pending"));
        ++syncs;
        if ((side && failing == Step::SideFile) || (pending && failing == Step::PendingMark))
            return false;
        return FileLayer::syncFile(file);
    }
    bool rename(const QString &from, const QString &to) override
    {
        if (failing == Step::Rename)
            return false;
        if (Step once = Step::NextRename; failing.compare_exchange_strong(once, Step::None))
            return false;
        return FileLayer::rename(from, to);
    }
    void waitBeforeRetry(int) override {}
};

struct NotebookBench {
    TempDir dir;
    FakeClock clock;
    MemoryVault vault;
    FakeArchiveHost archive;
    FailingLayer files;
    std::unique_ptr<NotebookStore> store = make();

    std::unique_ptr<NotebookStore> make(const QString &account = QStringLiteral("u1"))
    {
        return std::make_unique<NotebookStore>(NotebookStoreDeps{account, dir.file(QStringLiteral("documents")),
                                                                 dir.file(QStringLiteral("temp")), SecureStorage(vault),
                                                                 clock, archive, &files});
    }
    QString bookFile() const { return QDir(store->directory()).filePath(QStringLiteral("book.json")); }
    QString mark(const char *name) const { return QDir(store->directory()).filePath(QString::fromLatin1(name)); }
    Json note(const QString &title, std::optional<QString> parent = std::nullopt, bool folder = false)
    {
        return store->newEntry({folder, std::move(parent), {}, title});
    }
    // Saves and hands back the id.
    QString save(Json entry)
    {
        const QString id = toQString(entry["id"].get<std::string>());
        runTask(store->saveEntry(std::move(entry)));
        return id;
    }
    // The message of the error the task ends with; empty when it succeeds.
    template <typename Error = StorageError>
    QString failureOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (const Error &error) {
            return error.message();
        }
        return {};
    }
};

} // namespace velmina::testing
