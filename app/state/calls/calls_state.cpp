/*
 * Keeps the state of the single one-to-one call and answers what the call screens ask of it, while
 * the steps shared by placing, answering and ending a call sit beside it. Control events leave
 * through the session's socket, and `configureCallServices()` hands the media object callbacks
 * that lead back here. A change of the media connection then sets phase, start time and status
 * text together before the listeners are told. Operations that wait do so through a guard, so an
 * answer that comes back after the session moved on ends in `StaleAnswer` instead of touching the
 * call.
 */
#include "state/calls/calls_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "platform/connectivity.h"
#include "services/channel_broadcast_service.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/session/session_state.h"
#include "utils/async.h"

namespace velmina {

// `media`, `pendingIce` and `iceCache` are kept as references, so their owner must keep them alive
// longer than this object. Only the default ICE servers are held by value.
CallsState::CallsState(AppState &state, CallMedia &media, PendingCallIceBuffer &pendingIce,
                       CallIceConfigurationCache &iceCache, Json defaultIceServers)
    : StateArea(state)
    , m_media(media)
    , m_pendingIce(pendingIce)
    , m_iceCache(iceCache)
    , m_defaultIceServers(std::move(defaultIceServers))
{
}

// Whoever waits for a finish that can no longer end is let go when its
// completion goes uncompleted, on a later turn, never inside this one.
CallsState::~CallsState() = default;

// Either hook may be empty; the sound steps test each before calling it. Setting new hooks does
// not start or stop a tone.
void CallsState::setRingtones(std::function<void(bool incoming)> play, std::function<void()> stop)
{
    m_playRingtone = std::move(play);
    m_stopRingtone = std::move(stop);
}

// ---- reads

bool CallsState::isCallActive() const
{
    // `connecting` counts only once the call is established. Before that a call that is still
    // being set up is not active, so media and socket events leave its phase alone.
    return (m_established && m_phase == CallPhase::connecting) || m_phase == CallPhase::connected
        || m_phase == CallPhase::reconnecting || m_phase == CallPhase::minimized;
}

bool CallsState::canHangUpCall() const
{
    return m_phase != CallPhase::idle && !m_ending && !isFinishingCurrentCall();
}

bool CallsState::areCallControlsLocked() const { return m_ending || isFinishingCurrentCall(); }

bool CallsState::isCallActionBusy() const
{
    return m_accepting || m_declining || m_ending || isFinishingCurrentCall();
}

bool CallsState::isFinishingCurrentCall() const
{
    // A finish may still run for an earlier call while a new one is visible. Only two known,
    // different ids prove that: finishing "A" while "B" is current gives false. If either id is
    // missing or empty, the finish is taken to concern the current call, which keeps its controls
    // locked.
    if (!m_finishing)
        return false;
    const bool both = m_finishingSessionId && !m_finishingSessionId->isEmpty() && m_sessionId && !m_sessionId->isEmpty();
    return both ? *m_finishingSessionId == *m_sessionId : true;
}

// ---- operations on the visible call

void CallsState::minimizeCall()
{
    // Only the flag is set here, not the phase. `onCallMediaConnectionChanged()` turns it into
    // `CallPhase::minimized` the next time it finds the media connected, so a call minimized while
    // ringing stays in its ringing phase.
    if (m_phase != CallPhase::idle)
        m_minimized = true;
    state().notifyListeners();
}

void CallsState::expandMinimizedCall()
{
    // Flag and phase can disagree, because the phase follows the flag only on a media event.
    // Either one is enough to count as minimized, and both are put back below.
    if (!m_minimized && m_phase != CallPhase::minimized)
        return;
    m_phase = CallPhase::connected;
    m_minimized = false;
    syncCallSound();
    state().notifyListeners();
}

void CallsState::toggleCallMicrophone()
{
    m_media.toggleMicrophone();
    state().notifyListeners();
}

QCoro::Task<std::optional<QString>> CallsState::toggleCallVideo()
{
    // Read before the wait, so the result builds on what the call wanted when the toggle began.
    const bool before = m_wantsVideo;
    const WaitGuard noted = guard();
    std::optional<QString> answer;
    try {
        // The callbacks have to be in place before the media start, since switching video on may
        // need to send signals or fetch the ICE configuration.
        configureCallServices();
        auto toggling = m_media.toggleVideo();
        answer = co_await noted.waitFor(std::move(toggling));
    } catch (const StaleAnswer &) {
        // Must stay ahead of the catch-all, which would otherwise turn the end of a stale
        // operation into an error text for the screen.
        throw;
    } catch (...) {
        co_return describeError(std::current_exception());
    }
    // The wish for video only ever grows here: turning the camera off again leaves a video call a
    // video call. A failed toggle returns earlier and leaves it unchanged.
    m_wantsVideo = before || m_media.videoUsed();
    state().notifyListeners();
    co_return answer;
}

QCoro::Task<std::optional<QString>> CallsState::toggleCallSpeaker()
{
    const WaitGuard noted = guard();
    auto toggling = m_media.toggleSpeakerphone();
    std::optional<QString> answer = co_await noted.waitFor(std::move(toggling));
    // The text goes out twice on purpose of the flow: as a notice to the user and as the return
    // value to the caller.
    if (answer)
        state().pushNotice(*answer);
    co_return answer;
}

QCoro::Task<> CallsState::switchCallCamera()
{
    const WaitGuard noted = guard();
    auto switching = m_media.switchCamera();
    co_await noted.waitFor(std::move(switching));
}

namespace {

bool handleLooksLikeBot(const std::optional<QString> &handle)
{
    // The test ignores case and looks at the ending only, so "WeatherBot" counts as a bot just as
    // "weatherbot" does.
    return handle && handle->toLower().endsWith(QLatin1String("bot"));
}

bool userIsBot(const UserPtr &user)
{
    return user && (user->isBot || user->role == QLatin1String("bot") || handleLooksLikeBot(user->handle));
}

bool mapIsBot(const Json &user)
{
    return readFlag(user, {"isBot"}) || readText(user, {"role"}) == QLatin1String("bot")
        || handleLooksLikeBot(readOptionalText(user, {"handle"}));
}

bool requestPending(const std::optional<Json> &request)
{
    return request && request->is_object() && readText(*request, {"status"}) == QLatin1String("pending");
}

} // namespace

bool CallsState::canCallChat(const Chat &chat) const
{
    // The `Json` overload below applies the same rules to raw records. A rule changed in one has
    // to be changed in the other, or the same chat could be callable from one screen and not from
    // another.
    const ChatsState &chats = state().chats();
    if (chats.isPrivateChatBlocked(&chat) || chats.isPeerRestricted(&chat))
        return false;
    if (requestPending(chat.messageRequest) || chat.type != QLatin1String("private"))
        return false;
    if (chat.owner && chat.owner->isBot)
        return false;
    const QString me = state().currentUserId();
    UserPtr other;
    int others = 0;
    for (const UserPtr &user : chat.participants) {
        if (!user || user->id == me)
            continue;
        ++others;
        other = user;
    }
    // Exactly one other participant is required: a chat with nobody but the user gives 0 and a
    // crowded one gives 2 or more, and both are refused. The last `other` seen is therefore the
    // only one whenever it is examined.
    return others == 1 && !userIsBot(other);
}

bool CallsState::canCallChat(const Json &chat) const
{
    if (!chat.is_object())
        return false;
    const ChatsState &chats = state().chats();
    if (chats.isPrivateChatBlocked(chat) || chats.isPeerRestricted(chat))
        return false;
    if (const Json *request = field(chat, "messageRequest"); request && requestPending(*request))
        return false;
    if (readText(chat, {"type"}) != QLatin1String("private"))
        return false;
    if (const Json *owner = field(chat, "owner"); owner && owner->is_object()
        && (readFlag(*owner, {"isBot"}) || readText(*owner, {"role"}) == QLatin1String("bot")))
        return false;
    const QString me = state().currentUserId();
    const Json *participants = field(chat, "participants");
    int others = 0;
    const Json *other = nullptr;
    if (participants && participants->is_array()) {
        for (const Json &user : *participants) {
            if (!user.is_object())
                continue;
            // Records may carry their id under either key, with `_id` preferred. An entry with
            // neither cannot be told from the user and is not counted.
            QString id = readText(user, {"_id"});
            if (id.isEmpty())
                id = readText(user, {"id"});
            if (id.isEmpty() || id == me)
                continue;
            ++others;
            other = &user;
        }
    }
    // The count is tested first because `other` is still null when no participant was counted.
    return others == 1 && !mapIsBot(*other);
}

// ---- shared steps

bool CallsState::isCurrentCallSession(const std::optional<QString> &sessionId) const
{
    // A missing id on either side counts as a match, so events without an id still reach the
    // current call. Callers that need proof of identity must check for the id themselves.
    if (!sessionId || sessionId->isEmpty() || !m_sessionId)
        return true;
    return *sessionId == *m_sessionId;
}

bool CallsState::matchesCurrentCall(const Json &payload) const
{
    // Without an object there is nothing to compare, so such an event is accepted only while the
    // call has no session id.
    if (!payload.is_object())
        return !m_sessionId.has_value();
    // A session id in the payload decides alone; chat and peer are compared only when it is
    // missing or blank.
    const QString session = readText(payload, {"callSessionId"}).trimmed();
    if (!session.isEmpty())
        return isCurrentCallSession(session);
    if (m_phase == CallPhase::idle)
        return false;
    const QString chat = readText(payload, {"chatId"}).trimmed();
    if (!chat.isEmpty() && m_chatId && *m_chatId != chat)
        return false;
    QString peer;
    // The first key that is present and not null wins, even if its text is blank. With both `from`
    // and `to` given, `to` is never looked at; a blank result skips the peer test.
    for (const char *key : {"from", "partnerId", "to"}) {
        if (const Json *value = field(payload, key); value && !value->is_null()) {
            peer = readText(payload, {key}).trimmed();
            break;
        }
    }
    // The user's own id is accepted too, because `to` can name this side of the call rather than
    // the peer.
    if (!peer.isEmpty() && peer != m_peerId.value_or(QString()) && peer != state().currentUserId())
        return false;
    return true;
}

bool CallsState::isEndedCallSession(const std::optional<QString> &sessionId) const
{
    return sessionId && !sessionId->isEmpty()
        && std::find(m_handledSessions.begin(), m_handledSessions.end(), *sessionId) != m_handledSessions.end();
}

void CallsState::rememberEndedCallSession(const QString &sessionId)
{
    // An id already held keeps its old place in the queue; seeing it again does not make it last
    // longer.
    if (sessionId.isEmpty() || isEndedCallSession(sessionId))
        return;
    m_handledSessions.push_back(sessionId);
    // Memory is bounded: the 81st id pushes out the oldest, after which an event for that oldest
    // session is no longer recognised as ended.
    while (static_cast<int>(m_handledSessions.size()) > kHandledSessions)
        m_handledSessions.pop_front();
}

quint32 CallsState::sessionHash(const QString &text)
{
    // A one-at-a-time hash over UTF-16 units, relying on unsigned 32-bit wraparound. For "a" it
    // reaches 0xCA2E9442, and the 30-bit mask leaves 0x0A2E9442. A result of 0 becomes 1, so 0
    // stays free for `newCallSessionId()` to mark a missing user. It spreads ids and is no
    // protection of them.
    quint32 h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= (1u << 30) - 1;
    return h == 0 ? 1 : h;
}

QString CallsState::newCallSessionId(const QString &chatId, const QString &peerId) const
{
    const QString me = state().currentUserId();
    // The parts are the time in microseconds, then the hashes of user, chat and peer. The time
    // tells apart two calls between the same people; the hashes keep devices that call at the same
    // moment apart.
    return QStringLiteral("m-%1-%2-%3-%4")
        .arg(clock().nowMicros())
        .arg(me.isEmpty() ? 0u : sessionHash(me))
        .arg(sessionHash(chatId))
        .arg(sessionHash(peerId));
}

void CallsState::logCallAction(const QString &text)
{
    const std::int64_t now = clock().nowMicros();
    if (!m_logStartedAtMicros)
        m_logStartedAtMicros = now;
    // Length and number of lines are both capped, at 240 characters and 120 lines, so chatty media
    // cannot grow the log without end; the oldest lines go first.
    m_log.push_back(QStringLiteral("+%1ms %2").arg((now - *m_logStartedAtMicros) / 1000).arg(text.left(kLogLineLength)));
    while (static_cast<int>(m_log.size()) > kLogLines)
        m_log.pop_front();
}

bool CallsState::socketConnected() const
{
    VelminaSocket *socket = state().socket();
    return socket && socket->isConnected();
}

void CallsState::emitSignal(const QString &event, const Json &payload)
{
    // Without a socket the event is dropped, not queued, and no acknowledgement is asked for. A
    // caller that needs delivery has to secure it by other means.
    if (VelminaSocket *socket = state().socket())
        socket->emitWithoutAck(event, payload);
}

void CallsState::syncCallSound()
{
    if (m_phase == CallPhase::incomingRinging)
        playCallSound(true);
    else if (m_phase == CallPhase::outgoingRinging)
        playCallSound(false);
    else
        stopCallSound();
}

void CallsState::playCallSound(bool incoming)
{
    // Keeps a repeated sync from restarting a tone that is already playing. An empty
    // `m_soundIncoming` equals neither true nor false, so the first tone of either kind gets
    // through.
    if (m_soundIncoming == incoming)
        return;
    if (m_stopRingtone)
        m_stopRingtone();
    m_soundIncoming = incoming;
    if (m_playRingtone)
        m_playRingtone(incoming);
}

void CallsState::stopCallSound()
{
    // Clearing the marker lets the same tone start again for the next call. The stop hook runs
    // even when nothing plays, so it has to tolerate repeated calls.
    m_soundIncoming.reset();
    if (m_stopRingtone)
        m_stopRingtone();
}

void CallsState::cancelRingTimeout() { m_ringTimer.reset(); }

void CallsState::dispose()
{
    // The timer callbacks work on this object, so the timers go before the state they would touch.
    m_ringTimer.reset();
    m_durationTimer.reset();
    m_heartbeatTimer.reset();
    stopCallSound();
}

QCoro::Task<bool> CallsState::hasNetwork()
{
    // With no connectivity source the network is assumed to be there, so a missing platform
    // service does not block calls.
    Connectivity *connectivity = state().connectivity();
    if (!connectivity)
        co_return true;
    const QStringList kinds = connectivity->current();
    // One real link is enough: "none" beside "wifi" is online, while "none" alone or an empty list
    // is offline.
    co_return !kinds.isEmpty() && !std::all_of(kinds.begin(), kinds.end(), [](const QString &kind) {
        return kind == QLatin1String("none");
    });
}

QCoro::Task<bool> CallsState::ensureLiveSocket()
{
    SessionState &session = state().session();
    // A connected socket is resynced too: the session may still count it as
    // down (its reconnect timers running) after it came back on its own.
    if (session.isSocketConnected() && socketConnected() && session.isSocketForCurrentSession(state().socket())) {
        session.markSocketOnline();
        co_return true;
    }
    // Only hands the shared check's answer on: every caller awaits this
    // through its own guard (the platform's end of a live session goes on
    // whatever changed).
    const WaitGuard noted = guard();
    // Callers that arrive while a check runs join it, so several operations at once do not each
    // start their own reconnect.
    if (!m_liveSocketCheck)
        m_liveSocketCheck.emplace(connectLiveSocket());
    // A copy is needed because `connectLiveSocket()` clears the member before it answers, while
    // this waiter still needs the shared result.
    const SharedTask<bool> check = *m_liveSocketCheck;
    auto waiting = check.result();
    const bool connected = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(waiting));
    co_return connected;
}

