/*
 * Records a video with the chat's camera page, sends it through the preview and follows it from
 * pending to sent; then sends a video reaction to a message of Boris's and plays his round video
 * in its bubble and full screen. The chat's rows are painted, not widgets, so borisText and
 * messagePart compute window points from the list's row rectangles and the bubble layouts, and the
 * person clicks there. The test server posts Boris's messages and holds back the upload's answer
 * so that the pending stage can be seen. The parts share one open chat and run in order, each
 * waiting for its result before the next begins.
 */
#include "app/road_camera.h"

#include "app/person_at_window.h"
#include "app/road_send_preview.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/bubbles/round_video_viewers.h"
#include "ui/chat/message_action_popup.h"
#include "ui/composer/live_video_reaction_recorder.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/velmina_states.h"

#include <QtCore/QFileInfo>
#include <functional>
#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace camera_road {

const QString kCameraBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The chat's newest video, the one sent last.
MessagePtr newestVideo(AppState &state)
{
    // Gives null when the chat has no loaded messages, the same as when it has no video, so the
    // result is checked before use.
    const auto messages = chatMessagesOf(state, kCameraBorisChat);
    if (!messages)
        return nullptr;
    // Walks from the back, where the latest message stands. A pending video counts too: its id
    // begins with "temp_", and callers tell it from a sent one by that.
    for (auto it = messages->rbegin(); it != messages->rend(); ++it)
        if ((*it)->type == u"video")
            return *it;
    return nullptr;
}

// Returns false instead of asserting fatally, because a fatal assertion needs a function that
// returns nothing; the caller asserts on the result.
bool chooseCameraEntry(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QToolButton *attach = chat->messageInput()->attachButton();
    if (!clickWidget(person, attach, "the attach button"))
        return false;
    AttachMenuRow *entry = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        AttachMenu *menu = visibleOne<AttachMenu>(window);
        // Cleared at each poll so that a row of a menu that has since closed or been rebuilt is
        // not clicked.
        entry = nullptr;
        for (AttachMenuRow *row : menu ? menu->rows() : QList<AttachMenuRow *>())
            if (row->text() == u"Снять на камеру")
                entry = row;
        return entry != nullptr;
    })) << "the attach menu has no camera entry";
    return entry && clickWidget(person, entry, "the camera entry");
}

// Looks at the topmost overlay layer alone and gives null if that is something other than the
// actions menu, so it also serves to ask whether the menu is open.
MessageActionPopup *actionsOver(ChatDetailScreen &chat)
{
    OverlayLayer *top = OverlayHost::of(&chat) ? OverlayHost::of(&chat)->topLayer() : nullptr;
    return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
}

// Boris's text wholly in view: its id and the window's point of its bubble.
std::optional<QPoint> borisText(PersonAtWindow &person, ChatDetailScreen &chat, const QString &me, QString *id)
{
    MessageListView *list = chat.list();
    // Brings the row rectangles up to date first; after a new message the old ones would give a
    // point on another row.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        // Passes over rows without a message or sender, the user's own messages, other types and
        // messages still pending. The first row by index that passes and is in view wins.
        if (!row || !row->inputs.message || !row->inputs.message->sender || row->inputs.message->sender->id == me ||
            row->inputs.message->type != u"text" || row->inputs.message->id.startsWith(QStringLiteral("temp_")))
            continue;
        const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        if (!layout)
            continue;
        // The bubble's rectangle is relative to its row, so the row's corner is added: a row at y
        // 300 with the bubble's centre at 25 gives 325 in the viewport.
        const QPoint local = (list->rowRect(i).topLeft() + layout->bubble.center()).toPoint();
        // Leaves out 40 pixels at the top and at the bottom: in a viewport 600 high, a centre from
        // y 40 to 559 is taken.
        if (!list->viewport()->rect().adjusted(0, 40, 0, -40).contains(local))
            continue;
        *id = row->inputs.message->id;
        return person.pointOf(list->viewport(), local);
    }
    return std::nullopt;
}

