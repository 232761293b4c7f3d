// The notification settings page and the quiet-hours page in a signed-in
// window over the test server: switches, the row's lines, the days, the
// picker, the delayed save and what a page left behind by a switch of
// account may still write.

#include "ui/signed_in_window_test.h"

#include "config/preferences.h"
#include "state/notifications/message_notifications.h"
#include "support/test_support.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/notification_settings_screen.h"
#include "ui/settings/quiet_hours_screen.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The pages run on the real app state and talk to the test server, so saves are checked by
// counting the requests that reach it. Delays run on the fake clock and move only when a test
// advances it.
class NotificationScreensTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // Comes before the sign-in, so the session begins on a server that has already been reset.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // Finds the first widget of that type and name that is not hidden inside the window.
    // isVisibleTo asks about the hidden flags up to root, so it does not need root itself to be on
    // screen. Returns null when there is none, and callers that use the result directly rely on
    // the widget being there.
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        for (T *found : root.findChildren<T *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    // The ASSERT leaves only this helper: with a null widget the test is marked failed but its
    // next lines still run.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void toggle(const QString &tile) { click(part<VelminaSwitchListTile>(tile)); }
    // An empty string stands for no snack, so a test can wait for isEmpty() to turn false.
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    QuietHours &hours() { return state->notifications().quietHours(); }
    int puts() { return requestsTo(QStringLiteral("PUT /api/notifications/quiet-hours")); }
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                settle();
                saveScreenshot(&root, QStringLiteral("notifications_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    // Waits until the page's own request for the schedule has reached the server, so that a test
    // does not start editing before the load is under way.
    QuietHoursScreen *openQuiet()
    {
        auto *screen = new QuietHoursScreen(*state);
        showPage(screen, {400, 820});
        processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/notifications/quiet-hours")) > 0; });
        settle();
        return screen;
    }

    OverlayHost *overlays = nullptr;
};

TEST_F(NotificationScreensTest, SwitchesAreWrittenWholeAndTheMasterSwitchOnlyDisablesTheOthers)
{
    // Vibration has no switch on the page. Stored as false beforehand, it shows whether a save
    // that writes the whole set carries the value along or resets it.
    state->preferences()->setBool(accountNotificationKey(kAnna, QStringLiteral("vibration")), false);
    auto *screen = new NotificationSettingsScreen(*state);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    shoot(QStringLiteral("loaded"));
    toggle(QStringLiteral("notifications_sound"));
    EXPECT_FALSE(state->notifications().choices().load(kAnna).soundEnabled);
    toggle(QStringLiteral("notifications_all"));
    const AccountNotificationPreferences stored = state->notifications().choices().load(kAnna);
    EXPECT_FALSE(stored.allEnabled);
    EXPECT_FALSE(stored.soundEnabled) << "sound keeps its stored value under the master switch";
    EXPECT_FALSE(stored.vibrationEnabled) << "vibration has no row and comes back as stored";
    EXPECT_FALSE(part(QStringLiteral("notifications_preview"))->isEnabled());
    // Picks the title out of the tile's labels by its text. If neither title is found it returns
    // an invalid colour, which fails the comparisons below.
    const auto titleColour = [&](const QString &tile) {
        for (QLabel *label : part(tile)->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Звук сообщений") || label->text() == QStringLiteral("Все уведомления"))
                return label->palette().color(QPalette::WindowText);
        return QColor();
    };
    EXPECT_EQ(titleColour(QStringLiteral("notifications_sound")), VelminaColors::of(&root).textSec)
        << "a disabled row's title is in the secondary colour";
    EXPECT_EQ(titleColour(QStringLiteral("notifications_all")), VelminaColors::of(&root).textMain);
    shoot(QStringLiteral("master_off"));
    toggle(QStringLiteral("notifications_preview"));
    EXPECT_TRUE(state->notifications().choices().load(kAnna).previewEnabled) << "a disabled row takes no input";

    // The disk refuses the store's file from now on (a folder stands in its
    // place): once a write has failed, every save reports it. The switches
    // wrote the file just now: a write of theirs still on the writer's
    // thread would put the file back between its removal and the folder.
    preferences.flushNow();
    // remove() also returns false when there is no file, so the second half accepts a file that
    // never existed.
    ASSERT_TRUE(QFile::remove(preferences.filePath()) || !QFile::exists(preferences.filePath()));
    // Makes a folder with the store file's own name and another inside it, so a file can't be
    // written there and the outer folder is not empty.
    ASSERT_TRUE(QDir().mkpath(preferences.filePath() + QStringLiteral("/taken")));
    // A write meant to fail before the switch is touched. flushed() gives a value when there is an
    // error to report, so has_value() here confirms that the disk refused.
    preferences.setBool(QStringLiteral("probe"), true);
    ASSERT_TRUE(runTask(preferences.flushed()).has_value()) << "the store still takes writes";
    // The master switch was off, so this click asks for on. The save fails and the page must
    // return to off.
    toggle(QStringLiteral("notifications_all"));
    EXPECT_FALSE(screen->shown().allEnabled) << "a failed save puts the switch back";
    EXPECT_EQ(snack(), QStringLiteral("Не удалось сохранить настройки уведомлений. Попробуйте ещё раз."));
}

TEST_F(NotificationScreensTest, WithoutAnAccountTheLoadFailsAndTheTileSumsTheScheduleUp)
{
    // Done before the page is made, so its load finds no account and ends in the failed state.
    AppStateTestAccess::forgetCurrentUser(*state);
    auto *screen = new NotificationSettingsScreen(*state);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return screen->loadFailed(); }));
    ASSERT_NE(part(QStringLiteral("notifications-failed")), nullptr);
    shoot(QStringLiteral("failed"));

    QuietSchedule schedule;
    // A Wednesday, which is index 2 in days, counted from Monday as 0. At noon the default hours,
    // 23:00 to 07:00, are not running, so the lines below describe the schedule and not the
    // present moment.
    const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0));
    EXPECT_EQ(QuietHoursTile::subtitleFor(schedule, noon), QStringLiteral("Расписание тишины по дням недели"));
    schedule.enabled = true;
    EXPECT_EQ(QuietHoursTile::subtitleFor(schedule, noon), QStringLiteral("Включено каждый день"));
    schedule.days[2].on = false;
    EXPECT_EQ(QuietHoursTile::subtitleFor(schedule, noon), QStringLiteral("Включено, дней: 6"));
    for (QuietDay &day : schedule.days)
        day.on = false;
    EXPECT_EQ(QuietHoursTile::subtitleFor(schedule, noon), QStringLiteral("Включено, дней: 0"));
    // Times are minutes from midnight: 600 to 780 is 10:00 to 13:00, and noon is 720. The quiet
    // period is running, and that line wins over the count of days.
    schedule.days[2] = {true, 600, 780};
    EXPECT_EQ(QuietHoursTile::subtitleFor(schedule, noon), QStringLiteral("Сейчас тихо"));
}

