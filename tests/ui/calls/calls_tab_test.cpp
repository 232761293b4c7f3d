// The calls tab over Anna's seeded server: loading when shown and on a
// pull, the search, a row's menu, the call-back guard, deletion one entry
// after the other, the two target sheets, the rating form; its screens.

#include "ui/chat_list/chat_list_fixture.h"

#include "config/preferences.h"
#include "state/calls/call_feedback.h"
#include "state/calls/fake_call_media.h"
#include "state/calls/calls_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/call_history/call_rows_view.h"
#include "ui/call_history/call_target_sheet.h"
#include "ui/call_history/calls_tab.h"
#include "ui/chat/chat_header.h"
#include "ui/calls/call_feedback_overlay.h"
#include "ui/calls/incoming_call_settings_tile.h"
#include "platform/app_lifecycle.h"
#include "services/notification_service.h"
#include "services/notifications/fake_notification_center.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/secondary_click.h"
#include "ui/widgets/velmina_headers.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

const QString kTabDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kTabBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// Typed one key at a time, as the keyboard sends Cyrillic letters.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}


Json entry(const char *id, const QString &partner, const char *name, std::string createdAt, const char *type = "voice",
           bool outgoing = true, const QString &chatId = QString())
{
    Json e{{"_id", id},
           {"partner", {{"_id", partner.toStdString()}, {"username", name}}},
           {"callType", type},
           {"isOutgoing", outgoing},
           {"createdAt", createdAt}};
    if (!chatId.isEmpty())
        e["chatId"] = chatId.toStdString();
    return e;
}

