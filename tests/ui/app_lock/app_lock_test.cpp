// The app lock over a window: when it covers the app, what the app below
// may still take, the lock screen's keys and lock-outs, and the PIN set-up.

#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/app_lifecycle.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "services/security_service.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/gate/app_lock_gate.h"
#include "ui/gate/lock_screen.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/pin_setup_dialog.h"
#include "ui/widgets/keypad_button.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/storage_errors.h"

#include <QtCore/QMap>
#include <algorithm>
#include <QtTest/QTest>
#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Secure storage kept in a map, so a test can see or clear what the service stored. Only read()
// can be made to wait or fail. containsKey() and the writes answer at once whatever the two
// switches say, and readAll() returns no entries whatever the map holds.
class LockVault final : public SecureStorageInterface {
public:
    QMap<QString, QString> values;
    bool failReads = false;
    // Not owned: tests point it at a Completion on their own stack. While it is set, a read that
    // begins waits for that Completion. Null lets reads straight through.
    Completion<> *holdReads = nullptr;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The value is looked up before the wait, so a held read answers with what was stored when
        // it began, not with what was written meanwhile.
        const std::optional<QString> value = values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
        if (holdReads) {
            // The pointer is used only here, before the suspension, so a test may null it while
            // reads are still waiting.
            auto released = holdReads->wait();
            co_await std::move(released);
        }
        // Checked after the wait, so a read already held also fails if the switch is turned on
        // before its release.
        if (failReads)
            throw FileSystemError(QStringLiteral("read refused"));
        co_return value;
    }
    QCoro::Task<bool> containsKey(QString key) override { co_return values.contains(key); }
    QCoro::Task<SecureEntries> readAll() override { co_return SecureEntries{}; }
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};

// Lets queued work finish without touching the fake clock. One handled event can post another, as
// when a read resumes a task that then changes the cover, so several rounds run. Work that waits
// on the clock still needs clock.advance().
void settleLock()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone can leave objects given to deleteLater() alive when no outer event
        // loop runs, so their deletion is delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A window with one button as the app, and the gate laid over it on demand. The security service
