// Videos before sending: re-encoded only above their size limits, at 540
// lines and 24 fps for notes and 720 lines and 30 fps otherwise; an encode
// that is not smaller is dropped; one preparation at a time in call order;
// an encode that runs past two minutes is stopped and the source sent.

#include "state/media/media_preparation.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// An encoder the test answers by hand. An answer of "throw" fails the call.
class ScriptedCompressor final : public VideoCompressor {
public:
    // One recorded call with the means to answer it. The answer is shared between this record and
    // the waiting coroutine, so clearing the list or letting it grow doesn't take it away from the
    // coroutine.
    struct Call {
        QString path;
        VideoPreparationProfile profile;
        std::shared_ptr<Completion<std::optional<QString>>> answer;
    };

    // Records the call and then waits until the test completes its answer, so a test can inspect
    // the arguments and decide when and how the encode ends. An empty answer is returned as it is
    // and stands for an encode without output.
    QCoro::Task<std::optional<QString>> compress(QString path, VideoPreparationProfile profile) override
    {
        auto answer = std::make_shared<Completion<std::optional<QString>>>();
        calls.push_back({path, profile, answer});
        auto waiting = answer->wait();
        std::optional<QString> output = co_await std::move(waiting);
        if (output == u"throw")
            throw std::runtime_error("encoder failed");
        co_return output;
    }
    // Counts the request but answers nothing. Whether and when the encoder reacts to a stop is up
    // to the test, which is how a hanging encoder is played.
    void cancel() override { ++cancels; }

    std::vector<Call> calls;
    int cancels = 0;
};

// The outcome of a preparation that runs while the test goes on. Both slots are shared pointers
// because the coroutine writes through its own copy of this struct and the test reads through
// another.
template <typename T>
struct RunningPreparation {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    // True after a failure as well as after a result, so look at error before reading value.
    bool done() const { return value->has_value() || *error; }
};

// Starts a preparation without waiting for it. QCoro tasks run at once up to their first
// suspension, so the work has already begun when this returns, and the outcome lands in the
// returned struct later.
RunningPreparation<PreparedMedia> startPreparation(QCoro::Task<PreparedMedia> task)
{
    RunningPreparation<PreparedMedia> running;
    // The task and the target are passed as parameters, not captured. Parameters live in the
    // coroutine's own frame, while captures would die with this temporary lambda at the end of the
    // statement.
    [](QCoro::Task<PreparedMedia> task, RunningPreparation<PreparedMedia> into) -> QCoro::Task<> {
        try {
            into.value->emplace(co_await std::move(task));
        } catch (...) {
            *into.error = std::current_exception();
        }
    }(std::move(task), running);
    return running;
}

class VideoPreparationTest : public ::testing::Test {
protected:
    VideoPreparationTest()
    {
        auto owned = std::make_unique<ScriptedCompressor>();
        // The plain pointer is taken before ownership moves to the service below, and it is valid
        // as long as the service lives.
        encoder = owned.get();
        service = std::make_unique<MediaPreparationService>(tempDir(), &clock, std::move(owned));
        // encoderOutput() writes into this folder directly, so it must exist before the service
        // has put anything there.
        QDir().mkpath(tempDir());
    }
    QString tempDir() const { return folder.path() + QStringLiteral("/tmp"); }
    // A file of exactly `size` bytes (its content is never read here).
    QString sized(const QString &name, qint64 size)
    {
        const QString path = folder.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing the bytes, which keeps files just above the size limits
        // cheap to make.
        file.resize(size);
        return path;
    }
    // What the encoder wrote: a file of `size` bytes in the app's temporary folder.
    QString encoderOutput(qint64 size)
    {
        // The counter keeps outputs apart within one test, so a late output can't be mistaken for
        // an earlier one.
        const QString path = tempDir() + QStringLiteral("/vl_encode_") + QString::number(++outputs) + QStringLiteral(".mp4");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(static_cast<int>(size), 'e'));
        return path;
    }
    QStringList tempFiles() const { return QDir(tempDir()).entryList(QDir::Files); }

    // The order of these members matters, since they are destroyed from the last to the first: the
    // service goes before the clock it points to and before the folder its files lie in.
    TempDir folder;
    FakeClock clock;
    ScriptedCompressor *encoder = nullptr;
    std::unique_ptr<MediaPreparationService> service;
    int outputs = 0;
};

