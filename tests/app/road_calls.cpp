/*
 * Plays one-to-one calls from end to end: the person clicks in the real window, while Boris's
 * device runs in the same process with its own state and clock, and both talk to a test server.
 * The helpers in calls_road find the overlay's current view, sign Boris in, make him call, and
 * read what the server logged or what an output played. The first road runs three calls on one
 * Boris device; between calls it waits until the phases are idle, the finishing work is over and
 * the peer connection is gone. The second road picks a speaker in the settings, then measures one
 * call's sound on it. Steps wait by running the event loop until a condition holds or its time
 * runs out.
 */
#include "app/road_calls.h"

#include "app/person_at_window.h"
#include "app/road_boris_device.h"
#include "app/road_support.h"
#include "api/velmina_socket.h"
#include "support/generated_audio_devices.h"
#include "windows/received_media.h"
#include "services/call_services.h"
#include "services/webrtc_service.h"
#include "startup/velmina_app.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/session/second_device.h"
#include "state/session/session_state.h"
#include "ui/calls/active_call_view.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_overlay.h"
#include "ui/calls/call_video_surface.h"
#include "ui/calls/incoming_call_view.h"
#include "ui/calls/minimized_call_bubble.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_settings_screen.h"

#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtNetwork/QSslCertificate>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace calls_road {

const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
// Serves two ends: his device starts calls in this chat, and the server's log is searched for it,
// so it has to be the same chat that the window opens from its list.
const QString kBorisChatId = QStringLiteral("6650a1f0c0ffee00000000c1");

using BorisDevice = RoadBorisDevice;

// Looks the app up below the window at each call and gives null when there is none, so it can be
// polled.
CallOverlay *overlayOf(QWidget &window)
{
    auto *app = window.findChild<VelminaApp *>();
    return app ? app->callOverlay() : nullptr;
}

// Gives the overlay's current view if it is a T, and null for another kind of view or no view. The
// overlay changes views as a call moves on, so a pointer from here is good for the present stage
// and is asked for again after a step that changes the view.
template <typename T>
T *viewOf(QWidget &window)
{
    CallOverlay *overlay = overlayOf(window);
    return overlay ? qobject_cast<T *>(overlay->view()) : nullptr;
}

// The two devices keep separate phases and may reach connected at different moments, so a call
// counts as connected when both say so.
bool bothConnected(AppState &state, AppState &boris)
{
    return state.calls().callPhase() == CallPhase::connected && boris.calls().callPhase() == CallPhase::connected;
}

// How loud the other party is at this device's output (the tone of the
// test source is at 0.8 of full scale; the output's silence is 0).
double playedAt(AppState &device) { return playedPeakOf(device.webRtc()); }
// Lies between the output's silence (0) and the source's tone (0.8): a sixteenth of the tone is
// enough, so a quieter playback still counts as heard.
constexpr double kHeard = 0.05;

// Whether the test server heard a text sent in Boris's chat that says this.
bool sentInBorisChat(const QString &text)
{
    const std::optional<Json> log = getFromTestServer(QStringLiteral("/__test/socket/events?event=send_message"));
    const Json *events = log ? field(*log, "events") : nullptr;
    // No answer, or an answer without the list, reads as "not sent yet", which lets a caller go on
    // polling.
    if (!events || !events->is_array())
        return false;
    for (const Json &event : *events) {
        // Searches the arguments as dumped JSON text, so the place of the chat's id and of the
        // text inside them does not matter. Both must be in the same event. A text with quotes or
        // backslashes would be escaped by the dump and not be found; plain words are.
        const QString args = QString::fromStdString(event.value("args", Json()).dump());
        if (args.contains(kBorisChatId) && args.contains(text))
            return true;
    }
    return false;
}