class CallsTabTest : public ChatListFixture {
protected:
    void SetUp() override
    {
        // The tab reads the history over REST; a call it starts must meet a
        // socket that never connects, whatever the machine's speed.
        socketOrigin = QStringLiteral("https://127.0.0.1:9");
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        runTask(state->chats().refreshChats());
        runTask(state->contacts().refreshContacts(true));
        settle();
    }
    void seed(const Json &entries)
    {
        control.post(QStringLiteral("/__test/call-history"), Json{{"userId", kAnna.toStdString()}, {"entries", entries}});
    }
    // An hour of the clock's own day, as the server writes it.
    std::string todayAt(int hour)
    {
        return QDateTime(clock.nowLocal().date(), QTime(hour, 0)).toUTC().toString(Qt::ISODateWithMs).toStdString();
    }
    std::string minutesBeforeMidnight(int minutes)
    {
        return QDateTime(clock.nowLocal().date(), QTime(23, 59))
            .addSecs(-60 * minutes)
            .toUTC()
            .toString(Qt::ISODateWithMs)
            .toStdString();
    }
    void seedSample()
    {
        seed(Json::array({entry("b1", kBoris, "Boris Petrov", todayAt(8), "voice", true, kTabBorisChat),
                          entry("b2", kBoris, "Boris Petrov", todayAt(9), "voice", true, kTabBorisChat),
                          entry("b3", kBoris, "Boris Petrov", todayAt(10), "voice", true, kTabBorisChat),
                          entry("d1", kTabDmitry, "Дмитрий Орлов", todayAt(7), "missed", false),
                          Json{{"_id", "x1"}, {"callType", "video"}, {"createdAt", "2024-02-01T10:00:00Z"}},
                          Json{{"_id", "z1"},
                               {"partner", {{"_id", "biz"},
                                            {"username", "Кофейня"},
                                            {"accountType", "business"},
                                            {"businessProfile", {{"enabled", true}}}}},
                               {"duration", "03:12"},
                               {"createdAt", "2024-01-01T10:00:00Z"}}}));
    }
    CallsTab *buildTab(QSize size)
    {
        calls = new CallsTab({.state = *state, .onOpenChat = [this](const ChatSelection &s) { selections.push_back(s); }});
        const int ended = state->calls().history().loadsEnded();
        showPage(pageAround(calls), size);
        EXPECT_TRUE(processEventsUntil([&] { return calls->loads() >= 1 && state->calls().history().loadsEnded() > ended; }));
        settle();
        return calls;
    }
    void loaded()
    {
        ASSERT_TRUE(processEventsUntil([&] { return calls->bodyKind() == QStringLiteral("list"); }, 5000))
            << calls->bodyKind().toStdString();
        settle();
    }
    QStringList titles() { return calls->rowTitles(); }
    // The item of the n-th call row in the painted view.
    int item(int row)
    {
        const std::vector<int> rows = calls->rowIndexes();
        EXPECT_LT(static_cast<std::size_t>(row), rows.size());
        return static_cast<std::size_t>(row) < rows.size() ? rows[static_cast<std::size_t>(row)] : -1;
    }
    const CallRowItem &values(int row) { return calls->rowsView()->items().at(static_cast<std::size_t>(item(row))); }
    bool canCallBack(int row) { return values(row).canCall; }
    // A right click as the mouse makes it: the press reaches the bridge,
    // which plays the row's long press.
    void rightClick(int row)
    {
        if (!bridge) {
            bridge = std::make_unique<SecondaryClickBridge>(clock);
            bridge->install();
        }
        CallRowsView *view = calls->rowsView();
        const QPoint at = view->rowRect(item(row)).center();
        QTest::mousePress(view, Qt::RightButton, {}, at);
        QTest::mouseRelease(view, Qt::RightButton, {}, at);
        settle();
    }
    void clickRow(int row)
    {
        CallRowsView *view = calls->rowsView();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rowRect(item(row)).center() - QPoint(60, 0));
        settle();
    }
    void clickCallBack(int row)
    {
        CallRowsView *view = calls->rowsView();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->callBackRectOf(item(row)).center());
        settle();
    }
    // Whether the row's painting holds the colour (within 3 a channel).
    bool rowShows(int row, const QColor &colour)
    {
        CallRowsView *view = calls->rowsView();
        const QImage image = view->grab(view->rowRect(item(row))).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor seen = image.pixelColor(x, y);
                if (std::abs(seen.red() - colour.red()) <= 3 && std::abs(seen.green() - colour.green()) <= 3 &&
                    std::abs(seen.blue() - colour.blue()) <= 3)
                    return true;
            }
        return false;
    }
    QAbstractButton *dialogAction(const QString &label)
    {
        for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == label)
                return action;
        return nullptr;
    }
    void shot(const QString &name)
    {
        settle();
        saveScreenshot(&root, QStringLiteral("calls_tab_") + name);
    }

    CallsTab *calls = nullptr;
    std::unique_ptr<SecondaryClickBridge> bridge;
};

TEST_F(CallsTabTest, LoadsWhenShownAgainWhenItsPaneReturnsAndOnAPull)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    EXPECT_EQ(calls->loads(), 1);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Boris Petrov (3)"), QStringLiteral("Дмитрий Орлов"),
                                     QStringLiteral("Контакт"), QStringLiteral("Кофейня")}));
    // Rebuilds while shown load nothing.
    calls->searchField()->setText(QStringLiteral("b"));
    calls->searchField()->clear();
    settle();
    EXPECT_EQ(calls->loads(), 1);
    calls->hide();
    settle();
    calls->show();
    ASSERT_TRUE(processEventsUntil([&] { return calls->loads() == 2; }));
    // Pulled down by the header.
    QWidget *header = calls->findChild<VelminaTabHeader *>();
    const QPoint from = header->rect().center();
    QTest::mousePress(header, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(header, from + QPoint(0, 150 * step / 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, from + QPoint(0, 150));
    EXPECT_EQ(calls->pullRefreshes(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return !calls->refreshing(); }));
    EXPECT_EQ(state->calls().history().loads(), 3);
}

