/*
 * Keeps pairs of hash and position in an array whose size is a power of two; insert, erase and
 * rehash start at hash & m_mask and step forward, wrapping, to an empty slot. Growing comes before
 * probing, so at least half the slots stay empty, which is what ends those loops. Positions must
 * not be negative, as that marks a slot empty.
 */
#include "storage/position_table.h"

#include <algorithm>
#include <bit>

namespace velmina {

void PositionTable::clear()
{
    if (m_size == 0)
        return;
    std::fill(m_entries.begin(), m_entries.end(), Entry{});
    m_size = 0;
}

void PositionTable::release()
{
    m_entries = {};
    m_mask = 0;
    m_size = 0;
}

void PositionTable::reserve(std::size_t count)
{
    // A count of 100 gives 200, rounded up to 256 slots.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    if (capacity > m_entries.size())
        grow(capacity);
}

void PositionTable::grow(std::size_t capacity)
{
    std::vector<Entry> old = std::exchange(m_entries, std::vector<Entry>(capacity));
    m_mask = capacity - 1;
    for (const Entry &entry : old) {
        if (entry.position < 0)
            continue;
        std::size_t at = entry.hash & m_mask;
        while (m_entries[at].position >= 0)
            at = (at + 1) & m_mask;
        m_entries[at] = entry;
    }
}

void PositionTable::insert(std::size_t hash, qsizetype position)
{
    // With 16 slots the ninth insert grows to 32 (9 * 2 > 16); an empty table starts at 16.
    if ((m_size + 1) * 2 > m_entries.size())
        grow(std::max<std::size_t>(16, m_entries.size() * 2));
    std::size_t at = hash & m_mask;
    while (m_entries[at].position >= 0)
        at = (at + 1) & m_mask;
    m_entries[at] = {hash, position};
    ++m_size;
}

bool PositionTable::erase(std::size_t hash, qsizetype position)
{
    if (m_entries.empty())
        return false;
    std::size_t hole = hash & m_mask;
    while (m_entries[hole].position >= 0 && !(m_entries[hole].hash == hash && m_entries[hole].position == position))
        hole = (hole + 1) & m_mask;
    if (m_entries[hole].position < 0)
        return false;
    // Shift back every later entry of the run that may move into the hole
    // (one whose home slot is not between the hole and itself).
    for (std::size_t next = (hole + 1) & m_mask; m_entries[next].position >= 0; next = (next + 1) & m_mask) {
        const std::size_t home = m_entries[next].hash & m_mask;
        // The second form is for a run that wrapped past the end: with the hole at 15 and next at
        // 1, home 0 stays and home 14 moves.
        const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!homeBetween) {
            m_entries[hole] = m_entries[next];
            hole = next;
        }
    }
    m_entries[hole] = Entry{};
    --m_size;
    return true;
}

} // namespace velmina
