// The message road: local echo, outbox record, then the socket when it
// belongs to this user and token, else REST with the same client message
// id; every outcome is sent or one kind of failure with its text. Media's
// final message takes `deliver` only: its upload job is its record.
//
// Where the account changes in the middle, a send that did reach the server
// reports success (the composer must not offer the text for a second
// send), and a send the user is told to repeat leaves no outbox record
// behind (the flush would otherwise send it a second time).

#include "state/sending/sending_state.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/assistant/assistant_state.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"
#include "state/sending/send_errors.h"
#include "storage/indexed_message_store.h"
#include "storage/message_outbox_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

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

bool echoDue(const QString &userId, const MessageToSend &m)
{
    const QString type = m.type.value_or(QStringLiteral("text"));
    if (userId.isEmpty() || m.chatId.isEmpty() || type == u"system")
        return false;
    const bool empty = m.content.trimmed().isEmpty() && (!m.fileUrl || m.fileUrl->isEmpty()) && !m.poll &&
                       !m.checklist && !m.location && type != u"sticker";
    return !empty;
}

} // namespace

SendingState::SendingState(AppState &state) : StateArea(state), m_ids(state.clock()) {}

SendingState::~SendingState() = default;

QCoro::Task<SendOutcome> SendingState::sendText(QString chatId, QString text, std::optional<QString> replyToId,
                                                std::optional<qint64> selfDestructDuration,
                                                std::optional<Json> systemMeta)
{
    const QString normalized = MessageMarkup::normalizeText(text);
    if (normalized.trimmed().isEmpty())
        co_return SendOutcome::failed(SendErrorKind::Empty, l10n::tr(QStringLiteral("Сообщение пустое")));
    MessageToSend message{.chatId = std::move(chatId), .content = normalized};
    message.replyToId = std::move(replyToId);
    message.selfDestructDuration = selfDestructDuration;
    message.systemMeta = std::move(systemMeta);
    // The send tells an account change itself (delivered, or to be sent
    // again): its outcome is handed on as it is.
    const WaitGuard noted = guard();
    QCoro::Task<SendOutcome> sending = send(std::move(message));
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending));
}

QCoro::Task<std::optional<QString>> SendingState::sendTextMessage(QString chatId, QString text,
                                                                  std::optional<QString> replyToId,
                                                                  std::optional<qint64> selfDestructDuration,
                                                                  std::optional<Json> systemMeta)
{
    // Handed on as it is: the send tells an account change itself.
    const WaitGuard noted = guard();
    QCoro::Task<SendOutcome> sending =
        sendText(std::move(chatId), std::move(text), std::move(replyToId), selfDestructDuration, std::move(systemMeta));
    co_return (co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending))).error();
}

QCoro::Task<std::optional<QString>> SendingState::sendNotificationReply(QString accountId, QString chatId,
                                                                        QString text, std::optional<QString> replyToId)
{
    // A reply that starts the app comes before the stored session is back.
    if (!state().session().restoreCompleted()) {
        // The restore brings back the very session the reply belongs to:
        // the session moving on is what this wait is for.
        const WaitGuard owner = guard();
        QCoro::Task<> restore = state().session().initialize();
        co_await owner.waitRegardless(WaitGoesOn::OwnAccount, std::move(restore));
    }
    // The notification names the account it was shown for; another one
    // signed in since must not answer in its name.
    if (accountId.isEmpty() || accountId != state().currentUserId())
        co_return l10n::tr(QStringLiteral("Ответ не отправлен: уведомление было для другого аккаунта"));
    // Handed on as it is: the send tells an account change itself.
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<QString>> sending = sendTextMessage(std::move(chatId), std::move(text), std::move(replyToId));
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending));
}

QCoro::Task<std::optional<QString>> SendingState::sendMessage(QString chatId, QString content, SendOptions options)
{
    options.chatId = std::move(chatId);
    options.content = std::move(content);
    // Handed on as it is: the send tells an account change itself.
    const WaitGuard noted = guard();
    QCoro::Task<SendOutcome> sending = send(std::move(options));
    co_return (co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending))).error();
}

bool SendingState::claimSend(const QString &tempId)
{
    if (m_sendsInFlight.contains(tempId))
        return false;
    m_sendsInFlight.insert(tempId);
    return true;
}

