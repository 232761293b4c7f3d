// Reads in both directions. Ours: the chat's newest server message is the
// cursor, the unread count drops at once and the server hears it twice over
// (the socket's "mark_read", repeated at 450 and 1400 ms, and the REST
// read); until one confirms, the read is pending, kept in the preferences
// and sent again after every connect and resume. Others': a receipt adds the
// reader to the covered messages, takes over view counts, grows a group's
// read preview and starts the countdown of our self-destructing messages.
//
// The pending record holds the reads per account ({account: {chat:
// cursor}}): the installation has one key, and a switch between accounts
// must neither send one account's reads under the other's session nor
// erase them.

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "storage/record_files.h"
#include "models/record_json.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"
#include "utils/message_read_cursor.h"

#include <algorithm>

namespace velmina {

namespace {

// Inclusive: the message the cursor names is covered too. The order of arguments matters, message
// first and cursor second.
bool covers(const QString &messageId, const QString &cursor)
{
    return MessageReadCursor::isAtOrBefore(messageId, cursor);
}

// Empty means the receipt brought no count for this message, which callers take as "keep the
// message's own count", not as zero.
std::optional<qint64> viewsFrom(const std::optional<Json> &viewsMap, const QString &messageId)
{
    if (!viewsMap || !viewsMap->is_object())
        return std::nullopt;
    return numberOrIntegerText(field(*viewsMap, messageId.toStdString().c_str()));
}

// A missing or non-array list counts as having no readers. Entries are compared through
// idToString, not as raw JSON.
bool hasReader(const std::optional<Json> &readBy, const QString &readerId)
{
    if (!readBy || !readBy->is_array())
        return false;
    return std::any_of(readBy->begin(), readBy->end(), [&](const Json &entry) { return idToString(entry) == readerId; });
}

// The stored record: a JSON text, read leniently (anything else is empty).

// A read queued or dropped is one line beside the record, in the record's
// own form ({account: {chat: cursor}}, null for a dropped read), so that it
// costs its own bytes and not the whole record's (600 KB with ten thousand
// reads waiting); the record is written whole again once this many lines
// gathered, and when a start has read them, which keeps a start's replay
// of them short.
constexpr std::size_t kPendingReadChangesBeforeWhole = 2048;
} // namespace

// Does nothing unless the chat is open at this moment; markChatRead is the same path without that
// condition. Local notes are left out of both.
void MessagesState::markReadIfOpen(const QString &chatIdGiven)
{
    const QString chatId = chatIdGiven.trimmed();
    if (chatId.isEmpty() || chatId == ChatsState::kLocalNotesId || !state().isChatOpen(chatId))
        return;
    readChatToLatest(chatId);
}

void MessagesState::markChatRead(const QString &chatIdGiven)
{
    const QString chatId = chatIdGiven.trimmed();
    if (chatId.isEmpty() || chatId == ChatsState::kLocalNotesId)
        return;
    readChatToLatest(chatId);
}

// Only ids in the server's form compete, so a message still under a local id never becomes the
// cursor. The comparison is strict, so on equal times the first one met stays: with createdAt 10,
// 30, 30 the first 30 wins. Empty when the store holds no such message for the chat.
std::optional<QString> MessagesState::latestServerMessageId(const QString &chatId) const
{
    MessagePtr best;
    for (const MessagePtr &message : state().messageStore().messagesOf(chatId))
        if (message && MessageReadCursor::isObjectId(message->id) && (!best || best->createdAt < message->createdAt))
            best = message;
    return best ? std::optional(best->id) : std::nullopt;
}

// The cursor sent in this session wins. The pending one is the fallback that matters after a
// start, since restorePendingReadChats fills only the pending map.
std::optional<QString> MessagesState::readCursor(const QString &chatId) const
{
    if (m_readCursors.contains(chatId))
        return m_readCursors.value(chatId);
    const QString pending = m_pendingReadCursors.value(chatId);
    return pending.isEmpty() ? std::nullopt : std::optional(pending);
}

void MessagesState::readChatToLatest(const QString &chatId)
{
    ChatsState &chats = state().chats();
    // Done before the cursor is looked for, so a manual unread mark goes even when the chat has no
    // server message to report.
    chats.clearMarkedUnread(chatId);
    const std::optional<QString> cursor = latestServerMessageId(chatId);
    if (!cursor)
        return;
    // Withdrawing the chat's shown notifications joins with the
    // notifications area.
    queuePendingRead(chatId, *cursor);
    // This cursor only moves forward: it is replaced when the new one lies beyond it. If the
    // newest stored message is now an older one, the farther position stays.
    const QString sent = m_readCursors.value(chatId);
    if (sent.isEmpty() || !covers(*cursor, sent))
        m_readCursors.insert(chatId, *cursor);
    // The read has to be pending before either send: the repeats stop when they find no pending
    // entry, and a confirmation has an effect only on one that is there.
    if (state().session().isSocketConnected())
        emitReadMark(chatId, *cursor);
    spawnDetached(sendReadCursor(chatId, *cursor));
    const ChatPtr chat = chats.chatById(chatId);
    if (!chat || chat->unreadCount <= 0)
        return;
    const QString lastId = chat->lastMessage ? chat->lastMessage->id : QString();
    // The count drops to zero only if the cursor reaches the chat's last message, or if that
    // message is missing or has no server id. When the chat list already knows a server message
    // newer than the newest stored one, the count stays, because that message has not been read.
    if (lastId.isEmpty() || !MessageReadCursor::isObjectId(lastId) || covers(lastId, *cursor)) {
        chats.setUnreadCount(chatId, 0);
        state().notifyListeners();
    }
}

// The account is set first because savePendingReadChange writes under m_pendingReadsAccount and
// writes nothing while it is empty. A chat has one pending cursor, so a later read replaces the
// earlier one.
void MessagesState::queuePendingRead(const QString &chatId, const QString &cursor)
{
    m_pendingReadsAccount = state().currentUserId();
    m_pendingReadCursors.insert(chatId, cursor);
    savePendingReadChange(chatId, cursor);
}

// The cursor must match exactly. If M1 is sent, then M2 is queued, a late answer for M1 leaves M2
// pending; dropping by chat alone would lose the newer read.
void MessagesState::confirmReadCursor(const QString &chatId, const QString &cursor)
{
    if (m_pendingReadCursors.contains(chatId) && m_pendingReadCursors.value(chatId) == cursor)
        dropPendingRead(chatId);
}

// The change line is written only if something was removed, so repeated confirmations of one read
// (socket, repeats and REST) cost one line at most.
void MessagesState::dropPendingRead(const QString &chatId)
{
    if (m_pendingReadCursors.remove(chatId) > 0)
        savePendingReadChange(chatId, std::nullopt);
}

// The immediate send and both repeats share one ack, so whichever is answered first confirms the
// read, and the repeats still waiting then send nothing.
void MessagesState::emitReadMark(const QString &chatId, const QString &cursor)
{
    VelminaSocket *socket = state().socket();
    if (!socket || !state().session().isSocketConnected())
        return;
    const WaitGuard owner = guard();
    const QString account = state().currentUserId();
    SocketAck ack = [this, owner, account, chatId, cursor](const Json &value) {
        // The answer can arrive long after the send, so the guard is asked before any member is
        // touched.
        if (!owner.holds())
            return;
        // Either flag will do. An answer with neither leaves the read pending for the next flush.
        if (value.is_object() && (readFlag(value, {"ok"}) || readFlag(value, {"success"})))
            confirmReadCursor(chatId, cursor);
    };
    socket->markRead(chatId, cursor, ack);
    for (const Duration delay : {kReadRepeatFirst, kReadRepeatSecond}) {
        // A rising key keeps the timers of different chats and delays apart in m_readRepeats. The
        // map owns them, so clearing it in clearAccount or dispose is what lets go of repeats
        // still waiting.
        const qint64 key = ++m_readRepeatSeq;
        m_readRepeats[key] = clock().singleShot(delay, [this, key, chatId, cursor, ack, account] {
            auto timer = std::move(m_readRepeats[key]); // freed after this callback
            m_readRepeats.erase(key);
            // Everything is looked up afresh, since the socket, the connection and the account may
            // all have changed during the delay. No pending entry for the chat means the read was
            // confirmed meanwhile.
            VelminaSocket *live = state().socket();
            if (!live || !state().session().isSocketConnected() || state().currentUserId() != account ||
                !m_pendingReadCursors.contains(chatId))
                return;
            live->markRead(chatId, cursor, ack);
        });
    }
}

// The strings are taken by value because the task is started detached: references would dangle
// once the caller returned and the coroutine resumed.
QCoro::Task<> MessagesState::sendReadCursor(QString chatId, QString cursor)
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<HttpResult> request = api().postJson(
            QStringLiteral("/chats/") + pathSegment(chatId) + QStringLiteral("/read"),
            Json{{"lastMessageId", cursor.toStdString()}});
        const HttpResult result = co_await noted.waitFor(std::move(request));
        // Only a 2xx answer confirms; any other status leaves the read pending, just as an
        // exception does.
        if (result.isResponse() && result.response().status >= 200 && result.response().status < 300)
            confirmReadCursor(chatId, cursor);
    } catch (...) {
        // Late or failed, the read stays pending and goes again at the next
        // connect.
    }
}

