// A chat's full description from the server and its member list. The
// description of a large chat lists only part of its members; the chat list
// endpoint has them all, so the list is completed from it when the user may
// see the members, lists fewer than expected and fewer than 1000.

#include "state/chat_actions/chat_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"

namespace velmina {

namespace {

// Fetches a chat's description and either merges it into the chat list (loadChatInfo) or hands it
// back as a map (loadChatDetails). The second way runs through loadChatParticipants, which may
// replace a short member list with a longer one; apart from StaleAnswer, whatever goes wrong there
// gives back the description unchanged. loadChatInfo also updates the set of pending join
// requests, which the joining code shares. loadChatMembersPage stands apart: it reads one page of
// members and changes no state.
QString infoPath(const QString &chatId) { return QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/info"); }

qint64 listLength(const Json &map, const char *key)
{
    // A missing list or a value that is not an array counts as 0 members, which makes the list a
    // candidate for completion.
    const Json *list = field(map, key);
    return list && list->is_array() ? static_cast<qint64>(list->size()) : 0;
}

Json notesDetails(const UserPtr &user, const Clock &clock)
{
    // Built without a request, in the shape of a server description, with the id under both "_id"
    // and "id" for readers of either key.
    Json details{{"_id", "local_notes"},
                 {"id", "local_notes"},
                 {"name", l10n::tr(QStringLiteral("Заметки")).toStdString()},
                 {"type", "local_notes"},
                 {"description", l10n::tr(QStringLiteral("Личные заметки, доступные только на этом устройстве.")).toStdString()},
                 {"avatar", ""},
                 {"participants", Json::array()},
                 {"admins", Json::array()}};
    // Without a current user the participants stay empty and "owner" is absent, not null.
    if (user) {
        details["participants"].push_back(user->toJson());
        details["owner"] = user->toJson();
    }
    // This is the time of the call, not a stored date, so two calls give different values.
    details["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros(), false)).toStdString();
    return details;
}

} // namespace

QCoro::Task<bool> ChatActions::loadChatInfo(QString chatId)
{
    const WaitGuard noted = guard();
    const HttpResult answer = co_await noted.waitFor(api().get(infoPath(chatId)));
    if (!answer.isResponse() || answer.response().status != 200 || !answer.response().body.is_object())
        co_return false;
    // An answer that holds no chat ends the call before the pending mark is touched, so the
    // earlier mark survives a malformed body.
    const std::optional<Json> chat = ChatsState::chatFromResponse(answer.response().body);
    if (!chat)
        co_return false;
    setJoinRequestPending(chatId, isOwnJoinRequestPending(*chat));
    co_return state().chats().mergeChatMap(*chat) != nullptr;
}

bool ChatActions::isOwnJoinRequestPending(const Json &info) const
{
    // An explicit boolean settles the matter, even when it is false; the list of requests is
    // searched only if the flag is missing or has another type.
    if (const Json *pending = field(info, "myJoinRequestPending"); pending && pending->is_boolean())
        return pending->get<bool>();
    const Json *requests = field(info, "joinRequests");
    const QString self = state().currentUserId();
    // Without an own id there is nothing to compare: an empty one could equal the empty text of a
    // request whose user cannot be read.
    if (!requests || !requests->is_array() || self.isEmpty())
        return false;
    for (const Json &request : *requests) {
        if (!request.is_object())
            continue;
        const Json *user = field(request, "user");
        // The user may be a full object or a bare id, and both are brought to the same text form.
        const QString id = user && user->is_object() ? idToString(field(*user, {"_id", "id"})) : idToString(user);
        if (id == self)
            return true;
    }
    return false;
}

void ChatActions::setJoinRequestPending(const QString &chatId, bool pending)
{
    // Listeners hear only of a real change, so repeated loads of the same description do not
    // trigger needless redraws.
    const bool had = m_pendingJoinRequests.contains(chatId);
    if (had == pending)
        return;
    if (pending)
        m_pendingJoinRequests.insert(chatId);
    else
        m_pendingJoinRequests.remove(chatId);
    state().notifyListeners();
}

QCoro::Task<std::optional<Json>> ChatActions::loadChatDetails(QString chatId)
{
    // The notes chat exists on this device alone, so it is answered before any path is built from
    // its id.
    if (chatId == ChatsState::kLocalNotesId)
        co_return notesDetails(state().currentUser(), clock());
    const WaitGuard noted = guard();
    const HttpResult answer = co_await noted.waitFor(api().get(infoPath(chatId)));
    if (!answer.isResponse() || answer.response().status != 200 || answer.response().body.is_null())
        co_return std::nullopt;
    const Json &body = answer.response().body;
    // A chat recognised inside the answer is preferred; failing that, an object body is itself
    // taken as the description. The guard is handed on, so the completion belongs to the same
    // account as this request.
    if (const std::optional<Json> chat = ChatsState::chatFromResponse(body))
        co_return co_await noted.waitFor(loadChatParticipants(chatId, *chat, noted));
    if (body.is_object())
        co_return co_await noted.waitFor(loadChatParticipants(chatId, body, noted));
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> ChatActions::loadChatParticipants(QString chatId, Json info, WaitGuard noted)
{
    const qint64 listed = listLength(info, "participants");
    qint64 fallbackCount = 0;
    qint64 fallbackLength = 0;
    // The listed chat, if there is one, supplies fallback numbers for the expected member count.
    // The description passed in remains what gets returned.
    if (const ChatPtr chat = state().chats().chatById(chatId)) {
        fallbackCount = chat->participantsCount;
        fallbackLength = static_cast<qint64>(chat->participants.size());
    }
    const qint64 expected = chatMemberCount(&info, fallbackCount, fallbackLength);
    // With 50 members listed and 240 expected the work goes on; with 240 of 240 the description is
    // already complete and no second request is made.
    if (listed >= expected || listed >= kMemberCompletionLimit)
        co_return info;
    if (!ChatsState::canSeeChatMembers(info, noted.userId()))
        co_return info;
    try {
        const QString path = QStringLiteral("/chats");
        const HttpResult answer = co_await noted.waitFor(api().get(path));
        if (!answer.isResponse() || answer.response().status != 200)
            co_return info;
        const Json &body = answer.response().body;
        // Accepts both shapes of the answer: a bare array, or an object that holds the array under
        // "chats".
        const Json *list = body.is_array() ? &body : (body.is_object() ? field(body, "chats") : nullptr);
        if (!list || !list->is_array())
            co_return info;
        const QString type = readText(info, {"type"});
        const Json *entry = nullptr;
        // Both id and type have to match. The entry found is a pointer into the answer's body, so
        // it must not be used after that answer is gone.
        for (const Json &candidate : *list)
            if (candidate.is_object() && idToString(candidate) == chatId && readText(candidate, {"type"}) == type) {
                entry = &candidate;
                break;
            }
        // The right to see members is checked again on this entry, because its data may differ
        // from the description checked above.
        if (!entry || !ChatsState::canSeeChatMembers(*entry, noted.userId()))
            co_return info;
        const Json *participants = field(*entry, "participants");
        if (!participants || !participants->is_array())
            co_return info;
        Json members = Json::array();
        QSet<QString> taken;
        for (const Json &participant : *participants) {
            // A participant may be an object or a bare id. For the list 7, {"_id": 7}, 9 the
            // result has two members, 7 and 9, each an object with "_id"; entries without an id
            // are dropped.
            const QString id = idToString(participant);
            if (id.isEmpty() || taken.contains(id))
                continue;
            taken.insert(id);
            Json member = participant.is_object() ? participant : Json::object();
            member["_id"] = id.toStdString();
            members.push_back(std::move(member));
        }
        // Compared after duplicates are removed: if 50 were listed and 50 distinct members were
        // found, nothing is gained and the description stays as it was.
        if (static_cast<qint64>(members.size()) <= listed)
            co_return info;
        Json completed = info;
        // The size has to be read before the next line moves the members away, or the count would
        // be taken from an emptied value.
        completed["participantsCount"] = chatMemberCount(entry, static_cast<qint64>(members.size()));
        completed["participants"] = std::move(members);
        co_return completed;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return info;
    }
}

QCoro::Task<std::optional<ChatMembersPage>> ChatActions::loadChatMembersPage(QString chatId, qint64 offset,
                                                                             QString query)
{
    const WaitGuard noted = guard();
    QueryItems items;
    // A query takes the place of the offset: a filtered request carries "q" and the limit, and no
    // position to continue from.
    if (!query.isEmpty())
        items.push_back({QStringLiteral("q"), query});
    else
        items.push_back({QStringLiteral("offset"), QString::number(offset)});
    items.push_back({QStringLiteral("limit"), QString::number(kMembersPageLimit)});
    try {
        const QString path = QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/members");
        const HttpResult answer = co_await noted.waitFor(api().get(path, items));
        if (!answer.isResponse() || answer.response().status != 200)
            co_return std::nullopt;
        const Json &body = answer.response().body;
        const Json *members = body.is_object() ? field(body, "members") : nullptr;
        // No value means the page could not be loaded, whereas a page with an empty list means the
        // server had no members to give.
        if (!members || !members->is_array())
            co_return std::nullopt;
        ChatMembersPage page;
        for (const Json &member : *members)
            if (member.is_object())
                page.members.push_back(member);
        // When the server sends no next offset, the page keeps its default value for it.
        if (const Json *next = field(body, "nextOffset"))
            page.nextOffset = asWholeNumber(*next);
        co_return page;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velmina
