/*
 * Checks how PerformanceSettings turns stored preferences, battery reports and device facts into a
 * mode, intervals and cache limits. The fixture joins a real preferences file to a host channel
 * that answers "battery" from a field, so a test sets both, then calls make() and load() and reads
 * the result. Later battery changes arrive as a host event or through applyBatteryStatus(). The
 * PerformanceLimits tests need no host: they build the settings with few dependencies, or call the
 * frame interval function, the device record and the governor directly.
 */
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "config/performance_settings.h"
#include "l10n/app_lang.h"
#include "config/preferences.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

using channel::EncodableMap;
using channel::MethodCall;
using channel::MethodResult;
using testing::runTask;

// The settings over a real preferences file and a host that answers
// "battery" with whatever the test sets.
class PerformanceTest : public ::testing::Test {
protected:
    // The handler is in place before a test can call load(), which asks for the battery. It reads
    // the battery field when a call comes in, so a test can change the answer between calls. Other
    // methods are answered as not implemented.
    PerformanceTest()
    {
        prefs.load();
        host.setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            if (call.method == "battery")
                result->success(battery);
            else
                result->notImplemented();
        });
    }

    // Each call gives a new object over the same preferences, which is how a test plays a second
    // start of the app. The version and build given here are joined into the stored mark
    // "1.3.3+42".
    std::unique_ptr<PerformanceSettings> make()
    {
        PerformanceSettings::Deps deps;
        deps.preferences = &prefs;
        deps.shell = &shell;
        deps.package = {QStringLiteral("1.3.3"), QStringLiteral("42")};
        deps.applyImageCache = [this](const ImageCacheLimits &limits) { applied = limits; };
        return std::make_unique<PerformanceSettings>(std::move(deps));
    }

    // The order of the members matters: prefs needs the folder, and the pump, the host channel and
    // the shell all need the messenger, so it is built before them and destroyed after them.
    testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    EncodableMap battery;
    // Holds the limits last handed to applyImageCache, and stays empty until that happens.
    std::optional<ImageCacheLimits> applied;
};

TEST_F(PerformanceTest, FirstLoadMigratesToFastModeOnceAndRecordsTheBuild)
{
    // A beauty mode chosen by hand is stored, but the automatic fast mode mark is not. That
    // missing mark is what makes load() override even a manual choice; once it is written, the
    // stored mode is respected.
    prefs.setString(QStringLiteral("velmina_performance_mode_v1"), QStringLiteral("maximum_beauty"));
    prefs.setBool(QStringLiteral("velmina_performance_mode_manual_v1"), true);
    auto first = make();
    runTask(first->load());
    EXPECT_EQ(first->mode(), VelminaPerformanceMode::maximumOptimization);
    EXPECT_FALSE(first->manualMode());
    EXPECT_EQ(prefs.getString(QStringLiteral("velmina_performance_mode_v1")), QStringLiteral("maximum_optimization"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("velmina_performance_mode_manual_v1")), false);
    EXPECT_EQ(prefs.getBool(QStringLiteral("velmina_automatic_fast_mode_v2")), true);
    EXPECT_EQ(prefs.getString(QStringLiteral("velmina_performance_checked_build_v2")), QStringLiteral("1.3.3+42"));

    // The user's later choice survives every following start.
    prefs.setString(QStringLiteral("velmina_performance_mode_v1"), QStringLiteral("balanced"));
    prefs.setBool(QStringLiteral("velmina_performance_mode_manual_v1"), true);
    // The first object is still alive, yet the second reads its mode from the preferences and not
    // from the first, so "balanced" has to come from the store.
    auto second = make();
    int notified = 0;
    const QObject listening; // the sender outlives the test's locals
    QObject::connect(second.get(), &PerformanceSettings::changed, &listening, [&] { ++notified; });
    runTask(second->load());
    EXPECT_EQ(second->mode(), VelminaPerformanceMode::balanced);
    EXPECT_TRUE(second->manualMode());
    EXPECT_EQ(prefs.getString(QStringLiteral("velmina_performance_mode_v1")), QStringLiteral("balanced"));
    EXPECT_EQ(notified, 1) << "the build is already recorded";
    runTask(second->load());
    EXPECT_EQ(notified, 1) << "a second load does nothing";
}

