/*
 * Covers three independent helpers: the mapping from a stored font choice to key and families, the
 * check that a path lies inside the app's folders, and a hash split into shards whose copies act
 * as snapshots. The path test works in a temporary folder; the others need no files.
 */
#include "config/app_font_config.h"
#include "utils/app_paths.h"
#include "utils/sharded_hash.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

// Returns an optional so that table cells can sit beside nullopt; s("") is present but empty.
std::optional<QString> s(const char *text) { return QString::fromUtf8(text); }

// Support, key and family are separate answers. "inter" and "P052" are supported yet resolve to
// the default, while "Comic Sans" is unsupported and still keeps its own name as family. Names are
// trimmed, lower-cased and joined with underscores: "  Nunito Sans " gives nunito_sans. Only the
// default pairs Manrope with Unbounded headings; choosing manrope uses it for both.
TEST(AppFontConfig, KeysFamiliesAndHeadings)
{
    struct Case {
        std::optional<QString> value;
        const char *key;
        bool supported;
        const char *family;
        const char *heading;
    } cases[] = {
        {std::nullopt, "velmina_default", false, "Manrope", "Unbounded"},
        {s(""), "velmina_default", false, "Manrope", "Unbounded"},
        {s("  Nunito Sans "), "nunito_sans", true, "Nunito Sans", "Nunito Sans"},
        {s("Roboto"), "roboto", true, "Roboto", "Roboto"},
        {s("roboto"), "roboto", true, "Roboto", "Roboto"},
        {s("manrope"), "manrope", true, "Manrope", "Manrope"},
        {s("inter"), "velmina_default", true, "Manrope", "Unbounded"},
        {s("P052"), "velmina_default", true, "Manrope", "Unbounded"},
        {s("Comic Sans"), "velmina_default", false, "Comic Sans", "Comic Sans"},
        {s("velmina_default"), "velmina_default", true, "Manrope", "Unbounded"},
    };
    for (const auto &c : cases) {
        const std::string label = c.value ? c.value->toStdString() : "<absent>";
        EXPECT_EQ(AppFontConfig::resolveKey(c.value), QString::fromUtf8(c.key)) << label;
        EXPECT_EQ(AppFontConfig::isSupported(c.value), c.supported) << label;
        EXPECT_EQ(AppFontConfig::familyFor(c.value), QString::fromUtf8(c.family)) << label;
        EXPECT_EQ(AppFontConfig::headingFamilyFor(c.value), QString::fromUtf8(c.heading)) << label;
    }
    EXPECT_EQ(AppFontConfig::choices().size(), 5);
}

TEST(AppPaths, InsideChecksResolveTheRealPath)
{
    velmina::testing::TempDir dir;
    const AppPaths paths = AppPaths::under(dir.path());
    QDir().mkpath(paths.dataDir());
    EXPECT_TRUE(paths.isInsideAppFolders(paths.dataFile(QStringLiteral("x.json"))));
    EXPECT_FALSE(paths.isInsideAppFolders(paths.dataFile(QStringLiteral("../../etc/passwd"))));
    // A sibling whose name merely starts with "data" is outside, so matching the beginning of the
    // text is not enough.
    EXPECT_FALSE(paths.isInsideAppFolders(dir.path() + QStringLiteral("/data-other/x")));
    // The test makes only the data folder, so the temp folder must already exist by now.
    EXPECT_TRUE(QFileInfo(paths.tempDir()).isDir());
#ifndef Q_OS_WIN
    // Windows keeps others out by the profile folder's access list, which
    // permission bits do not show.
    EXPECT_EQ(QFileInfo(paths.tempDir()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
#endif
}

// A copy handed to a writer keeps what it was handed, whatever the table
// then does; the table reads as one hash.
TEST(ShardedHash, ACopyKeepsItsEntriesWhileTheTableChanges)
{
    ShardedHash<QString, QString> table;
    for (int i = 0; i < 500; ++i)
        table.insert(QStringLiteral("chat-%1").arg(i), QStringLiteral("cursor-%1").arg(i));
    // The copy is taken before the changes below, which replace, remove and add one entry each.
    const ShardedHash<QString, QString> handed = table;

    table.insert(QStringLiteral("chat-1"), QStringLiteral("newer"));
    // remove returns the number of entries taken out, so an unknown key gives 0 and is no error.
    EXPECT_EQ(table.remove(QStringLiteral("chat-2")), 1);
    EXPECT_EQ(table.remove(QStringLiteral("chat-nobody")), 0);
    table.insert(QStringLiteral("chat-new"), QStringLiteral("cursor-new"));

    EXPECT_EQ(handed.size(), 500);
    EXPECT_EQ(handed.value(QStringLiteral("chat-1")), QStringLiteral("cursor-1"));
    EXPECT_TRUE(handed.contains(QStringLiteral("chat-2")));
    EXPECT_FALSE(handed.contains(QStringLiteral("chat-new")));
    // One removed and one added leave 500 again, so the size alone cannot tell the table from its
    // copy.
    EXPECT_EQ(table.size(), 500);
    EXPECT_EQ(table.value(QStringLiteral("chat-1")), QStringLiteral("newer"));
    EXPECT_FALSE(table.contains(QStringLiteral("chat-2")));
    EXPECT_EQ(table.value(QStringLiteral("chat-2"), QStringLiteral("none")), QStringLiteral("none"));

    // Collecting into a plain hash shows that forEach visits the entries of all shards.
    QHash<QString, QString> seen;
    handed.forEach([&](const QString &key, const QString &value) { seen.insert(key, value); });
    EXPECT_EQ(seen.size(), 500);
    EXPECT_EQ(seen.value(QStringLiteral("chat-499")), QStringLiteral("cursor-499"));
    table.clear();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_FALSE(handed.isEmpty());
}

} // namespace
