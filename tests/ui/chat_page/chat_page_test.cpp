/*
 * Runs the chat page on a live app state against a test server and checks what the user would see:
 * rows, composer, banners, empty and error states, and pictures of them. A test typically posts
 * messages, opens a page of 400 by 700, waits in the event loop until the page has caught up, then
 * reads geometry or sends mouse and key events. The state keeps messages oldest first while the
 * list keeps its rows newest first, so indexes run in opposite directions. State changes reach the
 * widgets some event loop turns later, which is why checks that follow a change wait for a
 * condition. The tests at the end need no server: they check the removal of a chat's route and two
 * pure layout functions.
 */
#include "ui/chat_state/chat_screen_test_support.h"

#include "services/call_services.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/chat/chat_skeleton.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/removed_chat_route_boundary.h"
#include "ui/layout/navigator.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "storage/local_chat_options.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/chat/chat_pane_content_frame.h"

#include "state/messages/messages_state.h"
#include "state/media/media_state.h"
#include "ui/composer/composer_status_rows.h"

#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtGui/QCursor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include "ui/composer/message_text_field.h"
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// Signed in with the socket connected: sends go out at once.
class ChatPageTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        // The offscreen pointer rests over the back button; pictures show
        // the page without a hover.
        QCursor::setPos(-100, -100);
    }
    // The picture once arrivals have entered (the test server's messages
    // are newer than the test's clock, so they all enter).
    void settledScreenshot(QWidget *widget, const QString &name)
    {
        // The order matters: queued work runs first so the rows exist, the throwaway grab paints
        // them and so starts their entrance, and only then does the clock move past it. Moving the
        // clock before that first paint would start the entrance at the later time and leave the
        // rows part way in.
        QCoreApplication::processEvents();
        (void)widget->grab(); // rows are judged when first painted
        clock.advance(MessageRowChrome::kEntrance);
        QCoreApplication::processEvents();
        saveScreenshot(widget, name);
    }
};

// The history is oldest first, so the newest message is at the back. A chat with no history in the
// state and one with an empty history both give null, so callers test the result before reading
// it.
MessagePtr newestOf(AppState &state, const QString &chatId)
{
    const auto messages = chatMessagesOf(state, chatId);
    return messages && !messages->empty() ? messages->back() : nullptr;
}

// One pass through a chat's life: open, read, send, fail to send from an empty field, go back. The
// steps build on each other, as the row counts further down include the messages posted here.
TEST_F(ChatPageTest, OpensAChatShowsItsHistoryAndSends)
{
    const QStringList posted = post(3);
    // Declared before the page because the page's callback holds a reference to it and must not
    // outlive it.
    bool closed = false;
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                          [&] { closed = true; });
    page.resize(400, 700);
    page.show();
    // Three things have to agree: loading has ended, the state's newest message is the last one
    // posted, and row 0 of the list is that message. The state alone is not enough, since the list
    // is filled from it later.
    ASSERT_TRUE(processEventsUntil([&] {
        const MessagePtr newest = newestOf(*state, kServerChat);
        return !page.screenState().history().initialLoading() && newest && newest->id == posted.last() &&
               !page.list()->rows().empty() && page.list()->rows().front().key == newest->id;
    }));
    EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("chat-header"))->height(), ChatDetailScreen::kBarHeight);
    // The newest row ends right above the composer, which floats over the
    // list's bottom.
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->bottomInset() > 40; }));
    // Row rectangles come from the last layout, so the list is laid out with the new inset before
    // they are read.
    page.list()->layoutNow();
    const QWidget *composer = page.composerArea();
    const double reserve = page.list()->bottomInset();
    // Row 0 is the newest and sits at the bottom. With a viewport 700 high and a reserve of 60,
    // its lower edge would have to be at 640.
    EXPECT_DOUBLE_EQ(page.list()->rowRect(0).bottom(), page.list()->viewport()->height() - reserve);
    // The same edge seen from the other side: the point where the reserve begins, mapped into the
    // page, has to be the composer's top. Both are mapped to the page because the two widgets have
    // coordinates of their own.
    ASSERT_TRUE(processEventsUntil([&] {
        return page.list()->viewport()->mapTo(&page, QPoint(0, page.list()->viewport()->height() - int(reserve))).y() ==
               composer->mapTo(&page, QPoint(0, 0)).y();
    }));
    EXPECT_NE(page.findChild<QWidget *>(QStringLiteral("smart_message_input")), nullptr);
    // The composer's action toolbar waits, hidden, for its actions.
    EXPECT_FALSE(page.actionToolbar()->isVisible());

    // The blanks around the word are there to be trimmed: the message looked for below has the
    // bare word as its content.
    page.composerField()->insertPlainText(QStringLiteral("  Привет  "));
    // The button is asked for after the text is in, as the getter returns null while the field is
    // empty.
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(page.composerField()->toPlainText().isEmpty());
    // The server's copy arrives and the list shows it under the echo's key.
    const auto sent = [&]() -> MessagePtr {
        const auto shown = chatMessagesOf(*state, kServerChat);
        // A missing history becomes an empty vector, so the loop simply finds nothing. Ids that
        // begin with "temp_" belong to local echoes and are passed over, which leaves the copy the
        // server has given an id.
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            if (m->content == QStringLiteral("Привет") && !m->id.startsWith(u"temp_"))
                return m;
        return nullptr;
    };
    // The list follows the state a turn later: until then the echo's row
    // may still carry the echo's own day.
    ASSERT_TRUE(processEventsUntil([&] {
        // A row's key is the client's id where the message has one, else the message's own id. The
        // echo and the server's copy share the client's id, so one row stands for both and does
        // not jump when the copy arrives.
        const MessagePtr message = sent();
        return message && page.list()->rowIndexOf(message->clientMessageId.value_or(message->id)).has_value();
    }));
    (void)processEventsUntil([&] { return page.list()->rows().size() == 5u; });
    // A day row and four messages (the keys, should an echo linger).
    EXPECT_EQ(page.list()->rows().size(), 5u) << [&] {
        // Called on the spot, but only when the check above it fails: the streamed text is not
        // evaluated otherwise.
        std::string keys;
        for (const auto &row : page.list()->rows())
            keys += row.key.toStdString() + " ";
        return keys;
    }();
    // Rows are bubbles: the own message on the trailing side, the peer's
    // on the leading one.
    page.list()->layoutNow();
    // A missing key is reported without ending the test, since a fatal assertion cannot be used in
    // a lambda that returns a value. The caller gets null and has to assert on it before reading
    // the layout.
    const auto layoutOf = [&](const QString &key) {
        const int index = page.list()->rowIndexOf(key).value_or(-1);
        EXPECT_GE(index, 0) << key.toStdString();
        return index < 0 ? nullptr
                         : page.bubbles().layoutAt(index, page.list()->rows()[static_cast<std::size_t>(index)],
                                                   page.list()->viewport()->width());
    };
    const auto own = layoutOf(sent()->clientMessageId.value_or(sent()->id));
    ASSERT_TRUE(own && own->text);
    EXPECT_TRUE(own->isMine);
    // A third of the width is a loose bound: in a viewport 400 wide, the own bubble has to start
    // beyond 133 px, while the peer's starts at the side padding.
    EXPECT_GT(own->bubble.left(), page.list()->viewport()->width() / 3.0);
    const auto peer = layoutOf(posted.last());
    ASSERT_TRUE(peer);
    EXPECT_FALSE(peer->isMine);
    EXPECT_EQ(peer->bubble.left(), BubbleLayouter::kSidePadding);
    settledScreenshot(&page, QStringLiteral("chat_page_bubbles_400"));

    // An empty field offers no send, and Enter in it sends nothing.
    const auto rowsBefore = page.list()->rows().size();
    EXPECT_EQ(page.sendButton(), nullptr);
    page.composerField()->setFocus();
    // Nothing is expected to happen, so there is no condition to wait for: one turn of the event
    // loop lets a wrongly sent message show up before the rows are counted.
    QTest::keyClick(page.composerField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.list()->rows().size(), rowsBefore);

    // Going back is left to the owner: the page reports the click through the callback it was
    // given.
    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