// The map must belong to the current account. After a switch nothing is sent until
// restorePendingReadChats has loaded that account's own reads.
void MessagesState::flushPendingReadCursors()
{
    if (m_pendingReadsAccount != state().currentUserId())
        return;
    // The walk goes over a copy, because dropping or confirming a read removes entries from
    // m_pendingReadCursors while the loop runs.
    const ShardedHash<QString, QString> pending = m_pendingReadCursors;
    pending.forEach([this](const QString &chatId, const QString &cursor) {
        // The record is read leniently, so a restored cursor may be no server id at all. Such a
        // read could never be sent and is dropped from the record too.
        if (!MessageReadCursor::isObjectId(cursor)) {
            dropPendingRead(chatId);
            return;
        }
        emitReadMark(chatId, cursor);
        spawnDetached(sendReadCursor(chatId, cursor));
    });
}

// The maps and the account are reset before the early return, so even without records or a
// signed-in account no earlier account's reads remain in memory.
void MessagesState::restorePendingReadChats()
{
    Preferences *preferences = state().preferences();
    RecordFiles *records = state().records();
    const QString account = state().currentUserId();
    m_pendingReadCursors.clear();
    // A new object each time instead of clearing the old one: a save handed to the writer's thread
    // may still hold the previous object. For the same reason it must not be altered after it has
    // been given to a save.
    auto others = std::make_shared<Json>(Json::object());
    m_pendingReadsOthers = others;
    m_pendingReadsAccount = account;
    if (!preferences || !records || account.isEmpty())
        return;
    // The record and each change line beside it have one form, {account:
    // {chat: cursor}}, read the same way: the record first, then the lines
    // in order, each over what came before (null drops a read; the record
    // holds none). Other accounts' reads are kept as they are.
    const std::string own = account.toStdString();
    // With the record {"u1":{"c1":"M1"}}, a line {"u1":{"c1":"M2"}} leaves c1 at M2, and a
    // following {"u1":{"c1":null}} removes it. Text that does not parse to an object is skipped
    // whole, and the lines after it still apply.
    auto apply = [&](const QByteArray &text) {
        const std::optional<Json> reads = parseJson(text);
        if (!reads || !reads->is_object())
            return;
        for (auto it = reads->begin(); it != reads->end(); ++it) {
            if (!it.value().is_object())
                continue;
            if (it.key() != own) {
                Json &theirs = (*others)[it.key()];
                if (!theirs.is_object())
                    theirs = Json::object();
                // A merge patch follows the same rule as our own reads below: a value replaces,
                // null removes the key.
                theirs.merge_patch(it.value());
                // An account without reads must not stay as an empty object, or
                // savePendingReadChats would never find the others empty and never remove the
                // record.
                if (theirs.empty())
                    others->erase(it.key());
                continue;
            }
            for (auto read = it.value().begin(); read != it.value().end(); ++read) {
                if (read.key().empty())
                    continue;
                const QString chatId = QString::fromStdString(read.key());
                if (read.value().is_null())
                    m_pendingReadCursors.remove(chatId);
                else
                    m_pendingReadCursors.insert(chatId, textForm(read.value()));
            }
        }
    };
    if (const std::optional<QByteArray> text = records->getBytes(kPendingReadsKey))
        apply(*text);
    const std::vector<QByteArray> &changes = records->changesOf(kPendingReadsKey);
    // Noted before the loop; the save itself waits until after it, because changes refers to a
    // list held by records, which the save may alter.
    const bool hadChanges = !changes.empty();
    for (const QByteArray &line : changes)
        apply(line);
    // The older record named no account and held no cursors: nothing of it
    // could ever be sent, so it is only removed.
    if (preferences->contains(kOlderPendingReadsKey))
        preferences->remove(kOlderPendingReadsKey);
    // Writes record and lines back as one whole, so the next start does not replay the same lines.
    if (hadChanges)
        savePendingReadChats();
}

