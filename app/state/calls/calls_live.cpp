// The live session: the one group call or channel broadcast the user is in,
// its phase while it finishes, the single way to end or leave it, and the
// platform's request to end it. Three single-flight runs keep work from
// overlapping: one end or leave, one local release, one socket check.

#include "state/calls/calls_state.h"

#include "api/velmina_socket.h"
#include "l10n/tr.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "utils/async.h"

#include <QtCore/QDebug>

namespace velmina {

namespace {

// Every value other than "group_call", an empty one included, becomes "broadcast", so the tags and
// comparisons made by the end and the release deal with two spellings only.
QString normalLiveKind(const QString &kind)
{
    return kind == QLatin1String("group_call") ? QStringLiteral("group_call") : QStringLiteral("broadcast");
}

// The tag that tells one run from another: kind "group_call" with id "42" gives "group_call:42",
// and a broadcast without an id gives "broadcast:". The kind in front keeps equal ids of the two
// kinds apart.
QString liveTag(const QString &kind, const QString &id) { return kind + QLatin1Char(':') + id; }

// A match lets carryOutLiveSessionEnd count a refused end as done, since there is nothing left to
// end. The first pattern is a word stem, so it fits several endings of the same word.
bool saysSessionIsGone(const QString &text)
{
    // The server's refusal, matched, not shown.
    return text.contains(QStringLiteral("уже заверш")) || text.contains(QStringLiteral("не найден")) ||
           text.contains(QStringLiteral("недоступна"));
}

} // namespace

// Hands both services their way out to the socket and back into this class. The callbacks look the
// socket up at each use, so a replaced socket is picked up without configuring again. Ends
// reported by a service start a detached releaseLiveSession, and the callback does not wait for
// it.
void CallsState::configureLiveServices()
{
    // Unlike the socket, the user id is copied once into the broadcast callbacks, so another
    // account needs another call of this method. With nobody signed in, neither service is
    // configured.
    const QString userId = state().currentUserId();
    if (userId.isEmpty())
        return;
    state().channelBroadcasts().configure(ChannelBroadcastCallbacks{
        .sendEvent =
            [this](const QString &event, const Json &payload) {
                // An event has no answer to wait for, so without a socket it is dropped silently.
                if (VelminaSocket *socket = state().socket())
                    socket->emitWithoutAck(event, payload);
            },
        .sendRequest =
            [this](const QString &event, const Json &payload, std::function<void(const Json &, int)> ack) {
                // Without a socket nothing could answer: the caller hears so
                // at once rather than after the service's time limit.
                if (VelminaSocket *socket = state().socket())
                    socket->emitCounted(event, payload, std::move(ack));
                else
                    ack(Json{{"success", false}, {"error", toStd(l10n::tr(QStringLiteral("Нет соединения")))}}, 1);
            },
        .fetchIceConfig = [this] { return fetchTurnConfig(); },
        .ownUserId = userId,
        .onSessionEnded = [this](const QString &id) { spawnDetached(releaseLiveSession(QStringLiteral("broadcast"), id)); },
        .onMediaModeChanged =
            [this](QString mode) -> QCoro::Task<> {
            const ChannelBroadcastService &broadcasts = state().channelBroadcasts();
            LiveSessionDescriptor descriptor;
            descriptor.active = true;
            // A broadcast counts as capturing only when its record exists, it is live and this
            // side is publishing; a joined one that publishes nothing reports false.
            descriptor.capturesMedia =
                broadcasts.currentBroadcast() && broadcasts.currentBroadcast()->isLive() && broadcasts.publishing();
            descriptor.mediaMode = mode;
            descriptor.kind = QStringLiteral("broadcast");
            descriptor.sessionId = broadcasts.currentBroadcast() ? broadcasts.currentBroadcast()->id : QString();
            const WaitGuard noted = guard();
            auto handing = liveSessionDescriptor(std::move(descriptor));
            co_await noted.waitFor(std::move(handing));
        },
    });
    state().groupCalls().configure(GroupCallCallbacks{
        .emit =
            [this](const QString &event, const Json &payload, std::function<void(const Json &)> ack) {
                // With no socket nothing goes out and the service's time
                // limit answers.
                if (VelminaSocket *socket = state().socket())
                    socket->emit(event, payload, std::move(ack));
            },
        .onCallEnded = [this](const QString &callId) { spawnDetached(releaseLiveSession(QStringLiteral("group_call"), callId)); },
        .prepareScreenShare =
            [this]() -> QCoro::Task<bool> {
            // The descriptor names screen capture before the share starts. The service receives
            // the result of liveSessionDescriptor, which is true whenever the wait completes.
            LiveSessionDescriptor descriptor;
            descriptor.active = true;
            descriptor.capturesMedia = true;
            descriptor.mediaMode = QStringLiteral("screen");
            descriptor.kind = QStringLiteral("group_call");
            descriptor.sessionId = state().groupCalls().currentCallId();
            const WaitGuard noted = guard();
            auto handing = liveSessionDescriptor(std::move(descriptor));
            co_return co_await noted.waitFor(std::move(handing));
        },
        .releaseScreenShare =
            [this]() -> QCoro::Task<> {
            GroupCallService &calls = state().groupCalls();
            LiveSessionDescriptor descriptor;
            // With the share over, the descriptor falls back to what the room still does: active
            // only while connected, and "video" or "audio" by the camera's state.
            descriptor.active = calls.isRoomConnected();
            descriptor.capturesMedia = calls.isRoomConnected();
            descriptor.mediaMode = calls.cameraEnabled() ? QStringLiteral("video") : QStringLiteral("audio");
            descriptor.kind = QStringLiteral("group_call");
            descriptor.sessionId = calls.currentCallId();
            const WaitGuard noted = guard();
            auto handing = liveSessionDescriptor(std::move(descriptor));
            co_await noted.waitFor(std::move(handing));
        },
    });
}

// A group call that is still joining is left too, not only a connected one. The call id is read
// here, before the detached run starts, and that run's waits go on after the account has changed.
void CallsState::leaveLiveSessionWithAccount()
{
    GroupCallService &calls = state().groupCalls();
    if (!calls.isRoomConnected() && !calls.joining())
        return;
    // The leave goes out over the leaving account's socket at once and the
    // room closes without waiting for the server's answer.
    spawnDetached(withoutResult(
        terminateLiveSession(QStringLiteral("group_call"), LiveSessionTermination::leave, calls.currentCallId())));
}

// Open only while nothing else holds the user: no one-to-one call in any phase but idle, no
// connected group room and no joined broadcast.
bool CallsState::liveGateOpen() const
{
    return m_phase == CallPhase::idle && !state().groupCalls().isRoomConnected() && !state().channelBroadcasts().joined();
}

// Waits until a running local release is over and returns at once when there is none. How the
// release ended does not matter here, so its failure is swallowed.
QCoro::Task<> CallsState::awaitLiveSessionRelease()
{
    if (!m_liveRelease)
        co_return;
    // A copy of the handle, because releaseLiveSession empties m_liveRelease when its run is over,
    // while this wait may still be using it.
    const SharedTask<bool> release = *m_liveRelease;
    const WaitGuard noted = guard();
    try {
        auto waiting = release.result();
        co_await noted.waitFor(std::move(waiting));
    } catch (const StaleAnswer &) {
        // Passed on ahead of the catch-all, which would otherwise swallow it and let the caller
        // continue for a session that has moved on.
        throw;
    } catch (...) {
    }
}

// No value means the action may go ahead; a text is the refusal. The old session's release is
// awaited first, so that its disconnect cannot overlap the new session's start.
QCoro::Task<std::optional<QString>> CallsState::prepareLiveAction()
{
    const WaitGuard noted = guard();
    auto releasing = awaitLiveSessionRelease();
    co_await noted.waitFor(std::move(releasing));
    auto checking = ensureLiveSocket();
    const bool connected = co_await noted.waitFor(std::move(checking));
    if (!connected)
        co_return l10n::tr(QStringLiteral("Нет подключения к серверу"));
    // Reached only with a connected socket; a refusal above leaves the services configured as they
    // were.
    configureCallServices();
    co_return std::nullopt;
}

QCoro::Task<bool> CallsState::liveSessionDescriptor(LiveSessionDescriptor descriptor)
{
    // No platform surface shows it on this system; the last one is kept for
    // the diagnostics.
    m_lastDescriptor = std::move(descriptor);
    co_return true;
}

// A blank id changes nothing. The kind is stored as given, while matchesLiveSession is asked with
// normalised kinds, so callers must pass exactly "group_call" or "broadcast".
void CallsState::markLiveSessionActive(const QString &kind, const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        return;
    m_liveKind = kind;
    m_liveId = trimmed;
    m_livePhase = LiveSessionPhase::active;
}

// Stays true after the release has finished, since terminated counts as well, until the record is
// changed. The id is compared untrimmed.
bool CallsState::isLiveSessionTerminating(const QString &kind, const QString &id) const
{
    return m_liveKind == kind && m_liveId == id &&
           (m_livePhase == LiveSessionPhase::terminating || m_livePhase == LiveSessionPhase::terminated);
}

// Keeps a late end for one session from touching another that is active. With "group_call" and
// "42" active, a request for "42" of that kind passes, while "7", or "broadcast" with "42", is
// refused. Once the phase is no longer active, each of them passes.
bool CallsState::matchesLiveSession(const QString &kind, const QString &id) const
{
    // An empty id means whatever session is current, so it matches without a look at the kind.
    if (id.isEmpty())
        return true;
    const QString current = m_liveId.value_or(QString()).trimmed();
    if (m_livePhase == LiveSessionPhase::active && !current.isEmpty()) {
        if (current != id)
            return false;
        return !m_liveKind || *m_liveKind == kind;
    }
    return true;
}

// Asks the services rather than m_liveId, so it also finds a session that was never marked active.
// The result may be empty.
QString CallsState::currentLiveIdFor(const QString &kind) const
{
    if (kind == QLatin1String("group_call"))
        return state().groupCalls().currentCallId();
    const auto &broadcast = state().channelBroadcasts().currentBroadcast();
    return broadcast ? broadcast->id.trimmed() : QString();
}

// No value means ended, or nothing to end; a text tells why it failed. A request with the tag of
// the running one shares its result, and one with another tag waits its turn. The tag does not
// hold the mode, so a leave that meets a running end of the same session gets the end's result.
QCoro::Task<std::optional<QString>> CallsState::terminateLiveSession(QString givenKind, LiveSessionTermination mode,
                                                                     std::optional<QString> givenId)
{
    // Ending or leaving undoes the live session itself and gives its
    // single-flight slot back: every wait of it goes on whatever changed.
    const WaitGuard noted = guard();
    const QString kind = normalLiveKind(givenKind);
    QString id = givenId ? givenId->trimmed() : QString();
    if (id.isEmpty())
        id = currentLiveIdFor(kind);
    const QString tag = liveTag(kind, id);
    if (!matchesLiveSession(kind, id))
        co_return std::nullopt;
    if (m_liveTermination) {
        const SharedTask<std::optional<QString>> running = *m_liveTermination;
        if (m_liveTerminationTag == tag) {
            auto joining = running.result();
            co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(joining));
        }
        // Only the end of the other session's run matters here; its failure belongs to its own
        // callers.
        try {
            auto waiting = running.result();
            co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(waiting));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
        }
        // Another session may have become active during the wait, so the check made before it no
        // longer counts.
        if (!matchesLiveSession(kind, id))
            co_return std::nullopt;
        // Two requests for the same session may both have waited for the other run. The first to
        // resume starts a new run, and the second finds it here and joins it.
        if (m_liveTermination && m_liveTerminationTag == tag) {
            const SharedTask<std::optional<QString>> same = *m_liveTermination;
            auto joining = same.result();
            co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(joining));
        }
    }
    // The record changes before the run starts: listeners see the session ending, and the run's
    // own releaseLiveSession passes matchesLiveSession because the phase is no longer active.
    m_liveKind = kind;
    m_liveId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    m_livePhase = LiveSessionPhase::terminating;
    state().notifyListeners();
    m_liveTermination.emplace(runTermination(kind, mode, id.isEmpty() ? std::nullopt : std::optional<QString>(id)));
    m_liveTerminationTag = tag;
    const SharedTask<std::optional<QString>> mine = *m_liveTermination;
    std::optional<QString> result;
    try {
        auto waiting = mine.result();
        result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(waiting));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // An exception becomes a text, so callers have one form of failure to handle.
        result = l10n::tr(QStringLiteral("Не удалось завершить действие"));
    }
    // A request that waited for this run may have resumed first and put its own run in the slot.
    // Clearing without this test would drop that run and let a third one overlap it.
    if (m_liveTermination && m_liveTermination->sameRun(mine)) {
        m_liveTermination.reset();
        m_liveTerminationTag.clear();
    }
    // A refused end leaves the call running, its room and media with it:
    // the session is active again unless something ended it meanwhile.
    if (result && mode == LiveSessionTermination::end && m_liveKind == kind
        && m_liveId.value_or(QString()) == id && m_livePhase == LiveSessionPhase::terminating && !m_liveRelease
        && (kind != QLatin1String("group_call") || state().groupCalls().currentCallId() == id)) {
        // Only the phase needs restoring, as kind and id still name this session. A finished
        // release would have moved the phase to terminated, so terminating with an empty release
        // slot means the media were not released.
        m_livePhase = LiveSessionPhase::active;
        state().notifyListeners();
    }
    co_return result;
}

