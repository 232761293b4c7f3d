// Pinning a message in its chat, taking the pin off (for everyone, or
// hiding it for the user alone) and reporting a message. A pin answer may
// carry the chat's new pinned list, which is applied first; the local steps
// then work on the list as it stands after it.

#include "state/message_actions/message_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

QString pinPath(const QString &messageId) { return QStringLiteral("/messages/") + pathSegment(messageId) + QStringLiteral("/pin"); }

// A refusal inside a 2xx answer: "success" or "ok" false.
bool refused(const Json &body)
{
    // Only a boolean false counts: {"ok": true, "success": false} is a refusal, while a missing
    // key, null or the text "false" is not.
    for (const char *key : {"success", "ok"})
        if (const Json *value = field(body, key); value && value->is_boolean() && !value->get<bool>())
            return true;
    return false;
}

} // namespace

MessageActions::MessageActions(AppState &state) : StateArea(state) {}

MessageActions::~MessageActions() = default;

QCoro::Task<std::optional<QString>> MessageActions::pinMessage(QString messageId, QString chatId)
{
    // No mode means pinning; pinChange tells the two operations apart by this alone.
    return pinChange(std::move(messageId), std::move(chatId), std::nullopt);
}

QCoro::Task<std::optional<QString>> MessageActions::unpinMessage(QString messageId, QString chatId, QString mode)
{
    return pinChange(std::move(messageId), std::move(chatId), std::move(mode));
}

