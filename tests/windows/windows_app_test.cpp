// The deployed program under Wine: Velmina.exe loading app.dll, reaching the
// test server over TLS, and handing a second start over to the first. The
// wrapper (with_test_server.sh) starts the test server and passes its origin and
// CA in VELMINA_API_ORIGIN and VELMINA_EXTRA_CA.

#include "api/http_transport.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

namespace velmina {
namespace {

const QString kProgram = QStringLiteral(VELMINA_DEPLOY_DIR "/Velmina.exe");
const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

HWND mainWindow() { return FindWindowW(L"VELMINA_MAIN_WINDOW", L"Velmina для Windows"); }

bool runValueExists()
{
    return RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina", RRF_RT_REG_SZ, nullptr, nullptr, nullptr)
        == ERROR_SUCCESS;
}

// One GET; the reply once finished (null when it never finished).
std::unique_ptr<QNetworkReply> get(QNetworkAccessManager &network, const QString &url, const QSslConfiguration &ssl)
{
    QNetworkRequest request{QUrl(url)};
    request.setSslConfiguration(ssl);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return nullptr;
    return reply;
}

// One request through the app's transport (which trusts the test CA the way
// the app does); absent when no answer came.
std::optional<HttpResponse> fetch(QByteArray method, const QString &url)
{
    SystemClock clock;
    HttpTransport transport(clock);
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(url);
    std::optional<HttpResult> result;
    // The lambda lives to the end of the statement, past the wait.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await transport.send(request)); }());
    if (!result || !result->isResponse())
        return std::nullopt;
    return result->response();
}

// A started program, ended with the test.
struct Started {
    QProcess process;
    ~Started()
    {
        process.kill();
        process.waitForFinished(10000);
    }
};

class WindowsApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run by test_windows_app, through with_test_server.sh, only.
        if (!QCoreApplication::arguments().contains(QStringLiteral("--with-server")))
            GTEST_SKIP() << "needs the test server";
        origin = qEnvironmentVariable("VELMINA_API_ORIGIN");
        ASSERT_FALSE(origin.isEmpty());
        ASSERT_FALSE(qEnvironmentVariable("VELMINA_EXTRA_CA").isEmpty());
        ASSERT_EQ(mainWindow(), nullptr) << "a Velmina.exe is still running in this prefix";
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina");
    }

    void start(Started &app, QStringList arguments)
    {
        app.process.setProgram(kProgram);
        app.process.setArguments(arguments + QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")});
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.start();
        ASSERT_TRUE(app.process.waitForStarted(30000)) << app.process.errorString().toStdString();
    }

    QString origin;
};

// schannel under Wine does not read the Linux store: the test CA is trusted
// only because the program adds it to its own SSL configuration.
TEST_F(WindowsApp, TrustsTheTestServerOnlyThroughItsCa)
{
    ASSERT_EQ(QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA")).size(), 1)
        << qPrintable(qEnvironmentVariable("VELMINA_EXTRA_CA"));
    QNetworkAccessManager network;
    const QString url = origin + QStringLiteral("/__test/requests");
    auto refused = get(network, url, QSslConfiguration::defaultConfiguration());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError) << refused->errorString().toStdString();

    // The app's transport trusts it: the CA from VELMINA_EXTRA_CA is in its
    // configuration, and the chain is checked against that list.
    const auto trusted = fetch("GET", url);
    ASSERT_TRUE(trusted);
    EXPECT_EQ(trusted->status, 200);
}

TEST_F(WindowsApp, LoadsTheAppWhichReachesTheServerAndTakesOverASecondStart)
{
    ASSERT_TRUE(fetch("POST", origin + QStringLiteral("/__test/reset")));

    Started first;
    start(first, {QStringLiteral("--autostart")});
    ASSERT_TRUE(QTest::qWaitFor([] { return mainWindow() != nullptr; }, 60000)) << "no main window";
    EXPECT_FALSE(IsWindowVisible(mainWindow())) << "an autostarted window stays hidden";
    // The app's desktop service writes the autostart value once it is set up,
    // and listens for second starts from then on.
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service";

    Started second;
    start(second, {QStringLiteral("velmina://open")});
    ASSERT_TRUE(second.process.waitForFinished(60000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    // The first instance got the arguments and showed its window.
    EXPECT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(mainWindow()); }, 30000));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // The app's own requests reach the server: TLS with the test CA works
    // inside app.dll as well. A hidden app with no account has nothing to ask
    // the server; the shown window checks for a newer release.
    const auto requestCount = [&] {
        const auto reply = fetch("GET", origin + QStringLiteral("/__test/requests"));
        if (!reply || reply->status != 200)
            return std::size_t(0);
        const Json &requests = reply->body.is_object() ? reply->body.value("requests", Json()) : Json();
        return requests.is_array() ? requests.size() : std::size_t(0);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return requestCount() > 0; }, 60000)) << "the app sent nothing to the server";

    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina");
}

} // namespace
} // namespace velmina
