/*
 * Works on the message rows of an open chat: answers the peer's message by a swipe, sends through
 * the undo window, reacts and takes the reaction back, then selects and deletes the sent message.
 * Rows are painted and not widgets, so the helpers turn layout rectangles into window points, and
 * these are asked for again before each gesture because the list keeps moving. Each part uses the
 * message the one before produced: the sent answer brings the peer's reply, which gets the
 * reaction, and the answer itself is deleted at the end. The test's peer has to reply while the
 * chat is open.
 */
#include "app/road_rows.h"

#include "app/person_at_window.h"
#include "models/message.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "storage/local_chat_options.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/message_action_popup.h"
#include "ui/chat/message_row_chrome.h"

#include "ui/chat/message_row_facts.h"
#include "ui/chat/message_selection_header.h"
#include "ui/chat/reaction_users_sheet.h"
#include "state/messages/messages_state.h"
#include "ui/chat/pending_send_bubble.h"
#include "ui/chat/swipe_to_reply.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/countdown_ring.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The sent message is later recognised by this exact text together with its sender, so it should
// not occur among the person's earlier messages in the chat.
const QString kSwipedAnswer = QStringLiteral("Отвечаю свайпом");

// Where a message's bubble is on the window, while it is in view.
std::optional<QPoint> bubbleOnWindow(PersonAtWindow &person, ChatDetailScreen &chat,
                                     const std::function<bool(const Message &)> &which, QString *id = nullptr)
{
    MessageListView *list = chat.list();
    // Brings the row rectangles up to date first; a pending layout would give points where the
    // bubbles no longer are.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        // Messages under a temp_ id are left out, so a message found here has the id the server
        // gave it, and that id can be used for lookups afterwards.
        if (!row || !row->inputs.message || row->inputs.message->id.startsWith(QStringLiteral("temp_")) ||
            !which(*row->inputs.message))
            continue;
        // The bubble's rectangle is relative to its row, so the row's corner is added: a row at y
        // 300 with its bubble's centre at 30 gives 330 in the viewport. The first matching row
        // from the top that is in view wins.
        const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        const QPoint local = (list->rowRect(i).topLeft() + layout->bubble.center()).toPoint();
        // Room on its left for the swipe, and wholly in view.
        if (!list->viewport()->rect().adjusted(0, 40, 0, -40).contains(local))
            continue;
        // Written only on success, so a caller's string stays as it was when no bubble is found.
        if (id)
            *id = row->inputs.message->id;
        return person.pointOf(list->viewport(), local);
    }
    return std::nullopt;
}

MessageActionPopup *actionPopup(ChatDetailScreen &chat)
{
    // Gives null without a host, without a layer, or when the top layer holds something else, so
    // it can be polled until the actions open.
    OverlayLayer *top = OverlayHost::of(&chat) ? OverlayHost::of(&chat)->topLayer() : nullptr;
    return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
}

} // namespace

