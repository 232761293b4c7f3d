/*
 * Takes one audio broadcast from start to end through the window, then checks the two system cards
 * it leaves in the channel's message list. The chat and its post are made by requests to the test
 * server; what follows is done by clicks, with the event loop run between them until each result
 * shows. The title is taken while the broadcast is live and compared with the cards after the end.
 * shownCards turns list rows into pairs of message meta and rectangle, and the checks rely on its
 * order.
 */
#include "app/road_broadcast_lifecycle_card.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace broadcast_lifecycle_road {

// The channel's second participant. The road never acts as this user.
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");

// A card of the chat's list: its message's meta and where it is drawn.
struct Card {
    // A copy, so a card stays readable after the list has rebuilt its rows.
    Json meta;
    QRectF rect;
};

// The broadcast cards the chat's list shows in its viewport, newest first.
std::vector<Card> shownCards(ChatDetailScreen *chat)
{
    std::vector<Card> out;
    auto *list = chat->findChild<MessageListView *>();
    if (!list)
        return out;
    // The rectangles read below come from the list's layout, so it is brought up to date first.
    list->layoutNow();
    // The same index goes to the chat's bubble rows and to the list's rectangles, so both must
    // number the rows alike. Row 0 is the newest, which is why the cards come out newest first.
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // Rows without a message and messages without system meta are passed over here, because
        // the meta is dereferenced right after.
        if (!row || !row->inputs.message || !row->inputs.message->systemMeta)
            continue;
        const Json &meta = *row->inputs.message->systemMeta;
        const QString action = readText(meta, {"action"});
        if (action != QLatin1String("sys_broadcast_started") && action != QLatin1String("sys_broadcast_ended"))
            continue;
        const QRectF rect = list->rowRect(i);
        // toAlignedRect rounds outwards, so a card that shows by a fraction of a pixel counts. A
        // row at y -59.5 with height 60 ends at 0.5; aligned, it covers pixel rows -60 to 0 and
        // meets the viewport's row 0.
        if (list->viewport()->rect().intersects(rect.toAlignedRect()))
            out.push_back({meta, rect});
    }
    return out;
}

} // namespace broadcast_lifecycle_road

void broadcastLifecycleCardRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace broadcast_lifecycle_road;
    const QString me = state.currentUserId();
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"), Json{{"type", "channel"}, {"name", "Карточки эфира"}, {"owner", me.toStdString()},
                                             {"participants", {me.toStdString(), kBorisId.toStdString()}}});
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString channelId = readText(*made, {"chatId"});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", me.toStdString()},
                                      {"count", 1}, {"content", "Сегодня в эфире"}, {"deliver", true}}));
    ChatDetailScreen *channel = openChatFromList(person, window, channelId);
    ASSERT_TRUE(channel);
    // Turns null when the screen is deleted. The waits below can therefore ask whether the channel
    // is still there without touching a dead pointer.
    const QPointer<ChatDetailScreen> channelShown(channel);

    // Started from the header with sound only.
    QToolButton *start = nullptr;
    // The button is fetched again on each pass, since it may be null or hidden at first. The
    // pointer used for the click is the one from the pass that succeeded.
    ASSERT_TRUE(processEventsUntil([&] {
        start = channel->header()->broadcastButton();
        return start && start->isVisible();
    })) << "the channel's header shows its owner no broadcast button";
    ASSERT_TRUE(clickWidget(person, start, "the header's broadcast button"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-mode-audio"), "\"Аудио\""));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-start-action"), "\"Начать трансляцию\""));
    ChannelBroadcastScreen *screen = nullptr;
    // Being visible is not enough: the page must also have settled and show its live view before
    // its controls are clicked.
    ASSERT_TRUE(processEventsUntil([&] {
        screen = visibleOne<ChannelBroadcastScreen>(window);
        return screen && pageSettled(screen) && screen->view() == ChannelBroadcastScreen::View::live;
    })) << "the started broadcast opened no broadcast screen";
    const QPointer<ChannelBroadcastScreen> shown(screen);
    // Copied while the broadcast is current; the service is not asked for it again after the end.
    const QString title = state.channelBroadcasts().currentBroadcast()->title;

    // Ended through "Ещё", "Завершить эфир для всех" and "Завершить".
    ASSERT_TRUE(clickWidget(person, shown->controls()->control(QStringLiteral("Ещё")), "Ещё"));
    ASSERT_TRUE(clickShown(person, window, broadcastMoreActionName(BroadcastMoreAction::end), "Завершить эфир для всех"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-end-confirm"), "Завершить"));
    // The screen may be hidden or deleted when it closes; either one counts.
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the ended broadcast left its screen open";
    ASSERT_TRUE(processEventsUntil([&] { return channelShown && channelShown->isVisible(); }))
        << "the channel did not come back after the end";

    // The channel shows both cards, the end's newest, with the title and
    // the times of the broadcast.
    std::vector<Card> cards;
    // The cards are collected anew on each pass, so the vector checked below is the one that had
    // two. Both must be in the viewport at the same time, and a third card would fail the wait
    // just as a missing one would.
    ASSERT_TRUE(processEventsUntil([&] { return (cards = shownCards(channel)).size() == 2; }))
        << "the channel shows " << cards.size() << " broadcast cards, not the start's and the end's";
    EXPECT_EQ(readText(cards[0].meta, {"action"}), QStringLiteral("sys_broadcast_ended"));
    EXPECT_EQ(readText(cards[1].meta, {"action"}), QStringLiteral("sys_broadcast_started"));
    for (const Card &card : cards) {
        EXPECT_EQ(readText(card.meta, {"title"}), title);
        EXPECT_FALSE(readText(card.meta, {"startedAt"}).isEmpty());
        // A card, not a line of text: its own surface is taller than a
        // system line.
        EXPECT_GE(card.rect.height(), 60.0) << readText(card.meta, {"action"}).toStdString();
    }
    // The end's card must also carry the end time and a duration. The duration is checked for
    // presence alone, because its value depends on how long the run took.
    EXPECT_FALSE(readText(cards[0].meta, {"endedAt"}).isEmpty());
    EXPECT_TRUE(cards[0].meta.contains("durationSeconds"));
    person.shoot(QStringLiteral("broadcast_lifecycle_cards"));

    // In a wide window the chat stands beside the list and has no back button; the channel then
    // stays open when the road ends.
    if (channel->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, channel->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !channelShown || !channelShown->isVisible(); }))
            << "back did not close the channel";
    }
}

} // namespace velmina::testing
