// Joining a group or channel (directly or by an invitation code), leaving
// it, deleting a chat for oneself or for everyone, and clearing its history
// for oneself (the notes chat on this device) or for every member over the
// socket. The server confirms first; only then does the local state change.

#include "state/chat_actions/chat_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chat_actions/chat_actions_texts.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

// Sends the requests that join, leave, delete or clear a chat, and applies the outcome to the chat
// list, the open chat and the stored messages. Both ways of joining meet in markChatJoined, which
// changes the list at once, and then start applyJoinResult in the background for the full details.
// The other actions return an optional text, where no value means success and a text is what the
// person should read. Notes are the exception to the server's part: clearHistory passes them to
// clearLocalNotes, which works on this device.
QString noAccount() { return l10n::tr(QStringLiteral("Нет активного аккаунта")); }
using chat_actions_texts::genericError;

// A 200 answer's body as a map (anything else counts as an empty one).
Json bodyMap(const HttpResponse &response)
{
    return response.body.is_object() ? response.body : Json::object();
}

// Gives no value when the body is not an object or holds no "error", so callers add the general
// text themselves.
std::optional<QString> refusalText(const HttpResponse &response)
{
    return response.body.is_object() ? readOptionalText(response.body, {"error"}) : std::nullopt;
}

QString emptyBodyPath(const QString &chatId, const char *action)
{
    // Only the id is passed through pathSegment; the action is appended as it is and has to be a
    // fixed word that fits a path, such as "join".
    return QStringLiteral("/chats/") + pathSegment(chatId) + QLatin1Char('/') + QLatin1String(action);
}

QString localNowText(const Clock &clock)
{
    return formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros(), false));
}

} // namespace

QCoro::Task<JoinChatResult> ChatActions::joinChat(QString chatId)
{
    const QString path = emptyBodyPath(chatId, "join");
    const WaitGuard noted = guard();
    const HttpResult answer = co_await noted.waitFor(api().postJson(path, Json::object()));
    if (!answer.isResponse())
        co_return JoinChatResult{.error = describeRequestError(
                                     answer.error(), l10n::tr(QStringLiteral("Не удалось вступить в чат. Попробуйте ещё раз.")))};
    const HttpResponse &response = answer.response();
    // A null body is treated as a refusal even with status 200, before bodyMap could turn it into
    // an empty map that looks like success.
    if (response.status != 200 || response.body.is_null())
        co_return JoinChatResult{.error = refusalText(response).value_or(genericError())};
    const Json body = bodyMap(response);
    // A request awaiting approval is not a membership: this returns before the chat is marked as
    // joined and leaves just the pending mark.
    if (readFlag(body, {"pendingApproval"})) {
        setJoinRequestPending(chatId, true);
        co_return JoinChatResult{.pendingApproval = true};
    }
    // The user is a member now, so a mark left from an earlier request for the same chat has to
    // go.
    setJoinRequestPending(chatId, false);
    const Json *chat = field(body, "chat");
    markChatJoined(chatId, chat ? ChatsState::chatFromResponse(*chat) : std::nullopt);
    // Detached, so the person gets the result of the join without waiting for the details and the
    // list to load.
    spawnDetached(applyJoinResult(chatId));
    co_return JoinChatResult{.chatId = chatId};
}

