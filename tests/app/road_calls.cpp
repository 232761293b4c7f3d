#include "app/road_calls.h"

#include "app/person_at_window.h"
#include "app/road_boris_device.h"
#include "app/road_support.h"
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
#include "ui/calls/incoming_call_view.h"
#include "ui/calls/minimized_call_bubble.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"

#include <QtCore/QPointer>
#include <QtNetwork/QSslCertificate>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace calls_road {

const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kBorisChatId = QStringLiteral("6650a1f0c0ffee00000000c1");

using BorisDevice = RoadBorisDevice;

CallOverlay *overlayOf(QWidget &window)
{
    auto *app = window.findChild<VelminaApp *>();
    return app ? app->callOverlay() : nullptr;
}

template <typename T>
T *viewOf(QWidget &window)
{
    CallOverlay *overlay = overlayOf(window);
    return overlay ? qobject_cast<T *>(overlay->view()) : nullptr;
}

bool bothConnected(AppState &state, AppState &boris)
{
    return state.calls().callPhase() == CallPhase::connected && boris.calls().callPhase() == CallPhase::connected;
}

} // namespace calls_road


void callsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    if (!systemCallMediaAvailable())
        GTEST_SKIP() << "no WebRTC library on this platform";
    ASSERT_TRUE(calls_road::overlayOf(window)) << "the window has no call overlay";
    calls_road::BorisDevice boris;
    const std::optional<Json> token = postToTestServer(QStringLiteral("/__test/token"), Json{{"userId", calls_road::kBorisId.toStdString()}});
    ASSERT_TRUE(token) << "no token for Boris";
    runTask(boris.state().session().activateAccount(User::make({.id = calls_road::kBorisId}),
                                                    QString::fromStdString((*token)["token"].get<std::string>()),
                                                    QString::fromStdString((*token)["refreshToken"].get<std::string>())));
    spawnDetached(boris.state().session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().session().socketConnectedFlag(); }, 10000))
        << "Boris's device did not connect";
    boris.clock.advance(std::chrono::milliseconds(100));
    runTask(boris.state().chats().refreshChats());

    // Boris calls; the window rings.
    std::optional<std::optional<QString>> started;
    spawnDetached([](AppState &from, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto starting = from.calls().startCall(calls_road::kBorisChatId, QStringLiteral("audio"));
        out = co_await std::move(starting);
    }(boris.state(), started));
    IncomingCallView *incoming = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (incoming = calls_road::viewOf<IncomingCallView>(window)) != nullptr; }, 15000))
        << "no incoming view; Boris's start: " << (started && *started ? started->value().toStdString() : "");
    person.shoot(QStringLiteral("40_call_incoming"));
    ASSERT_TRUE(clickWidget(person, incoming->answerButton(), "the answer button"));
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::bothConnected(state, boris.state()); }, 20000))
        << "the answered call did not connect: " << static_cast<int>(state.calls().callPhase()) << " "
        << static_cast<int>(boris.state().calls().callPhase());
    ActiveCallView *active = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr; }));
    ASSERT_TRUE(processEventsUntil([&] { return active->timeText()->text().contains(QStringLiteral("00:")); }));
    person.shoot(QStringLiteral("41_call_active"));

    // The microphone off and on again: the own audio track follows.
    const auto micTrackOn = [&] {
        const MediaStreamPtr &stream = state.webRtc().localStream();
        return stream && !stream->audioTracks().empty() && stream->audioTracks().front()->enabled();
    };
    ASSERT_TRUE(micTrackOn());
    ASSERT_TRUE(clickWidget(person, active->microphoneButton(), "the microphone"));
    EXPECT_TRUE(processEventsUntil([&] { return state.webRtc().micMuted() && !micTrackOn(); })) << "the click muted nothing";
    EXPECT_TRUE(processEventsUntil([&] { return active->microphoneButton()->accessibleName() == QStringLiteral("Включить микрофон"); }));
    ASSERT_TRUE(clickWidget(person, active->microphoneButton(), "the microphone"));
    EXPECT_TRUE(processEventsUntil([&] { return !state.webRtc().micMuted() && micTrackOn(); }));

    // Minimised to the card and back.
    ASSERT_TRUE(clickWidget(person, active->minimiseButton(), "the minimise button"));
    MinimizedCallBubble *bubble = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (bubble = calls_road::viewOf<MinimizedCallBubble>(window)) != nullptr; }))
        << "minimising showed no card";
    ASSERT_TRUE(processEventsUntil([&] { return bubble->card()->isVisible(); }));
    person.shoot(QStringLiteral("42_call_minimised"));
    ASSERT_TRUE(clickWidget(person, bubble->handle(), "the card's handle"));
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr; }))
        << "the handle did not bring the call back";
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
    ASSERT_TRUE(processEventsUntil([&] { return boris.state().calls().callPhase() == CallPhase::incomingRinging; }, 15000))
        << "the call did not ring on Boris's device: " << state.calls().callStatusText().toStdString();
    EXPECT_EQ(state.calls().callPhase(), CallPhase::outgoingRinging);
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr; }));
    person.shoot(QStringLiteral("43_call_outgoing"));
    ASSERT_EQ(runTask(boris.state().calls().acceptIncomingCall()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::bothConnected(state, boris.state()); }, 20000))
        << "the outgoing call did not connect";
    ASSERT_TRUE(processEventsUntil([&] { return (active = calls_road::viewOf<ActiveCallView>(window)) != nullptr && active->hangUpButton()->isEnabled(); }));
    ASSERT_TRUE(clickWidget(person, active->hangUpButton(), "the hang-up button"));
    EXPECT_TRUE(processEventsUntil([&] {
        return state.calls().callPhase() == CallPhase::idle && boris.state().calls().callPhase() == CallPhase::idle;
    }, 10000));
    ASSERT_TRUE(processEventsUntil([&] { return calls_road::overlayOf(window)->kind() == CallViewKind::none && !state.calls().callFinishing(); }));

    // Back to the chat list, as the next road expects.
    QPointer<ChatDetailScreen> shown(chat);
    if (chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    }
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible() || !chat->backButton()->isVisible(); }));
}

} // namespace velmina::testing
