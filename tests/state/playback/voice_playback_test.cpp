// The voice playback controller over a fake system player on the fake
// clock: starts that a call refuses, that a newer start overtakes, that bad
// data or a slow network fail with the user's text; one download per file;
// seeking, the queue, stepping back, favourites across a restart, loudness
// levelling; the item's labels; and the bubbles' builder rebuilding only
// for its own message.

#include "config/preferences.h"
#include "services/call_audio_ownership.h"
#include "services/media_session_service.h"
#include "state/playback/voice_message_playback_builder.h"
#include "state/playback/voice_playback_controller.h"
#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#include "support/test_support.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// These texts are compared word for word with what the controller returns: one for a file that
// cannot be had, one for a failing connection and one for a start during a call.
const QString kUnavailable = QStringLiteral("Файл сообщения временно недоступен");
const QString kNetwork = QStringLiteral("Не удалось загрузить сообщение. Проверьте интернет и повторите.");
const QString kCall = QStringLiteral("Во время звонка аудиозаписи приостановлены");
// What the test records for a start that a newer one took over from.
const std::optional<QString> kTakenOver = QStringLiteral("taken over");

// The file name follows the id, so different ids give different downloads. Voice and music are set
// as opposites.
VoicePlaybackItem itemOf(const QString &id, bool voice = true)
{
    VoicePlaybackItem item;
    item.id = id;
    item.url = QStringLiteral("https://media.test/uploads/") + id + QStringLiteral(".ogg");
    item.isVoice = voice;
    item.isMusic = !voice;
    return item;
}

class VoicePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        preferences = std::make_unique<Preferences>(temp.path() + QStringLiteral("/preferences.json"));
        preferences->load();
        controller = make();
    }

    // Builds a controller over the fixture's fakes and its temporary directory. Calling it again
    // after the old controller is gone plays the part of an app restart.
    std::unique_ptr<VoicePlaybackController> make()
    {
        VoicePlaybackController::Deps deps{clock, native, temp.path() + QStringLiteral("/tmp"), calls, session};
        // The controller gets a bare pointer, so it must be destroyed before the preferences are
        // replaced, as the favourites test does.
        deps.preferences = preferences.get();
        deps.resolveMediaUrl = [](const QString &url) { return url; };
        // Stands in for the network. The request is recorded before any waiting, so a test can see
        // that a download began while it is still held. It then fails with the chosen text or
        // writes a small file and returns its path.
        deps.downloadToPlaybackFile = [this](QString url, QString name) -> QCoro::Task<QString> {
            downloads.push_back({url, name});
            if (holdDownloads) {
                // Suspends until release is completed. A completed release does not block later
                // downloads in the same test, even with holdDownloads still set.
                auto waiting = release.wait();
                co_await std::move(waiting);
            }
            if (downloadError)
                throw std::runtime_error(downloadError->toStdString());
            const QString path = temp.path() + QStringLiteral("/dl_") + QString::number(downloads.size());
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write("audio");
            co_return path;
        };
        // The option is read through the lambda at each call, so a test can change it without
        // building a new controller.
        deps.normalizeVoice = [this] { return normalize; };
        return std::make_unique<VoicePlaybackController>(std::move(deps));
    }

    // Runs a start to its end. nullopt means it is playing, and a text is what the user gets to
    // see. A start overtaken by a newer one throws instead, so the tests that race starts do not
    // use this helper.
    std::optional<QString> start(const VoicePlaybackItem &item) { return runTask(controller->startItem(item)); }

    QTemporaryDir temp;
    FakeClock clock;
    FakeNativeAudio native;
    CallAudioOwnership calls;
    MediaSessionService session{nullptr};
    std::unique_ptr<Preferences> preferences;
    // Declared after the clock, the player, the call ownership, the session and the preferences.
    // Members are destroyed in reverse order, so the controller goes before the objects it was
    // built with.
    std::unique_ptr<VoicePlaybackController> controller;
    std::vector<std::pair<QString, QString>> downloads;
    bool holdDownloads = false;
    Completion<> release;
    std::optional<QString> downloadError;
    bool normalize = true;
};

