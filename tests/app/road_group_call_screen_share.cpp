/*
 * Runs a group call between the window, used by Anna, and a second signed-in client, used by
 * Boris, both against the test server. Boris starts the call and shares his screen first, so the
 * window has to pick up a share that was already running when she joins. She then leaves, joins
 * again and leaves once more, and Boris ends the call. The window's page, its call state and the
 * server's record are checked against each other along the way. Boris's steps are called directly
 * on his state, while Anna's are clicks.
 */
#include "app/road_group_call_screen_share.h"

#include "app/person_at_window.h"
#include "app/road_boris_device.h"
#include "app/road_support.h"
#include "services/call_services.h"
#include "services/group_call_service.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "support/test_support.h"
#include "ui/calls/call_controls.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/group_call/participant_tiles.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kSharingAnna = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kSharingBoris = QString::fromLatin1(RoadBorisDevice::kId);

// Boris's tile on the page shows his shared screen with a frame in it.
bool showsBorisScreen(GroupCallScreen *page)
{
    // Null is accepted, because the caller passes a QPointer that clears if the page is deleted
    // during the wait.
    if (!page)
        return false;
    // Choosing the screen as the tile's video is not enough: the frame's rectangle must be
    // non-empty too, which tells a picture on show from a share that is merely announced.
    for (GroupCallParticipantTile *tile : page->findChildren<GroupCallParticipantTile *>())
        if (tile->isVisible() && tile->model().participant.identity == kSharingBoris &&
            tile->videoChoice().kind == GroupCallTileVideo::screen && !tile->frameRect().isEmpty())
            return true;
    return false;
}

// What the page and the room show of Boris, for a failure's message.
std::string borisOnThePage(GroupCallScreen *page, AppState &state)
{
    // Hidden tiles are listed too, and yes and no are written as 1 and 0. A tile with `frame=0`
    // has chosen its video but has no picture yet.
    std::string out;
    if (page)
        for (GroupCallParticipantTile *tile : page->findChildren<GroupCallParticipantTile *>())
            if (tile->model().participant.identity == kSharingBoris)
                out += "tile visible=" + std::to_string(tile->isVisible()) +
                       " video=" + std::to_string(static_cast<int>(tile->videoChoice().kind)) + " publication=" +
                       tile->videoChoice().publicationId.toStdString() + " frame=" +
                       std::to_string(!tile->frameRect().isEmpty()) + "; ";
    // The room's side is listed apart from the tiles. `stream=1` beside `frame=0` means the media
    // reached the room but not the tile, and `stream=0` means no stream was there to show.
    for (const GroupCallParticipant &p : state.groupCalls().participants())
        if (p.identity == kSharingBoris)
            for (const GroupCallTrackPublication &publication : p.publications)
                out += "publication " + publication.id.toStdString() + " track=" + publication.track.toStdString() +
                       " stream=" +
                       std::to_string(state.groupCalls().room() &&
                                      state.groupCalls().room()->videoStream(kSharingBoris, publication.id) != nullptr) +
                       "; ";
    return out;
}

// Anna in the server's record of the call.
bool annaIsIn(const std::optional<QString> &callId)
{
    // Asks the server anew on every call, so it can be used in a wait. No answer, no call id and a
    // call missing from the record all give false.
    const std::optional<Json> answer = getFromTestServer(QStringLiteral("/__test/group-calls"));
    if (!answer || !callId)
        return false;
    for (const Json &call : answer->value("calls", Json::array()))
        if (readText(call, {"id"}) == *callId)
            for (const Json &participant : call.value("participants", Json::array()))
                if (participant.is_string() && QString::fromStdString(participant.get<std::string>()) == kSharingAnna)
                    return true;
    return false;
}

// The chat's header joins the running call; the page opens in the call.
GroupCallScreen *joinByHeader(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    // Failures are added with ADD_FAILURE and null is returned, because the fatal ASSERT macros
    // work only in functions that return void. The caller asserts the result.
    QToolButton *call = chat->header()->groupCallButton();
    if (!processEventsUntil([&] { return call->isVisible() && call->isEnabled(); })) {
        ADD_FAILURE() << "the group offers no call button";
        return nullptr;
    }
    if (!clickWidget(person, call, "the header's group call button"))
        return nullptr;
    GroupCallScreen *page = nullptr;
    if (!processEventsUntil([&] {
            page = visibleOne<GroupCallScreen>(window);
            // The page may become visible before the call is joined, so its view must have reached
            // `inCall` as well. Connecting gets up to 20 seconds.
            return page && page->view() == GroupCallScreen::View::inCall;
        }, 20000)) {
        ADD_FAILURE() << "the page did not open in the call";
        return nullptr;
    }
    return page;
}

} // namespace

void groupCallScreenShareRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // The road needs real call media. Without them it returns here as skipped, before any group is
    // made.
    if (!systemCallMediaAvailable())
        GTEST_SKIP() << "no WebRTC library on this platform";
    RoadBorisDevice boris;
    ASSERT_TRUE(boris.signIn());

    // A group of Boris's with Anna in it; his first message brings it to
    // her list.
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"),
        Json{{"type", "group"}, {"name", "Созвон Бориса"}, {"owner", kSharingBoris.toStdString()},
             {"participants", Json::array({kSharingBoris.toStdString(), kSharingAnna.toStdString()})}});
    ASSERT_TRUE(made) << "no group of Boris's";
    const QString group = readText(*made, {"chatId"});
    // The group was made by a request to the server and not by Boris's device, so the device
    // reloads its chats before it starts a call there.
    runTask(boris.state().chats().refreshChats());
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", group.toStdString()}, {"senderId", kSharingBoris.toStdString()},
                                      {"count", 1}, {"content", "Сейчас покажу экран"}, {"deliver", true}}));

    // Boris starts its call and shares his screen before Anna comes.
    ASSERT_EQ(runTask(boris.state().calls().startChatGroupCall(group)), std::nullopt);
    // The tasks give back nullopt when they succeed, so the call's id is not in their result. It
    // is read from the device's record of the chat's active call and then used to join.
    const std::optional<Json> started = boris.state().groupCalls().activeCallForChat(group);
    ASSERT_TRUE(started) << "Boris's device did not learn of its call";
    ASSERT_EQ(runTask(boris.state().calls().joinGroupCallById(readText(*started, {"id"}))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().groupCalls().isRoomConnected(); }, 20000))
        << "Boris's room did not connect";
    // Sharing needs the connected room awaited above. The call is a toggle, so the next line makes
    // sure that it ended switched on.
    ASSERT_EQ(runTask(boris.state().groupCalls().toggleScreenShare()), std::nullopt);
    ASSERT_TRUE(boris.state().groupCalls().screenShareEnabled());

    ChatDetailScreen *chat = openChatFromList(person, window, group);
    ASSERT_TRUE(chat) << "Boris's group did not reach the list";
    ASSERT_TRUE(processEventsUntil([&] { return state.groupCalls().activeCallForChat(group).has_value(); }, 10000))
        << "the window did not learn of Boris's call";
    // Taken once while the call is known to be active. The later checks of the server's record use
    // this same id, after leaving as well as after joining again.
    const std::optional<QString> callId = readText(*state.groupCalls().activeCallForChat(group), {"id"});

    // Joined by the header: his screen shows in his tile by itself.
    GroupCallScreen *page = joinByHeader(person, window, chat);
    ASSERT_TRUE(page);
    // Leaving the call may delete the page, so the waits from here on go through this pointer and
    // not through `page`.
    QPointer<GroupCallScreen> shown(page);
    EXPECT_TRUE(processEventsUntil([&] { return showsBorisScreen(shown); }, 20000))
        << "Boris's screen did not show without a tap: " << borisOnThePage(shown, state);
    person.shoot(QStringLiteral("group_call_shared_screen"));
    EXPECT_TRUE(annaIsIn(callId));

    // Left by the page's hang-up: the page closes and Anna is out.
    ASSERT_TRUE(clickWidget(person, newestChild<VelminaCallControl>(shown, QStringLiteral("group-call-hang-up")), "Выйти"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "leaving left the page open";
    // Both sides must agree that she left: the window's room is disconnected and the server no
    // longer lists her as a participant.
    EXPECT_TRUE(processEventsUntil([&] { return !state.groupCalls().isRoomConnected() && !annaIsIn(callId); }, 10000))
        << "Anna is still in the call";
    // Her hang-up must take her alone out of the call. The second join below also depends on it,
    // because the call has to be still running.
    EXPECT_TRUE(boris.state().groupCalls().isRoomConnected()) << "her leaving ended Boris's call";

    // Joined again through the chat: back in the call, beside Boris. (The
    // test server pairs a publisher's offer with one subscriber only, so his
    // media do not reach a second room of hers here.)
    page = joinByHeader(person, window, chat);
    ASSERT_TRUE(page);
    // The second join may bring a new page, so the pointer is set again before the waits below use
    // it.
    shown = page;
    // A visible tile of Boris is enough this time, with no check of a shared picture in it.
    EXPECT_TRUE(processEventsUntil([&] {
        if (!shown)
            return false;
        for (GroupCallParticipantTile *tile : shown->findChildren<GroupCallParticipantTile *>())
            if (tile->isVisible() && tile->model().participant.identity == kSharingBoris)
                return true;
        return false;
    }, 20000)) << "the second join shows no Boris";
    EXPECT_TRUE(annaIsIn(callId));
    ASSERT_TRUE(clickWidget(person, newestChild<VelminaCallControl>(shown, QStringLiteral("group-call-hang-up")), "Выйти"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); }));
    // The page may close before the room has disconnected. Waiting for the room as well lets Boris
    // end the call after she is fully out.
    ASSERT_TRUE(processEventsUntil([&] { return !state.groupCalls().isRoomConnected(); }, 10000));

    // Boris ends it; back to the chat list, as the next road expects.
    EXPECT_EQ(runTask(boris.state().calls().endGroupCall()), std::nullopt);
    // The wait runs before `boris` is destroyed at the end of the function, so his room is
    // disconnected while his state still exists.
    ASSERT_TRUE(processEventsUntil([&] { return !boris.state().groupCalls().isRoomConnected(); }, 10000));
    // The back button is not visible in every layout. Where it is hidden, the chat stays open and
    // there is nothing to click.
    if (chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> open(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); }));
    }
}

} // namespace velmina::testing
