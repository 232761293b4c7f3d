// The desktop settings page over a desktop service of its own: portable
// mode, starting hidden under autostart, no notification area, the
// permission rows' first and later statuses, and a refresh overtaken by a
// newer one.

#include "ui/signed_in_window_test.h"

#include "channel/queued_messenger.h"
#include "config/preferences.h"
#include "platform/app_lifecycle.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "services/windows_desktop_service.h"
#include "support/fake_desktop_window.h"
#include "support/test_support.h"
#include "theme/velmina_colors.h"
#include "ui/layout/screen_utils.h"
#include "ui/settings/windows_settings_screen.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/completion.h"

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>

#include <QtCore/QTimer>
#include <QtTest/QTest>


namespace velmina::testing {
namespace {

// Runs the desktop settings page over a service built on fakes, and reads back its labels,
// switches and buttons by object name. A test first sets preferences, denials or the log opener,
// then makes a service, then passes it to open(), which builds the page and usually shows it.
// After that the service or the lifecycle changes and the open page has to follow. Clicks come
// back through the callbacks given in open(), which write to the fixture's fields. Permission
// answers arrive from coroutines, so tests wait on refreshesFinished() before they read a status.
class WindowsSettingsTest : public SignedInWindowTest {
protected:
    // Does not call the base version, so these tests start no server and sign nobody in; they only
    // need the window's scopes. The pointer is parked at a negative position because a widget
    // under it could be drawn hovered in the pictures.
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        prefs.load();
        makeWindow();
    }
    void TearDown() override
    {
        SignedInWindowTest::TearDown();
        // Runs after the base has deleted the page and the navigator, so calls still queued on the
        // messenger are run while the fixture's fields exist.
        messenger.runPending();
    }
    // Each call makes a new service over the same fakes and the same preferences. A stored value
    // the service should start from is set before this call. The test owns the result.
    std::unique_ptr<WindowsDesktopService> service(bool portable)
    {
        return std::make_unique<WindowsDesktopService>(WindowsDesktopService::Deps{
            .clock = clock, .shell = shell, .window = window, .preferences = &prefs, .portable = portable});
    }
    // The screen starts without a parent. showPage() hands it to the navigator and records it for
    // TearDown() to delete; with show false neither happens, so the caller has to do it later.
    WindowsSettingsScreen *open(WindowsDesktopService &desktop, bool show = true)
    {
        auto *screen = new WindowsSettingsScreen({.desktop = desktop,
                                                  .deviceAllowed = [this](WindowsDevice device) -> QCoro::Task<bool> {
                                                      ++asked;
                                                      // The set is read when a device is asked about, so a
                                                      // device added to `denied` after the page opened
                                                      // counts from the next refresh on.
                                                      co_return !denied.contains(device);
                                                  },
                                                  .notificationsAllowed = []() -> QCoro::Task<bool> { co_return true; },
                                                  .lifecycle = &lifecycle,
                                                  .openSystemSettings = [this](const QUrl &url) { opened << url; },
                                                  .openLogFolder = logOpener,
                                                  .version = QStringLiteral("1.3.3 (desktop)")});
        if (show)
            showPage(screen, {400, 820});
        return screen;
    }
    VelminaSwitchListTile *tile(const QString &name) { return root.findChild<VelminaSwitchListTile *>(name); }
    // The rows share the object names of their labels and buttons, so the row is found first and
    // searched by itself. A missing row or label gives an empty string, which matches no expected
    // status.
    QString status(const char *page)
    {
        QWidget *row = root.findChild<QWidget *>(QStringLiteral("windows-permission-") + QString::fromLatin1(page));
        auto *label = row ? row->findChild<QLabel *>(QStringLiteral("windows-permission-status")) : nullptr;
        return label ? label->text() : QString();
    }
    QAbstractButton *action(const char *page)
    {
        QWidget *row = root.findChild<QWidget *>(QStringLiteral("windows-permission-") + QString::fromLatin1(page));
        return row ? row->findChild<QAbstractButton *>(QStringLiteral("windows-permission-action")) : nullptr;
    }
    // Saves four pictures, for example windows_settings_portable_400_light. It ends light at 400
    // by 820, the size open() uses, so the checks after it see the page as it was before.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                saveScreenshot(&root, QStringLiteral("windows_settings_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    FakeClock clock;
    // Order matters from here on: prefs takes its path from dir, and pump and shell are built from
    // messenger. Fields are built from top to bottom and destroyed in reverse.
    TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    WindowsShell shell{messenger.app()};
    FakeWindow window;
    ManualAppLifecycle lifecycle;
    QSet<WindowsDevice> denied;
    QList<QUrl> opened;
    int asked = 0;
    // Empty unless a test sets it before open(); an empty one means there is no log to open.
    std::function<void()> logOpener;
};

TEST_F(WindowsSettingsTest, TheSupportLogButtonDoesNothingWithoutALog)
{
    auto desktop = service(false);
    open(*desktop);
    auto *log = root.findChild<QAbstractButton *>(QStringLiteral("windows-log"));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->text(), QStringLiteral("Журнал работы для поддержки"));
    log->click(); // no log open: nothing happens
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WindowsSettingsTest, TheSupportLogButtonOpensTheLogsFolder)
{
    int folders = 0;
    logOpener = [&folders] { ++folders; };
    auto desktop = service(false);
    open(*desktop);
    auto *log = root.findChild<QAbstractButton *>(QStringLiteral("windows-log"));
    ASSERT_TRUE(log);
    log->click();
    EXPECT_EQ(folders, 1);
    EXPECT_TRUE(opened.isEmpty()) << "the folder is not a system settings page";
}

