// The user's place in a broadcast: starting one, joining, taking the stage
// on an invitation, leaving, ending and disconnecting. Each run notes its
// media generation; after every wait a changed generation (a disconnect, a
// newer start or join) or a disposal ends it with "Трансляция завершена"
// and no effect.

#include "services/channel_broadcast_service.h"

#include "l10n/tr.h"
#include "utils/async.h"

#include <QtCore/QDebug>

namespace velmina {

namespace {

// Only the boolean true counts as success. A missing key yields null, so {} and {"success": null}
// both read as failure, as does an answer that is no object.
bool ackSucceeded(const Json &answer) { return answer.is_object() && answer.value("success", Json()) == Json(true); }

// The server's own text wins; the translated fallback is used when "error" is missing, null or
// empty as text.
std::optional<QString> ackError(const Json &answer, const char16_t *fallback)
{
    if (const Json *error = field(answer, "error"); error && !error->is_null() && !textForm(*error).isEmpty())
        return textForm(*error);
    return l10n::tr(QString::fromUtf16(fallback));
}

bool flagOf(const Json &answer, const char *key) { return answer.is_object() && answer.value(key, Json()) == Json(true); }

QString broadcastEnded() { return l10n::tr(QStringLiteral("Трансляция завершена")); }
QString waitForAction() { return l10n::tr(QStringLiteral("Подождите завершения текущего действия")); }

// A stored exception can only be read by throwing it again. A null pointer or an exception not
// derived from std::exception gives an empty string, which broadcastMediaErrorText turns into the
// general text of the mode.
QString describeFailure(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace

// The failure text matters only for "screen", where two known markers get their own message. For
// "audio" the result is the microphone text whatever failed, and each remaining mode gets the
// camera or microphone text.
QString broadcastMediaErrorText(const QString &mediaMode, const QString &failure)
{
    if (mediaMode == QLatin1String("screen")) {
        if (failure.contains(QLatin1String("SCREEN_CAPTURE_PERMISSION_DENIED")))
            return l10n::tr(QStringLiteral("Демонстрация экрана отменена"));
        if (failure.contains(QLatin1String("MEDIA_PROJECTION_SERVICE_NOT_READY")))
            return l10n::tr(QStringLiteral("Android не разрешил запустить демонстрацию экрана"));
        return l10n::tr(QStringLiteral("Не удалось начать демонстрацию экрана"));
    }
    if (mediaMode == QLatin1String("audio"))
        return l10n::tr(QStringLiteral("Нет доступа к микрофону"));
    return l10n::tr(QStringLiteral("Нет доступа к камере или микрофону"));
}

// Tells three outcomes apart: no successful answer changes nothing, an answer with a broadcast is
// applied, and a success without one means the chat has none, so what was kept for it is dropped.
QCoro::Task<std::optional<ChannelBroadcast>> ChannelBroadcastService::fetchForChat(QString chatId)
{
    // The coroutine holds its own reference to the life flag, because the service may be destroyed
    // during the wait. After each wait the flag has to be read before any member, m_disposed
    // included.
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:get"), Json{{"chatId", toStd(chatId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive || m_disposed || !ackSucceeded(answer))
        co_return std::nullopt;
    if (const Json *map = readObject(answer, {"broadcast"})) {
        // The returned copy is parsed on its own, so it does not depend on what applying the
        // payload does to m_current.
        ChannelBroadcast broadcast = ChannelBroadcast::fromJson(*map, m_clock);
        applyBroadcastPayload(*map);
        if (broadcast.id.isEmpty())
            co_return std::nullopt;
        co_return broadcast;
    }
    m_broadcastsByChat.remove(chatId);
    std::optional<QString> cleared;
    // A joined user keeps m_current even when the server reports no broadcast here; only one that
    // was merely looked at is cleared.
    if (!m_joined && m_current && m_current->chatId == chatId) {
        // The id is copied before the reset because the callback below still needs it once
        // m_current is empty.
        cleared = m_current->id;
        m_current.reset();
    }
    notify();
    if (cleared && m_callbacks.onSessionEnded)
        m_callbacks.onSessionEnded(*cleared);
    co_return std::nullopt;
}

// ---- start

QCoro::Task<std::optional<QString>> ChannelBroadcastService::start(QString chatId, QString mediaMode, QString title)
{
    // The refusal comes before the generation is raised, so a refused start does not cut short the
    // operation that is running.
    if (m_busy)
        co_return waitForAction();
    // From here each older step that wakes up finds its generation outdated and ends.
    const quint64 generation = ++m_mediaGeneration;
    setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> result;
    std::exception_ptr failure;
    try {
        auto running = runStart(chatId, mediaMode, title, generation);
        result = co_await std::move(running);
    } catch (...) {
        // The exception is only stored here, since co_await is not allowed inside a catch handler
        // and the cleanup below has to wait for disconnect().
        failure = std::current_exception();
    }
    if (!*alive)
        co_return std::nullopt;
    if (failure) {
        // Clean up only while this run is still the current one; otherwise the disconnect would
        // tear down the newer session's media. disconnect() raises the generation itself, so this
        // test cannot be repeated after it.
        if (isCurrent(generation)) {
            auto closing = disconnect();
            co_await std::move(closing);
            if (mediaMode == QLatin1String("screen") && m_callbacks.onMediaModeChanged)
                spawnDetached(m_callbacks.onMediaModeChanged(QStringLiteral("audio")));
        }
        result = broadcastMediaErrorText(mediaMode, describeFailure(failure));
    }
    if (*alive)
        setBusy(false);
    co_return result;
}

// Captures first, then asks the server, then joins. A capture that throws therefore ends the run
// before any start request goes out, and start() turns the exception into text.
QCoro::Task<std::optional<QString>> ChannelBroadcastService::runStart(QString chatId, QString mediaMode, QString title,
                                                                      quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto capturing = m_media->startLocal(mediaMode);
    co_await std::move(capturing);
    // If the run is outdated, the local media are left alone here, as they may by now belong to a
    // newer session.
    if (!*alive || !isCurrent(generation))
        co_return broadcastEnded();
    m_cameraEnabled = m_media->hasLocalVideo();
    m_muted = false;
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:start"),
                              Json{{"chatId", toStd(chatId)}, {"title", toStd(title)}, {"mediaMode", toStd(mediaMode)}});
    const Json answer = co_await std::move(asking);
    if (!*alive || !isCurrent(generation))
        co_return broadcastEnded();
    const Json *broadcast = readObject(answer, {"broadcast"});
    // A success without a broadcast object counts as a failure too, since there would be nothing
    // to join.
    if (!ackSucceeded(answer) || !broadcast) {
        // The capture is already running at this point, so a refusal has to go through a full
        // disconnect to stop it. The error text is still available afterwards because the answer
        // lives in this coroutine's frame.
        auto closing = disconnect();
        co_await std::move(closing);
        // The app state was in screen mode for a capture that has now stopped, so it is told to go
        // back to "audio"; nobody waits for that.
        if (*alive && mediaMode == QLatin1String("screen") && m_callbacks.onMediaModeChanged)
            spawnDetached(m_callbacks.onMediaModeChanged(QStringLiteral("audio")));
        co_return ackError(answer, u"Не удалось запустить трансляцию");
    }
    applyBroadcastPayload(*broadcast);
    // Applying the payload can itself end the session, for example when the broadcast has already
    // ended, so the generation is checked again although there was no wait.
    if (!isCurrent(generation))
        co_return broadcastEnded();
    // A broadcast already running keeps its own publisher unless the server
    // says the user is that publisher.
    m_publishing = flagOf(answer, "alreadyActive") ? flagOf(answer, "publishing") : true;
    m_joined = true;
    // With alreadyActive true and "publishing" absent the user is only a viewer, so the capture
    // made above is released. Without alreadyActive the user publishes, whatever "publishing"
    // says.
    if (!m_publishing) {
        m_media->stopLocal();
        m_cameraEnabled = false;
    }
    notify();
    // The join must run under this start's generation: a new one would make start() look outdated.
    // The true lets it pass the busy check, as start() has already set the flag.
    auto joining = join(m_current ? m_current->id : QString(), generation, true);
    co_return co_await std::move(joining);
}

// ---- join

QCoro::Task<std::optional<QString>> ChannelBroadcastService::join(QString broadcastId,
                                                                  std::optional<quint64> expectedMediaGeneration,
                                                                  bool preserveLocalMedia)
{
    // With preserveLocalMedia the busy flag is neither checked nor changed by join; it stays the
    // caller's to manage.
    if (m_busy && !preserveLocalMedia)
        co_return waitForAction();
    // A plain join at generation 5 moves to 6 and outdates older steps, while a start running as 5
    // passes 5 and stays at 5. A passed generation that is no longer the newest is refused just
    // below.
    const quint64 generation = expectedMediaGeneration ? *expectedMediaGeneration : ++m_mediaGeneration;
    if (generation != m_mediaGeneration || m_disposed)
        co_return broadcastEnded();
    if (!preserveLocalMedia)
        setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> result;
    try {
        auto running = runJoin(broadcastId, generation);
        result = co_await std::move(running);
    } catch (...) {
        // Exceptions end here as text, so a join made by start() never reaches start()'s branch
        // for failed captures.
        result = l10n::tr(QStringLiteral("Не удалось подключиться к трансляции"));
    }
    if (*alive && !preserveLocalMedia)
        setBusy(false);
    co_return result;
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::runJoin(QString broadcastId, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:join"), Json{{"broadcastId", toStd(broadcastId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive || !isCurrent(generation))
        co_return broadcastEnded();
    const Json *broadcast = readObject(answer, {"broadcast"});
    if (!ackSucceeded(answer) || !broadcast)
        co_return ackError(answer, u"Не удалось подключиться");
    applyBroadcastPayload(*broadcast);
    // An ended broadcast's payload has already ended the session.
    if (!*alive || !isCurrent(generation) || !m_current || !m_current->isLive())
        co_return broadcastEnded();
    m_joined = true;
    // The server's answer replaces the flags that start() or an earlier session left behind.
    m_publishing = flagOf(answer, "publishing");
    m_muted = flagOf(answer, "muted");
    // After a start the local stream already exists and is kept. The capture is for a user whom
    // the server counts as publisher but who has no stream here.
    if (m_publishing && !m_media->hasLocalStream()) {
        const QString mode = currentMediaMode();
        const ChannelBroadcastMediaPermissions allowed = ownMediaPermissions();
        // Each mode needs its own permission, and a mode other than "screen" or "video" is judged
        // by the microphone. Without the permission the join goes on with no capture.
        const bool may = mode == QLatin1String("screen") ? allowed.screen
                         : mode == QLatin1String("video") ? allowed.camera
                                                           : allowed.microphone;
        if (may) {
            auto capturing = m_media->startLocal(mode);
            co_await std::move(capturing);
            if (!*alive || !isCurrent(generation))
                co_return broadcastEnded();
            m_cameraEnabled = m_media->hasLocalVideo();
        }
    }
    // This comes after the capture, so that media started just above are held to the permissions
    // as well.
    enforceMediaPermissions();
    if (!isCurrent(generation))
        co_return broadcastEnded();
    // The answer's list replaces the known users rather than adding to them, so people from an
    // earlier session do not linger. Without a list the set stays empty.
    m_knownUsers.clear();
    if (const Json *users = readArray(answer, {"viewerUsers"}))
        for (const Json &user : *users)
            rememberUser(ChannelBroadcastUser::fromJson(user));
    // Only a publisher has media to offer. Entries with an empty socket id are skipped.
    if (m_publishing)
        if (const Json *viewers = readArray(answer, {"viewers"}))
            for (const Json &viewer : *viewers)
                if (const QString socketId = textForm(viewer); !socketId.isEmpty())
                    offerTo(socketId);
    notify();
    co_return std::nullopt;
}

// ---- the stage invitation

QCoro::Task<std::optional<QString>> ChannelBroadcastService::acceptInvite()
{
    if (!m_current)
        co_return l10n::tr(QStringLiteral("Трансляция недоступна"));
    const auto speaker = ownSpeaker();
    // The invitation is checked against the state held now, so one that was withdrawn or already
    // accepted is refused without asking the server.
    if (!m_current->isLive() || !speaker || speaker->status != QLatin1String("invited"))
        co_return l10n::tr(QStringLiteral("Приглашение недействительно"));
    if (m_busy)
        co_return l10n::tr(QStringLiteral("Дождитесь завершения текущего действия"));
    // Raised only after the refusals above, so an invalid or early tap leaves running steps
    // untouched.
    const quint64 generation = ++m_mediaGeneration;
    // What the viewer watches goes on: the own media take connections of
    // their own (the ones this side offers on).
    m_media->keepPeersInNewGeneration();
    setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> result;
    try {
        auto running = runAccept(m_current->id, generation);
        result = co_await std::move(running);
    } catch (...) {
        // A newer session's capture must not be stopped by this run, hence the generation check as
        // well as the life check.
        if (*alive && isCurrent(generation)) {
            m_media->stopLocal();
            m_cameraEnabled = false;
        }
        // Audio is the only capture runAccept starts, so whatever it throws is reported with the
        // microphone text.
        result = broadcastMediaErrorText(QStringLiteral("audio"), {});
    }
    if (*alive)
        setBusy(false);
    co_return result;
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::runAccept(QString broadcastId, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    const auto speaker = ownSpeaker();
    // A speaker without microphone permission still accepts, but with no capture. If no speaker
    // entry is found, the microphone is captured.
    if (!speaker || speaker->permissions.microphone) {
        auto capturing = m_media->startLocal(QStringLiteral("audio"));
        co_await std::move(capturing);
        if (!*alive || !isCurrent(generation))
            co_return broadcastEnded();
        m_muted = false;
    }
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:accept_invite"), Json{{"broadcastId", toStd(broadcastId)}});
    const Json answer = co_await std::move(asking);
    if (!*alive || !isCurrent(generation))
        co_return broadcastEnded();
    const Json *broadcast = readObject(answer, {"broadcast"});
    if (!ackSucceeded(answer) || !broadcast) {
        // Only the own capture is undone. There is no disconnect, so the user goes on watching the
        // broadcast after a refused acceptance.
        m_media->stopLocal();
        m_cameraEnabled = false;
        co_return ackError(answer, u"Приглашение недействительно");
    }
    applyBroadcastPayload(*broadcast);
    m_publishing = flagOf(answer, "publishing");
    m_joined = true;
    // Runs once the payload and both flags are in place, so the permissions are judged by the
    // state after the acceptance.
    enforceMediaPermissions();
    if (!isCurrent(generation))
        co_return broadcastEnded();
    if (const Json *viewers = readArray(answer, {"viewers"}))
        for (const Json &viewer : *viewers)
            if (const QString socketId = textForm(viewer); !socketId.isEmpty())
                offerTo(socketId);
    notify();
    co_return std::nullopt;
}

// The answer is ignored, and since no member is used after the wait, no life check is needed.
QCoro::Task<> ChannelBroadcastService::declineInvite()
{
    if (!m_current)
        co_return;
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:decline_invite"), Json{{"broadcastId", toStd(m_current->id)}});
    co_await std::move(asking);
}

// ---- other requests

QCoro::Task<std::optional<QString>> ChannelBroadcastService::leave(std::optional<QString> broadcastId)
{
    // A missing or blank id means the current broadcast; "  " is trimmed to nothing and falls back
    // to m_current. With neither there is nothing to leave, which counts as success.
    QString id = broadcastId ? broadcastId->trimmed() : QString();
    if (id.isEmpty() && m_current)
        id = m_current->id;
    if (id.isEmpty())
        co_return std::nullopt;
    // This method only tells the server. Peers, capture and flags stay as they are until
    // disconnect() is called.
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:leave"), Json{{"broadcastId", toStd(id)}});
    const Json answer = co_await std::move(asking);
    if (ackSucceeded(answer))
        co_return std::nullopt;
    co_return ackError(answer, u"Не удалось выйти из эфира");
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::end(std::optional<QString> broadcastId)
{
    QString id = broadcastId ? broadcastId->trimmed() : QString();
    if (id.isEmpty() && m_current)
        id = m_current->id;
    if (id.isEmpty())
        co_return std::nullopt;
    // The id goes along explicitly, so a given broadcast can be ended even when it is not the
    // current one.
    auto ending = emitAction(QStringLiteral("channel_broadcast:end"), Json::object(), id, true);
    co_return co_await std::move(ending);
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::raiseHand()
{
    // Only the mode "off" is refused locally; each other case, including no current broadcast, is
    // left to emitAction.
    if (m_current && m_current->joinRequestMode == QLatin1String("off"))
        co_return l10n::tr(QStringLiteral("Ведущий отключил запросы на участие"));
    auto asking = emitAction(QStringLiteral("channel_broadcast:raise_hand"), Json::object());
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::sendComment(QString text)
{
    // Having looked at a broadcast is not enough to comment: m_current may be set while the user
    // has not joined.
    if (!m_current || !m_joined)
        co_return l10n::tr(QStringLiteral("Трансляция недоступна"));
    auto asking = emitWithAck(QStringLiteral("channel_broadcast:comment"),
                              Json{{"broadcastId", toStd(m_current->id)}, {"text", toStd(text)}});
    const Json answer = co_await std::move(asking);
    if (ackSucceeded(answer))
        co_return std::nullopt;
    co_return ackError(answer, u"Не удалось отправить комментарий");
}

// ---- the own media

QCoro::Task<std::optional<QString>> ChannelBroadcastService::switchLocalMedia(QString mediaMode, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto capturing = m_media->startLocal(mediaMode);
    co_await std::move(capturing);
    // An outdated switch ends without a text. Both callers drop this result anyway and learn of a
    // failed capture through the exception.
    if (!*alive || !isCurrent(generation))
        co_return std::nullopt;
    m_cameraEnabled = m_media->hasLocalVideo();
    // A new capture starts unmuted, and applyTrackFlags then brings the new tracks in line with
    // the flags, before they are sent to the viewers.
    m_muted = false;
    applyTrackFlags();
    notify();
    // Every viewer gets the new tracks and a new offer for them.
    auto resending = m_media->resendToAllPeers();
    co_await std::move(resending);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::changeMediaMode(QString requested)
{
    if (!m_current || !m_publishing)
        co_return l10n::tr(QStringLiteral("Источник может менять только ведущий"));
    if (m_busy)
        co_return waitForAction();
    // Noted before the switch, because the mode may be reported differently once the new media
    // run, and leaving "screen" has to be recognised afterwards.
    const QString previous = currentMediaMode();
    const QString target = resolveMediaModeRequest(requested, previous);
    setBusy(true);
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> result;
    try {
        // The current generation is passed without raising it: the session and its connections go
        // on, while a disconnect during the capture still ends the switch.
        auto switching = switchLocalMedia(target, m_mediaGeneration);
        co_await std::move(switching);
        // The app state hears only of a move away from the screen: "screen" to "video" calls it
        // with "video", "video" to "audio" does not. It is awaited before the server is told of
        // the new mode.
        if (*alive && previous == QLatin1String("screen") && target != QLatin1String("screen")
            && m_callbacks.onMediaModeChanged) {
            auto telling = m_callbacks.onMediaModeChanged(target);
            co_await std::move(telling);
        }
        if (*alive) {
            auto asking = emitAction(QStringLiteral("channel_broadcast:media"), Json{{"mediaMode", toStd(target)}});
            result = co_await std::move(asking);
        }
    } catch (...) {
        result = broadcastMediaErrorText(target, describeFailure(std::current_exception()));
    }
    if (*alive)
        setBusy(false);
    co_return result;
}

// The host goes through changeMediaMode. Other speakers need the server's consent first, and only
// then is the capture switched.
QCoro::Task<std::optional<QString>> ChannelBroadcastService::changeSpeakerMedia(QString requested)
{
    if (isHost()) {
        auto changing = changeMediaMode(requested);
        co_return co_await std::move(changing);
    }
    const auto speaker = ownSpeaker();
    // Being invited is not enough; the invitation has to be accepted first.
    if (!speaker || (speaker->status != QLatin1String("active") && speaker->status != QLatin1String("backstage")))
        co_return l10n::tr(QStringLiteral("Вы не являетесь спикером"));
    if (m_busy)
        co_return waitForAction();
    const QString previous = currentMediaMode();
    const QString target = resolveMediaModeRequest(requested, previous);
    const std::shared_ptr<bool> alive = m_alive;
    // The reverse of the host's order: a refusal returns before the running capture has been
    // touched.
    auto asking = emitAction(QStringLiteral("channel_broadcast:speaker_media"), Json{{"mediaMode", toStd(target)}});
    if (std::optional<QString> refused = co_await std::move(asking))
        co_return refused;
    if (!*alive)
        co_return std::nullopt;
    setBusy(true);
    std::optional<QString> result;
    try {
        auto switching = switchLocalMedia(target, m_mediaGeneration);
        co_await std::move(switching);
        if (*alive && previous == QLatin1String("screen") && target != QLatin1String("screen")
            && m_callbacks.onMediaModeChanged) {
            auto telling = m_callbacks.onMediaModeChanged(target);
            co_await std::move(telling);
        }
        // The new capture may include a kind of media the speaker is not allowed, so the
        // permissions are applied once it runs.
        if (*alive)
            enforceMediaPermissions();
    } catch (...) {
        // The server has already accepted the target mode, but the capture failed. It is therefore
        // told "audio" again, without waiting, as a catch handler cannot await.
        if (*alive)
            spawnIgnoringText(emitAction(QStringLiteral("channel_broadcast:speaker_media"), Json{{"mediaMode", "audio"}}));
        result = broadcastMediaErrorText(target, describeFailure(std::current_exception()));
    }
    if (*alive)
        setBusy(false);
    co_return result;
}

void ChannelBroadcastService::toggleMute()
{
    // The permission is checked in both directions, so without it the user gets the notice and
    // m_muted keeps its value.
    if (!ownMediaPermissions().microphone) {
        setNotice(l10n::tr(QStringLiteral("Микрофон должен одобрить администратор")));
        return;
    }
    if (!m_media->hasLocalStream())
        return;
    m_muted = !m_muted;
    applyTrackFlags();
    notify();
}

void ChannelBroadcastService::toggleCamera()
{
    // With no captured video there is nothing to switch, and turning the camera on here never
    // starts a capture; changing the media mode does that.
    if (!m_media->hasLocalVideo())
        return;
    m_cameraEnabled = !m_cameraEnabled;
    // Turning the camera on also sends each peer a new offer; turning it off only changes the
    // track flags.
    if (m_cameraEnabled)
        m_media->offerToAllPeers();
    applyTrackFlags();
    notify();
}

// Neither m_publishing is changed nor a notification sent; a caller that needs them uses
// setPublishing.
void ChannelBroadcastService::stopLocalMedia()
{
    m_media->stopLocal();
    m_cameraEnabled = false;
}

// Closes the connections and joins again with the local stream kept, so runJoin finds it and does
// not capture anew. When the user is not on the air this is a quiet success.
QCoro::Task<std::optional<QString>> ChannelBroadcastService::restartMedia()
{
    if (!m_joined || !m_current || !m_current->isLive())
        co_return std::nullopt;
    // Copied before the wait, during which m_current may change or be cleared.
    const QString id = m_current->id;
    const std::shared_ptr<bool> alive = m_alive;
    auto closing = m_media->closeAllPeers();
    co_await std::move(closing);
    if (!*alive)
        co_return std::nullopt;
    m_knownUsers.clear();
    m_raisedHands.clear();
    m_pendingJoinRequestId.reset();
    // No generation is given, so the join takes a new one and steps from before the restart end.
    auto joining = join(id, std::nullopt, true);
    co_return co_await std::move(joining);
}

QCoro::Task<> ChannelBroadcastService::rejoinKeepingMedia(QString broadcastId)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto closing = m_media->closeAllPeers();
    co_await std::move(closing);
    // If the user moved to another broadcast while the peers were closing, rejoining the old one
    // would pull them back.
    if (!*alive || !m_current || m_current->id != broadcastId)
        co_return;
    auto joining = join(broadcastId, std::nullopt, true);
    co_await std::move(joining);
}

// ---- leaving the media session

QCoro::Task<> ChannelBroadcastService::disconnect(bool keepState)
{
    // Raised even when a disconnect is already running, so that a start or join waiting on an
    // answer cannot bring the session back.
    ++m_mediaGeneration;
    const std::shared_ptr<bool> alive = m_alive;
    // Calls made during a running disconnect share it instead of closing the peers twice. The task
    // is copied because its first caller resets m_disconnecting when done. A failure is swallowed
    // here and reported to that first caller.
    if (m_disconnecting) {
        const SharedTask<bool> running = *m_disconnecting;
        try {
            auto waiting = running.result();
            co_await std::move(waiting);
        } catch (...) {
        }
        if (!*alive)
            co_return;
        // The shared run used its own keepState. If disconnect(true) is running and
        // disconnect(false) arrives, the run keeps m_current, so the second call clears it here.
        if (!keepState) {
            m_current.reset();
            cancelClosedPollHide();
        }
        notify();
        co_return;
    }
    // The flags drop before the first wait, so isOnAir() is already false while the connections
    // are still closing.
    m_joined = false;
    m_publishing = false;
    m_muted = false;
    notify();
    m_disconnecting.emplace(runDisconnect(keepState));
    const SharedTask<bool> mine = *m_disconnecting;
    std::exception_ptr failure;
    try {
        auto waiting = mine.result();
        co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only this call's own run is removed, as another may have been stored meanwhile. It happens
    // before the rethrow; a failed run left in place would make later disconnects wait on it and
    // do no work.
    if (*alive && m_disconnecting && m_disconnecting->sameRun(mine))
        m_disconnecting.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<bool> ChannelBroadcastService::runDisconnect(bool keepState)
{
    const std::shared_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    try {
        auto closing = m_media->closeAllPeers();
        co_await std::move(closing);
    } catch (...) {
        // A failed close must not leave the microphone or camera running, so the failure is kept
        // until the rest is cleaned up and rethrown at the end.
        failure = std::current_exception();
    }
    if (!*alive)
        co_return false;
    m_media->stopLocal();
    m_cameraEnabled = false;
    clearAudience();
    // With keepState the broadcast and the timer hiding its closed poll survive; the audience data
    // above are cleared either way.
    if (!keepState) {
        m_current.reset();
        cancelClosedPollHide();
    }
    notify();
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

void ChannelBroadcastService::dispose()
{
    // A second call does nothing. Once m_disposed is set, isCurrent() is false for every
    // generation, so waiting steps end even before the disconnect raises it.
    if (m_disposed)
        return;
    // Set first: nothing the disconnect changes reaches a listener.
    m_disposed = true;
    cancelClosedPollHide();
    m_media->dispose();
    // The service and its life flag are passed as parameters because a coroutine copies those into
    // its frame. Captures would live in the temporary lambda, which is gone by the time the wait
    // ends.
    spawnDetached([](ChannelBroadcastService *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        try {
            auto closing = self->disconnect();
            co_await std::move(closing);
        } catch (...) {
            if (*alive)
                qInfo() << "broadcast: the disconnect at disposal failed";
        }
    }(this, m_alive));
}

} // namespace velmina
