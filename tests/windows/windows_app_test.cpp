// The deployed program under Wine: Velmina.exe loading app.dll, reaching the
// test server over TLS, and handing a second start over to the first. The
// wrapper (with_test_server.sh) starts the test server and passes its origin and
// CA in VELMINA_API_ORIGIN and VELMINA_EXTRA_CA.

#include "deployed_program.h"
#include "server_calls.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

namespace velmina {
namespace {

using testing::fetch;

using testing::kDeployedProgram;
using testing::kRunKey;

using testing::velminaMainWindow;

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
        testing::endAutostartedProgram();
        ASSERT_EQ(velminaMainWindow(), nullptr) << "a Velmina.exe is still running in this prefix";
    }

    // The value the app writes would start it with the prefix's next boot.
    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina"); }

    // Started as a shortcut would: from a folder other than the program's,
    // with nothing of the build on PATH.
    void start(Started &app, QStringList arguments)
    {
        app.process.setProgram(kDeployedProgram);
        app.process.setWorkingDirectory(elsewhere.path());
        app.process.setProcessEnvironment(testing::programEnvironment());
        app.process.setArguments(arguments + QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")});
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.start();
        ASSERT_TRUE(app.process.waitForStarted(30000)) << app.process.errorString().toStdString();
    }

    QString origin;
    QTemporaryDir elsewhere;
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
    const auto trusted = fetch("GET", QStringLiteral("/__test/requests"));
    ASSERT_TRUE(trusted);
    EXPECT_EQ(trusted->status, 200);
}

// The app library's dependencies lie beside the program, and a start from a
// shortcut or the Run key has another working folder: the program must find
// them all the same.
TEST_F(WindowsApp, StartedFromAnotherFolderShowsItsWindow)
{
    Started app;
    start(app, {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return IsWindowVisible(velminaMainWindow()) || app.process.state() != QProcess::Running; }, 60000))
        << "neither a window nor an exit";
    ASSERT_EQ(app.process.state(), QProcess::Running) << "exit code " << app.process.exitCode();
    EXPECT_TRUE(IsWindowVisible(velminaMainWindow()));
}

// The installer asks a running program to quit (the "VELMINA_QUIT" message):
// the app closes its window for good and the program ends, its log writer
// stopped while its thread still runs.
TEST_F(WindowsApp, AQuitRequestEndsTheProgram)
{
    Started app;
    start(app, {});
    ASSERT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 60000)) << "no window";
    // The app listens once its desktop service is set up, which writes the
    // autostart value.
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service";
    PostMessageW(velminaMainWindow(), RegisterWindowMessageW(L"VELMINA_QUIT"), 0, 0);
    ASSERT_TRUE(app.process.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
}

TEST_F(WindowsApp, LoadsTheAppWhichReachesTheServerAndTakesOverASecondStart)
{
    ASSERT_TRUE(fetch("POST", QStringLiteral("/__test/reset")));

    Started first;
    start(first, {QStringLiteral("--autostart")});
    ASSERT_TRUE(QTest::qWaitFor([] { return velminaMainWindow() != nullptr; }, 60000)) << "no main window";
    EXPECT_FALSE(IsWindowVisible(velminaMainWindow())) << "an autostarted window stays hidden";
    // The app's desktop service writes the autostart value once it is set up,
    // and listens for second starts from then on.
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service";

    Started second;
    start(second, {QStringLiteral("velmina://open")});
    ASSERT_TRUE(second.process.waitForFinished(60000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    // The first instance got the arguments and showed its window.
    EXPECT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 30000));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // The app's own requests reach the server: TLS with the test CA works
    // inside app.dll as well. A hidden app with no account has nothing to ask
    // the server; the shown window checks for a newer release.
    const auto requestCount = [&] {
        const auto reply = fetch("GET", QStringLiteral("/__test/requests"));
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
