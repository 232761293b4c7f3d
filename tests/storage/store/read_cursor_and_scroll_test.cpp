/*
 * Pins down the rules for two small helpers: comparing message ids to tell whether one is at or
 * before another, and remembering a scroll position per chat. A position comes back only for the
 * anchor message it was saved with, while it is recent enough and its chat is among the last forty
 * changed. Time comes from a fake clock that the tests advance by hand, so ages are exact and
 * nothing waits.
 */
#include "qt_printers.h"
#include "support/test_values.h"
#include "support/fake_clock.h"
#include "utils/chat_scroll_memory.h"
#include "utils/message_read_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmina;

namespace {

using velmina::testing::q;

// Both sides must be 24 hexadecimal digits, in either case; otherwise the answer is false, even
// for two equal empty ids. False therefore doesn't mean later: a temp_ id gives false on whichever
// side it stands.
TEST(ReadCursor, ComparesServerIdsOnly)
{
    const QString a = q("65a000000000000000000001");
    const QString b = q("65a000000000000000000002");
    struct Case {
        QString first, second;
        bool atOrBefore;
    } cases[] = {
        {a, a, true},
        {a, b, true},
        {b, a, false},
        {q("65A000000000000000000002"), b, true},
        {b, q("65A000000000000000000001"), false},
        {q("temp_1"), b, false},
        {b, q("temp_9"), false},
        {q("65a00000000000000000001"), b, false},  // 23 digits
        {q("65a00000000000000000000g"), b, false},
        {QString(), QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MessageReadCursor::isAtOrBefore(c.first, c.second), c.atOrBefore) << c.first.toStdString() << " "
                                                                                     << c.second.toStdString();
    EXPECT_TRUE(isLocalNotesChatId(u"local_notes"));
    EXPECT_FALSE(isLocalNotesChatId(u"Local_notes"));
}

class ScrollMemory : public ::testing::Test {
protected:
    // Declared before the memory because members are constructed in this order and the memory
    // takes the clock.
    velmina::testing::FakeClock clock;
    ChatScrollMemory memory{clock};
};

TEST_F(ScrollMemory, KeepsPositionsAwayFromTheEnd)
{
    // 300 is the smallest distance kept; 299.5 below doesn't just go unsaved, it also drops the
    // 300 already held.
    memory.remember(q("c1"), q("m1"), 300);
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), 300.0);
    memory.remember(q("c1"), q("m1"), 299.5); // near the end: forgotten
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), std::nullopt);

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // A good value goes in first, so the empty recall shows that NaN or infinity removes the
        // old mark.
        memory.remember(q("c2"), q("m1"), 500);
        memory.remember(q("c2"), q("m1"), bad);
        EXPECT_EQ(memory.recall(q("c2"), q("m1")), std::nullopt);
    }
    memory.remember(q("c3"), std::nullopt, 500);
    memory.remember(q("c3"), QString(), 500);
    EXPECT_EQ(memory.recall(q("c3"), QString()), std::nullopt);
    memory.remember(QString(), q("m1"), 500);
    EXPECT_EQ(memory.recall(QString(), q("m1")), std::nullopt);
}

TEST_F(ScrollMemory, AnotherAnchorKeepsTheMarkAndAgeDropsIt)
{
    memory.remember(q("c1"), q("m1"), 800);
    // Asking with another anchor finds nothing but leaves the mark in place, as the recall of m1
    // below shows.
    EXPECT_EQ(memory.recall(q("c1"), q("m2")), std::nullopt);
    clock.advance(30min);
    // Exactly 30 minutes is still young enough. This recall doesn't renew the mark, which is gone
    // one minute later.
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), 800.0);
    clock.advance(1min);
    EXPECT_EQ(memory.recall(q("c1"), q("m1")), std::nullopt);
}

TEST_F(ScrollMemory, HoldsTheFortyChatsChangedLast)
{
    // Offsets start at 400 to stay above the 300 limit; lower ones would not be kept and the forty
    // places would not fill.
    for (int i = 0; i < 40; ++i)
        memory.remember(QString::number(i), q("m"), 400 + i);
    memory.remember(q("0"), q("m"), 999); // chat 0 changed again: chat 1 is now the oldest
    // This is the forty-first chat, so the one changed longest ago, chat 1, makes room for it.
    memory.remember(q("40"), q("m"), 440);
    EXPECT_EQ(memory.recall(q("1"), q("m")), std::nullopt);
    EXPECT_EQ(memory.recall(q("0"), q("m")), 999.0);
    EXPECT_EQ(memory.recall(q("2"), q("m")), 402.0);
    EXPECT_EQ(memory.recall(q("40"), q("m")), 440.0);
}

} // namespace