QCoro::Task<bool> CallsState::connectLiveSocket()
{
    // The one check every waiter shares: each awaits its result through its
    // own guard, so the check itself goes on whatever changed, and always
    // gives its slot back for the next one.
    const WaitGuard noted = guard();
    bool connected = false;
    try {
        // Offline skips every attempt and answers false at once. Online, the waits can add up to 5
        // + 13 + 0.6 + 13 = 31.6 seconds, plus the time `ensureSocketConnected()` takes in each
        // round.
        auto network = hasNetwork();
        const bool online = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(network));
        if (online) {
            SessionState &session = state().session();
            // An existing socket gets a chance to come back by itself first, but only if it
            // belongs to the current session; one left from another account is passed over.
            if (VelminaSocket *socket = state().socket(); socket && session.isSocketForCurrentSession(socket)) {
                socket->reconnectIfIdle();
                auto waiting = session.waitForSocketConnection(kSocketFirstWait);
                connected = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(waiting));
            }
            for (int attempt = 0; !connected && attempt < 2; ++attempt) {
                // The pause stands only between the two attempts, not before the first.
                if (attempt == 1) {
                    auto pause = clock().sleep(kSocketAttemptGap);
                    co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(pause));
                }
                auto ensuring = state().session().ensureSocketConnected();
                co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(ensuring));
                auto waiting = state().session().waitForSocketConnection(kSocketAttemptWait);
                connected = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(waiting));
            }
        }
    } catch (const StaleAnswer &) {
        // The state has gone: nothing of it is touched.
        throw;
    } catch (...) {
        // Any other failure becomes a plain "not connected", so waiters get an answer and the slot
        // below is still released.
        connected = false;
    }
    if (connected)
        state().session().markSocketOnline();
    // Without this, later callers would join the finished check and be given its old answer.
    m_liveSocketCheck.reset();
    co_return connected;
}

