// The send path of every non-media message: local echo, outbox record, then
// the socket when it belongs to this user and token, else REST with the
// same client message id; every outcome is success (none) or one text.
//
// Where the account changes in the middle, a send that did reach the server
// reports success (the composer must not offer the text for a second
// send), and a send the user is told to repeat leaves no outbox record
// behind (the flush would otherwise send it a second time).

#include "state/sending/sending_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"
#include "state/sending/send_errors.h"
#include "storage/indexed_message_store.h"
#include "storage/message_outbox_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

const QString kTempPrefix = QStringLiteral("temp_");

QString switchedResend() { return l10n::tr(QStringLiteral("Аккаунт был переключён. Отправьте сообщение ещё раз.")); }
QString switchedCheck() { return l10n::tr(QStringLiteral("Аккаунт был переключён. Проверьте отправленное сообщение.")); }
QString accountChanged() { return l10n::tr(QStringLiteral("Аккаунт изменился")); }

Json failed(const QString &error)
{
    return Json{{"success", false}, {"transient", true}, {"error", error.toStdString()}};
}

QString errorOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}

Json buildPayload(const QString &chatId, const QString &content, const SendingState::SendOptions &o)
{
    Json payload{{"chatId", chatId.toStdString()}, {"content", content.toStdString()}};
    const auto text = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            payload[key] = value->toStdString();
    };
    const auto value = [&](const char *key, const std::optional<Json> &given) {
        if (given)
            payload[key] = *given;
    };
    text("replyToId", o.replyToId);
    text("fileUrl", o.fileUrl);
    text("fileName", o.fileName);
    text("type", o.type);
    text("duration", o.duration);
    if (o.waveform && !o.waveform->empty())
        payload["waveform"] = *o.waveform;
    value("poll", o.poll);
    value("checklist", o.checklist);
    value("location", o.location);
    text("forwardedFrom", o.forwardedFrom);
    text("forwardedContent", o.forwardedContent);
    if (o.systemMeta && !o.systemMeta->empty())
        payload["systemMeta"] = *o.systemMeta;
    if (o.viewDuration)
        payload["viewDuration"] = *o.viewDuration;
    if (o.selfDestructDuration)
        payload["selfDestructDuration"] = *o.selfDestructDuration;
    return payload;
}

bool echoDue(const QString &userId, const QString &chatId, const QString &content, const SendingState::SendOptions &o)
{
    const QString type = o.type.value_or(QStringLiteral("text"));
    if (userId.isEmpty() || chatId.isEmpty() || type == u"system")
        return false;
    const bool empty = content.trimmed().isEmpty() && (!o.fileUrl || o.fileUrl->isEmpty()) && !o.poll && !o.checklist &&
                       !o.location && type != u"sticker";
    return !empty;
}

OutgoingMessage restBody(const SendingState::SendOptions &o, const QString &tempId)
{
    OutgoingMessage body;
    body.replyToId = o.replyToId;
    body.fileUrl = o.fileUrl;
    body.fileName = o.fileName;
    body.type = o.type;
    if (o.duration)
        body.duration = Json(o.duration->toStdString());
    if (o.waveform)
        body.waveform = Json(*o.waveform);
    body.poll = o.poll;
    body.checklist = o.checklist;
    body.location = o.location;
    if (o.forwardedFrom)
        body.forwardedFrom = Json(o.forwardedFrom->toStdString());
    body.forwardedContent = o.forwardedContent;
    body.systemMeta = o.systemMeta;
    if (o.viewDuration)
        body.viewDuration = Json(*o.viewDuration);
    if (o.selfDestructDuration)
        body.selfDestructDuration = Json(*o.selfDestructDuration);
    body.clientMessageId = tempId;
    return body;
}

} // namespace

SendingState::SendingState(AppState &state) : StateArea(state), m_ids(state.clock()) {}

SendingState::~SendingState() = default;

QCoro::Task<std::optional<QString>> SendingState::sendTextMessage(QString chatId, QString text,
                                                                  std::optional<QString> replyToId,
                                                                  std::optional<qint64> selfDestructDuration,
                                                                  std::optional<Json> systemMeta)
{
    const QString normalized = MessageMarkup::normalizeText(text);
    if (normalized.trimmed().isEmpty())
        co_return l10n::tr(QStringLiteral("Сообщение пустое"));
    SendOptions options;
    options.replyToId = std::move(replyToId);
    options.selfDestructDuration = selfDestructDuration;
    options.systemMeta = std::move(systemMeta);
    QCoro::Task<std::optional<QString>> send = sendMessage(chatId, normalized, std::move(options));
    co_return co_await std::move(send);
}