TEST_F(NotificationScreensTest, ThreeQuickEditsMakeOneSaveAndTheDaysDimWhileOff)
{
    QuietHoursScreen *screen = openQuiet();
    EXPECT_DOUBLE_EQ(screen->daysOpacity(), QuietHoursScreen::kDimmed);
    shoot(QStringLiteral("quiet_off"));
    toggle(QStringLiteral("quiet-enabled"));
    // Each edit starts the 600 ms wait again. The third comes 400 ms after the first, and 599 ms
    // later there is still no request, though 999 ms have passed since the first edit. One more
    // millisecond sends a single save with all three changes.
    clock.advance(200ms);
    click(part(QStringLiteral("quiet-day-switch-2")));
    clock.advance(200ms);
    toggle(QStringLiteral("quiet-calls"));
    clock.advance(599ms);
    settle();
    EXPECT_EQ(puts(), 0);
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return puts() == 1; }));
    // The request reaching the server is not the end of the save: the page stays dirty until the
    // answer is handled.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->dirty(); }));
    EXPECT_TRUE(hours().schedule().enabled);
    EXPECT_FALSE(hours().schedule().days[2].on);
    EXPECT_FALSE(hours().schedule().allowCalls);
    clock.advance(200ms);
    settle();
    EXPECT_DOUBLE_EQ(screen->daysOpacity(), 1.0);
    // Day 2 was switched off, so its time stays disabled even though the schedule as a whole is
    // on.
    EXPECT_FALSE(part(QStringLiteral("quiet-day-from-2"))->isEnabled());
    shoot(QStringLiteral("quiet_on"));
}