// Expects the chat to be open with a text message of the peer in view. The two undo options are
// switched on and remain on afterwards.
void messageRowsRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen &chat,
                     LocalChatOptions &options)
{
    Q_UNUSED(window);
    const QString me = state.currentUserId();
    // The person keeps the undo windows for sends and deletions on, as
    // settings made before (they have no screen of their own yet).
    options.setChatOption(me, ChatOption::undoSend, true);
    // Both are needed below: the one for sends makes the answer wait under its ring, the one for
    // deletions brings the toast that counts down.
    options.setChatOption(me, ChatOption::undoDelete, true);

    // A swipe to the left on the peer's message answers it.
    const auto peers = [&](const Message &m) {
        // Text only and not empty, so that media and other kinds of messages are not taken for the
        // swipe. The same test is used later to recognise the peer's reply.
        return m.sender && m.sender->id != me && m.type == u"text" && !m.content.value_or(QString()).isEmpty();
    };
    QString answered;
    ASSERT_TRUE(processEventsUntil([&] { return bubbleOnWindow(person, chat, peers).has_value(); }, 10000))
        << "no message of the peer on screen to swipe";
    // Looked up again after the wait to get a current point and, with it, the id of the message
    // that the reply is compared with.
    const QPoint from = *bubbleOnWindow(person, chat, peers, &answered);
    // Ninety pixels to the left, starting at the bubble's centre.
    person.dragAt(from, from - QPoint(90, 0));
    ASSERT_TRUE(processEventsUntil([&] {
        const std::optional<Json> &reply = chat.screenState().replyTo();
        return reply && idToString(field(*reply, "_id")) == answered;
    })) << "the swipe did not start an answer to the message";
    // The row under the finger is shifted during the swipe; a shift of zero means that it has
    // settled, so later points on it are not taken while it moves.
    EXPECT_TRUE(processEventsUntil([&] { return chat.swipe().shift(chat.swipe().key()) == 0; }))
        << "the row did not spring back";
    person.shoot(QStringLiteral("20_swipe_reply"));

    // The answer waits its window under the ring, which counts down, then
    // goes out.
    ASSERT_TRUE(person.click(chat.composerField()));
    person.type(kSwipedAnswer);
    person.press(Qt::Key_Return);
    PendingSendBubble *waiting = nullptr;
    // The bubble is made in answer to the Return key, so it is searched for on each poll; an
    // existing but hidden one does not count.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto bubbles = chat.findChildren<PendingSendBubble *>();
        waiting = bubbles.isEmpty() ? nullptr : bubbles.front();
        return waiting && waiting->isVisible();
    })) << "the answer did not wait above the composer";
    // The bubble is destroyed when its window runs out. The guarded pointer lets the waits below
    // ask about the countdown, and notice the end, without using a dead object.
    const QPointer<PendingSendBubble> alive(waiting);
    const int first = waiting->chip()->countdown()->secondsLeft();
    // A ring first read at less than three seconds would have started too short or been seen too
    // late for the countdown to be watched.
    EXPECT_GE(first, 3);
    person.shoot(QStringLiteral("21_undo_send_ring"));
    EXPECT_TRUE(processEventsUntil([&] { return alive && alive->chip()->countdown()->secondsLeft() < first; }))
        << "the ring did not count down";
    const auto answer = [&](const Message &m) {
        return m.sender && m.sender->id == me && m.content.value_or(QString()) == kSwipedAnswer;
    };
    // Both halves matter: the waiting bubble has to be gone, and the row must carry an id from the
    // server, as temp_ rows are not found.
    ASSERT_TRUE(processEventsUntil([&] { return !alive && bubbleOnWindow(person, chat, answer).has_value(); }, 15000))
        << "the answer never went out after its window";
    // The peer answers it while the chat is open: read at once, so the chat
    // list counts nothing new afterwards.
    const QString chatId = chat.selection().chatId;
    // The stored message is fetched for its creation time, which separates the peer's reply from
    // what the peer wrote earlier.
    const MessagePtr out = [&]() -> MessagePtr {
        QString id;
        bubbleOnWindow(person, chat, answer, &id);
        return state.chats().messageInChat(chatId, id);
    }();
    ASSERT_TRUE(out);
    // The peer's older texts are usually on screen as well; only one created after the person's
    // answer can be the reply to it.
    const auto answeredBack = [&](const Message &m) { return peers(m) && m.createdAt > out->createdAt; };
    EXPECT_TRUE(processEventsUntil([&] { return bubbleOnWindow(person, chat, answeredBack).has_value(); }, 15000))
        << "the peer's answer to the reply never showed";
    // It arrived while the person watched the newest end: it entered the
    // list, once, and has come to rest.
    QString backId;
    // Fills in the id only; the point is not needed here.
    bubbleOnWindow(person, chat, answeredBack, &backId);
    const MessagePtr back = state.chats().messageInChat(chatId, backId);
    EXPECT_TRUE(back) << "the answer on screen is not in the chat";
    // Found laid out in view, it has entered, though a frame may not have
    // been painted yet; its entrance comes to rest.
    if (back && chat.rowChrome().entranceMotion() != MessageRowChrome::EntranceMotion::none) {
        // Entrances are kept by the message's stable key rather than by its id. With motion
        // switched off there is none to check, and this part is passed over.
        const QString key = stableMessageKey(*back);
        EXPECT_TRUE(chat.rowChrome().enteredKeys().contains(key)) << "the peer's answer showed without an entrance";
        EXPECT_TRUE(processEventsUntil([&] { return chat.rowChrome().entranceProgress(key) >= 1; }))
            << "the answer's entrance never ended";
    }
    // The count comes from the chat's entry in the state, the one the chat list shows, and may
    // drop a little after the row appears.
    EXPECT_TRUE(processEventsUntil([&] {
        const ChatPtr open = state.chats().chatById(chatId);
        return open && open->unreadCount == 0;
    })) << "the peer's answer stayed unread in the open chat";

    // A fire on the peer's answer, from its actions; held, the reaction
    // lists who gave it: the person. Escape closes the list, a click on the
    // reaction takes it back.
    {
        QString backKey;
        const std::optional<QPoint> at = bubbleOnWindow(person, chat, answeredBack, &backKey);
        ASSERT_TRUE(at) << "the peer's answer is not on screen";
        person.rightClickAt(*at);
        ASSERT_TRUE(processEventsUntil([&] { return actionPopup(chat) != nullptr; })) << "a right click opened no actions";
        // The popup's cells are indexed by the position in this list, so the fire has to be in it,
        // and the two orders have to agree.
        const int fire = static_cast<int>(messageActionQuickReactions().indexOf(QStringLiteral("🔥")));
        ASSERT_GE(fire, 0);
        // The popup may still be opening, so the cell's point is worked out at each try and
        // nothing is returned until its reaction bar exists.
        ASSERT_TRUE(person.clickWhenSteady(
            actionPopup(chat), [&]() -> std::optional<QPoint> {
                MessageActionPopup *popup = actionPopup(chat);
                if (!popup || !popup->reactions())
                    return std::nullopt;
                MessageActionReactions *bar = popup->reactions();
                return person.pointOf(bar, bar->cells()[std::size_t(fire)].center().toPoint());
            },
            "the fire reaction"));
        // The reaction is looked up by message id in the state, so this does not depend on the
        // bubble having been laid out with it.
        EXPECT_TRUE(processEventsUntil([&] { return state.messages().ownReactionOf(backKey) == QStringLiteral("🔥"); }))
            << "the fire did not become the person's";
        MessageListView *list = chat.list();
        const auto reactionOnBubble = [&]() -> std::optional<QPoint> {
            list->layoutNow();
            for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
                const BubbleRow *row = chat.bubbles().rowAt(i);
                if (!row || !row->inputs.message || row->inputs.message->id != backKey)
                    continue;
                const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
                // The state has the reaction before the bubble may show it. Only a laid-out button
                // whose first reaction already carries its users is accepted, because the list
                // opened from it is about them.
                if (!layout || !layout->reactions || layout->reactions->buttons.empty()
                    || layout->reactions->content.visible.empty() || layout->reactions->content.visible.front().users.empty())
                    return std::nullopt;
                // Like the bubble's centre, the button's rectangle is relative to the row and
                // needs the row's corner added. A point scrolled out of the viewport is refused,
                // as pressing there would miss.
                const QPoint local = (list->rowRect(i).topLeft() + layout->reactions->buttons.front().rect.center()).toPoint();
                if (!list->viewport()->rect().contains(local))
                    return std::nullopt;
                return person.pointOf(list->viewport(), local);
            }
            return std::nullopt;
        };
        ASSERT_TRUE(processEventsUntil([&] { return reactionOnBubble().has_value(); }, 10000))
            << "the answer shows no reaction with its users";
        // Only a visible sheet counts, so one that is closed but not yet destroyed reads as gone,
        // which the wait after Escape relies on.
        const auto sheet = [&]() -> ReactionUsersSheet * {
            for (ReactionUsersSheet *shown : window.findChildren<ReactionUsersSheet *>())
                if (shown->isVisible())
                    return shown;
            return nullptr;
        };
        // The press is kept down until the sheet appears; a shorter one would be a click, which
        // takes the reaction back instead.
        ASSERT_TRUE(person.holdAt(*reactionOnBubble(), [&] { return sheet() != nullptr; }))
            << "holding the reaction listed nobody";
        // The sheet opens before its names have arrived, so they are read only once loading is
        // over.
        ASSERT_TRUE(processEventsUntil([&] { return sheet() && !sheet()->loading(); }, 10000));
        EXPECT_EQ(sheet()->names().size(), 1);
        // Reading through value gives an empty name if the list is empty, so the check fails
        // instead of reaching past the end.
        EXPECT_FALSE(sheet()->names().value(0).isEmpty());
        person.shoot(QStringLiteral("21b_reaction_users"));
        person.press(Qt::Key_Escape);
        EXPECT_TRUE(processEventsUntil([&] { return sheet() == nullptr; })) << "Escape did not close the list";
        ASSERT_TRUE(processEventsUntil([&] { return reactionOnBubble().has_value(); }));
        // The list's viewport is what gets clicked, with the button's point asked for again, since
        // closing the sheet or a new layout may have moved it.
        ASSERT_TRUE(person.clickWhenSteady(list->viewport(), reactionOnBubble, "the fire on the answer"));
        EXPECT_TRUE(processEventsUntil([&] { return !state.messages().ownReactionOf(backKey).has_value(); }))
            << "a click on the reaction did not take it back";
    }

    // The answer chosen from its actions, and deleted from the header.
    QString sent;
    // Found again because the peer's reply and the reaction have changed the layout since it was
    // sent. The id is kept for the check that it is gone.
    const QPoint own = *bubbleOnWindow(person, chat, answer, &sent);
    person.rightClickAt(own);
    ASSERT_TRUE(processEventsUntil([&] { return actionPopup(chat) != nullptr; })) << "a right click opened no actions";
    // The entry is matched by its label and must be visible; until the popup offers it, no point
    // is returned.
    const auto selectEntry = [&]() -> std::optional<QPoint> {
        if (MessageActionPopup *popup = actionPopup(chat))
            for (MessageActionItem *item : popup->items())
                if (item->label() == QStringLiteral("Выбрать") && item->isVisible())
                    return person.pointOf(item);
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return selectEntry().has_value(); })) << "the actions offer no choice";
    ASSERT_TRUE(person.clickWhenSteady(actionPopup(chat), selectEntry, "Выбрать"));
    MessageSelectionHeader *header = chat.selectionHeader();
    // The count of one shows that the message the menu was opened on, and nothing else, went into
    // the selection.
    ASSERT_TRUE(processEventsUntil([&] { return header->isVisible() && header->count() == 1; }))
        << "choosing did not show the selection header";
    EXPECT_EQ(header->title()->text(), QStringLiteral("Выбрано (1)"));
    // The bar of actions widens as the header comes in. Waiting for its full width keeps the click
    // on the delete button from landing where the button no longer is.
    ASSERT_TRUE(processEventsUntil([&] { return header->actionsBar()->width() == MessageSelectionHeader::kActionsWide; }));
    person.shoot(QStringLiteral("22_selection_header"));
    ASSERT_TRUE(person.click(header->deleteButton()));
    OverlayHost *overlays = OverlayHost::of(&chat);
    // Only a toast with a countdown will do, since a plain notice could be on screen for another
    // reason.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() && overlays->currentSnack()->countdown(); }))
        << "no toast counting the deletion down";
    // Deleting ends the selection at once, while the deletion itself can still be undone from the
    // toast.
    EXPECT_FALSE(chat.screenState().messageSelection().active());
    person.shoot(QStringLiteral("23_deleted_from_header"));
    // Left to run out, the deletion stands.
    EXPECT_TRUE(processEventsUntil([&] { return overlays->currentSnack() == nullptr; }, 10000));
    // Checked after the toast has gone, when undoing is no longer possible: the message must be
    // missing from the state, not just hidden from the list.
    EXPECT_TRUE(processEventsUntil([&] { return !state.chats().messageInChat(chat.selection().chatId, sent); }, 10000))
        << "the message deleted from the header came back";
}

} // namespace velmina::testing
