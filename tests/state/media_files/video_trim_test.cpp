// Cutting a range out of a picked video: when a cut is needed, how long it
// may take, the cut's name, a real cut's length, and a cut that fails or
// runs past its limit leaving nothing behind.

#include "state/media/video_trim.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace velmina::testing {
namespace {

// Trimming is checked here from both sides: the plain rules as values, then real cuts on generated
// clips. Each clip is ten seconds long and every frame has a colour computed from its number, so a
// finished cut can be judged by its length and its first picture. VideoTrimmer takes its folder
// and clock from the test, which lets a limit pass without real waiting. The tests that cut share
// no state: each has its own TempDir and trimmer.
double durationSeconds(const QString &path)
{
    // The null pointer makes avformat_open_input allocate the context; when opening fails it frees
    // that context itself, so the early return has nothing to close.
    AVFormatContext *context = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(context, nullptr);
    // The duration counts in AV_TIME_BASE units, so 8500000 reads as 8.5. An unknown duration is
    // negative and becomes -1, which no length check below accepts.
    const double seconds = context->duration > 0 ? double(context->duration) / AV_TIME_BASE : -1;
    avformat_close_input(&context);
    return seconds;
}

// The hue moves 3 degrees a frame, so nearby frames look alike and distant ones differ: frame 0
// has hue 0, frame 25 hue 75. The remainder keeps the hue in range, and colours repeat every 120
// frames.
QColor colourOfFrame(int frame)
{
    return QColor::fromHsv((frame * 3) % 360, 200, 200);
}

QString tenSecondClip(const TempDir &dir, int keyFrameEvery = 1, const QString &name = QStringLiteral("clip.mp4"))
{
    TestVideoSpec spec;
    spec.container = QStringLiteral("mp4");
    spec.fps = 25;
    // 250 frames at 25 a second make the ten seconds the tests count on.
    spec.minFrames = 250;
    spec.audio = false;
    spec.keyFrameEvery = keyFrameEvery;
    spec.colour = colourOfFrame;
    const QString path = dir.file(name);
    // ASSERT_TRUE cannot stand here, because it returns without a value and this function returns
    // a path.
    EXPECT_TRUE(makeTestVideo(path, spec));
    return path;
}

TEST(VideoTrim, WhenACutIsNeededAndHowLongItMayTake)
{
    struct Case {
        std::optional<qint64> duration;
        double start, end;
        bool trims;
    };
    // Each end is weighed by itself: 650 ms off both sides is no cut although 1300 ms would go,
    // while 700 ms off the end alone is one. A missing or zero duration, or an end of 0, also
    // means no cut.
    const Case cases[] = {
        {10000, 300, 9500, false}, {10000, 1000, 9500, true}, {10000, 0, 9300, true},
        {10000, 650, 9350, false}, {std::nullopt, 1000, 5000, false}, {0, 1000, 5000, false},
        {10000, 1000, 0, false},
    };
    // The call takes the end before the start, the reverse of the table's order.
    for (const Case &c : cases)
        EXPECT_EQ(videoNeedsTrim(c.duration, c.end, c.start), c.trims) << c.start << "-" << c.end;
    using std::chrono::seconds;
    // The known lengths fit four times the length, held between 60 and 180 s: 30 s gives 120, 5 s
    // would give 20 and gets 60, 120 s would give 480 and gets 180. An unknown length gets the
    // least.
    EXPECT_EQ(videoExportLimit(120000), Duration(seconds(180)));
    EXPECT_EQ(videoExportLimit(5000), Duration(seconds(60)));
    EXPECT_EQ(videoExportLimit(30000), Duration(seconds(120)));
    EXPECT_EQ(videoExportLimit(std::nullopt), Duration(seconds(60)));
    // Folder and extension go, letters turn lower case beyond ASCII too, and the space becomes an
    // underscore; the final "!" leaves none behind. A name with nothing left becomes "video", and
    // hyphens stay as they are.
    EXPECT_EQ(editedVideoName(QStringLiteral("/x/Отпуск 2024!.MOV"), 1700000000123),
              QStringLiteral("edited_отпуск_2024_1700000000123.mp4"));
    EXPECT_EQ(editedVideoName(QStringLiteral("/x/!!!.mp4"), 5), QStringLiteral("edited_video_5.mp4"));
    EXPECT_EQ(editedVideoName(QStringLiteral("/x/a__b--Ё.mp4"), 5), QStringLiteral("edited_a_b--ё_5.mp4"));
}

TEST(VideoTrim, RealCutOfTenSecondsLastsTheRange)
{
    TempDir dir;
    const QString clip = tenSecondClip(dir);
    ASSERT_NEAR(durationSeconds(clip), 10.0, 0.1);
    // This test leaves the clock alone, so a slow encoder cannot run into the 60 s limit.
    FakeClock clock;
    VideoTrimmer trimmer(dir.file(QStringLiteral("temp")), clock);
    const std::optional<QString> cut =
        runTask(trimmer.save(clip, QStringLiteral("edited_clip_1.mp4"), 1000, 9500, std::chrono::seconds(60)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, dir.file(QStringLiteral("temp/velmina_video_edits/edited_clip_1.mp4")));
    EXPECT_NEAR(durationSeconds(*cut), 8.5, 0.1);
    // The same name again is a new file, never the first one overwritten.
    const std::optional<QString> again =
        runTask(trimmer.save(clip, QStringLiteral("edited_clip_1.mp4"), 0, 5000, std::chrono::seconds(60)));
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *cut);
    // Had the second cut replaced the first, this length would read 5.0.
    EXPECT_NEAR(durationSeconds(*cut), 8.5, 0.1);
}

// A clip whose only key frame is its first: a copy from the key frame
// before the start would send the ten seconds' first second too.
TEST(VideoTrim, ACutBetweenKeyFramesStartsAtTheChosenFrame)
{
    TempDir dir;
    FakeClock clock;
    VideoTrimmer trimmer(dir.file(QStringLiteral("temp")), clock);
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // With 1 every frame is a key frame; with 250 only the first of the 250 is.
    for (const int keyFrameEvery : {1, 250}) {
        const QString clip = tenSecondClip(dir, keyFrameEvery, QStringLiteral("clip_%1.mp4").arg(keyFrameEvery));
        const std::optional<QString> cut = runTask(trimmer.save(
            clip, QStringLiteral("edited_%1.mp4").arg(keyFrameEvery), 1000, 9500, std::chrono::seconds(60)));
        ASSERT_TRUE(cut) << keyFrameEvery;
        const double seconds = durationSeconds(*cut);
        EXPECT_GE(seconds, 8.4) << keyFrameEvery;
        EXPECT_LE(seconds, 8.6) << keyFrameEvery;
        const std::optional<QColor> first = firstFrameColour(*cut);
        ASSERT_TRUE(first) << keyFrameEvery;
        // One frame's step of hue changes the sum by about 8 here, so 40 leaves room for
        // compression and a few frames. Frames 0 and 25 lie about 196 apart, which keeps the two
        // checks from both passing on a wrong start.
        EXPECT_LT(distance(*first, colourOfFrame(25)), 40) << keyFrameEvery << ": the frame at 1.0 s comes first";
        EXPECT_GT(distance(*first, colourOfFrame(0)), 100) << keyFrameEvery;
    }
}

TEST(VideoTrim, FailedAndTimedOutCutsLeaveNoFile)
{
    TempDir dir;
    FakeClock clock;
    VideoTrimmer trimmer(dir.file(QStringLiteral("temp")), clock);
    const QString folder = dir.file(QStringLiteral("temp/velmina_video_edits"));
    const QString notVideo = dir.file(QStringLiteral("notes.mp4"));
    writeFile(notVideo, "not a video at all");
    EXPECT_FALSE(runTask(trimmer.save(notVideo, QStringLiteral("edited_notes_1.mp4"), 1000, 5000,
                                      std::chrono::seconds(60))));
    // A folder that was never created lists as empty too, so this holds whether or not the trimmer
    // got as far as making it.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    const QString clip = tenSecondClip(dir);
    // The outer optional tells whether the answer has come, the inner one whether it holds a path.
    std::optional<std::optional<QString>> answer;
    // The lambda captures nothing and takes all it needs as parameters, since a coroutine's
    // parameters live in its frame while captures die with the closure. The references stay valid
    // because the test waits for the answer before it returns.
    spawnDetached([](VideoTrimmer &t, QString source, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        auto saving = t.save(source, QStringLiteral("edited_clip_2.mp4"), 1000, 9500, std::chrono::seconds(60));
        out = co_await std::move(saving);
    }(trimmer, clip, answer));
    // The limit passes before the worker is done.
    clock.advance(std::chrono::seconds(61));
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    // The file may go only after the answer has come, so the folder is polled, not read once.
    ASSERT_TRUE(processEventsUntil([&] { return QDir(folder).entryList(QDir::Files).isEmpty(); }))
        << "a late cut is deleted";
}

} // namespace
} // namespace velmina::testing
