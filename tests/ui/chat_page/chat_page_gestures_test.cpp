// Presses on the chat page's rows as the user makes them (long presses,
// double clicks, the selection mark), the entrance of arriving messages,
// the page's lengths and the per-message actions.

#include "ui/chat_state/chat_screen_test_support.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/message_row_gestures.h"
#include "ui/layout/navigator.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/message_text_field.h"
#include "utils/async.h"

#include <QtCore/QScopeGuard>
#include <gmock/gmock.h>

#include <QtGui/QCursor>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>
#include <QtGui/QHelpEvent>

namespace velmina::testing {
namespace {

class ChatPageGesturesTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
    }

    std::unique_ptr<ChatDetailScreen> openPage(const QString &chatId = kServerChat)
    {
        auto page = std::make_unique<ChatDetailScreen>(
            *state, ChatSelection{.chatId = chatId, .title = QStringLiteral("Борис")}, true, [] {}, nullptr,
            &chatOptions);
        page->resize(400, 700);
        page->show();
        EXPECT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
        return page;
    }
    // The centre of a row's bubble, in the list's viewport.
    static QPoint bubbleCentre(ChatDetailScreen &page, const QString &key)
    {
        page.list()->layoutNow();
        const int index = page.list()->rowIndexOf(key).value_or(-1);
        EXPECT_GE(index, 0) << key.toStdString();
        const auto layout = page.bubbles().layoutAt(index, page.list()->rows()[std::size_t(index)],
                                                    page.list()->viewport()->width());
        return (page.list()->rowRect(index).topLeft() + layout->bubble.center()).toPoint();
    }
    // Holds the primary button on a point for the long press's time.
    void longPress(ChatDetailScreen &page, QPoint at)
    {
        QTest::mousePress(page.list()->viewport(), Qt::LeftButton, {}, at);
        clock.advance(MessageRowGestures::kLongPress);
        QTest::mouseRelease(page.list()->viewport(), Qt::LeftButton, {}, at);
    }
    std::optional<QString> me() const { return state->currentUserId(); }
};

