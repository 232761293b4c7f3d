/*
 * Has a channel's owner start an audio broadcast from the header, pause it in the settings, leave
 * its screen, return by the mini banner and end it for everyone. The window's own state is checked
 * against the test server and the broadcast service as it goes. The broadcast outlives its screen:
 * the first screen is closed while the user stays joined, and the banner opens the screen again.
 * Each screen therefore has its own guarded pointer, and the plain one is refilled when the screen
 * reappears.
 */
#include "app/road_broadcast_start.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_management_sheet.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/broadcasts/live_session_mini_banner.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace broadcast_start_road {

// A participant beside the owner; nothing in the road is done in this user's name.
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");

// Searches inside one page instead of the whole window. Hidden children and those with the "gone"
// property set are passed over, and of several matches the last one wins. A null page gives null.
template <typename T> T *shownChild(QWidget *page, const QString &name)
{
    T *found = nullptr;
    if (page)
        for (T *w : page->findChildren<T *>(name))
            if (!w->property("gone").toBool() && w->isVisible())
                found = w;
    return found;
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
    // get<std::string>() throws if the value is no string; that the key exists was asserted just
    // before.
    const QString channelId = QString::fromStdString((*made)["chatId"].get<std::string>());
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", me.toStdString()},
                                      {"count", 1}, {"content", "Скоро эфир"}, {"deliver", true}}));
    ChatDetailScreen *channel = openChatFromList(person, window, channelId);
    ASSERT_TRUE(channel);
    // Lets the end of the road check that this screen is still alive before the raw pointer is
    // used.
    const QPointer<ChatDetailScreen> channelShown(channel);

    // The header's broadcast button, shown to the channel's owner.
    QToolButton *start = nullptr;
    // The header and its button are both looked up on each pass, so neither needs to exist when
    // the wait begins.
    ASSERT_TRUE(processEventsUntil([&] {
        auto *header = channel->findChild<ChatHeader *>();
        start = header ? header->broadcastButton() : nullptr;
        return start && start->isVisible();
    })) << "the channel's header shows its owner no broadcast button";
    ASSERT_TRUE(clickWidget(person, start, "the header's broadcast button"));
    ChannelBroadcastSetupSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visibleOne<ChannelBroadcastSetupSheet>(window)) != nullptr; }))
        << "the broadcast button opened no start sheet";
    // The sheet opens on video, so the choice of audio below is a real change and not the default
    // passing by itself.
    EXPECT_EQ(sheet->mediaMode(), QStringLiteral("video"));

    // Sound only, then start.
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-mode-audio"), "\"Аудио\""));
    // The start is clicked only after the sheet has taken the mode; otherwise the broadcast could
    // still start as video.
    ASSERT_TRUE(processEventsUntil([&] { return sheet->mediaMode() == QStringLiteral("audio"); }))
        << "\"Аудио\" was not chosen";
    person.shoot(QStringLiteral("broadcast_start_sheet"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-start-action"), "\"Начать трансляцию\""));
    std::optional<Json> live;
    // The wait stores the server's answer in live, and the checks below read that one snapshot. A
    // missing field falls back to an empty string there and fails its comparison instead of
    // throwing.
    ASSERT_TRUE(processEventsUntil([&] { return (live = liveBroadcastOnServer(channelId)).has_value(); }))
        << "the server holds no live broadcast of the channel";
    EXPECT_EQ(live->value("mediaMode", std::string()), "audio");
    // No title was typed, so this is the default: "Прямой эфир · " followed by the channel's name,
    // here "Эфиры Velmina".
    EXPECT_EQ(live->value("title", std::string()), "Прямой эфир · Эфиры Velmina");
    EXPECT_EQ(live->value("hostId", std::string()), me.toStdString());
    ChannelBroadcastScreen *screen = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        screen = visibleOne<ChannelBroadcastScreen>(window);
        return screen != nullptr && pageSettled(screen) && screen->view() == ChannelBroadcastScreen::View::live;
    })) << "the started broadcast opened no broadcast screen";
    EXPECT_TRUE(state.channelBroadcasts().isOnAir());
    person.shoot(QStringLiteral("broadcast_started"));

    // Bound to this first screen for good; screen itself is pointed at a new result after the mini
    // banner is clicked.
    const QPointer<ChannelBroadcastScreen> screenShown(screen);
    ChannelBroadcastService &service = state.channelBroadcasts();

    // A setting: the header's "Настройки эфира" opens the management sheet,
    // and its pause switch pauses the broadcast on the server.
    ASSERT_TRUE(clickWidget(person, shownChild<QWidget>(screen, QStringLiteral("broadcast-settings")), "Настройки эфира"));
    QPointer<ChannelBroadcastManagementSheet> manage;
    ASSERT_TRUE(processEventsUntil([&] { return (manage = visibleOne<ChannelBroadcastManagementSheet>(window)) != nullptr; }))
        << "Настройки эфира opened no management sheet";
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-manage-pause"), "Приостановить эфир"));
    // The server is asked again on each pass, and the service's copy must say paused as well. The
    // wait ends only when both sides agree.
    ASSERT_TRUE(processEventsUntil([&] {
        live = liveBroadcastOnServer(channelId);
        return live && live->value("paused", false) && service.currentBroadcast() && service.currentBroadcast()->paused;
    })) << "the pause did not reach the server";
    person.shoot(QStringLiteral("wire_broadcast_management_paused"));
    // Escape closes the sheet, whose rebuild after the pause took the
    // focused switch away, and leaves the broadcast screen under it.
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !manage || !manage->isVisible(); })) << "Escape left the sheet open";
    // Looked for after the sheet has closed. It also shows that Escape went no further than the
    // sheet, since the notice belongs to the screen beneath.
    ASSERT_TRUE(processEventsUntil([&] { return screenShown && visibleOne<QWidget>(window, QStringLiteral("broadcast-paused")); }))
        << "the paused broadcast shows no pause notice";

    // "Назад" keeps the user in the broadcast; the mini banner leads back.
    ASSERT_TRUE(clickWidget(person, shownChild<QWidget>(screenShown, QStringLiteral("broadcast-back")), "Назад"));
    ASSERT_TRUE(processEventsUntil([&] { return !screenShown || !screenShown->isVisible(); })) << "Назад left the screen open";
    // Being joined is separate from having the screen open; the mini banner awaited next depends
    // on it.
    EXPECT_TRUE(service.joined()) << "going back left the broadcast";
    LiveSessionMiniBanner *banner = nullptr;
    // The banner's label is checked along with its presence, so a banner offering some other
    // action is not taken for the way back.
    ASSERT_TRUE(processEventsUntil([&] {
        banner = visibleOne<LiveSessionMiniBanner>(window, QStringLiteral("broadcast-mini-banner"));
        return banner && banner->look().actionLabel == QStringLiteral("Вернуться");
    })) << "no mini banner leads back to the broadcast";
    person.shoot(QStringLiteral("wire_broadcast_mini_banner"));
    ASSERT_TRUE(clickWidget(person, banner, "Вернуться"));
    // May be a new screen object or the old one shown again; the road does not care which, and
    // takes whatever is visible, settled and live.
    ASSERT_TRUE(processEventsUntil([&] {
        screen = visibleOne<ChannelBroadcastScreen>(window);
        return screen != nullptr && pageSettled(screen) && screen->view() == ChannelBroadcastScreen::View::live;
    })) << "the mini banner opened no broadcast screen";
    const QPointer<ChannelBroadcastScreen> again(screen);

    // The end: "Ещё", "Завершить эфир для всех", then "Завершить".
    ASSERT_TRUE(again->controls());
    ASSERT_TRUE(clickWidget(person, again->controls()->control(QStringLiteral("Ещё")), "Ещё"));
    ASSERT_TRUE(clickShown(person, window, broadcastMoreActionName(BroadcastMoreAction::end), "Завершить эфир для всех"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("broadcast-end-confirm"), "Завершить"));
    // The end has to arrive in four places: the server has no live broadcast, the service is off
    // the air, it lists none for this chat, and the calls state has its live gate open again.
    // Waiting for all of them in one pass allows them to change in whatever order.
    ASSERT_TRUE(processEventsUntil([&] {
        return !liveBroadcastOnServer(channelId) && !service.isOnAir() && !service.liveBroadcastForChat(channelId)
               && state.calls().liveGateOpen();
    })) << "the ended broadcast stayed live";
    ASSERT_TRUE(processEventsUntil([&] { return !again || !again->isVisible(); })) << "the ended broadcast left its screen open";
    // The banner appeared earlier when the screen closed during the broadcast. This time the
    // screen closes because the broadcast is over, so the banner must not stay.
    EXPECT_TRUE(processEventsUntil([&] { return !visibleOne<LiveSessionMiniBanner>(window, QStringLiteral("broadcast-mini-banner")); }))
        << "the ended broadcast kept its mini banner";

    // Back to the list; beside the list (a wide window) the chat has no back.
    ASSERT_TRUE(channelShown);
    if (channel->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, channel->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !channelShown || !channelShown->isVisible(); }))
            << "back did not close the channel";
    }
}

} // namespace velmina::testing