// is the real one, over the in-memory vault, while time, lifecycle and the Windows host are driven
// by the test. SetUp() builds no gate, because whether a PIN is stored before or after makeGate()
// decides how the gate starts.
class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointers made here are children of `root`, which deletes them. The fixture must
        // not.
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        app = new QPushButton(QStringLiteral("the app"));
        QObject::connect(app, &QPushButton::clicked, [this] { ++appClicks; });
        box->addWidget(app);
        overlays = new OverlayHost(&root, clock);
        // Plays the host side of the shell's channel. The idle time is read from the field at each
        // call, so a test can change it between two ticks. Other methods get an empty success, so
        // their callers are not left without an answer.
        host.setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            if (call.method == "idleSeconds") {
                ++idleAsks;
                result->success(channel::EncodableValue(idleSeconds));
                return;
            }
            else
                result->success();
        });
        root.resize(400, 720);
    }
    void TearDown() override
    {
        // The gate goes first, while the service, clock and shell it was given still exist. If a
        // test made no gate the pointer is null and the delete does nothing.
        delete gate.data();
        settleLock();
    }

    // Stores a PIN through the service, the way the app would. Called before makeGate() it makes
    // the gate start locked; called after, the gate stays open until something locks it.
    void setPinNow(const QString &pin) { runTask(security.setPin(pin)); }
    void makeGate()
    {
        gate = new AppLockGate({.security = security,
                                .clock = clock,
                                .lifecycle = lifecycle,
                                .shell = &shell,
                                .onReadyChanged = [this](bool value) { ready.push_back(value); }},
                               &root);
        // Shown only once the gate exists, then settled so that the first check can end. With
        // reads held or failing, the gate is still checking when this returns.
        root.show();
        settleLock();
    }
    LockScreen *lockScreen() { return gate ? gate->lockScreen() : nullptr; }
    // Types on the lock screen and waits for the verdict. Its assertions end only this helper, not
    // the calling test.
    void type(const QString &digits)
    {
        // Expects the characters 0 to 9 only: '5' is 53 and '0' is 48, so the key is Key_0 + 5,
        // which is Key_5.
        for (const QChar c : digits)
            QTest::keyClick(lockScreen(), Qt::Key(Qt::Key_0 + (c.unicode() - '0')));
        // Two ways to be done: a wrong PIN ends the verification and leaves the screen, while the
        // right one may remove the screen, so it is fetched anew and tested for null each time.
        ASSERT_TRUE(processEventsUntil([&] { return !lockScreen() || !lockScreen()->verifying(); }));
        settleLock();
    }
    // One absence and return. The state must change before the clock moves, or the time would
    // count as time spent in the app.
    void away(LifecycleState state, Duration duration)
    {
        lifecycle.set(state);
        clock.advance(duration);
        lifecycle.set(LifecycleState::resumed);
        settleLock();
    }
    // The widget a press at this point of the window reaches.
    QWidget *reached(QPoint at) { return root.childAt(at); }

    // The order of these members matters, since they are destroyed from the last to the first:
    // `root` and its children go before the shell, service, vault and clock that they or the gate
    // refer to.
    FakeClock clock;
    LockVault vault;
    std::unique_ptr<LocalAuthentication> auth = createSystemLocalAuthentication();
    // The executor runs the work inline on the test's thread, so PIN hashing needs no worker
    // thread and its outcome does not depend on thread timing.
    SecurityService security{{.vault = vault,
                              .clock = clock,
                              .localAuth = *auth,
                              .executor = [](std::function<QByteArray()> work) -> QCoro::Task<QByteArray> { co_return work(); }}};
    ManualAppLifecycle lifecycle;
    // Carries both ends of the shell's channel inside the process: the shell talks at the app()
    // end and `host` answers at the host() end.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    std::int64_t idleSeconds = 0;
    int idleAsks = 0;
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    OverlayHost *overlays = nullptr;
    QPushButton *app = nullptr;
    int appClicks = 0;
    // Becomes null by itself when the gate is deleted, which lockScreen() and TearDown() rely on.
    QPointer<AppLockGate> gate;
    // Every value the gate announced, in order. It is not cleared when a test replaces its gate,
    // so such a test looks at back().
    std::vector<bool> ready;
};

TEST_F(AppLockTest, WithoutAPinTheAppIsNeverCovered)
{
    makeGate();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none);
    EXPECT_EQ(ready, std::vector<bool>{true});
    away(LifecycleState::hidden, 10min);
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none);
    // The click goes to whatever lies at that point of the window. Sent to `app` directly, it
    // would bypass a cover and prove nothing about it.
    QTest::mouseClick(reached(app->geometry().center()), Qt::LeftButton);
    EXPECT_EQ(appClicks, 1);
}

// After a refused 1111, the right PIN is put together from mixed input: 2 by key, 9 erased, A
// ignored, 5 by mouse, then 8 and 0 from the numeric keypad, which makes 2580.
TEST_F(AppLockTest, APinStartsLockedAndTheRightPinUnlocks)
{
    setPinNow(QStringLiteral("2580"));
    makeGate();
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::lock);
    EXPECT_EQ(ready, std::vector<bool>{false});
    saveScreenshot(&root, QStringLiteral("app_lock_screen_light"));
    type(QStringLiteral("1111"));
    EXPECT_TRUE(lockScreen()->wrongPin());
    EXPECT_EQ(lockScreen()->messageText(), QStringLiteral("Неверный PIN-код"));
    EXPECT_TRUE(lockScreen()->entered().isEmpty());
    saveScreenshot(&root, QStringLiteral("app_lock_screen_wrong"));
    // The keypad's digits and the numeric keypad's both count.
    QTest::keyClick(lockScreen(), Qt::Key_2);
    EXPECT_FALSE(lockScreen()->wrongPin()) << "the next digit keeps the red state";
    QTest::keyClick(lockScreen(), Qt::Key_9);
    QTest::keyClick(lockScreen(), Qt::Key_Backspace);
    EXPECT_EQ(lockScreen()->entered(), QStringLiteral("2"));
    QTest::keyClick(lockScreen(), Qt::Key_A);
    EXPECT_EQ(lockScreen()->entered(), QStringLiteral("2"));
    QTest::mouseClick(lockScreen()->digitKey(5), Qt::LeftButton);
    QTest::keyClick(lockScreen(), Qt::Key_8, Qt::KeypadModifier);
    QTest::keyClick(lockScreen(), Qt::Key_0, Qt::KeypadModifier);
    // No confirming key is pressed: the fourth digit starts the verification by itself, and the
    // cover goes once that has finished.
    ASSERT_TRUE(processEventsUntil([&] { return gate->cover() == AppLockGate::Cover::none; }));
    settleLock();
    EXPECT_EQ(ready.back(), true);
    EXPECT_FALSE(gate->isVisible());
}

