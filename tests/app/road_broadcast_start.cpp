#include "app/road_broadcast_start.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace broadcast_start_road {

const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");

// The server's live broadcast of the chat, none while it has none.
std::optional<Json> liveOnServer(const QString &chatId)
{
    const std::optional<Json> all = getFromTestServer(QStringLiteral("/__test/broadcasts"));
    if (!all)
        return std::nullopt;
    for (const Json &record : all->value("broadcasts", Json::array()))
        if (record.value("chatId", std::string()) == chatId.toStdString() && record.value("status", std::string()) == "live")
            return record;
    return std::nullopt;
}

bool clickNamed(PersonAtWindow &person, QWidget &window, const QString &name, const char *what)
{
    QWidget *target = nullptr;
    if (!processEventsUntil([&] { return (target = visibleOne<QWidget>(window, name)) != nullptr; })) {
        ADD_FAILURE() << what << " is not shown";
        return false;
    }
    return clickWidget(person, target, what);
}

} // namespace broadcast_start_road

void broadcastStartRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace broadcast_start_road;
    const QString me = state.currentUserId();

    // The sample users own no channel: one of the user's own, with a post.
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"), Json{{"type", "channel"}, {"name", "Эфиры Velmina"}, {"owner", me.toStdString()},
                                             {"participants", {me.toStdString(), kBorisId.toStdString()}}});
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString channelId = QString::fromStdString((*made)["chatId"].get<std::string>());
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", me.toStdString()},
                                      {"count", 1}, {"content", "Скоро эфир"}, {"deliver", true}}));
    ChatDetailScreen *channel = openChatFromList(person, window, channelId);
    ASSERT_TRUE(channel);
    const QPointer<ChatDetailScreen> channelShown(channel);

    // The header's broadcast button, shown to the channel's owner.
    QToolButton *start = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        auto *header = channel->findChild<ChatHeader *>();
        start = header ? header->broadcastButton() : nullptr;
        return start && start->isVisible();
    })) << "the channel's header shows its owner no broadcast button";
    ASSERT_TRUE(clickWidget(person, start, "the header's broadcast button"));
    ChannelBroadcastSetupSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visibleOne<ChannelBroadcastSetupSheet>(window)) != nullptr; }))
        << "the broadcast button opened no start sheet";
    EXPECT_EQ(sheet->mediaMode(), QStringLiteral("video"));

    // Sound only, then start.
    ASSERT_TRUE(clickNamed(person, window, QStringLiteral("broadcast-mode-audio"), "\"Аудио\""));
    ASSERT_TRUE(processEventsUntil([&] { return sheet->mediaMode() == QStringLiteral("audio"); }))
        << "\"Аудио\" was not chosen";
    person.shoot(QStringLiteral("m93d_broadcast_start_sheet"));
    ASSERT_TRUE(clickNamed(person, window, QStringLiteral("broadcast-start-action"), "\"Начать трансляцию\""));
    std::optional<Json> live;
    ASSERT_TRUE(processEventsUntil([&] { return (live = liveOnServer(channelId)).has_value(); }))
        << "the server holds no live broadcast of the channel";
    EXPECT_EQ(live->value("mediaMode", std::string()), "audio");
    EXPECT_EQ(live->value("title", std::string()), "Прямой эфир · Эфиры Velmina");
    EXPECT_EQ(live->value("hostId", std::string()), me.toStdString());
    ChannelBroadcastScreen *screen = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        screen = visibleOne<ChannelBroadcastScreen>(window);
        return screen != nullptr && pageSettled(screen) && screen->view() == ChannelBroadcastScreen::View::live;
    })) << "the started broadcast opened no broadcast screen";
    EXPECT_TRUE(state.channelBroadcasts().isOnAir());
    person.shoot(QStringLiteral("m93d_broadcast_started"));

    // The broadcast ends on the server, and the live session with it, so the
    // next road finds none; the screen closes by itself.
    const QPointer<ChannelBroadcastScreen> screenShown(screen);
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/broadcasts/end"), Json{{"chatId", channelId.toStdString()}}));
    ASSERT_TRUE(processEventsUntil([&] {
        return !state.channelBroadcasts().isOnAir() && !state.channelBroadcasts().liveBroadcastForChat(channelId)
               && state.calls().liveGateOpen();
    })) << "the ended broadcast stayed with the app";
    ASSERT_TRUE(processEventsUntil([&] { return !screenShown || !screenShown->isVisible(); }))
        << "the ended broadcast left its screen open";

    // Back to the list; beside the list (a wide window) the chat has no back.
    if (channel->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, channel->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !channelShown || !channelShown->isVisible(); }))
            << "back did not close the channel";
    }
}

} // namespace velmina::testing
