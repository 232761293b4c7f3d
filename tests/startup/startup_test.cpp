#include "startup/startup.h"

#include "config/endpoint_manager.h"
#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "api/http_transport.h"
#include "state/app_state.h"
#include "storage/token_storage.h"
#include "offline/drafts/drafts_fakes.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/windows_log.h"


#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::MemoryVault;
using velmina::testing::readFile;
using velmina::testing::TempDir;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowsLog::resetForTest();
        setUncaughtErrorHandler(nullptr);
        setFrameworkErrorHandler(nullptr);
        AppLang::resetForTest();
    }
    void TearDown() override
    {
        WindowsLog::resetForTest();
        setUncaughtErrorHandler(nullptr);
        setFrameworkErrorHandler(nullptr);
        AppLang::resetForTest();
    }

    // Hooks that record their calls; the post-frame jobs wait on the fake clock.
    StartupHooks recordingHooks(std::vector<std::string> &order)
    {
        StartupHooks hooks;
        auto step = [&order](const char *name) { return [&order, name] { order.emplace_back(name); }; };
        hooks.registerVideoPlayback = step("video");
        hooks.installVault = step("vault");
        hooks.installSecondaryClickBridge = step("click");
        hooks.registerVideoThumbnails = step("thumbnails");
        hooks.initializeDesktopService = [&order](const QStringList &) -> QCoro::Task<> {
            order.emplace_back("desktop");
            co_return;
        };
        hooks.installErrorViewAndLicences = step("errorView");
        hooks.createAppState = [&order, this] {
            order.emplace_back("appState");
            return std::make_unique<AppState>(AppStateDeps{.clock = clock,
                                                           .transport = transport,
                                                           .endpoints = endpoints,
                                                           .socketFactory = {},
                                                           .vault = vault,
                                                           .tokens = tokens,
                                                           .paths = AppPaths::under(dataDir.path()),
                                                           .preferences = nullptr,
                                                           .trace = {}});
        };
        hooks.createInterface = [&order](AppState &) -> QWidget * {
            order.emplace_back("interface");
            return new QWidget;
        };
        auto job = [&order, this](const char *name, Duration runs) {
            return [&order, this, name, runs]() -> QCoro::Task<> {
                order.emplace_back(std::string("start:") + name);
                co_await clock.sleep(runs);
                order.emplace_back(std::string("end:") + name);
            };
        };
        hooks.loadGlassLook = job("glass", 1s);
        hooks.initWinterPreferences = job("winter", 9s);
        hooks.clearOrientation = job("orientation", 3s);
        hooks.loadPerformanceSettings = job("performance", 4s);
        return hooks;
    }

    TempDir dir;
    FakeClock clock;
    HttpTransport transport{clock};
    EndpointManager endpoints{QStringLiteral("https://127.0.0.1:1"), transport, nullptr};
    TempDir dataDir;
    MemoryVault vault;
    TokenStorageContext tokens{vault, nullptr, clock, QString()};
};

TEST_F(StartupTest, RunsItsStepsInOrderThenThePostFrameJobs)
{
    std::vector<std::string> order;
    Startup startup(AppPaths::under(dir.path()), clock, {}, recordingHooks(order));
    startup.prepareProcess();
    velmina::testing::runTask(startup.run());
    EXPECT_EQ(order, (std::vector<std::string>{"video", "vault", "click", "thumbnails", "desktop", "errorView",
                                               "appState", "interface"}));
    ASSERT_NE(startup.rootWidget(), nullptr);
    EXPECT_FALSE(startup.showingFailureView());

    order.clear();
    clock.runDue(); // the first frame is out
    EXPECT_EQ(order, (std::vector<std::string>{"start:glass", "start:winter", "start:orientation",
                                               "start:performance"}));
    EXPECT_EQ(startup.postFrameJobsPending(), 4);
    clock.advance(2s);
    EXPECT_EQ(startup.postFrameJobsPending(), 2); // glass done, orientation timed out
    clock.advance(6s);
    EXPECT_EQ(startup.postFrameJobsPending(), 0); // performance done at 4 s, winter cut at 8 s
    clock.advance(2s);
    EXPECT_EQ(order.back(), "end:winter"); // a time limit does not cancel the job
}

TEST_F(StartupTest, AFailureInTheFirstBlockSkipsItsRestButNotTheStart)
{
    std::vector<std::string> order;
    StartupHooks hooks = recordingHooks(order);
    hooks.installSecondaryClickBridge = [] { throw std::runtime_error("no bridge"); };
    Startup startup(AppPaths::under(dir.path()), clock, {}, std::move(hooks));
    startup.prepareProcess();
    velmina::testing::runTask(startup.run());
    EXPECT_EQ(order, (std::vector<std::string>{"video", "vault", "errorView", "appState", "interface"}));
    EXPECT_FALSE(startup.showingFailureView());
    WindowsLog::waitIdle();
    const QString log = QString::fromUtf8(readFile(dir.file(QStringLiteral("logs/velmina.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR uncaught std::runtime_error: no bridge")));
}

TEST_F(StartupTest, SharedStateFailureShowsTheFailureViewAndNoJobs)
{
    std::vector<std::string> order;
    StartupHooks hooks = recordingHooks(order);
    hooks.createAppState = []() -> std::unique_ptr<AppState> { throw std::runtime_error("state broke"); };
    Startup startup(AppPaths::under(dir.path()), clock, {}, std::move(hooks));
    startup.prepareProcess();
    velmina::testing::runTask(startup.run());
    ASSERT_TRUE(startup.showingFailureView());
    clock.advance(10s);
    EXPECT_EQ(std::count_if(order.begin(), order.end(), [](const auto &s) { return s.rfind("start:", 0) == 0; }), 0);

    QWidget *view = startup.rootWidget();
    view->resize(640, 480);
    const auto labels = view->findChildren<QLabel *>();
    QStringList texts;
    for (auto *label : labels)
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Не удалось запустить приложение")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Закройте приложение и откройте его снова.")));
    velmina::testing::saveScreenshot(view, QStringLiteral("startup_failure_view"));

    // Logged twice: once as uncaught, once by the framework's error handler.
    WindowsLog::waitIdle();
    const QString log = QString::fromUtf8(readFile(dir.file(QStringLiteral("logs/velmina.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR uncaught std::runtime_error: state broke")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR Velmina startup std::runtime_error: state broke")));
}

TEST_F(StartupTest, RepairsThePreferencesAndAppliesTheStoredLanguage)
{
    const AppPaths paths = AppPaths::under(dir.path());
    velmina::testing::writeFile(paths.preferencesFile(), "{broken");
    velmina::testing::writeFile(paths.preferencesFile() + QStringLiteral(".bak"), R"({"app_language_v1":"en"})");
    AppLang::setSystemLocalesProvider([] { return QStringList{QStringLiteral("ru-RU")}; });
    std::vector<std::string> order;
    Startup startup(paths, clock, {}, recordingHooks(order));
    int rebuilds = 0;
    QObject::connect(&startup, &Startup::rebuildRequested, [&] { ++rebuilds; });
    velmina::testing::runTask(startup.run());
    EXPECT_EQ(AppLang::code(), QStringLiteral("en"));
    EXPECT_EQ(startup.preferences().getString(QStringLiteral("app_language_v1")), QStringLiteral("en"));
    clock.runDue();
    EXPECT_EQ(rebuilds, 1); // the system's Russian, then the stored English
    AppLang::setChoice(QStringLiteral("ru"), &startup.preferences());
    const int before = rebuilds;
    clock.runDue();
    EXPECT_EQ(rebuilds, before + 1);
}

} // namespace