QCoro::Task<SendOutcome> SendingState::send(MessageToSend message)
{
    message.content = MessageMarkup::normalizeText(message.content);
    if (state().session().switchingAccount())
        co_return SendOutcome::failed(SendErrorKind::AccountChanging,
                                      l10n::tr(QStringLiteral("Дождитесь завершения переключения аккаунта")));
    if (message.chatId == ChatsState::kLocalNotesId) {
        const QString content = message.content;
        // A note that could not be read or written is not sent anywhere
        // else: the caller keeps the typed text and shows why.
        const WaitGuard noted = guard();
        bool kept = true;
        try {
            QCoro::Task<> note = sendToLocalNotes(content, std::move(message));
            co_await noted.waitFor(std::move(note));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            kept = false;
        }
        if (!kept)
            co_return SendOutcome::failed(SendErrorKind::NotStored, l10n::tr(QStringLiteral("Не удалось сохранить заметку")));
        co_return SendOutcome{};
    }
    const WaitGuard session = guard();
    const UserPtr user = state().currentUser();
    const std::optional<QString> token = state().sessionToken();
    if (!user || user->id.isEmpty() || !token)
        co_return SendOutcome::failed(SendErrorKind::NotSignedIn, l10n::tr(QStringLiteral("Не авторизовано")));
    if (const std::optional<QString> problem = state().currentAccountToken(*token, user->id))
        co_return SendOutcome::failed(SendErrorKind::NotSignedIn, *problem);

    if (message.clientId.isEmpty() && echoDue(user->id, message)) {
        message.clientId = m_ids.nextTempId();
        ChatsState &chats = state().chats();
        std::optional<Json> replyTo;
        if (message.replyToId) {
            const MessagePtr replied = chats.messageInChat(message.chatId, *message.replyToId);
            replyTo = replied ? replied->toJson() : Json(message.replyToId->toStdString());
        }
        chats.storeMessage(Message::make(message.echo(user, DateTimeUs::fromMicros(clock().nowMicros()), replyTo)));
    }
    if (message.clientId.isEmpty())
        message.clientId = QStringLiteral("msg_") + QString::number(m_ids.nextMicros());

    const QString tempId = message.clientId;
    if (!claimSend(tempId))
        co_return SendOutcome{};
    SendOutcome outcome;
    try {
        // A send whose account changed on the way still ends for that
        // account (its record kept or removed, the user told which); the
        // run says so in its outcome.
        QCoro::Task<SendOutcome> run = runSend(std::move(message), session, *token);
        outcome = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(run));
    } catch (const StaleAnswer &) {
        throw; // the state has gone: nothing of it is touched
    } catch (...) {
        releaseSend(tempId);
        throw;
    }
    releaseSend(tempId);
    co_return outcome;
}

QCoro::Task<SendingState::Delivery> SendingState::deliver(MessageToSend message, QString accountId, QString token,
                                                          std::function<bool()> current, bool reconnectForeign)
{
    // Every answer is handed to the caller's `current`, which decides what
    // a late one means (a delivered message is done for its account).
    const WaitGuard noted = guard();
    Delivery delivery;
    VelminaSocket *socket = state().socket();
    if (reconnectForeign && socket && socket->isConnected() &&
        (socket->userId() != accountId || socket->token() != token)) {
        QCoro::Task<> reconnect = state().session().ensureSocketConnected();
        try {
            co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(reconnect));
        } catch (const StaleAnswer &) {
            // The account changed while the socket reconnected: told below.
        }
        if (!current()) {
            delivery.end = Delivery::End::GoneBeforeWire;
            co_return delivery;
        }
        socket = state().socket();
        token = state().sessionToken().value_or(QString());
    }
    if (socket && socket->isConnected() && socket->userId() == accountId && socket->token() == token) {
        try {
            QCoro::Task<Json> sending = socket->sendMessage(message.socketPayload());
            delivery.result = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(sending));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            delivery.result = failed(errorOf(std::current_exception()));
            state().session().ensureSocketSoon();
        }
        if (readFlag(delivery.result, {"success"}) || !isTransientSendError(delivery.result))
            co_return delivery;
        if (!current()) {
            delivery.end = Delivery::End::GoneOnWire;
            co_return delivery;
        }
        state().session().ensureSocketSoon();
    } else if (!current()) {
        delivery.end = Delivery::End::GoneBeforeWire;
        co_return delivery;
    }
    try {
        QCoro::Task<ResultMap> post = api().postMessage(message.chatId, message.content, message.restParts());
        delivery.result = (co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(post))).json();
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        delivery.result = failed(errorOf(std::current_exception()));
        state().session().ensureSocketSoon();
    }
    co_return delivery;
}

