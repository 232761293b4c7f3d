/*
 * Chooses the view for a one-to-one call, places it and limits which input it takes.
 * AppState::changed leads to sync(), which reduces the calls state to a small selection, derives
 * the screen controls and a view key from it, and replaces the view only when that key changes;
 * the old and new views then cross-fade through FadeDriver. placeView() and updateMask() follow
 * with geometry and input area. callUiSnapshot() gives a view the values it compares before it
 * rebuilds itself. The state and the clock are held by reference and have to outlive the overlay.
 */
#include "ui/calls/call_overlay.h"

#include "channel/encodable_value.h"
#include "channel/method_channel.h"
#include "services/webrtc_service.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "ui/calls/active_call_view.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/incoming_call_view.h"
#include "ui/calls/minimized_call_bubble.h"
#include "ui/widgets/network_picture_source.h"

#include <QtCore/QEvent>
#include <QtGui/QRegion>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <cmath>

namespace velmina {

namespace {

// Renderers and their sources enter the snapshot by address, so an exchanged object shows up as a
// difference without being looked into.
quintptr identity(const void *pointer)
{
    return reinterpret_cast<quintptr>(pointer);
}

// An absent text becomes an invalid QVariant, which differs from a present but empty one.
// IncomingCallView::rebuild() tests isValid() to tell whether there is an avatar.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// One opacity change over a duration on the clock: the view fades in or
// out and, faded out, is deleted. The driver lives on the view and goes
// with it, or by itself once done (never from inside its own tick).
class FadeDriver final : public QObject {
public:
    // The view is the QObject parent, so deleting the view early also deletes the driver and its
    // timer, whose callback uses both. setGraphicsEffect() hands the effect to the view and
    // deletes the one set before.
    FadeDriver(QWidget *view, Clock &clock, Duration duration, bool in)
        : QObject(view)
        , m_view(view)
        , m_clock(clock)
        , m_start(clock.monotonic())
        , m_duration(duration)
        , m_in(in)
        , m_effect(new QGraphicsOpacityEffect(view))
    {
        m_effect->setOpacity(in ? 0.0 : 1.0);
        view->setGraphicsEffect(m_effect);
        m_timer = clock.repeating(std::chrono::milliseconds(16), [this] { tick(); });
    }

private:
    void tick()
    {
        // deleteLater() waits for the event loop, so the timer may tick again between finish() and
        // the deletion.
        if (m_done)
            return;
        // A view that fades out while it still fades in takes a new
        // effect: this one went with the old one.
        if (!m_effect || m_view->graphicsEffect() != m_effect) {
            finish();
            return;
        }
        // Progress follows the clock, not the number of ticks, so a late tick jumps ahead instead
        // of stretching the fade. With 260 ms, a tick at 65 ms gives t = 0.25: the incoming view
        // has opacity 1 - 0.75^3, about 0.58, the outgoing one 1 - 0.25^3, about 0.98.
        const double t = std::clamp(std::chrono::duration<double>(m_clock.monotonic() - m_start).count() /
                                        std::chrono::duration<double>(m_duration).count(),
                                    0.0, 1.0);
        // The incoming view eases out, the outgoing one eases in.
        const double eased = m_in ? 1 - std::pow(1 - t, 3) : t * t * t;
        m_effect->setOpacity(m_in ? eased : 1 - eased);
        if (t < 1)
            return;
        // Dropping the effect lets the faded-in view paint directly again instead of through an
        // offscreen image. A faded-out view takes this driver with it, being its parent.
        if (m_in)
            m_view->setGraphicsEffect(nullptr);
        else
            m_view->deleteLater();
        finish();
    }
    void finish()
    {
        m_done = true;
        deleteLater();
    }