QCoro::Task<Json> CallsState::fetchTurnConfig()
{
    // Used as it stands when nobody is signed in; otherwise it is handed to the cache along with
    // the fetch.
    Json fallback{{"iceServers", m_defaultIceServers}};
    const QString userId = state().currentUser() ? state().currentUser()->id : QString();
    if (userId.isEmpty())
        co_return fallback;
    // Three outcomes are kept apart. No response or a status outside 200–299 throws; a 200 with an
    // object is passed on, and one with a bare array is wrapped as `{"iceServers": [...]}`;
    // anything else, such as a 204, gives no value.
    auto fetch = [this]() -> QCoro::Task<std::optional<Json>> {
        const WaitGuard noted = guard();
        auto request = api().get(QStringLiteral("/turn-credentials"));
        const HttpResult result = co_await noted.waitFor(std::move(request));
        if (!result.isResponse())
            throw std::runtime_error("turn credentials unavailable");
        const HttpResponse &response = result.response();
        if (response.status < 200 || response.status > 299)
            throw std::runtime_error("turn credentials refused");
        if (response.status == 200 && response.body.is_object())
            co_return response.body;
        if (response.status == 200 && response.body.is_array())
            co_return Json{{"iceServers", response.body}};
        co_return std::nullopt;
    };
    // Compares with the id taken at the start, so it turns false once another account, or none, is
    // signed in while the load runs.
    auto isCurrent = [this, userId] { return state().currentUser() && state().currentUser()->id == userId; };
    const WaitGuard noted = guard();
    auto loading = m_iceCache.load(userId, std::move(fallback), std::move(isCurrent), std::move(fetch));
    co_return co_await noted.waitFor(std::move(loading));
}