TEST_F(VideoPreparationTest, LimitsChooseTheProfileAndNamesFollowTheOutcome)
{
    constexpr qint64 note = MediaPreparationService::kVideoNoteLimit;
    constexpr qint64 video = MediaPreparationService::kVideoLimit;
    struct Case {
        qint64 size;
        bool isNote;
        QString name;
        std::optional<VideoPreparationProfile> profile; // none: not encoded
        QString sentName;
    };
    // A file exactly at its limit is sent as it is; one byte more starts an encode. Sent as it is,
    // "clip.MOV" just gets a lower-case extension, and the unknown ".xyz" becomes .mp4. After an
    // encode the name ends in .mp4 whatever it was before.
    const std::vector<Case> cases{
        {note, true, QStringLiteral("clip.MOV"), std::nullopt, QStringLiteral("clip.mov")},
        {note + 1, true, QStringLiteral("clip.MOV"), VideoPreparationProfile::note540, QStringLiteral("clip.mp4")},
        {video, false, QStringLiteral("clip.xyz"), std::nullopt, QStringLiteral("clip.mp4")},
        {video + 1, false, QStringLiteral("clip.MOV"), VideoPreparationProfile::hd720, QStringLiteral("clip.mp4")},
        // A note's limit is not an ordinary video's.
        {note + 1, false, QStringLiteral("clip.webm"), std::nullopt, QStringLiteral("clip.webm")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 bytes, note %2").arg(c.size).arg(c.isNote).toStdString());
        // The encoder is shared by all rows, so old calls are dropped to make calls[0] the one of
        // this row.
        encoder->calls.clear();
        // The file on disk is called source.bin in each row, so the expected names can come from
        // the name passed to prepare() and not from the path.
        const QString source = sized(QStringLiteral("source.bin"), c.size);
        auto running = startPreparation(service->prepare(source, c.name, c.isNote));
        if (c.profile) {
            // No events are processed before this check: with nothing else queued, prepare()
            // reaches the encoder before it returns.
            ASSERT_EQ(encoder->calls.size(), 1u);
            EXPECT_EQ(encoder->calls[0].profile, *c.profile);
            // 1000 bytes is well below the size of the source, so the output is accepted.
            encoder->calls[0].answer->complete(encoderOutput(1000));
        }
        ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));
        ASSERT_FALSE(*running.error);
        const PreparedMedia &prepared = **running.value;
        EXPECT_EQ(prepared.fileName, c.sentName);
        EXPECT_EQ(prepared.reencoded, c.profile.has_value());
        EXPECT_EQ(prepared.isTemporary, c.profile.has_value());
        if (c.profile) {
            // The encoder wrote a vl_encode_ file; the new prefix shows that it was renamed on
            // acceptance.
            EXPECT_TRUE(QFileInfo(prepared.path).fileName().startsWith(QStringLiteral("vl_video_")));
            EXPECT_EQ(prepared.size, 1000);
            // The encoder's own file became the prepared one.
            EXPECT_EQ(tempFiles(), QStringList{QFileInfo(prepared.path).fileName()});
            // Leaves the folder empty again, which the next encoded row needs when it expects a
            // single file there.
            service->deletePendingTempFile(prepared);
        } else {
            EXPECT_TRUE(encoder->calls.empty());
            EXPECT_EQ(prepared.path, source);
            EXPECT_EQ(prepared.size, c.size);
        }
    }
    EXPECT_EQ(videoPreparationProfileText(VideoPreparationProfile::note540), u"VideoPreparationProfile.note540");
}