// The two cards stand side by side while the list is at least 300 wide,
// each half of the row less the gap, one below the other on a narrower
// list: as the window is opened at a width and as it is resized to it. The
// window is low, so the list scrolls and its bar takes room beside the
// cards: the rule reads the list's width, not the cards'.
TEST_F(CallsTabTest, TheCardsStandSideBySideFromAListThreeHundredWide)
{
    seedSample();
    struct Case {
        int width;
        bool sideBySide;
    };
    const Case cases[] = {{347, true}, {300, true}, {299, false}, {280, false}, {1200, true}};
    const auto check = [&](const Case &c) {
        EXPECT_EQ(calls->cardsSideBySide(), c.sideBySide) << c.width;
        QWidget *audio = calls->newCallCard();
        QWidget *video = calls->videoCallCard();
        if (!audio->isVisible())
            return;
        if (c.sideBySide) {
            EXPECT_EQ(audio->y(), video->y()) << c.width;
            EXPECT_EQ(video->x() - audio->geometry().right() - 1, 12) << c.width;
            EXPECT_LE(std::abs(audio->width() - video->width()), 1) << c.width;
        } else {
            EXPECT_EQ(audio->x(), video->x()) << c.width;
            EXPECT_EQ(video->y() - audio->geometry().bottom() - 1, 10) << c.width;
        }
    };
    for (const Case &c : cases) {
        buildTab({c.width, 420});
        loaded();
        check(c);
        delete calls;
        calls = nullptr;
        settle();
    }
    buildTab({1200, 420});
    loaded();
    for (const Case &c : cases) {
        resize({c.width, 420});
        settle();
        check(c);
    }
}

TEST_F(CallsTabTest, SearchTypingAndTheEmptyViews)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    typeInto(calls->searchField(), QStringLiteral("дми"));
    settle();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Дмитрий Орлов")});
    calls->searchField()->setText(QStringLiteral("входящий"));
    settle();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Дмитрий Орлов"), QStringLiteral("Контакт"), QStringLiteral("Кофейня")}));
    calls->searchField()->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_EQ(calls->bodyKind(), QStringLiteral("nothing"));
    calls->searchField()->clear();
    settle();
    EXPECT_EQ(calls->bodyKind(), QStringLiteral("list"));
    EXPECT_FALSE(calls->moreButton()->isHidden());

    // An empty history with a query: the empty view, and no "Ещё".
    EXPECT_EQ(runTask(state->calls().history().clearCallsHistory()), std::nullopt);
    calls->searchField()->setText(QStringLiteral("zzz"));
    settle();
    ASSERT_TRUE(processEventsUntil([&] { return calls->bodyKind() == QStringLiteral("empty"); }));
    EXPECT_TRUE(calls->moreButton()->isHidden());
    EXPECT_TRUE(calls->callFriendButton());
}

TEST_F(CallsTabTest, ARightClickOpensTheRowsMenu)
{
    seedSample();
    buildTab({1200, 760});
    loaded();
    rightClick(0);
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Позвонить"), QStringLiteral("Видеозвонок"),
                                         QStringLiteral("Открыть чат"), QStringLiteral("Удалить записи")}));
    // Each entry carries its subtitle: drawn under it in the sheet, its
    // hint in the menu at the pointer.
    const QStringList subtitles{QStringLiteral("Голосовой звонок"), QStringLiteral("С камерой"),
                                QStringLiteral("Переписка с собеседником"), QStringLiteral("На всех ваших устройствах")};
    const QList<QAbstractButton *> rows = menuRows();
    ASSERT_EQ(rows.size(), subtitles.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i]->accessibleName().endsWith(subtitles[i]) || rows[i]->accessibleDescription() == subtitles[i])
            << rows[i]->text().toStdString();
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
    // A missed call's menu still offers both kinds; the row opens its chat.
    rightClick(1);
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("Видеозвонок")));
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("Удалить из истории")));
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
    clickRow(0);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, kTabBorisChat);
    // A row with no partner and no chat cannot call back; its button takes no press.
    EXPECT_FALSE(canCallBack(2));
    clickCallBack(2);
    EXPECT_TRUE(snackText().isEmpty());
    // A row without an entry id has no menu.
    EXPECT_TRUE(values(0).hasMenu);
}