// What each end did about the calls, for a call that did not ring.
std::string callsSeen(AppState &anna, AppState &boris)
{
    std::string seen;
    for (auto [who, device] : {std::pair{"her", &anna}, std::pair{"his", &boris}}) {
        // The session's flag and the socket's own state are printed side by side, since a
        // difference between them can explain a call that went nowhere. A device without a socket
        // shows its link as down.
        const VelminaSocket *socket = device->socket();
        seen += std::string("\n") + who + " socket counted " + (device->session().socketConnectedFlag() ? "up" : "down")
            + ", its link " + (socket && socket->isConnected() ? "up" : "down") + ", call phase "
            + std::to_string(static_cast<int>(device->calls().callPhase())) + ", call log:";
        for (const QString &line : device->calls().callActionLog())
            seen += "\n  " + line.toStdString();
    }
    // A zero here also covers a server that did not answer. An offer in the log means the call
    // left his device, which narrows the search to the way from the server to her window.
    const std::optional<Json> offers = getFromTestServer(QStringLiteral("/__test/socket/events?event=call_offer"));
    const Json *events = offers ? field(*offers, "events") : nullptr;
    seen += "\noffers the server heard: " + std::to_string(events && events->is_array() ? events->size() : 0);
    return seen;
}

// Boris's call starts on his device; true once the window rings.
IncomingCallView *ringFromBoris(QWidget &window, AppState &anna, AppState &boris)
{
    // What his device answers when it cannot call, so a call that never
    // rings says why.
    struct Start {
        bool ended = false;
        std::optional<QString> refusal;
    };
    // Shared with the coroutine below, which may still run when this function returns after its
    // wait; the coroutine's own pointer keeps the result alive until then.
    auto start = std::make_shared<Start>();
    // The lambda captures nothing and takes what it needs as parameters: those are copied into the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone once
    // this statement ends.
    spawnDetached([](AppState &from, std::shared_ptr<Start> told) -> QCoro::Task<> {
        auto starting = from.calls().startCall(kBorisChatId, QStringLiteral("audio"));
        told->refusal = co_await std::move(starting);
        told->ended = true;
    }(boris, start));
    IncomingCallView *incoming = nullptr;
    // Stops at a ring or at a refusal, but not when the start merely ends: a start without refusal
    // can end before the window has the incoming view. A refusal saves the rest of the 15 seconds.
    processEventsUntil([&] { return (incoming = viewOf<IncomingCallView>(window)) != nullptr || start->refusal; },
                       15000);
    // Both failures are non-fatal and the function then returns null, so the caller has to assert
    // on the result before it uses the view.
    if (!incoming && start->refusal)
        ADD_FAILURE() << "Boris's device did not call: " << start->refusal->toStdString();
    else if (!incoming)
        ADD_FAILURE() << "his start " << (start->ended ? "ended" : "still ran") << callsSeen(anna, boris);
    return incoming;
}

// Boris's device signed in, connected and with his chats; `ahead`: how far
// his clock runs first (a call's session is named by its caller's time).
// It runs before his socket connects: a jump past the socket's heartbeat
// deadline drops the link, and a call started then waits for it on his
// clock, which stands still.
void signInBoris(BorisDevice &boris, std::chrono::milliseconds ahead)
{
    boris.clock.advance(ahead);
    // The server hands out a token pair for the user's id, so his device gets an account without
    // going through a sign-in form.
    const std::optional<Json> token = postToTestServer(QStringLiteral("/__test/token"), Json{{"userId", kBorisId.toStdString()}});
    // A fatal assertion leaves this function alone, not the road that called it; the roads
    // therefore look at HasFatalFailure right after the call.
    ASSERT_TRUE(token) << "no token for Boris";
    // Has to be finished before the socket is started, as the connection is made for the session's
    // active account.
    runTask(boris.state().session().activateAccount(User::make({.id = kBorisId}),
                                                    QString::fromStdString((*token)["token"].get<std::string>()),
                                                    QString::fromStdString((*token)["refreshToken"].get<std::string>())));
    // Started without waiting for the task itself; the wait below is for the session's flag, with
    // ten seconds as its limit.
    spawnDetached(boris.state().session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().session().socketConnectedFlag(); }, 10000))
        << "Boris's device did not connect";
    runTask(boris.state().chats().refreshChats());
}

} // namespace calls_road


