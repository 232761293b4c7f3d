// Every call ends through one finish: hang-up and cancel, decline, the
// remote ends and "call_error" all lead there. The finish stops the timers
// and the media, remembers the session as ended, resets the call only when
// it is still the current one, and uploads the action log of a short or
// failed call.

#include "state/calls/calls_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "utils/async.h"

namespace velmina {

namespace {

std::string sessionText(const std::optional<QString> &text) { return text.value_or(QString()).toStdString(); }

const char *word(bool value) { return value ? "true" : "false"; }

// The upload never reports: its answer and its failure are dropped alike.
QCoro::Task<> awaitIgnoringFailure(WaitGuard noted, QCoro::Task<HttpResult> request)
{
    try {
        co_await noted.waitFor(std::move(request));
    } catch (...) {
        // Failed or late alike.
    }
}

} // namespace

void CallsState::clearCallNotification()
{
    if (m_desktop.clearCallNotification)
        spawnDetached(m_desktop.clearCallNotification());
}

QCoro::Task<> CallsState::endCallFromScreen()
{
    clearPendingCallAccept();
    if (m_phase == CallPhase::idle) {
        logCallAction(QStringLiteral("end ignored idle source=screen"));
        clearCallNotification();
        co_return;
    }
    // Ending the call goes on whatever changed meanwhile: it only undoes the
    // call itself.
    const WaitGuard noted = guard();
    if (m_phase == CallPhase::incomingRinging) {
        auto declining = declineRingingCall();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(declining));
        co_return;
    }
    const bool answered = m_established || m_startedAtMicros;
    if (m_peerId && !m_peerId->isEmpty() && m_chatId && !m_chatId->isEmpty()) {
        auto hangingUp = hangUpCall(m_sessionId, !answered, *m_chatId, m_durationText, QStringLiteral("screen"), *m_peerId);
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(hangingUp));
        co_return;
    }
    logCallAction(QStringLiteral("end ignored missing state source=screen callSessionId=") + m_sessionId.value_or(QString()));
    auto finishing = finishCall(l10n::tr(QStringLiteral("Звонок завершён")), m_sessionId);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
}

QCoro::Task<> CallsState::declineRingingCall()
{
    if (m_phase != CallPhase::idle && m_peerId && !m_peerId->isEmpty() && m_chatId && !m_chatId->isEmpty()) {
        // A decline only ends the ringing call: it goes on whatever changed.
        const WaitGuard noted = guard();
        auto rejecting = rejectIncomingCall(m_sessionId, *m_chatId, QStringLiteral("screen"), *m_peerId);
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(rejecting));
        co_return;
    }
    logCallAction(QStringLiteral("reject ignored missing state source=screen callSessionId=")
                  + m_sessionId.value_or(QString()));
    clearCallNotification();
}

QCoro::Task<> CallsState::hangUpCall(std::optional<QString> sessionId, bool cancel, QString chatId, QString duration,
                                     QString source, QString peerId)
{
    const std::optional<QString> id = sessionId ? sessionId : m_sessionId;
    if (!isCurrentCallSession(id)) {
        logCallAction(QStringLiteral("end ignored stale source=%1 callSessionId=%2 current=%3")
                          .arg(source, id.value_or(QString()), m_sessionId.value_or(QString())));
        co_return;
    }
    if (m_ending || m_ended) {
        logCallAction(QStringLiteral("end ignored duplicate source=%1 callSessionId=%2").arg(source, id.value_or(QString())));
        co_return;
    }
    m_ending = m_ended = true;
    m_minimized = false;
    m_phase = CallPhase::ending;
    syncCallSound();
    state().notifyListeners();
    const QString event = cancel ? QStringLiteral("call_cancel") : QStringLiteral("call_hangup");
    const bool connected = socketConnected();
    logCallAction(QStringLiteral("end source=%1 event=%2 socket=%3 callSessionId=%4")
                      .arg(source, event, QLatin1String(word(connected)), id.value_or(QString())));
    if (connected) {
        Json body = Json::object();
        body["to"] = peerId.toStdString();
        body["chatId"] = chatId.toStdString();
        body["duration"] = duration.toStdString();
        body["callSessionId"] = sessionText(id);
        emitSignal(event, body);
    }
    callHttpFallback(peerId, id, chatId, cancel ? QStringLiteral("/calls/reject") : QStringLiteral("/calls/end"), source);
    clearCallNotification();
    // The hang-up's finish tears down only this call: it goes on whatever
    // changed meanwhile.
    const WaitGuard noted = guard();
    auto finishing = finishCall(l10n::tr(QStringLiteral("Звонок завершён")), id);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
    if (!cancel)
        claimCallFeedback(id);
}

