/*
 * Checks the desktop service against a fake window, tray, autostart entry, display list and clock,
 * with the test answering as the native host. Signals emitted on the fakes play the part of the
 * person or the system, and the fakes then show what the service did. Calls to the host are queued
 * and arrive only while events are processed, so a test lets them settle before it reads the
 * recorded ones. Preferences are real and shared by the services a test creates, so what one saves
 * the next one reads. A few tests need no service and check plain functions for window bounds,
 * autostart quoting and notification text.
 */
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "config/preferences.h"
#include "platform/messenger_pump.h"
#include "platform/notification_center.h"
#include "platform/windows_shell.h"
#include "services/windows_desktop_service.h"
#include "support/fake_clock.h"
#include "support/fake_desktop_window.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::FakeWindow;

using channel::EncodableMap;
using channel::MethodCall;
using channel::MethodResult;
using testing::runTask;

// Accepts each change and reports success, so the service treats the tray as working. Clicks come
// from the test, which emits the inherited signal.
class FakeTray final : public TrayIcon {
public:
    bool setIcon(const QString &path) override
    {
        icons << path;
        return true;
    }
    bool setTooltip(const QString &text) override
    {
        tooltip = text;
        return true;
    }
    bool setMenu(const QList<TrayMenuItem> &items) override
    {
        menu = items;
        return true;
    }
    void remove() override { removed = true; }

    // Keeps the whole history, because tests count how often the icon changes; the tooltip and the
    // menu keep just the latest value.
    QStringList icons;
    QString tooltip;
    QList<TrayMenuItem> menu;
    bool removed = false;
};

// Remembers the last command and state without touching the system. The command is joined with
// plain spaces, so it shows the arguments but no quoting.
class FakeAutostart final : public AutostartEntry {
public:
    void configure(const QString &, const QString &path, const QStringList &arguments) override
    {
        command = path + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    }
    bool enable() override
    {
        enabled = true;
        return true;
    }
    bool disable() override
    {
        enabled = false;
        return true;
    }
    QString command;
    // Empty until the service enables or disables the entry, so a test can tell "never touched"
    // from "switched off".
    std::optional<bool> enabled;
};

class FixedDisplays final : public DisplayList {
public:
    std::optional<QList<QRectF>> visibleAreas() const override { return areas; }
    // One display by default. An empty optional stands for a system that gives no display list,
    // which is not the same as an empty list.
    std::optional<QList<QRectF>> areas = QList<QRectF>{QRectF(0, 0, 1920, 1040)};
};

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest()
    {
        prefs.load();
        // Writes each host call down as one line, the method and then its arguments, such as
        // "setBadge count=3".
        host.setMethodCallHandler([this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            QString entry = QString::fromStdString(call.method);
            if (const auto *map = call.arguments.getIf<EncodableMap>()) {
                for (const auto &[key, value] : *map) {
                    // Only whole numbers and booleans are written, a boolean as 1 or 0 ("flash
                    // stop=1"). Arguments of other types leave no trace in the line.
                    if (const auto *i = value.getIf<std::int32_t>())
                        entry += QStringLiteral(" %1=%2").arg(QString::fromStdString(key)).arg(*i);
                    else if (const auto *b = value.getIf<bool>())
                        entry += QStringLiteral(" %1=%2").arg(QString::fromStdString(key)).arg(int(*b));
                }
            }
            hostCalls << entry;
            // Answered whatever the method is, since the caller stays suspended until a reply
            // comes.
            result->success();
        });
    }

    std::unique_ptr<WindowsDesktopService> make(bool withTray = true)
    {
        // The service works on the fixture's own objects, so it must not outlive the test body.
        // exitProcess does nothing here, which lets a test go through a full quit and still check
        // the result.
        return std::make_unique<WindowsDesktopService>(WindowsDesktopService::Deps{
            .clock = clock,
            .shell = shell,
            .window = window,
            .tray = withTray ? &tray : nullptr,
            .autostart = &autostart,
            .displays = &displays,
            .preferences = &prefs,
            .portable = false,
            .programPath = QStringLiteral("/opt/velmina/Velmina"),
            .clearNotifications = [this] { ++notificationClears; },
            .clearImageCache = [this] { ++imageCacheClears; },
            .exitProcess = [] {},
        });
    }

    // A host call still queued would leave its caller suspended for good.
    void TearDown() override { messenger.runPending(); }

    // Lets the queued host calls reach the host.
    void settle()
    {
        // The condition is never true, so events are processed for the whole limit. That also
        // gives a call that ought not to be made the time to show up.
        testing::processEventsUntil([] { return false; }, 30);
    }

    // Order matters here: the pump, the host channel and the shell are built on the messenger, and
    // the preferences on the directory, so each is declared after what it needs.
    testing::FakeClock clock;
    testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    // The host's end of the channel the shell talks over. Both must use the same channel name to
    // meet.
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    QStringList hostCalls;
    FakeWindow window;
    FakeTray tray;
    FakeAutostart autostart;
    FixedDisplays displays;
    int notificationClears = 0;
    int imageCacheClears = 0;
};

