// The server's search for people and chats, the search inside one chat (the
// notes chat is searched on this device), and the ways a search hit, a
// mention or the support entry becomes the chat the shell opens.

#include "state/chat_actions/chat_actions.h"
#include "state/session/session_state.h"

#include "api/phone_identity_api.h"
#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/administrative_ban_notice.h"
#include "models/search_text.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "utils/async.h"

#include <algorithm>

namespace velmina {

namespace {

// Searches for people, chats and messages, and turns a hit into a chat to open. Both searches
// answer with a map of lists and report failure through an "error" key in it, not through an
// exception, StaleAnswer aside. openMention builds on this: it runs searchGlobal, picks an exact
// match and passes it to openEntity or openPrivateChat. openEntity checks for a ban both before
// and after it loads the details, and a banned chat goes through applyBanNotice, which records the
// ban in the session instead of opening the chat.
Json emptySearch()
{
    return Json{{"users", Json::array()}, {"chats", Json::array()}};
}

Json mapsOf(const Json &body, const char *key)
{
    Json list = Json::array();
    // A missing or malformed list becomes an empty one, and entries that are not objects are
    // dropped, so readers can treat each entry as a map.
    if (const Json *entries = field(body, key); entries && entries->is_array())
        for (const Json &entry : *entries)
            if (entry.is_object())
                list.push_back(entry);
    return list;
}

Json messagesResult(Json messages, const std::optional<QString> &error = std::nullopt)
{
    Json result{{"messages", std::move(messages)}};
    // The key is present only on failure, so a reader can tell "nothing found" from "search
    // failed" by looking for it.
    if (error)
        result["error"] = error->toStdString();
    return result;
}

bool isDigits(const QString &text)
{
    // Accepts the characters 0 to 9 only, not digits of other scripts. Empty text is refused, so a
    // bare "id" in openMention is searched as a handle and not taken as a user id.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QCoro::Task<Json> ChatActions::searchGlobal(QString query)
{
    const WaitGuard noted = guard();
    try {
        std::unique_ptr<PhoneIdentityApi> phones = state().makePhoneIdentityApi();
        // The phone lookup goes first, and any map it returns is final, even one without hits. The
        // general search runs only when it gives no value.
        std::optional<Json> byPhone = co_await noted.waitFor(phones->searchByPhone(query));
        if (byPhone)
            co_return *byPhone;
        const QString path = QStringLiteral("/search");
        QueryItems items;
        items.append({QStringLiteral("q"), query});
        const HttpResult answer = co_await noted.waitFor(api().get(path, items));
        if (!answer.isResponse()) {
            Json failed = emptySearch();
            failed["error"] = describeRequestError(answer.error()).toStdString();
            co_return failed;
        }
        const HttpResponse &response = answer.response();
        // A refusal is a failure, not an empty result: the search screen
        // must not tell the person that nobody was found.
        if (response.status != 200 || !response.body.is_object()) {
            Json failed = emptySearch();
            // The server's own reason is preferred, from "error" or "message"; the general text is
            // used when the body is not an object or has neither.
            failed["error"] = (response.body.is_object() ? readOptionalText(response.body, {"error", "message"})
                                                          : std::nullopt)
                                  .value_or(l10n::tr(QStringLiteral("Ошибка поиска")))
                                  .toStdString();
            co_return failed;
        }
        co_return Json{{"users", mapsOf(response.body, "users")}, {"chats", mapsOf(response.body, "chats")}};
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        Json failed = emptySearch();
        failed["error"] = describeRequestError(nullptr).toStdString();
        co_return failed;
    }
}

QCoro::Task<Json> ChatActions::searchMessages(QString chatId, QString query)
{
    const WaitGuard noted = guard();
    if (chatId != ChatsState::kLocalNotesId) {
        const QString path = QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/messages-search");
        QueryItems items;
        items.append({QStringLiteral("q"), query});
        items.append({QStringLiteral("limit"), QString::number(kMessageSearchLimit)});
        const HttpResult answer = co_await noted.waitFor(api().get(path, items));
        if (!answer.isResponse())
            co_return messagesResult(Json::array(), describeRequestError(answer.error()));
        const HttpResponse &response = answer.response();
        // An object without "messages" counts as a search that found nothing, with no error
        // attached.
        if (response.status == 200 && response.body.is_object()) {
            const Json *messages = field(response.body, "messages");
            co_return messagesResult(messages ? *messages : Json::array());
        }
        // A good status with a body of the wrong kind gets the general request error. A null body
        // or any other status falls through to the search error below.
        if (response.status == 200 && !response.body.is_null())
            co_return messagesResult(Json::array(), describeRequestError(nullptr));
        co_return messagesResult(Json::array(), l10n::tr(QStringLiteral("Ошибка поиска")));
    }
    const QString wanted = query.trimmed().toLower();
    const QString userId = state().currentUserId();
    // Measured after trimming: " A " leaves one character and gives an empty result without an
    // error, before the notes are read from storage.
    if (userId.isEmpty() || wanted.size() < 2)
        co_return messagesResult(Json::array());
    const std::vector<MessagePtr> notes = co_await noted.waitFor(state().sending().localNotesStorage(userId));
    Json found = Json::array();
    // Walks from the end of the stored notes, so when there are more hits than the limit, those
    // nearest the end are kept.
    for (auto it = notes.rbegin(); it != notes.rend() && found.size() < static_cast<std::size_t>(kMessageSearchLimit); ++it) {
        const Json map = (*it)->toJson();
        const std::optional<QString> text = messageSearchText(map);
        // Notes without searchable text are passed over. Both sides are in lower case, so "Milk"
        // is found by "mILK".
        if (text && text->toLower().contains(wanted))
            found.push_back(map);
    }
    co_return messagesResult(std::move(found));
}

QCoro::Task<OpenChatResult> ChatActions::openMention(QString text)
{
    QString handle = text.trimmed();
    // Strips every leading sign, so " @@anna" becomes "anna", and a text made of nothing but signs
    // counts as an empty link.
    while (handle.startsWith(u'@'))
        handle.remove(0, 1);
    if (handle.isEmpty())
        co_return OpenChatResult{.error = l10n::tr(QStringLiteral("Пустая ссылка"))};
    const WaitGuard noted = guard();
    const QString lower = handle.toLower();
    // "id123" and "ID123" go straight to the private chat with user 123, without a search. "idea"
    // fails the digit check and is looked up as a handle.
    if (lower.startsWith(u"id") && isDigits(handle.mid(2)))
        co_return co_await noted.waitFor(openPrivateChat(handle.mid(2)));

    const Json found = co_await noted.waitFor(searchGlobal(handle));
    QString error;
    if (const std::optional<QString> searchError = readOptionalText(found, {"error"})) {
        error = *searchError;
    } else {
        const Json *chats = field(found, "chats");
        // Chats are tried before users, so a chat wins when both carry the same handle. The handle
        // must match in full apart from case, as a search may also return looser hits, and an
        // entry without an id is skipped.
        if (chats && chats->is_array())
            for (const Json &chat : *chats)
                if (readText(chat, {"handle"}).toLower() == lower && !idToString(field(chat, "_id")).isEmpty())
                    co_return co_await noted.waitFor(openEntity(chat));
        const Json *users = field(found, "users");
        if (users && users->is_array())
            for (const Json &user : *users) {
                // A person can be matched by either name field, unlike a chat, which is matched by
                // its handle alone.
                const bool named = readText(user, {"handle"}).toLower() == lower || readText(user, {"username"}).toLower() == lower;
                const QString id = idToString(field(user, "_id"));
                if (named && !id.isEmpty())
                    co_return co_await noted.waitFor(openPrivateChat(id));
            }
        error = l10n::trFormat(QStringLiteral("Пользователь или канал @{0} не найден"), {text});
    }
    // The error is also placed in the shared state, so listeners can show it even if the caller
    // ignores the result.
    state().setSendError(error);
    state().notifyListeners();
    co_return OpenChatResult{.error = error};
}

QString ChatActions::applyBanNotice(const Chat &chat)
{
    const QString self = state().currentUserId();
    const AdministrativeBanNotice notice = administrativeBanNoticeForChat(chat, self);
    QString entityId = chat.id;
    // A ban on a person or bot concerns the other side of the chat, not the chat itself. In chat
    // c1 between the user u1 and u2, such a notice is recorded for u2, any other kind for c1. The
    // id is cleared first, so c1 is not recorded as a person when no other participant is known.
    if (notice.kind() == u"user" || notice.kind() == u"bot") {
        entityId.clear();
        for (const UserPtr &user : chat.participants)
            if (user && user->id != self) {
                entityId = user->id;
                break;
            }
    }
    state().session().applyEntityBan(Json{{"entityId", entityId.toStdString()},
                                {"entityType", notice.kind().toStdString()},
                                {"code", "ENTITY_BANNED"},
                                {"reason", notice.reason().toStdString()}});
    return notice.message();
}

QCoro::Task<OpenChatResult> ChatActions::openEntity(Json chatMap)
{
    const ChatPtr parsed = parse(chatMap);
    // A ban visible in the map that was passed in ends the call before any request, and before a
    // removal mark is lifted.
    if (parsed && state().chats().isChatBanned(parsed.get()))
        co_return OpenChatResult{.error = applyBanNotice(*parsed)};
    const QString id = idToString(field(chatMap, {"_id", "id"}));
    if (id.isEmpty())
        co_return OpenChatResult{.error = l10n::tr(QStringLiteral("Чат не найден"))};
    ChatsState &chats = state().chats();
    // The chat may have been deleted from the list earlier; opening it on purpose cancels that
    // mark before the merges below.
    chats.unmarkRemoved(id);
    const WaitGuard noted = guard();
    const std::optional<Json> details = co_await noted.waitFor(loadChatDetails(id));
    ChatPtr chat;
    if (!details) {
        // Without details, a listed chat is good enough if the user is a member of it. Otherwise
        // the map that came with the call is used in their place.
        if (const ChatPtr listed = chats.chatById(id); listed && chats.isChatMember(listed.get())) {
            openChatOrBanNotice(listed);
            co_return OpenChatResult{.chatId = listed->id};
        }
        chat = chats.mergeChatMap(chatMap);
        if (!chat)
            chat = parse(chatMap);
    } else {
        // The merge may yield no listed chat; the details are then parsed directly, so the chat
        // can be opened without being in the list.
        chat = chats.mergeChatMap(*details);
        if (!chat)
            chat = parse(*details);
    }
    if (!chat)
        co_return OpenChatResult{.error = l10n::tr(QStringLiteral("Чат не найден"))};
    // Checked again here, because the details may reveal a ban that the first map did not show.
    openChatOrBanNotice(chat);
    co_return OpenChatResult{.chatId = chat->id};
}

void ChatActions::openChatOrBanNotice(const ChatPtr &chat)
{
    if (!chat)
        return;
    if (!state().chats().isChatBanned(chat.get())) {
        setOpenChat(chat);
        return;
    }
    applyBanNotice(*chat);
}

QCoro::Task<OpenChatResult> ChatActions::openSupportChat()
{
    try {
        const WaitGuard noted = guard();
        const ResultMap result = co_await noted.waitFor(api().openSupportChat());
        // The key is only tested for presence here; the whole answer then goes to
        // chatFromResponse, which may still find no usable chat in it.
        if (!result.success() || !field(result.json(), "chat")) {
            const std::optional<QString> error = readOptionalText(result.json(), {"error"});
            co_return OpenChatResult{.error = error.value_or(QStringLiteral("Support chat not available"))};
        }
        const std::optional<Json> map = ChatsState::chatFromResponse(result.json());
        if (!map)
            co_return OpenChatResult{.error = l10n::tr(QStringLiteral("Неверный формат чата от сервера"))};
        const QString id = idToString(field(*map, {"_id", "id"}));
        ChatsState &chats = state().chats();
        chats.unmarkRemoved(id);
        const ChatPtr listed = chats.mergeChatMap(*map);
        // A restricted account gets its support chat without the reload of the full list.
        if (!state().session().accountRestriction())
            spawnDetached(chats.refreshChats());
        const QString chatId = listed ? listed->id : id;
        // The listed chat's id is preferred over the one in the answer. If both are empty, the
        // result has no id, so the caller is not handed an empty text as if it were one.
        co_return OpenChatResult{.chatId = chatId.isEmpty() ? std::nullopt : std::optional(chatId)};
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return OpenChatResult{.error = describeRequestError(nullptr)};
    }
}

} // namespace velmina
