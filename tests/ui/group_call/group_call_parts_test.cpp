// The group call page's parts on their own: the focus and its pager, the
// grid's cells, the tiles' video, frame and actions, the screen-source
// picker over a fake desktop, the call's cards in the chat and their times.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/group_call/desktop_source_picker.h"
#include "ui/group_call/group_call_card.h"
#include "ui/group_call/participant_focus.h"
#include "ui/group_call/participant_tiles.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/lifecycle_time.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// ---- focus

TEST(GroupCallFocus, TapsPinsAndThePagerFollowTheTable)
{
    const QStringList ids{"a", "b", "c"};
    GroupCallParticipantFocus focus;
    int notes = 0;
    // Counts change notes, so the test can also tell when nothing should have been announced.
    QObject::connect(&focus, &GroupCallParticipantFocus::changed, [&] { ++notes; });
    // An empty identity is ignored without a note, and so can never become the focus.
    focus.toggleFocus(QString());
    EXPECT_EQ(notes, 0);
    focus.toggleFocus("b");
    EXPECT_EQ(focus.focusedIdentity(), "b");
    focus.toggleFocus("b"); // back to the grid
    EXPECT_FALSE(focus.focusedIdentity());
    focus.toggleFocus("a");
    focus.showPrevious(ids); // wraps to the last
    EXPECT_EQ(focus.focusedIdentity(), "c");
    focus.showNext(ids); // wraps to the first
    EXPECT_EQ(focus.focusedIdentity(), "a");
    focus.togglePin("b"); // pins and focuses
    EXPECT_EQ(focus.pinnedIdentity(), "b");
    EXPECT_EQ(focus.focusedIdentity(), "b");
    focus.toggleFocus("c"); // a pin blocks taps
    // Without the pin the first tap would have moved the focus to "c" and a tap on "b" itself
    // would have cleared it. Neither happens while "b" is pinned.
    focus.toggleFocus("b");
    EXPECT_EQ(focus.focusedIdentity(), "b");
    focus.showNext(ids); // the pin follows
    EXPECT_EQ(focus.focusedIdentity(), "c");
    EXPECT_EQ(focus.pinnedIdentity(), "c");
    focus.togglePin("c"); // unpinned, the focus stays
    EXPECT_FALSE(focus.pinnedIdentity());
    EXPECT_EQ(focus.focusedIdentity(), "c");
    // Pins "c" again, so the next part starts with the focus and the pin on the same participant.
    focus.togglePin("c");
    const int before = notes;
    focus.retainOnly(ids); // nobody left: no note
    EXPECT_EQ(notes, before);
    focus.retainOnly({"a", "b"}); // the leaver loses both
    EXPECT_FALSE(focus.focusedIdentity());
    EXPECT_FALSE(focus.pinnedIdentity());
    // Focus and pin are dropped together and announced once, so a listener never sees a pin on
    // somebody who has already lost the focus.
    EXPECT_EQ(notes, before + 1);
    focus.toggleFocus("a");
    // With an empty list there is no next one to wrap to, so the focus is cleared.
    focus.showNext({}); // nobody at all
    EXPECT_FALSE(focus.focusedIdentity());
}

// ---- grid, video

TEST(GroupCallGrid, CellsFollowTheLayout)
{
    const GroupCallGridCells one = groupCallGridCells(1, 380, false);
    EXPECT_EQ(one.columns, 1);
    const GroupCallGridCells two = groupCallGridCells(2, 380, false);
    EXPECT_EQ(two.columns, 2);
    EXPECT_GT(two.cell.height(), two.cell.width()); // taller than wide
    // Two columns share the width less one gap of 8: (380 - 8) / 2 = 186.
    EXPECT_NEAR(two.cell.width(), (380 - 8) / 2.0, 0.01);
    const GroupCallGridCells wide = groupCallGridCells(5, 1080, true);
    EXPECT_EQ(wide.columns, 3);
    // In the wide layout a cell is at most 360 wide, and its height follows from the fixed ratio
    // of 1.1: a cell 330 wide would be 300 high.
    EXPECT_LE(wide.cell.width(), 360);
    EXPECT_NEAR(wide.cell.width() / wide.cell.height(), 1.1, 0.001);
}

