/*
 * Drives the file download service against the test server and judges it by three things: the
 * bytes in the target file, the error a run ends with, and the server's log of requests. The log
 * shows what the caller can't see, such as which hop carried the token and how many attempts were
 * made. Retry pauses run on the fake clock, so a test waits for the pause to be armed and then
 * advances the clock by hand. The last test needs no server and checks the static functions that
 * turn errors into texts and decide on retries.
 */
#include "downloads_test_support.h"

#include "state/downloads/download_names.h"

#include <QtCore/QFileInfo>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QByteArray kBody = QByteArray("0123456789abcdef").repeated(4096); // 64 KiB

class FileDownloadTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        // The base setup wipes the server's store, so the upload has to come after it. The macro
        // stops here if that setup failed fatally.
        ASSERT_NO_FATAL_FAILURE(DownloadsTest::SetUp());
        signInAs(kAnna);
        url = upload(QStringLiteral("a.bin"), kBody);
    }
    // A redirect answer of the stored file's route, once per fault.
    void redirectTo(const QString &location, int times = 1, int skip = 0)
    {
        // The fault wears off after the given number of answers, and the next request for the
        // route gets the stored file. A redirect back to the same path can therefore end in a
        // successful download.
        fault({{"route", "GET /uploads/a.bin"}, {"status", 302}, {"times", times}, {"skip", skip},
               {"headers", {{"location", location.toStdString()}}}});
    }
    // The 64 KiB file on the service's own origin, uploaded anew for each test.
    QString url;
};

} // namespace

TEST_F(FileDownloadTest, TheBearerGoesOnlyToTheServiceOrigin)
{
    ASSERT_FALSE(download(url, target())->failure);
    EXPECT_EQ(readAll(target()), kBody);
    // Another host, a URL with user information, a redirect to another
    // host: none carries the token.
    upload(QStringLiteral("b.bin"), kBody);
    ASSERT_FALSE(download(foreignOrigin() + QStringLiteral("/uploads/b.bin"), target())->failure);
    // The outcome of this run is not checked; only the header it sent matters, further down.
    download(QStringLiteral("https://user@127.0.0.1:%1/uploads/b.bin").arg(TestServer::instance().port()), target());
    // Plain http is never fetched, so no token can travel in the clear.
    EXPECT_TRUE(download(QStringLiteral("http://127.0.0.1:%1/uploads/b.bin").arg(TestServer::instance().port()), target())
                    ->httpError);
    // Sends a.bin to the same path under the other host name. The fault is used up by the first
    // hop, so the second one serves the file.
    redirectTo(foreignOrigin() + QStringLiteral("/uploads/a.bin"));
    ASSERT_FALSE(download(url, target())->failure);
    EXPECT_EQ(readAll(target()), kBody);

    const std::vector<Json> seen = fetches();
    // One request each for the plain, the foreign and the user-information download, none for
    // plain http, and two for the redirect: 1 + 1 + 1 + 0 + 2 = 5.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(authorizationOf(seen[0]), QStringLiteral("Bearer ") + *state->sessionToken());
    EXPECT_EQ(authorizationOf(seen[1]), QString());
    // User information in a URL may produce an Authorization header of its own, so only the Bearer
    // scheme is ruled out here.
    EXPECT_FALSE(authorizationOf(seen[2]).startsWith(u"Bearer"));
    EXPECT_EQ(authorizationOf(seen[3]), QStringLiteral("Bearer ") + *state->sessionToken()); // the hop that redirected
    EXPECT_TRUE(hostOf(seen[4]).startsWith(u"localhost"));
    EXPECT_EQ(authorizationOf(seen[4]), QString());
    // Another port of the same host is another origin too.
    const QString otherPort = QStringLiteral("https://127.0.0.1:%1/uploads/a.bin").arg(TestServer::instance().port() + 1);
    EXPECT_FALSE(isServiceOrigin(state->mediaUrlContext(), otherPort));
}

