#include "services/channel_broadcast_service.h"

#include "l10n/tr.h"
#include "utils/async.h"
#include "utils/answer_waits.h"

#include <QtCore/QDebug>
#include <QtCore/QUuid>

namespace velmina {

namespace {

Json broadcastFailure(const char16_t *text)
{
    return Json{{"success", false}, {"error", toStd(l10n::tr(QString::fromUtf16(text)))}};
}

bool answerSucceeded(const Json &answer) { return answer.is_object() && answer.value("success", Json()) == Json(true); }

std::optional<QString> answerError(const Json &answer, const char16_t *fallback)
{
    if (const Json *error = field(answer, "error"); error && !error->is_null() && !textForm(*error).isEmpty())
        return textForm(*error);
    return l10n::tr(QString::fromUtf16(fallback));
}

// The acknowledgement as the service reads it: the second value when the
// server sent two (the first is the transport's error slot), else the one;
// a map with every key as text, anything else refused.
Json readAck(const Json &value, int count)
{
    const Json chosen = count >= 2 && value.is_array() && value.size() >= 2 ? value[1] : value;
    if (count < 1 || !chosen.is_object())
        return broadcastFailure(u"Некорректный ответ сервера");
    return chosen;
}

} // namespace

void spawnIgnoringText(QCoro::Task<std::optional<QString>> task)
{
    spawnDetached([](QCoro::Task<std::optional<QString>> running) -> QCoro::Task<> {
        co_await std::move(running);
    }(std::move(task)));
}

ChannelBroadcastService::ChannelBroadcastService(Clock &clock, std::unique_ptr<BroadcastMedia> media)
    : m_clock(clock)
    , m_media(media ? std::move(media) : std::make_unique<NoBroadcastMedia>())
    , m_answers(clock)
{
    m_media->setSignalSender([this](const QString &toSocketId, const QString &kind, const Json &payload) {
        if (!m_current || !m_callbacks.sendEvent)
            return;
        m_callbacks.sendEvent(QStringLiteral("channel_broadcast:signal"),
                              Json{{"broadcastId", toStd(m_current->id)}, {"toSocketId", toStd(toSocketId)},
                                   {"kind", toStd(kind)}, {"payload", payload}});
    });
    m_media->attach(BroadcastMediaSession{
        .generation = [this] { return m_mediaGeneration; },
        .joined = [this] { return !m_disposed && m_joined; },
        .publishing = [this] { return m_publishing; },
        .broadcastId = [this] { return m_current ? m_current->id : QString(); },
        .fetchIceConfig = [this]() -> QCoro::Task<Json> {
            if (!m_callbacks.fetchIceConfig)
                co_return Json::object();
            auto fetching = m_callbacks.fetchIceConfig();
            co_return co_await std::move(fetching);
        },
        .changed = [this] { notify(); },
    });
}

ChannelBroadcastService::~ChannelBroadcastService()
{
    if (!m_disposed)
        dispose();
    *m_alive = false;
    m_media->setSignalSender({});
    m_media->attach({});
}

void ChannelBroadcastService::configure(ChannelBroadcastCallbacks callbacks) { m_callbacks = std::move(callbacks); }

void ChannelBroadcastService::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ChannelBroadcastService::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    notify();
}

// ---- reads

std::optional<ChannelBroadcast> ChannelBroadcastService::liveBroadcastForChat(const QString &chatId) const
{
    const auto found = m_broadcastsByChat.constFind(chatId.trimmed());
    if (found == m_broadcastsByChat.constEnd() || !found->isLive())
        return std::nullopt;
    return *found;
}

qint64 ChannelBroadcastService::currentViewerCount() const
{
    if (!m_current)
        return 0;
    // A viewer-scoped update carries the newest count but only replaces the
    // chat's entry: the joined broadcast keeps its detailed state.
    const auto entry = m_broadcastsByChat.constFind(m_current->chatId);
    if (entry != m_broadcastsByChat.constEnd() && entry->id == m_current->id && entry->isLive())
        return entry->viewerCount;
    return m_current->viewerCount;
}

std::optional<QString> ChannelBroadcastService::liveChatId() const
{
    return isOnAir() ? std::optional<QString>(m_current->chatId) : std::nullopt;
}