// Builds one video publication. The track stands for a subscribed stream, so the default "t" means
// there is a picture to show and an empty one means there is not.
GroupCallTrackPublication video(QString id, GroupCallTrackSource source, bool muted = false, QString track = "t")
{
    return {.id = id, .track = track, .muted = muted, .kind = GroupCallTrackKind::video, .source = source};
}

TEST(GroupCallVideo, AScreenComesFirstThenALiveCameraUnlessHidden)
{
    GroupCallParticipant p{.identity = "x"};
    // The camera comes first in the list, so choosing the screen shows that the kind of source
    // decides and not the order.
    p.publications = {video("cam", GroupCallTrackSource::camera), video("scr", GroupCallTrackSource::screenShare)};
    EXPECT_EQ(chooseGroupCallVideo(p, false).kind, GroupCallTileVideo::screen);
    EXPECT_EQ(chooseGroupCallVideo(p, false).publicationId, "scr");
    // A muted screen no longer counts, and the choice falls through to the camera, which is still
    // live.
    p.publications[1].muted = true;
    EXPECT_EQ(chooseGroupCallVideo(p, false).publicationId, "cam");
    // The second argument hides the camera. With the screen still muted, nothing is left to show.
    EXPECT_EQ(chooseGroupCallVideo(p, true).kind, GroupCallTileVideo::none); // the own camera off
    p.publications[0].track.clear();
    EXPECT_EQ(chooseGroupCallVideo(p, false).kind, GroupCallTileVideo::none); // nothing subscribed
    // A wide screen in a tall tile: bars above and below; a camera is cropped.
    const QRectF fit = groupCallVideoRect(QSizeF(1920, 1080), QRectF(0, 0, 300, 400), true);
    // Fitting scales by 300 / 1920, which makes the picture 168.75 high and leaves about 115.6
    // above and below it.
    EXPECT_DOUBLE_EQ(fit.width(), 300);
    EXPECT_GT(fit.top(), 0);
    const QRectF cover = groupCallVideoRect(QSizeF(1920, 1080), QRectF(0, 0, 300, 400), false);
    // Covering scales by 400 / 1080, which makes the picture about 711 wide. It is centred, so
    // some 205 pixels are cut off on either side and its left edge is negative.
    EXPECT_DOUBLE_EQ(cover.height(), 400);
    EXPECT_LT(cover.left(), 0);
}

// A themed window with an overlay host for the widget tests.
struct Window {
    // The overlay host keeps using the clock, so a test declares the clock before its Window and
    // the window is then destroyed first.
    explicit Window(FakeClock &clock, QSize size = {400, 760}, const QString &theme = QStringLiteral("light"))
    {
        (new MediaSettings(&root))->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(theme);
        new OverlayHost(&root, clock);
        column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        root.resize(size);
    }
    void show()
    {
        root.show();
        // Handles the pending layout and show events, so sizes read straight afterwards are final.
        QCoreApplication::processEvents();
    }
    // The uppermost open overlay, or null while none is open. Tests wait on this to learn that a
    // sheet has opened or closed.
    OverlayLayer *top() { return OverlayHost::of(&root)->topLayer(); }
    QWidget root;
    QVBoxLayout *column = nullptr;
};

// Speaking is stored on the participant and muted on the tile's model, and the name goes to both,
// since the two structures are filled separately.
GroupCallTileModel tileOf(QString id, QString name, bool speaking = false, bool muted = false)
{
    GroupCallTileModel m;
    m.participant.identity = id;
    m.participant.name = name;
    m.participant.speaking = speaking;
    m.name = name;
    m.muted = muted;
    return m;
}

// ---- tiles