// Typed key by key, any script (QTest's key clicks know ASCII only).
void typeInto(QWidget *widget, const QString &text)
{
    // Goes by UTF-16 units, so a character outside the basic plane, such as most emoji, would
    // arrive as two separate key presses.
    for (const QChar c : text) {
        // The key code is 0 and the character travels as the event's text, which is what a text
        // field inserts. The event may live on the stack because sendEvent delivers it before
        // returning and does not take ownership.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Sends by keyboard alone and then counts the message twice over: as rows in the list, and in the
// history loaded again from the server.
TEST_F(ChatPageTest, ATextTypedAndSentWithEnterReachesTheServerOnceAndShowsInTheList)
{
    post(2);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading() && !page.list()->rows().empty(); }));
    const QString text = QStringLiteral("Встречаемся в шесть");
    page.composerField()->setFocus();
    typeInto(page.composerField(), text);
    EXPECT_EQ(page.screenState().composer().text(), text) << "the field and the state are one text";
    ASSERT_NE(page.sendButton(), nullptr);
    QTest::keyClick(page.composerField(), Qt::Key_Return);
    // Enter again at once: the input's guard and the emptied text send nothing more.
    QTest::keyClick(page.composerField(), Qt::Key_Return);
    EXPECT_TRUE(page.composerField()->toPlainText().isEmpty());
    // Counts messages that have the text, a server id and a row in the list. It returns the number
    // and not a yes or no, so a message sent twice gives 2 and fails the comparison with 1.
    const auto shownOnce = [&] {
        int rows = 0;
        const auto shown = chatMessagesOf(*state, kServerChat);
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            if (m->content == text && !m->id.startsWith(u"temp_") &&
                page.list()->rowIndexOf(m->clientMessageId.value_or(m->id)))
                ++rows;
        return rows;
    };
    ASSERT_TRUE(processEventsUntil([&] { return shownOnce() == 1; }));
    // The server holds it once.
    runTask(state->messages().loadChatHistory(kServerChat, true));
    // Unlike the count above, this one does not skip "temp_" ids or ask for a row: an echo left
    // beside the server's copy would also make it 2. Each comparison adds 0 or 1.
    int onServer = 0;
    const auto shown = chatMessagesOf(*state, kServerChat);
    for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
        onServer += m->content == text;
    EXPECT_EQ(onServer, 1);
    EXPECT_EQ(shownOnce(), 1);
}

// Takes the height the page has settled on as the base and offers it two others, one on each side
// of the half pixel limit. The return value says whether the height was taken.
TEST_F(ChatPageTest, AComposerHeightChangeOfHalfAPixelOrLessMovesNothing)
{
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading(); }));
    // Waits until the composer's real height has reached the list; a base read earlier would still
    // change under the test.
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->bottomInset() > 40; }));
    const double base = page.screenState().composerHeight();
    EXPECT_DOUBLE_EQ(page.list()->bottomInset(), base);
    EXPECT_FALSE(page.applyComposerHeight(base + 0.4));
    EXPECT_DOUBLE_EQ(page.list()->bottomInset(), base);
    // The difference is measured from the last height that was taken. The refused 0.4 must not
    // have been stored, or this step would be only 0.2 and would be refused as well.
    EXPECT_TRUE(page.applyComposerHeight(base + 0.6));
    EXPECT_DOUBLE_EQ(page.list()->bottomInset(), base + 0.6);
}

