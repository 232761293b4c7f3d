/*
 * Checks that settings survive damage and failed writes. checkSettingsFile is run on prepared
 * files to see what it restores, copies or sets aside, while Preferences is driven through set,
 * flush and reload. Both work on one JSON path and on neighbours named by adding .bak, .damaged or
 * .tmp to it. Changes live in memory first, so a test must flush or destroy the object before it
 * trusts the file.
 */
#include "config/preferences.h"
#include "support/test_support.h"
#include "utils/windows_log.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::readFile;
using velmina::testing::runTask;
using velmina::testing::TempDir;
using velmina::testing::writeFile;

namespace {

struct SettingsCase {
    const char *name;
    const char *file;   // nullptr: no file
    const char *backup; // nullptr: no backup
    const char *expectFile;
    const char *expectBackup;
    const char *expectDamaged;
};

class CheckSettingsFile : public ::testing::TestWithParam<SettingsCase> {};

// A good file is copied over the backup, and a broken one is replaced from a good backup. With no
// usable backup the broken file becomes .damaged and the path is left empty: "{x" beside "[]" ends
// as .damaged holding "{x", with the backup untouched.
TEST_P(CheckSettingsFile, RepairsOrKeeps)
{
    const SettingsCase &c = GetParam();
    TempDir dir;
    const QString path = dir.file(QStringLiteral("preferences.json"));
    if (c.file)
        writeFile(path, c.file);
    if (c.backup)
        writeFile(path + QStringLiteral(".bak"), c.backup);
    // Present in every case, so a row can show whether the older copy was kept or overwritten.
    writeFile(path + QStringLiteral(".damaged"), "older damaged");

    checkSettingsFile(path);

    auto contentOrNone = [](const QString &p) -> std::string {
        return QFileInfo::exists(p) ? readFile(p).toStdString() : std::string("<none>");
    };
    EXPECT_EQ(contentOrNone(path), c.expectFile);
    EXPECT_EQ(contentOrNone(path + QStringLiteral(".bak")), c.expectBackup);
    EXPECT_EQ(contentOrNone(path + QStringLiteral(".damaged")), c.expectDamaged);
}

// The last argument names each case. Google Test needs these names to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckSettingsFile,
    ::testing::Values(
        SettingsCase{"good", R"({"a":1})", R"({"old":1})", R"({"a":1})", R"({"a":1})", "older damaged"},
        SettingsCase{"brokenWithGoodBackup", "{not json", R"({"b":2})", R"({"b":2})", R"({"b":2})", "older damaged"},
        SettingsCase{"jsonButNotObject", "[1,2]", R"({"b":2})", R"({"b":2})", R"({"b":2})", "older damaged"},
        SettingsCase{"numberNoBackup", "42", nullptr, "<none>", "<none>", "42"},
        SettingsCase{"bothBroken", "{x", "[]", "<none>", "[]", "{x"},
        SettingsCase{"firstStart", nullptr, nullptr, "<none>", "<none>", "older damaged"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Preferences, ValuesSurviveAReloadAndWrongTypesReadAbsent)
{
    TempDir dir;
    // The test does not create the folder "p"; saving has to work without it.
    const QString path = dir.file(QStringLiteral("p/preferences.json"));
    {
        // The inner scope matters: nothing here waits for flushed(), so the values must be on disk
        // once the object is destroyed.
        Preferences prefs(path);
        prefs.load();
        // Setters return an optional failure, so false means that none is known.
        EXPECT_FALSE(prefs.setString(QStringLiteral("s"), QStringLiteral("тест")));
        EXPECT_FALSE(prefs.setBool(QStringLiteral("b"), true));
        // Needs more than 32 bits, which catches a value narrowed to int.
        EXPECT_FALSE(prefs.setInt(QStringLiteral("i"), 1LL << 40));
        EXPECT_FALSE(prefs.setStringList(QStringLiteral("l"), {QStringLiteral("x"), QStringLiteral("y")}));
        EXPECT_FALSE(prefs.remove(QStringLiteral("missing")));
    }
    Preferences prefs(path);
    prefs.load();
    EXPECT_EQ(prefs.getString(QStringLiteral("s")), QStringLiteral("тест"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(prefs.getInt(QStringLiteral("i")), 1LL << 40);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(prefs.getInt(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("b")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

TEST(Preferences, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("preferences.json"));
    Preferences prefs(path);
    prefs.load();
    ASSERT_FALSE(prefs.setString(QStringLiteral("k"), QStringLiteral("v1")));
    // Puts v1 on disk before the write path is blocked; the later file check relies on it.
    ASSERT_FALSE(runTask(prefs.flushed()));
    // A folder in the side file's place makes the write fail.
    QDir().mkpath(path + QStringLiteral(".tmp"));
    prefs.setString(QStringLiteral("k"), QStringLiteral("v2"));
    EXPECT_TRUE(runTask(prefs.flushed()).has_value());
    // Later changes report the failure until a write succeeds.
    EXPECT_TRUE(prefs.setString(QStringLiteral("k"), QStringLiteral("v3")).has_value());
    EXPECT_EQ(readFile(path), QByteArray(R"({"k":"v1"})"));
    // Memory keeps the newest value even though the disk still has v1.
    EXPECT_EQ(prefs.getString(QStringLiteral("k")), QStringLiteral("v3"));
    QDir(path + QStringLiteral(".tmp")).removeRecursively();
    // No setter is called after the obstacle is gone: flushed() itself retries the pending v3.
    EXPECT_FALSE(runTask(prefs.flushed()));
    EXPECT_EQ(readFile(path), QByteArray(R"({"k":"v3"})"));
}

} // namespace