QCoro::Task<JoinChatResult> ChatActions::joinByInvite(QString code)
{
    const QString path = QStringLiteral("/chats/join/") + pathSegment(code);
    const WaitGuard noted = guard();
    const HttpResult answer = co_await noted.waitFor(api().postJson(path, Json::object()));
    if (!answer.isResponse())
        co_return JoinChatResult{.error = describeRequestError(
                                     answer.error(), l10n::tr(QStringLiteral("Не удалось вступить по приглашению.")))};
    const HttpResponse &response = answer.response();
    if (response.status != 200 || response.body.is_null())
        co_return JoinChatResult{.error = refusalText(response).value_or(genericError())};
    const Json body = bodyMap(response);
    if (readFlag(body, {"pendingApproval"}))
        co_return JoinChatResult{.pendingApproval = true};
    const Json *chatValue = field(body, "chat");
    std::optional<Json> chat = chatValue ? ChatsState::chatFromResponse(*chatValue) : std::nullopt;
    // The flag is set by hand so that the merged chat counts as joined whatever the server's map
    // says about membership.
    if (chat) {
        (*chat)["isMember"] = true;
        state().chats().mergeChatMap(*chat);
    }
    // The id is looked for in three places, in this order: "chatId" of the body, "_id" of the
    // chat, "_id" of the body. With a chat "c5" and no "chatId", the result is "c5".
    QString chatId = idToString(field(body, "chatId"));
    if (chatId.isEmpty() && chat)
        chatId = idToString(field(*chat, "_id"));
    if (chatId.isEmpty())
        chatId = idToString(field(body, "_id"));
    // The join went through but the chat cannot be named, so the result carries neither an error
    // nor an id.
    if (chatId.isEmpty())
        co_return JoinChatResult{};
    markChatJoined(chatId, chat);
    spawnDetached(applyJoinResult(chatId));
    co_return JoinChatResult{.chatId = chatId};
}

void ChatActions::markChatJoined(const QString &chatId, std::optional<Json> chatMap)
{
    ChatsState &chats = state().chats();
    if (chatMap) {
        (*chatMap)["isMember"] = true;
        chats.mergeChatMap(*chatMap);
    }
    const ChatPtr listed = chats.chatById(chatId);
    // A chat that is not in the list is not created here. One already marked as joined needs no
    // save and no notification, while an unset flag counts as not joined.
    if (!listed || listed->isMember.value_or(false))
        return;
    chats.replaceChat(listed->copyWith({.isMember = true}));
    chats.scheduleChatsCacheSave();
    state().notifyListeners();
}

QCoro::Task<> ChatActions::applyJoinResult(QString chatId)
{
    const WaitGuard noted = guard();
    try {
        std::optional<Json> details = co_await noted.waitFor(loadChatDetails(chatId));
        // The details were requested separately and may not show the membership yet, so the flag
        // is set again before they are merged over the joined chat.
        if (details && details->is_object()) {
            (*details)["isMember"] = true;
            state().chats().mergeChatMap(*details);
        }
        co_await noted.waitFor(state().chats().refreshChats());
    } catch (...) {
        // A background refresh, late or failed: the join itself already
        // succeeded.
    }
}