TEST_F(FileDownloadTest, BadRedirectsFailWithoutRetry)
{
    struct Case {
        const char *what;
        QString location;
        int times;
    };
    // Each location is refused for its own reason but with the same message. The relative one is
    // valid by itself and fails only by number: requests 1 to 6 are all answered with a redirect,
    // and the sixth redirect is one too many.
    const Case cases[] = {
        {"https to http", QStringLiteral("http://127.0.0.1:%1/uploads/a.bin").arg(TestServer::instance().port()), 1},
        {"a sixth hop", QStringLiteral("/uploads/a.bin"), 6},
        {"user information", QStringLiteral("https://u:p@localhost:%1/uploads/a.bin").arg(TestServer::instance().port()), 1},
        {"another scheme", QStringLiteral("file:///etc/passwd"), 1},
    };
    for (const Case &c : cases) {
        // Clears the request log and any leftover fault, so each count starts at zero. Without the
        // store flag the uploaded file stays, and the downloads below still find it.
        control.post(QStringLiteral("/__test/reset"));
        redirectTo(c.location, c.times);
        const auto run = download(url, target());
        ASSERT_TRUE(run->httpError) << c.what;
        EXPECT_EQ(run->httpError->message, QStringLiteral("Invalid media redirect")) << c.what;
        // A location refused at once leaves one request, the endless one leaves six. A retry would
        // add to either number.
        EXPECT_EQ(static_cast<int>(fetches().size()), std::min(c.times, 6)) << c.what; // no second attempt
    }
    // Five hops are followed.
    control.post(QStringLiteral("/__test/reset"));
    // Five redirects and then the file, six requests in all: the longest chain that still
    // succeeds.
    redirectTo(QStringLiteral("/uploads/a.bin"), 5);
    ASSERT_FALSE(download(url, target())->failure);
    EXPECT_EQ(readAll(target()), kBody);
}