TEST_F(WindowsSettingsTest, PortableShowsAutostartOffAndBothSwitchesDisabled)
{
    // Stored as on, so the switch shown off below gets its value from portable mode and not from
    // the preference.
    prefs.setBool(QStringLiteral("windows.autostart"), true);
    auto desktop = service(true);
    open(*desktop);
    VelminaSwitchListTile *autostart = tile(QStringLiteral("windows-autostart"));
    ASSERT_NE(autostart, nullptr);
    EXPECT_FALSE(autostart->control()->value());
    EXPECT_FALSE(autostart->isEnabled());
    EXPECT_FALSE(tile(QStringLiteral("windows-start-hidden"))->isEnabled());
    EXPECT_TRUE(root.findChild<QLabel *>(QStringLiteral("windows-version"))->text().endsWith(QStringLiteral(" · переносная")));
    shoot(QStringLiteral("portable"));
}

TEST_F(WindowsSettingsTest, AutostartOffKeepsStartHiddenVisibleAndNoTrayDisablesCloseToTray)
{
    auto desktop = service(false);
    open(*desktop);
    shoot(QStringLiteral("normal"));
    desktop->setAutostart(false);
    // The page is not opened again: it has to pick up the service's change while it is shown.
    settle();
    VelminaSwitchListTile *hidden = tile(QStringLiteral("windows-start-hidden"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(tile(QStringLiteral("windows-autostart"))->control()->value());
    // Turning autostart off only disables this switch. Its value stays on, so the user's choice is
    // still there when autostart comes back.
    EXPECT_TRUE(hidden->control()->value()) << "the stored value is no longer shown";
    EXPECT_FALSE(hidden->isEnabled());
    // No notification area was ever made ready here.
    VelminaSwitchListTile *close = tile(QStringLiteral("windows-close-to-tray"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    bool saysUnavailable = false;
    for (const QLabel *label : close->findChildren<QLabel *>()) {
        saysUnavailable = saysUnavailable || label->text() == QStringLiteral("Область уведомлений недоступна");
    }
    EXPECT_TRUE(saysUnavailable);
    // Pins the number of shortcut lines, so adding or removing one means changing this number too.
    EXPECT_EQ(desktopShortcutLines().size(), 20);
}

TEST_F(WindowsSettingsTest, StatusesStartUncheckedAndADenialShowsOnResume)
{
    auto desktop = service(false);
    // Not shown yet, because showPage() runs the event loop and the first answers could arrive
    // before the checking state is read. The page hangs under root for a moment only because
    // status() and action() search there.
    WindowsSettingsScreen *page = open(*desktop, false);
    // Before the first answers the rows are being checked.
    page->setParent(&root);
    EXPECT_EQ(status("privacy-webcam"), QStringLiteral("Проверяем…"));
    EXPECT_EQ(action("privacy-webcam")->text(), QStringLiteral("Параметры"));
    // Taken off root again so that the navigator receives a page without a parent, as in the other
    // tests.
    page->setParent(nullptr);
    showPage(page, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return page->refreshesFinished() == 1; }));
    EXPECT_EQ(status("privacy-webcam"), QStringLiteral("Разрешено"));

    // The denial is in place before the page resumes, since the refresh started by the resume
    // reads it. The count going from 1 to 2 shows that this refresh ran to its end.
    denied.insert(WindowsDevice::camera);
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    ASSERT_TRUE(processEventsUntil([&] { return page->refreshesFinished() == 2; }));
    settle();
    EXPECT_EQ(status("privacy-webcam"), QStringLiteral("Запрещено в параметрах Windows"));
    EXPECT_EQ(status("privacy-microphone"), QStringLiteral("Разрешено"));
    QAbstractButton *allow = action("privacy-webcam");
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->text(), QStringLiteral("Разрешить"));
    QWidget *row = root.findChild<QWidget *>(QStringLiteral("windows-permission-privacy-webcam"));
    auto *icon = row->findChild<SemanticSettingsIcon *>(QStringLiteral("windows-permission-icon"));
    EXPECT_EQ(icon->drawColor(), VelminaColors::of(row).danger());
    shoot(QStringLiteral("camera_denied"));
    QTest::mouseClick(allow, Qt::LeftButton, {}, allow->rect().center());
    settle();
    // The row's name and the system page share the same ending, privacy-webcam, so the click must
    // lead to the page of the row it was made on.
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("ms-settings:privacy-webcam"))}));
}