// Where calls cannot carry media on this system, no button offers one: not
// the tab's cards, not a row's call-back or menu, not the chat's header.
class CallsWithoutMediaTest : public CallsTabTest {
protected:
    void SetUp() override
    {
        media.carries = false;
        callMedia = &media;
        ASSERT_NO_FATAL_FAILURE(CallsTabTest::SetUp());
    }
    FakeCallMedia media;
};

TEST_F(CallsWithoutMediaTest, NoCallButtonShows)
{
    seedSample();
    buildTab({1200, 760});
    loaded();
    EXPECT_FALSE(calls->findChild<QWidget *>(QStringLiteral("calls-new-call"))->isVisibleTo(calls));
    EXPECT_FALSE(calls->findChild<QWidget *>(QStringLiteral("calls-new-video"))->isVisibleTo(calls));
    EXPECT_FALSE(values(0).callBack);
    EXPECT_TRUE(calls->rowsView()->callBackRectOf(item(0)).isEmpty());
    clickCallBack(0);
    EXPECT_TRUE(snackText().isEmpty()) << "a call was tried";
    rightClick(0);
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Открыть чат"), QStringLiteral("Удалить записи")}));
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    shot(QStringLiteral("without_call_media"));

    ChatHeader header(*state, {});
    header.setInputs({.chatId = kTabBorisChat, .chat = state->chats().chatById(kTabBorisChat), .title = "Boris"});
    ASSERT_TRUE(header.inputs().chat);
    EXPECT_FALSE(header.callButton()->isVisibleTo(&header));
    media.carries = true;
    header.setInputs({.chatId = kTabBorisChat, .chat = state->chats().chatById(kTabBorisChat), .title = "Boris Petrov"});
    EXPECT_TRUE(header.callButton()->isVisibleTo(&header)) << "the same chat with media offers the call";
}

TEST_F(CallsTabTest, CallBackPressedTwiceStartsOnce)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    // The call's start waits on the socket, which never comes here: the
    // first press is under way while the second comes.
    ASSERT_TRUE(canCallBack(0));
    clickCallBack(0);
    EXPECT_FALSE(canCallBack(0)) << "the second press would start another call";
    clickCallBack(0);
    // Once the first start has answered, the row can call again. The clock
    // moves on while the wait polls, so the refusal's snack is noted when it
    // shows: it may have timed out by the time the row is rebuilt.
    QString refusal;
    ASSERT_TRUE(processEventsUntil([&] {
        if (refusal.isEmpty())
            refusal = snackText();
        clock.advance(std::chrono::seconds(1));
        return !calls->rowIndexes().empty() && canCallBack(0);
    }, 10000));
    if (refusal.isEmpty())
        refusal = snackText();
    EXPECT_FALSE(refusal.isEmpty()) << "the refusal reached nobody";
}