TEST_F(ChatPageGesturesTest, ALongPressOpensTheActionsButInABlockedChatChoosesTheMessage)
{
    const QStringList posted = post(2);
    auto page = openPage();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(posted.last()).has_value(); }));
    QSignalSpy asked(page.get(), &ChatDetailScreen::messageActionsRequested);

    // A press released before the hold is a plain click: nothing with a mouse.
    const QPoint at = bubbleCentre(*page, posted.last());
    QTest::mousePress(page->list()->viewport(), Qt::LeftButton, {}, at);
    clock.advance(MessageRowGestures::kLongPress - std::chrono::milliseconds(1));
    QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(asked.count(), 0);

    longPress(*page, at);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), posted.last());
    EXPECT_EQ(asked.at(0).at(1).toPoint(), page->list()->viewport()->mapToGlobal(at));
    EXPECT_FALSE(page->screenState().messageSelection().active());

    // Blocked by either side, the hold starts choosing with that message.
    chats().setChatBlocked(kServerChat, true, false);
    longPress(*page, bubbleCentre(*page, posted.last()));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(page->screenState().messageSelection().active());
    EXPECT_EQ(page->screenState().messageSelection().ids(), QSet<QString>{posted.last()});
    // A tap on a bubble of the blocked chat does nothing; the mark chooses.
    ASSERT_TRUE(processEventsUntil([&] {
        return page->bubbles().rowAt(*page->list()->rowIndexOf(posted.first()))->inputs.selectionMode;
    }));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, bubbleCentre(*page, posted.first()));
    EXPECT_EQ(page->screenState().messageSelection().ids().size(), 1);
    const int first = *page->list()->rowIndexOf(posted.first());
    const QRectF mark = page->rowChrome().markRect(first, page->list()->rowRect(first));
    ASSERT_FALSE(mark.isEmpty());
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, mark.center().toPoint());
    EXPECT_EQ(page->screenState().messageSelection().ids(), (QSet<QString>{posted.first(), posted.last()}));
    // In selection mode a hold toggles like a tap.
    longPress(*page, bubbleCentre(*page, posted.last()));
    EXPECT_EQ(page->screenState().messageSelection().ids(), QSet<QString>{posted.first()});
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(ChatPageGesturesTest, TheSelectionMarkSitsOnTheSideTheBubbleLeavesFree)
{
    const QStringList posted = post(1);
    auto page = openPage();
    const QString own = QStringLiteral("6650a1f0c0ffee00000b0021");
    storeAt(own, kAnna, 1);
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(own).has_value(); }));
    page->list()->layoutNow();
    const auto markOf = [&](const QString &key) {
        const int index = *page->list()->rowIndexOf(key);
        return page->rowChrome().markRect(index, page->list()->rowRect(index));
    };
    EXPECT_TRUE(markOf(own).isEmpty()) << "no marks outside selection mode";

    page->screenState().messageSelection().set(true, {posted.first()});
    page->screenState().toggleSelectedItem({});
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return !markOf(own).isEmpty(); }));
    const double width = page->list()->viewport()->width();
    EXPECT_LT(markOf(own).right(), width / 3) << "the own bubble is on the right";
    EXPECT_GT(markOf(posted.first()).left(), width * 2 / 3) << "the peer's bubble is on the left";
    EXPECT_DOUBLE_EQ(markOf(own).width(), MessageRowChrome::kMarkSize);
    // Choosing keeps only a small reserve under the newest row.
    EXPECT_DOUBLE_EQ(page->list()->bottomInset(), 16);
    EXPECT_TRUE(page->bubbles().rowAt(*page->list()->rowIndexOf(posted.first()))->selected);
    // The mark says what a click on it does.
    const auto tooltipAt = [&](QPointF at) {
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), page->list()->viewport()->mapToGlobal(at.toPoint()));
        QCoreApplication::sendEvent(page->list()->viewport(), &help);
        return QToolTip::text();
    };
    EXPECT_EQ(tooltipAt(markOf(posted.first()).center()), QStringLiteral("Снять выбор"));
    EXPECT_EQ(tooltipAt(markOf(own).center()), QStringLiteral("Выбрать сообщение"));
    QCursor::setPos(-100, -100);
    (void)page->grab(); // rows are judged when first painted
    clock.advance(MessageRowChrome::kEntrance);
    QCoreApplication::processEvents();
    saveScreenshot(page.get(), QStringLiteral("chat_page_selection_marks_400"));
}

TEST_F(ChatPageGesturesTest, ADoubleClickAsksForTheAccountsActionWhereTheRowOffersIt)
{
    const QStringList posted = post(1);
    auto page = openPage();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(posted.first()).has_value(); }));
    QSignalSpy asked(page.get(), &ChatDetailScreen::doubleTapActionRequested);
    const auto doubleClick = [&] {
        const QPoint at = bubbleCentre(*page, posted.first());
        QTest::mouseDClick(page->list()->viewport(), Qt::LeftButton, {}, at);
        return at;
    };
    // The default is the quick reaction, and none is configured.
    doubleClick();
    EXPECT_EQ(asked.count(), 0);

    const struct {
        ChatDoubleTapAction action;
        bool selection;
        bool offered;
    } cases[] = {{ChatDoubleTapAction::reply, false, true},
                 {ChatDoubleTapAction::copy, false, true},
                 {ChatDoubleTapAction::copy, true, false}};
    for (const auto &step : cases) {
        asked.clear();
        chatOptions.setDoubleTapAction(me(), step.action);
        page->screenState().messageSelection().set(step.selection, {});
        const QPoint at = doubleClick();
        ASSERT_EQ(asked.count(), step.offered ? 1 : 0) << int(step.action) << step.selection;
        if (step.offered) {
            EXPECT_EQ(asked.at(0).at(0).toString(), posted.first());
            EXPECT_EQ(asked.at(0).at(1).value<ChatDoubleTapAction>(), step.action);
            EXPECT_EQ(asked.at(0).at(2).toPoint(), page->list()->viewport()->mapToGlobal(at));
        }
    }
}

