// Realtime events about a whole chat or a message's shared parts: a chat
// deleted for everyone, a block, a poll's or checklist's new state, and what
// happens in a message's thread (its root keeps its comment count and the
// first three commenters; every event goes on to an open thread screen).

#include "state/chats/chats_state.h"

#include "state/messages/messages_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

// Both ways of filling the previews stop at this size: the list taken from the server's summary
// and the sender added here.
constexpr std::size_t kMaxCommentPreviews = 3;

// A map's entries (keys are already text in our JSON); anything else none.
std::optional<Json> mapCopy(const Json *value)
{
    // A missing field arrives as a null pointer and gives none too, so the caller needs one test
    // for "no usable map".
    return value && value->is_object() ? std::optional(*value) : std::nullopt;
}

// The checklist with only the map elements of its "items".
Json checklistCopy(const Json &checklist)
{
    // The payload belongs to the caller, so the filtering works on a copy; an "items" that is no
    // array stays as it came.
    Json copy = checklist;
    if (const auto items = copy.find("items"); items != copy.end() && items->is_array()) {
        Json kept = Json::array();
        for (const Json &item : *items)
            if (item.is_object())
                kept.push_back(item);
        *items = std::move(kept);
    }
    return copy;
}

QString userIdOf(const Json &user)
{
    return idToString(field(user, {"_id", "id"}));
}

} // namespace

void ChatsState::onChatDeletedEveryone(const QString &chatId)
{
    if (chatId.isEmpty())
        return;
    // Marked before the removal starts, so that a "chat_updated" of the same
    // chat arriving meanwhile is ignored.
    markRemoved(chatId);
    spawnDetached(state().messages().removeChatLocally(chatId));
}

// An event speaks for one side only. The other side's flag is taken from the listed chat, so a
// peer lifting their block (byPeer false) leaves byMe true and the chat blocked.
void ChatsState::onChatBlockUpdate(const QString &chatId, const QString &blockedBy, bool blocked)
{
    const qsizetype at = indexOfChat(chatId);
    if (at < 0) {
        // With no listed chat there is no record of the two sides, so the table takes the event's
        // flag whoever it names.
        m_chatBlocked.insert(chatId, blocked);
    } else {
        const ChatPtr &chat = m_chats[static_cast<std::size_t>(at)];
        const QString me = state().currentUserId();
        bool byMe = chat->blockedByMe;
        bool byPeer = chat->blockedByPeer;
        // An event without a name changes neither side; testing for that first also keeps it from
        // matching an empty current user id.
        if (!blockedBy.isEmpty() && blockedBy == me)
            byMe = blocked;
        else if (!blockedBy.isEmpty())
            byPeer = blocked;
        setChatBlocked(chatId, byMe, byPeer);
    }
    state().notifyListeners();
}

void ChatsState::onChecklistUpdate(const Json &payload)
{
    if (!payload.is_object())
        return;
    const QString messageId = readText(payload, {"messageId"});
    const Json *checklist = field(payload, "checklist");
    if (messageId.isEmpty() || !checklist)
        return;
    applyChecklistUpdate(messageId, *checklist);
}

// Does nothing, not even a version bump, when no loaded message has this id, unlike
// applyPollUpdate.
void ChatsState::applyChecklistUpdate(const QString &messageId, const Json &checklist)
{
    if (!checklist.is_object())
        return;
    const Json copy = checklistCopy(checklist);
    IndexedMessageStore &messages = store();
    bool matched = false;
    // The scan goes on after a match, so each stored copy of the message gets the new state.
    for (qsizetype i = 0; i < messages.length(); ++i)
        if (messages[i]->id == messageId) {
            messages.set(i, messages[i]->copyWith({.checklist = copy}));
            matched = true;
        }
    if (!matched)
        return;
    ++m_messagesVersion;
    state().notifyListeners();
}

void ChatsState::onPollVoteUpdate(const Json &payload)
{
    if (!payload.is_object())
        return;
    const QString messageId = readText(payload, {"messageId"});
    const Json *poll = field(payload, "poll");
    if (messageId.isEmpty() || !poll)
        return;
    applyPollUpdate(messageId, *poll);
}

void ChatsState::applyPollUpdate(const QString &messageId, const Json &poll)
{
    if (!poll.is_object())
        return;
    IndexedMessageStore &messages = store();
    for (qsizetype i = 0; i < messages.length(); ++i)
        if (messages[i]->id == messageId)
            messages.set(i, messages[i]->copyWith({.poll = poll}));
    // The poll screen follows the vote even when its message is not loaded.
    ++m_messagesVersion;
    state().notifyListeners();
}

void ChatsState::onThreadRealtimeEvent(const Json &event)
{
    const QString type = readText(event, {"type"});
    const QString rootId = idToString(field(event, "threadRootId"));
    IndexedMessageStore &messages = store();
    // An empty root id is not looked up; -1 skips the root's update, but the event still goes out
    // at the end.
    const qsizetype at = rootId.isEmpty() ? -1 : messages.indexOf(rootId);
    if (at >= 0 && (type == u"comment" || type == u"deleted")) {
        // Held as a pointer of its own, because the slot is overwritten below and the root's chat
        // id is read after that.
        const MessagePtr root = messages[at];
        qint64 count = root->commentCount.value_or(0);
        Json previews = root->commentPreviewUsers && root->commentPreviewUsers->is_array() ? *root->commentPreviewUsers
                                                                                            : Json::array();
        // A summary from the server wins over counting here. Its two fields stand apart: one
        // without "commentCount" leaves the stored count as it is, with no step up or down.
        if (const std::optional<Json> summary = mapCopy(field(event, "rootCommentSummary"))) {
            // Read as a double so that 12 and 12.0 both give 12.
            if (const Json *given = field(*summary, "commentCount"); given && given->is_number())
                count = static_cast<qint64>(given->get<double>());
            if (const Json *users = field(*summary, "commentPreviewUsers"); users && users->is_array()) {
                // The given list replaces the stored one, so an empty list clears the previews;
                // elements that are no maps take up no place.
                previews = Json::array();
                for (const Json &user : *users)
                    if (user.is_object() && previews.size() < kMaxCommentPreviews)
                        previews.push_back(user);
            }
        } else if (type == u"comment") {
            const Json *comment = field(event, "comment");
            const Json *sender = comment && comment->is_object() ? field(*comment, "sender") : nullptr;
            if (sender && sender->is_object() && previews.size() < kMaxCommentPreviews) {
                const QString senderId = userIdOf(*sender);
                // With a and b in the previews, a comment by b only raises the count, one by c
                // makes a, b, c, and one by d again only raises the count. A sender without an id
                // cannot be compared and is added as new.
                const bool known = !senderId.isEmpty() && std::any_of(previews.begin(), previews.end(), [&](const Json &p) {
                    return userIdOf(p) == senderId;
                });
                if (!known)
                    previews.push_back(*sender);
            }
            ++count;
        } else {
            // Without a summary a deletion lowers the count, never below zero, and leaves the
            // previews alone.
            count = std::max<qint64>(0, count - 1);
        }
        messages.set(at, root->copyWith({.commentCount = count, .commentPreviewUsers = std::move(previews)}));
        ++m_messagesVersion;
        state().messages().scheduleWarmCacheSave(root->chatId);
        state().notifyListeners();
    }
    // Emitted after the root is stored, so a directly connected receiver that reads the root finds
    // the new count.
    Q_EMIT state().threadEvent(event);
}

} // namespace velmina
