// Joining a round video's segments: one is moved into place, an empty or
// missing one is refused before anything moves, and several stay where
// they are while no platform joins them.

#include "services/video_note_segments.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The file closes when this function returns, so its bytes are on disk before a merge looks at
// them. Empty bytes still create the file, with size zero.
QString writeSegment(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Runs the merge; its path or the error's text.
std::pair<QString, QString> merge(QStringList segments, QString output)
{
    // The coroutine reports through pointers to these two locals, which is why the function waits
    // for done before it returns them.
    std::pair<QString, QString> outcome;
    bool done = false;
    // The lambda captures nothing and takes everything as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would live in the temporary lambda object, which
    // is gone once this statement ends.
    spawnDetached([](QStringList s, QString o, std::pair<QString, QString> *out, bool *finished) -> QCoro::Task<> {
        try {
            auto merging = mergeVideoNoteSegments(std::move(s), std::move(o));
            out->first = co_await std::move(merging);
        } catch (const std::exception &error) {
            // An exception becomes text in the second half and leaves the path empty, so a caller
            // can tell the outcomes apart by which half is filled.
            out->second = QString::fromUtf8(error.what());
        }
        *finished = true;
    }(std::move(segments), std::move(output), &outcome, &done));
    // The event loop has to run here, or a merge that suspended could not resume.
    EXPECT_TRUE(processEventsUntil([&] { return done; }));
    return outcome;
}

TEST(VideoNoteSegmentsTest, OneSegmentIsMovedWithItsBytesOverAnOldFile)
{
    QTemporaryDir dir;
    const QString segment = writeSegment(dir, QStringLiteral("a.mp4"), "movie");
    // The out folder is not created by the test, so success also means that the merge made it.
    const QString output = dir.filePath(QStringLiteral("out/vl_videonote_1.mp4"));
    writeSegment(dir, QStringLiteral("placeholder"), "x");
    // The blanks around the segment's path must be trimmed before the file is looked up.
    const auto [path, error] = merge({QStringLiteral("  ") + segment + QStringLiteral(" ")}, output);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(path, output);
    EXPECT_FALSE(QFile::exists(segment));
    QFile merged(output);
    ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
    EXPECT_EQ(merged.readAll(), QByteArray("movie"));
}

TEST(VideoNoteSegmentsTest, RefusalsLeaveEverySegmentInPlace)
{
    QTemporaryDir dir;
    const QString good = writeSegment(dir, QStringLiteral("a.mp4"), "movie");
    const QString empty = writeSegment(dir, QStringLiteral("b.mp4"), "");
    const QString second = writeSegment(dir, QStringLiteral("c.mp4"), "more");
    const QString output = dir.filePath(QStringLiteral("out.mp4"));
    // The filled cases list the good segment first, so a merge that moved files while still
    // checking would lose it before reaching the bad one. The last case has two usable segments
    // and fails only because nothing can join them.
    struct Case {
        QStringList segments;
        QString error;
    } cases[] = {{{}, QStringLiteral("segmentPaths: Must not be empty")},
                 {{good, empty}, QStringLiteral("Video-note segment is missing or empty")},
                 {{good, dir.filePath(QStringLiteral("gone.mp4"))}, QStringLiteral("Video-note segment is missing or empty")},
                 {{good, QStringLiteral("   ")}, QStringLiteral("Video-note segment is missing or empty")},
                 {{good, second}, QString::fromLatin1(kVideoNoteJoinMissing)}};
    // All cases share the same files and output path, so anything moved or left behind by one case
    // would also show in those after it.
    for (const Case &c : cases) {
        const auto [path, error] = merge(c.segments, output);
        EXPECT_EQ(error, c.error) << c.segments.join(u',').toStdString();
        EXPECT_TRUE(path.isEmpty());
        EXPECT_TRUE(QFile::exists(good) && QFile::exists(second)) << "nothing was moved or deleted";
        EXPECT_FALSE(QFile::exists(output));
    }
}

} // namespace
} // namespace velmina::testing