TEST(GroupCallTile, FrameMutedMarkLabelTapAndLongPress)
{
    FakeClock clock;
    Window w(clock);
    QStringList taps;
    // Only the tap is given a handler here; the other actions stay empty functions.
    GroupCallTileActions actions{.tap = [&](const QString &id) { taps << id; }};
    // Speaking and muted at once, to show that the accent frame and the danger-coloured microphone
    // mark do not exclude each other.
    auto *speaking = new GroupCallParticipantTile(tileOf("a", "Анна", true, true), actions, {}, clock, nullptr);
    auto *quiet = new GroupCallParticipantTile(tileOf("b", "Борис"), actions, {}, clock, nullptr);
    w.column->addWidget(speaking);
    w.column->addWidget(quiet);
    w.show();
    EXPECT_DOUBLE_EQ(speaking->borderWidth(), 2.5);
    EXPECT_EQ(speaking->borderColor(), VelminaColors::of(speaking).accent);
    EXPECT_DOUBLE_EQ(quiet->borderWidth(), 1.0);
    EXPECT_EQ(quiet->borderColor(), themeOf(quiet).scheme.outlineVariant);
    EXPECT_EQ(speaking->mutedIconColor(), VelminaColors::of(speaking).danger());
    EXPECT_EQ(speaking->accessibleName(), QStringLiteral("Анна, микрофон выключен"));
    EXPECT_EQ(quiet->accessibleName(), QStringLiteral("Борис, микрофон включён"));
    QTest::mouseClick(quiet, Qt::LeftButton, {}, quiet->rect().center());
    EXPECT_EQ(taps, QStringList{"b"});
    // A long press opens the actions and taps nothing.
    QTest::mousePress(quiet, Qt::LeftButton, {}, quiet->rect().center());
    // The press is held for exactly the long-press time on the fake clock. No real time is spent,
    // and the mouse button is still down.
    clock.advance(GroupCallParticipantTile::kLongPress);
    ASSERT_TRUE(processEventsUntil([&] { return w.top() != nullptr; }));
    QTest::mouseRelease(quiet, Qt::LeftButton, {}, quiet->rect().center());
    // The release that ends a long press must not count as a tap, so the list still holds just the
    // earlier click.
    EXPECT_EQ(taps, QStringList{"b"});
    EXPECT_TRUE(w.top()->content()->findChild<QToolButton *>("participant-action-pin"));
}

TEST(GroupCallTile, TheSheetOffersLocksAndRemovalOnlyToAModerator)
{
    FakeClock clock;
    Window w(clock);
    std::vector<std::tuple<QString, QString, bool>> moderated;
    QStringList pins;
    GroupCallTileActions actions{.togglePin = [&](const QString &id) { pins << id; },
                                 .moderate = [&](const QString &id, const QString &s, bool b) {
                                     moderated.emplace_back(id, s, b);
                                 }};
    GroupCallTileModel member = tileOf("m", "Эмма");
    GroupCallTileModel managed = tileOf("d", "Дмитрий");
    managed.canModerate = true;
    // The camera is already locked for this participant, so the sheet has to offer the opposite
    // action, while the microphone, which is not restricted, is offered for locking.
    managed.restrictions.camera = true;
    auto *memberTile = new GroupCallParticipantTile(member, actions, {}, clock, nullptr);
    auto *managedTile = new GroupCallParticipantTile(managed, actions, {}, clock, nullptr);
    w.column->addWidget(memberTile);
    w.column->addWidget(managedTile);
    w.show();
    EXPECT_EQ(memberTile->menuButton()->toolTip(), QStringLiteral("Действия с участником"));
    EXPECT_EQ(managedTile->menuButton()->toolTip(), QStringLiteral("Управление участником"));
    memberTile->menuButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return w.top() != nullptr; }));
    QWidget *sheet = w.top()->content();
    // An ordinary member's sheet must not contain these buttons at all, so the check is that they
    // do not exist and not that they are disabled.
    EXPECT_FALSE(sheet->findChild<QToolButton *>("participant-action-kick"));
    EXPECT_FALSE(sheet->findChild<QToolButton *>("participant-action-lock-camera"));
    saveScreenshot(&w.root, QStringLiteral("group_call_actions_member_400_light"));
    sheet->findChild<QToolButton *>("participant-action-pin")->click();
    // The action is awaited because it may reach its handler only after click() has returned.
    ASSERT_TRUE(processEventsUntil([&] { return !pins.isEmpty(); }));
    EXPECT_EQ(pins, QStringList{"m"});
    // The first sheet has to be gone before the second is opened; otherwise top() could still
    // return the old one and the wait below would end too early.
    ASSERT_TRUE(processEventsUntil([&] { return w.top() == nullptr; }));

    managedTile->menuButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return w.top() != nullptr; }));
    // Fetched again because the pointer above belonged to the first sheet, which has closed.
    sheet = w.top()->content();
    ASSERT_TRUE(sheet->findChild<QToolButton *>("participant-action-kick"));
    QToolButton *camera = sheet->findChild<QToolButton *>("participant-action-lock-camera");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->text(), QStringLiteral("Разблокировать камеру"));
    EXPECT_EQ(sheet->findChild<QToolButton *>("participant-action-lock-microphone")->text(),
              QStringLiteral("Заблокировать микрофон"));
    saveScreenshot(&w.root, QStringLiteral("group_call_actions_manager_400_light"));
    camera->click();
    ASSERT_TRUE(processEventsUntil([&] { return !moderated.empty(); }));
    // The last value is the wanted state of the lock, so unlocking the locked camera arrives as
    // false.
    EXPECT_EQ(moderated.front(), std::make_tuple(QString("d"), QString("camera"), false));
}

