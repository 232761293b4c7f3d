#include "storage/indexed_message_store.h"

#include "utils/text_rules.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace velmina {

namespace {

bool isTempId(const QString &id) { return id.startsWith(QLatin1String("temp_")); }

// Calls `visit` with each identity string of the message (at most two).
template <typename Visit>
void forEachIdentity(const Message &message, Visit visit)
{
    QStringView client;
    if (message.clientMessageId) {
        client = trimView(*message.clientMessageId);
        if (!client.isEmpty())
            visit(client);
    }
    if (message.tempId) {
        const QStringView temp = trimView(*message.tempId);
        if (!temp.isEmpty() && temp != client)
            visit(temp);
    }
}

// A temporary list's key for a position: mixed, for consecutive positions
// (a run of echoes) would fill one run of slots that every erase walks.
std::size_t positionKey(qsizetype position)
{
    quint64 key = quint64(position);
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return std::size_t(key);
}

// A message's identity hashes (at most two), kept while its indexes change.
struct IdentityHashes {
    std::size_t hashes[2] = {};
    int count = 0;
    void add(std::size_t hash) { hashes[count++] = hash; }
    const std::size_t *begin() const { return hashes; }
    const std::size_t *end() const { return hashes + count; }
};

bool hasIdentity(const Message &message, QStringView identity)
{
    bool found = false;
    forEachIdentity(message, [&](QStringView own) { found = found || own == identity; });
    return found;
}

// Seeded per process: ids come from the server, so their hashes must not be
// predictable.
std::size_t keyHash(QStringView key) { return qHash(key, QHashSeed::globalSeed()); }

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

// A replaced message is usually an echo stored many sends before, long gone
// from the cache, and its destructor reads every one of its fields: asking
// for all its lines at once lets them arrive while the indexes are updated,
// instead of one after another as the destructor reaches them.
void startLoading(const Message &message)
{
#if defined(__GNUC__) || defined(__clang__)
    const char *bytes = reinterpret_cast<const char *>(&message);
    for (std::size_t at = 0; at < sizeof(Message); at += 64)
        __builtin_prefetch(bytes + at);
#else
    Q_UNUSED(message);
#endif
}

} // namespace

QStringList identityStringsOf(const Message &message)
{
    QStringList identities;
    forEachIdentity(message, [&](QStringView identity) { identities.append(identity.toString()); });
    return identities;
}

// ---- temporary lists ---------------------------------------------------------

void IndexedMessageStore::TempList::append(qsizetype position)
{
    slotOf.insert(positionKey(position), static_cast<qsizetype>(positions->size()));
    positions->push_back(position);
}

void IndexedMessageStore::TempList::remove(qsizetype position)
{
    const qsizetype slot
        = slotOf.find(positionKey(position), [&](qsizetype at) { return (*positions)[std::size_t(at)] == position; });
    if (slot < 0)
        return;
    (*positions)[static_cast<std::size_t>(slot)] = -1;
    slotOf.erase(positionKey(position), slot);
    ++holes;
    if (holes > 16 && holes * 2 > static_cast<qsizetype>(positions->size()))
        compact();
}

std::shared_ptr<const IndexedMessageStore::Positions> IndexedMessageStore::TempList::compacted()
{
    if (holes)
        compact();
    return positions;
}

void IndexedMessageStore::TempList::compact()
{
    std::erase(*positions, -1);
    slotOf.clear();
    for (std::size_t i = 0; i < positions->size(); ++i)
        slotOf.insert(positionKey((*positions)[i]), static_cast<qsizetype>(i));
    holes = 0;
}

// ---- the list ----------------------------------------------------------------

void IndexedMessageStore::setLength(qsizetype length)
{
    if (length < 0)
        throw std::out_of_range("negative message list length");
    if (length > this->length())
        throw std::logic_error("Cannot grow with null messages");
    if (length == this->length())
        return;
    m_list.resize(static_cast<std::size_t>(length));
    m_stale = true;
    noteAllChanged();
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
    const MessagePtr old = std::exchange(m_list[static_cast<std::size_t>(index)], message);
    startLoading(*old);
    noteChanged(*old);
    noteChanged(*message);
    if (!m_stale && !replaceInIndexes(index, *old, *message))
        m_stale = true;
}

