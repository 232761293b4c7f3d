// The copy in pieces: the bytes arrive whole, each piece is told in order up
// to the total, and a copy that cannot be made leaves nothing behind.

#include "support/test_support.h"
#include "utils/file_copy.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace velmina;
using velmina::testing::readFile;
using velmina::testing::TempDir;
using velmina::testing::writeFile;

namespace {

// The values go 0, 131, 11 and repeat after 251 bytes. As 251 is not a multiple of the piece sizes
// used here, a piece written twice, left out or put in the wrong place changes the content.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131) % 251);
    return bytes;
}

TEST(FileCopy, TheBytesArriveWholeAndEveryPieceIsToldUpToTheTotal)
{
    // The numbers told are running totals, not piece sizes: 10 bytes in pieces of 4 give 4, 8 and
    // 10. A size that divides evenly must not add an empty last piece, and an empty file tells
    // nothing yet still counts as copied.
    struct Case {
        qint64 size;
        qint64 piece;
        std::vector<qint64> told;
    };
    const Case cases[] = {
        {10, 4, {4, 8, 10}},
        {12, 4, {4, 8, 12}},
        {3, 8, {3}},
        {0, 4, {}},
    };
    for (const Case &c : cases) {
        // A new folder for each case, because a target left over from the case before would make
        // the copy fail.
        TempDir dir;
        const QString source = dir.path() + QStringLiteral("/source.bin");
        const QString target = dir.path() + QStringLiteral("/target.bin");
        writeFile(source, patterned(c.size));
        std::vector<std::pair<qint64, qint64>> told;
        ASSERT_TRUE(copyFileInPieces(source, target, [&](qint64 copied, qint64 total) { told.emplace_back(copied, total); },
                                     c.piece))
            << c.size;
        EXPECT_EQ(readFile(target), patterned(c.size)) << c.size;
        std::vector<std::pair<qint64, qint64>> expected;
        // The second number is the full size in every report, the first one included.
        for (qint64 copied : c.told)
            expected.emplace_back(copied, c.size);
        EXPECT_EQ(told, expected) << c.size;
    }
}

TEST(FileCopy, AnExistingTargetIsKeptAndAMissingSourceLeavesNoTarget)
{
    TempDir dir;
    const QString source = dir.path() + QStringLiteral("/source.bin");
    const QString target = dir.path() + QStringLiteral("/target.bin");
    writeFile(source, patterned(100));
    writeFile(target, QByteArray("someone else's"));
    // Must fail without opening the target for writing, since that alone could empty a file that
    // is not ours.
    EXPECT_FALSE(copyFileInPieces(source, target));
    EXPECT_EQ(readFile(target), QByteArray("someone else's"));

    const QString fresh = dir.path() + QStringLiteral("/fresh.bin");
    // A target created before the source was found to be missing would show up here as an empty
    // file.
    EXPECT_FALSE(copyFileInPieces(dir.path() + QStringLiteral("/missing.bin"), fresh));
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

} // namespace