TEST_F(PerformanceTest, UnknownStoredTextsReadAsTheirDefaults)
{
    // With the mark set, load() really reads the stored mode. Without it the migration would write
    // maximum optimisation, the same value as the default for "turbo", and the check would pass
    // without testing the reading.
    prefs.setBool(QStringLiteral("velmina_automatic_fast_mode_v2"), true);
    prefs.setString(QStringLiteral("velmina_performance_mode_v1"), QStringLiteral("turbo"));
    prefs.setInt(QStringLiteral("velmina_display_refresh_rate_v1"), 75);
    prefs.setString(QStringLiteral("velmina_sticker_autoplay_v1"), QStringLiteral("sometimes"));
    // Valid JSON, but an array and not an object, so it counts as no device info.
    prefs.setString(QStringLiteral("velmina_performance_device_info_v2"), QStringLiteral("[1,2]"));
    auto settings = make();
    runTask(settings->load());
    EXPECT_EQ(settings->mode(), VelminaPerformanceMode::maximumOptimization);
    EXPECT_EQ(settings->displayRefreshRate(), DisplayRefreshRate::automatic);
    EXPECT_EQ(settings->stickerAutoplay(), StickerAutoplay::always);
    EXPECT_FALSE(settings->deviceInfo().has_value());
}

TEST_F(PerformanceTest, BatterySaverStartsAtTwentyPercentWithoutTheCharger)
{
    prefs.setBool(QStringLiteral("velmina_automatic_fast_mode_v2"), true);
    // The mode opposite to the saver's: an active saver must override it in effectiveMode(), and
    // an inactive one must leave full effects on.
    prefs.setString(QStringLiteral("velmina_performance_mode_v1"), QStringLiteral("maximum_beauty"));
    prefs.setBool(QStringLiteral("velmina_battery_saver_enabled_v1"), true);
    struct Case {
        int level;
        bool charging;
        bool active;
    };
    // The limit itself counts: 20 starts the saver and 21 does not. A charger stops it even at 20.
    for (const Case &c : {Case{20, false, true}, Case{21, false, false}, Case{20, true, false}, Case{5, false, true}}) {
        // The answer is set before load(), which asks the host for the battery, and each row
        // starts with a new settings object so that no activation carries over.
        battery = EncodableMap{{"level", c.level}, {"charging", c.charging}};
        auto settings = make();
        runTask(settings->load());
        EXPECT_EQ(settings->batterySaverActive(), c.active) << c.level << " charging " << c.charging;
        EXPECT_EQ(settings->batteryNoticeVisible(), c.active) << c.level;
        if (c.active && c.level == 20) {
            EXPECT_EQ(settings->batteryNoticeText(),
                      QStringLiteral("Заряд 20% · временно включены тёмная тема и ограничения фоновой нагрузки."));
            EXPECT_EQ(settings->refreshInterval(), Duration(30s));
            EXPECT_EQ(settings->frameInterval(), Duration(66ms));
            EXPECT_FALSE(settings->effectsEnabled());
            EXPECT_EQ(settings->effectiveMode(), VelminaPerformanceMode::maximumOptimization);
            EXPECT_EQ(applied->bytes, 96 * 1024 * 1024) << "the optimisation base";
        }
        if (!c.active) {
            EXPECT_EQ(settings->refreshInterval(), Duration(6s));
            EXPECT_TRUE(settings->fullEffects());
        }
    }
}

TEST_F(PerformanceTest, PowerEventsFollowTheBatteryAndADismissLastsUntilTheNextActivation)
{
    prefs.setBool(QStringLiteral("velmina_battery_saver_enabled_v1"), true);
    battery = EncodableMap{{"level", 50}, {"charging", false}};
    auto settings = make();
    runTask(settings->load());
    EXPECT_FALSE(settings->batterySaverActive());

    // Plays a power event of the host. The event carries no value, so the settings have to ask for
    // "battery" again, and the new answer must be in place before the event is sent. The wait ends
    // when the level changes, so each step needs a level different from the one before; a change
    // of the charger alone would not end it.
    const auto hostSays = [&](EncodableMap status) {
        battery = std::move(status);
        const auto before = settings->batteryLevel();
        host.invokeMethod("powerStatus", channel::EncodableValue());
        testing::processEventsUntil([&] { return settings->batteryLevel() != before; });
    };
    hostSays(EncodableMap{{"level", 15}, {"charging", false}});
    EXPECT_TRUE(settings->batteryNoticeVisible());
    settings->dismissBatteryNotice();
    EXPECT_FALSE(settings->batteryNoticeVisible());
    // Still the same activation: the level moved from 15 to 14 without leaving the saver, so the
    // dismissal holds.
    hostSays(EncodableMap{{"level", 14}, {"charging", false}});
    EXPECT_TRUE(settings->batterySaverActive());
    EXPECT_FALSE(settings->batteryNoticeVisible()) << "dismissed for this activation";
    // Ends the activation, and the dismissal with it. Without this step the fall to 10 would not
    // bring the notice back.
    hostSays(EncodableMap{{"level", 60}, {"charging", true}});
    EXPECT_FALSE(settings->batterySaverActive());
    hostSays(EncodableMap{{"level", 10}, {"charging", false}});
    EXPECT_TRUE(settings->batteryNoticeVisible()) << "a new activation shows it again";
    // A negative level is read as unknown, not as a very low charge, so it switches the saver off.
    hostSays(EncodableMap{{"level", -1}});
    EXPECT_FALSE(settings->batteryLevel().has_value());
    EXPECT_FALSE(settings->batterySaverActive()) << "an unknown level never saves";
}

