/*
 * Exercises the log from text masking up to the process-wide WindowsLog. Entries pass through a
 * bounded queue to a writer that appends them to the current file, so the tests call waitIdle
 * before they read it. LogFile objects are separate per test, whereas WindowsLog is shared state
 * that has to be reset around each use. Time comes from a fake clock.
 */
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/windows_log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::readFile;
using velmina::testing::TempDir;
using velmina::testing::writeFile;

namespace {

// The mask starts at the sensitive word, even inside a longer key, and runs through separator and
// value. In {"accessToken":"abc123","x":1} it covers Token":"abc123 and leaves the closing quote,
// giving access[скрыто]". An unquoted value ends at a space or comma but not at an ampersand, so
// "password=hunter2&user=a" is masked whole. A word without a separator stays, and a JWT is
// recognised by its shape without any key.
TEST(LogMasking, Table)
{
    struct Case {
        const char *input;
        const char *expected;
    } cases[] = {
        {"Authorization: Bearer abc.def", "Authorization: [скрыто]"},
        {"authorization: bearer xyz more", "authorization: [скрыто] more"},
        {R"({"accessToken":"abc123","x":1})", R"({"access[скрыто]","x":1})"},
        {R"({"refresh_token": "r1"})", R"({"refresh_[скрыто]"})"},
        {"password=hunter2&user=a", "[скрыто]"},
        {"PASSWORD: hunter2", "[скрыто]"},
        {"errorCode: 42, next", "error[скрыто], next"},
        {"client_secret='s3'", "client_[скрыто]'"},
        {"jwt eyJhbGciOi.eyJzdWIi.sig-nat_ure tail", "jwt [скрыто] tail"},
        {"code 42 with no separator", "code 42 with no separator"},
        {"AppState: nothing secret", "AppState: nothing secret"},
        // JSON inside a quoted string, as Qt's debug stream writes it.
        {R"("{\"refreshToken\":\"x\"}")", R"("{\"refresh[скрыто]\"}")"},
        {R"({\"data\":{\"password\":\"p \\\"q\\\" r\"},\"n\":1})", R"({\"data\":{\"[скрыто]\"},\"n\":1})"},
        // A quoted value is masked up to its own closing quote.
        {R"({"password":"correct horse, battery","x":1})", R"({"[скрыто]","x":1})"},
        {R"({"secret":"a\"b c"})", R"({"[скрыто]"})"},
        // URL-encoded pairs.
        {"GET /a?token%3Dabc123%26x%3D1 done", "GET /a?[скрыто] done"},
        {"q=%7B%22refreshToken%22%3A%22abc%22%7D", "q=%7B%22refresh[скрыто]"},
        // Secrets whose keys name no token, password, secret or code.
        {"X-Refresh-Recovery-Key: rk-1", "X-Refresh-[скрыто]"},
        {R"(std::pair("X-Velmina-Trusted-Device","dev-1"))", R"(std::pair("X-Velmina-[скрыто]"))"},
        {"X-Phone-Device: s3cr3t", "X-[скрыто]"},
        {R"({"recoveryKey":"rk","otp":"123456"})", R"({"[скрыто]","[скрыто]"})"},
        {R"({"oneTimeCode": 123456})", R"({"oneTime[скрыто]})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LogFile::mask(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

// Masking has to come before the cut. The other way round, a secret cut short at the limit might
// no longer match its pattern and would stay readable.
TEST(LogMasking, CutAt600AfterMasking)
{
    const QString exactly600(600, QLatin1Char('a'));
    EXPECT_EQ(LogFile::maskAndCut(exactly600), exactly600);
    const QString cut = LogFile::maskAndCut(exactly600 + QLatin1Char('b'));
    // The ellipsis is added on top of the 600 characters, so a cut entry is 601 long.
    EXPECT_EQ(cut, exactly600 + QChar(0x2026));
    // "token=x" (7) becomes "[скрыто]" (8): 594 + 7 = 601 chars masked to 602.
    const QString masked = LogFile::maskAndCut(QString(594, QLatin1Char('a')) + QStringLiteral("token=x"));
    EXPECT_EQ(masked.size(), 601);
    EXPECT_TRUE(masked.endsWith(QStringLiteral("[скрыт") + QChar(0x2026)));
}

TEST(LogFile, EntriesAreStampedAndAppendedInOrder)
{
    TempDir dir;
    FakeClock clock;
    LogFile log(dir.file(QStringLiteral("logs")), clock);
    ASSERT_TRUE(log.open());
    log.write(QStringLiteral("one"));
    log.write(QStringLiteral("multi\nline"));
    log.waitIdle();
    const QString text = QString::fromUtf8(readFile(log.currentPath()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Two entries give four pieces: "one", "multi", "line" and the empty text after the final
    // newline. Only the first line of an entry carries a stamp.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d one$)")).match(lines[0]).hasMatch());
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" multi")));
    EXPECT_EQ(lines[2], QStringLiteral("line"));
}

TEST(LogFile, QueueKeepsTheNewest500)
{
    TempDir dir;
    FakeClock clock;
    LogFile log(dir.file(QStringLiteral("logs")), clock);
    ASSERT_TRUE(log.open());
    // With the writer held back, the queue really fills. Otherwise entries could be written as
    // fast as they arrive and the limit would not be reached.
    log.pauseWriterForTest(true);
    // Writes entries 0 to 500, one more than fits, so exactly entry 0 is pushed out.
    for (int i = 0; i < 501; ++i)
        log.write(QStringLiteral("entry %1").arg(i));
    EXPECT_EQ(log.queuedCount(), 500);
    log.pauseWriterForTest(false);
    log.waitIdle();
    const QString text = QString::fromUtf8(readFile(log.currentPath()));
    EXPECT_FALSE(text.contains(QStringLiteral(" entry 0\n")));
    // The leading space and the newline are part of the match; without the newline, "entry 1"
    // would also be found in "entry 10".
    EXPECT_TRUE(text.contains(QStringLiteral(" entry 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" entry 500\n")));
}

TEST(LogFile, FailedAppendLosesThatBatchOnly)
{
    TempDir dir;
    FakeClock clock;
    LogFile log(dir.file(QStringLiteral("logs")), clock);
    ASSERT_TRUE(log.open());
    QDir().mkpath(log.currentPath()); // a folder where the file should be
    log.write(QStringLiteral("lost"));
    // Waits until the failed batch is finished. If the folder were removed earlier, "lost" could
    // still be queued and would then reach the file.
    log.waitIdle();
    QDir().rmdir(log.currentPath());
    log.write(QStringLiteral("kept"));
    log.waitIdle();
    const QString text = QString::fromUtf8(readFile(log.currentPath()));
    EXPECT_FALSE(text.contains(QStringLiteral("lost")));
    EXPECT_TRUE(text.contains(QStringLiteral("kept")));
}

TEST(LogFile, RotatesOnlyAboveTwoMebibytes)
{
    // Tries the limit itself and one byte more: the first must stay in place, the second must
    // rotate.
    for (qint64 size : {LogFile::kRotateBytes, LogFile::kRotateBytes + 1}) {
        TempDir dir;
        FakeClock clock;
        const QString folder = dir.file(QStringLiteral("logs"));
        LogFile log(folder, clock);
        // Both files are in place before open(), because that is where the size is checked.
        writeFile(log.currentPath(), QByteArray(size, 'x'));
        writeFile(log.previousPath(), "older");
        ASSERT_TRUE(log.open());
        const bool rotated = size > LogFile::kRotateBytes;
        // Without rotation the previous file is still "older", 5 bytes. With rotation it is
        // replaced by the large one, and no current file exists until something is written.
        EXPECT_EQ(QFileInfo(log.previousPath()).size(), rotated ? size : 5) << size;
        EXPECT_EQ(QFileInfo::exists(log.currentPath()), !rotated) << size;
    }
}

TEST(WindowsLog, WithoutAFolderWritingIsHarmless)
{
    // Drops the log that another test in this process may have opened, since init has no effect on
    // an open one.
    WindowsLog::resetForTest();
    FakeClock clock;
    WindowsLog::init(QString(), clock);
    EXPECT_FALSE(WindowsLog::isOpen());
    EXPECT_TRUE(WindowsLog::folder().isEmpty()) << "the support log's button has no folder to open";
    // With no folder there is no file to write to, yet both calls must return normally and
    // waitIdle must not block.
    WindowsLog::write(QStringLiteral("goes nowhere"));
    WindowsLog::waitIdle();
}

TEST(WindowsLog, OpensOnceAndRoutesQtMessages)
{
    WindowsLog::resetForTest();
    TempDir dir;
    FakeClock clock;
    WindowsLog::init(dir.file(QStringLiteral("logs")), clock);
    ASSERT_TRUE(WindowsLog::isOpen());
    WindowsLog::init(dir.file(QStringLiteral("other")), clock); // second call: no effect
    EXPECT_EQ(WindowsLog::folder(), dir.file(QStringLiteral("logs"))) << "the folder the support log's button opens";
    // Goes through Qt's own message output, which init has routed to the log, and is masked like
    // any other entry.
    qWarning("qt says token=abc");
    // The stack has 14 lines, of which the log keeps the first 12; the checks below look for 12
    // and for the absence of 13.
    logErrorWithStack(QStringLiteral("StateError"), QStringLiteral("bad"),
                      QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14"), QStringLiteral("uncaught"));
    WindowsLog::waitIdle();
    const QString text = QString::fromUtf8(readFile(dir.file(QStringLiteral("logs/velmina.log"))));
    // Reset only after the file was read, and before the checks, so the shared log no longer
    // points into the temporary folder when that is deleted.
    WindowsLog::resetForTest();
    EXPECT_TRUE(text.contains(QStringLiteral("--- start 2026-01-01T")));
    EXPECT_TRUE(text.contains(QStringLiteral("qt says [скрыто]")));
    EXPECT_TRUE(text.contains(QStringLiteral("ERROR uncaught StateError: bad\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n11\n12\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("\n13")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("other"))));
}

} // namespace