QCoro::Task<SendOutcome> SendingState::runSend(MessageToSend message, WaitGuard session, QString token)
{
    const QString accountId = session.userId();
    const QString chatId = message.chatId;
    const QString tempId = message.clientId;
    const auto changed = [] {
        return SendOutcome::failed(SendErrorKind::AccountChanged, accountChanged());
    };
    // The record, written before anything goes on the wire.
    QString createdAt = firstQueuedAt(tempId);
    if (createdAt.isEmpty())
        createdAt = formatIsoDateTime(DateTimeUs::fromMicros(clock().nowMicros()));
    const Json record = message.outboxRecord(accountId, createdAt);
    // The waits below go on through an account change: the record is this
    // account's own, and the outcome tells the user whether the message
    // went (done) or must be sent again (its record removed).
    try {
        QCoro::Task<> write = state().outboxStore().upsert(accountId, record);
        co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(write));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (!session.holds())
            co_return changed();
        removeLocalEcho(chatId, tempId);
        co_return SendOutcome::failed(
            SendErrorKind::NotStored,
            l10n::tr(QStringLiteral("Не удалось сохранить сообщение для отправки. Проверьте свободное место и повторите.")));
    }
    if (!session.holds())
        co_return changed();
    forgetOutboxRecord(tempId);
    m_outboxQueue.push_back(record);

    QCoro::Task<Delivery> delivering =
        deliver(message, accountId, token, [session] { return session.holds(); }, true);
    const Delivery delivery = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(delivering));
    const Json &result = delivery.result;
    if (delivery.end == Delivery::End::GoneBeforeWire) {
        // The account changed before the message went out: the user is told
        // to send it again, so the record must not send it a second time.
        removeLocalEcho(chatId, tempId);
        QCoro::Task<bool> removed = removeRecord(accountId, tempId);
        (void)co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(removed));
        co_return SendOutcome::failed(SendErrorKind::AccountChanged, switchedResend());
    }
    if (delivery.end == Delivery::End::GoneOnWire || !session.holds()) {
        // The account changed while an answer was awaited: a delivered
        // message is done; anything else is left for the user to check,
        // never resent here.
        if (readFlag(result, {"success"})) {
            QCoro::Task<bool> removed = removeRecord(accountId, tempId);
            (void)co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(removed));
            co_return SendOutcome{};
        }
        removeLocalEcho(chatId, tempId);
        co_return SendOutcome::failed(SendErrorKind::AccountChanged, switchedCheck());
    }
    if (!readFlag(result, {"success"}) && isTransientSendError(result) &&
        readText(result, {"error"}).toUpper() != u"SPAM_DETECTED") {
        // Both roads failed for a passing reason: echo and record stay for
        // the flush that follows the next connect.
        state().session().ensureSocketSoon();
        if (firstQueuedAt(tempId).isEmpty())
            m_outboxQueue.push_back(record);
        state().session().scheduleSocketReconnect(kReconnectAfterFailure);
        co_return SendOutcome{};
    }

    // Confirmed or refused: the record goes either way.
    QCoro::Task<bool> removal = removeRecord(accountId, tempId);
    (void)co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(removal));
    const bool success = readFlag(result, {"success"});
    if (!session.holds())
        co_return success ? SendOutcome{} : changed();
    forgetOutboxRecord(tempId);
    if (success) {
        const Json *answer = field(result, "message");
        if (answer && answer->is_object()) {
            if (const MessagePtr parsed = Message::fromJson(*answer, clock())) {
                state().chats().storeMessage(parsed, {.replaceTempId = tempId});
                if (readText(*answer, {"messageRequestStatus"}) == u"pending")
                    spawnDetached(state().chats().refreshChats());
            }
        }
        co_return SendOutcome{};
    }
    // A spam refusal asks for the security check; the captcha area records
    // its challenge, the assistant area its usage limit.
    const QString raw = readText(result, {"error"});
    const bool spam = raw.toUpper() == u"SPAM_DETECTED";
    if (spam)
        recordCaptchaChallenge(result);
    const QString text = sendErrorText(raw).value_or(l10n::tr(QStringLiteral("Не удалось отправить сообщение")));
    removeLocalEcho(chatId, tempId);
    // The assistant's limit refusal becomes its notice in the chat instead.
    if (!spam && state().assistant().parseAiLimit(chatId, text))
        co_return SendOutcome{};
    co_return SendOutcome::failed(spam ? SendErrorKind::SecurityCheck : SendErrorKind::Refused, text);
}

QString SendingState::firstQueuedAt(const QString &tempId) const
{
    QString createdAt;
    for (const Json &queued : m_outboxQueue)
        if (readText(queued, {"tempId"}) == tempId)
            createdAt = readText(queued, {"createdAt"});
    return createdAt;
}

void SendingState::forgetOutboxRecord(const QString &tempId)
{
    std::erase_if(m_outboxQueue, [&](const Json &record) { return readText(record, {"tempId"}) == tempId; });
}

QCoro::Task<bool> SendingState::removeRecord(QString accountId, QString tempId)
{
    // The record is the account's own, removed whichever account is shown.
    const WaitGuard noted = guard();
    try {
        QCoro::Task<> remove = state().outboxStore().remove(
            accountId, [tempId](const Json &record) { return readText(record, {"tempId"}) == tempId; });
        co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(remove));
        co_return true;
    } catch (const StaleAnswer &) {
        throw;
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