TEST_F(VoicePlaybackTest, DuringACallAStartIsRefusedAndNothingChanges)
{
    ASSERT_EQ(start(itemOf("a")), std::nullopt);
    EXPECT_EQ(controller->state(), PlayerState::playing);
    // The variable's address serves as the owner's identity, so the same address must be passed to
    // claim and unclaim.
    int owner = 0;
    runTask(calls.claim(&owner));
    EXPECT_EQ(controller->state(), PlayerState::paused) << "the call paused it";
    EXPECT_EQ(start(itemOf("b")), kCall);
    EXPECT_TRUE(controller->isCurrentItem(QStringLiteral("a")));
    EXPECT_EQ(runTask(controller->togglePlayPause()), kCall);
    EXPECT_EQ(controller->state(), PlayerState::paused);
    calls.unclaim(&owner);
    // The toggle leads to playing, which shows that the end of the call left the item paused: had
    // it resumed by itself, this toggle would have paused it.
    EXPECT_EQ(runTask(controller->togglePlayPause()), std::nullopt);
    EXPECT_EQ(controller->state(), PlayerState::playing);
}

TEST_F(VoicePlaybackTest, OfTwoQuickStartsOnlyTheSecondPlays)
{
    // Without an automatic duration the fake player does not become ready by itself. Both starts
    // stay open until settle is called, which gives the second one time to overtake the first.
    native.autoDuration.reset();
    std::vector<std::optional<QString>> results;
    // A start a newer one took over from ends stale.
    const auto starter = [](VoicePlaybackController &c, VoicePlaybackItem item,
                            std::vector<std::optional<QString>> &out) -> QCoro::Task<> {
        try {
            out.push_back(co_await c.startItem(item));
        } catch (const StaleAnswer &) {
            out.push_back(kTakenOver);
        }
    };
    // QCoro tasks begin running when called, so both starts are under way before the event loop
    // turns. The references passed in must outlive them, and the wait for two results below sees
    // to that.
    starter(*controller, itemOf("a"), results);
    starter(*controller, itemOf("b"), results);
    // Two players were created and one is left, so the overtaken start has already given up its
    // player before the second becomes ready.
    ASSERT_TRUE(processEventsUntil([&] { return native.live.size() == 1 && native.created.size() == 2; }));
    native.last()->settle(9'000);
    ASSERT_TRUE(processEventsUntil([&] { return results.size() == 2; }));
    // Counts are compared instead of positions, because the order in which the two starts end is
    // not part of the rule.
    EXPECT_EQ(std::count(results.begin(), results.end(), kTakenOver), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), std::nullopt), 1);
    EXPECT_TRUE(controller->isCurrentItem(QStringLiteral("b")));
    EXPECT_EQ(controller->state(), PlayerState::playing);
    EXPECT_EQ(controller->duration(), 9s);
}

TEST_F(VoicePlaybackTest, BadDataAndSlowNetworksFailWithTheUsersText)
{
    struct Case {
        const char *url;
        std::optional<const char *> downloadError;
        QString expected;
    };
    // The data addresses fail for lacking base64 or for holding nothing but spaces, and the file
    // address because the item is not marked as a trusted local path. A refused connection gives
    // the internet text, while HTTP 404 means the file itself is unavailable.
    for (const Case &c : {Case{"data:audio/ogg,AAAA", std::nullopt, kUnavailable},
                          Case{"data:audio/ogg;base64,   ", std::nullopt, kUnavailable},
                          Case{"file:///etc/passwd", std::nullopt, kUnavailable},
                          Case{"https://media.test/x.ogg", "Connection refused", kNetwork},
                          Case{"https://media.test/y.ogg", "HTTP 404", kUnavailable}}) {
        downloadError = c.downloadError ? std::optional(QString::fromLatin1(*c.downloadError)) : std::nullopt;
        VoicePlaybackItem item = itemOf("m");
        item.url = QString::fromLatin1(c.url);
        EXPECT_EQ(start(item), c.expected) << c.url;
        // A failed start must leave no current item behind, whichever stage it failed at.
        EXPECT_FALSE(controller->hasCurrentItem()) << c.url;
        EXPECT_EQ(controller->state(), PlayerState::stopped);
    }
}