TEST(DesktopBounds, SavedBoundsMustLieOnADisplay)
{
    const QList<QRectF> one{QRectF(0, 0, 1920, 1040)};
    // Builds the stored form, a list of texts and not of numbers.
    const auto list = [](std::initializer_list<const char *> items) {
        Json json = Json::array();
        for (const char *item : items)
            json.push_back(item);
        return std::optional<Json>(json);
    };
    struct Case {
        std::optional<Json> stored;
        std::optional<QList<QRectF>> displays;
        std::optional<QRectF> expected;
    };
    // The top edge may lie up to 8 px above the area: -8 passes and -9 does not. A bad size is
    // corrected, not refused, so 100 x 9000 becomes 480 x 8000. With no display list the position
    // cannot be checked and is taken as it is.
    const Case cases[] = {
        {list({"-700.0", "10.0", "800.0", "600.0"}), one, std::nullopt},                // 100 px on screen
        {list({"-600.0", "10.0", "800.0", "600.0"}), one, QRectF(-600, 10, 800, 600)},  // 200 px on screen
        {list({"10.0", "20.0", "100.0", "9000.0"}), one, QRectF(10, 20, 480, 8000)},    // size limits
        {list({"10.0", "-9.0", "800.0", "600.0"}), one, std::nullopt},                  // title bar above the area
        {list({"10.0", "-8.0", "800.0", "600.0"}), one, QRectF(10, -8, 800, 600)},
        {list({"10.0", "20.0", "800.0"}), one, std::nullopt},                           // three elements
        {list({"10.0", "x", "800.0", "600.0"}), one, std::nullopt},                     // not a number
        {list({"5000.0", "20.0", "800.0", "600.0"}), std::nullopt, QRectF(5000, 20, 800, 600)}, // no display list
        {Json(Json::array({10, 20, 800, 600})), one, std::nullopt},                     // numbers, not texts
        {std::nullopt, one, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowsDesktopService::acceptedBounds(c.stored, c.displays), c.expected)
            << (c.stored ? dumpJson(*c.stored) : std::string("absent"));
}

#ifndef Q_OS_WIN
// The Exec line of the XDG autostart entry: the quoting of the entry's
// arguments, then the escapes every string value takes (so one backslash in
// the argument is four in the file, a dollar two backslashes and itself).
TEST(XdgAutostartExec, ArgumentsAreQuotedThenEscapedAsAStringValue)
{
    // Quoting turns a quote mark into \" and the string escape then doubles the backslash, giving
    // \\". A percent sign is doubled so that %u is not read as a field code. A real line break
    // passes through the quoting and becomes the two characters \n in the second step. An empty
    // argument still yields a pair of quotes, so it keeps its place.
    const std::pair<const char *, const char *> cases[] = {
        {"/opt/velmina/Velmina", R"("/opt/velmina/Velmina")"},
        {"/home/a b/Velmina", R"("/home/a b/Velmina")"},
        {"--autostart", R"("--autostart")"},
        {"100%", R"("100%%")"},
        {"%u", R"("%%u")"},
        {R"(C:\x)", R"("C:\\\\x")"},
        {R"(say "hi")", R"("say \\"hi\\"")"},
        {"$HOME", R"("\\$HOME")"},
        {"`id`", R"("\\`id\\`")"},
        {"a\nb\tc", R"("a\nb\tc")"},
        {"", R"("")"},
    };
    for (const auto &[argument, expected] : cases)
        EXPECT_EQ(desktopEntryExecArgument(QString::fromUtf8(argument)).toStdString(), expected) << argument;
}
#endif

TEST_F(DesktopTest, FirstStartOpensCentredAndRegistersAutostart)
{
    auto service = make();
    runTask(service->initialize({}));
    // Nothing is saved yet, so the window takes the default size and the centre of the screen.
    EXPECT_TRUE(window.options.centered);
    EXPECT_EQ(window.options.size, QSizeF(1180, 760));
    EXPECT_EQ(window.options.minimumSize, QSizeF(480, 560));
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(service->trayReady());
    EXPECT_EQ(autostart.enabled, true);
    EXPECT_EQ(autostart.command, QStringLiteral("/opt/velmina/Velmina --autostart"));
    EXPECT_EQ(tray.menu.size(), 6);
}

TEST_F(DesktopTest, AnAutostartStaysInTheTrayAndTrimsAfterAMinute)
{
    auto service = make();
    runTask(service->initialize({QStringLiteral("--autostart")}));
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(service->windowVisible());
    // 59 s and then one more second pin the trim to the full minute.
    clock.advance(59s);
    EXPECT_EQ(imageCacheClears, 0);
    clock.advance(1s);
    EXPECT_EQ(imageCacheClears, 1);
    // The image cache is cleared by a direct call, but trimMemory goes through the queue and needs
    // events to arrive.
    settle();
    EXPECT_TRUE(hostCalls.contains(QStringLiteral("trimMemory")));

    // With this setting off, the same argument no longer keeps the window hidden.
    prefs.setBool(QStringLiteral("windows.start_hidden"), false);
    FakeWindow second;
    WindowsDesktopService shown({.clock = clock, .shell = shell, .window = second, .preferences = &prefs});
    runTask(shown.initialize({QStringLiteral("--autostart")}));
    EXPECT_TRUE(second.visible);
}

TEST_F(DesktopTest, CloseHidesToTheTrayOnceHintedAndQuitsWithoutATray)
{
    auto service = make();
    int hints = 0;
    service->setOnFirstHide([&] { ++hints; });
    runTask(service->initialize({}));
    // Set after the start, so the bounds saved below must have been read from the window at the
    // moment it closed.
    window.rect = QRectF(100, 50, 900, 700);
    Q_EMIT window.closeRequested();
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.destroyed);
    EXPECT_EQ(hints, 1);
    // The mark is kept in the preferences, not just in the service, so it also holds for later
    // starts.
    EXPECT_EQ(prefs.getBool(QStringLiteral("windows.tray_hint_shown")), true);
    // Stored as texts with one decimal, the form acceptedBounds() reads back.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("windows.bounds")),
              (QStringList{QStringLiteral("100.0"), QStringLiteral("50.0"), QStringLiteral("900.0"),
                           QStringLiteral("700.0")}));
    // Shown again so that the second close goes through the whole hiding path and only the hint is
    // left out.
    runTask(service->showWindow());
    Q_EMIT window.closeRequested();
    EXPECT_EQ(hints, 1) << "the hint is shown once";

    // With no tray icon, a close quits although the close-to-tray setting was not touched.
    FakeWindow trayless;
    WindowsDesktopService noTray({.clock = clock, .shell = shell, .window = trayless, .preferences = &prefs});
    runTask(noTray.initialize({}));
    // A left edge of 1 tells this save apart from the 100 the first service wrote to the same
    // preferences.
    trayless.rect = QRectF(1, 2, 800, 600);
    Q_EMIT trayless.closeRequested();
    EXPECT_TRUE(trayless.destroyed);
    EXPECT_TRUE(noTray.quitting());
    EXPECT_EQ(prefs.getStringList(QStringLiteral("windows.bounds"))->first(), QStringLiteral("1.0"))
        << "the state is saved before quitting";
}