TEST_F(NotificationScreensTest, PickingTimesAndLikeMonday)
{
    QuietHoursScreen *screen = openQuiet();
    click(part(QStringLiteral("quiet-day-to-0")));
    ASSERT_NE(screen->picker(), nullptr);
    auto *hour = part<QSpinBox>(QStringLiteral("quiet-picker-hour"));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->value(), 7);
    shoot(QStringLiteral("quiet_picker"));
    // 23:00 is also Monday's start. Equal times are refused with a snack, and the end stays at
    // 420, which is 07:00.
    hour->setValue(23);
    click(part(QStringLiteral("quiet-picker-done")));
    EXPECT_EQ(snack(), QStringLiteral("Начало и конец должны отличаться"));
    EXPECT_EQ(screen->value().days[0].to, 420);
    click(part(QStringLiteral("quiet-day-from-0")));
    part<QSpinBox>(QStringLiteral("quiet-picker-hour"))->setValue(22);
    part<QSpinBox>(QStringLiteral("quiet-picker-minute"))->setValue(30);
    click(part(QStringLiteral("quiet-picker-done")));
    // 22 * 60 + 30 = 1350. The end at 420 is smaller than the start, so the period runs over
    // midnight, which is allowed.
    EXPECT_EQ(screen->value().days[0].from, 1350);
    // Switched off before the copy, to show that "like Monday" copies the times to every day but
    // leaves each day's own switch as it was.
    click(part(QStringLiteral("quiet-day-switch-2")));
    click(part(QStringLiteral("quiet-like-monday")));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(screen->value().days[i].from, 1350) << i;
        EXPECT_EQ(screen->value().days[i].to, 420) << i;
        EXPECT_EQ(screen->value().days[i].on, i != 2) << i;
    }
}

// The picker is a dialog of the window: a scrim covers the page, the keys
// go to it at once, Enter confirms and Escape closes the picker alone.
TEST_F(NotificationScreensTest, ThePickerTakesTheKeysEnterConfirmsAndEscapeClosesOnlyIt)
{
    QuietHoursScreen *screen = openQuiet();
    const int from = screen->value().days[0].from;
    click(part(QStringLiteral("quiet-day-from-0")));
    ASSERT_NE(screen->picker(), nullptr);
    ASSERT_TRUE(OverlayLayer::enclosing(screen->picker())) << "the picker stands in the page, no scrim over it";
    EXPECT_TRUE(overlays->hasModalLayer());
    // The keys go to the window and not to the picker, so they arrive only if the picker has taken
    // the focus.
    QTest::keyClick(root.windowHandle(), Qt::Key_Up);
    QTest::keyClick(root.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->picker(); })) << "Enter left the picker open";
    settle();
    // Up adds one hour and the remainder keeps it within the day: from the default 1380, 23:00,
    // the result is 1440 % 1440 = 0, midnight.
    EXPECT_EQ(screen->value().days[0].from, (from + 60) % 1440) << "the hour typed into the picker";

    click(part(QStringLiteral("quiet-day-from-0")));
    ASSERT_NE(screen->picker(), nullptr);
    QTest::keyClick(root.windowHandle(), Qt::Key_Up);
    QTest::keyClick(root.windowHandle(), Qt::Key_Escape);
    // Waits for the modal layer as well as the picker, so the check of the top page is made after
    // the dialog is fully gone.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->picker() && !overlays->hasModalLayer(); }))
        << "Escape left the picker open";
    EXPECT_EQ(navigator->top(), screen) << "Escape went back from the page";
    EXPECT_EQ(screen->value().days[0].from, (from + 60) % 1440) << "a closed picker changed the time";
}

TEST_F(NotificationScreensTest, LeavingSoonAfterAnEditStillSavesAndAFailureRestores)
{
    openQuiet();
    toggle(QStringLiteral("quiet-enabled"));
    clock.advance(100ms);
    // Deletes the page 100 ms into the 600 ms wait. The clock is not moved again, so the request
    // that follows comes from the page's leaving and not from the timer.
    delete page.data();
    ASSERT_TRUE(processEventsUntil([&] { return puts() == 1; }));
    EXPECT_TRUE(hours().schedule().enabled);

    QuietHoursScreen *screen = openQuiet();
    // Set once the page is open, and for one request only: the next save gets a 503.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "PUT /api/notifications/quiet-hours"}, {"status", 503}, {"times", 1}});
    toggle(QStringLiteral("quiet-calls"));
    clock.advance(600ms);
    // The snack marks the end of the failed save. Calls were allowed before the click, so both the
    // stored schedule and the page must be back at true.
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty(); }));
    EXPECT_TRUE(hours().schedule().allowCalls);
    EXPECT_TRUE(screen->value().allowCalls) << "the page shows the schedule put back";
}

TEST_F(NotificationScreensTest, APageLeftBehindByASwitchOfAccountWritesNothingForTheNextOne)
{
    openQuiet();
    toggle(QStringLiteral("quiet-enabled"));
    // The account changes under the open page while its edit is still unsaved.
    hours().loadForAccount(kBoris);
    // The whole delay passes, so a save still pending for the old page would go out here.
    clock.advance(600ms);
    settle();
    EXPECT_EQ(puts(), 0);
    // The local store is checked too: no value under the next account's key means the edit was not
    // written there either.
    EXPECT_FALSE(state->preferences()->getString(QuietHours::keyFor(kBoris)));
    EXPECT_FALSE(hours().schedule().enabled);
}

} // namespace
} // namespace velmina::testing