QCoro::Task<> CallsState::rejectIncomingCall(std::optional<QString> sessionId, QString chatId, QString source,
                                             QString callerId)
{
    const std::optional<QString> id = sessionId ? sessionId : m_sessionId;
    // A decline naming a session while no call is held (a notification left
    // from an ended call) is stale too: nothing may go to the server for it.
    const bool holdsNoCall = m_phase == CallPhase::idle && !m_sessionId;
    if (!isCurrentCallSession(id) || (holdsNoCall && sessionId && !sessionId->isEmpty())) {
        logCallAction(QStringLiteral("reject ignored stale source=%1 callSessionId=%2 current=%3")
                          .arg(source, id.value_or(QString()), m_sessionId.value_or(QString())));
        co_return;
    }
    if (m_declining || m_ending || m_ended) {
        logCallAction(
            QStringLiteral("reject ignored duplicate source=%1 callSessionId=%2").arg(source, id.value_or(QString())));
        co_return;
    }
    m_declining = m_ended = true;
    m_minimized = false;
    stopCallSound();
    m_heartbeatTimer.reset();
    state().notifyListeners();
    const bool connected = socketConnected();
    logCallAction(QStringLiteral("reject source=%1 socket=%2 callSessionId=%3")
                      .arg(source, QLatin1String(word(connected)), id.value_or(QString())));
    if (connected) {
        Json body = Json::object();
        body["to"] = callerId.toStdString();
        body["chatId"] = chatId.toStdString();
        body["callSessionId"] = sessionText(id);
        emitSignal(QStringLiteral("call_reject"), body);
    }
    callHttpFallback(callerId, id, chatId, QStringLiteral("/calls/reject"), source);
    clearCallNotification();
    // The decline's finish tears down only this call: it goes on whatever
    // changed meanwhile.
    const WaitGuard noted = guard();
    auto finishing = finishCall(l10n::tr(QStringLiteral("Звонок отклонён")), id);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
}

QCoro::Task<> CallsState::endStaleCall(WaitGuard noted, std::optional<QString> sessionId)
{
    logCallAction(QStringLiteral("end stale callSessionId=") + sessionId.value_or(QString()));
    // Only this call's own teardown: it goes on whatever changed.
    auto finishing = finishCall(l10n::tr(QStringLiteral("Звонок завершён")), std::move(sessionId));
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(finishing));
    throw StaleAnswer();
}

void CallsState::endWithAccount()
{
    // The call is the leaving account's: it is hung up as that account, over
    // its socket while it is still there, and its teardown starts before the
    // next account has a socket that a heartbeat or a late hang-up could use.
    const bool holdsCall = m_phase != CallPhase::idle || m_sessionId;
    if (m_phase != CallPhase::idle && !m_ending && !m_ended && m_peerId && !m_peerId->isEmpty() && m_chatId
        && !m_chatId->isEmpty()) {
        const bool answered = m_established || m_startedAtMicros;
        const bool callee = m_phase == CallPhase::incomingRinging || m_accepting;
        const QString event = answered ? QStringLiteral("call_hangup")
            : callee                   ? QStringLiteral("call_reject")
                                       : QStringLiteral("call_cancel");
        const bool connected = socketConnected();
        logCallAction(QStringLiteral("end source=account_switch event=%1 socket=%2 callSessionId=%3")
                          .arg(event, QLatin1String(word(connected)), m_sessionId.value_or(QString())));
        if (connected) {
            Json body = Json::object();
            body["to"] = m_peerId->toStdString();
            body["chatId"] = m_chatId->toStdString();
            if (!callee || answered)
                body["duration"] = m_durationText.toStdString();
            body["callSessionId"] = sessionText(m_sessionId);
            emitSignal(event, body);
        }
        callHttpFallback(*m_peerId, m_sessionId, *m_chatId,
                         answered ? QStringLiteral("/calls/end") : QStringLiteral("/calls/reject"),
                         QStringLiteral("account_switch"));
        m_ending = m_ended = true;
    }
    if (holdsCall) {
        // A call left by a switch asks no rating: the next account would be
        // the one asked.
        m_startedAtMicros.reset();
        spawnDetached(finishCall(l10n::tr(QStringLiteral("Звонок завершён")), m_sessionId));
    }
    leaveLiveSessionWithAccount();
}