TEST(GroupCallPager, OneReadsOneOfOneWithoutArrowsAndFiveHasThem)
{
    FakeClock clock;
    Window w(clock);
    // The position is counted from zero and shown from one: 0 of 1 reads "1 / 1", and 1 of 5 below
    // reads "2 / 5".
    auto *alone = new GroupCallParticipantPagerControls(0, 1, false, {}, {}, {}, &w.root);
    EXPECT_EQ(alone->positionText(), QStringLiteral("1 / 1"));
    // With one participant the arrows are not created, and the accessors return null.
    EXPECT_FALSE(alone->previousButton());
    EXPECT_FALSE(alone->nextButton());
    int previous = 0;
    int next = 0;
    auto *five = new GroupCallParticipantPagerControls(1, 5, true, [&] { ++previous; }, [&] { ++next; }, {}, &w.root);
    EXPECT_EQ(five->positionText(), QStringLiteral("2 / 5"));
    // The third constructor argument says that the participant is pinned, which is why the button
    // offers to unpin.
    EXPECT_EQ(five->pinButton()->toolTip(), QStringLiteral("Открепить участника"));
    five->previousButton()->click();
    five->nextButton()->click();
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(next, 1);
}

TEST(GroupCallArea, TwoInTheNarrowLayoutAreTwoTallColumnsAndAFocusShowsThePager)
{
    FakeClock clock;
    Window w(clock);
    auto *area = new GroupCallParticipantArea({}, {}, clock, nullptr);
    w.column->addWidget(area);
    w.show();
    // The content is set after the window is shown, and the tiles get their geometry once the
    // events below have been processed.
    area->setContent({.tiles = {tileOf("a", "Анна"), tileOf("b", "Борис")}});
    QCoreApplication::processEvents();
    ASSERT_EQ(area->tiles().size(), 2);
    EXPECT_EQ(area->columns(), 2);
    const QRect first = area->tiles()[0]->geometry();
    EXPECT_GT(first.height(), first.width());
    // Equal tops mean that the two tiles share one row, which the column count alone would not
    // prove.
    EXPECT_EQ(area->tiles()[1]->geometry().top(), first.top());
    // The index is counted from zero, so 1 is the second participant and the pager reads "2 / 2".
    area->setContent({.tiles = {tileOf("a", "Анна"), tileOf("b", "Борис")}, .focusedIndex = 1});
    QCoreApplication::processEvents();
    ASSERT_TRUE(area->pager());
    EXPECT_EQ(area->pager()->positionText(), QStringLiteral("2 / 2"));
    // Under focus the area keeps just the focused tile. This is an assertion because the next line
    // reads its first element.
    ASSERT_EQ(area->tiles().size(), 1);
    EXPECT_TRUE(area->tiles()[0]->model().large);
}