TEST_F(AppLockTest, UnderTheCoverTheAppAndItsDialogsTakeNoClick)
{
    setPinNow(QStringLiteral("2580"));
    makeGate();
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::lock);
    QTest::mouseClick(reached(app->geometry().center()), Qt::LeftButton);
    EXPECT_EQ(appClicks, 0);
    EXPECT_FALSE(app->isEnabled());
    // A dialog that opens while the app is locked stays below the cover.
    int dialogClicks = 0;
    auto *button = new QPushButton(QStringLiteral("in a dialog"));
    QObject::connect(button, &QPushButton::clicked, [&] { ++dialogClicks; });
    // Detached, because the test has to go on while the dialog is open.
    spawnDetached(withoutResult(overlays->showDialog(button, {})));
    settleLock();
    // isVisible() stays true for a widget that others hide from view, so this only proves that the
    // dialog opened. What lies on top is tested through reached() below.
    ASSERT_TRUE(processEventsUntil([&] { return button->isVisible(); }));
    settleLock();
    // Kept in window coordinates, so the same spot is pressed under the cover and again after the
    // unlock.
    const QPoint at = button->mapTo(&root, button->rect().center());
    EXPECT_TRUE(gate->isAncestorOf(reached(at))) << "the dialog rose above the cover";
    QTest::mouseClick(reached(at), Qt::LeftButton);
    EXPECT_EQ(dialogClicks, 0);
    EXPECT_FALSE(button->hasFocus());
    type(QStringLiteral("2580"));
    settleLock();
    EXPECT_TRUE(app->isEnabled());
    QTest::mouseClick(reached(at), Qt::LeftButton);
    EXPECT_EQ(dialogClicks, 1) << "the dialog is usable again after the unlock";
}

// What assistive technology reaches from the root: every object below it.
QList<QObject *> accessibleObjectsUnder(QAccessibleInterface *node, int depth = 0)
{
    // Collects depth first, each child ahead of its own descendants. The starting node itself is
    // not in the list.
    QList<QObject *> found;
    // A missing node gives an empty list. The depth limit ends the recursion even if the tree were
    // to loop back on itself.
    if (!node || depth > 40)
        return found;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *child = node->child(i)) {
            found.append(child->object());
            found.append(accessibleObjectsUnder(child, depth + 1));
        }
    return found;
}

// Covered, the app is out of the accessibility tree (the lock screen is
// what there is to read); unlocked, it is back.
TEST_F(AppLockTest, UnderTheCoverTheAppIsOutOfReachOfAssistiveTechnology)
{
    setPinNow(QStringLiteral("2580"));
    makeGate();
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::lock);
    // Qt keeps and owns the interface of each object, so nothing is deleted here, and interfaces
    // can be compared by pointer as done below.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&root);
    ASSERT_TRUE(window);
    QList<QObject *> reached = accessibleObjectsUnder(window);
    EXPECT_FALSE(reached.contains(app)) << "the covered app is read out";
    EXPECT_TRUE(reached.contains(gate.data()));
    EXPECT_TRUE(reached.contains(lockScreen()->digitKey(5))) << "the keypad is out of reach";
    // The accessible hit test takes screen coordinates. At the middle of the app's button it must
    // answer with the gate, so that a screen reader exploring by position does not find the app
    // either.
    EXPECT_EQ(window->childAt(app->mapToGlobal(app->rect().center()).x(), app->mapToGlobal(app->rect().center()).y()),
              QAccessible::queryAccessibleInterface(gate.data()));
    type(QStringLiteral("2580"));
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::none);
    reached = accessibleObjectsUnder(QAccessible::queryAccessibleInterface(&root));
    EXPECT_TRUE(reached.contains(app)) << "the app stayed out of reach after the unlock";
}

