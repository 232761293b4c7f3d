/*
 * Keeps messages in one ordered list with lookup tables beside it: by id, by chat, and by the
 * client and temporary identities. Changes that shift positions only mark the tables stale, and
 * the next lookup rebuilds them through ensureIndex. Appending extends current tables and set
 * tries to patch them, so these two usually avoid a rebuild. Every table position refers to
 * m_list, except those inside a chat's own index.
 */
#include "state/indexed_message_store.h"

#include "utils/text_rules.h"

#include <algorithm>
#include <stdexcept>

namespace velmina {

namespace {

bool isTempId(const QString &id) { return id.startsWith(QLatin1String("temp_")); }

// Calls `visit` with each identity string of the message (at most two).
template <typename Visit>
void forEachIdentity(const Message &message, Visit visit)
{
    QString client;
    if (message.clientMessageId) {
        client = trimText(*message.clientMessageId);
        if (!client.isEmpty())
            visit(client);
    }
    // Equal texts in both fields are visited once; otherwise indexOne would list the same position
    // twice under one identity.
    if (message.tempId) {
        const QString temp = trimText(*message.tempId);
        if (!temp.isEmpty() && temp != client)
            visit(temp);
    }
}

// Valid positions run from 0 to length - 1, so an empty list refuses every index.
void checkPosition(qsizetype index, qsizetype length)
{
    if (index < 0 || index >= length)
        throw std::out_of_range("message position " + std::to_string(index) + " outside 0.." + std::to_string(length));
}

void checkMessage(const MessagePtr &message)
{
    if (!message)
        throw std::invalid_argument("a message store holds no null messages");
}

} // namespace

QStringList identityStringsOf(const Message &message)
{
    QStringList identities;
    forEachIdentity(message, [&](const QString &identity) { identities.append(identity); });
    return identities;
}

// ---- temporary lists ---------------------------------------------------------

void IndexedMessageStore::TempList::append(MessagePtr message)
{
    // The slot is the size before the push, and the raw pointer must be read before the message is
    // moved away.
    slotOf.insert(message.get(), static_cast<qsizetype>(items.size()));
    items.push_back(std::move(message));
}

// Leaves a null hole instead of shifting the items, so the other slots stay right. Compaction
// waits for more than 16 holes that fill over half the list: 17 holes among 33 items compact (34 >
// 33), among 34 they do not.
void IndexedMessageStore::TempList::remove(const Message *message)
{
    const auto slot = slotOf.constFind(message);
    if (slot == slotOf.cend())
        return;
    items[static_cast<std::size_t>(*slot)] = nullptr;
    slotOf.erase(slot);
    ++holes;
    if (holes > 16 && holes * 2 > static_cast<qsizetype>(items.size()))
        compact();
}

IndexedMessageStore::View IndexedMessageStore::TempList::view()
{
    // Holes are closed first, so callers do not meet null messages.
    if (holes)
        compact();
    return items;
}

void IndexedMessageStore::TempList::compact()
{
    std::erase(items, nullptr);
    // Erasing the holes moved the later items, so every slot is numbered anew.
    slotOf.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
        slotOf.insert(items[i].get(), static_cast<qsizetype>(i));
    holes = 0;
}

// ---- the list ----------------------------------------------------------------

void IndexedMessageStore::setLength(qsizetype length)
{
    // The list can only be cut at its end: growing would need null messages, which the store does
    // not hold.
    if (length < 0)
        throw std::out_of_range("negative message list length");
    if (length > this->length())
        throw std::logic_error("Cannot grow with null messages");
    if (length == this->length())
        return;
    m_list.resize(static_cast<std::size_t>(length));
    m_stale = true;
}

const MessagePtr &IndexedMessageStore::operator[](qsizetype index) const
{
    checkPosition(index, length());
    return m_list[static_cast<std::size_t>(index)];
}

void IndexedMessageStore::set(qsizetype index, MessagePtr message)
{
    checkPosition(index, length());
    checkMessage(message);
    // The local keeps the old message alive while replaceInIndexes reads it, even if the store
    // held the last reference.
    MessagePtr old = std::exchange(m_list[static_cast<std::size_t>(index)], message);
    // Stale tables need no patch, as the rebuild will read the new message from m_list. A refused
    // patch leads to that same rebuild.
    if (!m_stale && !replaceInIndexes(index, *old, message))
        m_stale = true;
}

void IndexedMessageStore::add(MessagePtr message)
{
    checkMessage(message);
    m_list.push_back(std::move(message));
    // An append moves no other position, so current tables take just the new entry.
    if (!m_stale)
        indexOne(length() - 1);
}

void IndexedMessageStore::addAll(std::vector<MessagePtr> messages)
{
    // Messages go in one at a time; a null throws with those before it already added.
    for (MessagePtr &message : messages)
        add(std::move(message));
}

void IndexedMessageStore::insert(qsizetype index, MessagePtr message)
{
    // Inserting at the end is an append and keeps the tables current; anywhere else the later
    // positions shift.
    if (index == length()) {
        add(std::move(message));
        return;
    }
    checkPosition(index, length());
    checkMessage(message);
    m_list.insert(m_list.begin() + index, std::move(message));
    m_stale = true;
}

MessagePtr IndexedMessageStore::removeAt(qsizetype index)
{
    checkPosition(index, length());
    MessagePtr removed = std::move(m_list[static_cast<std::size_t>(index)]);
    m_list.erase(m_list.begin() + index);
    m_stale = true;
    return removed;
}

void IndexedMessageStore::removeWhere(const std::function<bool(const MessagePtr &)> &test)
{
    if (std::erase_if(m_list, test) > 0)
        m_stale = true;
}

void IndexedMessageStore::sort(const std::function<bool(const MessagePtr &, const MessagePtr &)> &less)
{
    // Messages that compare equal keep their relative order.
    std::stable_sort(m_list.begin(), m_list.end(), less);
    m_stale = true;
}

void IndexedMessageStore::clear()
{
    m_list.clear();
    resetIndexes();
    // Empty tables match an empty list, so there is nothing to rebuild, even if they were stale
    // before.
    m_stale = false;
}

// ---- the indexes -------------------------------------------------------------

void IndexedMessageStore::replaceAll(std::vector<MessagePtr> messages)
{
    // All messages are checked before the list is touched, so a null leaves the old content whole.
    std::for_each(messages.begin(), messages.end(), checkMessage);
    m_list = std::move(messages);
    m_stale = true;
}

void IndexedMessageStore::resetIndexes() const
{
    m_idIndex.clear();
    m_duplicateIds.clear();
    m_chats.clear();
    m_chatSlot.clear();
    m_identityIndex.clear();
}

void IndexedMessageStore::ensureIndex() const
{
    if (!m_stale)
        return;
    resetIndexes();
    m_idIndex.reserve(length());
    for (qsizetype i = 0; i < length(); ++i)
        indexOne(i);
    // Cleared only after the last message is indexed; an exception on the way leaves the tables
    // marked for a new rebuild.
    m_stale = false;
}

IndexedMessageStore::ChatIndex *IndexedMessageStore::findChat(const QString &chatId) const
{
    const auto slot = m_chatSlot.constFind(chatId);
    return slot == m_chatSlot.cend() ? nullptr : &m_chats[static_cast<std::size_t>(slot->value)];
}

IndexedMessageStore::ChatIndex &IndexedMessageStore::chatIndexFor(const QString &chatId) const
{
    // Runs of messages of one chat are the usual case.
    if (!m_chats.empty() && m_chats.back().chatId == chatId)
        return m_chats.back();
    // A negative value marks a chat seen for the first time; its slot is the next free place in
    // m_chats.
    Position &slot = m_chatSlot[chatId];
    if (slot.value < 0) {
        slot.value = static_cast<qsizetype>(m_chats.size());
        m_chats.push_back({.chatId = chatId, .messages = {}, .positions = {}, .temps = {}});
    }
    return m_chats[static_cast<std::size_t>(slot.value)];
}

// For an id at positions 0 and 3, m_idIndex keeps 0 and the id is noted as duplicate. Positions
// must be indexed in rising order, since the first one seen is taken as the lowest.
void IndexedMessageStore::indexOne(qsizetype position) const
{
    const MessagePtr &message = m_list[static_cast<std::size_t>(position)];
    const QString &id = message->id;

    Position &first = m_idIndex[id];
    if (first.value >= 0)
        m_duplicateIds.insert(id);
    else
        first.value = position;

    ChatIndex &chat = chatIndexFor(message->chatId);
    chat.positions.insert(id, static_cast<qsizetype>(chat.messages.size())); // a later duplicate wins here
    chat.messages.push_back(message);
    if (isTempId(id))
        chat.temps.append(message);

    forEachIdentity(*message, [&](const QString &identity) { m_identityIndex[identity].append(position); });
}

// All refusals come before the first change, so false leaves the tables untouched. It refuses
// where other entries would have to move: a duplicated old id, a change of chat, or a new id
// already held at another position. Keeping the same id is allowed, since the position found is
// then its own.
bool IndexedMessageStore::replaceInIndexes(qsizetype position, const Message &old, const MessagePtr &replacement)
{
    if (m_duplicateIds.contains(old.id) || old.chatId != replacement->chatId)
        return false;
    const auto taken = m_idIndex.constFind(replacement->id);
    if (taken != m_idIndex.cend() && taken->value != position)
        return false;
    ChatIndex *chat = findChat(old.chatId);
    if (!chat)
        return false;
    const auto inChat = chat->positions.constFind(old.id);
    if (inChat == chat->positions.cend())
        return false;
    const qsizetype chatPosition = *inChat;

    // The old id goes first: when both ids are equal, removing it afterwards would delete the new
    // entry.
    m_idIndex.remove(old.id);
    m_idIndex[replacement->id].value = position;
    chat->positions.erase(inChat);
    chat->positions.insert(replacement->id, chatPosition);
    chat->messages[static_cast<std::size_t>(chatPosition)] = replacement;

    forEachIdentity(old, [&](const QString &identity) {
        const auto set = m_identityIndex.find(identity);
        if (set == m_identityIndex.end())
            return;
        const auto at = std::find(set->begin(), set->end(), position);
        // The last position fills the gap, so the order is not kept: removing 2 from 2, 5, 9
        // leaves 9, 5.
        if (at != set->end()) {
            *at = set->back();
            set->removeLast();
        }
        // Empty sets are dropped so that identities no longer in use do not pile up.
        if (set->isEmpty())
            m_identityIndex.erase(set);
    });
    forEachIdentity(*replacement, [&](const QString &identity) { m_identityIndex[identity].append(position); });

    // When "temp_1" is replaced by "m9", the message leaves the temporary list but keeps its place
    // in the chat. A temporary replacement goes to the end of that list.
    if (isTempId(old.id))
        chat->temps.remove(&old);
    if (isTempId(replacement->id))
        chat->temps.append(replacement);
    return true;
}

IndexedMessageStore::View IndexedMessageStore::messagesOf(const QString &chatId) const
{
    ensureIndex();
    ChatIndex *chat = findChat(chatId);
    return chat ? View(chat->messages) : View();
}

IndexedMessageStore::View IndexedMessageStore::tempMessagesOf(const QString &chatId) const
{
    ensureIndex();
    ChatIndex *chat = findChat(chatId);
    return chat ? chat->temps.view() : View();
}

// The chats come in the order of their first message in the list.
QStringList IndexedMessageStore::chatIds() const
{
    ensureIndex();
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(m_chats.size()));
    for (const ChatIndex &chat : m_chats)
        ids.append(chat.chatId);
    return ids;
}