// ---- the picker

class FakeDesktop final : public DesktopSources {
public:
    // How the next request behaves: answer returns the sources, hang waits until the completion
    // below is fulfilled, and fail throws. A test can switch it between two requests on the same
    // sheet.
    enum class Mode { answer, hang, fail };
    Mode mode = Mode::answer;
    QList<DesktopSource> sources;
    int asked = 0;
    Completion<> never;
    QCoro::Task<QList<DesktopSource>> list() override
    {
        // Counted before the mode is looked at, so requests that hang or fail are included.
        ++asked;
        // list() is a coroutine, so the exception is kept in the task and reaches the caller at
        // its co_await, not at the call itself.
        if (mode == Mode::fail)
            throw std::runtime_error("no capture here");
        if (mode == Mode::hang) {
            auto waiting = never.wait();
            co_await std::move(waiting);
        }
        // Read at the moment of the answer, so a request that was left hanging returns whatever
        // the list holds by then.
        co_return sources;
    }
};

QStringList tileLabels(QWidget *sheet)
{
    QStringList out;
    for (auto *tile : sheet->findChildren<QAbstractButton *>("picker-source"))
        out << tile->text();
    return out;
}

TEST(DesktopSourcePicker, ListsScreensAndTitledWindowsAndReturnsTheTappedOne)
{
    FakeClock clock;
    Window w(clock);
    w.show();
    FakeDesktop desktop;
    // One row for each rule: a screen without a title gets a numbered name, a padded title is
    // trimmed, an entry without an id is dropped, a window with a blank title is dropped, and a
    // proper window is kept.
    desktop.sources = {{"s0", "", DesktopSourceKind::screen},
                       {"s1", " HDMI-1 ", DesktopSourceKind::screen},
                       {"", "Без id", DesktopSourceKind::window},
                       {"w1", "   ", DesktopSourceKind::window},
                       {"w2", "Почта", DesktopSourceKind::window}};
    std::optional<DesktopScreenSourceChoice> choice;
    // The lambda captures nothing and takes what it needs as parameters, which are kept in the
    // coroutine's frame. The lambda object itself is a temporary and is gone by the time the
    // coroutine resumes, so captures would dangle. The referenced objects have to outlive the
    // picker.
    spawnDetached([](QWidget *at, FakeDesktop &d, Clock &c, std::optional<DesktopScreenSourceChoice> &out) -> QCoro::Task<> {
        out = co_await showDesktopScreenSourcePicker(at, d, c);
    }(&w.root, desktop, clock, choice));
    ASSERT_TRUE(processEventsUntil([&] { return w.top() != nullptr; }));
    auto *sheet = w.top()->findChild<DesktopScreenSourceSheet *>();
    ASSERT_TRUE(sheet);
    // The sheet opens before its sources have arrived, so the list view is awaited separately from
    // the layer.
    ASSERT_TRUE(processEventsUntil([&] { return sheet->view() == DesktopScreenSourceSheet::View::list; }));
    EXPECT_EQ(tileLabels(sheet), (QStringList{"Экран 1", "HDMI-1", "Почта"}));
    QStringList sections;
    for (auto *label : sheet->findChildren<QLabel *>())
        if (label->isVisible() && (label->text() == u"Экраны" || label->text() == u"Окна"))
            sections << label->text();
    // Both headings appear in this order, screens before windows, because each kind has at least
    // one usable source.
    EXPECT_EQ(sections, (QStringList{"Экраны", "Окна"}));
    saveScreenshot(&w.root, QStringLiteral("group_call_picker_list_400_light"));
    for (auto *tile : sheet->findChildren<QAbstractButton *>("picker-source"))
        if (tile->text() == u"Почта")
            tile->click();
    // The choice is filled when the awaiting coroutine resumes, which happens after the click.
    ASSERT_TRUE(processEventsUntil([&] { return choice.has_value(); }));
    EXPECT_EQ(choice->outcome, DesktopScreenSourceOutcome::selected);
    EXPECT_EQ(choice->sourceId, QStringLiteral("w2"));
}