TEST_F(PerformanceTest, TheBatteryNoticeSaysTheLevelInTheLanguageAndGoesWithTheLevel)
{
    prefs.setBool(QStringLiteral("velmina_battery_saver_enabled_v1"), true);
    battery = EncodableMap{{"level", 50}, {"charging", false}};
    auto settings = make();
    runTask(settings->load());

    // Set directly and without the host, so the result can be read on the next line with no events
    // to wait for.
    settings->applyBatteryStatus(15, false);
    ASSERT_TRUE(settings->batteryNoticeVisible());
    EXPECT_EQ(settings->batteryNoticeText(),
              QStringLiteral("Заряд 15% · временно включены тёмная тема и ограничения фоновой нагрузки."));
    // The language is shared by the whole process. The notice text is put together when it is
    // asked for, so it changes with no new battery report.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    EXPECT_EQ(settings->batteryNoticeText(),
              QStringLiteral("Battery 15% · dark theme and background load limits are temporarily on."))
        << "the whole sentence reads in English, the level too";
    // Put back at once, since the last check of this test and later tests expect the Russian
    // texts.
    AppLang::resetForTest();

    struct Step {
        std::optional<int> level;
        bool charging;
        bool visible;
        const char *what;
    };
    // The rows are steps and not separate cases: each starts from the state the one before it
    // left, the first from the card shown at 15 %. Reordering them changes what they test.
    const Step steps[] = {
        {std::nullopt, false, false, "a lost level hides the shown card"},
        {12, false, true, "the level back at 12 % is a new activation"},
        {12, true, false, "the charger plugged in hides it"},
        {12, false, true, "unplugged again at a low level shows it again"},
    };
    for (const Step &step : steps) {
        settings->applyBatteryStatus(step.level, step.charging);
        EXPECT_EQ(settings->batteryNoticeVisible(), step.visible) << step.what;
    }
    // With no level there is no number to put in the sentence, so the text falls back to a general
    // one.
    settings->applyBatteryStatus(std::nullopt, false);
    EXPECT_TRUE(settings->batteryNoticeText().startsWith(QStringLiteral("Низкий заряд"))) << "only in the hidden card";
}

TEST(PerformanceLimits, ImageCacheFollowsTheMemoryClass)
{
    // No preferences, shell or device info are given, so the first limit is the base of 96 MiB.
    PerformanceSettings settings(PerformanceSettings::Deps{.applyImageCache = [](const ImageCacheLimits &) {}});
    EXPECT_EQ(settings.imageCacheLimits().bytes, 96 * 1024 * 1024);
    DevicePerformanceInfo info;
    info.memoryClassMb = 128;
    settings.setDeviceInfo(info);
    // 24 % of 128 MiB; the class (4 points) keeps the device out of low-end.
    EXPECT_EQ(settings.imageCacheLimits().bytes, std::llround(128 * 0.24 * 1024 * 1024));
    EXPECT_EQ(settings.imageCacheLimits().entries, 196);
    // The low RAM flag outweighs the memory class: even with 1024 MB the device counts as low-end,
    // and the cache falls to 56 MiB with one media job at a time.
    info.lowRamDevice = true;
    info.memoryClassMb = 1024;
    settings.setDeviceInfo(info);
    EXPECT_TRUE(settings.isLowEndDevice());
    EXPECT_EQ(settings.imageCacheLimits().bytes, 56 * 1024 * 1024);
    EXPECT_EQ(settings.mediaQueueConcurrency(), 1);
}