// Needs the window to be running already with its user signed in and Boris's chat in the list.
// ASSERT ends the road where later steps would have nothing to work on; EXPECT records a failure
// and goes on. The calls depend on one another's clean-up, so their order and the waits between
// them matter.
void callsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    if (!systemCallMediaAvailable())
        GTEST_SKIP() << "no WebRTC library on this platform";
    ASSERT_TRUE(calls_road::overlayOf(window)) << "the window has no call overlay";
    calls_road::BorisDevice boris;
    // A small lead is enough for the first call here; the second call moves his clock on by five
    // seconds more so that its session gets another name.
    calls_road::signInBoris(boris, std::chrono::milliseconds(100));
    if (::testing::Test::HasFatalFailure())
        return;

    // Boris calls; declined with a reply typed at once (the field takes the
    // keyboard as it opens) and sent by Enter: his call ends, the reply
    // goes to his chat.
    {
        IncomingCallView *ringing = calls_road::ringFromBoris(window, state, boris.state());
        ASSERT_TRUE(ringing) << "Boris's first call did not ring";
        ASSERT_TRUE(processEventsUntil([&] { return ringing->replyOptionsButton()->isVisible(); }))
            << "no decline with a message in Boris's private chat";
        ASSERT_TRUE(clickWidget(person, ringing->replyOptionsButton(), "Отклонить с сообщением"));
        // Visible is not enough: the text below is typed without a click into the field, so the
        // keys land there only once it has the focus.
        ASSERT_TRUE(processEventsUntil([&] {
            return ringing->replyField()->isVisible() && QApplication::focusWidget() == ringing->replyField();
        })) << "the reply's field did not take the keyboard";
        person.shoot(QStringLiteral("call_decline_with_message"));
        const QString reply = QStringLiteral("Перезвоню после встречи");
        person.type(reply);
        EXPECT_EQ(ringing->replyField()->text(), reply);
        person.press(Qt::Key_Return);
        // The Enter both sends the reply and declines the call, so from here on the incoming view
        // may be gone and is not touched again.
        EXPECT_TRUE(processEventsUntil([&] {
            return state.calls().callPhase() == CallPhase::idle && boris.state().calls().callPhase() == CallPhase::idle;
        }, 10000)) << "the declined call still runs";
        EXPECT_TRUE(processEventsUntil([&] { return calls_road::sentInBorisChat(reply); }, 10000))
            << "the reply did not go to Boris's chat";
        // An idle phase comes before the end of the clean-up. The next call waits for the closed
        // overlay, the finished calls on both devices and the released peer connection, so that it
        // does not start on top of the previous one.
        ASSERT_TRUE(processEventsUntil([&] {
            return calls_road::overlayOf(window)->kind() == CallViewKind::none && !state.calls().callFinishing() &&
                   !boris.state().calls().callFinishing() && !state.webRtc().hasPeerConnection();
        }, 10000));
    }

    // Boris calls again a while later (a call's session is named by its
    // caller's time); the window rings.
    boris.clock.advance(std::chrono::seconds(5));
    // Two levels tell three cases apart: the outer one empty means the start still runs, the inner
    // one empty means it ended without a refusal, and a text in it is the refusal.
    std::optional<std::optional<QString>> started;
    spawnDetached([](AppState &from, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto starting = from.calls().startCall(calls_road::kBorisChatId, QStringLiteral("audio"));
        out = co_await std::move(starting);
    }(boris.state(), started));
    IncomingCallView *incoming = nullptr;
    // Unlike ringFromBoris this wait does not end early on a refusal; the refusal is printed if no
    // view has come after 15 seconds.
    ASSERT_TRUE(processEventsUntil([&] { return (incoming = calls_road::viewOf<IncomingCallView>(window)) != nullptr; }, 15000))
        << "no incoming view; Boris's start: " << (started && *started ? started->value().toStdString() : "");
    person.shoot(QStringLiteral("40_call_incoming"));
    ASSERT_TRUE(clickWidget(person, incoming->answerButton(), "the answer button"));
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::bothConnected(state, boris.state()); }, 20000))
        << "the answered call did not connect: " << static_cast<int>(state.calls().callPhase()) << " "
        << static_cast<int>(boris.state().calls().callPhase());
    ActiveCallView *active = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr; }));
    // Waits for the running duration in place of a status text: "00:03" matches, while "01:00"
    // would not, so the call has to be in its first minute.
    ASSERT_TRUE(processEventsUntil([&] { return active->timeText()->text().contains(QStringLiteral("00:")); }));
    person.shoot(QStringLiteral("41_call_active"));

    // The microphone off and on again: the own audio track follows.
    const auto micTrackOn = [&] {
        // Read anew at each poll. Without a stream or an audio track the answer is "off", which is
        // why the state before the first click is asserted: otherwise a missing track would pass
        // for a muted one.
        const MediaStreamPtr &stream = state.webRtc().localStream();
        return stream && !stream->audioTracks().empty() && stream->audioTracks().front()->enabled();
    };
    ASSERT_TRUE(micTrackOn());
    ASSERT_TRUE(clickWidget(person, active->microphoneButton(), "the microphone"));
    // The service's flag and the track itself are both checked, as the flag alone would not show
    // that the sound has stopped.
    EXPECT_TRUE(processEventsUntil([&] { return state.webRtc().micMuted() && !micTrackOn(); })) << "the click muted nothing";
    // The button's name tells what the next click does, so while muted it offers to turn the
    // microphone on.
    EXPECT_TRUE(processEventsUntil([&] { return active->microphoneButton()->accessibleName() == QStringLiteral("Включить микрофон"); }));
    ASSERT_TRUE(clickWidget(person, active->microphoneButton(), "the microphone"));
    EXPECT_TRUE(processEventsUntil([&] { return !state.webRtc().micMuted() && micTrackOn(); }));

    // Minimised to the card and back.
    ASSERT_TRUE(clickWidget(person, active->minimiseButton(), "the minimise button"));
    MinimizedCallBubble *bubble = nullptr;
    // The card replaces the active view in the overlay, so the old pointer in active is not used
    // again until the handle has brought a new view.
    ASSERT_TRUE(processEventsUntil([&] { return (bubble = calls_road::viewOf<MinimizedCallBubble>(window)) != nullptr; }))
        << "minimising showed no card";
    ASSERT_TRUE(processEventsUntil([&] { return bubble->card()->isVisible(); }));
    person.shoot(QStringLiteral("42_call_minimised"));
    ASSERT_TRUE(clickWidget(person, bubble->handle(), "the card's handle"));
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr; }))
        << "the handle did not bring the call back";
    // Minimising and restoring change the view alone; the call has to be connected all the while.
    EXPECT_EQ(state.calls().callPhase(), CallPhase::connected);

    // Hung up from the window: both devices are idle.
    ASSERT_TRUE(clickWidget(person, active->hangUpButton(), "the hang-up button"));
    EXPECT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::idle && boris.state().calls().callPhase() == CallPhase::idle;
    }, 10000)) << "the hang-up left a call";
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::overlayOf(window)->kind() == CallViewKind::none; }));
    ASSERT_TRUE(processEventsUntil([&] { return !state.calls().callFinishing() && !state.webRtc().hasPeerConnection(); }));

    // An outgoing call from Boris's chat's header.
    ChatDetailScreen *chat = openChatFromList(person, window, calls_road::kBorisChatId);
    ASSERT_TRUE(chat);
    QToolButton *call = chat->header()->callButton();
    ASSERT_TRUE(processEventsUntil([&] { return call->isVisible(); })) << "Boris's chat offers no call";
    ASSERT_TRUE(clickWidget(person, call, "the header's call button"));
    // Waits on his state, not on her window: her own ringing phase would not prove that the offer
    // arrived at his device.
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().calls().callPhase() == CallPhase::incomingRinging; }, 15000))
        << "the call did not ring on Boris's device: " << state.calls().callStatusText().toStdString();
    EXPECT_EQ(state.calls().callPhase(), CallPhase::outgoingRinging);
    // The caller sees the active view while it still rings, whereas the one called sees the
    // incoming view first.
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr; }));
    person.shoot(QStringLiteral("43_call_outgoing"));
    // Boris's page: his own overlay over his own state, as his window shows it.
    // It stands beside the window and never takes its keyboard.
    QWidget borisPage;
    // Has to be set before show(), because it decides whether showing the page activates it.
    borisPage.setAttribute(Qt::WA_ShowWithoutActivating);
    borisPage.resize(480, 760);
    // Child of a page that is itself on the stack: declared after the page, it is destroyed first
    // and leaves its parent, so the page does not delete it a second time.
    CallOverlay borisOverlay({.state = boris.state(), .clock = boris.clock}, &borisPage);
    borisPage.show();
    // An empty result means that accepting was not refused; a text would be the reason.
    ASSERT_EQ(runTask(boris.state().calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::bothConnected(state, boris.state()); }, 20000))
        << "the outgoing call did not connect";
    // The view is fetched again, as connecting may have replaced it, and the enabled hang-up
    // button shows that it is ready for clicks.
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr && active->hangUpButton()->isEnabled(); }));

    // Boris hears her: the tone at his output, above silence.
    EXPECT_TRUE(processEventsUntil([&] { return calls_road::playedAt(boris.state()) > calls_road::kHeard; }, 15000))
        << "her tone is at " << calls_road::playedAt(boris.state()) << " at Boris's output ("
        << (boris.state().webRtc().remoteStream() && !boris.state().webRtc().remoteStream()->audioTracks().empty()
                ? boris.state().webRtc().remoteStream()->audioTracks().front()->buffersReceived()
                : -1)
        << " buffers of hers came), his at " << calls_road::playedAt(state) << " at hers";

    // Anna turns her camera on; Boris's page shows her video.
    ASSERT_TRUE(clickWidget(person, active->cameraButton(), "the camera"));
    ASSERT_TRUE(processEventsUntil([&] { return state.webRtc().videoEnabled(); }, 15000)) << "the camera did not start";
    ActiveCallView *borisView = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        // His clock stands still unless it is moved, and his page draws by that clock. One frame
        // interval per poll gives the video surface a chance to show the next frame; without it
        // the wait would run out.
        boris.clock.advance(CallVideoSurface::kFrameInterval);
        borisView = qobject_cast<ActiveCallView *>(borisOverlay.view());
        // A visible surface could still be blank; a frame that is not null shows that her picture
        // came through the connection.
        return borisView && borisView->remoteVideo()->isVisible() && !borisView->remoteVideo()->shownFrame().isNull();
    }, 20000)) << "Boris's page shows no video of hers";
    person.shoot(QStringLiteral("call_video_sent"));

    // Boris hangs up; Anna's overlay closes.
    runTask(boris.state().calls().endCallFromScreen());
    EXPECT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::idle && boris.state().calls().callPhase() == CallPhase::idle;
    }, 10000)) << "Boris's hang-up left a call";
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::overlayOf(window)->kind() == CallViewKind::none && !state.calls().callFinishing(); }))
        << "Boris hung up and Anna's overlay stayed";
    // Both ends have to be done before the road ends: his device and page are local objects and go
    // away with it.
    ASSERT_TRUE(processEventsUntil([&] { return !state.webRtc().hasPeerConnection() && !boris.state().calls().callFinishing(); }));
    borisPage.hide();
    // Asked for after his page is hidden, since the steps that follow type and click in this
    // window.
    window.windowHandle()->requestActivate();
    EXPECT_TRUE(processEventsUntil([&] { return window.isActiveWindow(); })) << "the window did not get its keyboard back";

    // Back to the chat list, as the next road expects.
    QPointer<ChatDetailScreen> shown(chat);
    // The back button is hidden where the list stands beside the chat; then there is nothing to
    // leave.
    if (chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    }
    // Leaving may delete the screen, hide it or just take its back button away. The guarded
    // pointer is asked first, so a deleted chat ends the test before chat is used.
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible() || !chat->backButton()->isVisible(); }));
}


void chosenSpeakerRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // The devices are offered before the settings open, and not at all without the media library,
    // as the second call is reached only if the first gives true.
    if (!systemCallMediaAvailable() || !offerGeneratedAudioDevices())
        GTEST_SKIP() << "no call media library to offer devices to";
    // "Оформление" → "Динамик" → the generated speaker, by clicks.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Оформление")));
    ChatSettingsScreen *settings = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (settings = visibleOne<ChatSettingsScreen>(window)) != nullptr; }))
        << "Оформление opened no chat settings page";
    QWidget *speakerRow = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (speakerRow = settings->part(QStringLiteral("chat-settings-speaker"))) != nullptr; }));
    ASSERT_TRUE(clickWidget(person, speakerRow, "\"Динамик\""));
    QWidget *offered = nullptr;
    // The rows are searched anew at each poll, because the sheet may fill its list after it has
    // opened. Rows are told apart by their device id, not by their text.
    ASSERT_TRUE(processEventsUntil([&] {
        if (auto *sheet = visibleOne<AudioDeviceSheet>(window))
            for (QWidget *row : sheet->findChildren<QWidget *>(QStringLiteral("audio-device")))
                if (row->property("deviceId").toString() == kGeneratedSpeaker)
                    offered = row;
        return offered != nullptr;
    })) << "the speaker's sheet does not offer the generated speaker";
    person.shoot(QStringLiteral("call_speaker_sheet"));
    ASSERT_TRUE(clickWidget(person, offered, "the generated speaker"));
    // The choice has to be in the call service and the page done saving before the road leaves it.
    ASSERT_TRUE(processEventsUntil([&] { return state.webRtc().preferredOutputDevice == kGeneratedSpeaker && !settings->isSaving(); }))
        << "the chosen speaker did not reach the calls";
    ASSERT_TRUE(leaveAppearanceSettings(person, window));

    // His call's session is named by his clock: minutes past the other
    // roads' calls of his.
    calls_road::BorisDevice boris;
    calls_road::signInBoris(boris, std::chrono::minutes(7));
    if (::testing::Test::HasFatalFailure())
        return;

    // Boris calls, she answers by a click: his tone plays on the chosen speaker.
    const long long loudBefore = generatedSpeakerLoudBuffers();
    IncomingCallView *incoming = calls_road::ringFromBoris(window, state, boris.state());
    ASSERT_TRUE(incoming) << "Boris's call did not ring";
    ASSERT_TRUE(clickWidget(person, incoming->answerButton(), "the answer button"));
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::bothConnected(state, boris.state()); }, 20000))
        << "the answered call did not connect";
    // Compares with the count taken before the call, so earlier sound does not help: from 130, a
    // count of 151 passes (21) and 150 does not (20). More than twenty loud buffers rules out a
    // single click or pop.
    EXPECT_TRUE(processEventsUntil([&] { return generatedSpeakerLoudBuffers() - loudBefore > 20; }, 15000))
        << "the chosen speaker played " << generatedSpeakerLoudBuffers() - loudBefore << " loud buffers; her output at "
        << calls_road::playedAt(state);
    // This notice tells that the call fell back to the default device, so its absence belongs to
    // the proof that the chosen speaker was in use.
    EXPECT_FALSE(state.notices().contains(QStringLiteral("Выбранный динамик не найден: звонок звучит на устройстве по умолчанию")));

    ActiveCallView *active = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr && active->hangUpButton()->isEnabled(); }));
    ASSERT_TRUE(clickWidget(person, active->hangUpButton(), "the hang-up button"));
    // All the conditions are in one wait: both ends idle, her call finished and her peer
    // connection released, so nothing of this call is left for what runs next.
    EXPECT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::idle && boris.state().calls().callPhase() == CallPhase::idle
            && !state.calls().callFinishing() && !state.webRtc().hasPeerConnection();
    }, 10000)) << "the hang-up left a call";
}

} // namespace velmina::testing