// An end asks the server first and releases the media only once it is accepted. A leave sends its
// request, starts the release and then waits for both. The result is the request's own; a failed
// release does not change it.
QCoro::Task<std::optional<QString>> CallsState::runTermination(QString kind, LiveSessionTermination mode,
                                                               std::optional<QString> id)
{
    // The live session's own end: it goes on whatever changed meanwhile.
    const WaitGuard noted = guard();
    // Held in an optional so that a leave can start the release between making the request and
    // awaiting it.
    std::optional<QCoro::Task<std::optional<QString>>> request;
    std::optional<QString> result;
    try {
        if (kind == QLatin1String("group_call")) {
            GroupCallService &calls = state().groupCalls();
            request.emplace(mode == LiveSessionTermination::end ? calls.end(id) : calls.leave(id));
        } else {
            ChannelBroadcastService &broadcasts = state().channelBroadcasts();
            request.emplace(mode == LiveSessionTermination::end ? broadcasts.end(id) : broadcasts.leave(id));
        }
    } catch (...) {
        // The request stays empty here, so both waits for it are skipped, but the local release
        // still runs, even for an end.
        result = l10n::tr(QStringLiteral("Не удалось завершить действие"));
    }
    // Ending for everyone waits for the server: a refused end keeps the call
    // and its media.
    if (request && mode == LiveSessionTermination::end) {
        try {
            result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(*request));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            result = l10n::tr(QStringLiteral("Не удалось завершить действие"));
        }
        if (result)
            co_return result;
        // The task was moved into the wait above and must not be awaited again; emptying the
        // optional skips the leave's wait below.
        request.reset();
    }
    // Leaving stops the media at once, whatever the server answers.
    auto releasing = releaseLiveSession(kind, id);
    // QCoro tasks start when they are made, so the release above is already under way and a slow
    // answer does not hold it up.
    if (request) {
        try {
            result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(*request));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            result = l10n::tr(QStringLiteral("Не удалось завершить действие"));
        }
    }
    // Awaited even when the request failed, so the termination slot is not given back while the
    // media are still closing.
    try {
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(releasing));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    co_return result;
}

