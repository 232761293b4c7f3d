// The deployed program under Wine: Velmina.exe loading app.dll, reaching the
// test server over TLS, and handing a second start over to the first. The
// wrapper (with_test_server.sh) starts the test server and passes its origin and
// CA in VELMINA_API_ORIGIN and VELMINA_EXTRA_CA.

#include "deployed_program.h"
#include "server_calls.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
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

// Where the host's shell registration, which the app asks for once it is
// set up, writes the program's display name.
const wchar_t *const kRegisteredId = L"Software\\Classes\\AppUserModelId\\com.velmina.messenger";

bool registered()
{
    return RegGetValueW(HKEY_CURRENT_USER, kRegisteredId, L"DisplayName", RRF_RT_REG_SZ, nullptr, nullptr, nullptr)
        == ERROR_SUCCESS;
}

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
        ASSERT_FALSE(testing::instanceMutexHeld()) << testing::prefixReport();
    }

    // The value the app writes would start it with the prefix's next boot.
    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina"); }

    // Started as a shortcut would: from a folder other than the program's,
    // with nothing of the build on PATH, over this test's data folder; Qt
    // draws off screen unless the arguments name a platform.
    void start(Started &app, QStringList arguments)
    {
        QProcessEnvironment environment = testing::programEnvironment();
        environment.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(data.filePath(QStringLiteral("roaming"))));
        environment.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(data.filePath(QStringLiteral("local"))));
        if (!arguments.contains(QStringLiteral("-platform")))
            arguments += QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")};
        app.process.setProgram(kDeployedProgram);
        app.process.setWorkingDirectory(elsewhere.path());
        app.process.setProcessEnvironment(environment);
        app.process.setArguments(arguments);
        app.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.process.start();
        ASSERT_TRUE(app.process.waitForStarted(30000)) << app.process.errorString().toStdString();
    }

    QString appFile(const QString &name) const { return data.filePath(QStringLiteral("roaming/ru.velmina/Velmina/") + name); }

    QByteArray logText() const
    {
        QFile log(appFile(QStringLiteral("logs/velmina.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
    bool logHolds(const QByteArray &text) const { return logText().contains(text); }

    QString origin;
    QTemporaryDir elsewhere;
    QTemporaryDir data;
};

QRect frameRect()
{
    RECT area{};
    GetWindowRect(velminaMainWindow(), &area);
    return QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
}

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
    ASSERT_EQ(app.process.state(), QProcess::Running) << "exit code " << app.process.exitCode() << "; " << testing::prefixReport();
    EXPECT_TRUE(IsWindowVisible(velminaMainWindow()));
}

// The installer asks a running program to quit (the "VELMINA_QUIT" message):
// the app closes its window for good and the program ends, its log writer
// stopped while its thread still runs.
TEST_F(WindowsApp, AQuitRequestEndsTheProgram)
{
    Started app;
    start(app, {});
    ASSERT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 60000)) << "no window; " << testing::prefixReport();
    // The app listens once its desktop service is set up, which writes the
    // autostart value.
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service; " << testing::prefixReport();
    PostMessageW(velminaMainWindow(), RegisterWindowMessageW(L"VELMINA_QUIT"), 0, 0);
    ASSERT_TRUE(app.process.waitForFinished(30000)) << "the program did not end; its log:\n"
                                                    << logText().right(4000).toStdString();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0) << logText().right(4000).toStdString();
}

TEST_F(WindowsApp, LoadsTheAppWhichReachesTheServerAndTakesOverASecondStart)
{
    ASSERT_TRUE(fetch("POST", QStringLiteral("/__test/reset")));
    RegDeleteTreeW(HKEY_CURRENT_USER, kRegisteredId);

    Started first;
    start(first, {QStringLiteral("--autostart")});
    ASSERT_TRUE(QTest::qWaitFor([] { return velminaMainWindow() != nullptr; }, 60000)) << "no main window; " << testing::prefixReport();
    EXPECT_FALSE(IsWindowVisible(velminaMainWindow())) << "an autostarted window stays hidden";
    // The app's desktop service writes the autostart value once it is set up,
    // and listens for second starts from then on.
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service; " << testing::prefixReport();
    // The interface is built and has chosen its first screen (the log says
    // so), and the host has taken it in and answered its calls (the shell
    // registration is written), behind a window nobody sees.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logHolds("Start-up gate: LoginScreen") && registered(); }, 60000))
        << "the app never chose its first screen";
    EXPECT_FALSE(IsWindowVisible(velminaMainWindow())) << "placing the interface showed the autostarted window";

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

// A second start hands its arguments over before Qt is set up in it: even
// one whose Qt could not start (no such platform) ends cleanly, and the
// running program comes forward.
TEST_F(WindowsApp, ASecondStartHandsOverBeforeItsQtStarts)
{
    Started first;
    start(first, {QStringLiteral("--autostart")});
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service; " << testing::prefixReport();
    ASSERT_FALSE(IsWindowVisible(velminaMainWindow()));

    Started second;
    start(second, {QStringLiteral("-platform"), QStringLiteral("velmina-no-such-platform"), QStringLiteral("velmina://open")});
    ASSERT_TRUE(second.process.waitForFinished(60000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0) << "the second start set its Qt up before handing over";
    EXPECT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 30000))
        << "the first instance's log:\n" << logText().right(4000).toStdString();
}

// The place and size the app keeps are those of the frame a person sees:
// the stored ones place the frame, and where the person then moves it is
// what the app stores.
TEST_F(WindowsApp, TheStoredPlaceAndSizeAreTheFrames)
{
    ASSERT_TRUE(QDir().mkpath(appFile(QString())));
    QFile preferences(appFile(QStringLiteral("preferences.json")));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    preferences.write(R"({"windows.bounds": ["140.0", "90.0", "900.0", "640.0"]})");
    preferences.close();

    Started app;
    start(app, {});
    ASSERT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 60000)) << "no window; " << testing::prefixReport();
    ASSERT_TRUE(QTest::qWaitFor(runValueExists, 90000)) << "the app did not set up its desktop service; " << testing::prefixReport();
    EXPECT_EQ(frameRect(), QRect(140, 90, 900, 640));

    // The person drags and sizes the frame; the app keeps what it sees.
    SetWindowPos(velminaMainWindow(), nullptr, 200, 150, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    const auto stored = [&] {
        QFile file(appFile(QStringLiteral("preferences.json")));
        const auto json = file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : std::nullopt;
        return json && json->is_object() ? json->value("windows.bounds", Json()) : Json();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == Json::array({"200.0", "150.0", "1000.0", "700.0"}); }, 30000))
        << stored().dump() << "; the app's log:\n" << logText().right(4000).toStdString();
    PostMessageW(velminaMainWindow(), RegisterWindowMessageW(L"VELMINA_QUIT"), 0, 0);
    ASSERT_TRUE(app.process.waitForFinished(30000)) << "the program did not end; its log:\n"
                                                    << logText().right(4000).toStdString();
    EXPECT_EQ(stored(), Json::array({"200.0", "150.0", "1000.0", "700.0"}));
}

} // namespace
} // namespace velmina