// Walks through the combinations by changing one thing at a time: no broadcast, live with its
// screen hidden, live with its screen shown, hidden again.
TEST_F(ChatPageTest, TheListKeeps58PxAtItsTopWhileThisChatIsLiveAndItsScreenIsNotShown)
{
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading(); }));
    // The list runs under the header: its padding is the header and the gap.
    const auto topSettlesAt = [&](double padding) {
        // The header's height is read anew on each try, so the check holds whatever height the
        // header settles on; only the gap below it is given as a number.
        return processEventsUntil(
            [&] { return page.list()->topPadding() == page.bodyContext().headerHeight + padding; });
    };
    EXPECT_TRUE(topSettlesAt(4));
    ChannelBroadcastService &broadcasts = state->channelBroadcasts();
    // The payload names this chat and the status "live". Both count for the larger gap, along with
    // the broadcast's own screen being hidden.
    broadcasts.applyBroadcastPayload(Json{{"id", "b1"}, {"chatId", kServerChat.toStdString()}, {"status", "live"}});
    EXPECT_TRUE(topSettlesAt(58));
    // The broadcast is still live here; showing its screen is enough to bring the gap back from 58
    // to 4, and hiding it restores 58.
    broadcasts.setScreenVisible(true);
    EXPECT_TRUE(topSettlesAt(4));
    broadcasts.setScreenVisible(false);
    EXPECT_TRUE(topSettlesAt(58));
}

TEST_F(ChatPageTest, ScrolledUpTheDownButtonCountsArrivalsAndTakesTheListBackAndASendErrorShowsOverTheChat)
{
    // Enough messages to overflow a page 700 high, so there is something to scroll. The wait below
    // asks for more than 30 rows and not for all 40, which leaves room for a history that loads in
    // parts.
    post(40);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading() && page.list()->rows().size() > 30; }));
    QWidget *down = page.scrollToBottomButton();
    EXPECT_FALSE(down->isVisible()) << "at the newest end";
    // The page's own move to the newest end waits for the first layout; a
    // scroll before it would be undone by it, which no reader can do.
    page.list()->layoutNow();
    // Offsets grow away from the newest end, so the largest one shows the oldest loaded rows, and
    // a return to the bottom lowers it again.
    page.list()->jumpTo(page.list()->maxOffset());
    ASSERT_TRUE(processEventsUntil([&] { return down->isVisible(); }));
    // Above the composer, 16 px from the right.
    EXPECT_EQ(down->geometry().right() + 1, down->parentWidget()->width() - 16);
    // Compares the button's lower edge with the composer's top, both in the page's coordinates.
    EXPECT_LT(down->mapTo(&page, QPoint(0, down->height())).y(), page.composerArea()->mapTo(&page, QPoint()).y());
    auto *badge = down->findChild<QLabel *>(QStringLiteral("scroll-to-bottom-badge"));
    EXPECT_FALSE(badge->isVisible());
    post(2);
    runTask(state->messages().syncChatMessages(kServerChat));
    // The badge is held against the history's own counter and not against the 2 messages posted,
    // and only when that counter is above zero.
    if (page.screenState().history().newMessagesBelow() > 0) {
        ASSERT_TRUE(processEventsUntil([&] { return badge->isVisible(); }));
        EXPECT_EQ(badge->text(), QString::number(page.screenState().history().newMessagesBelow()));
    }
    settledScreenshot(&page, QStringLiteral("chat_page_scrolled_up_400"));
    QTest::mouseClick(down, Qt::LeftButton);
    // Both are needed: the history has to regard itself as being at the bottom, and the button has
    // to have followed it.
    ASSERT_TRUE(processEventsUntil([&] { return page.screenState().history().isAtBottom() && !down->isVisible(); }));

    state->setSendError(QStringLiteral("Не удалось отправить сообщение"));
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page.sendErrorBanner()->isVisible(); }));
    EXPECT_EQ(page.sendErrorBanner()->findChild<QLabel *>(QStringLiteral("send-error-text"))->text(),
              QStringLiteral("Не удалось отправить сообщение"));
    // The banner hangs 8 px below the header, over the messages.
    EXPECT_EQ(page.sendErrorBanner()->y(), ChatDetailScreen::kBarHeight + 8);
    settledScreenshot(&page, QStringLiteral("chat_page_send_error_400"));
    QTest::mouseClick(page.sendErrorBanner()->findChild<QToolButton *>(QStringLiteral("send-error-ok")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !page.sendErrorBanner()->isVisible(); }));
    // Dismissing has to clear the error in the state as well as hide the banner; an error left
    // there would be shown again by a later update.
    EXPECT_FALSE(state->sendError());
}

// Five messages with three unread: posted[2], posted[3] and posted[4] are the unread ones, so the
// rows run 4, 3, 2, divider, 1, 0.
TEST_F(ChatPageTest, TheUnreadDividerStandsAboveTheOldestUnreadMessage)
{
    const QStringList posted = post(5);
    runTask(chats().refreshChats());
    // Set after the refresh, whose answer could otherwise replace the count, and before the page
    // opens.
    chats().setUnreadCount(kServerChat, 3);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    const auto keys = [&] {
        QStringList shown;
        for (const auto &row : page.list()->rows())
            shown << row.key;
        return shown;
    };
    ASSERT_TRUE(processEventsUntil([&] { return keys().contains(QStringLiteral("unread-divider")); }))
        << keys().join(u' ').toStdString();
    // Newest first: the divider follows the oldest unread one, so it is drawn above it.
    const QStringList shown = keys();
    const auto divider = shown.indexOf(QStringLiteral("unread-divider"));
    EXPECT_EQ(shown.at(divider - 1), posted[2]);
    EXPECT_EQ(shown.at(divider + 1), posted[1]);
    page.list()->layoutNow();
    // Read after a layout, since the divider is a row like the others and has no height before it.
    const QRectF strip = page.list()->rowRect(int(divider));
    EXPECT_GT(strip.height(), 30) << "8 px, the text in its strip, 8 px";
    settledScreenshot(&page, QStringLiteral("chat_page_unread_divider_400"));
}

