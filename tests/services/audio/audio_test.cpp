// The player over a fake system player on the fake clock: a newer source
// wins over an older one, bytes land in the app's temp folder under their
// type's ending and go with the next source, positions tick while playing,
// the end is reported once; the call audio registry; the ring tones with
// the host's late answers; the media session's commands over the channel.

#include "channel/arguments.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "services/audio_player.h"
#include "services/call_audio_ownership.h"
#include "services/media_session_service.h"
#include "services/sound_service.h"
#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#if !defined(_WIN32)
#include "support/test_audio.h"
#endif
#include "support/test_support.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// What the player's signals brought, in the order they came. Tests compare whole lists, so an
// extra or repeated signal shows up as well.
struct Recorded {
    std::vector<PlayerState> states;
    std::vector<qint64> positions;
    std::vector<qint64> durations;
    int completions = 0;
};

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QObject::connect(&player, &AudioPlayer::playerStateChanged, [this](PlayerState s) { seen.states.push_back(s); });
        QObject::connect(&player, &AudioPlayer::positionChanged, [this](qint64 p) { seen.positions.push_back(p); });
        QObject::connect(&player, &AudioPlayer::durationChanged, [this](qint64 d) { seen.durations.push_back(d); });
        QObject::connect(&player, &AudioPlayer::playerComplete, [this] { ++seen.completions; });
    }

    // The fake system player and the clock come before the player, which is built on them and is
    // destroyed before they are.
    QTemporaryDir temp;
    FakeClock clock;
    FakeNativeAudio native;
    // The tmp subfolder does not exist yet. The player has to create it when it first stores
    // bytes.
    AudioPlayer player{native, clock, temp.path() + QStringLiteral("/tmp")};
    Recorded seen;
};