// Callers change m_pendingReadCursors first and then call this, since the whole save below takes
// its content from the map and not from the arguments. The account is the one the map belongs to,
// not whoever is signed in now.
void MessagesState::savePendingReadChange(const QString &chatId, const std::optional<QString> &cursor)
{
    RecordFiles *records = state().records();
    const QString account = m_pendingReadsAccount;
    if (!records || account.isEmpty())
        return;
    // The +1 counts the line about to be added: with 2047 lines present, this change would be the
    // 2048th, so the whole record is written in its place.
    if (records->changesOf(kPendingReadsKey).size() + 1 >= kPendingReadChangesBeforeWhole) {
        savePendingReadChats();
        return;
    }
    Json reads = Json::object();
    reads[chatId.toStdString()] = cursor ? Json(cursor->toStdString()) : Json(nullptr);
    Json change = Json::object();
    change[account.toStdString()] = std::move(reads);
    records->appendChange(kPendingReadsKey, QByteArray::fromStdString(dumpJson(change)));
}

void MessagesState::savePendingReadChats()
{
    RecordFiles *records = state().records();
    const QString account = m_pendingReadsAccount;
    if (!records || account.isEmpty())
        return;
    // The record goes only when other accounts have nothing waiting either; an empty map of our
    // own is not enough.
    if (m_pendingReadCursors.isEmpty() && m_pendingReadsOthers->empty()) {
        records->remove(kPendingReadsKey);
        return;
    }
    // The cursors are shared, not copied, and the text is made on the
    // writer's thread, again only for the shards that changed: a read queued
    // or confirmed costs what it changed, not what waits beside it.
    records->setLater(kPendingReadsKey, [text = m_pendingReadsText, others = m_pendingReadsOthers,
                                         cursors = m_pendingReadCursors, key = account.toStdString()] {
        return text->make(others, key, cursors);
    });
}