TEST_F(DesktopTest, CloseQuitsWhenCloseToTrayIsOff)
{
    prefs.setBool(QStringLiteral("windows.close_to_tray"), false);
    auto service = make();
    runTask(service->initialize({}));
    Q_EMIT window.closeRequested();
    EXPECT_TRUE(window.destroyed);
    EXPECT_TRUE(tray.removed);
}

// A quit the person asks for (the window closed without the tray, the
// tray's "Выйти") asks the app first, whose "no" keeps it running; the
// installer's quit is not asked.
TEST_F(DesktopTest, APersonsQuitAsksTheAppFirstAndTheInstallersDoesNot)
{
    // Makes closing the window a quit. With it on, the close would only hide the window and the
    // guard would not be asked.
    prefs.setBool(QStringLiteral("windows.close_to_tray"), false);
    auto service = make();
    runTask(service->initialize({}));
    int asked = 0;
    bool answer = false;
    // The guard is a coroutine, and the quit goes on only once it has answered, which is why each
    // request is followed by settle().
    service->setQuitGuard([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return answer;
    });
    Q_EMIT window.closeRequested();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.destroyed) << "quit though the app said no";
    // A refusal leaves no quitting state behind, and the tray's request after it is asked afresh.
    EXPECT_FALSE(service->quitting());
    Q_EMIT tray.menuItemClicked(QStringLiteral("exit"));
    settle();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.destroyed);

    // The guard would still say no at this point, so the window can only go if the guard is passed
    // over.
    Q_EMIT shell.events(QStringLiteral("quitRequested"));
    settle();
    EXPECT_EQ(asked, 2) << "the installer's quit was asked";
    EXPECT_TRUE(window.destroyed);

    FakeWindow second;
    WindowsDesktopService yes({.clock = clock, .shell = shell, .window = second, .preferences = &prefs});
    runTask(yes.initialize({}));
    answer = true;
    yes.setQuitGuard([&]() -> QCoro::Task<bool> { co_return answer; });
    Q_EMIT second.closeRequested();
    settle();
    EXPECT_TRUE(second.destroyed);
}