// The app's own system dialogs (a file dialog, a plain one) would stand
// beside the cover as windows of their own: locking closes them.
TEST_F(AppLockTest, LockingClosesTheAppsSystemDialogs)
{
    // The gate is made before the PIN is stored, so it starts open and the dialogs can be up at
    // the moment the lock comes.
    makeGate();
    setPinNow(QStringLiteral("2580"));
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::none);
    // Without a parent this is a window of its own, which a cover inside `root` cannot hide.
    QFileDialog files(nullptr, QStringLiteral("Открыть"));
    // Qt's own dialog is used, so its visibility and its rejected() signal are in the test's hands
    // on every platform.
    files.setOption(QFileDialog::DontUseNativeDialog);
    int filesRejected = 0;
    QObject::connect(&files, &QDialog::rejected, [&] { ++filesRejected; });
    QDialog plain;
    files.show();
    plain.show();
    ASSERT_TRUE(processEventsUntil([&] { return files.isVisible() && plain.isVisible(); }));
    // Emitted on the shell itself, without a trip through the messenger.
    Q_EMIT shell.events(QStringLiteral("sessionLocked"));
    settleLock();
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::lock);
    EXPECT_FALSE(files.isVisible());
    EXPECT_FALSE(plain.isVisible());
    // Counted rather than flagged, so a dialog refused twice would show up too.
    EXPECT_EQ(filesRejected, 1) << "the file dialog did not close as refused";
    EXPECT_EQ(plain.result(), QDialog::Rejected);
}

TEST_F(AppLockTest, LockingClosesOpenPopupMenusAndComboLists)
{
    makeGate();
    setPinNow(QStringLiteral("2580"));
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::none);
    auto *combo = new QComboBox(&root);
    combo->addItems({QStringLiteral("1 минута"), QStringLiteral("5 минут")});
    combo->show();
    combo->showPopup();
    auto *menu = new QMenu(&root);
    menu->addAction(QStringLiteral("Копировать"));
    // popup() takes screen coordinates and returns at once, where exec() would hold the test until
    // the menu closed.
    menu->popup(root.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(processEventsUntil([&] { return menu->isVisible() && combo->view()->isVisible(); }));
    ASSERT_TRUE(QApplication::activePopupWidget());
    Q_EMIT shell.events(QStringLiteral("sessionLocked"));
    settleLock();
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::lock);
    // Null only when no popup is left. With two open, closing just the front one would leave the
    // other to be returned here.
    EXPECT_FALSE(QApplication::activePopupWidget()) << "a popup stands above the cover";
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(combo->view()->isVisible());
}

// One row of the table: how the app was left, for how long, the time-out in minutes, and whether
// the return must find it locked.
struct AwayCase {
    LifecycleState state;
    Duration away;
    int timeoutMinutes;
    bool locks;
};

// Adds the parameter to the fixture, so the table's rows can use the gate and its helpers.
class AppLockAwayTest : public AppLockTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(AppLockAwayTest, LocksOnComingBackOnlyAfterTheTimeOut)
{
    makeGate(); // unlocked: no PIN yet
    setPinNow(QStringLiteral("2580"));
    // Set after the gate was built, so the gate has to go by the service's present value and not
    // by one from its start.
    runTask(security.setLockTimeoutMinutes(GetParam().timeoutMinutes));
    settleLock();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none) << "setting a PIN locked at once";
    away(GetParam().state, GetParam().away);
    // Compares both ways: a lock that comes too early fails the row just as one that does not
    // come.
    EXPECT_EQ(gate->cover() == AppLockGate::Cover::lock, GetParam().locks);
}