// The receipt is applied to the stored messages and then separately to the chat's last message,
// which the chat list holds on its own. Without readThrough it covers the whole chat. Listeners
// hear of it only if something really changed.
void MessagesState::applyMessagesReadUpdate(const QString &chatId, const QString &readerId,
                                            const std::optional<Json> &viewsMap, const std::optional<Json> &viewer,
                                            const std::optional<QString> &readThrough)
{
    ChatsState &chats = state().chats();
    const QString self = state().currentUserId();
    const ChatPtr chat = chats.chatById(chatId);
    const bool isGroup = chat && chat->type == u"group";
    // Read once, so all messages covered by one receipt start their countdown at the same instant
    // and are tested for expiry against it.
    const std::int64_t now = clock().nowMicros();
    bool changed = false;
    const bool ownRead = !self.isEmpty() && readerId == self;
    if (ownRead) {
        // Our own read may come from another device. It clears the count only if it reaches the
        // last message; one that stops short leaves the count as it is.
        if (chat && chat->unreadCount > 0 &&
            (!readThrough || !chat->lastMessage || chat->lastMessage->id.isEmpty() ||
             covers(chat->lastMessage->id, *readThrough))) {
            chats.setUnreadCount(chatId, 0);
            changed = true;
        }
        // A read without a cursor covers everything, so whatever is pending for the chat is
        // settled. With a cursor, only the identical pending one is.
        if (!readThrough)
            dropPendingRead(chatId);
        else
            confirmReadCursor(chatId, *readThrough);
    }

    // The result is always an array, a missing list becoming an empty one. It grows only in
    // groups, by a viewer who is not the sender, up to three entries.
    const auto nextPreview = [&](const Message &message) -> std::optional<Json> {
        Json list = message.readPreviewUsers && message.readPreviewUsers->is_array() ? *message.readPreviewUsers
                                                                                     : Json::array();
        const QString senderId = message.sender ? message.sender->id : QString();
        if (!isGroup || !viewer || !viewer->is_object() || senderId == readerId || list.size() >= 3)
            return list;
        // A viewer without an id is matched by the reader's id, so a repeated receipt can still
        // find an entry already listed.
        QString viewerId = idToString(field(*viewer, {"_id", "id"}));
        if (viewerId.isEmpty())
            viewerId = readerId;
        const bool present = std::any_of(list.begin(), list.end(), [&](const Json &entry) {
            return entry.is_object() && idToString(field(entry, {"_id", "id"})) == viewerId;
        });
        if (!present)
            list.push_back(*viewer);
        return list;
    };
    QSet<QString> expired;
    // Returns the same pointer when nothing changed; the loop below relies on that to tell which
    // messages to put back.
    const auto applyReceipt = [&](const MessagePtr &message) -> MessagePtr {
        if (readThrough && !covers(message->id, *readThrough))
            return message;
        const bool newReader = !hasReader(message->readBy, readerId);
        Json readBy = message->readBy && message->readBy->is_array() ? *message->readBy : Json::array();
        if (newReader)
            readBy.push_back(readerId.toStdString());
        // A count from the map replaces the message's own, even a higher one; without one the old
        // count stays.
        const std::optional<qint64> fromMap = viewsFrom(viewsMap, message->id);
        const std::optional<qint64> views = fromMap ? fromMap : message->views;
        std::optional<DateTimeUs> firstViewedAt = message->firstViewedAt;
        std::optional<DateTimeUs> destroyedAt = message->destroyedAt;
        bool countdown = false;
        // Starts only for our own message, read by someone else, with a duration of at least one
        // second. The test on destroyedAt keeps a second reader in a group from starting the
        // countdown again.
        if (!self.isEmpty() && readerId != self && message->sender && message->sender->id == self &&
            message->selfDestructDuration.value_or(0) >= 1 && !message->destroyed && !message->destroyedAt) {
            firstViewedAt = DateTimeUs::fromMicros(now);
            // The duration is in seconds and the clock in microseconds: 30 gives now + 30,000,000.
            destroyedAt = DateTimeUs::fromMicros(now + *message->selfDestructDuration * 1'000'000);
            countdown = true;
        }
        const std::optional<Json> preview = nextPreview(*message);
        const bool isRead = !self.isEmpty() && hasReader(readBy, self);
        const qsizetype previewCount = preview ? static_cast<qsizetype>(preview->size()) : 0;
        const qsizetype oldPreviewCount = message->readPreviewUsers && message->readPreviewUsers->is_array()
                                              ? static_cast<qsizetype>(message->readPreviewUsers->size())
                                              : 0;
        MessagePtr result = message;
        // Comparing the sizes of the previews is enough, since nextPreview only ever appends.
        if (newReader || views != message->views || countdown || isRead != message->isRead ||
            previewCount != oldPreviewCount) {
            Message copy = *message;
            copy.readBy = readBy;
            copy.readPreviewUsers = preview;
            copy.isRead = isRead;
            copy.views = views;
            copy.firstViewedAt = firstViewedAt;
            copy.destroyedAt = destroyedAt;
            result = Message::make(std::move(copy));
            changed = true;
        }
        // A countdown begun just now ends at least a second ahead, so this catches only messages
        // whose time had already run out before the receipt.
        if (result->destroyedAt && result->destroyedAt->micros <= now) {
            expired.insert(result->id);
            changed = true;
        } else {
            chats.scheduleMessageExpiry(*result);
        }
        return result;
    };

    IndexedMessageStore &store = state().messageStore();
    // Replacements are gathered first and stored after the walk, because message refers straight
    // into the store while the loop runs.
    std::vector<std::pair<qsizetype, MessagePtr>> updates;
    for (qsizetype i = 0; i < store.length(); ++i) {
        const MessagePtr &message = store[i];
        if (message->chatId != chatId)
            continue;
        MessagePtr next = applyReceipt(message);
        if (next != message)
            updates.emplace_back(i, std::move(next));
    }
    for (auto &[index, message] : updates)
        store.set(index, std::move(message));
    // Must follow the sets above: their indexes were taken before anything was removed, and a
    // removal would shift them.
    if (!expired.isEmpty())
        store.removeWhere([&](const MessagePtr &m) { return m->chatId == chatId && expired.contains(m->id); });
    for (const QString &id : expired)
        chats.cancelMessageExpiry(id);

    // Looked up again, because chat was fetched before the unread count was set. An expired last
    // message is passed over here and left to refreshChatPreview.
    if (const ChatPtr listed = chats.chatById(chatId); listed && listed->lastMessage) {
        const MessagePtr &last = listed->lastMessage;
        if (!expired.contains(last->id) && (!readThrough || covers(last->id, *readThrough))) {
            const bool newReader = !hasReader(last->readBy, readerId);
            Json readBy = last->readBy && last->readBy->is_array() ? *last->readBy : Json::array();
            if (newReader)
                readBy.push_back(readerId.toStdString());
            const std::optional<qint64> fromMap = viewsFrom(viewsMap, last->id);
            const std::optional<qint64> views = fromMap ? fromMap : last->views;
            const std::optional<Json> preview = nextPreview(*last);
            const bool isRead = !self.isEmpty() && hasReader(readBy, self);
            const auto count = [](const std::optional<Json> &list) {
                return list && list->is_array() ? list->size() : 0;
            };
            if (newReader || views != last->views || isRead != last->isRead ||
                count(preview) != count(last->readPreviewUsers)) {
                Message copy = *last;
                copy.readBy = readBy;
                copy.readPreviewUsers = preview;
                copy.isRead = isRead;
                copy.views = views;
                chats.setLastMessage(chatId, Message::make(std::move(copy)));
                changed = true;
            }
        }
    }
    if (!expired.isEmpty()) {
        chats.refreshChatPreview(chatId);
        scheduleWarmCacheSave(chatId); // nor does a restart show them again
    }
    if (!changed)
        return;
    chats.bumpMessagesVersion({chatId});
    if (ownRead)
        state().notifyListeners();
    else
        state().scheduleNotify();
}