// Uses the same point for both mouse buttons, so the difference in outcome comes from the button
// alone. Afterwards it turns choosing on, where a left click takes on a meaning.
TEST_F(ChatPageTest, ALeftClickOpensNothingARightClickTheActionsAtThePointerAndChoosingToggles)
{
    const QStringList posted = post(2);
    runTask(chats().refreshChats());
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->rowIndexOf(posted.last()).has_value(); }));
    page.list()->layoutNow();
    QSignalSpy asked(&page, &ChatDetailScreen::messageActionsRequested);
    // A bubble's rectangle is relative to its row, so the row's corner in the viewport is added to
    // get a point to click. The index is looked up on each call because it shifts when rows
    // arrive, and it is dereferenced unchecked: use this only for a key known to be in the list.
    const auto centreOf = [&](const QString &key) {
        const auto layout = page.bubbles().layoutAt(*page.list()->rowIndexOf(key),
                                                    page.list()->rows()[*page.list()->rowIndexOf(key)],
                                                    page.list()->viewport()->width());
        return (page.list()->rowRect(*page.list()->rowIndexOf(key)).topLeft() + layout->bubble.center()).toPoint();
    };
    const QPoint at = centreOf(posted.last());
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(asked.count(), 0) << "with a mouse the actions open by the secondary button";
    QTest::mouseClick(page.list()->viewport(), Qt::RightButton, {}, at);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), posted.last());
    // The signal carries the position in screen coordinates, not the viewport's, ready for a menu
    // to open at the pointer.
    EXPECT_EQ(asked.at(0).at(1).toPoint(), page.list()->viewport()->mapToGlobal(at));

    // Turns choosing on with nothing chosen yet; the click that follows has to add the message by
    // itself.
    page.screenState().messageSelection().set(true, {});
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(page.screenState().messageSelection().ids(), QSet<QString>{posted.last()});
    // The selection's ids change with the click, but the row's own flag is set when the rows are
    // next derived, so it is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return page.bubbles().rowAt(*page.list()->rowIndexOf(posted.last()))->selected; }));
    settledScreenshot(&page, QStringLiteral("chat_page_selected_row_400"));
    // Choosing hides the composer, so the list's reserve (and the row) moves.
    page.list()->layoutNow();
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, centreOf(posted.last()));
    EXPECT_TRUE(page.screenState().messageSelection().ids().isEmpty());
    // Still the one request from the right click: neither of the clicks that toggled the choice
    // asked for the actions.
    EXPECT_EQ(asked.count(), 1);
}

// With text selection in messages on, the message chosen for it shows its
// text selectable; a reply to a selected fragment starts a reply quoting it
// and ends the selection; "Готово" ends it too.
TEST_F(ChatPageTest, TheChosenMessageIsSelectableInPlaceAndAFragmentStartsAReply)
{
    const QStringList posted = post(2);
    runTask(chats().refreshChats());
    const std::optional<QString> scope = state->currentUserId();
    // The option is kept per user, so it is written under the signed-in user's id, in the same
    // store the page is given below.
    chatOptions.setChatOption(scope, ChatOption::inlineSelection, true);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {}, nullptr,
                          &chatOptions);
    // Chosen before the page is shown and its rows exist; the layout takes it up once the message
    // has a row.
    page.screenState().setTextSelectMessageId(posted.last());
    page.resize(400, 700);
    page.show();
    // Gives null while the key has no row instead of reporting a failure, so it can be called
    // inside a wait. The later direct uses come after a wait has shown that the row is there.
    const auto layoutOf = [&](const QString &key) -> std::shared_ptr<const BubbleRowLayout> {
        const std::optional<int> index = page.list()->rowIndexOf(key);
        return index ? page.bubbles().layoutAt(*index, page.list()->rows()[static_cast<std::size_t>(*index)],
                                               page.list()->viewport()->width())
                     : nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] {
        const auto layout = layoutOf(posted.last());
        return layout && layout->selecting;
    }));
    EXPECT_TRUE(layoutOf(posted.last())->repliesWithFragment);
    // Only the chosen message turns selectable; its neighbour stays an ordinary bubble.
    EXPECT_FALSE(layoutOf(posted.first())->selecting);

    auto *interactions = page.findChild<BubbleInteractions *>();
    ASSERT_NE(interactions, nullptr);
    const QString text = layoutOf(posted.last())->text->shownText();
    // Stands in for dragging across the text by writing the selection into the row's state. The
    // three fields describe one selection and have to agree: the whole text, from 0 to its length.
    BubbleRowState &row = page.bubbles().stateOf(posted.last());
    row.selectionText = text;
    row.selectionAnchor = 0;
    row.selectionCursor = static_cast<int>(text.size());
    QMenu *menu = interactions->openSelectionMenu(posted.last(), QPoint(10, 10));
    // The count is asserted first because the reply is picked by its place, as the last action; a
    // menu with another entry after it would trigger the wrong one.
    ASSERT_TRUE(menu && menu->actions().size() == 3);
    menu->actions().constLast()->trigger();
    menu->close();
    ASSERT_TRUE(page.screenState().replyTo());
    // The quoted fragment travels in the reply under a key of its own, trimmed, so blanks at the
    // ends of a selection are not quoted.
    EXPECT_EQ(readText(*page.screenState().replyTo(), {"localReplyFragment"}), text.trimmed());
    EXPECT_FALSE(page.screenState().textSelectMessageId());
    ASSERT_TRUE(processEventsUntil([&] { return !layoutOf(posted.last())->selecting; }));

    // Starts a second selection on the other message and drops the reply, so that the end of
    // selecting below can only come from the click on "Готово".
    page.screenState().setTextSelectMessageId(posted.first());
    page.screenState().clearReply();
    ASSERT_TRUE(processEventsUntil([&] { return layoutOf(posted.first())->selecting; }));
    page.list()->layoutNow();
    // Fetched after the wait and the layout: the rectangle to click belongs to the selecting form
    // of the bubble, and it is relative to the row.
    const auto first = layoutOf(posted.first());
    const QPointF done = page.list()->rowRect(*page.list()->rowIndexOf(posted.first())).topLeft()
                       + first->selectionDone.center();
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, done.toPoint());
    EXPECT_FALSE(page.screenState().textSelectMessageId());
    ASSERT_TRUE(processEventsUntil([&] { return !layoutOf(posted.first())->selecting; }));
}