void ChannelBroadcastService::setScreenVisible(bool visible)
{
    if (m_screenVisible == visible)
        return;
    m_screenVisible = visible;
    notify();
}

std::optional<QString> ChannelBroadcastService::setAudioOutput(const QString &output)
{
    static const QStringList known{QStringLiteral("auto"), QStringLiteral("speaker"), QStringLiteral("phone"),
                                   QStringLiteral("bluetooth")};
    if (!known.contains(output))
        return l10n::tr(QStringLiteral("Неизвестный аудиовыход"));
    if (m_audioOutput != output) {
        m_audioOutput = output;
        notify();
    }
    return std::nullopt;
}

void ChannelBroadcastService::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
    notify();
}

void ChannelBroadcastService::setPublishing(bool publishing)
{
    m_publishing = publishing;
    notify();
}

std::vector<ChannelBroadcastVideoFeed> ChannelBroadcastService::videoFeeds() const
{
    const QString mode = currentMediaMode();
    return m_media->videoFeeds(BroadcastFeedQuery{
        .ownUserId = m_callbacks.ownUserId,
        .hostId = m_current ? m_current->hostId : QString(),
        .showOwn = (m_publishing || isBackstage()) && (mode == QLatin1String("screen") || m_cameraEnabled),
    });
}

bool ChannelBroadcastService::isHost() const
{
    return m_current && !m_callbacks.ownUserId.isEmpty() && m_current->hostId == m_callbacks.ownUserId;
}

std::optional<ChannelBroadcastSpeaker> ChannelBroadcastService::ownSpeaker() const
{
    if (!m_current)
        return std::nullopt;
    for (const ChannelBroadcastSpeaker &speaker : m_current->speakers)
        if (speaker.userId == m_callbacks.ownUserId)
            return speaker;
    return std::nullopt;
}

ChannelBroadcastMediaPermissions ChannelBroadcastService::ownMediaPermissions() const
{
    if (isHost())
        return {.microphone = true, .camera = true, .screen = true};
    if (const auto speaker = ownSpeaker())
        return speaker->permissions;
    return {.microphone = true, .camera = false, .screen = false};
}

QString ChannelBroadcastService::currentMediaMode() const
{
    if (isHost() && !m_current->mediaMode.isEmpty())
        return m_current->mediaMode;
    if (const auto speaker = ownSpeaker(); speaker && !speaker->mediaMode.isEmpty())
        return speaker->mediaMode;
    return QStringLiteral("audio");
}

QString ChannelBroadcastService::ownRole() const
{
    if (const auto speaker = ownSpeaker())
        return speaker->role;
    return isHost() ? QStringLiteral("owner") : QStringLiteral("viewer");
}

bool ChannelBroadcastService::isBackstage() const
{
    const auto speaker = ownSpeaker();
    return speaker && speaker->status == QLatin1String("backstage");
}

bool ChannelBroadcastService::hasPendingInvite() const
{
    const auto speaker = ownSpeaker();
    return m_current && m_current->isLive() && speaker && speaker->status == QLatin1String("invited");
}

bool ChannelBroadcastService::canManageStage() const
{
    const QString role = ownRole();
    return role == QLatin1String("owner") || role == QLatin1String("cohost");
}

bool ChannelBroadcastService::canModerate() const
{
    return canManageStage() || ownRole() == QLatin1String("moderator");
}

bool ChannelBroadcastService::isCommentBanned() const
{
    if (m_commentBanOverride)
        return *m_commentBanOverride;
    if (!m_current)
        return false;
    if (m_current->commentBanned)
        return true;
    return std::any_of(m_current->commentBans.begin(), m_current->commentBans.end(),
                       [this](const ChannelBroadcastCommentBan &ban) { return ban.userId == m_callbacks.ownUserId; });
}

// ---- requests