QCoro::Task<> CallsState::prefetchIceConfiguration()
{
    const WaitGuard noted = guard();
    auto fetching = fetchTurnConfig();
    // The configuration itself is dropped; the run matters only for taking it through the cache.
    co_await noted.waitFor(std::move(fetching));
}

void CallsState::configureCallServices()
{
    // The callbacks look up socket and call state when they run, so a replaced socket is picked up
    // without configuring again. They capture `this`, so the media must not call them once this
    // object is gone.
    m_media.configure(CallMediaCallbacks{
        .sendSignal = [this](const QString &event, const Json &payload) { emitSignal(event, payload); },
        .fetchIceConfiguration = [this] { return fetchTurnConfig(); },
        .onMediaConnectionChanged = [this] { onCallMediaConnectionChanged(); },
        .isSignalingConnected = [this] { return socketConnected(); },
        .onLog = [this](const QString &line) { logCallAction(line); },
        .onOutputMissing =
            [this] { state().pushNotice(l10n::tr(QStringLiteral("Нет устройства вывода звука: собеседника не слышно"))); },
        .onChosenDeviceMissing =
            [this](bool microphone) {
                state().pushNotice(microphone
                                       ? l10n::tr(QStringLiteral("Выбранный микрофон не найден: звонок идёт через микрофон по умолчанию"))
                                       : l10n::tr(QStringLiteral("Выбранный динамик не найден: звонок звучит на устройстве по умолчанию")));
            },
    });
    configureLiveServices();
}

