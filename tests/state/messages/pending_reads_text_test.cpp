// The pending reads' record made shard by shard reads back as the whole
// table at every step: after inserts, changes, removals, an emptied table,
// and for an older copy the writer still holds.

#include "state/messages/pending_reads_text.h"

#include "utils/json.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

// The record as a whole dump of the table makes it.
Json wholeRecord(const Json &others, const std::string &account, const PendingReadCursors &cursors)
{
    Json all = others;
    Json mine = Json::object();
    cursors.forEach([&](const QString &chat, const QString &cursor) { mine[chat.toStdString()] = cursor.toStdString(); });
    if (!mine.empty())
        all[account] = mine;
    return all;
}

TEST(PendingReadsText, TheRecordMadeByShardsReadsAsTheWholeTableAfterEveryChange)
{
    const auto others = std::make_shared<const Json>(Json{{"u2", {{"c9", "t9"}}}});
    const auto noOthers = std::make_shared<const Json>(Json::object());
    PendingReadsText text;
    PendingReadCursors cursors;
    for (int i = 0; i < 300; ++i)
        cursors.insert(QStringLiteral("chat-%1").arg(i), QStringLiteral("cursor-%1").arg(i));
    cursors.insert(QStringLiteral("чат \"в кавычках\"\\"), QStringLiteral("курсор"));

    const struct {
        const char *what;
        std::function<void()> change;
        std::shared_ptr<const Json> others;
    } steps[] = {
        {"first text", [] {}, others},
        {"a new chat", [&] { cursors.insert(QStringLiteral("chat-new"), QStringLiteral("c-new")); }, others},
        {"a newer cursor", [&] { cursors.insert(QStringLiteral("chat-7"), QStringLiteral("newer")); }, others},
        {"a confirmed read", [&] { cursors.remove(QStringLiteral("chat-8")); }, others},
        {"no other accounts", [&] { cursors.remove(QStringLiteral("chat-9")); }, noOthers},
        {"none waiting", [&] { cursors.clear(); }, others},
        {"one again", [&] { cursors.insert(QStringLiteral("chat-1"), QStringLiteral("again")); }, noOthers},
    };
    for (const auto &step : steps) {
        step.change();
        const std::optional<Json> made = parseJson(text.make(step.others, "u1", cursors));
        ASSERT_TRUE(made) << step.what;
        EXPECT_EQ(*made, wholeRecord(*step.others, "u1", cursors)) << step.what;
    }

    // The writer may still hold a copy made before the last change.
    for (int i = 0; i < 50; ++i)
        cursors.insert(QStringLiteral("chat-%1").arg(i), QStringLiteral("cursor-%1").arg(i));
    const PendingReadCursors handed = cursors;
    (void)text.make(others, "u1", handed);
    cursors.insert(QStringLiteral("chat-3"), QStringLiteral("later"));
    EXPECT_EQ(*parseJson(text.make(others, "u1", cursors)), wholeRecord(*others, "u1", cursors));
    EXPECT_EQ(*parseJson(text.make(others, "u1", handed)), wholeRecord(*others, "u1", handed));
}

} // namespace
} // namespace velmina