TEST_F(ChatPageGesturesTest, TheRowsOfThePageReadOutTheirMessages)
{
    // Rows are painted: what a screen reader gets is all it knows of them.
    auto page = openPage();
    const QString id = QStringLiteral("6650a1f0c0ffee00000b0010");
    chats().storeMessage(message(messageMap(id, kServerChat, kBoris, 0, "Прочти меня вслух")));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(id).has_value(); }));
    page->list()->layoutNow();
    EXPECT_THAT(page->list()->rowAccessibleText(*page->list()->rowIndexOf(id)).toStdString(),
                ::testing::HasSubstr("Прочти меня вслух"));
}

TEST_F(ChatPageGesturesTest, ArrivalsEnterOnceAndOlderMessagesOnlyOnceTheOpeningHasSettled)
{
    auto page = openPage();
    page->list()->jumpTo(0);
    const qint64 openedAt = page->screenState().openedAt();
    const auto paintedKey = [&](const QString &id, qint64 secondsFromOpening) {
        Json map = messageMap(id, kServerChat, kBoris, 0);
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(openedAt + secondsFromOpening * 1'000'000))
                               .toStdString();
        chats().storeMessage(message(map));
        state->notifyChanged();
        EXPECT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(id).has_value(); }));
        page->list()->layoutNow();
        page->list()->viewport()->repaint();
        return id;
    };
    const QSet<QString> &entered = page->rowChrome().enteredKeys();
    // Just after opening, a message made 100 s before is history.
    const QString early = paintedKey(QStringLiteral("6650a1f0c0ffee00000b0001"), -100);
    EXPECT_FALSE(entered.contains(early));
    // Past 0.9 s one made 100 s before enters, one made 130 s before does not.
    clock.advance(std::chrono::seconds(1));
    const QString recent = paintedKey(QStringLiteral("6650a1f0c0ffee00000b0002"), -100);
    const QString old = paintedKey(QStringLiteral("6650a1f0c0ffee00000b0003"), -130);
    EXPECT_TRUE(entered.contains(recent));
    EXPECT_FALSE(entered.contains(old));
    EXPECT_FALSE(entered.contains(early)) << "a row is judged when first seen";
    const QString arrival = paintedKey(QStringLiteral("6650a1f0c0ffee00000b0004"), 2);
    EXPECT_TRUE(entered.contains(arrival));
    EXPECT_LT(page->rowChrome().entranceProgress(arrival), 1);
    clock.advance(MessageRowChrome::kEntrance);
    EXPECT_DOUBLE_EQ(page->rowChrome().entranceProgress(arrival), 1);
    // Once: another build and paint start nothing again.
    const auto before = entered.size();
    state->notifyChanged();
    QCoreApplication::processEvents();
    page->list()->viewport()->repaint();
    EXPECT_EQ(entered.size(), before);
    EXPECT_DOUBLE_EQ(page->rowChrome().entranceProgress(arrival), 1);
}

// What reads the page once an arrival is laid out in view (a screen
// reader, a hit test, a person's eye on the next frame) finds it entering,
// whether or not a frame has been painted since: the entrance is not left
// to whichever comes first, the layout or the paint.
TEST_F(ChatPageGesturesTest, AnArrivalLaidOutInViewEntersBeforeItsFirstPaint)
{
    auto page = openPage();
    page->list()->jumpTo(0);
    const qint64 openedAt = page->screenState().openedAt();
    clock.advance(std::chrono::seconds(1));
    // No frame is painted from here until the row has been laid out.
    page->list()->viewport()->setUpdatesEnabled(false);
    const QString arrival = QStringLiteral("6650a1f0c0ffee00000b0031");
    Json map = messageMap(arrival, kServerChat, kBoris, 0);
    map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(openedAt + 2'000'000)).toStdString();
    chats().storeMessage(message(map));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(arrival).has_value(); }));
    page->list()->layoutNow();
    const int index = *page->list()->rowIndexOf(arrival);
    ASSERT_TRUE(MessageRowChrome::showsEnough(page->list()->rowRect(index), page->list()->viewport()->rect()));
    EXPECT_TRUE(page->rowChrome().enteredKeys().contains(arrival)) << "laid out in view, yet at rest";
    EXPECT_LT(page->rowChrome().entranceProgress(arrival), 1);
    // The first frame goes on with it; it is not judged again.
    page->list()->viewport()->setUpdatesEnabled(true);
    page->list()->viewport()->repaint();
    clock.advance(MessageRowChrome::kEntrance);
    EXPECT_DOUBLE_EQ(page->rowChrome().entranceProgress(arrival), 1);
}