TEST_F(VideoPreparationTest, AnOutputThatIsNotSmallerIsDeletedAndTheSourceSent)
{
    const qint64 size = MediaPreparationService::kVideoNoteLimit + 1;
    const QString source = sized(QStringLiteral("round.mp4"), size);
    auto running = startPreparation(service->prepare(source, QStringLiteral("round.mp4"), true));
    ASSERT_EQ(encoder->calls.size(), 1u);
    // The equal size is the edge case: an output has to be strictly smaller to be used.
    const QString output = encoderOutput(size); // as large as the source
    encoder->calls[0].answer->complete(output);
    ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));
    const PreparedMedia &prepared = **running.value;
    EXPECT_EQ(prepared.path, source);
    EXPECT_EQ(prepared.fileName, u"round.mp4");
    EXPECT_FALSE(prepared.reencoded);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(tempFiles().isEmpty());
    // The source belongs to the user and must outlive the clean-up that removes the output.
    EXPECT_TRUE(QFileInfo::exists(source));
}

TEST_F(VideoPreparationTest, PreparationsRunInCallOrderAndAFailureDoesNotBlockTheNext)
{
    const qint64 size = MediaPreparationService::kVideoLimit + 1;
    const QString first = sized(QStringLiteral("first.mp4"), size);
    const QString second = sized(QStringLiteral("second.mp4"), size);
    auto a = startPreparation(service->prepare(first, QStringLiteral("first.mp4"), false));
    auto b = startPreparation(service->prepare(second, QStringLiteral("second.mp4"), false));
    // This file is never created, so its size can't be read. It stands third in line, between two
    // good ones, to show that its failure passes the turn on.
    auto missing = startPreparation(service->prepare(folder.file(QStringLiteral("gone.mp4")), QStringLiteral("gone.mp4"), false));
    auto c = startPreparation(service->prepare(second, QStringLiteral("third.mp4"), false));
    ASSERT_EQ(encoder->calls.size(), 1u); // the second waits for the first
    EXPECT_EQ(encoder->calls[0].path, first);
    // Makes the encoder throw. The preparation is still expected to end with a result and not with
    // an error.
    encoder->calls[0].answer->complete(QStringLiteral("throw"));
    ASSERT_TRUE(processEventsUntil([&] { return encoder->calls.size() == 2; }));
    ASSERT_TRUE(a.done());
    EXPECT_EQ((*a.value)->path, first); // the failed encode sends the source
    EXPECT_EQ(encoder->calls[1].path, second);
    EXPECT_FALSE(b.done());
    encoder->calls[1].answer->complete(encoderOutput(10));
    // A file that cannot be measured fails its own preparation only.
    ASSERT_TRUE(processEventsUntil([&] { return encoder->calls.size() == 3; }));
    // By the time the third encode starts, both earlier preparations have ended, the missing one
    // without ever reaching the encoder.
    ASSERT_TRUE(b.done() && missing.done());
    EXPECT_TRUE((*b.value)->reencoded);
    EXPECT_TRUE(*missing.error);
    // An encode that yields no output also falls back to the source, under the name given for this
    // send.
    encoder->calls[2].answer->complete(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return c.done(); }));
    EXPECT_EQ((*c.value)->fileName, u"third.mp4");
}

