#pragma once

// A signed-in state over the test server, files of any size made on disk
// outside the app's folders, and a media send running beside the test.

#include "state/sending/sending_test_support.h"

#include "state/media/media_state.h"
#include "storage/pending_upload_store.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace velmina::testing {

class MediaTest : public SendingTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SendingTest::SetUp());
        control.post(QStringLiteral("/__test/uploads/switch"), Json::object());
    }

    MediaSendState &media() { return state->media(); }

    // A file of `size` bytes among the user's own files (sparse: quick at
    // any size); `fill` repeated when given.
    QString makeFile(const QString &name, qint64 size, std::optional<char> fill = std::nullopt)
    {
        const QString path = userFiles.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        if (fill)
            file.write(QByteArray(size, *fill));
        else
            file.resize(size);
        return path;
    }

    struct Running {
        bool done = false;
        std::optional<QString> result;
        // It ended with StaleAnswer: its session had moved on.
        bool stale = false;
    };
    std::shared_ptr<Running> startMedia(const QString &path, const QString &type, MediaSendState::Options options = {},
                                        const QString &chatId = kServerChat, const QString &caption = QString())
    {
        auto running = std::make_shared<Running>();
        spawnDetached(runMedia(media().sendMediaMessage(chatId, caption, QString(), path, type, std::move(options)),
                               running));
        return running;
    }
    static QCoro::Task<> runMedia(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Running> into)
    {
        try {
            into->result = co_await std::move(task);
        } catch (const StaleAnswer &) {
            into->stale = true;
        }
        into->done = true;
    }
    std::optional<QString> sendMedia(const QString &path, const QString &type, MediaSendState::Options options = {})
    {
        const auto running = startMedia(path, type, std::move(options));
        EXPECT_TRUE(processEventsUntil([&] { return running->done; }, 60000));
        return running->result;
    }

    std::vector<Json> jobs(const QString &userId = kAnna) { return runTask(state->pendingUploads().load(userId)); }
    QStringList pendingFiles() { return QDir(media().pendingUploadsDir()).entryList(QDir::Files); }
    QStringList tempIds()
    {
        QStringList ids;
        for (const QString &id : storedIds())
            if (id.startsWith(MediaSendState::kUploadPrefix))
                ids << id;
        return ids;
    }
    QString statusOf(const QString &tempId)
    {
        const std::optional<Json> entry = media().uploadProgressOf(tempId);
        return entry ? readText(*entry, {"status"}) : QString();
    }
    // The size the server holds for an uploaded URL.
    qint64 storedSize(const QString &url)
    {
        try {
            const Json answer = control.get(QStringLiteral("/__test/uploads/") + url.section(QLatin1Char('/'), -1));
            return readInt(answer, {"size"}).value_or(-1);
        } catch (const std::exception &) {
            return -1; // not stored
        }
    }
    void uploadSwitch(const Json &body) { control.post(QStringLiteral("/__test/uploads/switch"), body); }

    TempDir userFiles;
};

} // namespace velmina::testing