TEST(PerformanceLimits, DeviceInfoReadsLenientlyAndWritesItsKeysInOrder)
{
    const auto json = parseJson(QByteArray(R"({"model":"X1","sdkInt":30.9,"is64Bit":"yes","lowRamDevice":1,
        "cpuCores":8,"manufacturer":"Lenovo"})"));
    const DevicePerformanceInfo info = DevicePerformanceInfo::fromJson(*json);
    // The fraction is cut off, not rounded: 30.9 gives 30 and not 31.
    EXPECT_EQ(info.sdkInt, 30);
    // Only a JSON true or false counts as a flag. "yes" leaves is64Bit unknown, written back as
    // null, while the 1 given for lowRamDevice reads as false because that field has no unknown
    // state.
    EXPECT_FALSE(info.is64Bit.has_value());
    EXPECT_FALSE(info.lowRamDevice);
    EXPECT_EQ(info.manufacturer, QStringLiteral("Lenovo"));
    EXPECT_EQ(dumpJson(info.toJson()),
              R"({"sdkInt":30,"androidRelease":"","memoryClassMb":0,"largeMemoryClassMb":0,"totalMemoryMb":0,)"
              R"("cpuCores":8,"cpuMaxFrequencyMhz":0,"is64Bit":null,"screenWidthPx":0,"screenHeightPx":0,)"
              R"("lowRamDevice":false,"manufacturer":"Lenovo","model":"X1"})");
}

TEST(PerformanceLimits, FrameIntervalForRefreshRate)
{
    // Rates outside the accepted range, and a rate that is not a number, fall back to the 60 Hz
    // interval of 16667 microseconds. The zero case also keeps the division from being reached.
    for (double hz : {0.0, 20.0, 400.0, std::nan("")})
        EXPECT_EQ(frameIntervalForRefreshRate(hz), 16667) << hz;
    EXPECT_EQ(frameIntervalForRefreshRate(30), 33333);
    // 1,000,000 / 144 is 6944.4, which gives 6944 whole microseconds.
    EXPECT_EQ(frameIntervalForRefreshRate(144), 6944);
}

TEST(PerformanceLimits, GovernorRisesAtOnceAndCalmsDownAStepAtATime)
{
    RuntimePerformanceGovernor governor;
    std::optional<RuntimePerformancePressure> verdict;
    // Feeds 60 frames, the first slowFrames of them at 20000, over the budget of 16667, and the
    // rest at 4000, well under it. The verdict is cleared first, so an empty one afterwards means
    // that this window reported no change.
    const auto window = [&](int slowFrames) {
        verdict.reset();
        for (int i = 0; i < 60; ++i)
            if (auto v = governor.addFrame(i < slowFrames ? 20000 : 4000, 16667, 2000))
                verdict = v;
    };
    window(21); // 35 % slow
    EXPECT_EQ(verdict, RuntimePerformancePressure::critical);
    window(0);
    window(0);
    EXPECT_FALSE(verdict.has_value());
    // The third calm window in a row lowers the pressure, and by one step only: critical goes to
    // elevated, not straight to normal.
    window(0);
    EXPECT_EQ(verdict, RuntimePerformancePressure::elevated);
    window(0);
    // Were the count not cleared here, the calm window before this one and the two after it would
    // make three, and normal would be reported too early.
    window(10); // 16.7 % slow: elevated again clears the calm count
    window(0);
    window(0);
    EXPECT_FALSE(verdict.has_value());
    window(0);
    EXPECT_EQ(verdict, RuntimePerformancePressure::normal);
}

TEST(PerformanceLimits, DerivedValuesFollowTheMode)
{
    testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("p.json"))};
    prefs.setBool(QStringLiteral("velmina_automatic_fast_mode_v2"), true);
    prefs.setString(QStringLiteral("velmina_performance_mode_v1"), QStringLiteral("balanced"));
    PerformanceSettings settings(PerformanceSettings::Deps{
        .preferences = &prefs, .displayRefreshRate = [] { return 60.0; }, .applyImageCache = [](const ImageCacheLimits &) {}});
    runTask(settings.load());
    EXPECT_EQ(settings.listCacheExtent(), 200);
    EXPECT_EQ(settings.decodePoolSize(), 3);
    EXPECT_EQ(settings.frameInterval(), Duration(33ms)) << "automatic on a 60 Hz display";
    // Balanced lies between the extremes: effects are on, but not the full set.
    EXPECT_TRUE(settings.effectsEnabled());
    EXPECT_FALSE(settings.fullEffects());
    EXPECT_EQ(settings.liquidGlassPerformanceMode(LiquidGlassPreference::on, false), VelminaPerformanceMode::balanced);
    // An explicit "on" takes the current mode, while "automatic" needs device facts to decide and
    // gives no mode without them.
    EXPECT_EQ(settings.liquidGlassPerformanceMode(LiquidGlassPreference::automatic, true), std::nullopt)
        << "nothing is known about the device";
}

} // namespace
} // namespace velmina