TEST(MessageRowChromeGate, MoreThanOnePercentInViewCounts)
{
    const QRectF viewport(0, 0, 400, 600);
    struct Case {
        QRectF row;
        bool shows;
    };
    const Case cases[] = {
        {{0, 100, 400, 100}, true},
        {{0, 599, 400, 100}, false},   // exactly 1 % in view is hidden
        {{0, 598.9, 400, 100}, true},  // just over 1 %
        {{0, -99, 400, 100}, false},   // 1 % at the top
        {{0, 700, 400, 100}, false},
        {{0, 300, 400, 0}, true},      // no height yet: nothing to hide
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageRowChrome::showsEnough(c.row, viewport), c.shows) << c.row.y() << " " << c.row.height();
}

// An arrival scrolled out of view mid-entrance keeps its progress while it
// is away and finishes once it is painted in view again.
TEST_F(ChatPageGesturesTest, AnEntranceScrolledAwayWaitsUntilItsRowReturns)
{
    auto page = openPage();
    // History older than the opening: at rest.
    for (int i = 0; i < 40; ++i)
        storeAt(QStringLiteral("6650a1f0c0ffee00000c%1").arg(i, 4, 10, QLatin1Char('0')), kBoris, -4000 + i);
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rows().size() >= 40; }));
    page->list()->jumpTo(0);
    const qint64 openedAt = page->screenState().openedAt();
    clock.advance(std::chrono::seconds(1));
    const QString arrival = QStringLiteral("6650a1f0c0ffee00000b0021");
    Json map = messageMap(arrival, kServerChat, kBoris, 0);
    map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(openedAt + 2'000'000)).toStdString();
    chats().storeMessage(message(map));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(arrival).has_value(); }));
    page->list()->layoutNow();
    page->list()->viewport()->repaint();
    ASSERT_TRUE(page->rowChrome().enteredKeys().contains(arrival));
    clock.advance(MessageRowChrome::kEntrance / 4);
    const double before = page->rowChrome().entranceProgress(arrival);
    EXPECT_GT(before, 0);
    EXPECT_LT(before, 1);

    // Far up the history: the row is out of view.
    page->list()->jumpTo(3000);
    page->list()->layoutNow();
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(page->rowChrome().entrancePaused(arrival));
    const double away = page->rowChrome().entranceProgress(arrival);
    clock.advance(MessageRowChrome::kEntrance * 4);
    EXPECT_DOUBLE_EQ(page->rowChrome().entranceProgress(arrival), away) << "time ran on while the row was away";

    // Back at the newest end it goes on from where it stood.
    page->list()->jumpTo(0);
    page->list()->layoutNow();
    page->list()->viewport()->repaint();
    EXPECT_FALSE(page->rowChrome().entrancePaused(arrival));
    EXPECT_LT(page->rowChrome().entranceProgress(arrival), 1);
    clock.advance(MessageRowChrome::kEntrance);
    EXPECT_DOUBLE_EQ(page->rowChrome().entranceProgress(arrival), 1);
}