QCoro::Task<std::optional<QString>> SendingState::sendMessage(QString chatId, QString contentGiven, SendOptions options)
{
    const QString content = MessageMarkup::normalizeText(contentGiven);
    if (state().switchingAccount())
        co_return l10n::tr(QStringLiteral("Дождитесь завершения переключения аккаунта"));
    if (chatId == ChatsState::kLocalNotesId) {
        QCoro::Task<> note = sendToLocalNotes(content, std::move(options));
        co_await std::move(note);
        co_return std::nullopt;
    }
    const SessionStamp stamp = this->stamp();
    const UserPtr user = state().currentUser();
    const std::optional<QString> token = state().sessionToken();
    if (!user || user->id.isEmpty() || !token)
        co_return l10n::tr(QStringLiteral("Не авторизовано"));
    if (const std::optional<QString> problem = state().currentAccountToken(*token, user->id))
        co_return problem;

    Json payload = buildPayload(chatId, content, options);
    QString tempId = options.existingTempId.value_or(QString());
    if (tempId.isEmpty() && echoDue(user->id, chatId, content, options)) {
        tempId = m_ids.nextTempId();
        ChatsState &chats = state().chats();
        std::optional<Json> replyTo;
        if (options.replyToId) {
            const MessagePtr replied = chats.messageInChat(chatId, *options.replyToId);
            replyTo = replied ? replied->toJson() : Json(options.replyToId->toStdString());
        }
        Message echo{.id = tempId,
                     .chatId = chatId,
                     .sender = user,
                     .content = content,
                     .type = options.type.value_or(QStringLiteral("text")),
                     .fileUrl = options.fileUrl,
                     .fileName = options.fileName,
                     .duration = options.duration,
                     .waveform = options.waveform,
                     .createdAt = DateTimeUs::fromMicros(clock().nowMicros()),
                     .replyTo = replyTo,
                     .forwardedFrom = options.forwardedFrom,
                     .forwardedContent = options.forwardedContent,
                     .poll = options.poll,
                     .checklist = options.checklist,
                     .systemMeta = options.systemMeta,
                     .location = options.location,
                     .viewDuration = options.viewDuration,
                     .selfDestructDuration = options.selfDestructDuration,
                     .tempId = tempId};
        chats.storeMessage(Message::make(std::move(echo)));
    }
    if (tempId.isEmpty())
        tempId = QStringLiteral("msg_") + QString::number(m_ids.nextMicros());
    payload["tempId"] = tempId.toStdString();

    if (m_sendsInFlight.contains(tempId))
        co_return std::nullopt;
    m_sendsInFlight.insert(tempId);
    const std::weak_ptr<bool> alive = state().aliveToken();
    std::optional<QString> result;
    std::exception_ptr error;
    try {
        QCoro::Task<std::optional<QString>> run = runSend(chatId, content, std::move(options), std::move(payload), tempId,
                                                          stamp, *token);
        result = co_await std::move(run);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive.expired())
        m_sendsInFlight.remove(tempId);
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<std::optional<QString>> SendingState::runSend(QString chatId, QString content, SendOptions options,
                                                          Json payload, QString tempId, SessionStamp stamp,
                                                          QString token)
{
    const QString accountId = stamp.userId;
    // The record, written before anything goes on the wire.
    Json record = outboxRecord(payload, accountId, tempId);
    try {
        QCoro::Task<> write = state().outboxStore().upsert(accountId, record);
        co_await std::move(write);
    } catch (...) {
        if (!stillCurrent(stamp))
            co_return accountChanged();
        removeLocalEcho(chatId, tempId);
        co_return l10n::tr(
            QStringLiteral("Не удалось сохранить сообщение для отправки. Проверьте свободное место и повторите."));
    }
    if (!stillCurrent(stamp))
        co_return accountChanged();
    forgetOutboxRecord(tempId);
    m_outboxQueue.push_back(record);

    // The account changed before the message went out: the user is told to
    // send it again, so the record must not send it a second time.
    const auto abandon = [&]() -> QCoro::Task<std::optional<QString>> {
        removeLocalEcho(chatId, tempId);
        QCoro::Task<bool> removed = removeRecord(accountId, tempId);
        (void)co_await std::move(removed);
        co_return switchedResend();
    };

    Json result;
    bool haveResult = false;
    // The account changed while an answer was awaited: a delivered message is
    // done; anything else is left for the user to check, never resent here.
    const auto settleAfterSwitch = [&]() -> QCoro::Task<std::optional<QString>> {
        if (readFlag(result, {"success"})) {
            QCoro::Task<bool> removed = removeRecord(accountId, tempId);
            (void)co_await std::move(removed);
            co_return std::nullopt;
        }
        removeLocalEcho(chatId, tempId);
        co_return switchedCheck();
    };
    VelminaSocket *socket = state().socket();
    if (socket && socket->isConnected() && (socket->userId() != accountId || socket->token() != token)) {
        QCoro::Task<> reconnect = state().ensureSocketConnected();
        co_await std::move(reconnect);
        if (!stillCurrent(stamp)) {
            QCoro::Task<std::optional<QString>> gone = abandon();
            co_return co_await std::move(gone);
        }
        socket = state().socket();
        token = state().sessionToken().value_or(QString());
    }
    const bool usable = socket && socket->isConnected() && socket->userId() == accountId && socket->token() == token;
    if (usable) {
        try {
            QCoro::Task<Json> send = socket->sendMessage(payload);
            result = co_await std::move(send);
        } catch (...) {
            result = failed(errorOf(std::current_exception()));
            state().ensureSocketSoon();
        }
        if (!stillCurrent(stamp)) {
            QCoro::Task<std::optional<QString>> settled = settleAfterSwitch();
            co_return co_await std::move(settled);
        }
        haveResult = readFlag(result, {"success"}) || !isTransientSendError(result);
        if (!haveResult)
            state().ensureSocketSoon();
    }

    if (!haveResult) {
        if (!stillCurrent(stamp)) {
            QCoro::Task<std::optional<QString>> gone = abandon();
            co_return co_await std::move(gone);
        }
        try {
            QCoro::Task<ResultMap> post = api().postMessage(chatId, content, restBody(options, tempId));
            result = (co_await std::move(post)).json();
        } catch (...) {
            result = failed(errorOf(std::current_exception()));
            state().ensureSocketSoon();
        }
        if (!stillCurrent(stamp)) {
            QCoro::Task<std::optional<QString>> settled = settleAfterSwitch();
            co_return co_await std::move(settled);
        }
        if (!readFlag(result, {"success"}) && isTransientSendError(result) &&
            readText(result, {"error"}).toUpper() != u"SPAM_DETECTED") {
            // Both roads failed for a passing reason: echo and record stay
            // for the flush that follows the next connect.
            state().ensureSocketSoon();
            const bool queued = std::any_of(m_outboxQueue.begin(), m_outboxQueue.end(), [&](const Json &r) {
                return readText(r, {"tempId"}) == tempId;
            });
            if (!queued)
                m_outboxQueue.push_back(outboxRecord(payload, accountId, tempId));
            state().scheduleSocketReconnect(kReconnectAfterFailure);
            co_return std::nullopt;
        }
    }

    // Confirmed or refused: the record goes either way.
    QCoro::Task<bool> removal = removeRecord(accountId, tempId);
    const bool removed = co_await std::move(removal);
    (void)removed;
    const bool success = readFlag(result, {"success"});
    if (!stillCurrent(stamp))
        co_return success ? std::nullopt : std::optional(accountChanged());
    forgetOutboxRecord(tempId);
    if (success) {
        const Json *message = field(result, "message");
        if (message && message->is_object()) {
            if (const MessagePtr parsed = Message::fromJson(*message, clock())) {
                state().chats().storeMessage(parsed, {.replaceTempId = tempId});
                if (readText(*message, {"messageRequestStatus"}) == u"pending")
                    spawnDetached(state().chats().refreshChats());
            }
        }
        co_return std::nullopt;
    }
    // A spam refusal reads "Требуется проверка безопасности"; the captcha
    // area records its challenge, the assistant area its usage limit.
    const QString raw = readText(result, {"error"});
    if (raw.toUpper() == u"SPAM_DETECTED")
        recordCaptchaChallenge(result);
    const QString text = sendErrorText(raw).value_or(l10n::tr(QStringLiteral("Не удалось отправить сообщение")));
    removeLocalEcho(chatId, tempId);
    co_return text;
}

Json SendingState::outboxRecord(const Json &payload, const QString &accountId, const QString &tempId) const
{
    Json record = payload;
    record["accountId"] = accountId.toStdString();
    record["tempId"] = tempId.toStdString();
    QString createdAt;
    for (const Json &queued : m_outboxQueue)
        if (readText(queued, {"tempId"}) == tempId)
            createdAt = readText(queued, {"createdAt"});
    if (createdAt.isEmpty())
        createdAt = formatIsoDateTime(DateTimeUs::fromMicros(clock().nowMicros()));
    record["createdAt"] = createdAt.toStdString();
    return record;
}

void SendingState::forgetOutboxRecord(const QString &tempId)
{
    std::erase_if(m_outboxQueue, [&](const Json &record) { return readText(record, {"tempId"}) == tempId; });
}

QCoro::Task<bool> SendingState::removeRecord(QString accountId, QString tempId)
{
    try {
        QCoro::Task<> remove = state().outboxStore().remove(
            accountId, [tempId](const Json &record) { return readText(record, {"tempId"}) == tempId; });
        co_await std::move(remove);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

void SendingState::removeLocalEcho(const QString &chatId, const QString &tempId)
{
    if (tempId.isEmpty())
        return;
    IndexedMessageStore &store = state().messageStore();
    const qsizetype before = store.length();
    store.removeWhere([&](const MessagePtr &m) { return m->id == tempId; });
    if (store.length() == before)
        return;
    ChatsState &chats = state().chats();
    chats.refreshChatPreview(chatId);
    chats.bumpMessagesVersion({chatId});
    state().notifyListeners();
}

void SendingState::onSocketActionError(const Json &message)
{
    const QString raw = message.is_string() ? QString::fromStdString(message.get<std::string>()) : textForm(message);
    if (const std::optional<QString> text = sendErrorText(raw); text && !text->isEmpty())
        state().pushNotice(*text);
}

void SendingState::clearAccount()
{
    m_outboxQueue.clear();
    m_outboxFlushing = false;
}

} // namespace velmina