TEST_F(VoicePlaybackTest, AStartOverItsTimeLimitGivesTheInternetText)
{
    holdDownloads = true;
    std::optional<std::optional<QString>> result;
    [](VoicePlaybackController &c, std::optional<std::optional<QString>> &out) -> QCoro::Task<> {
        out = co_await c.startItem(itemOf("slow"));
    }(*controller, result);
    // Moves the fake clock by the whole limit while the download is still held, so the time limit
    // ends the start and the test waits for no real time.
    clock.advance(VoicePlaybackController::kResolveLimit);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, kNetwork);
    EXPECT_FALSE(controller->hasCurrentItem());
    // Lets the held download run to its end instead of leaving its coroutine suspended when the
    // test is over.
    release.complete();
}

TEST_F(VoicePlaybackTest, OwnLocalFilesAndDataUrlsPlayWithoutADownload)
{
    VoicePlaybackItem own = itemOf("own");
    own.url = QStringLiteral("file:///home/user/voice.ogg");
    // This mark is what allows a file address. Without it the same kind of address is refused, as
    // in the bad-data cases above.
    own.trustedLocalPath = true;
    EXPECT_EQ(start(own), std::nullopt);
    EXPECT_EQ(native.last()->media, QStringLiteral("/home/user/voice.ogg"));
    VoicePlaybackItem data = itemOf("data");
    // The line break inside the base64 text must not spoil the decoding. The file ending comes
    // from the media type, so audio/mpeg gives .mp3.
    data.url = QStringLiteral("data:audio/mpeg;base64,SUQz\nAAAA");
    EXPECT_EQ(start(data), std::nullopt);
    EXPECT_TRUE(native.last()->media.endsWith(u".mp3"));
    EXPECT_TRUE(downloads.empty());
}

TEST_F(VoicePlaybackTest, OneDownloadPerFileAndTheNameOfItsLastSegment)
{
    holdDownloads = true;
    VoicePlaybackItem item = itemOf("v");
    item.url = QStringLiteral("https://media.test/uploads/voice");
    std::vector<std::optional<QString>> results;
    // A start a newer one took over from ends stale.
    const auto starter = [](VoicePlaybackController &c, VoicePlaybackItem item,
                            std::vector<std::optional<QString>> &out) -> QCoro::Task<> {
        try {
            out.push_back(co_await c.startItem(item));
        } catch (const StaleAnswer &) {
            out.push_back(kTakenOver);
        }
    };
    // Both starts ask for the same address while its download is held. The second must join the
    // running download instead of beginning another, so a single request is recorded.
    starter(*controller, item, results);
    starter(*controller, item, results);
    ASSERT_TRUE(processEventsUntil([&] { return !downloads.empty(); }));
    release.complete();
    ASSERT_TRUE(processEventsUntil([&] { return results.size() == 2; }));
    ASSERT_EQ(downloads.size(), 1u);
    // The last path segment is voice and has no ending, so .m4a is added. An address with no path
    // falls back to voice_message.m4a, checked at the end.
    EXPECT_EQ(downloads[0].second, QStringLiteral("voice.m4a"));
    EXPECT_EQ(start(item), std::nullopt);
    EXPECT_EQ(downloads.size(), 1u) << "the recorded file plays again";
    EXPECT_EQ(VoicePlaybackController::playbackFileNameOf(QStringLiteral("https://media.test")),
              QStringLiteral("voice_message.m4a"));
}