// The page shown in place of the chat, as the user sees it: the visible
// status widget under the given stack.
QString shownIn(ChatDetailScreen &page, const char *stack)
{
    // A stack that is missing, hidden or empty gives an empty string, which matches none of the
    // names the tests wait for. isVisible() takes the ancestors into account, so a stack inside a
    // hidden part does not count either.
    const auto *widget = page.findChild<QStackedWidget *>(QLatin1String(stack));
    return widget && widget->isVisible() && widget->currentWidget() ? widget->currentWidget()->objectName() : QString();
}

// Posts nothing, so the chat loads to an empty history, and then stores a message to see the list
// take over.
TEST_F(ChatPageTest, AChatWithoutMessagesSaysSoOnceLoaded)
{
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    // A private chat greets rather than saying it is empty.
    ASSERT_TRUE(processEventsUntil([&] { return shownIn(page, "chat-messages-layer") == u"chat-empty-greeting"; }));
    EXPECT_FALSE(page.screenState().history().initialLoading());
    // The greeting takes the place of the messages only; the composer has to stay, or no first
    // message could be written.
    EXPECT_TRUE(page.composerField()->isVisible());
    // A message arriving replaces the empty state with the list.
    storeAt(QStringLiteral("6650a1f0c0ffee00000a0001"), kBoris, 0);
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return !page.list()->rows().empty(); }));
    EXPECT_TRUE(page.list()->isVisible());
}

TEST_F(ChatPageTest, AnUnknownChatOffersARetryAndARemovedOneClosesThePane)
{
    const QString unknown = QStringLiteral("6650a1f0c0ffee0000000999");
    {
        // The braces end this page before the second half begins, so the notifications sent there
        // reach only the other page.
        ChatDetailScreen page(*state, {.chatId = unknown, .title = QStringLiteral("?")}, true, [] {});
        page.resize(400, 700);
        page.show();
        // Loading first: "not found" is said only once the server has answered.
        EXPECT_EQ(shownIn(page, "chat-body"), u"chat-loading");
        ASSERT_TRUE(processEventsUntil([&] { return shownIn(page, "chat-body") == u"chat-not-found"; }));
        auto *notFound = page.findChild<QWidget *>(QStringLiteral("chat-not-found"));
        // Found by its caption, as the user would find it. If several buttons had that caption the
        // last would be taken; with none the pointer stays null and the assertion ends the test.
        QAbstractButton *retry = nullptr;
        for (auto *button : notFound->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Повторить"))
                retry = button;
        ASSERT_NE(retry, nullptr);
        // The bar stays so the user can go back.
        EXPECT_TRUE(page.backButton()->isVisible());
        // The error is said once, on the page, not again in a banner over it.
        EXPECT_FALSE(page.sendErrorBanner()->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return shownIn(page, "chat-body") == u"chat-not-found"; }));
    }

    // A counter and not a flag, so that a second call of the callback would be noticed.
    int closed = 0;
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true,
                          [&] { ++closed; });
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading(); }));
    state->chats().markRemoved(kServerChat);
    state->notifyChanged();
    ASSERT_TRUE(processEventsUntil([&] { return closed > 0; }));
    const auto *removed = page.findChild<QWidget *>(QStringLiteral("chat-removed"));
    EXPECT_TRUE(removed->isVisible());
    // A removed chat takes away the means to write as well as the messages.
    EXPECT_FALSE(page.composerField()->isVisible());
    // Later builds while it closes do not close it twice.
    state->notifyChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
}

