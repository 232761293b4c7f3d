// A chat's own settings (mute, pin) and the administration of a group or
// channel. Administrative answers may carry the changed chat and the service
// messages the change made; both are applied at once, without waiting for
// the realtime event, and the chat's newest page is fetched after them.

#include "state/chat_actions/chat_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chat_actions/chat_actions_texts.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/messages/messages_state.h"

namespace velmina {

namespace {

using chat_actions_texts::genericError;
// Fallback handed to describeRequestError by editChat, setSlowMode, setJoinApproval and
// actOnJoinRequest when the request ended without a response.
QString actionFailed() { return l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")); }

// Only the chat id goes through pathSegment; the tail is appended as it is. A caller that puts a
// variable part into the tail has to pass it through pathSegment itself, as actOnJoinRequest does
// with the user id.
QString chatPath(const QString &chatId, const QString &tail = QString())
{
    return QStringLiteral("/chats/") + pathSegment(chatId) + tail;
}

// The refusal of a 2xx answer other than 200: the body's "error", else "Ошибка".
QString refusal(const HttpResponse &response)
{
    // The body is checked to be an object before a key is read from it; an empty, list or plain
    // text body falls through to the generic text.
    const std::optional<QString> error =
        response.body.is_object() ? readOptionalText(response.body, {"error"}) : std::nullopt;
    return error.value_or(genericError());
}

// Copies the object entries of "msgsByDay" and sums their counts into `total`. Entries with counts
// 3 and 2, one without a count and a bare number give a list of three entries and a total of 5:
// the entry without a count stays in the list and adds 0, the bare number is dropped.
Json daysOf(const Json &body, qint64 &total)
{
    Json days = Json::array();
    // Reset before the early return, so a body without the list leaves the caller with 0 rather
    // than an old value.
    total = 0;
    const Json *list = field(body, "msgsByDay");
    if (!list || !list->is_array())
        return days;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        days.push_back(entry);
        const Json *count = field(entry, "count");
        total += count ? asWholeNumber(*count).value_or(0) : 0;
    }
    return days;
}

} // namespace

// The duration goes to the server only; locally the chat just gets its muted flag, whatever the
// duration.
QCoro::Task<std::optional<QString>> ChatActions::muteChat(QString chatId, int durationMinutes)
{
    // Taken before the request is sent, so that the wait is tied to the account that asked. A
    // guard made after the answer could not tell that the account had changed in between.
    const WaitGuard noted = guard();
    const ResultMap result = co_await noted.waitFor(api().muteChat(chatId, durationMinutes));
    if (!result.success())
        co_return result.error();
    // Looked up only now, since the list may have changed during the wait. A chat no longer listed
    // is not an error: the server has accepted the change and there is just nothing to update
    // here.
    if (const ChatPtr chat = state().chats().chatById(chatId))
        state().chats().replaceChat(chat->copyWith({.isMuted = true}));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatActions::unmuteChat(QString chatId)
{
    const WaitGuard noted = guard();
    const ResultMap result = co_await noted.waitFor(api().unmuteChat(chatId));
    if (!result.success())
        co_return result.error();
    if (const ChatPtr chat = state().chats().chatById(chatId))
        state().chats().replaceChat(chat->copyWith({.isMuted = false}));
    state().notifyListeners();
    co_return std::nullopt;
}

// Shows the new state at once, then asks the server. The list ends up with the server's "isPinned"
// if the answer has one, with the shown state if it has none, and with the old state if the
// request failed.
QCoro::Task<std::optional<QString>> ChatActions::togglePinChat(QString chatId)
{
    ChatsState &chats = state().chats();
    const ChatPtr chat = chats.chatById(chatId);
    if (!chat)
        co_return l10n::tr(QStringLiteral("Чат не найден"));
    // Kept as a value because `chat` is only a snapshot from before the wait; the rollback
    // restores this value instead of inverting whatever is listed by then.
    const bool old = chat->isPinned;
    // The list may be replaced or reordered while the server answers: the
    // chat is looked up again by id before anything is written back.
    const auto setPinned = [&chats, chatId](bool pinned) {
        // Does nothing when the chat is gone or already has the wanted state. After pinning, a
        // server answer of true therefore replaces nothing and schedules no second cache save,
        // while false writes the chat back as unpinned.
        if (const ChatPtr listed = chats.chatById(chatId); listed && listed->isPinned != pinned) {
            chats.replaceChat(listed->copyWith({.isPinned = pinned}));
            chats.scheduleChatsCacheSave();
        }
    };
    setPinned(!old);
    state().notifyListeners();
    if (chatId == ChatsState::kLocalNotesId)
        co_return std::nullopt; // pinned on this device only
    // Another account's list may be shown when the server answers: neither
    // the answer nor the rollback belongs in it.
    const WaitGuard noted = guard();
    // The request carries the chat id but no wanted state, which is why the answer's "isPinned" is
    // taken over the one shown.
    const ResultMap result = co_await noted.waitFor(api().setChatPinned(chatId));
    if (result.success()) {
        if (const Json *pinned = field(result.json(), "isPinned"); pinned && pinned->is_boolean()) {
            setPinned(pinned->get<bool>());
            state().notifyListeners();
        }
        co_return std::nullopt;
    }
    setPinned(old);
    state().notifyListeners();
    const std::optional<QString> error = readOptionalText(result.json(), {"error"});
    co_return error.value_or(genericError());
}

// A name or description that is none is left out of the request, while an empty one is sent as
// empty text. The list is not touched here directly; the change arrives through
// applyChatSystemEvents.
QCoro::Task<std::optional<QString>> ChatActions::editChat(QString chatId, std::optional<QString> name,
                                                          std::optional<QString> description, ChatAvatarUpload avatar)
{
    const WaitGuard noted = guard();
    Json fields = Json::object();
    if (name)
        fields["name"] = name->toStdString();
    if (description)
        fields["description"] = description->toStdString();
    // Only a starting value: both branches below assign the real answer before it is read.
    HttpResult answer = HttpError{};
    if (avatar.usable()) {
        auto form = std::make_shared<MultipartForm>();
        // The same fields as in the JSON request, turned into text parts, so a field added to
        // `fields` above reaches both kinds of request.
        for (const auto &[key, value] : fields.items())
            form->parts.append({QByteArray::fromStdString(key), {}, {}, textForm(value).toUtf8()});
        form->parts.append({"avatar", avatar.fileName->toUtf8(), "application/octet-stream", *avatar.bytes});
        answer = co_await noted.waitFor(api().putWithLongTimeout(chatPath(chatId), std::shared_ptr<const MultipartForm>(form)));
    } else {
        answer = co_await noted.waitFor(api().putJson(chatPath(chatId), fields));
    }
    // No response means the request itself failed, and the error is described with the fallback
    // text. A response with a status other than 200 is handled next, with the server's own text if
    // it gave one.
    if (!answer.isResponse())
        co_return describeRequestError(answer.error(), actionFailed());
    if (answer.response().status != 200)
        co_return refusal(answer.response());
    co_await noted.waitFor(applyChatSystemEvents(chatId, answer.response().body));
    co_return std::nullopt;
}

// The name is checked before anything is sent, so a name of spaces alone costs no request. Success
// changes no local state here; a caller that shows the bot has to refresh it by other means.
QCoro::Task<std::optional<QString>> ChatActions::updateOwnedBot(QString botId, ChatAvatarUpload avatar,
                                                                QString description, QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return l10n::tr(QStringLiteral("Введите имя бота"));
    const QString failed = l10n::tr(QStringLiteral("Не удалось сохранить данные бота"));
    Json fields = Json::object();
    fields["botId"] = botId.toStdString();
    fields["name"] = trimmed.toStdString();
    fields["description"] = description.toStdString();
    const WaitGuard noted = guard();
    const QString path = QStringLiteral("/users/update_bot");
    HttpResult answer = HttpError{};
    if (avatar.usable()) {
        auto form = std::make_shared<MultipartForm>();
        for (const auto &[key, value] : fields.items())
            form->parts.append({QByteArray::fromStdString(key), {}, {}, textForm(value).toUtf8()});
        // This endpoint takes the picture under "botPic", unlike editChat, which sends it as
        // "avatar".
        form->parts.append({"botPic", avatar.fileName->toUtf8(), "application/octet-stream", *avatar.bytes});
        answer = co_await noted.waitFor(api().postWithLongTimeout(path, std::shared_ptr<const MultipartForm>(form)));
    } else {
        answer = co_await noted.waitFor(api().postJson(path, fields));
    }
    if (!answer.isResponse())
        co_return describeRequestError(answer.error(), l10n::tr(QStringLiteral("Не удалось сохранить данные бота. Попробуйте ещё раз.")));
    if (answer.response().status != 200) {
        const Json &body = answer.response().body;
        // Unlike refusal(), this shows the "error" value through textForm and falls back to the
        // bot's own failure text.
        co_return body.is_object() && field(body, "error") ? textForm(*field(body, "error")) : failed;
    }
    co_return std::nullopt;
}

// One endpoint serves all member changes: the action word is passed on as given, and the answer's
// chat and service messages are applied the same way for each.
QCoro::Task<std::optional<QString>> ChatActions::addParticipant(QString chatId, QString action, QString userId)
{
    const WaitGuard noted = guard();
    const QString path = chatPath(chatId, QStringLiteral("/participants"));
    Json body = Json::object();
    body["action"] = action.toStdString();
    body["userId"] = userId.toStdString();
    const HttpResult answer = co_await noted.waitFor(api().postJson(path, body));
    if (!answer.isResponse())
        co_return describeRequestError(answer.error(), l10n::tr(QStringLiteral("Не удалось добавить пользователя в группу")));
    if (answer.response().status != 200)
        co_return refusal(answer.response());
    co_await noted.waitFor(applyChatSystemEvents(chatId, answer.response().body));
    co_return std::nullopt;
}

// The delay is sent even when slow mode is being turned off. Nothing is read from a successful
// answer and no local state changes, as in setJoinApproval.
QCoro::Task<std::optional<QString>> ChatActions::setSlowMode(QString chatId, int delaySeconds, bool enabled)
{
    const WaitGuard noted = guard();
    const QString path = chatPath(chatId, QStringLiteral("/slow-mode"));
    Json body = Json::object();
    body["enabled"] = enabled;
    body["delay"] = delaySeconds;
    const HttpResult answer = co_await noted.waitFor(api().putJson(path, body));
    if (!answer.isResponse())
        co_return describeRequestError(answer.error(), actionFailed());
    if (answer.response().status != 200)
        co_return refusal(answer.response());
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatActions::setJoinApproval(QString chatId, bool required)
{
    const WaitGuard noted = guard();
    const QString path = chatPath(chatId, QStringLiteral("/join-approval"));
    Json body = Json::object();
    body["requireJoinApproval"] = required;
    const HttpResult answer = co_await noted.waitFor(api().putJson(path, body));
    if (!answer.isResponse())
        co_return describeRequestError(answer.error(), actionFailed());
    if (answer.response().status != 200)
        co_return refusal(answer.response());
    co_return std::nullopt;
}

QCoro::Task<Json> ChatActions::loadJoinRequests(QString chatId)
{
    const WaitGuard noted = guard();
    const QString path = chatPath(chatId, QStringLiteral("/join-requests"));
    const HttpResult answer = co_await noted.waitFor(api().get(path));
    // "requests" is set to an empty list first, so the key is present in every result, including
    // those that carry an "error".
    Json result = Json::object();
    result["requests"] = Json::array();
    if (!answer.isResponse()) {
        result["error"] = describeRequestError(answer.error()).toStdString();
        co_return result;
    }
    const HttpResponse &response = answer.response();
    // A map without "requests" counts as success with an empty list.
    if (response.status == 200 && response.body.is_object()) {
        if (const Json *requests = field(response.body, "requests"))
            result["requests"] = *requests;
        co_return result;
    }
    if (response.status == 200) // a body that is not a map: an unexpected answer
        result["error"] = describeRequestError(nullptr).toStdString();
    else
        result["error"] = genericError().toStdString();
    co_return result;
}

QCoro::Task<std::optional<QString>> ChatActions::actOnJoinRequest(QString chatId, QString userId, bool approve)
{
    const WaitGuard noted = guard();
    // The user id is escaped here because chatPath appends its tail unchanged.
    const QString path = chatPath(chatId, QStringLiteral("/join-requests/") + pathSegment(userId) + QStringLiteral("/action"));
    Json body = Json::object();
    body["action"] = approve ? "approve" : "reject";
    const HttpResult answer = co_await noted.waitFor(api().postJson(path, body));
    if (!answer.isResponse())
        co_return describeRequestError(answer.error(), actionFailed());
    if (answer.response().status != 200)
        co_return refusal(answer.response());
    co_await noted.waitFor(applyChatSystemEvents(chatId, answer.response().body));
    co_return std::nullopt;
}

// A success reloads the chat list instead of editing the chat in place. A 409 arrives as an
// HttpError, not as a response, so it is handled after the response branch.
QCoro::Task<std::optional<QString>> ChatActions::answerMessageRequest(QString chatId, QString action)
{
    const WaitGuard noted = guard();
    HttpResult answer = HttpError{};
    try {
        const QString path = chatPath(chatId, QStringLiteral("/message-request/action"));
        Json body = Json::object();
        body["action"] = action.toStdString();
        answer = co_await noted.waitFor(api().postJson(path, body));
    } catch (const StaleAnswer &) {
        // Has to stand before the catch-all, which would otherwise turn an account switch into an
        // ordinary error text for the new account.
        throw;
    } catch (...) {
        co_return l10n::tr(QStringLiteral("Не удалось обработать запрос. Попробуйте ещё раз."));
    }
    if (answer.isResponse()) {
        const HttpResponse &response = answer.response();
        if (response.status != 200) {
            const std::optional<QString> error =
                response.body.is_object() ? readOptionalText(response.body, {"error"}) : std::nullopt;
            co_return error.value_or(l10n::tr(QStringLiteral("Не удалось обработать запрос")));
        }
        co_await noted.waitFor(state().chats().refreshChats());
        // This answer also changes the contacts, so their list is reloaded after the chats.
        if (action == u"contact")
            co_await noted.waitFor(state().contacts().refreshContacts(true));
        co_return std::nullopt;
    }
    const HttpError error = answer.error();
    if (error.status() == 409) {
        // Answered already (on another device): the same answer stands.
        co_await noted.waitFor(state().chats().refreshChats());
        // Read after the refresh, so the status compared below is the one the server holds now.
        const ChatPtr chat = state().chats().chatById(chatId);
        if (chat && chat->messageRequest && chat->messageRequest->is_object()) {
            const QString status = readText(*chat->messageRequest, {"status"});
            // Both "approve" and "contact" match a stored "approved"; only "decline" matches
            // "declined". Sending "contact" to a request already approved elsewhere thus succeeds,
            // while sending "decline" to it ends with the error text below.
            if (status == (action == u"decline" ? u"declined" : u"approved"))
                co_return std::nullopt;
        }
    }
    co_return describeRequestError(error, l10n::tr(QStringLiteral("Не удалось обработать запрос. Обновите чат и повторите.")));
}

QCoro::Task<Json> ChatActions::loadChatStats(QString chatId)
{
    const auto failed = [] { return Json{{"error", l10n::tr(QStringLiteral("Не удалось загрузить статистику")).toStdString()}}; };
    const WaitGuard noted = guard();
    const QString path = chatPath(chatId, QStringLiteral("/stats"));
    const HttpResult answer = co_await noted.waitFor(api().get(path));
    // A 200 with a null body counts as a failed load; a body of another type that is not a map
    // gets its own text below.
    if (!answer.isResponse() || answer.response().status != 200 || answer.response().body.is_null())
        co_return failed();
    const Json &body = answer.response().body;
    if (!body.is_object())
        co_return Json{{"error", l10n::tr(QStringLiteral("Некорректный ответ статистики")).toStdString()}};
    qint64 weekTotal = 0;
    // Fills `weekTotal` as well, so it has to run before the result is built. "messages7d" is the
    // sum over the days the server listed, not a field of the answer.
    Json days = daysOf(body, weekTotal);
    // `body` is const, and the const operator[] must not be used with a missing key, hence the
    // check with contains() first.
    const auto valueOr0 = [&body](const char *key) { return body.contains(key) ? body[key] : Json(0); };
    // The server's "activeMembers" is handed on as "activeMembers7d".
    co_return Json{{"totalMembers", valueOr0("totalMembers")},
                   {"totalMessages", valueOr0("totalMessages")},
                   {"messages7d", weekTotal},
                   {"activeMembers7d", valueOr0("activeMembers")},
                   {"msgsByDay", days}};
}

// Shared end of editChat, addParticipant and actOnJoinRequest. The changed chat is applied first,
// then its service messages, then the messages are synced; a body that is not a map goes straight
// to the sync.
QCoro::Task<> ChatActions::applyChatSystemEvents(QString chatId, Json body)
{
    const WaitGuard noted = guard();
    if (body.is_object()) {
        if (const std::optional<Json> chat = ChatsState::chatFromResponse(body))
            state().chats().onChatUpdatedRealtime(*chat);
        const Json *events = field(body, "systemEvents");
        if (!events)
            events = field(body, "systemEvent");
        // One event or several end up in the same list, so the loop below handles a single object
        // like a list of one.
        Json list = Json::array();
        if (events && events->is_array())
            list = *events;
        else if (events && events->is_object())
            list.push_back(*events);
        for (const Json &event : list) {
            if (!event.is_object())
                continue;
            // Nothing inside this block waits, so the catch-all cannot swallow a StaleAnswer; keep
            // any co_await out of it.
            try {
                Json copy = event;
                // An event may leave out its chat, since the request already named it. The id is
                // filled in before parsing so that the message is tied to this chat.
                if (readText(copy, {"chatId"}).trimmed().isEmpty())
                    copy["chatId"] = chatId.toStdString();
                const MessagePtr message = Message::fromJson(copy, clock());
                // A message without an id is not stored.
                if (message && !message->id.isEmpty())
                    state().chats().storeMessage(message);
            } catch (...) {
                // One unreadable event does not keep the others out.
            }
        }
    }
    // Runs even when the answer carried no events, and outside the try block, so a StaleAnswer
    // from this wait reaches the caller.
    co_await noted.waitFor(state().messages().syncChatMessages(chatId));
}

} // namespace velmina