TEST_F(FileDownloadTest, TransientFailuresAreTriedThreeTimesOnTheClock)
{
    // Three faults cover all three attempts, so the run can only end in failure.
    fault({{"route", "GET /uploads/a.bin"}, {"status", 503}, {"times", 3}});
    const auto run = startDownload(url, target());
    // The answer arrives through the event loop, in real time. Advancing the clock before the
    // pause is armed would not count towards it, so the timer is awaited first.
    ASSERT_TRUE(processEventsUntil([&] { return clock.hasTimerDueIn(std::chrono::milliseconds(350)); }));
    EXPECT_EQ(fetches().size(), 1u);
    // One millisecond short of the pause: the second attempt must not have started.
    clock.advance(std::chrono::milliseconds(349));
    EXPECT_EQ(fetches().size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    // The second pause is twice the first, 2 × 350 = 700 ms.
    ASSERT_TRUE(processEventsUntil([&] { return clock.hasTimerDueIn(std::chrono::milliseconds(700)); }));
    EXPECT_EQ(fetches().size(), 2u);
    clock.advance(std::chrono::milliseconds(700));
    // After the third failure there is no further pause; the run ends with the last error.
    ASSERT_TRUE(processEventsUntil([&] { return run->done; }));
    ASSERT_TRUE(run->httpError);
    EXPECT_EQ(run->httpError->status(), 503);
    EXPECT_EQ(fetches().size(), 3u);

    // 404 at once; 429 again after the pause, then the file.
    control.post(QStringLiteral("/__test/reset"));
    fault({{"route", "GET /uploads/a.bin"}, {"status", 404}});
    // This helper never moves the clock, so if a 404 led to a retry pause the run would hang until
    // the wait gave up.
    const auto missing = download(url, target());
    ASSERT_TRUE(missing->httpError);
    EXPECT_EQ(missing->httpError->status(), 404);
    EXPECT_EQ(fetches().size(), 1u);

    control.post(QStringLiteral("/__test/reset"));
    // With no count given the fault strikes once, and the second attempt gets the file.
    fault({{"route", "GET /uploads/a.bin"}, {"status", 429}});
    const auto busy = startDownload(url, target());
    ASSERT_TRUE(processEventsUntil([&] { return clock.hasTimerDueIn(std::chrono::milliseconds(350)); }));
    clock.advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(processEventsUntil([&] { return busy->done; }));
    EXPECT_FALSE(busy->failure);
    EXPECT_EQ(readAll(target()), kBody);
}

TEST_F(FileDownloadTest, ABodyCutAfterItsLastByteCountsOnlyWithALength)
{
    std::vector<std::pair<qint64, qint64>> progress;
    DownloadRequestOptions options;
    // Captures the vector by reference and is shared by the first two runs, hence the clear
    // between them.
    options.onProgress = [&](qint64 received, qint64 total) { progress.emplace_back(received, total); };
    shape({{"name", "a.bin"}, {"closeAfterLastByte", true}});
    const auto whole = download(url, target(), options);
    EXPECT_FALSE(whole->failure);
    EXPECT_EQ(readAll(target()), kBody);
    ASSERT_FALSE(progress.empty());
    // The last report must reach the full size: 65536 of 65536 bytes.
    EXPECT_EQ(progress.back(), (std::pair<qint64, qint64>(kBody.size(), kBody.size())));

    // Without a length the same cut cannot be told from a short file.
    progress.clear();
    shape({{"name", "a.bin"}, {"omitLength", true}, {"cutAfterBytes", kBody.size()}});
    const auto unknown = startDownload(url, target(), options);
    // The predicate itself moves the fake clock: at each check it passes a 350 or 700 ms pause
    // that is due, so all three attempts run without a wait in real time.
    ASSERT_TRUE(processEventsUntil([&] { return finishedOnTheClock(*unknown); }));
    ASSERT_TRUE(unknown->httpError);
    EXPECT_EQ(unknown->httpError->kind, HttpErrorKind::ConnectionError);
    // The log is not reset within this test, so counts add up: 1 for the whole file and 3 here
    // make 4; the cut below adds 3 more for 7.
    EXPECT_EQ(fetches().size(), 4u); // tried three times: a broken connection is transient
    ASSERT_FALSE(progress.empty());
    for (const auto &[received, total] : progress)
        EXPECT_EQ(total, -1);

    // With a length, a cut before the end is no file either.
    shape({{"name", "a.bin"}, {"cutAfterBytes", kBody.size() / 2}});
    // Half the body, 32768 of the announced 65536 bytes, then the connection breaks on each
    // attempt.
    const auto cut = startDownload(url, target());
    ASSERT_TRUE(processEventsUntil([&] { return finishedOnTheClock(*cut); }));
    ASSERT_TRUE(cut->httpError);
    EXPECT_EQ(fetches().size(), 7u);
}

TEST_F(FileDownloadTest, FileUrlsAreCopiedOnlyFromTheAppsOwnMedia)
{
    QFile outside(files.path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    // Lies in the app's temp directory, where local sources are accepted; the other file sits in
    // the test's own directory, where they are not.
    const QString own = state->paths().tempDir() + QStringLiteral("/own.bin");
    {
        // The inner scope closes the file, so its bytes are on disk before a download copies it.
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBody);
    }
    DownloadRequestOptions trusted;
    trusted.trustedLocalSource = true;
    const QString bad = QStringLiteral("Некорректный адрес локального файла");
    // From the wire: refused, whatever it names.
    EXPECT_EQ(download(QUrl::fromLocalFile(own).toString(), target())->failure, bad);
    // A file URL that names a host points to a network share and is refused even with the flag
    // set.
    EXPECT_EQ(download(QStringLiteral("file://server/share/x.bin"), target(), trusted)->failure, bad);
    // The flag alone is not enough: the place of the file is checked as well.
    EXPECT_EQ(download(QUrl::fromLocalFile(outside.fileName()).toString(), target(), trusted)->failure, bad);
    EXPECT_EQ(download(QStringLiteral("ftp://127.0.0.1/x.bin"), target())->failure, bad);
    // None of the refusals may have created the target.
    EXPECT_FALSE(QFileInfo::exists(target()));
    // The app's own copy, made here.
    EXPECT_FALSE(download(QUrl::fromLocalFile(own).toString(), target(), trusted)->failure);
    EXPECT_EQ(readAll(target()), kBody);
    // The place is accepted but nothing is there, so the message differs from the one for a bad
    // address.
    EXPECT_EQ(download(QUrl::fromLocalFile(own + QStringLiteral(".gone")).toString(), target(), trusted)->failure,
              QStringLiteral("Исходный файл не найден"));
}

TEST_F(FileDownloadTest, AnEmptyBodyLeavesNoPlaybackFile)
{
    shape({{"name", "a.bin"}, {"emptyBody", true}});
    std::optional<QString> failure;
    try {
        // The exception comes straight out of the task here, since no Run collects it.
        runTask(service().downloadToPlaybackFile(url, QStringLiteral("a.bin")));
    } catch (const DownloadFileError &e) {
        failure = e.message();
    }
    EXPECT_EQ(failure, QStringLiteral("Сервер вернул пустой файл"));
    // The failed attempt must not leave an empty file behind.
    EXPECT_TRUE(QDir(state->paths().tempDir() + QStringLiteral("/velmina_downloads")).entryList(QDir::Files).isEmpty());

    // Shaping the file again with no flags brings back its normal answer.
    shape({{"name", "a.bin"}});
    const QString file = runTask(service().downloadToPlaybackFile(url, QStringLiteral("clip.bin")));
    // The name is built from the second argument, not from the URL: a.bin is fetched but the file
    // ends in _clip.bin, with a prefix in front.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(u"playback_"));
    EXPECT_TRUE(file.endsWith(u"_clip.bin"));
    EXPECT_EQ(readAll(file), kBody);
}

TEST(DownloadErrorTexts, SayWhatWentWrong)
{
    // Only BadResponse cases take their text from a status, so the other kinds are given no
    // response.
    const auto response = [](int status) { return std::optional<HttpResponse>(HttpResponse{.status = status}); };
    const std::pair<HttpError, QString> cases[] = {
        {{HttpErrorKind::Cancel, {}, {}}, QStringLiteral("Скачивание отменено.")},
        {{HttpErrorKind::BadResponse, {}, response(401)}, QStringLiteral("Нет доступа к этому файлу.")},
        {{HttpErrorKind::BadResponse, {}, response(403)}, QStringLiteral("Нет доступа к этому файлу.")},
        {{HttpErrorKind::BadResponse, {}, response(404)}, QStringLiteral("Файл больше недоступен на сервере.")},
        {{HttpErrorKind::BadResponse, {}, response(410)}, QStringLiteral("Файл больше недоступен на сервере.")},
        {{HttpErrorKind::ReceiveTimeout, {}, {}}, QStringLiteral("Сервер отвечает слишком долго. Повторите загрузку.")},
        {{HttpErrorKind::SendTimeout, {}, {}}, QStringLiteral("Сервер отвечает слишком долго. Повторите загрузку.")},
        {{HttpErrorKind::ConnectionError, {}, {}}, QStringLiteral("Нет соединения с сервером. Проверьте интернет.")},
        {{HttpErrorKind::BadResponse, {}, response(500)}, QStringLiteral("Ошибка скачивания (HTTP 500). Повторите попытку.")},
        {{HttpErrorKind::Other, {}, {}}, QStringLiteral("Ошибка скачивания. Повторите попытку.")},
    };
    for (const auto &[error, text] : cases)
        EXPECT_EQ(GlobalDownloadManager::httpDownloadErrorText(error), text);
    // The exception's own message, "x", is not shown; its type alone picks the text about disk
    // space.
    EXPECT_EQ(GlobalDownloadManager::downloadErrorText(std::make_exception_ptr(DownloadFileError(QStringLiteral("x")))),
              QStringLiteral("Не удалось сохранить файл. Проверьте свободное место на устройстве."));
    EXPECT_EQ(GlobalDownloadManager::downloadErrorText(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("Не удалось скачать файл. Проверьте соединение и повторите."));
    // The MIME type is matched without regard to case, so "IMAGE/png" still counts as an image.
    EXPECT_EQ(GlobalDownloadManager::savedFolderLabel(QStringLiteral("IMAGE/png")), QStringLiteral("Изображения/Velmina"));
    EXPECT_EQ(GlobalDownloadManager::savedFolderLabel(QStringLiteral("application/pdf")), QStringLiteral("Загрузки/Velmina"));
    // Which failures are tried again.
    EXPECT_TRUE(FileDownloadService::isRetryable({HttpErrorKind::BadResponse, {}, response(408)}));
    // A connection that timed out while being set up is tried again, a send timeout is not.
    EXPECT_TRUE(FileDownloadService::isRetryable({HttpErrorKind::ConnectionTimeout, {}, {}}));
    EXPECT_FALSE(FileDownloadService::isRetryable({HttpErrorKind::SendTimeout, {}, {}}));
    EXPECT_FALSE(FileDownloadService::isRetryable({HttpErrorKind::BadResponse, {}, response(499)}));
    EXPECT_FALSE(FileDownloadService::acceptDownloadStatus(std::nullopt));
    // Both are 3xx codes, but 308 is a redirect to follow while 304 brings neither a location to
    // go to nor a body to save.
    EXPECT_TRUE(FileDownloadService::acceptDownloadStatus(308));
    EXPECT_FALSE(FileDownloadService::acceptDownloadStatus(304));
}
