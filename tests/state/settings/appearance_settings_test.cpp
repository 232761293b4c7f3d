// The account's look against the test server: which of the local and the
// server's values wins, the setters with their saves and rollbacks, the
// debounced size saves and the night theme tick.

#include "settings_test_support.h"

#include "services/call_services.h"
#include "state/settings/appearance_settings.h"
#include "state/session/session_state.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Exercises the look of the account from three directions: values chosen here, values arriving
// from the server, and the timers in between. A setter changes the local value, writes its stored
// copy and sends an update, and a refused update puts the former value back. Sizes wait for a
// pause before they are sent, so the tests move the fake clock by hand and then count the updates
// the server recorded. The same clock decides how old a local choice is and when the night theme
// is due.
const char *kUpdate = "POST /api/users/update";

class AppearanceTest : public SettingsTest {
protected:
    AppearanceSettings &look() { return state->appearance(); }
    // The settings sent with the latest update the server recorded, or a null value when there was
    // none.
    Json serverSettings()
    {
        const auto bodies = bodiesOf(QString::fromLatin1(kUpdate));
        return bodies.empty() ? Json() : bodies.back()["settings"];
    }
    int updates() { return static_cast<int>(bodiesOf(QString::fromLatin1(kUpdate)).size()); }
};

TEST(SettingsMerge, NestedMapsMergeKeyByKeyAndListsAreReplaced)
{
    const Json base{{"theme", "dark"},
                    {"appearance", {{"chatFontPx", 14}, {"readCheckColor", "#FFFFFF"}}},
                    {"pinned", {1, 2, 3}}};
    // Covers one of each kind: a nested map that shares a key with the base, a list, and a key the
    // base lacks. The colour next to the font size must survive, while the list [1, 2, 3] becomes
    // [4] and is not joined with it.
    const Json update{{"appearance", {{"chatFontPx", 18}}}, {"pinned", {4}}, {"selectedAppIcon", "free1"}};
    const Json merged = mergeSettingsMaps(base, update);
    EXPECT_EQ(merged["theme"], "dark");
    EXPECT_EQ(merged["appearance"], (Json{{"chatFontPx", 18}, {"readCheckColor", "#FFFFFF"}}));
    EXPECT_EQ(merged["pinned"], Json::array({4}));
    EXPECT_EQ(merged["selectedAppIcon"], "free1");
    EXPECT_EQ(base["appearance"]["chatFontPx"], 14) << "the base is not changed";
}