// The shared path for ends reported by a service and for those asked for through runTermination.
// It returns no text: a failed disconnect is logged and the session still ends up terminated.
QCoro::Task<> CallsState::releaseLiveSession(QString givenKind, std::optional<QString> givenId)
{
    // The local release stops the session's own media and gives its slot
    // back: it goes on whatever changed meanwhile.
    const WaitGuard noted = guard();
    const QString kind = normalLiveKind(givenKind);
    QString id = givenId ? givenId->trimmed() : QString();
    if (id.isEmpty())
        id = currentLiveIdFor(kind);
    const QString tag = liveTag(kind, id);
    if (!matchesLiveSession(kind, id))
        co_return;
    if (m_liveRelease) {
        const SharedTask<bool> running = *m_liveRelease;
        // Compared before the wait, because the run's owner clears the tag once it is over.
        const bool same = m_liveReleaseTag == tag;
        try {
            auto waiting = running.result();
            co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(waiting));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
        }
        // A run with the same tag has already done this work. After another one the session is
        // checked again, since a different one may have become active.
        if (same || !matchesLiveSession(kind, id))
            co_return;
    }
    // The record is changed only if it is free or names this session. If it holds "7" while "42"
    // is released, kind, id and phase stay those of "7".
    if (!m_liveId || *m_liveId == id || id.isEmpty()) {
        m_liveKind = kind;
        m_liveId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        m_livePhase = LiveSessionPhase::terminating;
    }
    state().notifyListeners();
    m_liveRelease.emplace(runLiveRelease(kind, id));
    m_liveReleaseTag = tag;
    const SharedTask<bool> mine = *m_liveRelease;
    try {
        auto waiting = mine.result();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(waiting));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    // Tested again because markLiveSessionActive may have recorded a new session during the wait,
    // and that one must stay active.
    if (!m_liveId || *m_liveId == id || id.isEmpty())
        m_livePhase = LiveSessionPhase::terminated;
    // As with the termination slot, a waiter that resumed first may have stored its own run here,
    // which must stay.
    if (m_liveRelease && m_liveRelease->sameRun(mine)) {
        m_liveRelease.reset();
        m_liveReleaseTag.clear();
    }
    state().notifyListeners();
}

