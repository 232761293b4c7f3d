#include "app/road_broadcast_screen.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kBroadcastHost = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kBroadcastId = QStringLiteral("br-road-evening");

// The page's widget of that name from its newest build.
template <typename T>
T *newestChild(QWidget *page, const QString &name)
{
    T *found = nullptr;
    if (page)
        for (T *w : page->findChildren<T *>(name))
            if (!w->property("gone").toBool())
                found = w;
    return found;
}

ChannelBroadcastScreen *broadcastPageFromHeader(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QToolButton *button = chat->header()->broadcastButton();
    EXPECT_TRUE(processEventsUntil([&] { return button->isVisible(); })) << "the channel has no broadcast button";
    if (!clickWidget(person, button, "the header's broadcast button"))
        return nullptr;
    ChannelBroadcastScreen *page = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChannelBroadcastScreen>(window);
        return page && pageSettled(page) && page->view() == ChannelBroadcastScreen::View::live;
    })) << "the broadcast's page did not open live";
    return page;
}

} // namespace

void broadcastScreenRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Эмма's channel, which Анна helps to run, live on the server.
    const QString me = state.currentUserId();
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"),
        Json{{"type", "channel"}, {"name", "Эфиры Velmina"}, {"owner", kBroadcastHost.toStdString()},
             {"participants", {kBroadcastHost.toStdString(), me.toStdString()}},
             {"admins", {kBroadcastHost.toStdString(), me.toStdString()}}});
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString channelId = readText(*made, {"chatId"});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", kBroadcastHost.toStdString()},
                                      {"count", 1}, {"content", "Через минуту начинаем"}, {"deliver", true}}));
    ASSERT_TRUE(postToTestServer(
        QStringLiteral("/__test/broadcasts"),
        Json{{"broadcasts",
              Json::array({Json{{"id", kBroadcastId.toStdString()}, {"chatId", channelId.toStdString()},
                                {"hostId", kBroadcastHost.toStdString()}, {"title", "Вечерний эфир"},
                                {"mediaMode", "audio"}, {"status", "live"}, {"viewerCount", 0},
                                {"host", Json{{"_id", kBroadcastHost.toStdString()}, {"username", "Emma Clarke"}}},
                                {"commentsEnabled", true}, {"joinRequestMode", "popup"}}})}}));

    ChatDetailScreen *chat = openChatFromList(person, window, channelId);
    ASSERT_TRUE(chat) << "the channel did not open";
    ChannelBroadcastScreen *page = broadcastPageFromHeader(person, window, chat);
    ASSERT_TRUE(page);
    QPointer<ChannelBroadcastScreen> shown(page);
    ChannelBroadcastService &service = state.channelBroadcasts();
    ASSERT_TRUE(processEventsUntil([&] { return service.joined(); })) << "opening the page joined nothing";
    EXPECT_EQ(service.currentBroadcast()->id, kBroadcastId);
    EXPECT_TRUE(service.screenVisible());
    person.shoot(QStringLiteral("m92_broadcast_screen"));

    // "Назад": the page goes, Анна stays in the broadcast.
    ASSERT_TRUE(clickWidget(person, newestChild<QWidget>(shown, QStringLiteral("broadcast-back")), "Назад"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "Назад left the page open";
    EXPECT_TRUE(service.joined()) << "going back left the broadcast";
    EXPECT_TRUE(processEventsUntil([&] { return !service.screenVisible(); }));

    // Back on the page (no second join), then out of the broadcast.
    page = broadcastPageFromHeader(person, window, chat);
    ASSERT_TRUE(page);
    shown = page;
    ChannelBroadcastPrimaryControls *controls = shown->controls();
    ASSERT_TRUE(controls);
    ASSERT_TRUE(clickWidget(person, controls->control(QStringLiteral("Ещё")), "Ещё"));
    QAbstractButton *leaveRow = nullptr;
    const QString leaveName = broadcastMoreActionName(BroadcastMoreAction::leave);
    ASSERT_TRUE(processEventsUntil([&] { return (leaveRow = visibleOne<QAbstractButton>(window, leaveName)) != nullptr; }))
        << "the Ещё sheet has no leave row";
    person.shoot(QStringLiteral("m92_broadcast_more_sheet"));
    ASSERT_TRUE(clickWidget(person, leaveRow, "Выйти из эфира"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "leaving kept the page open";
    EXPECT_TRUE(processEventsUntil([&] { return !service.joined(); })) << "the leave left Анна in the broadcast";

    if (chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> chatShown(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !chatShown || !chatShown->isVisible(); }))
            << "back did not close the chat";
    }
}

} // namespace velmina::testing
