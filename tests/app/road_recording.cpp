/*
 * Drives one chat's composer with synthetic mouse input through two voice notes and two round
 * videos, then checks the outcome in the screen's recording state, in the chat's messages, in the
 * temporary folder and in the socket events the test server reports. The small helpers read that
 * evidence and return empty or null while it is not there, so they can be polled from
 * processEventsUntil. The steps depend on their order: each leaves the composer in the state the
 * next one starts from, and the message comparisons rely on what was sent before. A failed ASSERT
 * ends the road at that step, while a failed EXPECT is noted and the road goes on.
 */
#include "app/road_recording.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "startup/velmina_app.h"
#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "state/chats/chats_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/voice_preview_sheet.h"
#include "ui/composer/local_voice_preview.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/smart_record_action_button.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "utils/app_paths.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QSlider>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace recording_road {

// Chat ids are matched as text, both in the local state and in the server's event payloads.
const QString kRecordingBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The socket events the run's server heard under that name.
std::vector<Json> heardEvents(const QString &event)
{
    // The manager lives for this one call and owns the reply it creates, so the reply must be gone
    // before the function returns; it is deleted by hand below.
    QNetworkAccessManager nam;
    // The event name goes into the query as it stands, without escaping, so a caller passes one
    // that is valid there, such as chat:activity.
    QNetworkRequest request{QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + QStringLiteral("/__test/socket/events?event=") + event)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The extra authorities are added to the default ones and set on this request alone. Without
    // them the TLS handshake would fail against a server whose certificate only they vouch for.
    tls.setCaCertificates(tls.caCertificates() +
                          QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
    request.setSslConfiguration(tls);
    QNetworkReply *reply = nam.get(request);
    // The wait keeps the event loop turning, which the reply needs to make progress. After ten
    // seconds without an answer the list is returned empty.
    processEventsUntil([&] { return reply->isFinished(); }, 10000);
    std::vector<Json> events;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
        // Parsing runs with exceptions off, so a malformed body gives a discarded value. A network
        // error, a broken body and an answer without an events array therefore all come back as an
        // empty list, and the polling caller simply asks again.
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        if (const Json *list = answer.is_discarded() ? nullptr : readArray(answer, {"events"}))
            events.assign(list->begin(), list->end());
    }
    // For a reply that ran out of time this ends the transfer before the object goes; for a
    // finished one it changes nothing.
    reply->abort();
    delete reply;
    return events;
}

// The chat's newest message of this type the server confirmed.
MessagePtr confirmedOfType(AppState &state, QLatin1String type)
{
    const auto messages = chatMessagesOf(state, kRecordingBorisChat);
    if (!messages)
        return nullptr;
    // Messages lie oldest first, so the walk starts at the back. Ids beginning with temp_ belong
    // to messages still on their way: with a confirmed note followed by a temp_ one, the confirmed
    // note is returned.
    for (auto it = messages->rbegin(); it != messages->rend(); ++it)
        if ((*it)->type == type && !(*it)->id.startsWith(u"temp_"))
            return *it;
    return nullptr;
}

// Voice notes travel as p2p_audio messages; round videos are looked up with p2p_video through the
// same helper.
MessagePtr confirmedVoiceNote(AppState &state) { return confirmedOfType(state, QLatin1String("p2p_audio")); }

// Whether the chat's list shows a row of that message.
bool rowShown(ChatDetailScreen *chat, const QString &messageId)
{
    // Rows without a bubble or a message are passed over, and the first row with the id decides.
    // Touching the viewport is enough, so a row that is only partly scrolled into view counts as
    // shown.
    MessageListView *list = chat->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        if (row && row->inputs.message && row->inputs.message->id == messageId)
            return list->viewport()->rect().intersects(list->rowRect(i).toRect());
    }
    return false;
}

} // namespace recording_road

