// The tree's postcard: its size whatever the tree, one decode per photo
// file, the title strip's marks clear of the title, and the private file
// it is written to: exclusive, never through a link, old ones dropped.

#include "support/test_support.h"
#include "ui/winter_room/tree_postcard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::TempDir;

namespace {

TEST(TreePostcard, AnEmptyTreeStillGivesTheWholeCard)
{
    WinterCardScene scene;
    // Lights are switched off as well, so neither toys nor bulbs are left to draw.
    scene.tree = WinterTree::emptyTree();
    scene.tree.lights = false;
    const std::optional<QByteArray> png = renderWinterCard(scene);
    ASSERT_TRUE(png);
    QImage card;
    ASSERT_TRUE(card.loadFromData(*png, "PNG"));
    // The card is laid out 390 wide and 678 high, 600 of room and a strip of 78, and comes out at
    // twice that size.
    EXPECT_EQ(card.size(), QSize(780, 1356));
    velmina::testing::saveScreenshot(card, QStringLiteral("tree_postcard_empty"));
}

TEST(TreePostcard, EachPhotoFileIsDecodedOnceAt220)
{
    TempDir dir;
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_TRUE(photo.save(dir.file(QStringLiteral("123.image")), "JPEG"));
    WinterCardScene scene;
    scene.photoFolder = dir.path();
    // Two toys naming one file must share one decoded picture, keyed by the file's name.
    for (int i = 0; i < 2; ++i)
        scene.tree.toys.append(TreeToy{TreeToyKind::photo, QStringLiteral("123.image"), {0.5, 0.5}, 1, 0});
    scene.tree.toys.append(TreeToy{TreeToyKind::photo, QStringLiteral("999.image"), {0.5, 0.6}, 1, 0});
    const auto photos = decodeCardPhotos(scene);
    ASSERT_EQ(photos.size(), 1u) << "the missing file is skipped";
    // The source is 600 wide, so the decoder has scaled it down to 220.
    EXPECT_EQ(photos.at(QStringLiteral("123.image")).width(), 220);
    EXPECT_TRUE(renderWinterCard(scene).has_value()) << "a missing photo does not fail the card";
}

TEST(TreePostcard, NoStripMarkNearTheTitle)
{
    const QRectF strip(0, 600, 390, 78);
    const auto marks = winterCardMarks(strip);
    // Without this check an empty list would pass the loop below unnoticed.
    EXPECT_FALSE(marks.empty());
    EXPECT_LT(marks.size(), 16u);
    // 195 is the middle of the 390 wide strip, and a mark's centre keeps at least 96 to either
    // side of it.
    for (const WinterCardMark &mark : marks)
        EXPECT_GE(std::abs(mark.at.x() - 195), 96) << mark.index;
}

TEST(TreePostcard, TwoSharesTwoFilesAndNoWriteThroughAPlantedFileOrALink)
{
    TempDir dir;
    const QString inbox = dir.file(QStringLiteral("share_inbox"));
    // The folder does not exist yet and is made by the first write. The last argument is the time
    // in milliseconds, which goes into the file's name, so one millisecond apart is enough for two
    // files.
    const auto first = writeWinterCard("png", inbox, 1000);
    const auto second = writeWinterCard("png", inbox, 1001);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(QFileInfo(*first).fileName(), QStringLiteral("velmina-elka-1000.png"));
#ifndef Q_OS_WIN
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(*first) & others, QFileDevice::Permissions()) << "the card is the owner's alone";
#endif
    // The same time gives the same name again, and reading the file back shows that the refused
    // write did not truncate it either.
    EXPECT_FALSE(writeWinterCard("other", inbox, 1000)) << "an existing file is never overwritten";
    QFile kept(*first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("png"));

    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString linked = dir.file(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    // The folder itself is a link here, and its target must stay empty.
    EXPECT_FALSE(writeWinterCard("png", linked, 2000));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const QString planted = QDir(inbox).filePath(QStringLiteral("velmina-elka-3000.png"));
    // The link's target does not exist, so a plain existence check, which follows links, would
    // report the name as free. Only creation that refuses any existing entry stops the write from
    // making the victim file.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("victim")), planted));
    EXPECT_FALSE(writeWinterCard("png", inbox, 3000));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("victim"))));
}

TEST(TreePostcard, PostcardsADayOldAreDropped)
{
    TempDir dir;
    const QString inbox = dir.file(QStringLiteral("share_inbox"));
    const auto old = writeWinterCard("png", inbox, 5000);
    ASSERT_TRUE(old);
    // Age is counted from the file's modification time. Its name says 5000, which would already be
    // far more than a day old at the first write below.
    const qint64 written = QFileInfo(*old).lastModified().toMSecsSinceEpoch();
    QFile other(QDir(inbox).filePath(QStringLiteral("someone-else.png")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(writeWinterCard("png", inbox, written + 23LL * 3600 * 1000));
    EXPECT_TRUE(QFileInfo::exists(*old));
    // One millisecond past 24 hours the old card goes, and the write at 23 hours above shows that
    // it is kept until then.
    ASSERT_TRUE(writeWinterCard("png", inbox, written + 24LL * 3600 * 1000 + 1));
    EXPECT_FALSE(QFileInfo::exists(*old));
    EXPECT_TRUE(other.exists()) << "only postcards go";
}

} // namespace