// The limit counts as reached: with 5 minutes, 4:59 stays open and 5:00 locks. With 0, a hidden
// app locks after 1 s, but one that merely lost focus is spared for 29 s and locks at 30 s.
INSTANTIATE_TEST_SUITE_P(
    Table, AppLockAwayTest,
    ::testing::Values(AwayCase{LifecycleState::hidden, 4min + 59s, 5, false}, AwayCase{LifecycleState::hidden, 5min, 5, true},
                      AwayCase{LifecycleState::inactive, 29s, 0, false}, AwayCase{LifecycleState::inactive, 30s, 0, true},
                      AwayCase{LifecycleState::hidden, 1s, 0, true}));

// 4 minutes inactive and 1 minute hidden make 5 minutes away, which locks under the default
// time-out. Were the count restarted when the window is hidden, only 1 minute would be measured.
TEST_F(AppLockTest, AnAbsenceIsMeasuredFromItsFirstMoment)
{
    makeGate();
    setPinNow(QStringLiteral("2580"));
    lifecycle.set(LifecycleState::inactive);
    clock.advance(4min);
    lifecycle.set(LifecycleState::hidden);
    clock.advance(1min);
    lifecycle.set(LifecycleState::resumed);
    settleLock();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::lock);
}

// With a time-out of 0 the limit is the larger of 0 and 60 s, so 59 idle seconds leave the app
// open and 60 lock it. The gate learns the idle time only by asking the host on a tick.
TEST_F(AppLockTest, IdleLocksByTheTickAfterTheLongerOfTimeOutAndAMinute)
{
    makeGate();
    setPinNow(QStringLiteral("2580"));
    runTask(security.setLockTimeoutMinutes(0));
    idleSeconds = 59;
    clock.advance(AppLockGate::kIdleTick);
    // Waits for the host to be asked, so the check that nothing locked is not made before the
    // question was even put.
    ASSERT_TRUE(processEventsUntil([&] { return idleAsks == 1; }));
    settleLock();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none) << "a time-out of 0 locked before a minute";
    idleSeconds = 60;
    clock.advance(AppLockGate::kIdleTick);
    EXPECT_TRUE(processEventsUntil([&] { return gate->cover() == AppLockGate::Cover::lock; }));
}

TEST_F(AppLockTest, TheSessionsLockAndSuspensionLockAtOnce)
{
    for (const char *event : {"sessionLocked", "powerSuspended"}) {
        delete gate.data();
        // Removes the PIN of the previous round. With it still stored, the new gate would start
        // locked and the event would have nothing to show.
        vault.values.clear();
        makeGate();
        setPinNow(QStringLiteral("2580"));
        // An event the gate does not know must leave the cover alone, so it is the event's name
        // that locks and not the mere arrival of one.
        Q_EMIT shell.events(QStringLiteral("unrelated"));
        EXPECT_EQ(gate->cover(), AppLockGate::Cover::none);
        Q_EMIT shell.events(QString::fromLatin1(event));
        settleLock();
        EXPECT_EQ(gate->cover(), AppLockGate::Cover::lock) << event;
        EXPECT_EQ(ready.back(), false);
    }
}

TEST_F(AppLockTest, AQuietRecheckShowsItsNoticeOnlyAfter600ms)
{
    makeGate();
    Completion<> held;
    // Set after makeGate(), so the first check has passed and only the re-check on coming back is
    // held.
    vault.holdReads = &held;
    away(LifecycleState::hidden, 1min);
    ASSERT_TRUE(gate->checking());
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none) << "without a PIN the re-check covers nothing";
    // 599 ms and then 1 ms more land on both sides of the 600 ms limit.
    clock.advance(599ms);
    settleLock();
    EXPECT_FALSE(gate->quietNoticeShown());
    clock.advance(1ms);
    settleLock();
    EXPECT_TRUE(gate->quietNoticeShown());
    // The app stays usable under the notice, and says so to what waits for it.
    EXPECT_EQ(std::count(ready.begin(), ready.end(), false), 0);
    QTest::mouseClick(reached(app->geometry().center()), Qt::LeftButton);
    EXPECT_EQ(appClicks, 1);
    // Cleared before the release, so a read that the resumed check starts next does not wait as
    // well.
    vault.holdReads = nullptr;
    held.complete();
    ASSERT_TRUE(processEventsUntil([&] { return !gate->checking(); }));
    settleLock();
    EXPECT_FALSE(gate->quietNoticeShown());
}