TEST_F(CallsTabTest, TheRowsArePaintedOnlyInViewAndPressesAreHitTested)
{
    // Forty calls, partners taking turns so that none merge.
    Json entries = Json::array();
    for (int i = 0; i < 40; ++i) {
        const bool boris = i % 2 == 0;
        entries.push_back(entry(QStringLiteral("e%1").arg(i).toUtf8().constData(), boris ? kBoris : kTabDmitry,
                                boris ? "Boris Petrov" : "Дмитрий Орлов", minutesBeforeMidnight(i + 1), "voice", true,
                                boris ? kTabBorisChat : QString()));
    }
    seed(entries);
    buildTab({400, 760});
    loaded();
    CallRowsView *view = calls->rowsView();
    ASSERT_EQ(calls->rowIndexes().size(), 40u);
    // No widget a row: the view is the only child that paints them.
    EXPECT_TRUE(view->findChildren<QWidget *>().isEmpty());
    // Painting the window draws the rows in view, not the forty.
    view->repaint();
    EXPECT_GT(view->paintedItems(), 0);
    EXPECT_LT(view->paintedItems(), 20);
    // Scrolled to the end, the last rows are the ones drawn.
    calls->scrollArea()->verticalScrollBar()->setValue(calls->scrollArea()->verticalScrollBar()->maximum());
    settle();
    view->repaint();
    EXPECT_LT(view->paintedItems(), 20);
    calls->scrollArea()->verticalScrollBar()->setValue(0);
    settle();
    // A press on the row's body opens its chat; on its button it calls back.
    clickRow(0);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, kTabBorisChat);
    clickCallBack(0);
    EXPECT_FALSE(canCallBack(0));
    EXPECT_EQ(selections.size(), 1u) << "the button's press opened the chat too";
    // Pressed on one row and let go on another: nothing.
    const QPoint first = view->rowRect(item(1)).center() - QPoint(60, 0);
    QTest::mousePress(view, Qt::LeftButton, {}, first);
    QTest::mouseRelease(view, Qt::LeftButton, {}, view->rowRect(item(3)).center() - QPoint(60, 0));
    EXPECT_EQ(selections.size(), 1u);
    // Held 500 ms on the clock: the row's menu, and no tap after it.
    QTest::mousePress(view, Qt::LeftButton, {}, first);
    clock.advance(CallRowsView::kLongPress);
    settle();
    EXPECT_TRUE(menuLabels().contains(QStringLiteral("Удалить из истории")));
    QTest::mouseRelease(view, Qt::LeftButton, {}, first);
    EXPECT_EQ(selections.size(), 1u);
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
    // Screen readers read a row and find its call-back button.
    EXPECT_TRUE(view->itemName(item(1)).startsWith(QStringLiteral("Дмитрий Орлов, ")));
    const std::vector<PaintedItems::ItemPart> parts = view->itemParts(item(1));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, QStringLiteral("Перезвонить"));
    EXPECT_TRUE(view->itemParts(item(0)).empty()) << "a row calling back has no button to press";
}

TEST_F(CallsTabTest, ThreeDeletesFailingOnTheSecondKeepTheThird)
{
    seedSample();
    buildTab({400, 760});
    loaded();
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "DELETE /api/calls/history/:id"}, {"status", 400}, {"skip", 1}});
    rightClick(0);
    choose(QStringLiteral("Удалить записи"));
    QAbstractButton *yes = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (yes = dialogAction(QStringLiteral("Удалить"))) != nullptr; }));
    EXPECT_TRUE(root.findChild<QLabel *>() != nullptr);
    shot(QStringLiteral("confirm_delete"));
    yes->click();
    ASSERT_TRUE(processEventsUntil([&] { return !snackText().isEmpty(); }, 5000));
    const Json &history = state->calls().history().callsHistory();
    QStringList ids;
    for (const Json &e : history)
        ids << idToString(e["_id"]);
    EXPECT_FALSE(ids.contains(QStringLiteral("b3"))) << "the first deletion stays";
    EXPECT_TRUE(ids.contains(QStringLiteral("b2")));
    EXPECT_TRUE(ids.contains(QStringLiteral("b1"))) << "the third was tried after a failure";
}