TEST_F(AudioPlayerTest, ASecondSourceWinsOverOneStillPreparing)
{
    // Without an automatic length the fake leaves each preparation open until the test settles it,
    // which keeps the first source waiting while the second arrives.
    native.autoDuration.reset();
    bool firstDone = false;
    // The player and the flag are parameters, not captures: the closure is a temporary that is
    // gone after this statement, while the coroutine may still be suspended. Dropping the returned
    // task does not cancel it.
    [](AudioPlayer &player, bool &done) -> QCoro::Task<> {
        co_await player.setSource(DeviceFileSource{QStringLiteral("/a.ogg")});
        done = true;
    }(player, firstDone);
    ASSERT_EQ(native.created.size(), 1u);
    bool secondDone = false;
    [](AudioPlayer &player, bool &done) -> QCoro::Task<> {
        co_await player.setSource(DeviceFileSource{QStringLiteral("/b.ogg")});
        done = true;
    }(player, secondDone);
    ASSERT_EQ(native.created.size(), 2u);
    FakeNativeAudioPlayer *second = native.last();
    // Two native players were created, but one is left: a new source releases the old player at
    // once, without waiting for its preparation to end.
    EXPECT_EQ(native.live.size(), 1u) << "the first native player is released";
    // Gives the second source a length of 5,000 ms, which completes its setSource within this
    // call.
    second->settle(5'000);
    EXPECT_TRUE(secondDone);
    // Two turns of the event loop give the abandoned first coroutine its chance to go on, so that
    // the false flag below means something.
    runTask(nextTurn());
    runTask(nextTurn());
    EXPECT_FALSE(firstDone) << "the first preparation ends without effect";
    EXPECT_EQ(player.state(), PlayerState::paused);
    EXPECT_EQ(player.duration(), 5s);
    // A single entry shows that the superseded source announced no length of its own.
    EXPECT_EQ(seen.durations, std::vector<qint64>{5'000});
}

TEST_F(AudioPlayerTest, ASourceThatCannotOpenFailsAndLeavesTheStopped)
{
    native.autoDuration.reset();
    std::optional<QString> error;
    [](AudioPlayer &player, std::optional<QString> &error) -> QCoro::Task<> {
        // The task is dropped, so nobody would receive an exception that leaves it. The error is
        // caught inside and handed out through the parameter.
        try {
            co_await player.setSource(DeviceFileSource{QStringLiteral("/bad.ogg")});
        } catch (const AudioOpenError &e) {
            error = QString::fromUtf8(e.what());
        }
    }(player, error);
    // Settling without a length is the fake's way of saying that the file could not be opened.
    native.last()->settle(std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("Не удалось открыть аудиозапись"));
    EXPECT_EQ(player.state(), PlayerState::stopped);
    // The native player that failed is released and not kept for another try.
    EXPECT_TRUE(native.live.empty());
}

TEST_F(AudioPlayerTest, BytesGoToTheAppTempFolderUnderTheirTypeAndGoWithTheNextSource)
{
    struct Case {
        const char *mime;
        const char *ending;
    };
    // The ending follows the type alone, since the bytes are the same in each row. Parameters
    // after the semicolon are ignored, and audio/mp4 gives .m4a, not .mp4.
    for (const Case &c : {Case{"audio/mpeg", ".mp3"}, Case{"audio/mp4", ".m4a"}, Case{"audio/ogg; codecs=opus", ".ogg"},
                          Case{"audio/webm", ".webm"}, Case{"audio/wav", ".wav"}}) {
        runTask(player.setSource(BytesSource{QByteArray("ID3abc"), QString::fromLatin1(c.mime)}));
        const QString file = player.temporaryFile();
        EXPECT_TRUE(file.endsWith(QLatin1String(c.ending))) << c.mime << " " << file.toStdString();
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(temp.path() + QStringLiteral("/tmp")).absolutePath());
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith(u"vl_sound_"));
        // The native player opens the file by its path, so the file has to stay until another
        // source replaces it.
        EXPECT_EQ(native.last()->media, file);
        runTask(player.setSource(DeviceFileSource{QStringLiteral("/next.ogg")}));
        EXPECT_FALSE(QFileInfo::exists(file)) << "gone after the next source";
    }
}

TEST_F(AudioPlayerTest, AFileAlreadyThereIsNeverWrittenThrough)
{
    QDir().mkpath(temp.path() + QStringLiteral("/tmp"));
    // The name the player would choose: prefix, the clock's microseconds and the type's ending.
    // The fake clock stands still between here and setSource, so the two names are sure to meet.
    const QString planted =
        temp.path() + QStringLiteral("/tmp/vl_sound_") + QString::number(clock.nowMicros()) + QStringLiteral(".mp3");
    QFile out(planted);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("keep");
    out.close();
    runTask(player.setSource(BytesSource{QByteArray("new"), QStringLiteral("audio/mpeg")}));
    // The player has to move on to another name; the check below that the old content is still
    // there shows that the file was not truncated either.
    EXPECT_NE(player.temporaryFile(), planted);
    QFile kept(planted);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

TEST_F(AudioPlayerTest, PositionTicksEvery200MsWhilePlayingAndOnceOnPause)
{
    runTask(player.play(DeviceFileSource{QStringLiteral("/a.ogg")}));
    EXPECT_EQ(player.state(), PlayerState::playing);
    // Drops what starting the playback published, so that the counts below hold nothing but ticks
    // and the pause.
    seen.positions.clear();
    // A tick reads the native position at the moment it fires, so the value is set before the
    // clock moves: 100 at 200 ms, 300 at 400 ms.
    native.last()->position = 100;
    clock.advance(200ms);
    native.last()->position = 300;
    clock.advance(200ms);
    EXPECT_EQ(seen.positions, (std::vector<qint64>{100, 300}));
    player.pause();
    EXPECT_EQ(seen.positions.size(), 3u) << "once on pause";
    // One second would have room for five ticks, so a timer left running could not go unnoticed.
    clock.advance(1s);
    EXPECT_EQ(seen.positions.size(), 3u) << "no ticks while paused";
}

TEST_F(AudioPlayerTest, TheEndIsReportedOnceAndAStopIsNoEnd)
{
    runTask(player.play(DeviceFileSource{QStringLiteral("/a.ogg")}));
    FakeNativeAudioPlayer *native1 = native.last();
    native1->finish();
    EXPECT_EQ(player.state(), PlayerState::completed);
    EXPECT_EQ(seen.completions, 1);
    // The end also publishes a last position, here the fake's default length of 60,000 ms, though
    // no tick has come that far.
    EXPECT_EQ(seen.positions.back(), 60'000);
    // A system player may report its end again; the second report must not reach the listeners.
    native1->finish();
    EXPECT_EQ(seen.completions, 1);

    runTask(player.play(DeviceFileSource{QStringLiteral("/b.ogg")}));
    // The one completion counted so far belongs to the first file, so the second file adds none
    // when it is stopped.
    player.stop();
    EXPECT_EQ(player.state(), PlayerState::stopped);
    EXPECT_EQ(seen.completions, 1) << "the listener is gone before the native player stops";
}

TEST_F(AudioPlayerTest, VolumeAndRateReachTheNextPlayerAndDisposalEndsEverything)
{
    player.pause();
    EXPECT_TRUE(seen.states.empty()) << "pause without a source publishes nothing";
    // There is no native player yet. Both values are remembered and applied to the one that
    // setSource creates.
    player.setVolume(0.5);
    player.setPlaybackRate(1.5);
    runTask(player.setSource(DeviceFileSource{QStringLiteral("/a.ogg")}));
    EXPECT_EQ(native.last()->volume, 0.5);
    EXPECT_EQ(native.last()->rate, 1.5);
    player.dispose();
    EXPECT_EQ(seen.states.back(), PlayerState::disposed);
    const std::size_t count = seen.states.size();
    // After disposal all three calls are accepted and do nothing. setSource finishes without an
    // error, publishes no state and leaves no native player alive.
    player.dispose();
    player.stop();
    runTask(player.setSource(DeviceFileSource{QStringLiteral("/b.ogg")}));
    EXPECT_EQ(seen.states.size(), count);
    EXPECT_TRUE(native.live.empty());
}

// ---- call audio ------------------------------------------------------------

TEST(CallAudioOwnershipTest, AClaimUndoneBeforeItsTurnRunsNoHandler)
{
    CallAudioOwnership calls;
    int paused = 0;
    // Keys and owners count by their address alone; the values of these integers are not used.
    int key = 0;
    calls.addPauseHandler(&key, [&paused]() -> QCoro::Task<> {
        ++paused;
        co_return;
    });
    // The second handler adds 100 so that the sum tells the cases apart: 1 means the first
    // registration stands, 100 that it was replaced, 101 that both ran.
    calls.addPauseHandler(&key, [&paused]() -> QCoro::Task<> {
        paused += 100;
        co_return;
    });
    int owner = 0;
    // A claim does not run its handlers at once. The owner is gone again before the task gets its
    // turn, so the claim finds nothing left to pause for.
    auto claiming = calls.claim(&owner);
    calls.unclaim(&owner);
    runTask(std::move(claiming));
    EXPECT_EQ(paused, 0);
    EXPECT_FALSE(calls.hasOwners());

    runTask(calls.claim(&owner));
    EXPECT_EQ(paused, 1) << "a key registered twice runs once";

    int other = 0;
    runTask(calls.claim(&other));
    // Owners are held apart from each other: with one of two released, the call audio still has an
    // owner.
    calls.unclaim(&owner);
    EXPECT_TRUE(calls.hasOwners());
    calls.unclaim(&other);
    // Releasing an owner that is no longer there has no effect, so callers may do it twice.
    calls.unclaim(&other);
    EXPECT_FALSE(calls.hasOwners());
}

// ---- ring tones ------------------------------------------------------------

class SoundServiceTest : public ::testing::Test {
protected:
    SoundService::Host host()
    {
        SoundService::Host h;
        // Notes the file asked for and then stays open until the test completes the answer. This
        // lets a test place the host's yes or no before or after a stop.
        h.playRingtone = [this](QString file) -> QCoro::Task<bool> {
            asked.push_back(file);
            auto waiting = answer.wait();
            co_return co_await std::move(waiting);
        };
        h.stopRingtone = [this] { ++stops; };
        h.beep = [this] { ++beeps; };
        return h;
    }

    FakeClock clock;
    Completion<bool> answer;
    std::vector<QString> asked;
    int stops = 0;
    int beeps = 0;
};

TEST_F(SoundServiceTest, ALateYesIsStoppedAgainAndALateNoRingsNothing)
{
    SoundService sounds(clock, host());
    sounds.playRingtone(true);
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("ringtone_incoming.mp3")});
    // Starting a ring first stops whatever the host may still be playing, which accounts for this
    // one stop.
    EXPECT_EQ(stops, 1);
    sounds.stopRingtone();
    EXPECT_EQ(stops, 2);
    // The ring was stopped while the host was still deciding. Its yes means that the sound has
    // started after all, so a further stop has to follow.
    answer.complete(true);
    EXPECT_EQ(stops, 3) << "the host's late ring is stopped again";

    // A completion answers once, so the second round needs a new one, in place before the host is
    // asked.
    answer = Completion<bool>();
    sounds.playRingtone(false);
    sounds.stopRingtone();
    const int before = stops;
    answer.complete(false);
    // Ten seconds would hold four repeats of the outgoing alert at 2.5 seconds each, so a timer
    // started by the late no would be heard.
    clock.advance(10s);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(stops, before);
}

TEST_F(SoundServiceTest, WithoutTheHostTheAlertRepeatsAtTheCallsPace)
{
    struct Case {
        bool incoming;
        std::chrono::milliseconds step;
        const char *file;
    };
    // For the incoming call the alerts fall at 0 and 1,500 ms, then at 3,000 and 4,500 ms, which
    // makes four. One millisecond before the second there is still one. After the stop, four more
    // steps stay silent.
    for (const Case &c : {Case{true, 1500ms, "ringtone_incoming.mp3"}, Case{false, 2500ms, "ringtone_outgoing.mp3"}}) {
        // Each row has its own service, while the answer and the counters belong to the fixture
        // and are set back by hand.
        SoundService sounds(clock, host());
        answer = Completion<bool>();
        beeps = 0;
        asked.clear();
        sounds.playRingtone(c.incoming);
        answer.complete(false);
        EXPECT_EQ(asked.back(), QString::fromLatin1(c.file));
        EXPECT_EQ(beeps, 1) << "at once";
        clock.advance(c.step - 1ms);
        EXPECT_EQ(beeps, 1);
        clock.advance(1ms);
        EXPECT_EQ(beeps, 2);
        clock.advance(c.step * 2);
        EXPECT_EQ(beeps, 4);
        sounds.stopRingtone();
        clock.advance(c.step * 4);
        EXPECT_EQ(beeps, 4);
    }
}

// ---- media session ---------------------------------------------------------

TEST(MediaSessionServiceTest, MediaActionsReachTheHandlerAndAnswerTrue)
{
    channel::QueuedMessenger messenger;
    // Messages are queued between the two sides and delivered while events are processed, which is
    // why the answers are waited for below.
    MessengerPump pump{messenger};
    MediaSessionService session(&messenger.app());
    std::vector<std::pair<QString, std::int64_t>> commands;
    session.setCommandHandler([&commands](QString action, channel::EncodableMap arguments) -> QCoro::Task<> {
        // The command is recorded before the throw, so a failing one is counted too. A missing
        // position is read as -1.
        commands.emplace_back(action, channel::readInt64(channel::EncodableValue(arguments), "positionMs", -1));
        if (action == u"fail")
            throw std::runtime_error("boom");
        co_return;
    });
    channel::MethodChannel host(messenger.host(), MediaSessionService::kChannel);
    std::vector<std::optional<channel::EncodableValue>> answers;
    const auto send = [&](std::string method, channel::EncodableValue arguments) {
        host.invokeMethod(method, std::move(arguments), [&answers](std::optional<channel::MethodReply> reply) {
            // Keeps two outcomes apart: an empty optional for no successful reply, and a value,
            // possibly null, for a success.
            answers.push_back(reply && reply->isSuccess() ? std::optional(*reply->result()) : std::nullopt);
        });
    };
    send("onMediaAction", channel::EncodableMap{{"action", std::string("seek")}, {"positionMs", std::int64_t(4200)}});
    send("onMediaAction", channel::EncodableMap{{"action", std::string("fail")}});
    send("onMediaAction", channel::EncodableValue(std::string("not a map")));
    send("somethingElse", channel::EncodableMap{{"action", std::string("play")}});
    ASSERT_TRUE(processEventsUntil([&] { return answers.size() == 4; }));
    // The call whose arguments are no map is answered without the handler being asked, and the
    // unknown method does not reach it either.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], std::make_pair(QStringLiteral("seek"), std::int64_t(4200)));
    EXPECT_EQ(commands[1].first, QStringLiteral("fail"));
    // The first three answers are true whatever became of the action: handled, thrown in the
    // handler, or unusable arguments. The host never sees the handler's error.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(answers[i]) << i;
        EXPECT_EQ(answers[i]->getIf<bool>() ? *answers[i]->getIf<bool>() : false, true) << i;
    }
    // An unknown method still gets a successful reply, but with a null value in place of true.
    ASSERT_TRUE(answers[3]);
    EXPECT_TRUE(answers[3]->isNull());
}