void CallsState::callHttpFallback(const QString &peerId, const std::optional<QString> &sessionId, const QString &chatId,
                                  const QString &path, const QString &source)
{
    logCallAction(QStringLiteral("HTTP fallback %1 source=%2 callSessionId=%3")
                      .arg(path, source, sessionId.value_or(QString())));
    Json body = Json::object();
    body["callId"] = peerId.toStdString();
    body["chatId"] = chatId.toStdString();
    body["callSessionId"] = sessionText(sessionId);
    body["source"] = source.toStdString();
    spawnDetached(postFallback(path, std::move(body), source));
}

QCoro::Task<> CallsState::postFallback(QString path, Json body, QString source)
{
    // The fall-back only reports the end of its own call to the log: it goes
    // on whatever changed meanwhile.
    const WaitGuard noted = guard();
    QString failure;
    try {
        auto posting = api().postJson(path, std::move(body));
        const HttpResult result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(posting));
        if (!result.isResponse())
            failure = describeRequestError(result.error());
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty())
        logCallAction(QStringLiteral("HTTP fallback failed source=%1 error=%2").arg(source, failure));
}

namespace {

const char *const kEndStatuses[][2] = {
    {"call_rejected_by_partner", "Звонок отклонён"},
    {"call_canceled_incoming", "Пропущенный звонок"},
    {"call_ended_by_partner", "Звонок завершён"},
    {"call_ended_elsewhere", "Звонок завершён"},
    {"call_force_end", "Звонок завершён"},
    {"call_answered_elsewhere", "Звонок принят на другом устройстве"},
};

} // namespace

void CallsState::onRemoteCallEnd(const QString &event, const Json &payload)
{
    // Answered on another device only counts while this one still rings.
    if (event == QLatin1String("call_answered_elsewhere") && m_phase != CallPhase::incomingRinging)
        return;
    if (!matchesCurrentCall(payload))
        return;
    for (const auto &[name, status] : kEndStatuses) {
        if (event != QLatin1String(name))
            continue;
        const std::optional<QString> sessionId =
            payload.is_object() ? readOptionalText(payload, {"callSessionId"}) : std::nullopt;
        logCallAction(QStringLiteral("remote %1 callSessionId=%2").arg(event, sessionId.value_or(QString())));
        spawnDetached(finishCall(l10n::tr(QString::fromUtf8(status)), sessionId));
        return;
    }
}

void CallsState::onCallError(const Json &payload)
{
    const bool isMap = payload.is_object();
    QString message = isMap ? readText(payload, {"message"}) : QString();
    if (message.isEmpty() && !isMap && !payload.is_null())
        message = payload.is_string() ? QString::fromStdString(payload.get<std::string>())
                                      : QString::fromStdString(payload.dump());
    const std::optional<QString> sessionId = isMap ? readOptionalText(payload, {"callSessionId"}) : std::nullopt;
    if (!isCurrentCallSession(sessionId))
        return;
    const Json *recoverable = isMap ? field(payload, "recoverable") : nullptr;
    const bool isRecoverable = recoverable && recoverable->is_boolean() && recoverable->get<bool>();
    if (m_phase != CallPhase::idle && !isRecoverable) {
        spawnDetached(finishCall(message.isEmpty() ? l10n::tr(QStringLiteral("Ошибка звонка")) : message, sessionId));
        return;
    }
    logCallAction(QStringLiteral("recoverable signaling error ignored callSessionId=%1 message=%2")
                      .arg(sessionId.value_or(QString()), message));
}