TEST(DesktopSourcePicker, ALimitAFailureAnEmptyListAndTheCross)
{
    FakeClock clock;
    Window w(clock);
    w.show();
    FakeDesktop desktop;
    desktop.mode = FakeDesktop::Mode::hang;
    std::optional<DesktopScreenSourceChoice> choice;
    spawnDetached([](QWidget *at, FakeDesktop &d, Clock &c, std::optional<DesktopScreenSourceChoice> &out) -> QCoro::Task<> {
        out = co_await showDesktopScreenSourcePicker(at, d, c);
    }(&w.root, desktop, clock, choice));
    ASSERT_TRUE(processEventsUntil([&] { return w.top() != nullptr; }));
    auto *sheet = w.top()->findChild<DesktopScreenSourceSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->view(), DesktopScreenSourceSheet::View::loading);
    saveScreenshot(&w.root, QStringLiteral("group_call_picker_loading_400_light"));
    // One millisecond short of the limit, the sheet must still be loading; the single millisecond
    // added below then turns it into the error. Together they fix the limit exactly.
    clock.advance(DesktopScreenSourceSheet::kLoadLimit - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->view(), DesktopScreenSourceSheet::View::loading);
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return sheet->view() == DesktopScreenSourceSheet::View::error; }));
    EXPECT_EQ(sheet->error(), QStringLiteral("Не удалось получить список экранов"));

    desktop.mode = FakeDesktop::Mode::fail;
    // The message view's button asks the desktop again in the same sheet, so the new mode takes
    // effect without reopening the picker.
    sheet->findChild<QAbstractButton *>("picker-message-button")->click();
    ASSERT_TRUE(processEventsUntil([&] { return sheet->view() == DesktopScreenSourceSheet::View::error; }));
    // A request that throws has a text of its own, different from the one shown after the time
    // limit.
    EXPECT_EQ(sheet->error(), QStringLiteral("Демонстрация экрана недоступна на этом устройстве"));
    saveScreenshot(&w.root, QStringLiteral("group_call_picker_error_400_light"));

    desktop.mode = FakeDesktop::Mode::answer;
    // The desktop does answer with one window, but its title is blank. It is filtered out, and the
    // sheet reads as empty.
    desktop.sources = {{"w1", " ", DesktopSourceKind::window}};
    sheet->findChild<QAbstractButton *>("picker-message-button")->click();
    ASSERT_TRUE(processEventsUntil([&] { return sheet->view() == DesktopScreenSourceSheet::View::empty; }));
    saveScreenshot(&w.root, QStringLiteral("group_call_picker_empty_400_light"));
    desktop.sources = {{"w2", "Окно", DesktopSourceKind::window}};
    sheet->findChild<QAbstractButton *>("picker-message-button")->click(); // "Обновить"
    ASSERT_TRUE(processEventsUntil([&] { return sheet->view() == DesktopScreenSourceSheet::View::list; }));
    EXPECT_EQ(tileLabels(sheet), QStringList{"Окно"});
    // One request for the opening and one for each of the three button presses: the hanging, the
    // failing, the empty and the full one.
    EXPECT_EQ(desktop.asked, 4);

    sheet->findChild<QToolButton *>("picker-cancel")->click();
    ASSERT_TRUE(processEventsUntil([&] { return choice.has_value(); }));
    // Closing with the cross still gives the caller a result, the cancelled choice, so the
    // awaiting coroutine always finishes.
    EXPECT_EQ(*choice, DesktopScreenSourceChoice::cancelled());
    // The first, hanging answer ends before the desktop does.
    desktop.never.complete();
    // Lets the coroutine that waited on the completion run to its end while the fake desktop is
    // still alive.
    QCoreApplication::processEvents();
}

// ---- times and cards