TEST_F(AppearanceTest, ServerValuesAgainstLocalOnes)
{
    const struct {
        const char *name;
        Json settings;
        // Runs before the server's map arrives, to set up a competing local choice. Where it is
        // null, the map meets untouched defaults.
        std::function<void(AppearanceSettings &)> before; // a local change first
        Duration later;                                   // how long after it the map arrives
        std::function<void(const AppearanceSettings &)> check;
    } cases[] = {
        {"a light server theme is never applied", {{"theme", "light"}}, nullptr, 0s,
         [](auto &a) { EXPECT_EQ(a.themeMode(), "system"); }},
        {"a dark server theme is applied", {{"theme", " NEON "}}, nullptr, 0s,
         [](auto &a) {
             // The server's " NEON " is trimmed and put into lower case before it is matched.
             EXPECT_EQ(a.themeMode(), "neon");
             EXPECT_TRUE(a.isDarkTheme());
         }},
        {"a theme chosen here wins", {{"theme", "forest"}},
         [](auto &a) { runTask(a.setThemeMode(QStringLiteral("love"))); }, 0s,
         [](auto &a) { EXPECT_EQ(a.themeMode(), "love"); }},
        {"a numeric text is a size", {{"appearance", {{"chatFontPx", "18"}}}}, nullptr, 0s,
         [](auto &a) { EXPECT_EQ(a.chatFontPx(), 18.0); }},
        {"a size out of range is ignored", {{"appearance", {{"chatFontPx", "11"}}}}, nullptr, 0s,
         [](auto &a) { EXPECT_EQ(a.chatFontPx(), 16.0); }},
        {"a flat map is the appearance", {{"messageBubbleStyle", "compact"}}, nullptr, 0s,
         [](auto &a) { EXPECT_EQ(a.messageBubbleStyle(), "compact"); }},
        {"a local size younger than two minutes wins", {{"appearance", {{"chatFontPx", 14}}}},
         [](auto &a) { runTask(a.setChatFontPx(20)); }, 90s, [](auto &a) { EXPECT_EQ(a.chatFontPx(), 20.0); }},
        {"an older local size gives way", {{"appearance", {{"chatFontPx", 14}}}},
         [](auto &a) { runTask(a.setChatFontPx(20)); }, 120s, [](auto &a) { EXPECT_EQ(a.chatFontPx(), 14.0); }},
        {"an unknown colour leaves the field", {{"appearance", {{"readCheckColor", "#123456"}, {"readCheckShape", "circle"}}}},
         nullptr, 0s,
         [](auto &a) {
             // The fields of one map are judged separately: the unknown colour leaves the default
             // in place, and the valid shape beside it is still applied.
             EXPECT_EQ(a.readCheckColor(), "#0A84FF");
             EXPECT_EQ(a.readCheckShape(), "circle");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the fixture anew for each case. A theme or size chosen locally in one case would
        // otherwise still win against the server in the next.
        SetUp();
        if (c.before)
            c.before(look());
        // Ages the local choice. After 90 s the local 20 stands against the server's 14; at
        // exactly 120 s the 14 is taken, so the end of the two minutes no longer belongs to the
        // protected time.
        clock.advance(c.later);
        look().applyServerSettings(c.settings, {});
        c.check(look());
    }
}

TEST_F(AppearanceTest, ThemeKeysAreNormalisedAndStoredWithTheirVaultCopy)
{
    // Spaces and capitals are removed, and a name that is not known, like "purple", is stored as
    // "light". "system" does not count as dark here, although the theme in effect may depend on
    // the device.
    const struct {
        const char *given;
        const char *stored;
        bool dark;
    } cases[] = {{" DARK ", "dark", true}, {"purple", "light", false}, {"SYSTEM", "system", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(runTask(look().setThemeMode(QString::fromUtf8(c.given))), std::nullopt);
        EXPECT_EQ(look().themeMode(), c.stored);
        EXPECT_EQ(look().isDarkTheme(), c.dark);
        EXPECT_EQ(preferences.getString(QStringLiteral("theme_key")), QString::fromLatin1(c.stored));
        EXPECT_EQ(serverSettings()["theme"], c.stored);
    }
    // The vault holds the key of the last case, so it was written along with the preferences on
    // the way.
    EXPECT_EQ(runTask(state->session().secureRead(QStringLiteral("theme_key"))), QStringLiteral("system"));
}

TEST_F(AppearanceTest, ARefusedBubbleStyleIsPutBack)
{
    EXPECT_EQ(runTask(look().setMessageBubbleStyle(QStringLiteral("Classic"))), std::nullopt);
    EXPECT_EQ(look().messageBubbleStyle(), "classic");
    EXPECT_EQ(serverSettings()["appearance"]["messageBubbleStyle"], "classic");

    // Compared by count, since a repeated style returns success just like a real save and the
    // result alone would not tell them apart.
    const int before = updates();
    EXPECT_EQ(runTask(look().setMessageBubbleStyle(QStringLiteral("classic"))), std::nullopt);
    EXPECT_EQ(updates(), before) << "the same style again sends nothing";
    EXPECT_EQ(runTask(look().setMessageBubbleStyle(QStringLiteral("bubbly"))), l10n::tr("Неизвестный стиль сообщений"));

    // A 200 with a null body is treated as a failed save: without a user in the answer nothing
    // confirms the change.
    fault(kUpdate, {{"status", 200}, {"body", nullptr}});
    EXPECT_EQ(runTask(look().setMessageBubbleStyle(QStringLiteral("compact"))), QStringLiteral("Failed to update settings"));
    // The new style had been applied before the answer came. The rollback has to reach the field,
    // the settings map and the current user, or the refused style would return from whichever copy
    // was forgotten.
    EXPECT_EQ(look().messageBubbleStyle(), "classic");
    EXPECT_EQ(look().settings()["appearance"]["messageBubbleStyle"], "classic");
    EXPECT_EQ(state->currentUser()->settings.value()["appearance"]["messageBubbleStyle"], "classic");
}

TEST_F(AppearanceTest, AReadMarkShapeSendsBothKeysOfThatMark)
{
    // No colour is given, yet the update carries the current one too, so the server receives the
    // mark's shape and colour as a pair.
    EXPECT_EQ(runTask(look().setCheckMarks(std::nullopt, true, QStringLiteral("square"))), std::nullopt);
    EXPECT_EQ(look().readCheckShape(), "square");
    const Json sent = serverSettings()["appearance"];
    EXPECT_EQ(sent["readCheckShape"], "square");
    EXPECT_EQ(sent["readCheckColor"], "#0A84FF");

    fault(kUpdate, {{"status", 500}, {"times", -1}});
    // The false selects the delivered mark. Its colour and shape were changed together, and after
    // the 500 both have to return to their defaults.
    EXPECT_NE(runTask(look().setCheckMarks(QStringLiteral("#FF3B30"), false, QStringLiteral("circle"))), std::nullopt);
    EXPECT_EQ(look().deliveredCheckColor(), "auto");
    EXPECT_EQ(look().deliveredCheckShape(), "check");
    EXPECT_EQ(runTask(look().setCheckMarks(QStringLiteral("#123456"), true, std::nullopt)),
              l10n::tr("Неизвестный цвет галочки"));
}

TEST_F(AppearanceTest, SliderSizesReachTheServerOnce450msAfterTheLastChange)
{
    const int before = updates();
    // The changes fall at 0, 200 and 400 ms and each restarts the 450 ms wait, so the save is due
    // at 850 ms. The loop ends at 600 ms with nothing sent, and the 250 ms below reach the moment
    // exactly. The last value, 30, is cut to the largest size, 24.
    for (double px : {18.0, 22.0, 30.0}) {
        runTask(look().setChatFontPx(px));
        clock.advance(200ms);
    }
    EXPECT_EQ(look().chatFontPx(), 24.0);
    EXPECT_EQ(updates(), before);
    clock.advance(250ms);
    ASSERT_TRUE(processEventsUntil([&] { return updates() == before + 1; }));
    EXPECT_EQ(serverSettings()["appearance"]["chatFontPx"], 24.0);
    // The vault keeps the size as text with one decimal, and it holds the limited value, not the
    // 30 that was asked for.
    EXPECT_EQ(runTask(state->secureStorage().readValue(QStringLiteral("chat_font_px"))), QStringLiteral("24.0"));

    // A scale a hair away from the current one changes and sends nothing.
    runTask(look().setAppFontScale(1.0005));
    EXPECT_EQ(look().appFontScale(), 1.0);
    clock.advance(1s);
    // A scale of 2 lies above the range and is cut to 1.25 rather than refused.
    runTask(look().setAppFontScale(2));
    EXPECT_EQ(look().appFontScale(), 1.25);
}

TEST_F(AppearanceTest, AnAnswerAfterASwitchAppliesNothing)
{
    // Gives Anna an appearance map first, so there is something that could leak into Boris's
    // settings at the switch.
    ASSERT_EQ(runTask(look().setMessageBubbleStyle(QStringLiteral("compact"))), std::nullopt);
    fault(kUpdate, {{"stallMs", 300}});
    EXPECT_TRUE(endsStaleAfterSwitch(look().updateMessageAnimationEnabled(false)));
    EXPECT_EQ(state->currentUserId(), kBoris);
    EXPECT_FALSE(state->currentUser()->settings.value_or(Json::object()).contains("appearance"))
        << "Anna's change did not reach Boris's settings";
    EXPECT_FALSE(look().settings().contains("appearance"));
}

TEST_F(AppearanceTest, ASizeStillWaitingAtASwitchIsNotSentForTheNextAccount)
{
    // Starts the wait for the save; the account changes before the 450 ms are over. The clock then
    // moves a full second, well past the moment at which the size would have gone out.
    runTask(look().setChatFontPx(20));
    signIn(kBoris, tokensFor(kBoris));
    ASSERT_EQ(state->currentUserId(), kBoris);
    clock.advance(1s);
    // Boris's own change goes out after the size's moment: a size the timer
    // had sent would have reached the server first.
    ASSERT_EQ(runTask(look().setAppFontFamily(QStringLiteral("roboto"))), std::nullopt);
    // Looks through the recorded updates one level at a time. A missing level gives a null pointer
    // and ends the walk, so updates without an appearance or a size are passed over.
    for (const Json &body : bodiesOf(QString::fromLatin1(kUpdate))) {
        const Json *px = field(body, {"settings"});
        px = px ? field(*px, "appearance") : nullptr;
        px = px ? field(*px, "chatFontPx") : nullptr;
        EXPECT_FALSE(px && px->is_number() && px->get<double>() == 20.0) << "Anna's size reached Boris's settings";
    }
}

TEST_F(AppearanceTest, AnotherAccountsUserInTheAnswerIsRefused)
{
    fault(kUpdate, {{"status", 200}, {"body", Json::parse(userJson(kBoris).toStdString())}});
    EXPECT_EQ(runTask(look().setAppFontFamily(QStringLiteral("roboto"))),
              l10n::tr("Сервер вернул данные другого аккаунта. Изменение не применено."));
    EXPECT_EQ(state->currentUserId(), kAnna);
}

TEST_F(AppearanceTest, TheDarkFlagAloneGivesADarkThemeAndItsKey)
{
    makeOnServer();
    preferences.setBool(QStringLiteral("dark_mode"), true);
    // The state is built again after the flag has been written, so it starts like an installation
    // that knows just the old yes-or-no setting and has no theme key.
    make(TestServer::instance().origin());
    runTask(look().loadThemeMode());
    EXPECT_EQ(look().themeMode(), "dark");
    // The flag counts as a choice made on this device. A theme from the server therefore does not
    // replace it, and the derived key is written for the next start.
    EXPECT_TRUE(look().themeChosenLocally());
    EXPECT_EQ(preferences.getString(QStringLiteral("theme_key")), QStringLiteral("dark"));
}

TEST_F(AppearanceTest, TheNightTickIsDueJustAfterTheNextBoundary)
{
    // The night runs from 22:00 to 7:00 and the tick comes one second after a boundary. At
    // 21:59:59 it is due the same day at 22:00:01, at 23:30 on the following day at 7:00:01, and
    // at 3:00 on the same day at 7:00:01.
    const struct {
        QTime now;
        int daysOn;
        QTime due;
    } cases[] = {{QTime(21, 59, 59), 0, QTime(22, 0, 1)}, {QTime(23, 30), 1, QTime(7, 0, 1)}, {QTime(3, 0), 0, QTime(7, 0, 1)}};
    const QDate day(2026, 3, 10);
    for (const auto &c : cases) {
        // The clock counts microseconds and QDateTime milliseconds, hence the factor of 1000 here
        // and the division when the due time is read back.
        clock.setWallMicros(QDateTime(day, c.now).toMSecsSinceEpoch() * 1000);
        runTask(look().setAppearanceExtras({.nightTheme = true}));
        ASSERT_TRUE(look().nightTickDueMicros().has_value());
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(*look().nightTickDueMicros() / 1000), QDateTime(day.addDays(c.daysOn), c.due));
    }
    const int before = notifications;
    clock.setWallMicros(QDateTime(day, QTime(21, 59, 59)).toMSecsSinceEpoch() * 1000);
    runTask(look().setAppearanceExtras({.nightTheme = true}));
    const int afterSet = notifications;
    EXPECT_GT(afterSet, before);
    // From 21:59:59 two seconds lead to 22:00:01, the very moment the tick is due. The listeners
    // must hear of it although no setting was touched.
    clock.advance(2s);
    EXPECT_GT(notifications, afterSet) << "the boundary tells the listeners";
    EXPECT_EQ(look().effectiveThemeMode(), "dark");

    // Switching the night theme off also drops the waiting tick, so no moment is left at which it
    // could fire.
    runTask(look().setAppearanceExtras({.nightTheme = false}));
    EXPECT_FALSE(look().nightTickDueMicros().has_value());
}

TEST_F(AppearanceTest, CallDevicesFollowTheirLabels)
{
    // The label goes before the id: one that mentions Bluetooth or a wired headset gives a fixed
    // name, whatever the case of its letters. For other labels the id "7" is passed on as it is.
    EXPECT_EQ(AppearanceSettings::callInputDeviceFor("7", "USB BLUETOOTH TELEPHONY SCO"), "bluetooth");
    EXPECT_EQ(AppearanceSettings::callInputDeviceFor("7", "Wired headset"), "wired-headset");
    EXPECT_EQ(AppearanceSettings::callInputDeviceFor("7", "Desk mic"), "7");
    // A blank id becomes "default", and the spaces around " hdmi " are removed before the name
    // reaches the call service.
    runTask(look().setAppearanceExtras({.microphoneId = QStringLiteral("  "), .speakerId = QStringLiteral(" hdmi ")}));
    EXPECT_EQ(state->webRtc().preferredInputDevice, "default");
    EXPECT_EQ(state->webRtc().preferredOutputDevice, "hdmi");
}

TEST_F(AppearanceTest, ResetWithoutASessionStaysLocal)
{
    makeOnServer();
    // Leaves a size save waiting when the reset begins. The second that passes below would bring
    // out both this one and a save made by the reset, and neither may appear without a session.
    runTask(look().setChatFontPx(22));
    const int before = updates();
    EXPECT_EQ(runTask(look().resetAppearance()), std::nullopt);
    EXPECT_EQ(look().chatFontPx(), 16.0);
    EXPECT_EQ(look().themeMode(), "system");
    EXPECT_EQ(runTask(state->secureStorage().readValue(QStringLiteral("chat_font_px"))), QStringLiteral("16.0"));
    clock.advance(1s);
    EXPECT_EQ(updates(), before);
}

} // namespace
} // namespace velmina