QCoro::Task<> CallsState::finishCall(QString status, std::optional<QString> sessionId)
{
    if (sessionId && sessionId->isEmpty())
        sessionId.reset();
    const std::optional<QString> s = sessionId ? sessionId : m_sessionId;
    const bool named = sessionId.has_value();
    // A stale or duplicate finish never reaches the current call: only a
    // finish that will act takes the log and may upload it.
    if (named && m_sessionId && *sessionId != *m_sessionId)
        co_return;
    const bool sEmpty = !s || s->isEmpty();
    if (m_finishing) {
        const bool fEmpty = !m_finishingSessionId || m_finishingSessionId->isEmpty();
        if (fEmpty || sEmpty || *m_finishingSessionId == *s)
            co_return;
    }
    if (m_phase == CallPhase::idle && m_ended && !m_peerId)
        co_return;
    logCallAction(QStringLiteral("finish status=%1 reset=true").arg(status));
    uploadCallDiagnostics(status);
    const bool feedback = status == l10n::tr(QStringLiteral("Звонок завершён")) && m_startedAtMicros.has_value();

    cancelRingTimeout();
    if (s)
        rememberEndedCallSession(*s);
    m_finishing = true;
    m_finishingSessionId = s;
    auto done = std::make_shared<Completion<bool>>();
    m_finishDone = done;
    m_ending = m_ended = true;
    m_statusText = status;
    if (m_phase != CallPhase::idle) {
        m_phase = CallPhase::idle;
        m_minimized = false;
        syncCallSound();
        state().notifyListeners();
    }
    m_durationTimer.reset();
    m_heartbeatTimer.reset();
    clearCallNotification();

    // The finish is the call's own teardown: it goes on whatever changed
    // meanwhile, and whoever waits for it is let go however it ends.
    const WaitGuard noted = guard();
    try {
        auto closing = m_media.closeMedia();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(closing));
    } catch (const StaleAnswer &) {
        done->complete(true);
        throw;
    } catch (...) {
        // A failed teardown does not hold the finish up.
    }
    const auto ownsCurrentSession = [&] {
        const bool currentEmpty = !m_sessionId || m_sessionId->isEmpty();
        return sEmpty ? currentEmpty : (currentEmpty || *m_sessionId == *s);
    };
    const bool current = ownsCurrentSession();
    if (current) {
        m_sessionId.reset();
        m_startedAtMicros.reset();
        m_answerInFlight.reset();
        m_pendingOffer.reset();
        m_peerId.reset();
        m_chatId.reset();
        m_pendingAccept.reset();
        m_established = m_accepting = m_declining = m_wantsVideo = m_minimized = false;
        m_durationText = QStringLiteral("00:00");
        m_phase = CallPhase::idle;
        syncCallSound();
        m_ending = false;
    }
    const bool finishingThis = m_finishingSessionId == s;
    if (finishingThis) {
        m_finishing = false;
        m_finishingSessionId.reset();
    }
    if (m_finishDone == done)
        m_finishDone.reset();
    done->complete(true);
    state().notifyListeners();
    if (feedback)
        claimCallFeedback(s);
}

void CallsState::uploadCallDiagnostics(const QString &status)
{
    QStringList lines;
    for (const QString &line : m_log)
        lines.append(line);
    m_log.clear();
    const std::optional<std::int64_t> startedAt = m_logStartedAtMicros;
    m_logStartedAtMicros.reset();
    if (!startedAt || lines.isEmpty() || !state().sessionToken())
        return;
    const bool shortCall = clock().nowMicros() - *startedAt < 20'000'000;
    // The status the server or the call wrote, matched, not shown.
    const bool failed = status.contains(QStringLiteral("Ошибка")) || status.contains(QStringLiteral("ошибк"))
        || status == l10n::tr(QStringLiteral("Ошибка звонка")) || status == l10n::tr(QStringLiteral("Ошибка принятия звонка"));
    if (!shortCall && !failed)
        return;
    Json body = Json::object();
    body["status"] = status.toStdString();
    Json list = Json::array();
    for (const QString &line : lines)
        list.push_back(line.toStdString());
    body["lines"] = std::move(list);
    body["platform"] = "windows";
    spawnDetached(awaitIgnoringFailure(guard(), api().postJson(QStringLiteral("/calls/diagnostics"), std::move(body))));
}

} // namespace velmina

namespace velmina {

void CallsState::claimCallFeedback(const std::optional<QString> &sessionId)
{
    spawnDetached(m_feedback.claimCallFeedback(sessionId));
}

} // namespace velmina