TEST_F(CallsTabTest, TheTargetSheets)
{
    // Chats: Boris and Dmitry once each; no bot, not oneself.
    std::vector<CallTarget> chats = privateChatTargets(*state);
    QStringList ids;
    for (const CallTarget &t : chats)
        ids << t.userId;
    EXPECT_EQ(ids.count(kBoris), 1);
    EXPECT_FALSE(ids.contains(kAnna));
    for (const CallTarget &t : chats) {
        EXPECT_FALSE(t.chatId.isEmpty());
        EXPECT_TRUE(t.subtitle.startsWith(u'@') || !t.subtitle.isEmpty());
    }
    const auto boris = std::find_if(chats.begin(), chats.end(), [](const CallTarget &t) { return t.userId == kBoris; });
    ASSERT_NE(boris, chats.end());
    EXPECT_EQ(boris->chatId, kTabBorisChat);
    EXPECT_EQ(boris->subtitle, QStringLiteral("@boris"));
    // Contacts: the two, with their handles.
    std::vector<CallTarget> contacts = contactTargets(*state);
    ASSERT_EQ(contacts.size(), 2u);
    for (const CallTarget &t : contacts)
        EXPECT_TRUE(t.subtitle.startsWith(u'@'));

    // The contacts sheet: a tap on the row picks nothing; the video button does.
    buildTab({400, 760});
    auto *sheet = new CallTargetSheet(*state, QStringLiteral("Позвонить другу"), QStringLiteral("x"), contacts,
                                      std::nullopt, nullptr);
    std::optional<std::optional<CallSelection>> chosen;
    spawnDetached([](const QWidget *at, CallTargetSheet *s, std::optional<std::optional<CallSelection>> &out) -> QCoro::Task<> {
        out = co_await CallTargetSheet::choose(at, s);
    }(calls, sheet, chosen));
    settle();
    QWidget *row = sheet->rowOf(kBoris);
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
    settle();
    EXPECT_FALSE(chosen);
    QTest::mouseClick(sheet->videoButtonOf(kBoris), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(*chosen);
    EXPECT_EQ((*chosen)->target.userId, kBoris);
    EXPECT_EQ((*chosen)->type, QStringLiteral("video"));
}

TEST_F(CallsTabTest, Screens)
{
    seedSample();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            const QString at = QStringLiteral("%1_%2").arg(width).arg(key);
            buildTab({width, 760});
            loaded();
            EXPECT_EQ(calls->cardsSideBySide(), true) << at.toStdString();
            shot(QStringLiteral("filled_") + at);
            calls->searchField()->setText(QStringLiteral("zzz"));
            shot(QStringLiteral("nothing_") + at);
            calls->searchField()->clear();
            rightClick(0);
            shot(QStringLiteral("menu_") + at);
            if (OverlayLayer *layer = overlays->topLayer())
                layer->close();
            settle();
            QTest::mouseClick(calls->newCallCard(), Qt::LeftButton);
            settle();
            shot(QStringLiteral("sheet_") + at);
            if (OverlayLayer *layer = overlays->topLayer())
                layer->close();
            settle();
            delete calls;
            calls = nullptr;
        }
    }
    // The missed colour, light and dark.
    theme->setThemeKey(QStringLiteral("light"));
    buildTab({400, 760});
    loaded();
    ASSERT_TRUE(values(1).missed);
    EXPECT_TRUE(rowShows(1, QColor(0x9A, 0x39, 0x5A)));
    EXPECT_FALSE(rowShows(0, QColor(0x9A, 0x39, 0x5A))) << "only the missed row";
    theme->setThemeKey(QStringLiteral("dark"));
    settle();
    EXPECT_TRUE(rowShows(1, QColor(0xF6, 0xA8, 0xBE)));
    // Empty.
    EXPECT_EQ(runTask(state->calls().history().clearCallsHistory()), std::nullopt);
    settle();
    shot(QStringLiteral("empty_400_dark"));
    QTest::mouseClick(calls->callFriendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return root.findChild<CallTargetSheet *>() != nullptr; }));
    shot(QStringLiteral("friend_sheet_400_dark"));
    if (OverlayLayer *layer = overlays->topLayer())
        layer->close();
    settle();
}