// The service disconnects whatever session it holds, so callers must have passed
// matchesLiveSession first.
QCoro::Task<bool> CallsState::runLiveRelease(QString kind, QString)
{
    // Stopping the session's own media goes on whatever changed meanwhile.
    const WaitGuard noted = guard();
    try {
        if (kind == QLatin1String("group_call")) {
            auto leaving = state().groupCalls().disconnect();
            co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(leaving));
        } else {
            // Keeps the broadcast's record; only the session goes.
            auto leaving = state().channelBroadcasts().disconnect(true);
            co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(leaving));
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // The failure stops here, so releaseLiveSession goes on to mark the session terminated and
        // free the slot.
        qWarning() << "live session: the local release failed";
    }
    // The platform's surfaces for the session: none on this system.
    co_return true;
}

void CallsState::startEndLiveSession()
{
    // The object and the guard are parameters, not captures: a coroutine keeps its parameters in
    // its frame, while the captures would die with the temporary lambda at its first suspension.
    spawnDetached([](CallsState *self, WaitGuard noted) -> QCoro::Task<> {
        auto ending = self->endLiveSession();
        co_await noted.waitFor(std::move(ending));
    }(this, guard()));
}

// True means that no requested end is outstanding. False means one is left: another run is busy,
// nobody is signed in, or the attempt failed. The request is then kept, so a later call can try
// again.
QCoro::Task<bool> CallsState::endLiveSession()
{
    if (!m_pendingLiveEnd)
        co_return true;
    if (m_liveEndRunning || !state().sessionToken() || !state().currentUser())
        co_return false;
    // Set with no wait since the check above, so a second call cannot slip in between.
    m_liveEndRunning = true;
    // The platform's end request undoes the live session and gives the
    // running flag back: it goes on whatever changed meanwhile.
    const WaitGuard noted = guard();
    bool done = false;
    try {
        auto carrying = carryOutLiveSessionEnd();
        done = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(carrying));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        done = false;
    }
    m_liveEndRunning = false;
    co_return done;
}