// A hidden page does no work for state changes: it catches up when shown.
// Layouts of rows the list no longer holds are not kept.
TEST_F(ChatPageTest, AHiddenPageCatchesUpWhenShownAndForgetsRowsThatWent)
{
    post(5);
    post(3, kTeamChat);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading() && page.list()->rows().size() >= 6; }));
    // The list lays its rows out in a call queued when they were set; a
    // loaded machine may end the wait above before that call ran.
    QCoreApplication::processEvents();
    // The two numbers the hidden page must not change: the rows it holds and the layouts it has
    // made so far. Five messages and a day row make at least 6 rows.
    const std::size_t shown = page.list()->rows().size();
    const int laidOut = page.bubbles().layoutsMade();
    EXPECT_GT(page.bubbles().cachedRows(), 0);

    page.hide();
    post(2);
    // Brings the two messages into the state while the page is hidden, so the state is ahead of
    // the page from here on.
    runTask(state->messages().syncChatMessages(kServerChat));
    // No condition can be waited for when nothing is meant to happen. Several turns are run so
    // that queued work, and work queued by it, would have had its chance.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(page.list()->rows().size(), shown);
    EXPECT_EQ(page.bubbles().layoutsMade(), laidOut);
    page.show();
    // Showing the page is all it takes: from 6 rows it goes to 8 without another notification from
    // the test.
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->rows().size() == shown + 2; }));

    // Removed messages take their layouts with them.
    ASSERT_TRUE(processEventsUntil([&] { return page.bubbles().cachedRows() >= 7; }));
    const BubbleRow *newest = page.bubbles().rowAt(0);
    ASSERT_TRUE(newest && newest->inputs.message);
    // The id is copied out first, as the row and the message it holds may be gone after the
    // removal.
    const QString gone = newest->inputs.message->id;
    chats().removeMessage(gone);
    state->notifyListeners();
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->rows().size() == shown + 1; }));
    // The cache may hold fewer entries than there are rows but not more; one entry too many would
    // mean that the removed message's layout was kept.
    EXPECT_LE(page.bubbles().cachedRows(), static_cast<int>(page.list()->rows().size()));
}

// Notifications about another chat's messages leave the open chat's rows
// alone; one about its own messages derives them again.
TEST_F(ChatPageTest, AMessageArrivingInAnotherChatReDerivesNoRowOfTheOpenOne)
{
    post(3);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    // Also waits for any fetch of the history to end. One that finished later would derive the
    // rows again and raise the counter for a reason the test does not mean.
    ASSERT_TRUE(processEventsUntil([&] {
        return !page.screenState().history().initialLoading() && !state->messages().isHistoryFetching(kServerChat)
            && page.list()->rows().size() >= 4;
    }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Read only after the queued work has run, so that the opening itself adds nothing to the
    // counter later.
    const int derived = page.rowDerivations();
    const std::size_t shown = page.list()->rows().size();
    ASSERT_TRUE(chats().chatById(kTeamChat));

    chats().applyIncomingMessage(message(messageMap(QStringLiteral("team-arrival"), kTeamChat, kBoris, 0)));
    // Notifications are held for a window of time. The clock is moved past it so that the one for
    // the other chat does go out; without this the counter could stand still merely because nobody
    // had been told.
    clock.advance(AppState::kNotifyWindow);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Shows that the message did arrive in the other chat, which gives the unchanged counter its
    // meaning.
    EXPECT_EQ(chats().chatById(kTeamChat)->lastMessage->id, QStringLiteral("team-arrival"));
    EXPECT_EQ(page.rowDerivations(), derived);
    EXPECT_EQ(page.list()->rows().size(), shown);

    chats().applyIncomingMessage(message(messageMap(QStringLiteral("boris-arrival"), kServerChat, kBoris, 0)));
    ASSERT_TRUE(processEventsUntil([&] { return page.list()->rows().size() > shown; }));
    // The counterpart: a message of the open chat has to raise the counter, so the check above
    // cannot pass on a counter that stands still.
    EXPECT_GT(page.rowDerivations(), derived);
}

// Scrolled up, the newest upload of the chat shows above the input with its
// progress, and its close cancels it.
TEST_F(ChatPageTest, ScrolledUpTheNewestUploadShowsAboveTheInputAndCancels)
{
    post(40);
    ChatDetailScreen page(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {});
    page.resize(400, 700);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return !page.screenState().history().initialLoading() && page.list()->rows().size() > 30; }));
    // One id ties the two together: the message stored under it and the progress reported for it.
    // A row needs both, the name from the message and the percentage from the progress.
    const QString upload = QStringLiteral("temp_upload_1");
    Json map = messageMap(upload, kServerChat, kAnna, 0);
    map["type"] = "file";
    map["fileName"] = "отчёт.pdf";
    chats().storeMessage(message(map));
    state->media().setUploadProgress(upload, Json{{"status", "uploading"}, {"progress", 0.4}}, true);
    state->notifyListeners();
    // Runs a few turns before checking for absence, so the rows had time to appear if they were
    // going to.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(page.statusRows()->isEmpty()) << "not while the newest end shows";

    page.list()->jumpTo(page.list()->maxOffset());
    ASSERT_TRUE(processEventsUntil([&] { return !page.statusRows()->isEmpty(); }));
    const ComposerStatusRowSpec &row = page.statusRows()->rows().front();
    EXPECT_EQ(row.title, QStringLiteral("отчёт.pdf"));
    // The progress is a fraction: 0.4 is shown as 40%.
    EXPECT_EQ(row.subtitle, QStringLiteral("Загрузка файла · 40%"));
    ASSERT_TRUE(processEventsUntil([&] { return page.statusRows()->isVisible(); }));
    auto *close = page.statusRows()->findChild<QToolButton *>(QStringLiteral("composer-status-close"));
    ASSERT_NE(close, nullptr);
    // Checked because click() does nothing on a disabled button, and the test would then fail
    // further down with a less telling message.
    ASSERT_TRUE(close->isEnabled());
    close->click();
    // The progress is gone from the state as soon as the click returns; the row follows on a later
    // update and is waited for.
    EXPECT_FALSE(state->media().uploadProgressOf(upload));
    ASSERT_TRUE(processEventsUntil([&] { return page.statusRows()->isEmpty(); }));
}