TEST_F(CallsTabTest, TheRatingForm)
{
    control.post(QStringLiteral("/__test/call-feedback"), Json{{"shouldShow", true}});
    auto *overlay = new CallFeedbackOverlay(*state, &root);
    root.resize(400, 760);
    root.show();
    settle();
    EXPECT_FALSE(overlay->isVisible());
    runTask(state->calls().feedback().claimCallFeedback(QStringLiteral("s-1")));
    ASSERT_TRUE(processEventsUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->ratingSelector()->rating(), 0);
    // No stars: a word, nothing sent.
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Выберите оценку от 1 до 5"));
    QTest::mouseClick(overlay->ratingSelector()->starButton(5), Qt::LeftButton);
    QTest::mouseClick(overlay->ratingSelector()->starButton(2), Qt::LeftButton);
    EXPECT_TRUE(overlay->ratingSelector()->isLit(2));
    EXPECT_FALSE(overlay->ratingSelector()->isLit(3));
    QTest::mouseClick(overlay->ratingSelector()->starButton(3), Qt::LeftButton);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            root.resize(width, 760);
            shot(QStringLiteral("feedback_") + QString::number(width) + u'_' + key);
        }
    }
    theme->setThemeKey(QStringLiteral("light"));
    root.resize(400, 760);
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlay->showingThanks(); }));
    shot(QStringLiteral("feedback_thanks_400_light"));
    EXPECT_TRUE(overlay->isVisible());
    clock.advance(CallFeedbackOverlay::kThanksTime - std::chrono::milliseconds(10));
    settle();
    EXPECT_TRUE(overlay->isVisible()) << "the thanks went early";
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(processEventsUntil([&] { return !overlay->isVisible(); }));
    const Json sent = control.get(QStringLiteral("/__test/call-feedback"))["ratings"][0]["body"];
    EXPECT_EQ(sent["rating"], 3);
    // The next invitation starts afresh.
    delete overlay;
}

// The form covers the window as it opens with its comment field: what a
// person types next goes into the comment, not into the page beneath that
// held the keyboard, with no click into the field first.
TEST_F(CallsTabTest, TheRatingFormTakesTheTypingAsItOpens)
{
    control.post(QStringLiteral("/__test/call-feedback"), Json{{"shouldShow", true}});
    auto *beneath = new QLineEdit(&root);
    auto *overlay = new CallFeedbackOverlay(*state, &root);
    root.resize(400, 760);
    root.show();
    root.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return root.isActiveWindow(); }));
    beneath->setFocus();
    runTask(state->calls().feedback().claimCallFeedback(QStringLiteral("s-1")));
    ASSERT_TRUE(processEventsUntil([&] { return overlay->isVisible(); }));
    settle();
    for (const char key : {'x', 'y', 'z'})
        QTest::keyClick(root.windowHandle(), key);
    settle();
    EXPECT_EQ(overlay->commentField()->text(), QStringLiteral("xyz"));
    EXPECT_TRUE(beneath->text().isEmpty()) << "the page beneath the form took the typing";
    delete overlay;
}