QCoro::Task<bool> CallsState::carryOutLiveSessionEnd()
{
    // The platform's end request, carried out whatever changed meanwhile.
    const WaitGuard noted = guard();
    // Kind, id and mode are read before the first wait, so the whole run works with one set of
    // values. A missing or empty kind counts as a broadcast.
    const QString kind = m_pendingLiveEndKind && !m_pendingLiveEndKind->isEmpty() ? *m_pendingLiveEndKind
                                                                                  : QStringLiteral("broadcast");
    const std::optional<QString> id =
        m_pendingLiveEndId && !m_pendingLiveEndId->isEmpty() ? m_pendingLiveEndId : std::nullopt;
    // Ends for everyone only if the platform explicitly said so; an absent value and false both
    // mean leave.
    const LiveSessionTermination mode =
        m_pendingLiveEndCanEnd == true ? LiveSessionTermination::end : LiveSessionTermination::leave;
    auto checking = ensureLiveSocket();
    const bool connected = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(checking));
    if (!connected)
        co_return false;
    configureCallServices();
    std::optional<QString> text;
    if (kind == QLatin1String("group_call") || kind == QLatin1String("broadcast")) {
        auto ending = terminateLiveSession(kind, mode, id);
        text = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
    } else {
        // For an unknown kind no end or leave is requested: the local broadcast is released, the
        // text stays empty and the request counts as done.
        auto releasing = releaseLiveSession(QStringLiteral("broadcast"), id);
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(releasing));
    }
    // A text containing "уже завершена" counts as done, while "Нет соединения" returns false and
    // keeps the request for another try.
    if (text && !saysSessionIsGone(*text))
        co_return false;
    // All four are cleared together, because handleLiveSessionNativeCall writes only the fields it
    // is given and an old id would otherwise reach the next request.
    m_pendingLiveEnd = false;
    m_pendingLiveEndKind.reset();
    m_pendingLiveEndId.reset();
    m_pendingLiveEndCanEnd.reset();
    co_return true;
}

// No value means the method is not handled here. An action other than "end" is answered with true
// and changes nothing.
QCoro::Task<std::optional<bool>> CallsState::handleLiveSessionNativeCall(QString method, Json arguments)
{
    if (method != QLatin1String("onLiveSessionAction"))
        co_return std::nullopt;
    if (readText(arguments, {"action"}) != QLatin1String("end"))
        co_return true;
    if (arguments.is_object()) {
        if (arguments.contains("kind"))
            m_pendingLiveEndKind = textForm(arguments["kind"]);
        if (arguments.contains("sessionId"))
            m_pendingLiveEndId = textForm(arguments["sessionId"]);
        // Only the JSON boolean true counts; the text "true" or the number 1 gives false, and so a
        // leave.
        if (arguments.contains("canEnd"))
            m_pendingLiveEndCanEnd = arguments["canEnd"] == Json(true);
    }
    m_pendingLiveEnd = true;
    // The platform asked for the end: it is carried out whatever changed, and
    // the answer only says whether one is left.
    const WaitGuard noted = guard();
    auto ending = endLiveSession();
    co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
}

} // namespace velmina