// Answers -1 for an unknown id, and the first position for a duplicated one.
qsizetype IndexedMessageStore::indexOf(const QString &messageId) const
{
    ensureIndex();
    const auto found = m_idIndex.constFind(messageId);
    return found == m_idIndex.cend() ? -1 : found->value;
}

MessagePtr IndexedMessageStore::byId(const QString &messageId) const
{
    const qsizetype position = indexOf(messageId);
    return position < 0 ? nullptr : m_list[static_cast<std::size_t>(position)];
}

// Each text is tried both as a message id and as an identity, and hits in other chats are ignored.
// With an id at 7 and identities at 9 and 4, all in the chat, the answer is 4; without a hit it is
// -1.
qsizetype IndexedMessageStore::lowestIndexOf(const QString &chatId, const QStringList &ids) const
{
    ensureIndex();
    qsizetype lowest = -1;
    auto consider = [&](qsizetype position) {
        if (position >= 0 && (lowest < 0 || position < lowest)
            && m_list[static_cast<std::size_t>(position)]->chatId == chatId)
            lowest = position;
    };
    for (const QString &id : ids) {
        if (const auto found = m_idIndex.constFind(id); found != m_idIndex.cend())
            consider(found->value);
        // The whole set is scanned because replacements can leave its positions unsorted.
        if (const auto set = m_identityIndex.constFind(id); set != m_identityIndex.cend())
            for (qsizetype position : *set)
                consider(position);
    }
    return lowest;
}

} // namespace velmina
