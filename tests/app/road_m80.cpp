/*
 * Drives a video from the attach menu's camera entry to a sent message in one chat, checking the
 * app after each stage. The road records with two right clicks, tells the test server to hold the
 * upload, sends through the preview, looks at the temporary message, and then releases the hold
 * and waits for the stored one. The hold has to be set before the send and released after it, or
 * there is no lasting pending state to look at. The helpers return null or false when something is
 * not there, and the road turns that into a failed assertion.
 */
#include "app/road_m80.h"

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
#include "ui/composer/smart_message_input.h"
#include "ui/layout/navigator.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace camera_road {

const QString kCameraBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The chat's newest video, the one sent last.
MessagePtr newestVideo(AppState &state)
{
    // Walks from the back of the list: with videos A and B followed by a text, it returns B. Null
    // means either that the chat's messages are not at hand or that none of them is a video.
    const auto messages = chatMessagesOf(state, kCameraBorisChat);
    if (!messages)
        return nullptr;
    for (auto it = messages->rbegin(); it != messages->rend(); ++it)
        if ((*it)->type == u"video")
            return *it;
    return nullptr;
}

bool chooseCameraEntry(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QToolButton *attach = chat->messageInput()->attachButton();
    if (!clickWidget(person, attach, "the attach button"))
        return false;
    // The row is looked up afresh in each poll and reset first, so a pointer from a menu that has
    // since closed is not kept. The check is an EXPECT because gtest's fatal assertions return
    // without a value, which a bool function does not allow; the last line turns a missing entry
    // into false.
    AttachMenuRow *entry = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        AttachMenu *menu = visibleOne<AttachMenu>(window);
        entry = nullptr;
        for (AttachMenuRow *row : menu ? menu->rows() : QList<AttachMenuRow *>())
            if (row->text() == u"Снять на камеру")
                entry = row;
        return entry != nullptr;
    })) << "the attach menu has no camera entry";
    return entry && clickWidget(person, entry, "the camera entry");
}

} // namespace camera_road

void cameraVideoRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace camera_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kCameraBorisChat);
    ASSERT_TRUE(chat);
    // May be null when the chat has no video yet. Later polls compare pointers with it, so that an
    // older video is not taken for the new one.
    const MessagePtr before = newestVideo(state);
    ASSERT_TRUE(chooseCameraEntry(person, window, chat));

    Navigator *navigator = Navigator::of(chat);
    ASSERT_TRUE(navigator);
    QPointer<CameraCaptureScreen> camera;
    ASSERT_TRUE(processEventsUntil([&] {
        camera = qobject_cast<CameraCaptureScreen *>(navigator->top());
        // Ends the page change at once instead of sitting through it. The condition still asks
        // that no transition runs, so the shutter's point is taken from a page at rest.
        if (camera)
            navigator->finishTransition();
        return camera && camera->state().ready() && camera->chrome()->isVisible() && !navigator->isTransitioning();
    })) << "the camera page did not open its camera";
    person.shoot(QStringLiteral("camera_ready"));

    // A right click starts the video, a second one ends it.
    CameraShutter *shutter = camera->chrome()->shutter();
    person.rightClickAt(person.pointOf(shutter));
    ASSERT_TRUE(processEventsUntil([&] { return camera && camera->state().recording(); })) << "no recording started";
    // The state and the button are waited for separately: the screenshot and the second right
    // click need the shutter itself to show the recording.
    ASSERT_TRUE(processEventsUntil([&] { return camera->chrome()->shutter()->recording(); }));
    person.shoot(QStringLiteral("camera_recording"));
    person.rightClickAt(person.pointOf(camera->chrome()->shutter()));

    // The server keeps the upload's answer back: the video waits as a
    // pending upload in the chat.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/fault"),
                                 Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}}));
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("camera_video_preview")));
    MessagePtr pending;
    // The result is kept rather than asserted on the spot, because the server's hold has to be
    // lifted before a failed assertion leaves the road.
    const bool waited = processEventsUntil([&] {
        pending = newestVideo(state);
        return pending && pending != before && pending->id.startsWith(u"temp_");
    });
    if (!waited)
        postToTestServer(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(waited) << "the video shows no pending message";
    EXPECT_TRUE(state.media().uploadProgressOf(pending->id).has_value() || pending->isLocalUploading)
        << "the pending video has no upload record";
    person.shoot(QStringLiteral("camera_video_pending"));

    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/release"), Json::object()));
    MessagePtr sent;
    // A new pointer is not enough: an id such as "temp_1" is still the local message, and one
    // without a file URL is not finished either.
    ASSERT_TRUE(processEventsUntil([&] {
        sent = newestVideo(state);
        return sent && sent != before && !sent->id.startsWith(u"temp_") && sent->fileUrl;
    }, 20000)) << "the pending video never became a sent message";
    person.shoot(QStringLiteral("camera_video_sent"));
    // A missing name becomes an empty string, which fails the suffix check. Any folders are cut
    // off first, so "a/b/clip.mp4" is judged as "clip.mp4".
    const QString file = QFileInfo(sent->fileName.value_or(QString())).fileName();
    EXPECT_TRUE(file.endsWith(QLatin1String(".mp4"))) << file.toStdString();

    // Back to the list, as the next road expects.
    if (chat->backButton()->isVisible())
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
}

} // namespace velmina::testing