TEST(LifecycleTimes, ParseFormatAndClamp)
{
    EXPECT_FALSE(parseLocalDateTime(Json()));
    EXPECT_FALSE(parseLocalDateTime(Json("")));
    // Null, an empty string and text that is no date all give no value rather than some default
    // time.
    EXPECT_FALSE(parseLocalDateTime(Json("вчера")));
    const auto utc = parseLocalDateTime(Json("2026-03-01T10:00:00.000Z"));
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->timeSpec(), Qt::LocalTime);
    // Compared in UTC, so the test holds in whatever time zone the machine is set to.
    EXPECT_EQ(utc->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(formatClockTime(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(formatClockTime(QDateTime(QDate(2026, 3, 1), QTime(9, 5))), QStringLiteral("09:05"));
    struct Case {
        qint64 seconds;
        const char *text;
    };
    for (const Case &c : {Case{0, "00:00"}, Case{59, "00:59"}, Case{3599, "59:59"}, Case{3600, "01:00:00"},
                          Case{359999, "99:59:59"}}) {
        // Hours appear from 3600 seconds on. The largest value, 359999, is 99 * 3600 + 59 * 60 +
        // 59, the last one that fits two digits of hours.
        EXPECT_EQ(formatElapsed(c.seconds), QString::fromUtf8(c.text));
    }
    const QDateTime a(QDate(2026, 3, 1), QTime(10, 0));
    // The explicit duration wins over the times, which are equal here and would give 0. 400000
    // seconds is over 111 hours and is cut to the displayable maximum.
    EXPECT_EQ(lifecycleDurationSeconds(Json{{"durationSeconds", 400000}}, a, a), 359999);
    // A number written as text is accepted as well. A negative one becomes 0, and text that is no
    // number falls back to the difference of the two times, 90 seconds.
    EXPECT_EQ(lifecycleDurationSeconds(Json{{"durationSeconds", "75"}}, std::nullopt, std::nullopt), 75);
    EXPECT_EQ(lifecycleDurationSeconds(Json{{"durationSeconds", -5}}, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(lifecycleDurationSeconds(Json{{"durationSeconds", "много"}}, a, a.addSecs(90)), 90);
    // With no duration and only one of the two times there is nothing to subtract, so the result
    // is 0.
    EXPECT_EQ(lifecycleDurationSeconds(Json::object(), a, std::nullopt), 0);
}

TEST(GroupCallCard, StartsInvitesAndEndsReadTheirTimes)
{
    // There is no zone suffix, so the time is read as local and the expected "10:00" holds in any
    // time zone.
    const QString created = QStringLiteral("2026-03-01T10:00:00");
    const Json started{{"createdAt", created.toStdString()},
                       {"systemMeta", {{"action", "sys_group_call_started"}, {"groupName", " Команда "}}}};
    const GroupCallLifecycleCardModel start = groupCallLifecycleCardModel(started);
    EXPECT_EQ(start.title, QStringLiteral("Групповой звонок начат"));
    EXPECT_EQ(start.groupLine, QStringLiteral("Команда"));
    ASSERT_EQ(start.metas.size(), 1u);
    EXPECT_EQ(start.metas[0].value, QStringLiteral("10:00")); // the message's own time
    EXPECT_TRUE(start.offersJoin);

    // This invitation has neither a time nor a group name: the name falls back to a general line,
    // and the times are left out instead of being shown as a dash.
    const GroupCallLifecycleCardModel invite =
        groupCallLifecycleCardModel(Json{{"systemMeta", {{"action", "sys_group_call_invite"}}}});
    EXPECT_EQ(invite.title, QStringLiteral("Приглашение в групповой звонок"));
    EXPECT_EQ(invite.groupLine, QStringLiteral("Групповой звонок"));
    EXPECT_TRUE(invite.offersJoin);
    EXPECT_TRUE(invite.metas.empty());

    const Json ended{{"createdAt", "2026-03-01T10:30:15"},
                     {"systemMeta", {{"action", "sys_group_call_ended"}, {"startedAt", "2026-03-01T10:00:00"}}}};
    const GroupCallLifecycleCardModel end = groupCallLifecycleCardModel(ended);
    EXPECT_FALSE(end.offersJoin);
    ASSERT_EQ(end.metas.size(), 3u);
    EXPECT_EQ(end.metas[1].value, QStringLiteral("10:30")); // the end from the message
    // The call's own data holds just the start. The message was created at 10:30:15, and the
    // difference from 10:00:00 is 30:15.
    EXPECT_EQ(end.metas[2].value, QStringLiteral("30:15")); // the duration from the times
    const Json long_{{"systemMeta", {{"action", "sys_group_call_ended"}, {"durationSeconds", 400000}}}};
    // Neither time is known here, yet the duration is still the third entry, so the position of
    // the rows does not depend on what the message contains.
    EXPECT_EQ(groupCallLifecycleCardModel(long_).metas[2].value, QStringLiteral("99:59:59"));
    // A value of the wrong type is treated like one without an action: it gives the default title
    // and does not throw.
    EXPECT_EQ(groupCallLifecycleCardModel(Json{{"systemMeta", "not an object"}}).title,
              QStringLiteral("Групповой звонок начат"));

    // The first argument says that the call has ended and the second that the theme is dark;
    // together they pick one of the picture files.
    EXPECT_TRUE(groupCallLifecyclePicture(false, true).endsWith(u"group_call_active_glass_dark.svg"));
    EXPECT_TRUE(groupCallLifecyclePicture(true, false).endsWith(u"group_call_ended_glass_light.svg"));
    EXPECT_TRUE(QFile::exists(groupCallLifecyclePicture(true, true)));
    const GroupCallLifecycleCardLayout laid = layoutGroupCallLifecycleCard(started, true, true, 1200, QFont());
    EXPECT_EQ(laid.picture, groupCallLifecyclePicture(false, true));
    EXPECT_LE(laid.card.width(), 336);
    // The card is much narrower than the 1200 available, so it is placed around the middle at 600;
    // half a pixel is allowed for rounding.
    EXPECT_NEAR(laid.card.center().x(), 600, 0.5);
    EXPECT_TRUE(laid.joinEnabled);
    // An ended call offers no joining, so the laid-out card has its join disabled.
    EXPECT_FALSE(layoutGroupCallLifecycleCard(ended, false, true, 400, QFont()).joinEnabled);
}

TEST(GroupCallCard, Pictures)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            // A new clock and window for each of the four pictures, with the clock first so that
            // it outlives the window.
            FakeClock clock;
            Window w(clock, QSize(width, 520), theme);
            const Json messages[] = {
                Json{{"createdAt", "2026-03-01T10:00:00"},
                     {"systemMeta", {{"action", "sys_group_call_started"}, {"groupName", "Команда Velmina"}}}},
                Json{{"createdAt", "2026-03-01T10:00:00"}, {"systemMeta", {{"action", "sys_group_call_invite"}}}},
                Json{{"createdAt", "2026-03-01T10:42:09"},
                     {"systemMeta", {{"action", "sys_group_call_ended"}, {"startedAt", "2026-03-01T10:00:00"},
                                     {"groupName", "Команда Velmina"}}}},
            };
            int joins = 0;
            for (const Json &m : messages) {
                // The layout takes ownership through addWidget, which makes the card a child of
                // the window.
                auto *card = new GroupCallLifecycleCard(m, true);
                QObject::connect(card, &GroupCallLifecycleCard::joinPressed, [&] { ++joins; });
                w.column->addWidget(card);
            }
            w.column->addStretch(1);
            w.show();
            auto *first = w.root.findChild<GroupCallLifecycleCard *>();
            // Read after the window is shown, when the card has its real width and the join area
            // is where it will be drawn.
            const QRectF join = first->currentLayout().join;
            // The join area is a rectangle from the card's own layout, so the click goes to the
            // card at that point. The first card is the started call, which offers joining.
            QTest::mouseClick(first, Qt::LeftButton, {}, join.center().toPoint());
            // All three cards are connected to the counter, so exactly one shows that the click
            // reached a single card and was reported once.
            EXPECT_EQ(joins, 1);
            saveScreenshot(&w.root, QStringLiteral("group_call_cards_%1_%2").arg(width).arg(theme));
        }
    }
}

} // namespace
} // namespace velmina::testing