TEST_F(DesktopTest, TrayIconChangesOnlyAcrossZeroAndBadgeOffSendsZero)
{
    auto service = make();
    runTask(service->initialize({}));
    settle();
    // The start itself sets an icon and calls the host. Clearing both records lets the checks
    // below count from zero.
    hostCalls.clear();
    tray.icons.clear();
    service->setUnreadCount(3);
    settle();
    EXPECT_EQ(tray.icons, QStringList{QStringLiteral(":/velmina/images/tray_icon_unread.svg")});
    EXPECT_EQ(tray.tooltip, QStringLiteral("Velmina для Windows — непрочитанных чатов: 3"));
    service->setUnreadCount(5);
    // The same count again is not passed on: the host hears 5 once.
    service->setUnreadCount(5);
    settle();
    EXPECT_EQ(tray.icons.size(), 1) << "3 to 5 keeps the icon";
    EXPECT_EQ(tray.tooltip, QStringLiteral("Velmina для Windows — непрочитанных чатов: 5"));
    EXPECT_EQ(hostCalls, (QStringList{QStringLiteral("setBadge count=3"), QStringLiteral("setBadge count=5")}));

    // Switching the badge off sends a zero straight away, and the next count goes out as zero too.
    // The tooltip still names 4, as the setting covers only the badge.
    service->setShowBadge(false);
    service->setUnreadCount(4);
    settle();
    EXPECT_EQ(hostCalls.mid(2), (QStringList{QStringLiteral("setBadge count=0"), QStringLiteral("setBadge count=0")}));
    EXPECT_EQ(tray.tooltip, QStringLiteral("Velmina для Windows — непрочитанных чатов: 4"));
    // Back across zero, so the plain icon returns and the tooltip no longer gives a count.
    service->setUnreadCount(0);
    settle();
    EXPECT_EQ(tray.icons.last(), QStringLiteral(":/velmina/images/tray_icon.svg"));
    EXPECT_TRUE(tray.tooltip.startsWith(QStringLiteral("Velmina для Windows 1.3.3 (")));
}