// Sends the change first and touches local state only after the server accepted it, so a refusal
// needs no rollback. The strings are taken by value because a coroutine does not keep referenced
// arguments alive while it is suspended.
QCoro::Task<std::optional<QString>> MessageActions::pinChange(QString messageId, QString chatId,
                                                              std::optional<QString> unpinMode)
{
    if (!state().sessionToken())
        co_return l10n::tr(QStringLiteral("Не авторизовано"));
    const bool pin = !unpinMode;
    const QString fallback = l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку."));
    try {
        const QString path = pinPath(messageId);
        Json body = Json::object();
        if (!pin)
            body["mode"] = unpinMode->toStdString();
        // Taken before the request, so an account switch or sign-out during the wait ends the
        // method with StaleAnswer before any of the local writes below.
        const WaitGuard noted = guard();
        HttpResult answer = HttpError{};
        if (pin)
            answer = co_await noted.waitFor(api().postJson(path, body));
        else
            answer = co_await noted.waitFor(api().deleteJson(path, body));
        if (!answer.isResponse())
            co_return describeRequestError(answer.error(), fallback);
        ChatsState &chats = state().chats();
        // This `body` is the answer and hides the request's `body` above. An answer that is no
        // object skips both the refusal check and the pinned list, and counts as success.
        if (const Json &body = answer.response().body; body.is_object()) {
            if (refused(body)) {
                const std::optional<QString> error = readOptionalText(body, {"error"});
                co_return error.value_or(pin ? l10n::tr(QStringLiteral("Не удалось закрепить"))
                                             : l10n::tr(QStringLiteral("Не удалось открепить")));
            }
            // This must come before chatById() below, so that the local steps start from the
            // server's list and not from the one it replaces.
            if (const Json *list = field(body, "pinnedMessages"); list && list->is_array())
                chats.applyPinnedAnswer(chatId, *list);
        }
        // Not awaited: the local change below shows without waiting for the refreshed chat list.
        spawnDetached(chats.refreshChats());

        const ChatPtr chat = chats.chatById(chatId);
        // The server has made the change, so a chat that is not held locally still means success;
        // there is just nothing to update.
        if (!chat)
            co_return std::nullopt;
        // A working copy that replaces the chat's whole list further down; entries that are not
        // objects are dropped from it on the way.
        Json entries = Json::array();
        if (chat->pinnedMessages && chat->pinnedMessages->is_array())
            for (const Json &entry : *chat->pinnedMessages)
                if (entry.is_object())
                    entries.push_back(entry);
        // Returns a pointer into `entries`, which is valid only until the array grows or is
        // replaced, so it is used at once and not kept.
        const auto entryOf = [&entries, &messageId]() -> Json * {
            for (Json &entry : entries)
                if (ChatsState::pinnedMessageIdOf(entry) == messageId)
                    return &entry;
            return nullptr;
        };
        // Pinning and "everyone" change the stored message's flag. Hiding the pin for oneself
        // leaves both marks false, because the message is still pinned in the chat.
        bool markPinned = pin;
        bool markUnpinned = false;
        if (pin) {
            // The server's list may already hold the new pin, and then a second entry would show
            // it twice.
            if (!entryOf()) {
                MessagePtr message = chats.messageInChat(chatId, messageId);
                // A message that is not loaded gets an empty one with its id and the current time,
                // so that the entry can still be found by id.
                if (!message)
                    message = Message::make({.id = messageId,
                                             .chatId = chatId,
                                             .content = QString(),
                                             .createdAt = DateTimeUs::fromMicros(clock().nowMicros())});
                entries.push_back(Json{{"messageId", message->toJson()}, {"hiddenFor", Json::array()}});
            }
        } else if (*unpinMode == u"everyone") {
            // Takes out the first matching entry and keeps the order of the rest: unpinning b from
            // [a, b, c] leaves [a, c].
            Json kept = Json::array();
            bool removed = false;
            for (Json &entry : entries) {
                if (!removed && ChatsState::pinnedMessageIdOf(entry) == messageId) {
                    removed = true;
                    continue;
                }
                kept.push_back(std::move(entry));
            }
            entries = std::move(kept);
            // Any mode but "everyone" lands here. Without a current user id there is nobody to
            // hide the pin for, and the list stays as it was.
            markUnpinned = true;
        } else if (const QString self = state().currentUserId(); !self.isEmpty()) {
            if (Json *entry = entryOf()) {
                Json hidden = Json::array();
                if (const Json *list = field(*entry, "hiddenFor"); list && list->is_array())
                    hidden = *list;
                // Keeps each user in the list once: with `self` "9", ["7"] becomes ["7", "9"], and
                // hiding again adds nothing.
                const bool already =
                    std::any_of(hidden.begin(), hidden.end(), [&](const Json &id) { return idToString(id) == self; });
                if (!already) {
                    hidden.push_back(self.toStdString());
                    (*entry)["hiddenFor"] = std::move(hidden);
                }
            }
        }
        chats.replaceChat(chat->copyWith({.pinnedMessages = std::move(entries)}));
        if (markPinned || markUnpinned) {
            IndexedMessageStore &store = state().messageStore();
            // Rewrites only messages whose flag differs, matching both message and chat. On
            // "everyone" `markPinned` is false, so the same loop clears the flag.
            for (qsizetype i = 0; i < store.length(); ++i)
                if (store[i]->id == messageId && store[i]->chatId == chatId && store[i]->isPinned != markPinned)
                    store.set(i, store[i]->copyWith({.isPinned = markPinned}));
        }
        chats.bumpMessagesVersion({chatId});
        state().notifyListeners();
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        // Has to pass the catch-all below, which would otherwise turn a stale answer into an error
        // text for the account now signed in.
        throw;
    } catch (...) {
        co_return describeRequestError(nullptr, fallback);
    }
}

QCoro::Task<std::optional<QString>> MessageActions::reportMessage(QString messageId, QString reason)
{
    const WaitGuard noted = guard();
    // There is no catch here, so StaleAnswer and any other exception reach the caller; a refusal
    // comes back inside the result map.
    const ResultMap result = co_await noted.waitFor(api().reportMessage(messageId, reason));
    if (result.success())
        co_return std::nullopt;
    const std::optional<QString> error = readOptionalText(result.json(), {"error"});
    co_return error.value_or(l10n::tr(QStringLiteral("Не удалось отправить жалобу")));
}

} // namespace velmina
