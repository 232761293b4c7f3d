// Incoming offers: a new call rings, the same offer twice rings once, a
// renegotiation goes to the media, and an offer for another call while one
// runs is refused as busy. Also the 45 s ring time-out of both directions,
// the accept chosen in a notification before its offer, and the decline
// with a message.

#include "state/calls/calls_state.h"

#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/sending/sending_state.h"
#include "state/session/session_state.h"
#include "utils/async.h"

namespace velmina {

namespace {

// Carries an offer from its arrival to the accept, the decline or the time-out, moving m_phase
// from idle to incomingRinging. The phase, caller, chat and session id decide whether it is
// merged, renegotiated, rung or refused. Ringing writes the shared call fields before its first
// wait and compares them again once the buffered candidates are applied, since the call may have
// changed meanwhile. An early accept waits in m_pendingAccept for a matching offer, and the ring
// timer remembers the session it was started for.
std::optional<QString> trimmedSession(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::string plain(const std::optional<QString> &text) { return text.value_or(QString()).toStdString(); }

} // namespace

// Connecting counts too, so an offer repeated just after the accept is merged and not refused as
// busy. A missing chat id is compared as empty text, so nullopt matches "".
bool CallsState::isCurrentIncomingCall(const QString &caller, const QString &chatId) const
{
    return (m_phase == CallPhase::incomingRinging || m_phase == CallPhase::connecting) && m_peerId == caller
        && m_chatId.value_or(QString()) == chatId;
}

// Only a missing, empty or "m-" id gives way to the given one. With "m-17" held, "abc" is adopted;
// with "abc" held, a later "xyz" is ignored.
void CallsState::adoptCallSessionId(const std::optional<QString> &sessionId)
{
    const QString given = sessionId.value_or(QString()).trimmed();
    if (given.isEmpty())
        return;
    if (!m_sessionId || m_sessionId->isEmpty() || m_sessionId->startsWith(QLatin1String("m-")))
        m_sessionId = given;
}

// The order of the tests matters: offers of ended sessions are dropped first, so a late copy does
// not ring again, and a repeat of the current incoming call is merged before the busy refusal,
// which would otherwise reject the very call that is ringing.
void CallsState::handleIncomingCallOffer(const Json &payload)
{
    if (!payload.is_object())
        return;
    const Json *offerField = field(payload, "offer");
    const QString caller = readText(payload, {"from"});
    const std::optional<QString> sessionId = trimmedSession(readText(payload, {"callSessionId"}));
    const QString chatId = readText(payload, {"chatId"});
    if (isEndedCallSession(sessionId))
        return;
    if (!offerField || !offerField->is_object() || caller.isEmpty())
        return;
    const Json offer = *offerField;
    const bool video = readFlag(payload, {"isVideo"});
    const bool renegotiation = readFlag(payload, {"isRenegotiation"});
    // The id has to be present: without that test an offer with no id would match a call with no
    // id.
    const bool sameSession = sessionId && m_sessionId == sessionId;
    if (m_phase != CallPhase::idle && isCurrentIncomingCall(caller, chatId)) {
        adoptCallSessionId(sessionId);
        // Only a ringing call takes the newer offer; once connecting, the pending offer and the
        // video wish stay as they are.
        if (m_phase == CallPhase::incomingRinging) {
            m_pendingOffer = offer;
            m_wantsVideo = video;
            state().notifyListeners();
        }
        logCallAction(QStringLiteral("merged duplicate incoming offer from=%1 chatId=%2 callSessionId=%3")
                          .arg(caller, chatId, sessionId.value_or(QString())));
        spawnDetached(applyBufferedIce());
        return;
    }
    if (m_phase == CallPhase::idle || sameSession) {
        // During a call, an offer of the same session that is not marked as a renegotiation
        // matches neither branch and is dropped without a refusal.
        if (renegotiation)
            spawnDetached(renegotiate(caller, sessionId, chatId, offer, video));
        else if (m_phase == CallPhase::idle)
            spawnDetached(ringNewCall(payload, caller, sessionId, chatId, offer, video));
        return;
    }
    rejectBusyOffer(chatId, caller, sessionId);
}

// Parameters are taken by value because the coroutine is detached and lives on past the caller's
// locals. Missing ids fall back to those of the current call, and an offer without video does not
// clear m_wantsVideo.
QCoro::Task<> CallsState::renegotiate(QString caller, std::optional<QString> sessionId, QString chatId, Json offer,
                                      bool video)
{
    if (video)
        m_wantsVideo = true;
    // Read before the media handle the offer, so that video already on stays on: on before with
    // video false gives true, off before with video false gives false.
    const bool remoteWasOn = m_media.remoteVideoEnabled();
    const WaitGuard noted = guard();
    try {
        auto applying = m_media.handleRenegotiationOffer(sessionId.value_or(m_sessionId.value_or(QString())),
                                                         chatId.isEmpty() ? m_chatId.value_or(QString()) : chatId,
                                                         caller, video, offer);
        co_await noted.waitFor(std::move(applying));
        m_media.setRemoteVideoEnabled(remoteWasOn || video);
    } catch (...) {
        // The call goes on with its old description (a late answer changes
        // nothing either).
    }
}

// The fields and the phase are written before the first co_await, so a second offer that arrives
// during the waits finds the call ringing and is merged or refused, not rung over it.
QCoro::Task<> CallsState::ringNewCall(Json payload, QString caller, std::optional<QString> sessionId, QString chatId,
                                      Json offer, bool video)
{
    const WaitGuard noted = guard();
    m_sessionId = sessionId;
    // Flags left from the previous call would make the new one look ended or already answered.
    m_ending = m_ended = m_accepting = m_declining = false;
    m_peerId = caller;
    m_chatId = field(payload, "chatId") ? std::optional(chatId) : std::nullopt;
    const UserPtr contact = state().contacts().contactById(caller);
    // Names from the wire are shown as plain text, never as markup.
    const QString fromName = readText(payload, {"fromName"});
    const std::optional<QString> fromAvatar = readOptionalText(payload, {"fromAvatar"});
    m_peerName = contact ? contact->username
                         : (fromName.isEmpty() ? l10n::tr(QStringLiteral("Входящий звонок")) : fromName);
    m_peerAvatar = contact ? contact->avatar : fromAvatar;
    m_wantsVideo = video;
    m_statusText = video ? l10n::tr(QStringLiteral("Входящий видеозвонок")) : l10n::tr(QStringLiteral("Входящий звонок"));
    m_pendingOffer = offer;
    m_established = false;
    m_startedAtMicros.reset();
    // Fetched ahead, so that an accept finds it cached.
    spawnDetached(prefetchIceConfiguration());
    m_phase = CallPhase::incomingRinging;
    m_minimized = false;
    syncCallSound();
    state().notifyListeners();
    startRingTimeout(false);
    logCallAction(QStringLiteral("incoming offer from=%1 chatId=%2 callSessionId=%3")
                      .arg(caller, chatId, sessionId.value_or(QString())));

    auto buffered = applyBufferedIce();
    co_await noted.waitFor(std::move(buffered));
    // The call may have ended or been replaced during the wait; going on would accept or announce
    // the wrong one.
    if (m_phase == CallPhase::idle || m_ended || m_peerId != caller || m_sessionId != sessionId)
        co_return;
    // Uses up an accept chosen before the offer came. It is reset first, so that it cannot answer
    // a later call too, and the return keeps a call already being accepted from being announced.
    if (m_pendingAccept
        && m_pendingAccept->matches(clock(), state().currentUserId(), m_sessionId, m_chatId.value_or(QString()), caller)) {
        m_pendingAccept.reset();
        spawnDetached(acceptIgnoringAnswer());
        co_return;
    }
    bool fullScreen = false;
    // Without this hook fullScreen stays false, and the window is brought up instead of a notice.
    if (m_desktop.isFullScreenBusy) {
        auto asking = m_desktop.isFullScreenBusy();
        fullScreen = co_await noted.waitFor(std::move(asking));
    }
    if (fullScreen && m_desktop.showIncomingCall) {
        // The keys in the order the notification's handling reads them.
        Json notice = Json::object();
        notice["kind"] = "call";
        notice["from"] = caller.toStdString();
        notice["chatId"] = chatId.toStdString();
        notice["isVideo"] = video;
        notice["offer"] = offer;
        notice["fromName"] = plain(m_peerName);
        notice["fromAvatar"] = plain(m_peerAvatar);
        notice["callSessionId"] = plain(sessionId);
        notice["accountId"] = state().currentUserId().toStdString();
        const QString name = m_peerName.value_or(QStringLiteral("Velmina"));
        spawnDetached(m_desktop.showIncomingCall(video ? l10n::tr(QStringLiteral("Видео")) : l10n::tr(QStringLiteral("Аудио")),
                                                 QString::fromStdString(notice.dump()),
                                                 l10n::trFormat(QStringLiteral("Входящий звонок: {0}"), {name})));
    } else if (!fullScreen && m_desktop.showWindow) {
        m_desktop.showWindow();
    }
}

// Takes the offer as separate arguments, with the same merge and busy rules but no renegotiation
// branch. It runs through without a wait and leaves buffered candidates, the pending accept and
// the desktop notice alone.
void CallsState::onIncomingCallOffer(std::optional<QString> sessionId, QString chatId, QString callerId,
                                     QString callerAvatar, QString callerName, bool video, Json offer)
{
    sessionId = trimmedSession(sessionId.value_or(QString()));
    if (isEndedCallSession(sessionId))
        return;
    if (m_phase != CallPhase::idle) {
        if (!isCurrentIncomingCall(callerId, chatId)) {
            rejectBusyOffer(chatId, callerId, sessionId);
            return;
        }
        adoptCallSessionId(sessionId);
        if (m_phase == CallPhase::incomingRinging) {
            m_pendingOffer = offer;
            m_wantsVideo = video;
            state().notifyListeners();
        }
        return;
    }
    m_sessionId = sessionId;
    m_ending = m_ended = m_accepting = m_declining = false;
    m_peerId = callerId;
    m_chatId = chatId;
    const UserPtr contact = state().contacts().contactById(callerId);
    m_peerName = contact ? contact->username
                         : (callerName.isEmpty() ? l10n::tr(QStringLiteral("Входящий звонок")) : callerName);
    m_peerAvatar = contact ? contact->avatar
                           : (callerAvatar.isEmpty() ? std::nullopt : std::optional(callerAvatar));
    m_wantsVideo = video;
    m_statusText = video ? l10n::tr(QStringLiteral("Входящий видеозвонок")) : l10n::tr(QStringLiteral("Входящий звонок"));
    m_pendingOffer = offer;
    m_established = false;
    m_startedAtMicros.reset();
    m_phase = CallPhase::incomingRinging;
    m_minimized = false;
    syncCallSound();
    state().notifyListeners();
    startRingTimeout(false);
}

// Leaves the fields of the running call untouched. The socket is preferred; without it the refusal
// goes over HTTP, and only when the chat id is known.
void CallsState::rejectBusyOffer(const QString &chatId, const QString &caller, const std::optional<QString> &sessionId)
{
    logCallAction(QStringLiteral("reject incoming offer as busy from=%1 chatId=%2 callSessionId=%3")
                      .arg(caller, chatId, sessionId.value_or(QString())));
    if (socketConnected()) {
        Json body = Json::object();
        body["to"] = caller.toStdString();
        body["chatId"] = chatId.toStdString();
        body["callSessionId"] = sessionId ? Json(sessionId->toStdString()) : Json(nullptr);
        body["reason"] = "busy";
        emitSignal(QStringLiteral("call_reject"), body);
        return;
    }
    if (!chatId.isEmpty())
        callHttpFallback(caller, sessionId, chatId, QStringLiteral("/calls/reject"), QStringLiteral("busy"));
}

// With no connected socket this only starts the connection; the request itself is not sent from
// here.
void CallsState::requestPendingOffer()
{
    if (socketConnected())
        state().socket()->emitWithoutAck(QStringLiteral("get_pending_offer"));
    else
        spawnDetached(state().session().ensureSocketConnected());
}

// The accept is stored first, so both orders work: an offer already ringing that matches consumes
// it at once, otherwise it stays until ringNewCall meets the matching offer.
void CallsState::acceptCallFromNotification(const QString &caller, const QString &chatId,
                                            const std::optional<QString> &callSessionId)
{
    m_pendingAccept.emplace(clock(), state().currentUserId(), caller, chatId, callSessionId);
    if (m_phase == CallPhase::incomingRinging && m_pendingOffer
        && m_pendingAccept->matches(clock(), state().currentUserId(), m_sessionId, m_chatId.value_or(QString()),
                                    m_peerId.value_or(QString()))) {
        m_pendingAccept.reset();
        spawnDetached(acceptIgnoringAnswer());
        return;
    }
    requestPendingOffer();
}

// Without a caller the stored accept is dropped whichever call it was for. With one it goes only
// on a match, so clearing one call keeps an accept meant for another.
void CallsState::clearPendingCallAccept(const std::optional<QString> &sessionId, const std::optional<QString> &chatId,
                                        const std::optional<QString> &callerId)
{
    if (!m_pendingAccept)
        return;
    if (!callerId) {
        m_pendingAccept.reset();
        return;
    }
    if (m_pendingAccept->matches(clock(), state().currentUserId(), sessionId, chatId.value_or(QString()), *callerId))
        m_pendingAccept.reset();
}

QCoro::Task<std::optional<QString>> CallsState::readPendingCallAccept()
{
    return state().session().takePendingSecret(QStringLiteral("pending_call_accept"));
}

// Replaces any earlier timer, so one runs at a time. The session id is copied at the start and
// checked on firing, which keeps an old timer from ending a later call.
void CallsState::startRingTimeout(bool outgoing)
{
    m_ringTimer.reset();
    const std::optional<QString> noted = m_sessionId;
    m_ringTimer = clock().singleShot(kRingTimeout, [this, outgoing, noted] {
        m_ringTimer.reset();
        if (!isCurrentCallSession(noted))
            return;
        // Connecting is still timed, so an accepted call that does not get through ends as well;
        // in other phases the timer does nothing.
        if (m_phase != CallPhase::outgoingRinging && m_phase != CallPhase::incomingRinging
            && m_phase != CallPhase::connecting)
            return;
        if (outgoing)
            spawnDetached(endCallFromScreen());
        else
            spawnDetached(finishCall(l10n::tr(QStringLiteral("Пропущенный звонок")), noted));
    });
}

void CallsState::onNotificationCallAction(const QString &actionId)
{
    if (actionId == QLatin1String("end_call"))
        spawnDetached(endCallFromScreen());
    else if (actionId == QLatin1String("decline_call"))
        spawnDetached(declineRingingCall());
}

// Yields a value only while a call rings in a private chat the user may write to. Account, chat,
// peer and session are fixed in it, so that declineWithMessage can tell later whether it is still
// the same call.
std::optional<CallsState::MessageTarget> CallsState::incomingCallMessageTarget() const
{
    const QString me = state().currentUserId();
    if (m_phase != CallPhase::incomingRinging || me.isEmpty() || !m_chatId || !m_peerId)
        return std::nullopt;
    const ChatPtr chat = state().chats().chatById(*m_chatId);
    if (!chat || chat->type != QLatin1String("private") || !state().chats().canSendToChat(chat.get()))
        return std::nullopt;
    return MessageTarget{me, *m_chatId, *m_peerId, m_sessionId};
}

QCoro::Task<std::optional<QString>> CallsState::declineWithMessage(MessageTarget target, QString text)
{
    text = text.trimmed();
    // Measured after trimming, in UTF-16 units, so an emoji outside the basic plane counts as two.
    if (text.isEmpty() || text.size() > kDeclineMessageLength)
        co_return l10n::tr(QStringLiteral("Введите до 500 символов"));
    // The target is worked out afresh and compared: a new call from the same peer with another
    // session id does not match and is not declined by mistake.
    if (incomingCallMessageTarget() != target || isCallActionBusy())
        co_return l10n::tr(QStringLiteral("Этот звонок уже завершён"));
    const WaitGuard noted = guard();
    auto declining = declineRingingCall();
    co_await noted.waitFor(std::move(declining));
    // Looked up again because the chat may have gone or closed to writing during the wait. The
    // decline has been carried out by then, so the text below concerns the message alone.
    const ChatPtr chat = state().chats().chatById(target.chatId);
    if (chat && state().chats().canSendToChat(chat.get())) {
        auto sending = state().sending().sendTextMessage(target.chatId, text);
        co_return co_await noted.waitFor(std::move(sending));
    }
    co_return l10n::tr(QStringLiteral("Переписка больше недоступна"));
}

} // namespace velmina