// The page's states as a user sees them, narrow and wide, light and dark.
TEST_F(ChatPageTest, Screenshots)
{
    installFontFallbacks(); // as the app's theme controller does
    const QStringList privatePosts = post(4);
    post(3, kTeamChat);
    // A channel of Boris's that Anna reads, and Dmitry asking to write to her.
    const QString channel = serverChat(Json{{"type", "channel"},
                                            {"name", "Новости команды"},
                                            {"owner", toStd(kBoris)},
                                            {"participants", Json::array({toStd(kBoris), toStd(kAnna)})}});
    post(3, channel);
    const QString dmitry = QStringLiteral("6650a1f0c0ffee0000000003");
    // A request still pending with Anna as the recipient, so her page shows the card for answering
    // it.
    const QString request = serverChat(
        Json{{"type", "private"},
             {"participants", Json::array({toStd(dmitry), toStd(kAnna)})},
             {"messageRequest", Json{{"status", "pending"}, {"recipient", toStd(kAnna)}, {"requester", toStd(dmitry)}}}});
    control.post(QStringLiteral("/__test/messages"),
                 Json{{"chatId", toStd(request)}, {"senderId", toStd(dmitry)}, {"count", 1}});
    // Three chats without messages, one for each wording: a group with other members, a channel,
    // and a group whose only member is Anna, which invites her to add people.
    const QString empty = serverChat(Json{{"type", "group"},
                                          {"name", "Тихая группа"},
                                          {"owner", toStd(kBoris)},
                                          {"participants", Json::array({toStd(kBoris), toStd(kAnna), toStd(dmitry)})}});
    const QString emptyChannel = serverChat(Json{{"type", "channel"},
                                                 {"name", "Новый канал"},
                                                 {"owner", toStd(kBoris)},
                                                 {"participants", Json::array({toStd(kBoris), toStd(kAnna)})}});
    const QString alone = serverChat(Json{{"type", "group"},
                                          {"name", "Новая группа"},
                                          {"owner", toStd(kAnna)},
                                          {"participants", Json::array({toStd(kAnna)})}});
    // One refresh after all the chats are made and filled, so the state knows them before a page
    // opens.
    runTask(chats().refreshChats());
    const QString unknown = QStringLiteral("6650a1f0c0ffee0000000999");
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // Two themes, two widths and nine scenes give 36 pictures. Scene, width and theme are all
        // part of the name, so none overwrites another.
        for (const int width : {400, 1200}) {
            // Shows one scene and takes its picture once "ready" holds. "before", if given,
            // changes the page in between. A failed assertion in here leaves only this lambda, so
            // the remaining scenes are still taken.
            const auto shoot = [&](const QString &chatId, const QString &name, auto &&ready,
                                   std::function<void(ChatDetailScreen &)> before = {}) {
                QWidget host;
                // The scope is set up on the host before the page is created, so the page is built
                // with the theme in place. The host goes at the end of the call and takes its
                // children with it.
                new ThemeScope(&host, VelminaTheme::build(key, AppColorPalette::classic()));
                auto *page = new ChatDetailScreen(*state, {.chatId = chatId, .title = QStringLiteral("Борис Петров")},
                                                  true, [] {}, &host);
                host.resize(width, 640);
                // The host has no layout, so the page is given its size by hand, after the host
                // has its own.
                page->resize(host.size());
                host.show();
                if (before) {
                    // The change is made to a page that has finished loading, so the messages it
                    // refers to are there.
                    ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
                    before(*page);
                }
                ASSERT_TRUE(processEventsUntil([&] { return ready(*page); })) << name.toStdString();
                // Guards the pictures against a focus mark on the back button, which could
                // otherwise take the focus when the window opens.
                EXPECT_FALSE(page->backButton()->hasFocus()) << name.toStdString();
                settledScreenshot(&host, QStringLiteral("chat_page_%1_%2_%3").arg(name).arg(width).arg(key));
            };
            // Returns a predicate that holds the count by value, since it is used after this call
            // has ended. The count is a lower bound: a day row may come on top of the messages.
            const auto rowsShown = [](std::size_t count) {
                return [count](ChatDetailScreen &p) { return p.list()->isVisible() && p.list()->rows().size() >= count; };
            };
            shoot(kServerChat, QStringLiteral("history"), rowsShown(4));
            shoot(kTeamChat, QStringLiteral("group"), rowsShown(3));
            shoot(channel, QStringLiteral("channel"), rowsShown(3));
            shoot(request, QStringLiteral("request"),
                  [](ChatDetailScreen &p) {
                      return p.messageRequestCard()->isVisible() && !p.screenState().history().initialLoading();
                  });
            shoot(
                kServerChat, QStringLiteral("selection"),
                [&](ChatDetailScreen &p) {
                    // Looks at the row and not at the selection's ids, because the picture needs
                    // the row already marked.
                    const auto index = p.list()->rowIndexOf(privatePosts[2]);
                    return index && p.bubbles().rowAt(*index)->selected;
                },
                [&](ChatDetailScreen &p) {
                    p.screenState().messageSelection().set(true, {privatePosts[2]});
                    state->notifyChanged();
                });
            shoot(empty, QStringLiteral("empty"),
                  [](ChatDetailScreen &p) { return shownIn(p, "chat-messages-layer") == u"chat-empty"; });
            shoot(emptyChannel, QStringLiteral("empty_channel"),
                  [](ChatDetailScreen &p) { return shownIn(p, "chat-messages-layer") == u"chat-empty-channel"; });
            shoot(alone, QStringLiteral("empty_invite"),
                  [](ChatDetailScreen &p) { return shownIn(p, "chat-messages-layer") == u"chat-empty-invite"; });
            shoot(unknown, QStringLiteral("not_found"),
                  [](ChatDetailScreen &p) { return shownIn(p, "chat-body") == u"chat-not-found"; });
        }
    }
    // The skeleton alone: the page shows it only for the moment a first page loads.
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            for (const bool outgoing : {true, false}) {
                ChatSkeleton skeleton(outgoing);
                new ThemeScope(&skeleton, VelminaTheme::build(key, AppColorPalette::classic()));
                skeleton.resize(width, 640);
                skeleton.show();
                // Saved directly, without the steps for settling: there are no message rows here
                // whose entrance has to pass.
                saveScreenshot(&skeleton, QStringLiteral("chat_page_skeleton_%1_%2_%3")
                                              .arg(outgoing ? "own" : "channel")
                                              .arg(width)
                                              .arg(key));
            }
        }
    }
}