TEST_F(VoicePlaybackTest, SeekIsHeldToTheKnownLength)
{
    ASSERT_EQ(start(itemOf("a")), std::nullopt);
    runTask(controller->seek(-5s));
    EXPECT_EQ(controller->position(), 0s);
    // Ten minutes is past the end of the 60 s item, so the position stops at 60 s and the player
    // receives 60,000 ms. The relative seek then counts from there: 60 - 15 = 45.
    runTask(controller->seek(10min));
    EXPECT_EQ(controller->position(), 60s);
    EXPECT_EQ(native.last()->position, 60'000);
    runTask(controller->seekRelative(-15s));
    EXPECT_EQ(controller->position(), 45s);
}

TEST_F(VoicePlaybackTest, AnEqualQueueDoesNotNotify)
{
    std::vector<VoicePlaybackItem> queue{itemOf("a"), itemOf("b")};
    queue[0].waveform = std::vector<double>{0.1, 0.2};
    controller->setQueue(queue);
    int notified = 0;
    // Connected after the first setQueue, so the count covers the repeated and the altered queue
    // but not the first one.
    QObject::connect(controller.get(), &VoicePlaybackStrip::changed, [&notified] { ++notified; });
    controller->setQueue(queue);
    EXPECT_EQ(notified, 0);
    // One waveform value differs while ids and addresses stay the same. The comparison must reach
    // into the waveform, or a bubble would keep its old shape.
    queue[0].waveform = std::vector<double>{0.1, 0.3};
    controller->setQueue(queue);
    EXPECT_EQ(notified, 1);
}

TEST_F(VoicePlaybackTest, PreviousRestartsAfterThreeSecondsOrStepsBack)
{
    controller->setQueue({itemOf("a"), itemOf("b"), itemOf("c")});
    ASSERT_EQ(start(itemOf("a")), std::nullopt);
    runTask(controller->seek(2s));
    // The first item has nothing before it, and 2 s is below the restart threshold, so the
    // position stays. At 5 s the same call goes back to 0.
    runTask(controller->playPrevious());
    EXPECT_EQ(controller->position(), 2s) << "at 2 s nothing happens";
    runTask(controller->seek(5s));
    runTask(controller->playPrevious());
    EXPECT_EQ(controller->position(), 0s) << "at 5 s the first item restarts";
    ASSERT_EQ(start(itemOf("c")), std::nullopt);
    runTask(controller->seek(30s));
    // With an item before it, the third one steps back to b even at 30 s. The restart above
    // applies when there is no earlier item to go to.
    runTask(controller->playPrevious());
    EXPECT_TRUE(controller->isCurrentItem(QStringLiteral("b")));
}

TEST_F(VoicePlaybackTest, TheEndGoesOnToTheNextOrClears)
{
    controller->setQueue({itemOf("a"), itemOf("b")});
    ASSERT_EQ(start(itemOf("a")), std::nullopt);
    native.last()->finish();
    // The next item starts asynchronously, so the test must let events run until b is playing. The
    // second finish has no successor and clears the item at once, without waiting.
    ASSERT_TRUE(processEventsUntil([&] {
        return controller->isCurrentItem(QStringLiteral("b")) && controller->state() == PlayerState::playing;
    }));
    native.last()->finish();
    EXPECT_FALSE(controller->hasCurrentItem());
    EXPECT_FALSE(session.published());
}

TEST_F(VoicePlaybackTest, SpeedCyclesAndFavouritesSurviveARestartInOrder)
{
    std::vector<QString> labels;
    // Five speeds make one round, so the sixth label is 1× again. The label is read before each
    // change, which puts the starting speed first.
    for (int i = 0; i < 6; ++i) {
        labels.push_back(controller->speedLabel());
        controller->cycleSpeed();
    }
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("1×"), QStringLiteral("1.25×"), QStringLiteral("1.5×"),
                                            QStringLiteral("1.75×"), QStringLiteral("2×"), QStringLiteral("1×")}));
    // The latest favourite goes to the front, which leaves b before a. Toggling c twice removes it
    // again, and an item without an id is not accepted.
    controller->toggleFavorite(itemOf("a"));
    controller->toggleFavorite(itemOf("b", false));
    controller->toggleFavorite(itemOf("c"));
    controller->toggleFavorite(itemOf("c"));
    controller->toggleFavorite(VoicePlaybackItem{});
    controller.reset();
    Preferences reread(temp.path() + QStringLiteral("/preferences.json"));
    reread.load();
    // New preferences read from disk, so the favourites found by the new controller must have been
    // written to the file and not just kept in memory.
    preferences = std::make_unique<Preferences>(temp.path() + QStringLiteral("/preferences.json"));
    preferences->load();
    controller = make();
    ASSERT_EQ(controller->favorites().size(), 2u);
    EXPECT_EQ(controller->favorites()[0], itemOf("b", false));
    EXPECT_EQ(controller->favorites()[1], itemOf("a"));
    EXPECT_FALSE(controller->isFavorite(QStringLiteral("   ")));
}

