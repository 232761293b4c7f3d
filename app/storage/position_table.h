#pragma once

// A hash table from keys to list positions that stores only each key's hash
// and position: the key itself is read back from the list by the caller's
// match function. The message store keeps one entry per message id and per
// client identity, so this keeps 100,000 entries in flat memory without a
// string copy or an allocation per entry; a chat's list of echoes keeps one
// per echo, keyed by its position. Several entries may share a hash
// (or a key): lookups visit every entry with the hash.
//
// Open addressing with linear probing, at most half full; an erased entry
// is filled by shifting the rest of its run back, so there are no
// tombstones and every lookup ends at the first empty slot.

#include <QtCore/QtGlobal>
#include <cstddef>
#include <vector>

namespace velmina {

class PositionTable {
public:
    // Empties the table and keeps its memory for the next fill.
    void clear();
    // Empties the table and gives its memory back.
    void release();
    // Room for `count` entries without growing.
    void reserve(std::size_t count);
    std::size_t size() const { return m_size; }

    // The first position stored under the hash that `match` accepts; -1 when none.
    template <typename Match>
    qsizetype find(std::size_t hash, Match match) const
    {
        if (m_entries.empty())
            return -1;
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Entry &entry = m_entries[at];
            if (entry.position < 0)
                return -1;
            if (entry.hash == hash && match(entry.position))
                return entry.position;
        }
    }

    // Calls `visit` with every position stored under the hash.
    template <typename Visit>
    void forEach(std::size_t hash, Visit visit) const
    {
        if (m_entries.empty())
            return;
        for (std::size_t at = hash & m_mask; m_entries[at].position >= 0; at = (at + 1) & m_mask)
            if (m_entries[at].hash == hash)
                visit(m_entries[at].position);
    }

    // Starts loading the slot where a lookup, insert or erase of the hash
    // begins, so that several such loads can be on their way at once.
    void prefetch(std::size_t hash) const
    {
#if defined(__GNUC__) || defined(__clang__)
        if (!m_entries.empty())
            __builtin_prefetch(&m_entries[hash & m_mask]);
#else
        Q_UNUSED(hash);
#endif
    }

    void insert(std::size_t hash, qsizetype position);
    // Erases the entry with exactly this hash and position; false when none.
    bool erase(std::size_t hash, qsizetype position);

private:
    struct Entry {
        std::size_t hash = 0;
        qsizetype position = -1; // -1: empty
    };

    void grow(std::size_t capacity);

    std::vector<Entry> m_entries;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

} // namespace velmina