QCoro::Task<std::optional<QString>> ChatActions::leaveChat(QString chatId)
{
    if (!state().sessionToken())
        co_return noAccount();
    const WaitGuard noted = guard();
    // An exception from this wait leaves the method. leaveChatSafe is the variant that turns it
    // into a text.
    const ResultMap result = co_await noted.waitFor(api().leaveChat(chatId));
    if (!result.success()) {
        const std::optional<QString> error = readOptionalText(result.json(), {"error"});
        co_return error.value_or(l10n::tr(QStringLiteral("Не удалось выйти из чата")));
    }
    // Reached after the server's consent. The list and the open chat are both updated before
    // listeners are told, so they do not see a chat that is open but no longer listed.
    state().chats().removeChatFromList(chatId);
    forgetOpenChat(chatId);
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatActions::leaveChatSafe(QString chatId)
{
    const WaitGuard noted = guard();
    try {
        // Refusals come back as leaveChat's own text; the handlers below deal with exceptions
        // alone, and StaleAnswer still reaches the caller.
        co_return co_await noted.waitFor(leaveChat(chatId));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return describeRequestError(nullptr, l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")));
    }
}

QCoro::Task<std::optional<QString>> ChatActions::deleteChat(QString chatId, std::optional<QString> mode)
{
    // Noted before the wait as the other chat actions do: a delete that ends
    // after an account switch must not remove a chat of the new account.
    const WaitGuard noted = guard();
    const ResultMap result = co_await noted.waitFor(api().deleteChat(chatId, mode));
    if (!result.success()) {
        const std::optional<QString> error = readOptionalText(result.json(), {"error"});
        co_return error.value_or(QStringLiteral("Failed to delete chat"));
    }
    ChatsState &chats = state().chats();
    // The mark remembers the id as removed until unmarkRemoved lifts it, for instance when the
    // same chat is opened again through openEntity.
    chats.markRemoved(chatId);
    forgetOpenChat(chatId);
    // Success is reported after the local messages have been dealt with, so the caller can rely on
    // that step being over.
    co_await noted.waitFor(state().messages().removeChatLocally(chatId));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatActions::clearLocalNotes()
{
    if (!state().currentUser())
        co_return noAccount();
    const WaitGuard noted = guard();
    const auto dropNotes = [this] {
        state().messageStore().removeWhere([](const MessagePtr &m) { return m->chatId == ChatsState::kLocalNotesId; });
    };
    // The first pass empties the store before the wait, so the notes are gone from memory while
    // the file is still being worked on.
    dropNotes();
    try {
        co_await noted.waitFor(state().sending().clearLocalNotes(noted.userId()));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // Nothing was written; what the file holds shows again on its next read.
    }
    // A change queued before this one showed its notes when it ended.
    dropNotes();
    ChatsState &chats = state().chats();
    // The last message goes first so that the list shows no preview of a cleared note, then the
    // notes chat is made sure to exist. Its history is marked as loaded because an empty history
    // is now the complete one, and the version is raised before listeners are told.
    chats.setLocalNotesLastMessage(nullptr);
    chats.ensureLocalNotesChat();
    chats.setHistoryLoaded(ChatsState::kLocalNotesId, true);
    chats.bumpMessagesVersion({ChatsState::kLocalNotesId});
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatActions::clearHistory(QString chatId)
{
    const WaitGuard noted = guard();
    // Comes before the check for a session token, so notes can be cleared without one.
    if (chatId == ChatsState::kLocalNotesId)
        co_return co_await noted.waitFor(clearLocalNotes());
    if (!state().sessionToken())
        co_return noAccount();
    // Taken before the request, as a fallback when the answer has no "clearedAt". If the request
    // starts at 12:00:00 and is answered at 12:00:04, a message from 12:00:02 is later than the
    // mark; a time read after the wait would put it before.
    const QString startedAt = localNowText(clock());
    try {
        const ResultMap result = co_await noted.waitFor(api().clearChatHistory(chatId));
        if (!result.success()) {
            const std::optional<QString> error = readOptionalText(result.json(), {"error"});
            co_return error.value_or(l10n::tr(QStringLiteral("Не удалось очистить историю")));
        }
        const QString clearedAt = readOptionalText(result.json(), {"clearedAt"}).value_or(startedAt);
        state().chats().onChatCleared(chatId, clearedAt);
        state().chats().saveChatsCache();
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return describeRequestError(nullptr, l10n::tr(QStringLiteral("Не удалось очистить историю. Повторите попытку.")));
    }
}

QCoro::Task<std::optional<QString>> ChatActions::confirmClearHistory(QString chatId)
{
    if (!state().sessionToken())
        co_return noAccount();
    VelminaSocket *socket = state().socket();
    // Checked before sending, so that without a connection the person is told at once that nothing
    // was cleared.
    if (!socket || !socket->isConnected())
        co_return l10n::tr(QStringLiteral("Нет соединения с сервером. История не очищена."));
    const WaitGuard noted = guard();
    try {
        const Json ack = co_await noted.waitFor(socket->clearChatForEveryone(chatId));
        // Local history changes only on an acknowledgement that reports success. A missing
        // "clearedAt" is passed on as no value; no local time stands in for it, unlike in
        // clearHistory.
        if (readFlag(ack, {"success"})) {
            state().chats().onChatCleared(chatId, readOptionalText(ack, {"clearedAt"}));
            state().chats().saveChatsCache();
            co_return std::nullopt;
        }
        const std::optional<QString> error = readOptionalText(ack, {"error"});
        co_return error.value_or(l10n::tr(QStringLiteral("Сервер не подтвердил очистку истории")));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // The request may have reached the server before the wait failed, so the text speaks of a
        // missing confirmation and asks for the chat to be refreshed.
        co_return describeRequestError(nullptr, l10n::tr(QStringLiteral("Не удалось подтвердить очистку истории. Обновите чат.")));
    }
}

} // namespace velmina