// Opens three pages on each other, home, chat and sheet, and has the middle one removed.
TEST(RemovedChatRoute, TakesDownWhatWasOpenedOverItAndItsOwnPageButNeverTheFirst)
{
    // The first route's waiter hears of its dismissal once the navigator
    // goes, from the event loop.
    const auto finally = qScopeGuard([] { QCoreApplication::processEvents(); });
    // Declared after the guard and so destroyed before it: the guard's last turn of the event loop
    // runs when the navigator is already gone.
    Navigator navigator;
    navigator.resize(400, 600);
    navigator.show();
    auto *home = new QWidget;
    auto *chat = new QWidget;
    auto *sheet = new QWidget;
    // Each push is a task that ends when its page is dismissed. Waiting for it here would block
    // the test, so it is started detached and its result dropped.
    spawnDetached(withoutResult(navigator.push(home)));
    spawnDetached(withoutResult(navigator.push(chat)));
    spawnDetached(withoutResult(navigator.push(sheet)));
    // Ends the running transition, so the depth counted below is that of three settled pages.
    navigator.finishTransition();
    RemovedChatRouteBoundary boundary(chat);
    // The return value says whether the chat counts as removed; with false, nothing is scheduled.
    EXPECT_FALSE(boundary.update(false));
    EXPECT_TRUE(boundary.update(true));
    EXPECT_TRUE(boundary.update(true)); // a second build schedules nothing more
    EXPECT_EQ(navigator.depth(), 3);    // only after the frame
    // The depth falls from 3 to 1: the sheet above the chat goes as well as the chat's own page.
    ASSERT_TRUE(processEventsUntil([&] { return navigator.depth() == 1; }));
    EXPECT_EQ(navigator.top(), home);

    // The first page is never popped.
    RemovedChatRouteBoundary first(home);
    first.update(true);
    // The boundary acts after the update has returned, so the depth is checked only once the event
    // loop has had two turns in which a pop could have happened.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.top(), home);
}

TEST(ChatSkeletonLayout, FifteenRowsStayInsideTheFrameAndOwnRowsOnlyWhenAsked)
{
    struct Case {
        double width;
        bool showOutgoing;
    };
    // The usual narrow width with and without own rows, a wide one, and one of 60 px, where
    // bubbles that kept a fixed width would stick out of the frame.
    for (const Case c : {Case{400, true}, Case{400, false}, Case{1040, true}, Case{60, true}}) {
        SCOPED_TRACE(::testing::Message() << c.width << ' ' << c.showOutgoing);
        const auto rows = ChatSkeleton::layout(c.width, c.showOutgoing);
        // Fatal, because the checks per row say little about a list of the wrong length.
        ASSERT_EQ(rows.size(), std::size_t(ChatSkeleton::kRows));
        int outgoing = 0;
        double lastBottom = 0;
        for (const auto &row : rows) {
            outgoing += row.outgoing;
            EXPECT_GE(row.bubble.left(), 0);
            EXPECT_LE(row.bubble.right(), c.width);
            // Strictly below the previous bubble: if that one ends at 50, this one has to start
            // beyond 50. The first is held against 0, so it must not touch the top edge.
            EXPECT_GT(row.bubble.top(), lastBottom);
            // Own rows sit at the end with no avatar; the others start with one.
            EXPECT_EQ(row.avatar.isEmpty(), row.outgoing);
            if (!row.outgoing) {
                EXPECT_LT(row.avatar.right(), row.bubble.left());
            }
            lastBottom = row.bubble.bottom();
        }
        // Works both ways: at least one own row when they are asked for, none when they are not.
        EXPECT_EQ(outgoing > 0, c.showOutgoing);
    }
}

TEST(ChatPaneContentFrameLayout, KeepsTheChildAtMost1040WideAndPlacedByTheAlignment)
{
    struct Case {
        QSize frame;
        Qt::Alignment alignment;
        QRect expected;
    };
    // Up to 1040 the child fills the frame. Beyond it the rest is shared out: 1240 leaves 200, so
    // 100 on the left when centred, 0 when aligned left and 200 when aligned right. At 1241 the
    // rest is 201, halved to 100 in whole pixels, and the odd pixel goes to the right.
    const Case cases[] = {
        {{800, 600}, Qt::AlignCenter, {0, 0, 800, 600}},
        {{1040, 600}, Qt::AlignCenter, {0, 0, 1040, 600}},
        {{1240, 600}, Qt::AlignCenter, {100, 0, 1040, 600}},
        {{1241, 600}, Qt::AlignCenter, {100, 0, 1040, 600}},
        {{1240, 600}, Qt::AlignLeft, {0, 0, 1040, 600}},
        {{1240, 600}, Qt::AlignRight, {200, 0, 1040, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame.width() << ' ' << int(c.alignment));
        EXPECT_EQ(ChatPaneContentFrame::childRect(c.frame, c.alignment), c.expected);
    }
    auto *child = new QWidget;
    ChatPaneContentFrame frame(child);
    frame.resize(1300, 500);
    frame.show();
    // The same rule through the real widget, which centres when no alignment is given: 1300 less
    // 1040 leaves 260, so the child starts at 130 and has the frame's full height.
    EXPECT_EQ(child->geometry(), QRect(130, 0, 1040, 500));
}

} // namespace
} // namespace velmina::testing