void CallsState::onCallMediaConnectionChanged()
{
    // Late media events must not bring an ended call back or pull a ringing one out of its phase.
    if (!isCallActive())
        return;
    const bool connected = m_media.isPeerConnected();
    if (connected)
        m_phase = m_minimized ? CallPhase::minimized : CallPhase::connected;
    else
        m_phase = m_startedAtMicros ? CallPhase::reconnecting : CallPhase::connecting;
    // Set once per connection history, so the duration runs on through an outage instead of
    // restarting at 00:00 when the media return.
    if (connected && !m_startedAtMicros)
        m_startedAtMicros = clock().nowMicros();
    if (connected)
        m_statusText = l10n::tr(QStringLiteral("Разговор"));
    else if (m_phase == CallPhase::connecting)
        m_statusText = l10n::tr(QStringLiteral("Соединение…"));
    else
        m_statusText = l10n::tr(QStringLiteral("Восстановление связи…"));
    state().notifyListeners();
}

void CallsState::onSocketConnected()
{
    // An active call without a peer connection has nothing to re-announce. Ids that are unknown go
    // out as empty strings.
    if (isCallActive() && m_media.hasPeerConnection()) {
        emitSignal(QStringLiteral("call_established"),
                   Json{{"partnerId", m_peerId.value_or(QString()).toStdString()},
                        {"chatId", m_chatId.value_or(QString()).toStdString()},
                        {"callSessionId", m_sessionId.value_or(QString()).toStdString()}});
        sendCallHeartbeat();
        m_media.onSignalingReconnected();
    }
    // A new socket has new socket ids: the broadcast's peers start again.
    ChannelBroadcastService &broadcasts = state().channelBroadcasts();
    if (broadcasts.joined() && broadcasts.currentBroadcast() && broadcasts.currentBroadcast()->isLive()) {
        configureCallServices();
        // The lambda captures nothing because it is gone before the coroutine ends; its arguments
        // live on in the coroutine's frame. `service` is still a reference, so the broadcast
        // service must outlive the restart.
        spawnDetached([](ChannelBroadcastService &service, WaitGuard noted) -> QCoro::Task<> {
            auto restarting = service.restartMedia();
            co_await noted.waitFor(std::move(restarting));
        }(broadcasts, guard()));
    }
}