// On entry the composer must be in voice mode and the chat should hold no confirmed voice note or
// round video, because the first wait for each type accepts any message of that type. A run that
// reaches its end leaves the composer in voice mode and the preview option off.
void recordingRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace recording_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kRecordingBorisChat);
    ASSERT_TRUE(chat);
    SmartMessageInput *input = chat->messageInput();
    // Asked anew each time because the composer swaps its action control: during a locked
    // recording another widget stands there, and the cast then gives null.
    const auto recordButton = [&] { return qobject_cast<SmartRecordActionButton *>(input->actionControl()); };
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }))
        << "the composer offers no record button";
    // A tap toggles between the two modes, so starting in round video mode would make the first
    // hold record the wrong kind and the later tap switch the wrong way.
    ASSERT_FALSE(chat->screenState().recording().videoNoteMode());

    // An earlier step's notice lies over the composer until it goes; a
    // person waits for it before holding the button under it.
    OverlayHost *host = OverlayHost::of(chat);
    ASSERT_TRUE(processEventsUntil([&] { return !host || !host->currentSnack(); }, 20000))
        << "a notice never left the composer";
    // Held: after 150 ms the button records; dragged up, it locks.
    QWindow *handle = window.windowHandle();
    // Measured once, before the press. The moves and the release are offsets from this point, so
    // the gesture does not depend on where the button is, or whether it still exists, halfway
    // through.
    const QPoint at = person.pointOf(recordButton());
    QTest::mouseMove(handle, at);
    // Mouse events go to the native window rather than to the widget, so Qt delivers them as it
    // does real ones: the pressed widget keeps receiving the moves after the pointer has left it.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().isRecording(); }, 10000))
        << "holding the button started no recording";
    person.shoot(QStringLiteral("53_voice_held"));
    // Ten moves of 11 pixels make a drag of 110 pixels upwards, the third one standing 33 above
    // the press. Events are processed after each, so the button follows a path instead of a single
    // jump.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(handle, at - QPoint(0, 11 * step));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().recordLocked(); }))
        << "dragging up did not lock the recording";
    // Let go where the drag ended, 110 pixels up, so the release brings no further movement with
    // it.
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 110));
    // Locked, it records on hands-free until a second has passed.
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().recordSeconds() >= 1; }, 10000));
    // Looked at after the wait above, when the release has been handled, so a recording that ended
    // with it is caught here.
    ASSERT_TRUE(chat->screenState().recording().isRecording()) << "the release ended a locked recording";
    person.shoot(QStringLiteral("53_voice_locked"));

    // The send beside the locked recording.
    QWidget *send = nullptr;
    // The control is fetched again on each poll and told apart by its object name, since the
    // record button may still be in its place right after the lock.
    ASSERT_TRUE(processEventsUntil([&] {
        send = input->actionControl();
        return send && send->objectName() == QStringLiteral("locked_record_actions") && send->isVisible();
    })) << "the locked recording offers no send";
    ASSERT_TRUE(person.click(send));
    // The message may first appear under a temp_ id, which the helper skips, so this ends only
    // once an id without that prefix is there.
    ASSERT_TRUE(processEventsUntil([&] { return confirmedVoiceNote(state) != nullptr; }, 30000))
        << "the voice note never reached the server";
    const MessagePtr note = confirmedVoiceNote(state);
    EXPECT_TRUE(note->waveform && !note->waveform->empty()) << "the voice note carries no waveform";
    EXPECT_FALSE(chat->screenState().recording().isRecording());

    // Boris's side heard the recording start and end.
    bool startHeard = false, stopHeard = false;
    // Each poll makes a request of its own, which runs the event loop inside this wait. The two
    // flags are declared outside so that the failure text, built after the wait, can say which
    // half was missing.
    EXPECT_TRUE(processEventsUntil([&] {
        const std::vector<Json> events = heardEvents(QStringLiteral("chat:activity"));
        // The start names the recording; the end is the chat's activity
        // ending after it (the end carries no kind of its own).
        for (const Json &event : events) {
            // An event without arguments becomes an empty object, which names no chat and is
            // dropped by the check below.
            const Json payload = event.value("args", Json::array()).empty() ? Json::object() : event["args"][0];
            if (readText(payload, {"chatId"}) != kRecordingBorisChat)
                continue;
            // A payload without the active field is taken as a start, and it counts only when its
            // type is recording_voice; another activity in the same chat does not.
            if (payload.value("active", true))
                startHeard = startHeard || readText(payload, {"type"}) == QLatin1String("recording_voice");
            else if (startHeard)
                stopHeard = true;
        }
        return startHeard && stopHeard;
    })) << "the recording's activity was not announced: start " << startHeard << ", stop " << stopHeard;

    // Nothing of the recording is left in the app's temporary folder.
    EXPECT_TRUE(processEventsUntil([&] {
        // Polled, because the file may be removed a moment after the message is confirmed. The
        // filter looks at files directly in the folder, not in subfolders.
        return QDir(state.paths().tempDir()).entryList({QStringLiteral("vl_voice_*")}, QDir::Files).isEmpty();
    })) << "the recording's file was left behind";
    person.shoot(QStringLiteral("53_voice_sent"));

    // With "hear it first" (a chat option without a screen of its own yet,
    // kept as a setting made before) a locked note waits in the preview
    // sheet: played there, then sent from it.
    VelminaApp *running = window.findChild<VelminaApp *>();
    // The options are reached through the running app, so the setting is made on the object the
    // app itself holds and not on a copy beside it.
    ASSERT_TRUE(running);
    auto *chatOptions = running->findChild<LocalChatOptions *>();
    ASSERT_TRUE(chatOptions);
    chatOptions->setChatOption(state.currentUserId(), ChatOption::previewVoice, true);
    // Counted here with temp_ messages included, while the wait after sending counts confirmed
    // ones only. With one note before, the second one's temporary copy leaves the later count at
    // 1, and only its confirmation makes it 2.
    const std::size_t notesBefore = [&] {
        std::size_t count = 0;
        if (const auto messages = chatMessagesOf(state, kRecordingBorisChat))
            for (const MessagePtr &m : *messages)
                count += m->type == QLatin1String("p2p_audio");
        return count;
    }();
    // The record button has to take the place of the locked controls again first. Its position is
    // then measured afresh, as it may be another widget now.
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }));
    const QPoint again = person.pointOf(recordButton());
    QTest::mouseMove(handle, again);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, again);
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().isRecording(); }, 10000));
    // The same 110 pixel drag as for the first note; only what happens after the send differs.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(handle, again - QPoint(0, 11 * step));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().recordLocked(); }));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, again - QPoint(0, 110));
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().recordSeconds() >= 1; }, 10000));
    ASSERT_TRUE(processEventsUntil([&] {
        send = input->actionControl();
        return send && send->objectName() == QStringLiteral("locked_record_actions") && send->isVisible();
    }));
    ASSERT_TRUE(person.click(send));
    // The sheet opens in answer to the click, so it is searched for on each poll. Its preview is
    // part of the condition because it is used right after the wait.
    VoicePreviewSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = window.findChild<VoicePreviewSheet *>();
        return sheet && sheet->isVisible() && sheet->preview();
    }, 10000)) << "the locked note did not wait in the preview sheet";
    LocalVoicePreview *preview = sheet->preview();
    ASSERT_TRUE(person.click(preview->playButton()));
    // Either outcome ends the wait, so a recording that cannot be played is reported by the check
    // below with its own message rather than as a timeout.
    ASSERT_TRUE(processEventsUntil([&] { return preview->loaded() || preview->failed(); }, 10000));
    EXPECT_FALSE(preview->failed()) << "the recording did not play in its preview";
    EXPECT_TRUE(preview->slider()->isEnabled()) << "the preview's length is not known";
    person.shoot(QStringLiteral("53_voice_preview"));
    auto *sendFromSheet = sheet->findChild<QAbstractButton *>(QStringLiteral("voice_preview_send"));
    ASSERT_TRUE(sendFromSheet);
    ASSERT_TRUE(person.click(sendFromSheet));
    // Asking for any confirmed voice note would succeed at once, since the first one is already in
    // the chat; the count has to grow beyond what it was.
    ASSERT_TRUE(processEventsUntil([&] {
        std::size_t count = 0;
        if (const auto messages = chatMessagesOf(state, kRecordingBorisChat))
            for (const MessagePtr &m : *messages)
                count += m->type == QLatin1String("p2p_audio") && !m->id.startsWith(u"temp_");
        return count > notesBefore;
    }, 30000)) << "the previewed note was not sent";
    // Switched back so that voice notes recorded later by this account go out without stopping in
    // the sheet.
    chatOptions->setChatOption(state.currentUserId(), ChatOption::previewVoice, false);
    EXPECT_TRUE(processEventsUntil([&] {
        return QDir(state.paths().tempDir()).entryList({QStringLiteral("vl_voice_*")}, QDir::Files).isEmpty();
    })) << "the previewed recording's file was left behind";

    // A tap on the button switches it to round videos.
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }));
    // A plain click is let go before the hold begins to record, and that is what makes it a switch
    // of mode.
    ASSERT_TRUE(person.click(recordButton()));
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().videoNoteMode(); }))
        << "the tap did not switch to round videos";
    // Held: the circle connects to the camera and records while the
    // button stays under the hand; the release sends the note.
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }));
    // Becomes null if the button is destroyed during the hold, so the check before the release can
    // ask about it without touching a dead object.
    const QPointer<SmartRecordActionButton> held = recordButton();
    const QPoint videoAt = person.pointOf(held);
    QTest::mouseMove(handle, videoAt);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, videoAt);
    // The result is kept instead of asserted here, because the mouse button is still down: a
    // failing ASSERT would leave the function before the release. Both findings are asserted once
    // the button is up.
    const bool circleRecording = processEventsUntil(
        [&] {
            const ChatPageRecording &recording = chat->screenState().recording();
            return recording.circleCameraReady() && recording.recordSeconds() >= 2;
        },
        15000);
    if (circleRecording)
        person.shoot(QStringLiteral("53_video_circle"));
    // Has to be read before the release, which ends the recording. Comparing with the current
    // control also catches a button that still exists but has been replaced in the composer.
    const bool stillHeld = held && held->isVisible() && held == recordButton() && held->recording();
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, videoAt);
    ASSERT_TRUE(circleRecording) << "holding the button in round video mode recorded nothing";
    ASSERT_TRUE(stillHeld) << "the held button went away while the round video recorded";
    ASSERT_TRUE(processEventsUntil([&] { return confirmedOfType(state, QLatin1String("p2p_video")) != nullptr; }, 30000))
        << "the round video never reached the server";
    EXPECT_FALSE(chat->screenState().recording().recordingVideoNote());
    const MessagePtr video = confirmedOfType(state, QLatin1String("p2p_video"));
    // Being in the chat's messages is not yet being on screen: the list still has to lay the row
    // out and have it in view, so this is waited for separately.
    EXPECT_TRUE(processEventsUntil([&] { return rowShown(chat, video->id); }, 15000))
        << "the round video is not shown in the chat";
    // Files under either prefix count as leftovers, so both patterns must come up empty.
    EXPECT_TRUE(processEventsUntil([&] {
        return QDir(state.paths().tempDir())
            .entryList({QStringLiteral("vl_circle_*"), QStringLiteral("vl_videonote_*")}, QDir::Files)
            .isEmpty();
    })) << "the round video's files were left behind";
    person.shoot(QStringLiteral("53_video_sent"));

    // Held and dragged up, the round video locks: the release leaves it
    // recording, and the send beside it sends it.
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }));
    // Kept because the lookup for the newest round video would return this one straight away after
    // the second send; only a different id shows that the locked video arrived.
    const QString firstVideo = video->id;
    const QPoint lockAt = person.pointOf(recordButton());
    QTest::mouseMove(handle, lockAt);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, lockAt);
    // Only the start of the recording is awaited here, not the camera. The drag may thus lock the
    // video while the circle is still connecting, and the wait after the release checks that it
    // goes on to record.
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().recordingVideoNote(); }, 15000))
        << "holding the button in round video mode started no recording";
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(handle, lockAt - QPoint(0, 11 * step));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(processEventsUntil([&] { return chat->screenState().recording().recordLocked(); }))
        << "dragging up did not lock the round video";
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, lockAt - QPoint(0, 110));
    // Camera and a full second together: this shows the recording running on with no button held.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const ChatPageRecording &recording = chat->screenState().recording();
            return recording.circleCameraReady() && recording.recordSeconds() >= 1;
        },
        15000))
        << "the locked round video did not go on recording";
    ASSERT_TRUE(chat->screenState().recording().recordingVideoNote()) << "the release ended a locked round video";
    QWidget *videoSend = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        videoSend = input->actionControl();
        return videoSend && videoSend->objectName() == QStringLiteral("locked_record_actions") && videoSend->isVisible();
    })) << "the locked round video offers no send";
    person.shoot(QStringLiteral("53_video_locked"));
    ASSERT_TRUE(person.click(videoSend));
    // The lookup may be null or still give the first video while the second is on its way, and
    // both cases keep the wait going.
    ASSERT_TRUE(processEventsUntil([&] {
        const MessagePtr last = confirmedOfType(state, QLatin1String("p2p_video"));
        return last && last->id != firstVideo;
    }, 30000)) << "the send did not send the locked round video";
    EXPECT_FALSE(chat->screenState().recording().recordingVideoNote());
    person.shoot(QStringLiteral("53_video_locked_sent"));
    // Back to voice notes for whoever comes next.
    ASSERT_TRUE(processEventsUntil([&] { return recordButton() && recordButton()->isVisible(); }));
    // The mode stays with the chat's screen, so without this tap the next hold there would record
    // a video.
    ASSERT_TRUE(person.click(recordButton()));
    EXPECT_TRUE(processEventsUntil([&] { return !chat->screenState().recording().videoNoteMode(); }));
}

} // namespace velmina::testing
