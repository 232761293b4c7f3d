#pragma once

// A state over the test server with the download area, files stored on
// the server to fetch, and the server's log of what those fetches sent.

#include "state/session/app_state_test_support.h"

#include "state/downloads/downloads_state.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

namespace velmina::testing {

class DownloadsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }

    DownloadsState &downloads() { return state->downloads(); }
    FileDownloadService &service() { return downloads().service(); }
    DownloadHistory &history() { return downloads().history(); }

    void signInAs(const QString &userId) { signIn(userId, tokensFor(userId)); }

    QString origin() const { return TestServer::instance().origin(); }
    // The same server under another name: a host that is not the service's.
    QString foreignOrigin() const { return QStringLiteral("https://localhost:%1").arg(TestServer::instance().port()); }

    // Stores the bytes on the server; answers their URL on the service.
    QString upload(const QString &name, const QByteArray &bytes)
    {
        control.post(QStringLiteral("/__test/uploads"),
                     Json{{"name", name.toStdString()}, {"base64", bytes.toBase64().toStdString()}});
        return origin() + QStringLiteral("/uploads/") + name;
    }
    void shape(const Json &media) { control.post(QStringLiteral("/__test/media"), media); }
    void fault(const Json &wanted) { control.post(QStringLiteral("/__test/fault"), wanted); }

    // The GETs of stored files the server saw, oldest first.
    std::vector<Json> fetches()
    {
        const Json answer = control.get(QStringLiteral("/__test/requests?route=") +
                                        QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("GET /uploads/:name"))));
        return answer["requests"].get<std::vector<Json>>();
    }
    static QString authorizationOf(const Json &request)
    {
        const auto found = request["headers"].find("authorization");
        return found == request["headers"].end() ? QString() : QString::fromStdString(found->get<std::string>());
    }
    static QString hostOf(const Json &request) { return QString::fromStdString(request["headers"].value("host", "")); }

    // A download running beside the test.
    struct Run {
        bool done = false;
        std::optional<QString> failure; // the error's message
        std::optional<HttpError> httpError;
    };
    std::shared_ptr<Run> startDownload(const QString &url, const QString &target, DownloadRequestOptions options = {})
    {
        auto run = std::make_shared<Run>();
        spawnDetached(collect(service().downloadToFile(url, target, std::move(options)), run));
        return run;
    }
    static QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<Run> run)
    {
        try {
            co_await std::move(task);
        } catch (const HttpClientError &e) {
            run->httpError = e.error();
            run->failure = e.error().message;
        } catch (const DownloadFileError &e) {
            run->failure = e.message();
        } catch (const std::exception &e) {
            run->failure = QString::fromUtf8(e.what());
        }
        run->done = true;
    }
    std::shared_ptr<Run> download(const QString &url, const QString &target, DownloadRequestOptions options = {})
    {
        auto run = startDownload(url, target, std::move(options));
        EXPECT_TRUE(processEventsUntil([&] { return run->done; }, 20000));
        return run;
    }

    // Done; the retry pauses passed on the fake clock as they begin.
    bool finishedOnTheClock(const Run &run)
    {
        for (const Duration pause : {FileDownloadService::kRetryStep, FileDownloadService::kRetryStep * 2})
            if (clock.hasTimerDueIn(pause))
                clock.advance(pause);
        return run.done;
    }

    QString target(const QString &name = QStringLiteral("out.bin")) const { return files.path() + QLatin1Char('/') + name; }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList savedFiles() const { return QDir(state->paths().downloadsDir()).entryList(QDir::Files, QDir::Name); }

    TempDir files;
};

} // namespace velmina::testing