// The row of the message with this id wholly in view: its layout and the
// window's point of the layout's rectangle `part` gives.
std::optional<QPoint> messagePart(PersonAtWindow &person, ChatDetailScreen &chat, const QString &id,
                                  const std::function<QRectF(const BubbleRowLayout &)> &part)
{
    // Same geometry as in borisText, but for one known message, and the part to hit is picked by
    // the caller from the layout.
    MessageListView *list = chat.list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->id != id)
            continue;
        const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        const QRectF rect = layout ? part(*layout) : QRectF();
        // An empty rectangle is the caller's way to say that the part is not there, or not yet.
        // Once the row is found the search ends, since the id belongs to one message.
        if (rect.isEmpty())
            return std::nullopt;
        const QPoint local = (list->rowRect(i).topLeft() + rect.center()).toPoint();
        if (!list->viewport()->rect().adjusted(0, 40, 0, -40).contains(local))
            return std::nullopt;
        return person.pointOf(list->viewport(), local);
    }
    return std::nullopt;
}

} // namespace camera_road

// Expects the window on its chat list with a generated camera at hand. It ends the same way.
void cameraVideoRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace camera_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kCameraBorisChat);
    ASSERT_TRUE(chat);
    // May be null. It is kept to compare with later: a video counts as the new one when it is a
    // different object from this.
    const MessagePtr before = newestVideo(state);
    ASSERT_TRUE(chooseCameraEntry(person, window, chat));

    Navigator *navigator = Navigator::of(chat);
    ASSERT_TRUE(navigator);
    // Guarded, because the page is destroyed at some point after the recording ends and the polls
    // below would otherwise read a dead pointer.
    QPointer<CameraCaptureScreen> camera;
    ASSERT_TRUE(processEventsUntil([&] {
        camera = qobject_cast<CameraCaptureScreen *>(navigator->top());
        // Ends the page's opening animation at once; a click during it would aim at a place the
        // shutter is just leaving.
        if (camera)
            navigator->finishTransition();
        return camera && camera->state().ready() && camera->chrome()->isVisible() && !navigator->isTransitioning();
    })) << "the camera page did not open its camera";
    person.shoot(QStringLiteral("camera_ready"));

    // A right click starts the video, a second one ends it.
    // A note of an earlier road (a snack bar) may still stand over it.
    CameraShutter *shutter = camera->chrome()->shutter();
    ASSERT_TRUE(processEventsUntil([&] { return person.reaches(shutter, person.pointOf(shutter)); }))
        << "something stays over the shutter";
    person.rightClickAt(person.pointOf(shutter));
    ASSERT_TRUE(processEventsUntil([&] { return camera && camera->state().recording(); })) << "no recording started";
    // The camera's state turns to recording first and the shutter follows, so the picture waits
    // for both. The second click then meets a shutter that knows it is recording.
    ASSERT_TRUE(processEventsUntil([&] { return camera->chrome()->shutter()->recording(); }));
    person.shoot(QStringLiteral("camera_recording"));
    person.rightClickAt(person.pointOf(camera->chrome()->shutter()));

    // The server keeps the upload's answer back: the video waits as a
    // pending upload in the chat.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/fault"),
                                 Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}}));
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("camera_video_preview")));
    MessagePtr pending;
    // The result is kept rather than asserted at once, so that on failure the held answer is
    // released before the road ends; a later road's upload would otherwise meet the hold.
    const bool waited = processEventsUntil([&] {
        pending = newestVideo(state);
        return pending && pending != before && pending->id.startsWith(u"temp_");
    });
    if (!waited)
        postToTestServer(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(waited) << "the video shows no pending message";
    // Either sign will do: a progress entry for the message's temporary id, or the message's own
    // uploading flag.
    EXPECT_TRUE(state.media().uploadProgressOf(pending->id).has_value() || pending->isLocalUploading)
        << "the pending video has no upload record";
    person.shoot(QStringLiteral("camera_video_pending"));

    ASSERT_TRUE(releaseWhenHeld(QStringLiteral("POST /api/upload"))) << "the video's upload never reached the server";
    MessagePtr sent;
    ASSERT_TRUE(processEventsUntil([&] {
        sent = newestVideo(state);
        // Sent means three things together: a new message, an id given by the server instead of a
        // "temp_" one, and a file address.
        return sent && sent != before && !sent->id.startsWith(u"temp_") && sent->fileUrl;
    }, 20000)) << "the pending video never became a sent message";
    person.shoot(QStringLiteral("camera_video_sent"));
    // Keeps the last part of the name if it holds a path. A missing name becomes an empty one,
    // which fails the check for the ending below.
    const QString file = QFileInfo(sent->fileName.value_or(QString())).fileName();
    EXPECT_TRUE(file.endsWith(QLatin1String(".mp4"))) << file.toStdString();

    // A video reaction to Boris's message: the menu's entry, the recorder
    // over the generated camera, and "Отправить" half a second in.
    const std::optional<Json> posted = postToTestServer(
        QStringLiteral("/__test/messages"), Json{{"chatId", kCameraBorisChat.toStdString()},
                                                 {"senderId", "6650a1f0c0ffee0000000002"},
                                                 {"count", 1},
                                                 {"content", "Покажи ещё раз"},
                                                 {"deliver", true}});
    ASSERT_TRUE(posted && readArray(*posted, {"ids"}) && !readArray(*posted, {"ids"})->empty());
    // One message was asked for, so the first id is its id; the reaction, the chip and the polls
    // below all go by it.
    const QString reactedId = idToString(&readArray(*posted, {"ids"})->front());
    std::optional<QPoint> text;
    ASSERT_TRUE(processEventsUntil([&] {
        QString shown;
        text = borisText(person, *chat, state.currentUserId(), &shown);
        // Waits until the text found is the posted one: an older text of his could be on screen
        // before the new one arrives.
        return text && shown == reactedId;
    })) << "Boris's new message is not on screen";
    person.rightClickAt(*text);
    ASSERT_TRUE(processEventsUntil([&] { return actionsOver(*chat) != nullptr; })) << "a right click opened no actions";
    // Finds the entry anew at each use, so no pointer is kept to a menu that may have closed
    // meanwhile.
    const auto reactionItem = [&]() -> MessageActionItem * {
        MessageActionPopup *popup = actionsOver(*chat);
        for (MessageActionItem *item : popup ? popup->items() : std::vector<MessageActionItem *>())
            if (item->label() == u"Видео реакция")
                return item;
        return nullptr;
    };
    ASSERT_TRUE(reactionItem()) << "the actions offer no video reaction";
    // The entry may lie below the menu's visible part. Scrolls until all of its height shows, for
    // example again while 20 of 44 pixels do, but ten times at most so that a menu that does not
    // move cannot hang the test.
    for (int notch = 0; notch < 10 && reactionItem() && reactionItem()->visibleRegion().boundingRect().height() <
                                                          reactionItem()->height(); ++notch)
        person.scrollAt(person.pointOf(actionsOver(*chat)->commands()->viewport()), 2);
    // The point comes from a function, not as a fixed value, since the entry may still be moving
    // after the scroll.
    ASSERT_TRUE(person.clickWhenSteady(reactionItem(), [&]() -> std::optional<QPoint> {
        MessageActionItem *item = reactionItem();
        return item ? std::optional(person.pointOf(item)) : std::nullopt;
    }, "Видео реакция"));
    LiveVideoReactionRecorder *recorder = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        recorder = visibleOne<LiveVideoReactionRecorder>(window);
        return recorder && recorder->state().recording();
    })) << "the recorder did not start recording";
    // Half a second by the recorder's own count, so there is something recorded to send; 499 is
    // still too short, 500 is enough.
    ASSERT_TRUE(processEventsUntil([&] { return recorder->state().elapsedMs() >= 500; }));
    person.shoot(QStringLiteral("video_reaction_recording"));
    ASSERT_TRUE(clickWidget(person, recorder->sendButton(), "the recorder's send"));
    // The message is looked up by id in the current list at each poll. Found but without reactions
    // gives false, so the wait goes on until the upload has been done and the reaction is part of
    // the message.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto messages = chatMessagesOf(state, kCameraBorisChat);
        if (!messages)
            return false;
        for (const MessagePtr &m : *messages)
            if (m->id == reactedId)
                return m->videoReactions && m->videoReactions->is_array() && !m->videoReactions->empty();
        return false;
    }, 30000)) << "the video reaction never reached the message";
    EXPECT_TRUE(processEventsUntil([&] { return !visibleOne<LiveVideoReactionRecorder>(window); }))
        << "the recorder stayed open after its send";
    // The reaction plays in the message's chip.
    RoundVideoPlayers *players = chat->bubbles().roundVideos();
    ASSERT_TRUE(players);
    // Two things are needed: a place for the video in the message's laid-out reactions, and a
    // player for that chip. One without the other would be an empty circle or a video that is
    // nowhere to be seen.
    EXPECT_TRUE(processEventsUntil([&] {
        return messagePart(person, *chat, reactedId, [](const BubbleRowLayout &l) {
                   return l.reactions ? l.reactions->video : QRectF();
               }).has_value()
            && players->findChip(reactedId) != nullptr;
    })) << "the video reaction's chip is not drawn";

    // Boris's round video message, the server's seeded clip (made by
    // ffmpeg): its circle in place of its text; a tap on it plays real
    // frames, its expand button shows them full screen.
    const QString clip = QStringLiteral("/uploads/seed-round.mp4");
    const std::optional<Json> round = postToTestServer(
        QStringLiteral("/__test/messages"),
        Json{{"chatId", kCameraBorisChat.toStdString()},
             {"senderId", "6650a1f0c0ffee0000000002"},
             {"count", 1},
             {"content", "Видеосообщение"},
             {"fields", {{"type", "p2p_video"}, {"fileUrl", clip.toStdString()}}},
             {"deliver", true}});
    ASSERT_TRUE(round && readArray(*round, {"ids"}) && !readArray(*round, {"ids"})->empty());
    const QString roundId = idToString(&readArray(*round, {"ids"})->front());
    std::optional<QPoint> circle;
    ASSERT_TRUE(processEventsUntil([&] {
        circle = messagePart(person, *chat, roundId, [](const BubbleRowLayout &l) {
            // Gives a rectangle only if the layout has a round video and no text, so a bubble that
            // still shows the message's content as words does not pass.
            return l.mediaParts.roundVideo && !l.text ? l.mediaParts.roundVideo->circle : QRectF();
        });
        return circle && players->find(roundId) != nullptr;
    })) << "the round video message is not drawn as its circle";
    person.shoot(QStringLiteral("round_video_bubble"));
    person.clickAt(*circle);
    // The player is asked for again at each poll and may be missing. A frame that is not null
    // shows that the clip was decoded, not merely that its state says playing.
    ASSERT_TRUE(processEventsUntil([&] {
        const P2pVideoMessagePlayerState *player = players->find(roundId);
        return player && player->playing() && !player->frame().isNull();
    }, 20000)) << "a tap on the circle did not play the clip";
    person.shoot(QStringLiteral("round_video_playing"));
    // Computed after playback has begun, because the row may have been laid out differently or
    // have moved since the circle was found.
    const std::optional<QPoint> expand = messagePart(person, *chat, roundId, [](const BubbleRowLayout &l) {
        return l.mediaParts.roundVideo ? l.mediaParts.roundVideo->expand : QRectF();
    });
    ASSERT_TRUE(expand) << "the round video has no expand button in view";
    person.clickAt(*expand);
    P2pVideoViewerScreen *viewer = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        viewer = qobject_cast<P2pVideoViewerScreen *>(navigator->top());
        if (viewer)
            navigator->finishTransition();
        // The viewer has to play with a frame of its own and stand still; the transition is
        // finished by hand for the same reason as on the camera page.
        return viewer && viewer->isPlaying() && !viewer->frame().isNull() && !navigator->isTransitioning();
    })) << "the expand button did not show the round video full screen";
    // The bubble's player knows that its video is open full screen; the closing below waits for
    // this flag to be cleared again.
    EXPECT_TRUE(players->find(roundId)->viewerOpen());
    person.shoot(QStringLiteral("round_video_viewer"));
    ASSERT_TRUE(clickWidget(person, viewer->closeButton(), "the viewer's close button"));
    ASSERT_TRUE(processEventsUntil([&] {
        // Compares the viewer's address without reading through it, as the closed screen may be
        // deleted already.
        return navigator->top() != viewer && !navigator->isTransitioning() && !players->find(roundId)->viewerOpen();
    })) << "the viewer did not close";

    // Back to the list, as the next road expects.
    if (chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    }
}

} // namespace velmina::testing