TEST_F(AppLockTest, AVaultThatFailsShowsTheErrorPageAndItsRetry)
{
    vault.failReads = true;
    makeGate();
    // Two waits of 300 ms between the three attempts that fail.
    for (int i = 0; i < 4 && gate->checking(); ++i) {
        // Settling after each step lets the next attempt run and fail, and its wait begin, before
        // the clock moves again.
        clock.advance(300ms);
        settleLock();
    }
    ASSERT_EQ(gate->cover(), AppLockGate::Cover::error);
    EXPECT_EQ(ready.back(), false);
    saveScreenshot(&root, QStringLiteral("app_lock_error_page"));
    // Reads work again before the press. The vault holds no PIN, so a successful retry opens the
    // app and does not lead to the lock screen.
    vault.failReads = false;
    ASSERT_TRUE(gate->retryButton());
    QTest::mouseClick(gate->retryButton(), Qt::LeftButton);
    settleLock();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none);
    EXPECT_EQ(ready.back(), true);
}

TEST_F(AppLockTest, TheCheckingPageCoversUntilTheSettingsAreRead)
{
    Completion<> held;
    // Set before makeGate(), so the very first read hangs and the gate cannot know yet whether
    // there is a PIN.
    vault.holdReads = &held;
    makeGate();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::checking);
    // Neither true nor false is announced while the answer is unknown.
    EXPECT_TRUE(ready.empty());
    saveScreenshot(&root, QStringLiteral("app_lock_checking_page"));
    vault.holdReads = nullptr;
    held.complete();
    ASSERT_TRUE(processEventsUntil([&] { return !gate->checking(); }));
}

TEST_F(AppLockTest, FiveWrongPinsCountDownAndIgnoreDigitsMeanwhile)
{
    setPinNow(QStringLiteral("2580"));
    makeGate();
    for (int i = 0; i < 5; ++i)
        type(QStringLiteral("0000"));
    ASSERT_TRUE(lockScreen()->lockedOut());
    EXPECT_EQ(lockScreen()->messageText(), QStringLiteral("Повторите через 30 с"));
    // The key is sent directly, as a locked-out screen starts no verification for type() to wait
    // on.
    QTest::keyClick(lockScreen(), Qt::Key_2);
    EXPECT_TRUE(lockScreen()->entered().isEmpty());
    clock.advance(1s);
    EXPECT_EQ(lockScreen()->messageText(), QStringLiteral("Повторите через 29 с"));
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleLock();
        saveScreenshot(&root, QStringLiteral("app_lock_countdown_") + key);
    }
    // Together with the second above this makes the full 30 s. The theme changes in between take
    // no time on the fake clock.
    clock.advance(29s);
    settleLock();
    EXPECT_FALSE(lockScreen()->lockedOut());
    EXPECT_EQ(lockScreen()->messageText(), QStringLiteral("Неверный PIN-код"));
    type(QStringLiteral("2580"));
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none);
}

// ---- the PIN set-up -----------------------------------------------------------

