/*
 * Opens a live broadcast from a channel's information page and checks that it covers the window,
 * then goes back through the pages beneath it. The channel and its broadcast are first made on the
 * test server, with another user as host and the signed-in user as an admin. The road goes from
 * chat to information page to broadcast and returns the same way, so pointers to all three are
 * kept throughout. They are QPointers, because the app may delete a page while another is on top.
 */
#include "app/road_broadcast_from_chat_info.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "theme/velmina_colors.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chats/chats_tab.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace broadcast_from_chat_info_road {

const QString kHost = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kBroadcastId = QStringLiteral("br-road-info");

// The window's pixels along the screen's header, in its top margin, where
// nothing of its own is drawn but its background.
std::vector<QColor> headerMarginPixels(QWidget &window, ChannelBroadcastScreen *screen)
{
    std::vector<QColor> out;
    QWidget *header = screen->findChild<QWidget *>(QStringLiteral("broadcast-header"));
    // Without a header the result stays empty, which the caller takes as "not ready yet" and tries
    // again.
    if (!header)
        return out;
    // The whole window is grabbed, not the screen alone, so that anything showing through from the
    // pages below lands in the picture.
    const QImage shot = window.grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    // Samples stand 40 apart and keep 16 clear of both ends. A header 400 wide gives x = 16, 56
    // and so on up to 376, ten samples; one of 32 or less gives none.
    for (int x = 16; x < header->width() - 16; x += 40) {
        const QPoint at = header->mapTo(&window, QPoint(x, 3));
        // Widget positions are in logical units and the image is in device pixels. At a ratio of
        // 1.5 the point (56, 3) is read at (84, 5), as 4.5 rounds up.
        out.push_back(shot.pixelColor(QPoint(qRound(at.x() * scale), qRound(at.y() * scale))));
    }
    return out;
}

} // namespace broadcast_from_chat_info_road

void broadcastFromChatInfoRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace broadcast_from_chat_info_road;
    // Эмма's channel, which Анна helps to run, live on the server.
    const QString me = state.currentUserId();
    // The signed-in user is listed both as a participant and as an admin, but the owner is the
    // host, so the broadcast opened later is someone else's.
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"),
        Json{{"type", "channel"}, {"name", "Эфир из профиля"}, {"owner", kHost.toStdString()},
             {"participants", {kHost.toStdString(), me.toStdString()}},
             {"admins", {kHost.toStdString(), me.toStdString()}}});
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString channelId = readText(*made, {"chatId"});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", kHost.toStdString()},
                                      {"count", 1}, {"content", "Эфир уже идёт"}, {"deliver", true}}));
    // The status "live" is what the road relies on below, where the screen must open in its live
    // view. The same broadcast id is used again at the end to finish it.
    ASSERT_TRUE(postToTestServer(
        QStringLiteral("/__test/broadcasts"),
        Json{{"broadcasts",
              Json::array({Json{{"id", kBroadcastId.toStdString()}, {"chatId", channelId.toStdString()},
                                {"hostId", kHost.toStdString()}, {"title", "Эфир из профиля"},
                                {"mediaMode", "audio"}, {"status", "live"}, {"viewerCount", 0},
                                {"host", Json{{"_id", kHost.toStdString()}, {"username", "Emma Clarke"}}},
                                {"speakers", Json::array()}, {"commentsEnabled", true}, {"joinRequestMode", "popup"},
                                {"questions", Json::array()}, {"activePoll", nullptr}, {"commentBans", Json::array()},
                                {"guestPermissions", Json{{"microphone", true}, {"camera", false}, {"screen", false}}},
                                {"pinnedOverlay", nullptr}}})}}));

    ChatDetailScreen *chat = openChatFromList(person, window, channelId);
    ASSERT_TRUE(chat) << "the channel did not open";
    const QPointer<ChatDetailScreen> chatShown(chat);
    QWidget *title = chat->header()->infoArea();
    ASSERT_TRUE(person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the channel's title"));
    ChatInfoScreen *info = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The page must have finished loading and belong to this channel, so an information page
        // of another chat cannot end the wait.
        info = visibleOne<ChatInfoScreen>(window);
        return info && !info->isLoading() && info->chatId() == channelId;
    })) << "the channel's title opened no information";
    const QPointer<ChatInfoScreen> infoShown(info);
    // The page may build its actions again meanwhile, as its chat's news
    // arrives: the person presses the button standing there then.
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("quick-action-broadcast"), "Эфир"))
        << "the channel's information has no \"Эфир\"";

    ChannelBroadcastScreen *screen = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        screen = visibleOne<ChannelBroadcastScreen>(window);
        // The screen must be settled as well as live, because its position and size are compared
        // right after this without another wait.
        return screen && pageSettled(screen) && screen->view() == ChannelBroadcastScreen::View::live;
    })) << "\"Эфир\" opened no live broadcast screen";
    const QPointer<ChannelBroadcastScreen> shown(screen);
    EXPECT_TRUE(processEventsUntil([&] { return state.channelBroadcasts().joined(); }));
    // A top left corner at the window's origin and a size equal to the window's together mean that
    // no edge is left uncovered.
    EXPECT_EQ(screen->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(screen->size(), window.size()) << "the broadcast covers the whole window";

    // Its own background where nothing else of it is drawn: neither the
    // chat list nor the chat shows through, and the pages under it rest.
    const QColor background = VelminaColors::of(screen).bgBody;
    std::vector<QColor> pixels;
    ASSERT_TRUE(processEventsUntil([&] {
        pixels = headerMarginPixels(window, screen);
        // The check for empty is needed because all_of is true for an empty range, and a picture
        // without samples would pass. Comparing rgb() leaves the alpha out of it.
        return !pixels.empty()
               && std::all_of(pixels.begin(), pixels.end(), [&](const QColor &c) { return c.rgb() == background.rgb(); });
    })) << "the window under the broadcast's header shows "
        << (pixels.empty() ? std::string("nothing") : pixels.front().name().toStdString()) << ", not the screen's "
        << background.name().toStdString();
    // A page that was deleted counts as not drawn, so only one that still exists and is visible
    // fails here.
    EXPECT_FALSE(chatShown && chatShown->isVisible()) << "the chat is still drawn under the broadcast";
    EXPECT_FALSE(infoShown && infoShown->isVisible()) << "the information page is still drawn under the broadcast";
    ChatsTab *list = visibleOne<ChatsTab>(window);
    EXPECT_FALSE(list) << "the chat list is still drawn under the broadcast";
    person.shoot(QStringLiteral("broadcast_from_chat_info"));

    // "Назад": the information page again, over what it lay on before.
    ASSERT_TRUE(clickWidget(person, newestChild<QWidget>(shown, QStringLiteral("broadcast-back")), "Назад"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "Назад left the broadcast open";
    // Here a deleted page is a failure, unlike in the check above: the very page that was left
    // must be visible again.
    ASSERT_TRUE(processEventsUntil([&] { return infoShown && infoShown->isVisible(); }))
        << "the information page did not come back";
    EXPECT_TRUE(processEventsUntil([&] { return chatShown && chatShown->isVisible(); }))
        << "the chat under the information page did not come back";
    person.shoot(QStringLiteral("broadcast_from_chat_info_back"));

    // The broadcast ends on the server; the window goes back to the list.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/broadcasts/end"), Json{{"broadcastId", kBroadcastId.toStdString()}}));
    // Joining is undone by the server's news, not by a click, so the road waits for the state to
    // follow the end of the broadcast.
    EXPECT_TRUE(processEventsUntil([&] { return !state.channelBroadcasts().joined(); }))
        << "the ended broadcast kept Анна in it";
    // The button goes with its page, so it is held weakly and checked each time a point is asked
    // for; with no button there is no point to click.
    const QPointer<QWidget> infoBack(infoShown ? infoShown->backButton() : nullptr);
    ASSERT_TRUE(person.clickWhenSteady(infoBack, [&]() -> std::optional<QPoint> {
        if (!infoBack)
            return std::nullopt;
        return person.pointOf(infoBack);
    }, "the information page's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !infoShown || !infoShown->isVisible(); })) << "back left the information open";
    // The chat is closed only if it offers a back button. Where that button is hidden, the road
    // ends with the chat still open.
    if (chatShown && chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !chatShown || !chatShown->isVisible(); }))
            << "back did not close the chat";
    }
}

} // namespace velmina::testing