TEST_F(DesktopTest, FlashesOnlyInTheBackgroundUntilFocused)
{
    auto service = make();
    runTask(service->initialize({}));
    // A normal start leaves the window shown and counted as focused, so there is nothing to draw
    // attention to.
    service->flashIfBackground();
    EXPECT_FALSE(service->flashing()) << "focused";

    Q_EMIT window.focusLost();
    service->setFlashTaskbar(false);
    service->flashIfBackground();
    EXPECT_FALSE(service->flashing()) << "switched off";
    service->setFlashTaskbar(true);
    service->flashIfBackground();
    EXPECT_TRUE(service->flashing());
    settle();
    // Drops the call that started the flashing, so that only the one that stops it is left to
    // compare.
    hostCalls.clear();
    // Gaining the focus does two things: it stops the flashing and clears the notifications.
    Q_EMIT window.focusGained();
    settle();
    EXPECT_FALSE(service->flashing());
    EXPECT_EQ(hostCalls, QStringList{QStringLiteral("flash stop=1")});
    EXPECT_EQ(notificationClears, 1);
    Q_EMIT window.focusLost();
    // Four seconds after the first clearing is still within the five, so the second focus clears
    // nothing.
    clock.advance(4s);
    Q_EMIT window.focusGained();
    EXPECT_EQ(notificationClears, 1) << "cleared at most once in 5 s";

    // A window hidden to the tray has no taskbar button that could flash.
    runTask(service->hideToTray());
    service->flashIfBackground();
    EXPECT_FALSE(service->flashing()) << "hidden to the tray";
}

TEST_F(DesktopTest, LinksWaitUntilSomeoneListensAndAreDeliveredOnce)
{
    auto service = make();
    // Spaces around a link are trimmed. The flag and the ftp address are not links the app opens
    // and are dropped, while the order of the others is kept.
    runTask(service->initialize({QStringLiteral(" velmina://chat/1 "), QStringLiteral("--autostart-no"),
                                 QStringLiteral("ftp://x/y"), QStringLiteral("https://site.example/u/a")}));
    const QList<QUrl> pending = service->takePendingLinks();
    EXPECT_EQ(pending, (QList<QUrl>{QUrl(QStringLiteral("velmina://chat/1")),
                                    QUrl(QStringLiteral("https://site.example/u/a"))}));
    // Taking the links empties the list, so none can be opened twice.
    EXPECT_TRUE(service->takePendingLinks().isEmpty());

    QObject listener;
    QList<QUrl> published;
    // From here on links go straight to the listener and are no longer collected, as the empty
    // pending list at the end shows.
    service->listenToAppLinks(&listener, [&](const QUrl &url) { published << url; });
    hostCalls.clear();
    // Plays the host reporting that the program was started again, with that start's arguments.
    // The flag among them is filtered out just like at the first start.
    host.invokeMethod("secondInstance",
                      channel::EncodableList{"velmina://chat/2", "--flag"});
    ASSERT_TRUE(testing::processEventsUntil([&] { return !published.isEmpty(); }));
    EXPECT_EQ(published, QList<QUrl>{QUrl(QStringLiteral("velmina://chat/2"))});
    EXPECT_TRUE(service->takePendingLinks().isEmpty());
    EXPECT_TRUE(window.visible);
}

TEST_F(DesktopTest, ZoomIsClampedAndAnUnchangedZoomIsNotWritten)
{
    // Above the upper limit: the service uses 1.6 but leaves the stored value alone.
    prefs.setDouble(QStringLiteral("windows.zoom"), 3.0);
    auto service = make();
    runTask(service->initialize({}));
    EXPECT_DOUBLE_EQ(service->zoom(), 1.6);
    int writes = 0;
    QObject::connect(&prefs, &Preferences::changed, [&] { ++writes; });
    // Limited to 1.6, which is already in use, so nothing is written and the stored 3.0 stays.
    service->setZoom(1.7);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("windows.zoom")), 3.0);
    service->setZoom(1.0);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("windows.zoom")), 1.0);
}

} // namespace
} // namespace velmina

namespace velmina::testing {
namespace {

TEST(NotificationBodyText, OutsideTextIsEscapedOnlyWhereTheServerReadsMarkup)
{
    // Holds each of the characters <, >, " and &. The bare & becomes &amp; once, and the entities
    // made from the others are not escaped a second time.
    const QString body = QStringLiteral("<a href=\"https://evil.example\">жми</a> & <b>!</b>");
    EXPECT_EQ(notificationBodyText(body, true),
              QStringLiteral("&lt;a href=&quot;https://evil.example&quot;&gt;жми&lt;/a&gt; &amp; &lt;b&gt;!&lt;/b&gt;"));
    // A server that reads no markup would show the entities as they are, so it gets the text
    // unchanged.
    EXPECT_EQ(notificationBodyText(body, false), body);
}

} // namespace
} // namespace velmina::testing