void CallsState::onSocketDisconnected()
{
    // The phase is worked out again from the media's own connection, so losing the socket does not
    // by itself declare the call lost.
    if (isCallActive())
        onCallMediaConnectionChanged();
}

QString CallsState::describeError(std::exception_ptr error) const
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку."));
    try {
        // Rethrowing is how the stored exception is sorted by type; the pointer must not be null.
        // Only request errors get a text of their own.
        std::rethrow_exception(error);
    } catch (const HttpClientError &failed) {
        return describeRequestError(failed.error(), fallback);
    } catch (...) {
        return fallback;
    }
}

// ---- timers of the active stage

void CallsState::startActiveTimers()
{
    // Stopped with the call, which a switch or sign-out ends first.
    m_durationTimer = clock().repeating(kDurationTick, [this] { tickDuration(); });
    m_heartbeatTimer = clock().repeating(kHeartbeat, [this] { sendCallHeartbeat(); });
}

void CallsState::tickDuration()
{
    // Before the media first connect there is no start time, and the text stays as it was.
    if (!m_startedAtMicros)
        return;
    // Whole minutes, not wrapped at the hour: a call of 65 min 7 s reads
    // "65:07" on the screen and in the hang-up's "duration".
    const std::int64_t seconds = std::max<std::int64_t>(0, (clock().nowMicros() - *m_startedAtMicros) / 1'000'000);
    // Two digits are a minimum width, not a limit: 7 seconds read "00:07" and 100 minutes read
    // "100:00".
    m_durationText = QStringLiteral("%1:%2")
                         .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                         .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    state().notifyListeners();
}

} // namespace velmina