// A closed history refuses before anything else. Otherwise only groups and channels that require
// approval are checked for membership, and a chat not in the list is allowed.
bool MessagesState::canShowChatMessages(const QString &chatId) const
{
    const ChatsState &chats = state().chats();
    if (chats.isClosedHistory(chatId))
        return false;
    const ChatPtr chat = chats.chatById(chatId);
    if (chat && (chat->type == u"group" || chat->type == u"channel") && chat->requireJoinApproval.value_or(false)) {
        // An explicit false refuses at once; any other value leaves the decision to isChatMember.
        if (chat->isMember == false)
            return false;
        return chats.isChatMember(chat.get());
    }
    return true;
}

// The pending reads are cleared in memory only, not through dropPendingRead, which would write
// null lines and erase them from the record. They wait there for the account's return. With
// m_pendingReadsAccount empty, the save methods write nothing until a read is queued or the reads
// are restored.
void MessagesState::clearAccount()
{
    m_historyLoading.clear();
    m_historyErrors.clear();
    m_loadingOlder.clear();
    m_hasMoreHistory.clear();
    m_historyCursor.clear();
    m_historySyncedAt.clear();
    m_pendingReactions.clear();
    m_warmCacheTimers.clear();
    m_storeTrimTimer.reset();
    m_activeChatRefreshTimer.reset();
    m_pendingReadCursors.clear();
    m_readCursors.clear();
    m_readRepeats.clear();
    m_pendingReadsAccount.clear();
}

// Only the timers go, so that none fires into a disposed state; the account's data is left to
// clearAccount.
void MessagesState::dispose()
{
    m_warmCacheTimers.clear();
    m_storeTrimTimer.reset();
    m_activeChatRefreshTimer.reset();
    m_readRepeats.clear();
}

} // namespace velmina
