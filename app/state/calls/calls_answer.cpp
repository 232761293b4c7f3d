// Bringing a ringing call to its active stage on both sides: the callee's
// accept and answer, the caller's applied answer, "call_established", the
// duration ticker, the 25 s heartbeat and the ongoing-call notification;
// and the other side's candidates and video state throughout.

#include "state/calls/calls_state.h"

#include "l10n/tr.h"
#include "services/call_services.h"
#include "state/session/session_state.h"
#include "utils/async.h"

#include <stdexcept>

namespace velmina {

namespace {

// A missing value becomes an empty string, so the signal and notification bodies below keep their
// keys with a text value instead of null.
std::string plainText(const std::optional<QString> &text) { return text.value_or(QString()).toStdString(); }

} // namespace

// Accepts for callers with no use for the error text, which is dropped here. Exceptions from the
// accept still pass through.
QCoro::Task<> CallsState::acceptIgnoringAnswer()
{
    const WaitGuard noted = guard();
    auto accepting = acceptIncomingCall();
    co_await noted.waitFor(std::move(accepting));
}

// Accepts the ringing call from the offer stored for it. The result is an error text to show, and
// none means either that the call was answered or that the request was ignored as a duplicate or
// as outdated.
QCoro::Task<std::optional<QString>> CallsState::acceptIncomingCall()
{
    if (m_accepting || m_ending || m_ended)
        co_return std::nullopt;
    // Offer and caller are copied so that they can be compared with the members after the wait. If
    // another call has taken their place by then, this accept must not answer it.
    const std::optional<Json> offer = m_pendingOffer;
    const QString caller = m_peerId.value_or(QString());
    if (!offer || caller.isEmpty())
        co_return l10n::tr(QStringLiteral("Нет входящего звонка"));
    const WaitGuard noted = guard();
    std::exception_ptr error;
    try {
        // An earlier finish may still be closing the media, and its last step can reset the peer,
        // the chat and the offer. Waiting for it before any state is set keeps that reset from
        // wiping the call being accepted.
        auto finishing = awaitPendingCallFinish();
        co_await noted.waitFor(std::move(finishing));
        if (m_accepting || m_ending || m_ended || m_pendingOffer != offer || m_peerId != caller
            || m_phase != CallPhase::incomingRinging)
            co_return std::nullopt;
        // Set with no wait after the checks above, so a second accept that arrives during the
        // answer returns at the first test.
        m_accepting = true;
        m_phase = CallPhase::connecting;
        m_statusText = l10n::tr(QStringLiteral("Соединение..."));
        syncCallSound();
        clearCallNotification();
        state().notifyListeners();
        logCallAction(QStringLiteral("accept callSessionId=%1").arg(m_sessionId.value_or(QString())));
        auto answering = answerAcceptedCall(*offer, caller, m_chatId.value_or(QString()), m_wantsVideo);
        co_await noted.waitFor(std::move(answering));
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        // A stale answer is passed on as it is: it is neither a failure to describe to the user
        // nor a reason for the finish below.
        throw;
    } catch (...) {
        // A catch block cannot contain co_await, so the error is kept and the cleanup runs after
        // the block.
        error = std::current_exception();
    }
    // The failed accept's own call goes, whatever changed meanwhile.
    auto finishing = finishCall(l10n::tr(QStringLiteral("Ошибка принятия звонка")), std::nullopt);
    // With no session named, the finish applies to the session held now. Its error status also
    // makes the action log eligible for upload when the call was not a short one.
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
    co_return describeError(error);
}

// Whether an offer that came with the accept request may take over the state. An idle state takes
// it, even with m_ended still set, because a finish leaves that flag on. A ringing call takes it
// only from the same caller in the same chat, and later phases refuse it.
bool CallsState::canAcceptOffer(const QString &caller, const QString &chatId,
                                const std::optional<QString> &sessionId) const
{
    if (m_accepting || m_ending || isEndedCallSession(sessionId) || !isCurrentCallSession(sessionId))
        return false;
    if (m_phase == CallPhase::idle)
        return true;
    if (m_phase == CallPhase::incomingRinging)
        return m_peerId == caller && m_chatId.value_or(QString()) == chatId;
    return false;
}

// Accepts with an offer handed in by the caller, so it also works when no ringing call is held. It
// fills in the call's fields itself and then joins the same answering path as acceptIncomingCall,
// with the same meaning of the result.
QCoro::Task<std::optional<QString>> CallsState::acceptCallWithOffer(QString callerId, QString chatId, Json offer,
                                                                    std::optional<QString> sessionId, bool video)
{
    const WaitGuard noted = guard();
    if (!m_accepting && !m_ending && !m_ended) {
        auto access = ensureCallMediaAccess(video);
        // A refusal returns its text before any call state is touched, so there is nothing to
        // undo.
        if (std::optional<QString> denied = co_await noted.waitFor(std::move(access)))
            co_return denied;
    }
    if (!canAcceptOffer(callerId, chatId, sessionId))
        co_return std::nullopt;
    std::exception_ptr error;
    try {
        auto finishing = awaitPendingCallFinish();
        co_await noted.waitFor(std::move(finishing));
        // The same test again, because a call may have started, changed or ended during the waits.
        if (!canAcceptOffer(callerId, chatId, sessionId))
            co_return std::nullopt;
        // The previous finish leaves m_ended set. Unless it is cleared here, the ownership check
        // in answerAcceptedCall would fail and the accept would stop silently.
        m_ending = m_ended = m_declining = false;
        m_accepting = true;
        // A non-empty id from the request wins, then the id already held, and only then a new one.
        // With "" requested and "s1" held, the call stays "s1".
        if (sessionId && !sessionId->isEmpty())
            m_sessionId = sessionId;
        else if (!m_sessionId)
            m_sessionId = newCallSessionId(chatId, callerId);
        m_peerId = callerId;
        m_chatId = chatId;
        m_wantsVideo = video;
        m_phase = CallPhase::connecting;
        syncCallSound();
        // Only "sdp" and "type" are kept from the offer. An empty type becomes "offer", and an
        // offer that is not an object gives an empty sdp with that type.
        Json stored = Json::object();
        stored["sdp"] = offer.is_object() ? readText(offer, {"sdp"}).toStdString() : std::string();
        const QString type = offer.is_object() ? readText(offer, {"type"}) : QString();
        stored["type"] = type.isEmpty() ? std::string("offer") : type.toStdString();
        m_pendingOffer = stored;
        auto answering = answerAcceptedCall(stored, callerId, chatId, video);
        co_await noted.waitFor(std::move(answering));
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // The failed accept's own call goes, whatever changed meanwhile.
    auto finishing = finishCall(l10n::tr(QStringLiteral("Ошибка принятия звонка")), std::nullopt);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
    co_return describeError(error);
}

// The part both accepts share: get a live socket, answer through the media, tell the partner,
// enter the active stage. Errors are thrown to the accept, which finishes the call and turns them
// into text. It returns quietly when the call has ended meanwhile.
QCoro::Task<> CallsState::answerAcceptedCall(Json offer, QString caller, QString chatId, bool video)
{
    // Leaving a joined broadcast belongs to the broadcasts, which are not
    // built: none is ever joined here.
    const std::optional<QString> noted = m_sessionId;
    // True while the call being answered is still the one held. Peer and session are compared as
    // well as the flags, since a different call could have begun during a wait.
    const auto owns = [this, noted, caller] {
        return m_phase != CallPhase::idle && !m_ended && !m_ending && m_peerId == caller && m_sessionId == noted;
    };
    // The accept has made the call its own: a switch during its waits ends
    // that call rather than leaving it half-answered, so the waits go on and
    // the switch is told apart after each.
    const WaitGuard accepting = guard();
    auto live = ensureLiveSocket();
    const bool ready = co_await accepting.waitRegardless(WaitGoesOn::OwnCleanup, std::move(live));
    if (!accepting.holds()) {
        // endStaleCall finishes the call and then throws StaleAnswer, so the code below does not
        // run for a session that has changed.
        auto ending = endStaleCall(accepting, noted);
        co_await accepting.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
    }
    // Checked before `ready`, so a call that was ended during the wait does not also report a
    // signaling error.
    if (!owns())
        co_return;
    if (!ready)
        throw std::runtime_error("CALL_SIGNALING_NOT_READY");
    configureCallServices();
    auto answering = m_media.answerCall(noted.value_or(QString()), chatId, video, offer, caller);
    std::exception_ptr failed;
    try {
        co_await accepting.waitRegardless(WaitGoesOn::OwnCleanup, std::move(answering));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // Held back so that the check for a changed session comes first: after a switch the call
        // ends as stale, not with an error text.
        failed = std::current_exception();
    }
    if (!accepting.holds()) {
        auto ending = endStaleCall(accepting, noted);
        co_await accepting.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
    }
    if (failed)
        std::rethrow_exception(failed);
    if (!owns())
        co_return;
    noteMissingCamera(video);
    if (state().socket())
        emitSignal(QStringLiteral("call_established"),
                   Json{{"partnerId", caller.toStdString()}, {"chatId", chatId.toStdString()},
                        {"callSessionId", plainText(m_sessionId)}});
    enterActiveCall(l10n::tr(QStringLiteral("Общение")));
}

// Moves only a call that is still ringing out. A late or repeated confirmation therefore cannot
// take a connected call back to connecting.
void CallsState::onCallAcceptConfirmed(const Json &payload)
{
    const std::optional<QString> sessionId =
        payload.is_object() ? readOptionalText(payload, {"callSessionId"}) : std::nullopt;
    if (!isCurrentCallSession(sessionId))
        return;
    if (m_phase != CallPhase::outgoingRinging)
        return;
    m_phase = CallPhase::connecting;
    m_statusText = l10n::tr(QStringLiteral("Соединение..."));
    syncCallSound();
    state().notifyListeners();
}

// The caller's side: applies the callee's answer to the media and enters the active stage. Answers
// for another call, without an answer object, or arriving while one is being applied are dropped.
QCoro::Task<> CallsState::handleIncomingCallAnswer(Json payload)
{
    if (!payload.is_object() || m_phase == CallPhase::idle || m_ended || m_ending || !m_answerInFlight.expired())
        co_return;
    const std::optional<QString> sessionId = readOptionalText(payload, {"callSessionId"});
    if (!matchesCurrentCall(payload) || !isCurrentCallSession(sessionId))
        co_return;
    const Json *answer = field(payload, "answer");
    if (!answer || !answer->is_object())
        co_return;
    const WaitGuard applied = guard();
    const std::optional<QString> peer = m_peerId;
    const std::optional<QString> noted = m_sessionId;
    const auto owns = [this, peer, noted] {
        return m_phase != CallPhase::idle && !m_ended && !m_ending && m_peerId == peer && m_sessionId == noted;
    };
    // The marker lives in this coroutine and the member only observes it, so it expires on every
    // way out, exceptions included. finishCall also resets the member, so an answer still in
    // progress for an ended call does not block the next call's answer.
    const auto marker = std::make_shared<int>(0);
    m_answerInFlight = marker;
    std::exception_ptr error;
    try {
        auto applying = m_media.handleAnswer(*answer);
        co_await applied.waitFor(std::move(applying));
        // An already established call still has the answer applied, but sends no second
        // "call_established" and does not enter the active stage again.
        if (owns() && !m_established) {
            cancelRingTimeout();
            if (state().socket())
                emitSignal(QStringLiteral("call_established"),
                           Json{{"partnerId", plainText(m_peerId)}, {"chatId", plainText(m_chatId)},
                                {"callSessionId", plainText(m_sessionId)}});
            enterActiveCall(l10n::tr(QStringLiteral("Звонок активен")));
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    // An error of a call that is no longer held is dropped. For an established call it is only
    // logged, and the conversation goes on.
    if (error && owns()) {
        QString kind = QStringLiteral("unknown");
        try {
            // Rethrown only to read its text. Anything not derived from std::exception is logged
            // as "unknown".
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            kind = QString::fromUtf8(e.what());
        } catch (...) {
        }
        logCallAction(QStringLiteral("answer failed: ") + kind);
        if (!m_established) {
            state().pushNotice(l10n::tr(QStringLiteral("Ошибка звонка")));
            // The call that failed is hung up whatever changed meanwhile.
            if (peer && m_chatId) {
                // Passing false for cancel sends "call_hangup" and "/calls/end" instead of the
                // cancel pair, because the partner has already answered.
                auto hangingUp = hangUpCall(noted, false, *m_chatId, m_durationText, QStringLiteral("answer_error"), *peer);
                co_await applied.waitRegardless(WaitGoesOn::OwnCleanup, std::move(hangingUp));
            } else {
                // Without a peer or a chat there is nobody to address, so the call is finished on
                // this device only.
                auto finishing = finishCall(l10n::tr(QStringLiteral("Ошибка звонка")), noted);
                co_await applied.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
            }
        }
    }
}

// A video call without a camera goes on; the user only gets a notice.
void CallsState::noteMissingCamera(bool video)
{
    if (video && m_media.cameraMissing())
        state().pushNotice(l10n::tr(QStringLiteral("Камера недоступна")));
}

// The common entry to the active stage for caller and callee. `status` is shown only if the media
// is already connected; otherwise the call stays in connecting with its own text and "00:00".
void CallsState::enterActiveCall(const QString &status)
{
    cancelRingTimeout();
    // Set even while the media is still connecting. From here on, ending the call counts as
    // hanging up an answered call, not as cancelling a ringing one.
    m_established = true;
    const bool connected = m_media.hasPeerConnection() && m_media.isPeerConnected();
    m_phase = connected ? CallPhase::connected : CallPhase::connecting;
    syncCallSound();
    m_ending = m_ended = m_accepting = m_declining = m_minimized = false;
    m_statusText = connected ? status : l10n::tr(QStringLiteral("Соединение…"));
    // The start is taken once, at the first entry with connected media, so entering again does not
    // restart the duration.
    if (connected && !m_startedAtMicros)
        m_startedAtMicros = clock().nowMicros();
    if (!m_startedAtMicros)
        m_durationText = QStringLiteral("00:00");
    startActiveTimers();
    showOngoingCallNotification();
    state().notifyListeners();
}

void CallsState::showOngoingCallNotification()
{
    if (!m_desktop.showOngoingCall)
        return;
    // The keys in the order the notification's handling reads them.
    Json payload = Json::object();
    payload["kind"] = "call";
    payload["action"] = "active_call";
    payload["from"] = plainText(m_peerId);
    payload["chatId"] = plainText(m_chatId);
    payload["callSessionId"] = plainText(m_sessionId);
    payload["fromName"] = plainText(m_peerName);
    payload["fromAvatar"] = plainText(m_peerAvatar);
    payload["isVideo"] = m_wantsVideo;
    payload["accountId"] = state().currentUserId().toStdString();
    // The fallback covers only a missing name; a name that is present but empty is used as it is.
    const QString name = m_peerName.value_or(QStringLiteral("Velmina"));
    // The start time may still be empty here, when the call is established but its media is not
    // connected yet.
    spawnDetached(m_desktop.showOngoingCall(m_durationText, QString::fromStdString(payload.dump()), m_startedAtMicros,
                                            l10n::trFormat(QStringLiteral("Звонок: {0}"), {name})));
}

// Sends one heartbeat, and only over a connected socket that belongs to the current session, so a
// call is not reported through another account's connection.
void CallsState::sendCallHeartbeat()
{
    VelminaSocket *socket = state().socket();
    if (!isCallActive() || !socket || !socket->isConnected() || !state().session().isSocketForCurrentSession(socket)
        || !m_peerId || !m_chatId)
        return;
    const std::optional<QString> noted = m_sessionId;
    // The answer is only logged, and only into the call of the session that
    // sent the heartbeat.
    const WaitGuard session = guard();
    socket->emit(QStringLiteral("call_heartbeat"),
                 Json{{"to", m_peerId->toStdString()}, {"chatId", m_chatId->toStdString()},
                      {"callSessionId", plainText(noted)}},
                 [this, session, socket, noted](const Json &ack) {
                     // The answer can arrive after the call or the account has changed. The
                     // captured socket is only compared here, never dereferenced, since it may be
                     // gone by then.
                     if (!session.holds() || !isCallActive() || state().socket() != socket || m_sessionId != noted)
                         return;
                     if (ack.is_object()) {
                         const Json *ok = field(ack, "ok");
                         const Json *success = field(ack, "success");
                         // Only an explicit JSON false counts as a refusal: {"success": false} is
                         // logged, while {} or {"ok": 0} is not. A refusal does not end the call.
                         if ((ok && ok->is_boolean() && !ok->get<bool>())
                             || (success && success->is_boolean() && !success->get<bool>()))
                             logCallAction(QStringLiteral("heartbeat not accepted: ") + readText(ack, {"error"}));
                     }
                 });
}

// Routes one of the partner's candidates: kept aside while no call is held, given to the media
// during the matching call, dropped otherwise.
QCoro::Task<> CallsState::handleIncomingIceCandidate(Json payload)
{
    if (!payload.is_object())
        co_return;
    const QString session = readText(payload, {"callSessionId"}).trimmed();
    // A blank id counts as no id, so "  " is treated like a missing key.
    const std::optional<QString> sessionId = session.isEmpty() ? std::nullopt : std::optional(session);
    // Tested before the idle case, so late candidates of an ended call are not stored.
    if (isEndedCallSession(sessionId))
        co_return;
    const Json *candidate = field(payload, "candidate");
    if (!candidate || !candidate->is_object())
        co_return;
    if (m_phase == CallPhase::idle) {
        // Candidates can arrive before the call they belong to is held. They are filed under the
        // own user, sender, chat and session, the same values applyBufferedIce looks them up by.
        m_pendingIce.add(state().currentUserId(), readText(payload, {"from"}), readText(payload, {"chatId"}), sessionId,
                         *candidate);
        co_return;
    }
    if (m_ended || !matchesCurrentCall(payload) || !isCurrentCallSession(sessionId))
        co_return;
    const WaitGuard noted = guard();
    auto adding = m_media.addRemoteCandidate(*candidate);
    co_await noted.waitFor(std::move(adding));
}

// Hands the media the candidates stored while idle. It needs the own user, the peer and the chat
// to be known and does nothing without them.
QCoro::Task<> CallsState::applyBufferedIce()
{
    const QString me = state().currentUserId();
    if (me.isEmpty() || !m_peerId || !m_chatId)
        co_return;
    const WaitGuard handing = guard();
    const QString peer = *m_peerId;
    const std::optional<QString> noted = m_sessionId;
    const std::vector<Json> kept = m_pendingIce.take(me, *m_chatId, peer, noted);
    for (const Json &candidate : kept) {
        // Checked before each candidate, because the call can end or be replaced while the
        // previous one is being added. The rest are then dropped and do not reach another call.
        if (m_phase == CallPhase::idle || m_ended || m_peerId != peer || m_sessionId != noted)
            co_return;
        auto adding = m_media.addRemoteCandidate(candidate);
        co_await handing.waitFor(std::move(adding));
    }
}

void CallsState::onCallVideoState(const Json &payload)
{
    if (!matchesCurrentCall(payload))
        return;
    const Json *enabled = payload.is_object() ? field(payload, "enabled") : nullptr;
    // Anything but the JSON true turns the remote video off, including a missing key or a value
    // such as 1.
    m_media.setRemoteVideoEnabled(enabled && enabled->is_boolean() && enabled->get<bool>());
    state().notifyListeners();
}

} // namespace velmina
