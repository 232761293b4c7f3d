// The chat page's row revisions: equal looks keep their number, any
// difference gets a new one, and rows a build did not name are forgotten.

#include "ui/chat/row_revisions.h"

#include <gtest/gtest.h>
#include <functional>

namespace velmina {
namespace {

RowLook baseLook()
{
    return {.shared = {.colours = QStringLiteral("#aaa#bbbtailed"), .fontSize = 16}, .record = 2, .bottomGap = 4};
}

TEST(RowRevisions, EveryDifferenceGivesANewNumberAndEqualLooksKeepTheirs)
{
    RowRevisions revisions;
    const QString key = QStringLiteral("m1");
    const quint64 first = revisions.revisionOf(key, baseLook());
    revisions.finishBuild();
    EXPECT_EQ(revisions.revisionOf(key, baseLook()), first);
    revisions.finishBuild();

    // Each change alone, including pairs that cancelled out when the parts
    // were folded into one number with shifts and exclusive or.
    const std::pair<const char *, std::function<void(RowLook &)>> changes[] = {
        {"the record", [](RowLook &l) { l.record = 3; }},
        {"fragment replies beside the record's lowest bit",
         [](RowLook &l) {
             l.record = 3;
             l.repliesWithFragment = true;
         }},
        {"the album", [](RowLook &l) { l.album = {7, 9}; }},
        {"the album's order", [](RowLook &l) { l.album = {9, 7}; }},
        {"grouped with the older", [](RowLook &l) { l.groupedWithOlder = true; }},
        {"grouped with the newer", [](RowLook &l) { l.groupedWithNewer = true; }},
        {"the same sender above", [](RowLook &l) { l.sameSenderDayAsOlder = true; }},
        {"the same sender below", [](RowLook &l) { l.sameSenderDayAsNewer = true; }},
        {"the gap", [](RowLook &l) { l.bottomGap = 12; }},
        {"selected", [](RowLook &l) { l.selected = true; }},
        {"highlighted", [](RowLook &l) { l.highlighted = true; }},
        {"text selecting", [](RowLook &l) { l.textSelecting = true; }},
        {"the colours", [](RowLook &l) { l.shared.colours = QStringLiteral("#ccc#bbbtailed"); }},
        {"the font size", [](RowLook &l) { l.shared.fontSize = 17; }},
        {"selection mode", [](RowLook &l) { l.shared.selectionMode = true; }},
        {"blocked", [](RowLook &l) { l.shared.blocked = true; }},
        {"the packs", [](RowLook &l) { l.shared.packSerial = 1; }},
        {"blocked with a font size that flipped the same bit",
         [](RowLook &l) {
             l.shared.blocked = true;
             l.shared.fontSize = 16.64;
         }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        RowLook changed = baseLook();
        change(changed);
        const quint64 revision = revisions.revisionOf(key, changed);
        EXPECT_NE(revision, first);
        revisions.finishBuild();
        // Back to the first look: a fresh number again, never a stale one.
        const quint64 back = revisions.revisionOf(key, baseLook());
        EXPECT_NE(back, revision);
        revisions.finishBuild();
    }
}

TEST(RowRevisions, ARowLeftOutOfABuildIsForgotten)
{
    RowRevisions revisions;
    const quint64 kept = revisions.revisionOf(QStringLiteral("a"), baseLook());
    const quint64 gone = revisions.revisionOf(QStringLiteral("b"), baseLook());
    revisions.finishBuild();
    EXPECT_EQ(revisions.revisionOf(QStringLiteral("a"), baseLook()), kept);
    revisions.finishBuild();
    EXPECT_NE(revisions.revisionOf(QStringLiteral("b"), baseLook()), gone);
}

} // namespace
} // namespace velmina
