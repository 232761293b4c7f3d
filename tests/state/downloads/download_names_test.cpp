#include "state/downloads/download_names.h"

#include "support/test_support.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::TempDir;

namespace {

constexpr std::int64_t kNow = 1767225600123;

struct NameCase {
    const char16_t *name;
    const char *url;
    QString expected;
};

} // namespace

TEST(SafeDownloadFileName, MakesNamesFromOutsideSafe)
{
    const QString longStem(200 - 4, QLatin1Char('a'));
    const NameCase cases[] = {
        // Only the last segment of a path survives, either separator.
        {u"a/b/c?.pdf", "https://h/x", QStringLiteral("c_.pdf")},
        {u"a\\b\\report.txt", "https://h/x", QStringLiteral("report.txt")},
        // The URL's name when none is given, percent-decoded.
        {u"", "https://h/uploads/file%20name.txt", QStringLiteral("file name.txt")},
        // The URL's extension, lower-cased, for a name without one.
        {u"report", "https://h/uploads/X.PDF", QStringLiteral("report.pdf")},
        // Dots and blanks only: the extension alone, else the time.
        {u" ... ", "https://h/uploads/a.pdf", QStringLiteral(".pdf")},
        {u" ... ", "https://h/uploads/noext", QStringLiteral("velmina_1767225600123")},
        {u"..", "https://h/", QStringLiteral("velmina_1767225600123")},
        // Windows device names cannot be created: prefixed.
        {u"CON", "https://h/", QStringLiteral("_CON")},
        {u"nul.txt", "https://h/", QStringLiteral("_nul.txt")},
        {u"COM1.tar.gz", "https://h/", QStringLiteral("_COM1.tar.gz")},
        {u"console.txt", "https://h/", QStringLiteral("console.txt")},
        // A right-to-left override would dress "exe" as "txt".
        {u"photo\u202Etxt.exe", "https://h/", QStringLiteral("photo_txt.exe")},
        {u"tab\there.txt", "https://h/", QStringLiteral("tab_here.txt")},
        {u"name. . ", "https://h/", QStringLiteral("name")},
        {u"..%2F..%2Fetc%2Fpasswd", "https://h/", QStringLiteral("passwd")},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(safeDownloadFileName(QString::fromUtf16(c.name), QString::fromLatin1(c.url), kNow), c.expected)
            << QString::fromUtf16(c.name).toStdString();
}

TEST(SafeDownloadFileName, CutsTheStemAndKeepsTheExtension)
{
    const QString name = QString(196, QLatin1Char('a')) + QStringLiteral(".txt");
    const QString safe = safeDownloadFileName(name, QStringLiteral("https://h/"), kNow);
    EXPECT_EQ(safe.size(), 180);
    EXPECT_EQ(safe, QString(176, QLatin1Char('a')) + QStringLiteral(".txt"));
    // An extension longer than the limit keeps one character of stem.
    const QString huge = QStringLiteral("s.") + QString(300, QLatin1Char('e'));
    EXPECT_EQ(safeDownloadFileName(huge, QStringLiteral("https://h/"), kNow).left(2), QStringLiteral("s."));
}

TEST(UniqueFilePath, TakesTheFirstFreeNumber)
{
    TempDir dir;
    const QString photo = dir.path() + QStringLiteral("/photo.jpg");
    EXPECT_EQ(uniqueFilePath(photo), photo);
    for (const char *name : {"photo.jpg", "photo_1.jpg"}) {
        QFile file(dir.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(uniqueFilePath(photo), dir.path() + QStringLiteral("/photo_2.jpg"));
    EXPECT_EQ(numberedFilePath(dir.path() + QStringLiteral("/archive"), 3), dir.path() + QStringLiteral("/archive_3"));
}