TEST_F(WindowsSettingsTest, ARefreshOvertakenByANewerOneShowsNothing)
{
    auto desktop = service(false);
    Completion<> release;
    // Counts questions over both refreshes. Call 1 belongs to the first refresh and waits; the
    // later calls answer yes at once.
    int calls = 0;
    auto *page = new WindowsSettingsScreen(
        {.desktop = *desktop,
         .deviceAllowed = [&](WindowsDevice device) -> QCoro::Task<bool> {
             const int call = ++calls;
             if (call == 1) {
                 // The first refresh's first answer comes late, and says deny.
                 auto released = release.wait();
                 co_await std::move(released);
                 co_return false;
             }
             (void)device;
             co_return true;
         },
         .notificationsAllowed = []() -> QCoro::Task<bool> { co_return true; }});
    showPage(page, {400, 820});
    // The first refresh must already be waiting on its answer before the second starts, or call 1
    // could fall to the wrong one.
    ASSERT_TRUE(processEventsUntil([&] { return calls == 1; }));
    spawnDetached(page->refresh());
    ASSERT_TRUE(processEventsUntil([&] { return page->refreshesFinished() == 1; }));
    release.complete();
    settle();
    // Still 1 and not 2: the overtaken refresh is not counted as finished, and its late no does
    // not replace the yes already shown.
    EXPECT_EQ(page->refreshesFinished(), 1);
    EXPECT_EQ(page->deviceShown(WindowsDevice::microphone), std::optional<bool>(true));
}

} // namespace
} // namespace velmina::testing