class PinSetupTest : public ::testing::Test {
protected:
    // Opens the dialog over an empty window. There is no gate and no service here: the dialog only
    // hands back a PIN and stores nothing.
    void SetUp() override
    {
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        overlays = new OverlayHost(&root, clock);
        root.resize(400, 720);
        root.show();
        // The lambda takes its pointers as parameters and captures nothing. It is a temporary that
        // is gone after this statement, while the coroutine goes on until the dialog closes, so
        // captures would dangle; parameters are kept in the coroutine's own frame.
        spawnDetached([](const QWidget *root, std::optional<std::optional<QString>> &result) -> QCoro::Task<> {
            result.emplace(co_await showPinSetupDialog(root));
        }(&root, result));
        ASSERT_TRUE(processEventsUntil([&] { return (dialog = root.findChild<PinSetupDialog *>()) != nullptr; }));
        settleLock();
    }
    void TearDown() override
    {
        // Closing a dialog that is still open lets the coroutine end while the `result` it writes
        // to exists. There is no layer left if the test already finished the dialog.
        if (overlays->topLayer())
            overlays->topLayer()->close();
        settleLock();
    }
    // Presses the dialog's own keys by mouse, with '<' standing for the erase key: "1379<" is four
    // digits and one erasure.
    void press(const QString &keys)
    {
        for (const QChar c : keys) {
            if (c == QLatin1Char('<'))
                QTest::mouseClick(dialog->backspaceKey(), Qt::LeftButton);
            else
                QTest::mouseClick(dialog->digitKey(c.unicode() - '0'), Qt::LeftButton);
        }
        settleLock();
    }

    FakeClock clock;
    QWidget root;
    MediaSettings *media = nullptr;
    ThemeController *theme = nullptr;
    OverlayHost *overlays = nullptr;
    QPointer<PinSetupDialog> dialog;
    // Empty while the dialog is open. Once it has closed the outer optional is set, and the inner
    // one holds the PIN, or nothing if the dialog was dismissed.
    std::optional<std::optional<QString>> result;
};

TEST_F(PinSetupTest, TheSameFourDigitsTwiceGiveThePin)
{
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleLock();
        saveScreenshot(&root, QStringLiteral("pin_setup_dialog_") + key);
    }
    // The fourth digit alone moves on to the repetition, which starts empty.
    press(QStringLiteral("1379"));
    EXPECT_TRUE(dialog->confirming());
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Повторите PIN-код"));
    EXPECT_TRUE(dialog->current().isEmpty()) << "a fifth digit went to the first entry";
    press(QStringLiteral("1379"));
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional(QStringLiteral("1379")));
}

TEST_F(PinSetupTest, AMismatchShowsItsLineAndTheNextDigitStartsOver)
{
    // 1379 and then 1378, which differ only in the last digit. The wrong repetition stays on show
    // until the next key, and that key becomes the first digit of a new first entry.
    press(QStringLiteral("13791378"));
    EXPECT_TRUE(dialog->mismatch());
    EXPECT_EQ(dialog->current().size(), 4);
    EXPECT_EQ(dialog->lineText(), QStringLiteral("PIN-коды не совпадают. Попробуйте ещё раз."));
    saveScreenshot(&root, QStringLiteral("pin_setup_dialog_mismatch"));
    press(QStringLiteral("5"));
    EXPECT_FALSE(dialog->mismatch());
    EXPECT_FALSE(dialog->confirming());
    EXPECT_EQ(dialog->current(), QStringLiteral("5"));
    EXPECT_FALSE(result.has_value());
}

TEST_F(PinSetupTest, ErasingFromAnEmptyRepetitionGoesBackToTheFirstEntry)
{
    // Erasing in an empty first entry has nowhere to go back to and changes nothing.
    press(QStringLiteral("<"));
    EXPECT_TRUE(dialog->current().isEmpty());
    // After 1379 the repetition is empty, so the erasure returns to the first entry and also takes
    // its last digit, leaving 137.
    press(QStringLiteral("1379<"));
    EXPECT_FALSE(dialog->confirming());
    EXPECT_EQ(dialog->current(), QStringLiteral("137"));
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Новый PIN-код"));
}

TEST_F(PinSetupTest, ClosingGivesNothing)
{
    press(QStringLiteral("13"));
    // Closes the layer from outside with two digits entered. The waiting coroutine must still
    // finish, with no PIN, and not stay suspended.
    overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}

} // namespace
} // namespace velmina::testing