void IndexedMessageStore::add(MessagePtr message)
{
    checkMessage(message);
    noteChanged(*message);
    m_list.push_back(std::move(message));
    if (!m_stale)
        indexOne(length() - 1);
}

void IndexedMessageStore::addAll(std::vector<MessagePtr> messages)
{
    for (MessagePtr &message : messages)
        add(std::move(message));
}

void IndexedMessageStore::insert(qsizetype index, MessagePtr message)
{
    if (index == length()) {
        add(std::move(message));
        return;
    }
    checkPosition(index, length());
    checkMessage(message);
    noteChanged(*message);
    m_list.insert(m_list.begin() + index, std::move(message));
    m_stale = true;
}

MessagePtr IndexedMessageStore::removeAt(qsizetype index)
{
    checkPosition(index, length());
    MessagePtr removed = std::move(m_list[static_cast<std::size_t>(index)]);
    m_list.erase(m_list.begin() + index);
    m_stale = true;
    noteChanged(*removed);
    return removed;
}

void IndexedMessageStore::removeWhere(const std::function<bool(const MessagePtr &)> &test)
{
    // Only the chats of the messages removed moved: a history let go of as
    // its page closes leaves what was derived from every other chat current
    // (counted for all, it had a 10,000-chat list made afresh, and held twice,
    // at the next refresh).
    const auto removed = std::erase_if(m_list, [&](const MessagePtr &message) {
        if (!test(message))
            return false;
        noteChanged(*message);
        return true;
    });
    if (removed > 0)
        m_stale = true;
}

void IndexedMessageStore::sort(const std::function<bool(const MessagePtr &, const MessagePtr &)> &less)
{
    // Only the chats whose messages came out in another order moved: the
    // sort after a history page is merged leaves every other chat's
    // messages as they were, and what was derived from them current.
    std::vector<std::size_t> order(m_list.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return less(m_list[a], m_list[b]); });
    QHash<QString, std::size_t> lastPlace; // each chat's message met last, by its place before
    std::vector<MessagePtr> sorted;
    sorted.reserve(m_list.size());
    for (const std::size_t from : order) {
        const MessagePtr &message = m_list[from];
        const auto last = lastPlace.find(message->chatId);
        if (last == lastPlace.end())
            lastPlace.insert(message->chatId, from);
        else if (std::exchange(*last, from) > from)
            noteChanged(*message);
        sorted.push_back(std::move(m_list[from]));
    }
    m_list = std::move(sorted);
    m_stale = true;
}

void IndexedMessageStore::clear()
{
    m_list.clear();
    noteAllChanged();
    m_chatChangedAt.clear();
    resetIndexes();
    m_idIndex.release();
    m_identityIndex.release();
    m_stale = false;
}

// ---- the indexes -------------------------------------------------------------

void IndexedMessageStore::replaceAll(std::vector<MessagePtr> messages)
{
    std::for_each(messages.begin(), messages.end(), checkMessage);
    m_list = std::move(messages);
    m_stale = true;
    noteAllChanged();
    m_chatChangedAt.clear();
}

void IndexedMessageStore::resetIndexes() const
{
    m_idIndex.clear();
    m_identityIndex.clear();
    m_duplicateIds.clear();
    m_chats.clear();
    m_chatSlot.clear();
}

void IndexedMessageStore::ensureIndex() const
{
    if (!m_stale)
        return;
    resetIndexes();
    const qsizetype count = length();
    m_idIndex.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        indexOne(i);
    m_stale = false;
}

IndexedMessageStore::ChatIndex *IndexedMessageStore::findChat(const QString &chatId) const
{
    const auto slot = m_chatSlot.constFind(chatId);
    return slot == m_chatSlot.cend() ? nullptr : &m_chats[static_cast<std::size_t>(*slot)];
}

IndexedMessageStore::ChatIndex &IndexedMessageStore::chatIndexFor(const QString &chatId) const
{
    // Runs of messages of one chat are the usual case.
    if (!m_chats.empty() && m_chats.back().chatId == chatId)
        return m_chats.back();
    auto slot = m_chatSlot.constFind(chatId);
    if (slot == m_chatSlot.cend()) {
        slot = m_chatSlot.insert(chatId, static_cast<qsizetype>(m_chats.size()));
        m_chats.push_back({.chatId = chatId, .positions = std::make_shared<Positions>(), .temps = {}});
    }
    return m_chats[static_cast<std::size_t>(*slot)];
}