TEST_F(VideoPreparationTest, AnEncodeOverTwoMinutesIsStoppedAndItsLateOutputDeleted)
{
    const qint64 size = MediaPreparationService::kVideoLimit + 1;
    const QString source = sized(QStringLiteral("long.mp4"), size);

    // Stopped, and the encoder answers within the short wait that follows.
    auto stopped = startPreparation(service->prepare(source, QStringLiteral("long.mp4"), false));
    ASSERT_EQ(encoder->calls.size(), 1u);
    // Waits until the service has set its two-minute timer; moving the clock before that would not
    // count towards it.
    ASSERT_TRUE(processEventsUntil([&] { return clock.hasTimerDueIn(120s); }));
    // 119 seconds must change nothing, and the one second after it reaches the limit exactly.
    clock.advance(119s);
    EXPECT_EQ(encoder->cancels, 0);
    clock.advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return encoder->cancels == 1; }));
    // Asking the encoder to stop doesn't end the preparation by itself; it still waits for the
    // encoder's answer.
    EXPECT_FALSE(stopped.done());
    const QString partial = encoderOutput(10);
    // This output is much smaller than the source, yet it is dropped because the encode had
    // already been stopped.
    encoder->calls[0].answer->complete(partial);
    ASSERT_TRUE(processEventsUntil([&] { return stopped.done(); }));
    EXPECT_EQ((*stopped.value)->path, source);
    EXPECT_FALSE(QFileInfo::exists(partial));

    // The encoder does not even answer the stop: the next preparation goes
    // on after five seconds more, and the output that comes later is deleted.
    auto hung = startPreparation(service->prepare(source, QStringLiteral("long.mp4"), false));
    auto next = startPreparation(service->prepare(source, QStringLiteral("next.mp4"), false));
    // The list isn't cleared in this test, so the hanging encode is calls[1]. The preparation
    // after it is still queued and has not reached the encoder.
    ASSERT_TRUE(processEventsUntil([&] { return encoder->calls.size() == 2 && clock.hasTimerDueIn(120s); }));
    clock.advance(120s);
    ASSERT_TRUE(processEventsUntil([&] { return encoder->cancels == 2 && clock.hasTimerDueIn(5s); }));
    EXPECT_FALSE(hung.done());
    // Ends the short wait for an encoder that stays silent. The source is then sent and the queue
    // moves on, so the third call appears.
    clock.advance(5s);
    ASSERT_TRUE(processEventsUntil([&] { return hung.done() && encoder->calls.size() == 3; }));
    EXPECT_EQ((*hung.value)->path, source);
    const QString late = encoderOutput(10);
    // The preparation behind this answer has long returned its result, but someone still has to
    // take the late output and delete it, or it would stay in the temporary folder.
    encoder->calls[1].answer->complete(late);
    ASSERT_TRUE(processEventsUntil([&] { return !QFileInfo::exists(late); }));
    // Lets the last preparation finish, so none is still waiting when the fixture is torn down.
    encoder->calls[2].answer->complete(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return next.done(); }));
}

// The FFmpeg encoder itself, read back with libavformat.
TEST(VideoEncode, NotesGet540LinesAt24FpsAndVideos720At30)
{
    TempDir folder;
    struct Case {
        bool isNote;
        int width, height;
        qint64 minBytes;
        int lines, fps;
    };
    // Each source is one byte or more above its own limit, which forces the encode, and has more
    // lines than its target, so the scaling shows too.
    const std::vector<Case> cases{
        {true, 1280, 720, MediaPreparationService::kVideoNoteLimit + 1, 540, 24},
        {false, 1600, 900, MediaPreparationService::kVideoLimit + 1, 720, 30},
    };
    // Without a clock or a compressor passed in, the service uses its own, so this test runs a
    // real encode in real time.
    MediaPreparationService service(folder.path() + QStringLiteral("/tmp"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isNote ? "note" : "video");
        TestVideoSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        // Above both targets of 24 and 30, so the frame rate has to be brought down in either
        // case.
        spec.fps = 50;
        spec.minBytes = c.minBytes;
        spec.minFrames = 10;
        spec.audio = false;
        const QString source = folder.file(c.isNote ? QStringLiteral("note.mov") : QStringLiteral("video.mov"));
        ASSERT_TRUE(makeTestVideo(source, spec));
        const PreparedMedia prepared = runTask(service.prepare(source, QFileInfo(source).fileName(), c.isNote), 120000);
        // Without this check a source sent unchanged would be probed below, and the wrong file
        // would be judged.
        ASSERT_TRUE(prepared.reencoded);
        EXPECT_LT(prepared.size, QFileInfo(source).size());
        const std::optional<ProbedVideo> probed = probeVideo(prepared.path);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->codec, AV_CODEC_ID_H264);
        EXPECT_EQ(probed->height, c.lines);
        // The width follows the shape of the source: 1280 * 540 / 720 = 960 for the note and 1600
        // * 720 / 900 = 1280 for the video.
        EXPECT_EQ(probed->width, c.width * c.lines / c.height);
        // The rate read back from the file may be a fraction, so half a frame either way is
        // allowed.
        EXPECT_NEAR(probed->fps, c.fps, 0.5);
        service.deletePendingTempFile(prepared);
    }
    // Only the two prepared files were ever left, and they are gone.
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/tmp")).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace velmina::testing