// ---- real files through the system's player --------------------------------
// The test files are made with FFmpeg's encoders, which the Windows build
// lacks; there the system's player is proven by its load error alone.
#if !defined(_WIN32)

TEST(SystemAudioTest, RealOggM4aAndWavGiveTheirLengthAndEnd)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    FakeClock clock;
    const std::unique_ptr<NativeAudio> native = createSystemNativeAudio();
    struct Case {
        const char *file;
        const char *muxer;
        // Tried in turn until one works, since FFmpeg builds differ in the encoders they contain.
        // FFmpeg's muxer for .m4a files goes by the name ipod.
        std::vector<const char *> encoders;
    };
    for (const Case &c : {Case{"tone.ogg", "ogg", {"libvorbis", "libopus", "vorbis"}},
                          Case{"tone.m4a", "ipod", {"aac"}}, Case{"tone.wav", "wav", {"pcm_s16le"}}}) {
        const QString path = temp.filePath(QString::fromLatin1(c.file));
        bool made = false;
        for (const char *encoder : c.encoders) {
            TestAudioSpec spec;
            spec.muxer = QString::fromLatin1(c.muxer);
            spec.encoder = QString::fromLatin1(encoder);
            spec.seconds = 1.0;
            if ((made = makeTestAudio(path, spec)))
                break;
        }
        ASSERT_TRUE(made) << c.file;
        AudioPlayer player(*native, clock, temp.filePath(QStringLiteral("tmp")));
        int completions = 0;
        QObject::connect(&player, &AudioPlayer::playerComplete, [&completions] { ++completions; });
        runTask(player.setSource(DeviceFileSource{path}));
        // Encoders work in whole frames and may pad the sound, so one second is allowed to be 150
        // ms off.
        EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::milliseconds>(player.duration()).count()), 1000.0, 150.0)
            << c.file;
        EXPECT_EQ(player.state(), PlayerState::paused);
        // Opening and measuring a file work without a sound device, but reaching its end needs
        // one. Only that last part is left out, and the next file is still tried.
        if (!native->hasOutputDevice()) {
            std::printf("[ SKIPPED  ] the end of %s: this machine has no audio output device\n", c.file);
            continue;
        }
        player.resume();
        // The fake clock is not moved here, so the end has to come from the system's player in
        // real time, within ten seconds.
        EXPECT_TRUE(processEventsUntil([&] { return completions == 1; }, 10'000)) << c.file;
        EXPECT_EQ(player.state(), PlayerState::completed);
    }
}

TEST(SystemAudioTest, AFileThatIsNoSoundFailsToOpen)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = temp.filePath(QStringLiteral("bad.ogg"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The file exists, is not empty and has a sound file's ending, so it can fail only because of
    // its content.
    out.write(QByteArray(4096, 'x'));
    out.close();
    FakeClock clock;
    const std::unique_ptr<NativeAudio> native = createSystemNativeAudio();
    AudioPlayer player(*native, clock, temp.filePath(QStringLiteral("tmp")));
    bool failed = false;
    try {
        // runTask passes the task's exception on to its caller, so the error can be caught here
        // directly.
        runTask(player.setSource(DeviceFileSource{path}));
    } catch (const AudioOpenError &) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(player.state(), PlayerState::stopped);
}
#endif

} // namespace
} // namespace velmina::testing