QCoro::Task<Json> ChannelBroadcastService::emitWithAck(QString event, Json payload)
{
    if (!m_callbacks.sendRequest)
        co_return broadcastFailure(u"Нет соединения");
    AnswerWaits<Json>::Opened opened = m_answers.open(kAnswerWait, broadcastFailure(u"Сервер не ответил"));
    m_callbacks.sendRequest(event, payload, [answer = opened.answer, event](const Json &value, int count) {
        if (!answer(readAck(value, count)))
            qInfo().noquote() << "broadcast: a late answer to" << event << "is dropped";
    });
    const QString askedFor = m_callbacks.ownUserId;
    const std::shared_ptr<bool> alive = m_alive;
    Json answer = co_await std::move(opened.wait);
    // An answer to the account signed in before never lands in this one.
    if (*alive && m_callbacks.ownUserId != askedFor)
        co_return broadcastFailure(u"Аккаунт изменился");
    co_return answer;
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::emitAction(QString event, Json fields,
                                                                         std::optional<QString> broadcastId,
                                                                         bool terminalNotFoundIsSuccess)
{
    QString id = broadcastId ? broadcastId->trimmed() : QString();
    if (id.isEmpty() && m_current)
        id = m_current->id;
    // A disposed service has no broadcast to act in, whatever it still holds.
    if (id.isEmpty() || m_disposed)
        co_return l10n::tr(QStringLiteral("Трансляция недоступна"));
    Json payload{{"broadcastId", toStd(id)},
                 {"operationId", toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                 {"timestamp", m_clock.nowMillis()}};
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            payload[it.key()] = it.value();
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = emitWithAck(std::move(event), std::move(payload));
    const Json answer = co_await std::move(asking);
    // An answer that finds the service disposed or gone did nothing here:
    // it is not reported as done.
    if (!*alive || m_disposed)
        co_return l10n::tr(QStringLiteral("Трансляция недоступна"));
    if (const Json *broadcast = readObject(answer, {"broadcast"}))
        applyBroadcastPayload(*broadcast);
    if (terminalNotFoundIsSuccess && readText(answer, {"code"}) == QLatin1String("BROADCAST_NOT_FOUND"))
        co_return std::nullopt;
    if (answerSucceeded(answer))
        co_return std::nullopt;
    co_return answerError(answer, u"Не удалось выполнить действие");
}

// ---- payloads

void ChannelBroadcastService::applyBroadcastPayload(const Json &payload)
{
    if (!payload.is_object() || m_disposed)
        return;
    ChannelBroadcast broadcast = ChannelBroadcast::fromJson(payload, m_clock);
    if (broadcast.id.isEmpty() || broadcast.chatId.isEmpty())
        return;
    if (broadcast.isLive())
        m_broadcastsByChat.insert(broadcast.chatId, broadcast);
    else
        m_broadcastsByChat.remove(broadcast.chatId);
    if (m_joined && m_current && m_current->id != broadcast.id) {
        notify();
        return;
    }
    const bool changedBroadcast = !m_current || m_current->id != broadcast.id;
    const bool live = broadcast.isLive();
    const QString id = broadcast.id;
    m_current = std::move(broadcast);
    scheduleClosedPollHide(m_current->activePoll);
    if (m_current->joinRequestMode != QLatin1String("popup"))
        m_pendingJoinRequestId.reset();
    if (m_current->joinRequestMode == QLatin1String("off"))
        m_raisedHands.clear();
    if (changedBroadcast) {
        m_pendingJoinRequestId.reset();
        m_viewerSamples.clear();
        m_viewerGrowthPercent.reset();
        m_peakViewerCount = 0;
    }
    if (live)
        recordViewerCount(m_current->viewerCount);
    m_commentBanOverride.reset();
    if (changedBroadcast || !live)
        cancelTimers();
    if (live)
        applyTrackFlags();
    else if (m_callbacks.onSessionEnded)
        m_callbacks.onSessionEnded(id);
    notify();
}

void ChannelBroadcastService::replaceChatEntry(const ChannelBroadcast &broadcast)
{
    if (broadcast.id.isEmpty() || broadcast.chatId.isEmpty())
        return;
    m_broadcastsByChat.insert(broadcast.chatId, broadcast);
    // The counts of the joined broadcast come only this way: its samples
    // follow them, the rest of its state stays as it was.
    if (m_current && m_current->id == broadcast.id && broadcast.isLive())
        recordViewerCount(broadcast.viewerCount);
    notify();
}

void ChannelBroadcastService::applyTrackFlags()
{
    if (m_current)
        m_media->applyTrackFlags(*m_current, {.publishing = m_publishing, .muted = m_muted, .cameraEnabled = m_cameraEnabled});
}

bool ChannelBroadcastService::forCurrent(const Json &payload) const
{
    if (!payload.is_object() || !m_current)
        return false;
    const Json *id = field(payload, "broadcastId");
    return id && !id->is_null() && textForm(*id) == m_current->id;
}

// ---- events

void ChannelBroadcastService::onViewerJoined(const Json &payload)
{
    if (!m_publishing || !forCurrent(payload))
        return;
    if (const Json *user = readObject(payload, {"user"}))
        rememberUser(ChannelBroadcastUser::fromJson(*user));
    const QString socketId = readText(payload, {"socketId"});
    if (!socketId.isEmpty())
        offerTo(socketId);
    notify();
}

void ChannelBroadcastService::onViewerLeft(const Json &payload)
{
    if (!forCurrent(payload))
        return;
    const QString userId = readText(payload, {"userId"});
    if (!userId.isEmpty()) {
        m_knownUsers.erase(userId);
        if (m_pendingJoinRequestId == userId)
            m_pendingJoinRequestId.reset();
    }
    const QString socketId = readText(payload, {"socketId"});
    if (!socketId.isEmpty())
        m_media->closePeer(socketId);
    notify();
}

void ChannelBroadcastService::onSignal(const Json &payload)
{
    if (!m_joined || !forCurrent(payload))
        return;
    const QString socketId = readText(payload, {"fromSocketId"});
    if (socketId.isEmpty() || !readObject(payload, {"payload"}))
        return;
    const QString kind = readText(payload, {"kind"});
    if (kind != QLatin1String("offer") && kind != QLatin1String("renegotiate") && kind != QLatin1String("answer")
        && kind != QLatin1String("ice"))
        return;
    m_media->onSignal(m_current->id, payload);
}

void ChannelBroadcastService::onForceMute(const Json &payload)
{
    if (!forCurrent(payload))
        return;
    m_muted = payload.value("muted", Json()) == Json(true);
    applyTrackFlags();
    notify();
}

void ChannelBroadcastService::onMediaPermission(const Json &payload)
{
    if (!forCurrent(payload))
        return;
    m_muted = payload.value("muted", Json()) == Json(true);
    const Json *mode = field(payload, "mediaMode");
    enforceMediaPermissions(mode && !mode->is_null() ? std::optional<QString>(textForm(*mode)) : std::nullopt);
}

void ChannelBroadcastService::enforceMediaPermissions(std::optional<QString> forcedMode)
{
    if (!m_publishing || isHost()) {
        notify();
        return;
    }
    const ChannelBroadcastMediaPermissions permissions = ownMediaPermissions();
    const QString mode = forcedMode.value_or(currentMediaMode());
    const bool videoForbidden = (mode == QLatin1String("screen") && !permissions.screen)
                                || (mode == QLatin1String("video") && !permissions.camera);
    if (videoForbidden && !permissions.microphone)
        stopLocalMedia();
    else if (videoForbidden)
        spawnIgnoringText(switchLocalMedia(QStringLiteral("audio"), m_mediaGeneration));
    if (!permissions.microphone)
        m_muted = true;
    applyTrackFlags();
    notify();
}

void ChannelBroadcastService::onGoLive(const Json &payload)
{
    if (!payload.is_object())
        return;
    if (const Json *broadcast = readObject(payload, {"broadcast"}))
        applyBroadcastPayload(*broadcast);
    const auto speaker = ownSpeaker();
    if (!m_current || !speaker || !speaker->isActive())
        return;
    m_publishing = true;
    m_joined = true;
    enforceMediaPermissions();
    if (const Json *viewers = readArray(payload, {"viewers"}))
        for (const Json &viewer : *viewers)
            if (const QString socketId = textForm(viewer); !socketId.isEmpty())
                offerTo(socketId);
    notify();
}

void ChannelBroadcastService::onGoBackstage(const Json &payload)
{
    if (!payload.is_object())
        return;
    if (const Json *broadcast = readObject(payload, {"broadcast"}))
        applyBroadcastPayload(*broadcast);
    if (!m_current)
        return;
    m_publishing = false;
    m_media->resetSpeakerActivity();
    spawnDetached(rejoinKeepingMedia(m_current->id));
    notify();
}

void ChannelBroadcastService::onControlState(const Json &payload)
{
    applyBroadcastPayload(payload);
    applyTrackFlags();
}

void ChannelBroadcastService::onInteractiveState(const Json &payload) { applyBroadcastPayload(payload); }

void ChannelBroadcastService::offerTo(const QString &socketId)
{
    if (m_current)
        spawnDetached(m_media->offerTo(m_current->id, socketId));
}

// ---- actions

QCoro::Task<std::optional<QString>> ChannelBroadcastService::moderateUser(QString userId, QString action,
                                                                           std::optional<int> durationSeconds)
{
    Json fields{{"userId", toStd(userId)}, {"action", toStd(action)}};
    if (durationSeconds)
        fields["durationSeconds"] = *durationSeconds;
    return emitAction(QStringLiteral("channel_broadcast:moderate"), std::move(fields));
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::stageAction(QString userId, QString action)
{
    return emitAction(QStringLiteral("channel_broadcast:stage_action"),
                                  Json{{"userId", toStd(userId)}, {"action", toStd(action)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::setRole(QString userId, QString role)
{
    return emitAction(QStringLiteral("channel_broadcast:set_role"),
                                  Json{{"userId", toStd(userId)}, {"role", toStd(role)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::setSpeakerPermissions(QString userId,
                                                                                    ChannelBroadcastMediaPermissions permissions)
{
    return emitAction(QStringLiteral("channel_broadcast:speaker_permissions"),
                                  Json{{"userId", toStd(userId)}, {"permissions", permissions.toJson()}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::setGuestPermissions(ChannelBroadcastMediaPermissions permissions)
{
    return emitAction(QStringLiteral("channel_broadcast:guest_permissions"),
                                  Json{{"permissions", permissions.toJson()}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::moderateComments(QString userId, bool banned)
{
    return emitAction(QStringLiteral("channel_broadcast:comment_moderate"),
                                  Json{{"userId", toStd(userId)}, {"banned", banned}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::setCommentsEnabled(bool enabled)
{
    return emitAction(QStringLiteral("channel_broadcast:comments_settings"), Json{{"enabled", enabled}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::setJoinRequestMode(QString mode)
{
    static const QStringList modes{QStringLiteral("popup"), QStringLiteral("menu"), QStringLiteral("off")};
    // A mode the server may not know goes nowhere.
    if (!modes.contains(mode))
        co_return l10n::tr(QStringLiteral("Неизвестный режим запросов"));
    auto sending = emitAction(QStringLiteral("channel_broadcast:join_request_settings"), Json{{"mode", toStd(mode)}});
    co_return co_await std::move(sending);
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::runtimeControl(QString action, std::optional<QString> title)
{
    Json fields{{"action", toStd(action)}};
    if (title)
        fields["title"] = toStd(*title);
    return emitAction(QStringLiteral("channel_broadcast:runtime_control"), std::move(fields));
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::submitQuestion(QString text)
{
    return emitAction(QStringLiteral("channel_broadcast:question_submit"), Json{{"text", toStd(text)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::voteQuestion(QString questionId)
{
    return emitAction(QStringLiteral("channel_broadcast:question_vote"), Json{{"questionId", toStd(questionId)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::setQuestionAnswered(QString questionId, bool answered)
{
    return emitAction(QStringLiteral("channel_broadcast:question_answered"),
                                  Json{{"questionId", toStd(questionId)}, {"answered", answered}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::createPoll(QString question, QStringList options)
{
    Json list = Json::array();
    for (const QString &option : options)
        list.push_back(toStd(option));
    return emitAction(QStringLiteral("channel_broadcast:poll_create"),
                                  Json{{"question", toStd(question)}, {"options", std::move(list)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::votePoll(QString optionId)
{
    return emitAction(QStringLiteral("channel_broadcast:poll_vote"), Json{{"optionId", toStd(optionId)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::closePoll()
{
    return emitAction(QStringLiteral("channel_broadcast:poll_close"), Json::object());
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::pinComment(QString commentId)
{
    return emitAction(QStringLiteral("channel_broadcast:pin"), Json{{"commentId", toStd(commentId)}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::clearPinnedOverlay()
{
    return emitAction(QStringLiteral("channel_broadcast:pin"), Json{{"clear", true}});
}

QCoro::Task<std::optional<QString>> ChannelBroadcastService::sendReaction(QString emoji)
{
    return emitAction(QStringLiteral("channel_broadcast:reaction"), Json{{"emoji", toStd(emoji)}});
}

} // namespace velmina