// An arrival's row grows from nothing to its height and pushes the rows
// above it; the battery saver switched on meanwhile leaves that row growing
// and makes the next arrival slide at its full height.
TEST_F(ChatPageGesturesTest, AnArrivalGrowsItsRowAndTheBatterySaverMakesOnlyLaterOnesSlide)
{
    performance.setMode(VelminaPerformanceMode::balanced);
    auto page = openPage();
    page->list()->jumpTo(0);
    const qint64 openedAt = page->screenState().openedAt();
    clock.advance(std::chrono::seconds(1));
    const auto arrive = [&](const QString &id) {
        Json map = messageMap(id, kServerChat, kBoris, 0);
        map["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(openedAt + 2'000'000)).toStdString();
        chats().storeMessage(message(map));
        state->notifyChanged();
        EXPECT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(id).has_value(); }));
        page->list()->layoutNow();
        page->list()->viewport()->repaint();
        page->list()->layoutNow();
    };
    const auto heights = [&](const QString &id) {
        const int index = page->list()->rowIndexOf(id).value_or(-1);
        EXPECT_GE(index, 0);
        const double room = page->list()->rowRect(index).height();
        const double full = page->bubbles().measure(index, page->list()->rows()[std::size_t(index)],
                                                    page->list()->viewport()->width());
        return std::pair{room, full};
    };
    const QString grown = QStringLiteral("6650a1f0c0ffee00000b0011");
    arrive(grown);
    ASSERT_TRUE(page->rowChrome().enteredKeys().contains(grown));
    EXPECT_TRUE(page->rowChrome().entranceGrows(grown));
    const auto [start, full] = heights(grown);
    EXPECT_LT(start, full * 0.5) << "the row starts small";
    clock.advance(MessageRowChrome::kEntrance / 2);
    page->list()->layoutNow();
    const double midway = heights(grown).first;
    EXPECT_GT(midway, start);
    EXPECT_LT(midway, full);

    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false);
    EXPECT_TRUE(page->rowChrome().entranceGrows(grown)) << "a running entrance keeps its motion";
    const QString slid = QStringLiteral("6650a1f0c0ffee00000b0012");
    arrive(slid);
    ASSERT_TRUE(page->rowChrome().enteredKeys().contains(slid));
    EXPECT_FALSE(page->rowChrome().entranceGrows(slid));
    EXPECT_LT(page->rowChrome().entranceProgress(slid), 1);
    const auto [slidRoom, slidFull] = heights(slid);
    EXPECT_DOUBLE_EQ(slidRoom, slidFull) << "a sliding row keeps its height";

    clock.advance(MessageRowChrome::kEntrance);
    page->list()->layoutNow();
    const auto [end, whole] = heights(grown);
    EXPECT_DOUBLE_EQ(end, whole) << "entered, the row has its whole height";
    EXPECT_DOUBLE_EQ(page->rowChrome().entranceProgress(slid), 1);
}

TEST_F(ChatPageGesturesTest, CommentsNeedMembershipAndTheForwardedFromChatOpensOverThisOne)
{
    auto page = openPage();
    QSignalSpy comments(page.get(), &ChatDetailScreen::commentsRequested);
    page->openComments(QString());
    EXPECT_EQ(comments.count(), 0);
    page->openComments(QStringLiteral("6650a1f0c0ffee00000b0009"));
    ASSERT_EQ(comments.count(), 1);
    EXPECT_EQ(comments.at(0).at(0).toString(), kServerChat);

    // The first route's waiter hears of its end once the navigator goes.
    const auto finally = qScopeGuard([] { QCoreApplication::processEvents(); });
    Navigator navigator;
    navigator.resize(400, 700);
    auto *opener = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                                        [] {}, nullptr, &chatOptions);
    spawnDetached([](QCoro::Task<std::optional<QVariant>> shown) -> QCoro::Task<> {
        (void)co_await std::move(shown);
    }(navigator.push(opener)));
    navigator.show();
    opener->openForwardedChat(kServerChat, QStringLiteral("Борис"));
    EXPECT_EQ(navigator.depth(), 1) << "the origin is this chat";
    opener->openForwardedChat(kTeamChat, QStringLiteral("Команда"));
    ASSERT_EQ(navigator.depth(), 2);
    auto *opened = qobject_cast<ChatDetailScreen *>(navigator.top());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->selection().chatId, kTeamChat);
    EXPECT_TRUE(opened->backButton()->isVisibleTo(opened));
    QTest::mouseClick(opened->backButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return navigator.depth() == 1; }));
}

TEST_F(ChatPageGesturesTest, TheComposerTakesTheFocusOnOpeningWithoutClosingAPanel)
{
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {}, nullptr,
                          &chatOptions);
    page.resize(400, 700);
    page.screenState().panels().setStickerPanelOpen(true);
    page.show();
    EXPECT_EQ(page.focusWidget(), page.composerField()) << "not the back button";
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(processEventsUntil([&] { return page.composerField()->hasFocus(); }));
    EXPECT_TRUE(page.screenState().panels().stickerPanelOpen());
    // The user's own click into the field closes the panel.
    page.composerField()->clearFocus();
    QTest::mouseClick(page.composerField()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page.composerField()->hasFocus(); }));
    EXPECT_FALSE(page.screenState().panels().stickerPanelOpen());
}

} // namespace
} // namespace velmina::testing