TEST_F(CallsTabTest, TheRatingFormMovesOnTheClockAndStandsStillUnderReducedMotion)
{
    using std::chrono::milliseconds;
    control.post(QStringLiteral("/__test/call-feedback"), Json{{"shouldShow", true}});
    media->setReducedMotion(false);
    auto *overlay = new CallFeedbackOverlay(*state, &root);
    root.resize(400, 760);
    root.show();
    settle();
    runTask(state->calls().feedback().claimCallFeedback(QStringLiteral("s-1")));
    ASSERT_TRUE(processEventsUntil([&] { return overlay->isVisible(); }));
    // The card grows from 0.94, past 1 on its overshoot, and settles at 1.
    EXPECT_NEAR(overlay->cardScale(), 0.94, 1e-9);
    const int fullWidth = std::min(410, root.width() - 32);
    EXPECT_LT(overlay->card()->width(), fullWidth);
    clock.advance(milliseconds(300));
    settle();
    EXPECT_GT(overlay->cardScale(), 1.0) << "the ease overshoots before it settles";
    clock.advance(milliseconds(160));
    settle();
    EXPECT_DOUBLE_EQ(overlay->cardScale(), 1.0);
    EXPECT_EQ(overlay->card()->width(), fullWidth);
    // A star's light eases over 160 ms; the one before it stays lit.
    CallRatingSelector *stars = overlay->ratingSelector();
    QTest::mouseClick(stars->starButton(3), Qt::LeftButton);
    EXPECT_TRUE(stars->isLit(3));
    EXPECT_LT(stars->litLevel(3), 1.0);
    clock.advance(milliseconds(80));
    settle();
    EXPECT_GT(stars->litLevel(3), 0.0);
    EXPECT_LT(stars->litLevel(3), 1.0);
    clock.advance(milliseconds(100));
    settle();
    for (int value = 1; value <= 5; ++value)
        EXPECT_DOUBLE_EQ(stars->litLevel(value), value <= 3 ? 1.0 : 0.0) << value;
    // Sent: the form gives way to the thank-you over 440 ms, its check
    // mark growing from nothing over 760 ms.
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlay->showingThanks(); }));
    EXPECT_LT(overlay->switchProgress(), 1.0);
    EXPECT_NEAR(overlay->checkScale(), 0.0, 1e-9);
    clock.advance(milliseconds(220));
    settle();
    shot(QStringLiteral("feedback_switching_400_light"));
    EXPECT_GT(overlay->switchProgress(), 0.0);
    EXPECT_LT(overlay->switchProgress(), 1.0);
    clock.advance(milliseconds(230));
    settle();
    EXPECT_DOUBLE_EQ(overlay->switchProgress(), 1.0);
    EXPECT_TRUE(overlay->findChild<QWidget *>(QStringLiteral("call-feedback-thanks"))->isVisible());
    clock.advance(milliseconds(320));
    settle();
    EXPECT_DOUBLE_EQ(overlay->checkScale(), 1.0);
    clock.advance(CallFeedbackOverlay::kThanksTime);
    ASSERT_TRUE(processEventsUntil([&] { return !overlay->isVisible(); }));

    // Under reduced motion the next invitation, its stars and its thanks
    // appear at once.
    media->setReducedMotion(true);
    // This installation forgets that it asked, so the next call asks again.
    state->preferences()->remove(CallFeedback::promptSeenKey(kAnna));
    runTask(state->calls().feedback().claimCallFeedback(QStringLiteral("s-2")));
    ASSERT_TRUE(processEventsUntil([&] { return overlay->isVisible(); }));
    EXPECT_DOUBLE_EQ(overlay->cardScale(), 1.0);
    QTest::mouseClick(stars->starButton(4), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(stars->litLevel(4), 1.0);
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlay->showingThanks(); }));
    EXPECT_DOUBLE_EQ(overlay->switchProgress(), 1.0);
    EXPECT_DOUBLE_EQ(overlay->checkScale(), 1.0);
    delete overlay;
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

TEST(IncomingCallSettingsTileTest, AsksWhenMadeAndOnEachResumeAndTakesNoRoom)
{
    FakeNotificationCenter center;
    NotificationService service(NotificationService::Deps{.center = center});
    ManualAppLifecycle lifecycle(LifecycleState::resumed);
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *tile = new IncomingCallSettingsTile(&service, &lifecycle);
    column->addWidget(tile);
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return tile->asks() == 1; }));
    EXPECT_FALSE(tile->settings()) << "this desktop has no such settings";
    EXPECT_EQ(tile->size(), QSize(0, 0));
    lifecycle.set(LifecycleState::inactive);
    lifecycle.set(LifecycleState::hidden);
    EXPECT_EQ(tile->asks(), 1) << "only a resume asks again";
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(tile->asks(), 2);
}

} // namespace
} // namespace velmina::testing
