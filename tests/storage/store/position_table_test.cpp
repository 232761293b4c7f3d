/*
 * Checks a table that stores positions under hashes against a multimap kept as the reference. The
 * random test applies the same insert or erase to both and compares size and contents after each
 * step. The other test empties a filled table and uses it again. The table is given only hashes
 * and positions, so a lookup passes a predicate to choose among positions sharing a hash.
 */
#include "storage/position_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace velmina;

namespace {

std::vector<qsizetype> positionsUnder(const PositionTable &table, std::size_t hash)
{
    // Sorted because the tests compare which positions are held, not the order in which they are
    // visited.
    std::vector<qsizetype> found;
    table.forEach(hash, [&](qsizetype position) { found.push_back(position); });
    std::sort(found.begin(), found.end());
    return found;
}

// Hashes chosen to pile up on the last slots of the table, so runs wrap
// around its end and erasures must shift entries back across it.
TEST(PositionTable, CollidingRunsSurviveInsertAndErase)
{
    // The fixed seed repeats the same steps on each run, so the step number in a failure can be
    // reached again.
    std::mt19937 random(11);
    // Whatever the table's size (16 to 128 slots), some of these have their
    // home on its last slot and some on its first.
    const std::size_t hashes[] = {31, 63, 127, 32, 64, 128, 1, 15, 0xffff'ffff'ffff'ffff};
    std::multimap<std::size_t, qsizetype> expected;
    PositionTable table;
    for (int step = 0; step < 4000; ++step) {
        const std::size_t hash = hashes[random() % std::size(hashes)];
        // Four positions under nine hashes give at most 36 pairs, so 4000 steps keep meeting pairs
        // already held.
        const qsizetype position = qsizetype(random() % 4);
        const bool present = [&] {
            const auto [from, to] = expected.equal_range(hash);
            return std::any_of(from, to, [&](const auto &entry) { return entry.second == position; });
        }();
        // A pair already held is never inserted twice; it goes to the erase branch, where an
        // absent pair must give false and change nothing.
        if (random() % 2 && !present) {
            table.insert(hash, position);
            expected.emplace(hash, position);
        } else {
            EXPECT_EQ(table.erase(hash, position), present);
            for (auto it = expected.lower_bound(hash); it != expected.upper_bound(hash); ++it)
                if (it->second == position) {
                    // Erasing invalidates the iterator, so the loop has to end here; the pair is
                    // held only once.
                    expected.erase(it);
                    break;
                }
        }
        ASSERT_EQ(table.size(), expected.size());
        for (std::size_t h : hashes) {
            std::vector<qsizetype> want;
            for (auto it = expected.lower_bound(h); it != expected.upper_bound(h); ++it)
                want.push_back(it->second);
            std::sort(want.begin(), want.end());
            ASSERT_EQ(positionsUnder(table, h), want) << "hash " << h << " after step " << step;
            const qsizetype first = table.find(h, [](qsizetype) { return true; });
            EXPECT_EQ(first >= 0, !want.empty());
        }
    }
}

TEST(PositionTable, ClearKeepsNothing)
{
    PositionTable table;
    table.reserve(100);
    for (qsizetype i = 0; i < 100; ++i)
        table.insert(std::size_t(i) * 7, i);
    EXPECT_EQ(table.find(7 * 42, [](qsizetype p) { return p == 42; }), 42);
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    // The predicate accepts anything, so -1 means no entry is left under hash 294, not merely that
    // 42 was turned down.
    EXPECT_EQ(table.find(7 * 42, [](qsizetype) { return true; }), -1);
    table.release();
    EXPECT_FALSE(table.erase(0, 0));
    table.insert(5, 1);
    EXPECT_EQ(positionsUnder(table, 5), std::vector<qsizetype>{1});
}

} // namespace