qsizetype IndexedMessageStore::firstPositionOf(std::size_t hash, const QString &messageId) const
{
    return m_idIndex.find(hash, [&](qsizetype at) { return m_list[std::size_t(at)]->id == messageId; });
}

void IndexedMessageStore::indexOne(qsizetype position) const
{
    const MessagePtr &message = m_list[static_cast<std::size_t>(position)];
    const QString &id = message->id;

    const std::size_t hash = keyHash(id);
    if (firstPositionOf(hash, id) >= 0)
        m_duplicateIds.insert(id);
    else
        m_idIndex.insert(hash, position);

    ChatIndex &chat = chatIndexFor(message->chatId);
    chat.positions->push_back(position);
    if (isTempId(id))
        chat.temps.append(position);

    forEachIdentity(*message, [&](QStringView identity) { m_identityIndex.insert(keyHash(identity), position); });
}

bool IndexedMessageStore::replaceInIndexes(qsizetype position, const Message &old, const Message &replacement)
{
    if (m_duplicateIds.contains(old.id) || old.chatId != replacement.chatId)
        return false;
    // Every slot this replacement touches is asked for before any is read:
    // an echo's were last touched when it was sent, and one after another
    // they would each wait for memory.
    const std::size_t oldHash = keyHash(old.id);
    const std::size_t newHash = keyHash(replacement.id);
    m_idIndex.prefetch(oldHash);
    m_idIndex.prefetch(newHash);
    IdentityHashes oldIdentities, newIdentities;
    forEachIdentity(old, [&](QStringView identity) { oldIdentities.add(keyHash(identity)); });
    forEachIdentity(replacement, [&](QStringView identity) { newIdentities.add(keyHash(identity)); });
    for (const std::size_t hash : oldIdentities)
        m_identityIndex.prefetch(hash);
    for (const std::size_t hash : newIdentities)
        m_identityIndex.prefetch(hash);
    ChatIndex *chat = findChat(old.chatId);
    if (!chat)
        return false;
    chat->temps.slotOf.prefetch(positionKey(position));

    // The slot already holds the replacement, so an entry at this position
    // reads as the replacement's id: only an entry elsewhere is a conflict.
    const qsizetype taken = firstPositionOf(newHash, replacement.id);
    if (taken >= 0 && taken != position)
        return false;

    // The chat's list reads the new message through the position already.
    m_idIndex.erase(oldHash, position);
    m_idIndex.insert(newHash, position);
    for (const std::size_t hash : oldIdentities)
        m_identityIndex.erase(hash, position);
    for (const std::size_t hash : newIdentities)
        m_identityIndex.insert(hash, position);
    if (isTempId(old.id))
        chat->temps.remove(position);
    if (isTempId(replacement.id))
        chat->temps.append(position);
    return true;
}

MessageView IndexedMessageStore::messagesOf(const QString &chatId) const
{
    ensureIndex();
    const ChatIndex *chat = findChat(chatId);
    return chat ? MessageView(m_list, chat->positions) : MessageView();
}

MessageView IndexedMessageStore::tempMessagesOf(const QString &chatId) const
{
    ensureIndex();
    ChatIndex *chat = findChat(chatId);
    return chat ? MessageView(m_list, chat->temps.compacted()) : MessageView();
}

QStringList IndexedMessageStore::chatIds() const
{
    ensureIndex();
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(m_chats.size()));
    for (const ChatIndex &chat : m_chats)
        ids.append(chat.chatId);
    return ids;
}

qsizetype IndexedMessageStore::indexOf(const QString &messageId) const
{
    ensureIndex();
    return firstPositionOf(keyHash(messageId), messageId);
}

MessagePtr IndexedMessageStore::byId(const QString &messageId) const
{
    const qsizetype position = indexOf(messageId);
    return position < 0 ? nullptr : m_list[static_cast<std::size_t>(position)];
}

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
        const std::size_t hash = keyHash(id);
        consider(firstPositionOf(hash, id));
        m_identityIndex.forEach(hash, [&](qsizetype position) {
            if (hasIdentity(*m_list[std::size_t(position)], id))
                consider(position);
        });
    }
    return lowest;
}

} // namespace velmina
