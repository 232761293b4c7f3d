#pragma once

// A hash kept in shards that share their data when copied: a copy costs the
// shards' handles, and a change after a copy detaches one shard rather than
// the whole table. For a table handed whole to a writer on another thread
// after every change (ten thousand pending reads, copied in full at every
// read queued while the writer held the last copy, blocked the loop for
// milliseconds).

#include <QtCore/QHash>

#include <array>
#include <utility>

namespace velmina {

template <typename Key, typename Value, std::size_t Shards = 64>
class ShardedHash {
public:
    static constexpr std::size_t kShards = Shards;

    Value value(const Key &key, const Value &fallback = Value()) const { return shardOf(key).value(key, fallback); }
    bool contains(const Key &key) const { return shardOf(key).contains(key); }
    void insert(const Key &key, const Value &value) { shardOf(key).insert(key, value); }
    qsizetype remove(const Key &key)
    {
        // Looked up first: removing from a shared shard would detach it for nothing.
        QHash<Key, Value> &shard = shardOf(key);
        return std::as_const(shard).contains(key) ? shard.remove(key) : 0;
    }
    void clear() { m_shards = {}; }
    bool isEmpty() const
    {
        for (const QHash<Key, Value> &shard : m_shards)
            if (!shard.isEmpty())
                return false;
        return true;
    }
    qsizetype size() const
    {
        qsizetype count = 0;
        for (const QHash<Key, Value> &shard : m_shards)
            count += shard.size();
        return count;
    }
    // Every shard is still the one `other` copied (or both empty): the same
    // entries, without comparing them.
    bool sharesDataWith(const ShardedHash &other) const
    {
        for (std::size_t i = 0; i < Shards; ++i)
            if (!m_shards[i].isSharedWith(other.m_shards[i]))
                return false;
        return true;
    }
    // `each(key, value)` for every entry, shard by shard.
    template <typename Each>
    void forEach(const Each &each) const
    {
        for (const QHash<Key, Value> &shard : m_shards)
            for (auto it = shard.cbegin(); it != shard.cend(); ++it)
                each(it.key(), it.value());
    }

    // One shard, for a reader that keeps something per shard and makes it
    // again only for the shards that changed (`isSharedWith`).
    const QHash<Key, Value> &shard(std::size_t index) const { return m_shards[index]; }

private:
    static std::size_t indexOf(const Key &key) { return static_cast<std::size_t>(qHash(key, 0)) % Shards; }
    QHash<Key, Value> &shardOf(const Key &key) { return m_shards[indexOf(key)]; }
    const QHash<Key, Value> &shardOf(const Key &key) const { return m_shards[indexOf(key)]; }

    std::array<QHash<Key, Value>, Shards> m_shards;
};

} // namespace velmina