    QWidget *m_view;
    Clock &m_clock;
    Duration m_start;
    Duration m_duration;
    bool m_in;
    bool m_done = false;
    // Turns null when the view deletes the effect for a newer one; tick() checks this before it
    // writes an opacity.
    QPointer<QGraphicsOpacityEffect> m_effect;
    Timer m_timer;
};

// A duration of zero is settled here: an incoming view simply stays as it is, an outgoing one is
// deleted. FadeDriver divides by the duration, so it must only get one above zero.
void fade(QWidget *view, Clock &clock, Duration duration, bool in)
{
    if (duration <= Duration::zero()) {
        if (!in)
            view->deleteLater();
        return;
    }
    new FadeDriver(view, clock, duration, in);
}

} // namespace

// The values are compared and also read by position: IncomingCallView takes the avatar from index
// 5, so a value inserted before it would shift that read. Without a peer the avatar is looked up
// with an empty id, and a missing round trip is stored as an invalid QVariant.
CallUiSnapshot callUiSnapshot(AppState &state, const CallVideoRenderers &renderers)
{
    const CallsState &calls = state.calls();
    const CallMedia &media = calls.media();
    const VideoRenderer *local = renderers.local;
    const VideoRenderer *remote = renderers.remote;
    const std::optional<QString> peer = calls.callPeerId();
    return CallUiSnapshot{
        optionalText(calls.callSessionId()),
        static_cast<int>(calls.callPhase()),
        calls.isCallMinimized(),
        optionalText(peer),
        optionalText(calls.callPeerName()),
        optionalText(state.chats().userAvatarUrl(peer.value_or(QString()), calls.callPeerAvatar())),
        calls.isCallActionBusy(),
        calls.areCallControlsLocked(),
        calls.canHangUpCall(),
        callShowsDuration(calls.callPhase()),
        calls.callStatusText(),
        calls.callWantsVideo(),
        identity(local),
        identity(local ? local->source().get() : nullptr),
        identity(remote),
        identity(remote ? remote->source().get() : nullptr),
        media.videoEnabled(),
        media.remoteVideoEnabled(),
        media.micMuted(),
        media.hasExternalAudioDevice(),
        media.speakerphoneOn(),
        media.isSpeakerphoneSwitching(),
        media.qualityLevel(),
        media.roundTripMs() ? QVariant(*media.roundTripMs()) : QVariant(),
    };
}

CallOverlaySelection callOverlaySelection(const AppState &state)
{
    const CallsState &calls = state.calls();
    return {.hasExternalAudioDevice = calls.callHasExternalAudioDevice(),
            .minimized = calls.isCallMinimized(),
            .phase = calls.callPhase(),
            .sessionId = calls.callSessionId(),
            .speakerphoneOn = calls.isCallSpeakerphoneOn(),
            .wantsVideo = calls.callWantsVideo()};
}

// The order of the tests decides: idle wins over a minimised mark, and a minimised call gets the
// bubble even while it rings. For session "s1", answering changes the key from "inc-s1" to
// "act-s1" and so the view, while going from connecting to connected keeps "act-s1".
CallViewChoice chooseCallView(const CallOverlaySelection &selection)
{
    const QString session = selection.sessionId.value_or(QStringLiteral("none"));
    if (selection.phase == CallPhase::idle)
        return {CallViewKind::none, QStringLiteral("idle")};
    if (selection.minimized)
        return {CallViewKind::minimized, QStringLiteral("min-") + session};
    if (selection.phase == CallPhase::incomingRinging)
        return {CallViewKind::incoming, QStringLiteral("inc-") + session};
    return {CallViewKind::active, QStringLiteral("act-") + session};
}

// At most one of the two is wanted, since the video wish decides between them. A connected audio
// call on the earpiece wants the proximity sensor; switching to the speakerphone or a headset
// leaves neither. A call still ringing here wants nothing, as its phase is not among those listed.
CallScreenControls wantedScreenControls(const CallOverlaySelection &selection)
{
    const CallPhase phase = selection.phase;
    const bool inCall = phase == CallPhase::outgoingRinging || phase == CallPhase::connecting ||
                        phase == CallPhase::connected || phase == CallPhase::reconnecting ||
                        phase == CallPhase::minimized;
    return {.proximityMonitoring =
                inCall && !selection.wantsVideo && !selection.speakerphoneOn && !selection.hasExternalAudioDevice,
            .keepScreenOn = inCall && selection.wantsVideo};
}

CallOverlay::CallOverlay(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_context{.state = m_deps.state, .clock = m_deps.clock, .performance = m_deps.performance, .renderers = {}, .pictures = nullptr}
{
    setObjectName(QStringLiteral("call-overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_deps.messenger)
        m_channel = std::make_unique<channel::MethodChannel>(*m_deps.messenger, kChannel);
    AppState &state = m_deps.state;
    // The renderers are handed on as a function, so each snapshot asks for the current ones
    // instead of keeping pointers from the start.
    m_context.renderers = m_deps.renderers ? m_deps.renderers : [&state] {
        return CallVideoRenderers{&state.webRtc().localRenderer(), &state.webRtc().remoteRenderer()};
    };
    // Avatars through the app's picture source: the token goes only to the
    // service's own origin.
    m_pictures = NetworkPictureSource::forAccount(state, this);
    m_context.pictures = m_pictures;
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // m_selection is still empty, so this first sync() always runs through and sets the input
    // attribute and mask before the overlay is shown on top of its siblings.
    connect(&state, &AppState::changed, this, &CallOverlay::sync);
    sync();
    show();
    raise();
}

CallOverlay::~CallOverlay()
{
    // Disconnected first, so that no state change can reach sync() while the members are being
    // destroyed. The channel still exists in this body, which is why the last sends can go out
    // from here.
    disconnect(&m_deps.state, nullptr, this, nullptr);
    // The window goes: the platform is asked to stop what it was asked for.
    if (m_controls.proximityMonitoring)
        send("setProximityMonitoring", false);
    if (m_controls.keepScreenOn)
        send("setKeepScreenOn", false);
}

bool CallOverlay::passesThrough(QPoint point) const
{
    if (testAttribute(Qt::WA_TransparentForMouseEvents) || !isVisible())
        return true;
    // An empty mask means that none is set and the whole overlay takes input. With the bubble's
    // mask, a point outside its card passes through.
    return !mask().isEmpty() && !mask().contains(point);
}

bool CallOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The parent does not resize the overlay by itself, so its size is copied here; the event is
    // only watched and goes on to the parent.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CallOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeView();
}

void CallOverlay::sync()
{
    const CallOverlaySelection selection = callOverlaySelection(m_deps.state);
    // AppState::changed also comes for changes that do not concern the overlay; an equal selection
    // ends here without touching the view.
    if (m_selection && *m_selection == selection)
        return;
    m_selection = selection;
    ++m_rebuilds;
    applyScreenControls(wantedScreenControls(selection));
    const CallViewChoice choice = chooseCallView(selection);
    // Idle: nothing is taken from the page below from this moment on, also
    // while the last view fades.
    setAttribute(Qt::WA_TransparentForMouseEvents, choice.kind == CallViewKind::none);
    // The selection changed but not the view, as when the speakerphone is switched on during
    // "act-s1". The present view stays, with its own state; if it has been deleted meanwhile,
    // m_view is null and a new one is made below.
    if (choice.key == m_choice.key && (m_view || choice.kind == CallViewKind::none)) {
        m_choice = choice;
        updateMask();
        return;
    }
    m_choice = choice;
    const Duration duration = reducedMotionDuration(this, kFade);
    if (m_view) {
        // m_view is cleared before the fade, so placeView() and updateMask() no longer touch the
        // old view, and clicks during its fade do not land on it.
        QWidget *old = m_view;
        m_view = nullptr;
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        fade(old, m_deps.clock, duration, false);
    }
    QWidget *view = nullptr;
    switch (choice.kind) {
    case CallViewKind::none: break;
    case CallViewKind::incoming: view = new IncomingCallView(m_context, this); break;
    case CallViewKind::active: view = new ActiveCallView(m_context, this); break;
    case CallViewKind::minimized: {
        auto *bubble = new MinimizedCallBubble(m_context, this);
        // The mask also clips painting, so it has to follow the card while the bubble moves.
        connect(bubble, &MinimizedCallBubble::moved, this, &CallOverlay::updateMask);
        view = bubble;
        break;
    }
    }
    if (view) {
        view->setObjectName(choice.key);
        // m_view is set before placeView(), which works on it, and the geometry is set before the
        // view is shown. raise() puts it above the one still fading out.
        m_view = view;
        placeView();
        view->show();
        view->raise();
        fade(view, m_deps.clock, duration, true);
    }
    updateMask();
}

void CallOverlay::placeView()
{
    if (m_view)
        m_view->setGeometry(rect());
    updateMask();
}

// Called after a change of view, a resize and each move of the bubble. Without a view the cast
// gives null and the mask is cleared; a bubble in its compact form goes unmasked as well.
void CallOverlay::updateMask()
{
    // The bubble takes only its own card; the other views the window.
    auto *bubble = qobject_cast<MinimizedCallBubble *>(m_view.data());
    if (bubble && !bubble->compactForm())
        setMask(QRegion(bubble->cardRect()));
    else
        clearMask();
}

// m_controls holds what was asked for last, so only a change is sent. Minimising a video call
// changes the selection, for example, but keepScreenOn stays true and nothing goes out.
void CallOverlay::applyScreenControls(const CallScreenControls &wanted)
{
    if (wanted.proximityMonitoring != m_controls.proximityMonitoring) {
        m_controls.proximityMonitoring = wanted.proximityMonitoring;
        send("setProximityMonitoring", wanted.proximityMonitoring);
    }
    if (wanted.keepScreenOn != m_controls.keepScreenOn) {
        m_controls.keepScreenOn = wanted.keepScreenOn;
        send("setKeepScreenOn", wanted.keepScreenOn);
    }
}

void CallOverlay::send(const char *method, bool enabled)
{
    // Not awaited: a host without a handler answers "not implemented",
    // and nothing follows from it.
    if (m_channel)
        m_channel->invokeMethod(method, channel::EncodableValue(channel::EncodableMap{{std::string("enabled"), enabled}}));
}

} // namespace velmina