TEST_F(VoicePlaybackTest, LoudPassagesOfAVoiceMessageAreTurnedDown)
{
    struct Case {
        std::vector<double> wave;
        bool option;
        double expected;
    };
    // Three waveform values are too few for levelling and keep full volume, as does a longer
    // waveform with the option off. Four loud values with the option on bring the volume to about
    // 0.628.
    for (const Case &c : {Case{{1, 1, 1}, true, 1.0}, Case{{1, 1, 1, 1}, false, 1.0}, Case{{1, 1, 1, 1}, true, 0.628}}) {
        normalize = c.option;
        VoicePlaybackItem item = itemOf("w");
        item.waveform = c.wave;
        ASSERT_EQ(start(item), std::nullopt);
        // Forty ticks of 200 ms make 8 s of playback on the fake clock, enough for the volume to
        // come within 0.04 of its expected level.
        for (int tick = 0; tick < 40; ++tick)
            clock.advance(200ms);
        EXPECT_NEAR(controller->appliedVolume(), c.expected, 0.04) << c.wave.size() << " " << c.option;
        EXPECT_NEAR(native.last()->volume, controller->appliedVolume(), 1e-9);
    }
}

TEST_F(VoicePlaybackTest, MediaSessionCommandsDriveThePlayer)
{
    controller->setQueue({itemOf("a"), itemOf("b")});
    ASSERT_EQ(start(itemOf("a")), std::nullopt);
    ASSERT_TRUE(session.published());
    EXPECT_TRUE(session.published()->playing);
    EXPECT_TRUE(session.published()->hasNext);
    // Sends an action the way the platform side would, through the session's call handler, and
    // expects it to be handled. The argument map is taken by value because the action name is
    // added to it.
    const auto command = [&](const char *action, channel::EncodableMap arguments = {}) {
        arguments["action"] = std::string(action);
        EXPECT_EQ(runTask(session.handleCall("onMediaAction", channel::EncodableValue(arguments))), true);
    };
    command("pause");
    EXPECT_EQ(controller->state(), PlayerState::paused);
    command("play");
    EXPECT_EQ(controller->state(), PlayerState::playing);
    command("seek", {{"positionMs", std::int64_t(30'000)}});
    EXPECT_EQ(controller->position(), 30s);
    // The change is relative to the 30 s reached by the seek before it: 30,000 - 10,000 ms gives
    // 20 s. The commands build on each other, so their order matters.
    command("seekRelative", {{"deltaMs", std::int64_t(-10'000)}});
    EXPECT_EQ(controller->position(), 20s);
    command("next");
    EXPECT_TRUE(controller->isCurrentItem(QStringLiteral("b")));
    command("stop");
    EXPECT_FALSE(controller->hasCurrentItem());
    EXPECT_FALSE(session.published()) << "the session is cleared with nothing current";
}

TEST(VoicePlaybackItemTest, LabelsAndTimes)
{
    // Separators become spaces, and the bitrate and the file ending are dropped. One ending alone
    // is removed, so Track.MP3.ogg keeps its inner .MP3.
    EXPECT_EQ(cleanTrackTitle(QStringLiteral("My_Song-320 kbps.mp3")), QStringLiteral("My Song"));
    EXPECT_EQ(cleanTrackTitle(QStringLiteral("Track.MP3.ogg")), QStringLiteral("Track.MP3"));
    EXPECT_EQ(cleanTrackTitle(QStringLiteral("___")), QString());
    EXPECT_EQ(cleanTrackTitle(QStringLiteral("Song [zaycev.net]")), QStringLiteral("Song"));
    VoicePlaybackItem audio;
    // A title made of separators cleans to nothing, so the label falls back to a general name
    // instead of showing an empty line.
    audio.title = QStringLiteral("___");
    EXPECT_EQ(audio.titleLabel(), QStringLiteral("Аудиозапись"));
    EXPECT_EQ(audio.artistLabel(), QStringLiteral("Velmina"));
    EXPECT_EQ(parseDurationLabel(QStringLiteral("1:05")), 65);
    // Minutes and seconds are the accepted form: 1:05 is 65 s, while a label with hours is refused
    // instead of being read in part.
    EXPECT_EQ(parseDurationLabel(QStringLiteral("01:02:03")), std::nullopt);
    EXPECT_EQ(parseDurationLabel(QStringLiteral("ab:cd")), std::nullopt);
    EXPECT_EQ(formatVoiceDurationLabel(65), QStringLiteral("01:05"));
    EXPECT_EQ(formatVoiceDurationLabel(-3), QStringLiteral("00:00"));
    // 400,000 s would be 6666:40, so the label stops at its upper bound of 5999:59. Negative
    // lengths show as 00:00.
    EXPECT_EQ(formatVoiceDurationLabel(400'000), QStringLiteral("5999:59"));
}

TEST_F(VoicePlaybackTest, ATickRebuildsOnlyTheCurrentBubbleAndSpeedRebuildsAll)
{
    int rebuiltA = 0;
    int rebuiltB = 0;
    VoiceMessagePlaybackBuilder a(controller.get(), QStringLiteral("a"), [&rebuiltA] { ++rebuiltA; });
    VoiceMessagePlaybackBuilder b(controller.get(), QStringLiteral("b"), [&rebuiltB] { ++rebuiltB; });
    ASSERT_EQ(start(itemOf("a")), std::nullopt);
    EXPECT_GT(rebuiltA, 0);
    EXPECT_EQ(rebuiltB, 0);
    const int before = rebuiltA;
    // The new position is noticed at the next 200 ms tick, not when it is set. That tick must
    // rebuild bubble a exactly once and leave b alone.
    native.last()->position = 400;
    clock.advance(200ms);
    EXPECT_EQ(rebuiltA, before + 1);
    EXPECT_EQ(a.projection().positionMs, 400);
    EXPECT_EQ(rebuiltB, 0);
    // The speed label is shown in both bubbles, so b is rebuilt although its message is not
    // playing.
    controller->cycleSpeed();
    EXPECT_EQ(rebuiltB, 1);
    EXPECT_EQ(b.projection().speedLabel, QStringLiteral("1.25×"));
    controller->stopAndClear();
    EXPECT_FALSE(a.projection().current);
    // b was not current before the stop either, so nothing it shows has changed and its count
    // stays at 1.
    EXPECT_EQ(rebuiltB, 1);
}

} // namespace
} // namespace velmina::testing
