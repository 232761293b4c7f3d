// Voice notes, audio files, video tiles and their viewer, files, locations
// and the pinned preview: their rules, and the presses that drive them.

#include "platform/app_lifecycle.h"
#include "support/fake_clock.h"
#include "support/stand_in_video_player.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_attachments.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/bubbles/video_viewer_screen.h"
#include "ui/bubbles/voice_waveform.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/pinned_message_media_preview.h"

#include "utils/completion.h"

#include <QtCore/QBuffer>
#include <QtCore/QUrlQuery>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::record;
using velmina::testing::StandInVideoPlayer;

namespace {

// ---- fakes

class ScriptedPlayback final : public VoicePlayback {
public:
    // Each call is logged as one text in call order, and tests compare the whole texts, so the
    // format is part of the contract: "play:id:voice:title:artist" (or "music"), "seek:ms" and
    // "speed".
    QStringList calls;
    VoiceItemState state;
    QString currentId;
    int speed = 0;
    // One state stands for the whole player, and just the row whose id equals currentId sees it.
    // Every other id gets a default state, so with two notes on screen the second still reads as
    // idle while the first plays.
    VoiceItemState itemState(const QString &id) const override
    {
        return id == currentId ? state : VoiceItemState{};
    }
    int speedIndex() const override { return speed; }
    // The item is taken by value so that the coroutine owns its copy and does not depend on the
    // caller's object. The body never suspends. It changes the state before emitting itemChanged,
    // so a listener that reads itemState() from the signal already sees the note playing. An empty
    // result means no error.
    QCoro::Task<std::optional<QString>> playItem(BubbleVoiceItem item) override
    {
        calls << "play:" + item.id + ":" + (item.voice ? "voice" : "music") + ":" + item.title + ":" + item.artist;
        currentId = item.id;
        state.current = true;
        state.playing = true;
        // The length comes from the label: "0:42" gives 42000 ms. A label that yields no duration
        // leaves 0 here.
        state.durationMs = voiceLabelDurationMs(item.durationLabel, false).value_or(0);
        Q_EMIT itemChanged(item.id);
        co_return std::nullopt;
    }
    void seek(qint64 ms) override { calls << QStringLiteral("seek:%1").arg(ms); }
    void cycleSpeed() override
    {
        // The index runs from 0 to 4 and then wraps to 0, so five presses bring the speed back to
        // where it started.
        speed = (speed + 1) % 5;
        calls << "speed";
    }
};

// Stands in for the application behind the bubbles. What these tests look at is recorded
// (openings, links, snacks, playback); the remaining calls do nothing or answer with an empty
// result, so a press that reaches one of them leaves no trace here.
class MediaRecordingActions final : public BubbleActions {
public:
    ScriptedPlayback playback;
    QStringList opened;
    // Empty until a viewer is opened, and empty again if the latest request carried no size, so a
    // test can tell a missing size from a size of 0.
    std::optional<qint64> videoSize; // the size the last video viewer was opened with
    std::vector<QUrl> links;
    QStringList snacks;
    class Links final : public UrlLauncher {
    public:
        // Points at the links list of the enclosing object, which owns it. It has to be set before
        // the first launch(), because launch() writes through it without a check.
        std::vector<QUrl> *into = nullptr;
        bool launch(const QUrl &url, LaunchMode) override
        {
            into->push_back(url);
            return true;
        }
    } launcherRecord;
    // The pointer refers to a member of this very object, so the object has to stay in place: a
    // copy would go on writing its links into the original's list.
    MediaRecordingActions() { launcherRecord.into = &links; }
    QString currentUserId() const override { return QStringLiteral("me"); }
    QCoro::Task<Json> searchGlobal(QString) override { co_return Json::object(); }
    QCoro::Task<Json> openMention(QString) override { co_return Json::object(); }
    void openProfile(const QString &) override {}
    void openChat(const QString &, const QString &) override {}
    void sendText(const QString &, const QString &) override {}
    void openStory(const QString &) override {}
    QCoro::Task<std::optional<QString>> revokeSession(QString) override { co_return std::nullopt; }
    void sendBotCallback(const std::optional<QString> &, const QString &, const QString &, const QString &,
                         const QString &) override
    {
    }
    void copyToClipboard(const QString &) override {}
    void showSnack(const QString &text) override { snacks << text; }
    UrlLauncher &launcher() override { return launcherRecord; }
    // The fixture gives this same object to the renderer, so what a press changes here is what the
    // row then paints.
    VoicePlayback *voicePlayback() override { return &playback; }
    void openVideoViewer(const VideoViewerRequest &r) override
    {
        opened << "video:" + r.mediaSource + ":" + r.fileName;
        videoSize = r.sizeBytes;
    }
    // The ":inline" suffix tells a press that asked for the inline row from a plain one. Tests
    // that do not care which it was compare just the beginning of the text.
    void openMessageMedia(const QString &name, const QString &source, bool inlineRow) override
    {
        opened << "file:" + name + ":" + source + (inlineRow ? ":inline" : "");
    }
};

// Builds a message as it arrives from the server. The duration is a label and not a number, which
// lets a test pass an unreadable one such as "1:xx"; the id also names the file, so "v1" plays
// "/uploads/v1.ogg".
Json voiceNote(const QString &id, const QString &duration, bool withWave = true)
{
    Json m{{"_id", toStd(id)}, {"type", "voice"}, {"fileUrl", "/uploads/" + toStd(id) + ".ogg"},
           {"duration", toStd(duration)}};
    if (withWave)
        m["waveform"] = Json::array({0.2, 0.5, 0.9, 0.4});
    return m;
}

// The interactions keep references to the list, the renderer and the actions, so they are declared
// last and constructed after all three. The list is a child of root, which deletes it.
struct MediaListFixture : ::testing::Test {
    FakeClock clock;
    QWidget root;
    MessageListView *list = new MessageListView(&root);
    BubbleRowRenderer renderer;
    MediaRecordingActions actions;
    BubbleInteractions interactions{*list, renderer, actions};

    // Lays out a private chat in a 500 by 400 window. Index 0 is the newest message. The
    // renderer's rows and the list's rows are filled in one loop because an index must mean the
    // same message in both. The layout is forced at the end so that row rectangles can be read
    // without waiting for a paint.
    void show(const std::vector<Json> &messagesNewestFirst)
    {
        std::vector<BubbleRow> rows;
        std::vector<MessageListRow> listRows;
        for (const Json &message : messagesNewestFirst) {
            BubbleInputs inputs{.message = record(message), .chatType = QStringLiteral("private")};
            listRows.push_back({inputs.message->id, 1});
            rows.push_back({false, {}, inputs});
        }
        renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
        // The renderer reads the same playback object that presses reach through the actions. With
        // two objects a started note would go on being painted as idle.
        renderer.setVoicePlayback(&actions.playback);
        renderer.setRows(std::move(rows));
        interactions.setClock(&clock, true);
        list->setRenderer(&renderer);
        list->setRows(std::move(listRows));
        root.resize(500, 400);
        list->resize(500, 400);
        root.show();
        list->layoutNow();
    }
    // Finds a painted control by its name, in the coordinates that click() expects. The rectangle
    // belongs to the current layout, so a test asks again after a press that may have changed the
    // row.
    QRectF targetOf(int index, const QString &name)
    {
        const QRectF rect = list->rowRect(index);
        for (const auto &target : renderer.hitTargets(index, list->rows()[static_cast<std::size_t>(index)], rect))
            if (target.name == name)
                return target.rect;
        // A missing name is a non-fatal failure, since a function that returns a value cannot use
        // the fatal macros. The test runs on with an empty rectangle whose centre is (0, 0), so
        // any later failure about a click follows from this one.
        ADD_FAILURE() << "no target " << name.toStdString();
        return {};
    }
    // The position is rounded to a whole pixel before it is sent to the viewport. Pending events
    // are then processed once; work that needs more turns of the loop has to be waited for with
    // processEventsUntil.
    void click(QPointF at)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.toPoint());
        QCoreApplication::processEvents();
    }
    // The zoom belongs to the renderer's state of the row, and the pointer is null while that
    // state holds none. Tests fetch it anew for each use and check it for null before the first
    // one.
    const VoiceWaveZoom *zoomOf(const QString &id) { return renderer.stateOf(id).waveZoom.get(); }
};

} // namespace

// ---- the wave

TEST(VoiceWave, BarsNeedFourUnitsEachAndCentreTheGroup)
{
    // One bar takes four units, so a width of 3 has room for none.
    EXPECT_TRUE(voiceWaveBars({0.5}, 0, 3, 18).empty());
    // The width decides the number of bars, not the samples: four units give one bar although two
    // samples are passed.
    const auto one = voiceWaveBars({0.5, 0.7}, 0, 4, 18);
    ASSERT_EQ(one.size(), 1u);
    // The bar itself is 2.25 wide, so centred in 4 units it starts at 0.875.
    EXPECT_NEAR(one[0].rect.left(), (4 - 2.25) / 2, 1e-9);
    // A started unit of four does not count: 7.99 / 4 is 1.99 and still gives one bar.
    EXPECT_EQ(voiceWaveBars({0.5}, 0, 7.99, 18).size(), 1u);
    EXPECT_TRUE(voiceWaveBars({0.5}, 0, 0, 18).empty());
}

TEST(VoiceWave, LevelsAreSmoothedOverThreeSamples)
{
    // Twelve units give three bars, one for each sample. The levels match weights of a quarter, a
    // half and a quarter: the lone peak of 1 keeps 0.5 in its own bar and lends 0.25 to each
    // neighbour. The middle bar is then 3 + 0.5 * 16 = 11 high, where 16 is the height of 19 less
    // the minimum of 3.
    const auto bars = voiceWaveBars({0, 1, 0}, 0, 12, 19);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_DOUBLE_EQ(bars[0].level, 0.25);
    EXPECT_DOUBLE_EQ(bars[1].level, 0.5);
    EXPECT_DOUBLE_EQ(bars[2].level, 0.25);
    // Half of the height above the 3-unit minimum, not all of it.
    EXPECT_DOUBLE_EQ(bars[1].rect.height(), 3 + 0.5 * 16);
}

TEST(VoiceWave, PlayedBarsRoundHalfAway)
{
    // With 41 bars, a progress of 0.5 falls on 20.5 and has to count as 21. Progress outside 0 to
    // 1 is held to the ends: -1 plays no bar and 2 plays all 41.
    const struct {
        double progress;
        int played;
    } cases[] = {{0.5, 21}, {-1, 0}, {2, 41}, {0, 0}, {1, 41}};
    for (const auto &c : cases) {
        // No samples are passed, and the full row of bars is still expected: a note without a
        // waveform has to show its progress too.
        const auto bars = voiceWaveBars({}, c.progress, 41 * 4, 18);
        ASSERT_EQ(bars.size(), 41u);
        EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [](const VoiceWaveBar &b) { return b.played; }), c.played)
            << c.progress;
    }
}

TEST(VoiceWave, ZoomStaysWithinOneToFourAndSpringsBackBelowTheSnap)
{
    FakeClock clock;
    VoiceWaveZoom zoom;
    zoom.beginGesture(0.5, true);
    // A scale of 9 stops at the upper limit of 4, and the scale of 0.01 after it stops at the
    // lower limit of 1.
    zoom.updateGesture(9, 0.5, true);
    EXPECT_DOUBLE_EQ(zoom.zoom(), 4);
    zoom.updateGesture(0.01, 0.5, true);
    EXPECT_DOUBLE_EQ(zoom.zoom(), 1);
    zoom.updateGesture(1.1, 0.5, true);
    // endGesture() just reports whether the zoom lies below the snap; it does not move it. True
    // obliges the caller to run animateTo(1.0), as the next lines do. At 1.1 it is true and at 1.2
    // below it is false, so the threshold lies between the two.
    ASSERT_TRUE(zoom.endGesture());
    int steps = 0;
    zoom.animateTo(1.0, clock, true, [&] { ++steps; });
    EXPECT_TRUE(zoom.animating());
    // One frame in, the zoom must already have moved from 1.1 but not have arrived, which tells a
    // running spring from a jump.
    clock.advance(std::chrono::milliseconds(16));
    EXPECT_GT(zoom.zoom(), 1.0);
    EXPECT_LT(zoom.zoom(), 1.1);
    // A second is ample for the spring to settle. The end value must be exactly 1.0 and not merely
    // close, and the animation must report that it has stopped.
    clock.advance(std::chrono::seconds(1));
    EXPECT_DOUBLE_EQ(zoom.zoom(), 1.0);
    EXPECT_FALSE(zoom.animating());
    EXPECT_GT(steps, 2);
    // Released at 1.2 it stays.
    zoom.beginGesture(0.5, true);
    zoom.updateGesture(1.2, 0.5, true);
    EXPECT_FALSE(zoom.endGesture());
    EXPECT_DOUBLE_EQ(zoom.zoom(), 1.2);
    // The spring never overshoots.
    for (double t = 0; t < 0.5; t += 0.01)
        EXPECT_GE(VoiceWaveZoom::springValue(1.2, 1.0, t), 1.0);
}

TEST(VoiceWave, ZoomedWindowShowsItsSliceAndSeeksInTheWholeRecording)
{
    VoiceWaveZoom zoom;
    zoom.beginGesture(0, true);
    zoom.updateGesture(2, 0, true);
    // At zoom 2 half of the recording is visible, so the window can start no later than 1 - 1/2 =
    // 0.5.
    zoom.setOffset(0.9);
    EXPECT_DOUBLE_EQ(zoom.offset(), 0.5); // read as the largest offset at zoom 2
    const std::vector<double> samples{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    // Starting at 0.5, the window covers the last four of the eight samples. The progress is
    // converted to the window's own scale: (0.75 - 0.5) * 2 = 0.5.
    const VoiceWaveWindow window = zoom.window(samples, 0.75);
    EXPECT_EQ(window.samples, (std::vector<double>{0.5, 0.6, 0.7, 0.8}));
    EXPECT_DOUBLE_EQ(window.progress, 0.5);
    // The way back from a tap to the recording is offset + x / zoom: the right edge gives 0.5 + 1
    // / 2 = 1.0 and the left edge gives 0.5. Leaving out the offset would make a tap on a zoomed
    // wave seek to the wrong place.
    EXPECT_DOUBLE_EQ(zoom.seekFraction(1.0), 1.0);
    EXPECT_DOUBLE_EQ(zoom.seekFraction(0.0), 0.5);
    // An unzoomed wave does not pan under one pointer.
    VoiceWaveZoom flat;
    flat.beginGesture(0.2, false);
    // The pointer moves from 0.2 to 0.9 at scale 1. At zoom 1 the whole recording is visible and
    // there is nowhere to pan to, so the offset has to stay 0.
    flat.updateGesture(1, 0.9, false);
    EXPECT_DOUBLE_EQ(flat.zoom(), 1);
    EXPECT_DOUBLE_EQ(flat.offset(), 0);
}

// ---- players

TEST(VoicePlayers, TimesFollowTheItemAndTheLabel)
{
    const VoiceItemState idle;
    // An idle note shows its label just as it came, and a dash when there is none.
    EXPECT_EQ(voicePlayerTimes(idle, QStringLiteral("0:42")).text, QStringLiteral("0:42"));
    EXPECT_EQ(voicePlayerTimes(idle, QString()).text, QStringLiteral("—"));
    // A note that has just started may not know its length yet. The 0 here is then replaced by the
    // 42 seconds read from the label, so the total does not flash as zero.
    VoiceItemState started{.current = true, .playing = true, .positionMs = 0, .durationMs = 0};
    EXPECT_EQ(voicePlayerTimes(started, QStringLiteral("0:42")).text, QStringLiteral("00:00 / 00:42"));
    // "1:xx": a voice note has no duration (no seeking), an audio file 60 s.
    EXPECT_EQ(voicePlayerTimes(idle, QStringLiteral("1:xx")).durationMs, 0);
    EXPECT_EQ(audioPlayerTimes(idle, QStringLiteral("1:xx")).durationMs, 60'000);
    // An audio file shows position and length even while idle, unlike a voice note; without a
    // label just the position is left.
    EXPECT_EQ(audioPlayerTimes(idle, QStringLiteral("3:25")).text, QStringLiteral("0:00 / 3:25"));
    EXPECT_EQ(audioPlayerTimes(idle, QString()).text, QStringLiteral("0:00"));
    // The two formats have different ceilings. 25 hours are 1500 minutes: the voice clock stops at
    // 1440:00, which is 24 hours, while the other format still shows 1500:00. That one stops at
    // 5999:59, one second short of 100 hours.
    const qint64 hours25 = 25LL * 3600 * 1000;
    EXPECT_EQ(formatVoiceClock(hours25), QStringLiteral("1440:00"));
    EXPECT_EQ(formatDurationMinSec(hours25), QStringLiteral("1500:00"));
    EXPECT_EQ(formatDurationMinSec(100LL * 3600 * 1000), QStringLiteral("5999:59"));
    EXPECT_EQ(voiceSpeedLabel(2), QStringLiteral("1.5×"));
    // An index beyond the list of speeds falls back to normal speed instead of reading past the
    // end.
    EXPECT_EQ(voiceSpeedLabel(9), QStringLiteral("1×"));
}

TEST(VoicePlayers, AudioTitlesComeFromTheFileName)
{
    // The name is split at the first " - ", so further dashes stay in the title. The extension is
    // dropped whatever its case, but ".opus" stays in the title. When nothing is left of the name,
    // as with ".mp3", a general title is used.
    const struct {
        const char *name;
        const char *title;
        const char *artist;
    } cases[] = {{"Artist - Song - Live.MP3", "Song - Live", "Artist"},
                 {"track.opus", "track.opus", ""},
                 {".mp3", "Аудиозапись", ""}};
    for (const auto &c : cases) {
        const AudioTitle t = audioTitleOf(QString::fromUtf8(c.name));
        EXPECT_EQ(t.title, QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(t.artist, QString::fromUtf8(c.artist)) << c.name;
    }
}

TEST(VoicePlayers, AWaveTapStartsANoteThenSeeks)
{
    ScriptedPlayback playback;
    BubbleVoiceItem item{.id = QStringLiteral("v1"), .source = QStringLiteral("/uploads/v1.ogg"),
                           .durationLabel = QStringLiteral("0:40")};
    // The item is not the current one, so it has to be started before the position can be moved. A
    // quarter of 40000 ms is 10000. The title and artist are empty, which is why the log entry
    // ends in two colons.
    auto seeking = seekVoiceItem(playback, item, 0.25, 40'000);
    velmina::testing::runTask(std::move(seeking));
    EXPECT_EQ(playback.calls, (QStringList{"play:v1:voice::", "seek:10000"}));
    // On the current note a tap only moves the position.
    playback.calls.clear();
    // The first call left v1 as the current item of the scripted playback, so a second "play"
    // entry here would mean that a tap restarts the note.
    auto again = seekVoiceItem(playback, item, 0.5, 40'000);
    velmina::testing::runTask(std::move(again));
    EXPECT_EQ(playback.calls, (QStringList{"seek:20000"}));
}

TEST_F(MediaListFixture, PlayButtonStartsTheNoteAndTheSpeedChipCycles)
{
    show({voiceNote(QStringLiteral("v1"), QStringLiteral("0:42"))});
    click(targetOf(0, QStringLiteral("voice-play")).center());
    // The press starts a coroutine, so the call is waited for rather than expected straight after
    // the click.
    ASSERT_TRUE(processEventsUntil([&] { return !actions.playback.calls.isEmpty(); }));
    // The message carries no title, so the row supplies the general one. The player item built in
    // the previous test had none and logged it empty.
    EXPECT_EQ(actions.playback.calls.front(), QStringLiteral("play:v1:voice:Голосовое сообщение:"));
    click(targetOf(0, QStringLiteral("voice-speed")).center());
    EXPECT_EQ(actions.playback.speed, 1);
}

// A screen reader finds the painted controls of media rows as buttons of
// their own: the player, its speed and wave, the video tile; pressing one
// acts as a click there.
TEST_F(MediaListFixture, AScreenReaderNamesThePlayerAndTheVideoTileAndPressesThem)
{
    show({voiceNote(QStringLiteral("v1"), QStringLiteral("0:42")),
          Json{{"_id", "vd1"}, {"type", "video"}, {"fileUrl", "/uploads/clip.mp4"}, {"fileName", "clip.mp4"}}});
    // Collects the names in the order of the parts and skips none, so a position in this list is
    // also the index that pressItemPart() takes. An unknown key gives an empty list, which makes
    // the caller's check fail instead of reading a row that is not there.
    const auto partsOf = [&](const QString &key) {
        QStringList names;
        const std::optional<int> item = list->itemIndexOf(key);
        if (item)
            for (const PaintedItems::ItemPart &part : list->itemParts(*item))
                names << part.name;
        return names;
    };
    const QStringList voice = partsOf(QStringLiteral("v1"));
    for (const char *name : {"Воспроизвести голосовое", "Скорость воспроизведения", "Перемотать голосовое сообщение"})
        EXPECT_TRUE(voice.contains(QString::fromUtf8(name))) << name << ": " << voice.join(u'|').toStdString();
    EXPECT_TRUE(partsOf(QStringLiteral("vd1")).contains(QStringLiteral("Открыть видео")))
        << partsOf(QStringLiteral("vd1")).join(u'|').toStdString();
    const std::optional<int> item = list->itemIndexOf(QStringLiteral("v1"));
    ASSERT_TRUE(item);
    // The button is pressed by its index, without mouse coordinates, and must lead to the same
    // playback call as the click on it in the test above.
    list->pressItemPart(*item, int(voice.indexOf(QStringLiteral("Воспроизвести голосовое"))));
    ASSERT_TRUE(processEventsUntil([&] { return !actions.playback.calls.isEmpty(); }));
    EXPECT_EQ(actions.playback.calls.front(), QStringLiteral("play:v1:voice:Голосовое сообщение:"));
    // Once it plays, the same button pauses, and is named so.
    const QStringList playing = partsOf(QStringLiteral("v1"));
    EXPECT_TRUE(playing.contains(QStringLiteral("Пауза"))) << playing.join(u'|').toStdString();
    EXPECT_FALSE(playing.contains(QStringLiteral("Воспроизвести голосовое")));
}

// A received video tells its size from the message: on its tile and to the
// viewer a tap opens, which shows it under the title.
TEST_F(MediaListFixture, AReceivedVideoTellsItsSizeOnTheTileAndToTheViewer)
{
    // 5'242'880 bytes are 5 * 1024 * 1024, which the tile writes as 5.0 MB.
    show({Json{{"_id", "vd1"},
               {"type", "video"},
               {"fileUrl", "/uploads/clip.mp4"},
               {"fileName", "clip.mp4"},
               {"size", 5'242'880}}});
    const auto layout = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->attachment.video.sizeText, formatAttachmentSize(5'242'880));
    // The viewer has to receive the number of bytes itself, not the formatted text, so that it can
    // write the size in its own place.
    click(targetOf(0, QStringLiteral("video")).center());
    ASSERT_TRUE(processEventsUntil([&] { return !actions.opened.isEmpty(); }));
    EXPECT_TRUE(actions.opened.front().startsWith(u"video:") && actions.opened.front().endsWith(u":clip.mp4"))
        << actions.opened.front().toStdString();
    EXPECT_EQ(actions.videoSize, 5'242'880);
}

// An own photo on its way: the overlay's buttons are named as they stand,
// the pause one as what a press does now.
TEST_F(MediaListFixture, AScreenReaderNamesAnUploadsButtonsAsTheyStand)
{
    struct Case {
        const char *status;
        const char *pause;
    };
    // Both cases use the same message id. Each gets its own revision, so the second does not ask
    // under the same id and revision as the first, whose button had another name.
    quint64 revision = 0;
    for (const Case &c : {Case{"uploading", "Пауза"}, Case{"paused", "Продолжить загрузку"}}) {
        BubbleInputs inputs{.message = record(Json{{"_id", "temp_p1"},
                                                   {"type", "image"},
                                                   {"fileUrl", "/uploads/own.jpg"},
                                                   {"mediaWidth", 800},
                                                   {"mediaHeight", 600}}),
                            .isMine = true,
                            .chatType = QStringLiteral("private")};
        // The state of an upload comes from this entry and not from the message, which is the same
        // in both cases. The pause button also depends on the upload being marked as pausable.
        inputs.uploadEntry = std::make_shared<const Json>(Json{{"status", c.status}, {"progress", 0.4}});
        inputs.uploadPausable = true;
        renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
        renderer.setRows({BubbleRow{false, {}, inputs}});
        QStringList names;
        // The renderer is asked directly with a made-up rectangle; no list or window takes part in
        // this test.
        for (const MessageRowAccessiblePart &part :
             renderer.accessibleParts(0, {inputs.message->id, ++revision}, QRectF(0, 0, 500, 400)))
            names << part.name;
        for (const char *name : {c.pause, "Отменить загрузку"})
            EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << c.status << ": " << names.join(u'|').toStdString();
    }
}

TEST_F(MediaListFixture, CtrlWheelZoomsTheWaveAndAClickSeeks)
{
    show({voiceNote(QStringLiteral("v1"), QStringLiteral("0:40"))});
    const QRectF wave = targetOf(0, QStringLiteral("voice-wave"));
    const QPointF at = wave.center();
    // An angle delta of 120 is one notch of an ordinary wheel. With Ctrl held it zooms the wave,
    // here from 1 to 1.25, instead of scrolling the list.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    ASSERT_NE(zoomOf(QStringLiteral("v1")), nullptr);
    EXPECT_DOUBLE_EQ(zoomOf(QStringLiteral("v1"))->zoom(), 1.25);
    // A click at the right edge of the wave: the note starts, then seeks
    // into the zoomed window's end.
    const QPoint edge = QPointF(wave.right() - 0.5, wave.center().y()).toPoint();
    click(edge);
    // Two entries are awaited because the note is not playing yet: the tap logs "play" first and
    // "seek" after it.
    ASSERT_TRUE(processEventsUntil([&] { return actions.playback.calls.size() >= 2; }));
    EXPECT_TRUE(actions.playback.calls[0].startsWith(QStringLiteral("play:v1")));
    // The fraction along the visible wave goes through the zoom before it is multiplied by the 40
    // seconds. Without that step a zoomed wave would seek as if the whole recording were on
    // screen.
    const double expected =
        zoomOf(QStringLiteral("v1"))->seekFraction((edge.x() - wave.left()) / wave.width()) * 40'000;
    EXPECT_GE(expected, 0.9 * 40'000);
    EXPECT_EQ(actions.playback.calls[1], QStringLiteral("seek:%1").arg(std::llround(expected)));
}

TEST_F(MediaListFixture, NoSeekWithoutADuration)
{
    // The label cannot be read as a time, so the duration is 0 and a fraction of the wave means no
    // position. The tap must not start the note either, hence the empty log.
    show({voiceNote(QStringLiteral("v1"), QStringLiteral("1:xx"))});
    click(targetOf(0, QStringLiteral("voice-wave")).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(actions.playback.calls.isEmpty());
}

// ---- the video tile

TEST(VideoTile, SizeFollowsTheOfferAndThePoster)
{
    // The offered width is cut to at most 420.
    EXPECT_EQ(videoTileSize(500, 0, 0, 0), QSizeF(420, 360));
    EXPECT_EQ(videoTileSize(300, 0, 0, 0).width(), 300);
    EXPECT_EQ(videoTileSize(std::nullopt, 1000, 0, 0).width(), 420);
    // The poster's shape gives the height, within limits. 9:16 at a width of 300 would be 533 high
    // and is cut to 320; at 400 it would be 711 and is cut to 360. The 2:1 poster below would be
    // 150 high and is raised to 176.
    EXPECT_EQ(videoTileSize(300, 0, 9, 16), QSizeF(300, 320));
    EXPECT_EQ(videoTileSize(400, 0, 9, 16), QSizeF(400, 360));
    EXPECT_EQ(videoTileSize(300, 0, 2, 1), QSizeF(300, 176));
    EXPECT_EQ(videoLengthBadge(59'000), QStringLiteral("0:59"));
    EXPECT_EQ(videoLengthBadge(3'600'000), QStringLiteral("1:00:00"));
    // Less than a full second gives no badge at all rather than "0:00".
    EXPECT_EQ(videoLengthBadge(800), std::nullopt);
    // Units change at 1024: 1023 stays in bytes, and 1536 / 1024 gives 1.5 KB.
    EXPECT_EQ(formatAttachmentSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatAttachmentSize(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(formatAttachmentSize(5'242'880), QStringLiteral("5.0 MB"));
    // Unlike the badge on the tile, the player's clock pads the minutes to two digits; from an
    // hour on the hours stand in front.
    EXPECT_EQ(formatPlayerTime(45'000), QStringLiteral("00:45"));
    EXPECT_EQ(formatPlayerTime(7'200'000), QStringLiteral("2:00:00"));
}

namespace {

// The posters hold a reference to the clock and a loader that writes to asked, so both are
// declared before them and outlive them. One entry in asked is one load, which is how the tests
// tell a kept poster from one loaded again.
struct PosterFixture : ::testing::Test {
    FakeClock clock;
    QStringList asked;
    QStringList refusedFiles;
    VideoPosterSource posters{clock,
                              [this](MediaThumbnailRequest request, std::function<bool()>)
                                  -> QCoro::Task<std::optional<MediaThumbnail>> {
                                  asked << request.source;
                                  // The image is encoded as a real PNG, because the poster source
                                  // receives bytes and has to decode them.
                                  QImage image(16, 9, QImage::Format_RGB32);
                                  image.fill(Qt::red);
                                  QByteArray bytes;
                                  QBuffer buffer(&bytes);
                                  buffer.open(QIODevice::WriteOnly);
                                  image.save(&buffer, "PNG");
                                  co_return MediaThumbnail{bytes, 16, 9, 59'000};
                              },
                              {.context = [] { return MediaUrlContext{"https://velmina.test", "https://velmina.test", {}}; },
                               .isOwnFile = [](const QString &path) { return path.startsWith("/app/media/"); }}};
};

} // namespace

TEST_F(PosterFixture, AReSignedAddressKeepsThePoster)
{
    const QString first = QStringLiteral("https://velmina.test/uploads/clip.mp4?e=1&s=aaa");
    // The first call finds nothing, starts the load and returns empty; the poster is there on a
    // later call. known() just looks and starts nothing, which is why the tests poll with it.
    EXPECT_FALSE(posters.poster(first, QStringLiteral("token")));
    ASSERT_TRUE(processEventsUntil([&] { return posters.known(first).has_value(); }));
    // Just e and s differ, so this is the same file under a new signature. If the whole address
    // were the key, each new signature would blank the tile and load the poster again.
    const auto poster = posters.poster(QStringLiteral("https://velmina.test/uploads/clip.mp4?e=2&s=bbb"),
                                       QStringLiteral("token"));
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->durationMs, 59'000);
    EXPECT_EQ(asked.size(), 1);
    // A new token loads again without blanking the tile.
    EXPECT_TRUE(posters.poster(first, QStringLiteral("other")));
    // No events are processed between the call and this check, so the new load has to begin within
    // poster() itself, while the old picture is returned.
    EXPECT_EQ(asked.size(), 2);
}

// A long chat of videos scrolled through: the posters painted least
// lately go past the limit, the one painted again stays.
TEST_F(PosterFixture, OnlyTheLatestPaintedPostersAreKept)
{
    const auto clip = [](int i) { return QStringLiteral("https://velmina.test/uploads/clip%1.mp4").arg(i); };
    // Four more than the limit, so exactly four posters have to go.
    const int count = VideoPosterSource::kMaxPosters + 4;
    for (int i = 0; i < count; ++i) {
        // Time moves by a millisecond for each clip so that no two are painted at the same moment;
        // with equal times it would be undecided which one is the oldest.
        clock.advance(std::chrono::milliseconds(1));
        posters.poster(clip(i), QStringLiteral("token"));
        if (i == 10) {
            // Clip 0 has to be loaded before it is painted again and again below.
            ASSERT_TRUE(processEventsUntil([&] { return posters.known(clip(0)).has_value(); }));
        }
        if (i > 10) // the first, painted again all along
            posters.poster(clip(0), QStringLiteral("token"));
    }
    ASSERT_TRUE(processEventsUntil([&] { return posters.known(clip(count - 1)).has_value(); }));
    EXPECT_TRUE(posters.known(clip(0))) << "painted lately";
    int kept = 0;
    // Counting with known() does not paint or load anything, so the count changes neither the
    // order nor the number of loads checked at the end.
    for (int i = 0; i < count; ++i)
        kept += posters.known(clip(i)).has_value() ? 1 : 0;
    EXPECT_EQ(kept, VideoPosterSource::kMaxPosters);
    // Clip 1 has gone longest without being painted, since clip 0 was painted all along. Asking
    // for it again is one more load, hence count + 1.
    EXPECT_FALSE(posters.known(clip(1)));
    EXPECT_FALSE(posters.poster(clip(1), QStringLiteral("token"))) << "asked for again";
    EXPECT_EQ(asked.size(), count + 1);
}

TEST_F(PosterFixture, AWireLocalPathIsNeverRead)
{
    // A file address is read just when isOwnFile accepts its path, and a web address on a foreign
    // host is refused as well. Both return empty like a poster still loading, so the check is on
    // asked, after events had a chance to run.
    EXPECT_FALSE(posters.poster(QStringLiteral("file:///home/user/secret.mp4"), {}));
    EXPECT_FALSE(posters.poster(QStringLiteral("http://elsewhere.test/a.mp4"), {}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(posters.poster(QStringLiteral("file:///app/media/own.mp4"), {}));
    ASSERT_TRUE(processEventsUntil([&] { return !asked.isEmpty(); }));
    // The loader receives the plain path, without the file scheme.
    EXPECT_EQ(asked, QStringList{"/app/media/own.mp4"});
}

TEST(MessageMediaSources, AWireLocalFilePathIsNeverFollowed)
{
    // Both fields come from the other side of the chat and name a file on this machine. Neither
    // may become a source: the address is empty, and the pinned preview treats the message as
    // having no media.
    const MessagePtr peer = record(Json{{"_id", "p1"}, {"type", "video"}, {"localFilePath", "/etc/passwd"},
                                        {"fileUrl", "file:///etc/passwd"}});
    EXPECT_TRUE(messageMediaSource(*peer).isEmpty());
    EXPECT_FALSE(PinnedMessageMediaDescriptor::fromMessage(peer.get()).isLocal);
    EXPECT_EQ(PinnedMessageMediaDescriptor::fromMessage(peer.get()).kind, PinnedMessageMediaKind::none);
}

// ---- the viewer

namespace {

// The players are made inside the session by a hook, so a test cannot prepare one beforehand. It
// sets the behaviour by path in the static table instead, and the openings of all players gather
// in one static list. Statics outlive a test, so ViewerFixture clears both.
class ScriptedPlayer final : public StandInVideoPlayer {
public:
    // What each path does when opened: "ok", "silent" (never ready), "fail".
    static inline QHash<QString, QString> behaviour;
    static inline QStringList opened;
    QString path;
    ScriptedPlayer() : StandInVideoPlayer(45'000) {}
    // The outcome is reported before this call returns. A path that is not in the table is "ok";
    // "silent" calls neither ready() nor fail(), which leaves the session to its own timeout.
    void setSource(const QString &p) override
    {
        path = p;
        opened << p;
        const QString b = behaviour.value(p, QStringLiteral("ok"));
        if (b == u"ok")
            ready();
        else if (b == u"fail")
            fail(QStringLiteral("cannot"));
    }
    // Fails a player that has already opened, as opposed to "fail", which refuses the source at
    // once.
    void breakDown() { fail(QStringLiteral("decoder")); }
};

struct ViewerFixture : ::testing::Test {
    FakeClock clock;
    std::optional<QString> cached;
    int downloads = 0;
    QStringList removed;
    std::vector<ScriptedPlayer *> players;
    std::function<void(qint64, qint64)> lastProgress;
    // Holds the download open until the test completes it with a path, so a test decides what
    // happens while the video is on its way.
    std::shared_ptr<Completion<QString>> pendingDownload;

    ViewerFixture()
    {
        ScriptedPlayer::behaviour.clear();
        ScriptedPlayer::opened.clear();
    }
    // The callbacks capture the fixture, so sessions and pages must not outlive it; they are made
    // inside the test bodies. The cached copy is looked up when the callback runs, so a test sets
    // it before opening the viewer.
    VideoViewerHooks hooks()
    {
        VideoViewerHooks h;
        h.clock = &clock;
        h.makePlayer = [this] {
            auto player = std::make_unique<ScriptedPlayer>();
            players.push_back(player.get());
            return std::unique_ptr<VideoPlayer>(std::move(player));
        };
        h.isOwnFile = [](const QString &path) { return path.startsWith("/app/media/"); };
        // A server path gets the host in front, and anything else passes unchanged, so a file
        // address reaches the isOwnFile check as it came.
        h.resolve = [](const QString &source) {
            return source.startsWith('/') ? QStringLiteral("https://velmina.test") + source : source;
        };
        h.cachedCopy = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return cached; };
        h.downloadForPlayback = [this](QString, QString, CancelTokenPtr,
                                       std::function<void(qint64, qint64)> progress) -> QCoro::Task<QString> {
            ++downloads;
            lastProgress = progress;
            // Each download gets a new completion, and the waiting code resumes on a later turn of
            // the event loop, not inside complete(). Tests therefore process events after
            // completing it. The counter above goes up in the same uninterrupted stretch, so a
            // test that sees it from the event loop finds the completion too.
            pendingDownload = std::make_shared<Completion<QString>>(CompletionResume::NextTurn);
            auto waiting = pendingDownload->wait();
            co_return co_await std::move(waiting);
        };
        h.removeFile = [this](const QString &path) { removed << path; };
        return h;
    }
    std::unique_ptr<VideoViewerSession> open(const QString &source)
    {
        auto session = std::make_unique<VideoViewerSession>(
            VideoViewerRequest{QStringLiteral("c1"), QStringLiteral("Boris"), source, QStringLiteral("clip.mp4"), 1536},
            hooks());
        // Loading begins in init(), not in the constructor.
        session->init();
        return session;
    }
};

} // namespace

TEST_F(ViewerFixture, TheCachedCopyOpensWithoutARequest)
{
    cached = QStringLiteral("/cache/clip.mp4");
    auto session = open(QStringLiteral("/uploads/clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return session->player() != nullptr; }));
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(ScriptedPlayer::opened, QStringList{"/cache/clip.mp4"});
    EXPECT_FALSE(session->isPlaying()); // it opens paused
    EXPECT_TRUE(session->controlsVisible());
}

TEST_F(ViewerFixture, ACachedCopyNotStartedIn18sFallsBackToTheDownload)
{
    cached = QStringLiteral("/cache/clip.mp4");
    ScriptedPlayer::behaviour["/cache/clip.mp4"] = "silent";
    auto session = open(QStringLiteral("/uploads/clip.mp4"));
    // A silent player does not become ready, so the wait is for its source to be set and not for
    // the session to have a player.
    ASSERT_TRUE(processEventsUntil([&] { return ScriptedPlayer::opened.size() == 1; }));
    // Events are processed at 17 seconds as well, so that a fallback that came too early would
    // show up in the count.
    clock.advance(std::chrono::seconds(17));
    QCoreApplication::processEvents();
    EXPECT_EQ(downloads, 0);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return downloads == 1; }));
    EXPECT_EQ(session->statusText(), QStringLiteral("Загрузка видео для воспроизведения…"));
    // The callback kept by the hook plays the part of the network: 30 of 100 bytes make 0.3.
    lastProgress(30, 100);
    EXPECT_EQ(session->downloadProgress(), 0.3);
    pendingDownload->complete(QStringLiteral("/tmp/playback_clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return session->player() != nullptr; }));
    EXPECT_EQ(ScriptedPlayer::opened.back(), QStringLiteral("/tmp/playback_clip.mp4"));
    // Closing the page deletes the playback copy.
    session->close();
    EXPECT_EQ(removed, QStringList{"/tmp/playback_clip.mp4"});
}

// Closed while its playback copy still downloads: the copy that arrives
// afterwards is deleted and never opened.
TEST_F(ViewerFixture, ClosingMidDownloadDeletesTheVideo)
{
    auto session = open(QStringLiteral("/uploads/clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return downloads == 1 && pendingDownload; }));
    // The session is closed while its download is still pending. The fixture shares the
    // completion, so it can still deliver a path to the closed session, which then has to clean up
    // after itself.
    session->close();
    pendingDownload->complete(QStringLiteral("/tmp/late_clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return removed.contains(QStringLiteral("/tmp/late_clip.mp4")); }));
    EXPECT_FALSE(ScriptedPlayer::opened.contains(QStringLiteral("/tmp/late_clip.mp4")));
    EXPECT_FALSE(session->player());
}

TEST_F(ViewerFixture, ASecondPlayerErrorShowsThePlaybackError)
{
    cached = QStringLiteral("/cache/clip.mp4");
    auto session = open(QStringLiteral("/uploads/clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return session->player() != nullptr; }));
    // The first error, here in the cached copy, is not shown; it leads to one download instead.
    static_cast<ScriptedPlayer *>(session->player())->breakDown();
    ASSERT_TRUE(processEventsUntil([&] { return downloads == 1; }));
    pendingDownload->complete(QStringLiteral("/tmp/playback_clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return session->player() != nullptr; }));
    // The downloaded copy fails too. Now the error is final: a second download would risk an
    // endless loop, so the count has to stay at 1.
    static_cast<ScriptedPlayer *>(session->player())->breakDown();
    EXPECT_EQ(session->error(), QStringLiteral("Ошибка воспроизведения"));
    EXPECT_EQ(downloads, 1);
}

TEST_F(ViewerFixture, HidingTheAppPausesAndComingBackResumesOnlyWhatPlayed)
{
    // A file of the app's own is opened from its place, without looking for a copy or downloading
    // one.
    auto session = open(QStringLiteral("file:///app/media/own.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return session->player() != nullptr; }));
    EXPECT_EQ(downloads, 0);
    session->togglePlay();
    EXPECT_TRUE(session->isPlaying());
    clock.advance(VideoViewerSession::kHideAfterPlay);
    EXPECT_FALSE(session->controlsVisible());
    // Going inactive pauses a playing video and notes that it was playing, and coming back uses
    // that note. After the second togglePlay() the person has paused it, so the same round trip
    // must leave it paused.
    session->setApplicationActive(false);
    EXPECT_FALSE(session->isPlaying());
    session->setApplicationActive(true);
    EXPECT_TRUE(session->isPlaying());
    session->togglePlay();
    session->setApplicationActive(false);
    session->setApplicationActive(true);
    EXPECT_FALSE(session->isPlaying());
}

TEST_F(ViewerFixture, ThePageFollowsTheWindowsLifecycleOnceAndResumesOnlyWhatPlayed)
{
    using S = LifecycleState;
    // The third case matters most: the first step already pauses the video, so at the second it is
    // no longer playing. Noting the state afresh at each step would overwrite the note and the
    // video would not resume.
    const struct {
        const char *name;
        bool playing;
        std::vector<S> steps;
        bool playsAfter;
    } cases[] = {
        {"hidden then back", true, {S::hidden, S::resumed}, true},
        {"inactive then back", true, {S::inactive, S::resumed}, true},
        {"inactive, hidden, back keeps the note", true, {S::inactive, S::hidden, S::resumed}, true},
        {"still hidden", true, {S::hidden}, false},
        {"paused by the person", false, {S::hidden, S::resumed}, false},
        {"paused by the person, inactive then hidden", false, {S::inactive, S::hidden, S::resumed}, false},
    };
    for (const auto &c : cases) {
        // Each case has its own host, so neither the lifecycle nor a noted state carries over to
        // the next.
        QWidget host;
        // The page is given no pointer to the lifecycle; the two are linked just by the common
        // parent, so this object is put there before the page is made.
        auto *lifecycle = new ManualAppLifecycle(S::resumed, &host);
        auto *page = new VideoViewerScreen(
            VideoViewerRequest{QStringLiteral("c1"), {}, QStringLiteral("file:///app/media/own.mp4"),
                               QStringLiteral("clip.mp4"), 1536},
            hooks(), &host);
        host.resize(400, 700);
        page->resize(400, 700);
        host.show();
        ASSERT_TRUE(processEventsUntil([&] { return page->session().player() != nullptr; })) << c.name;
        if (c.playing)
            page->session().togglePlay();
        ASSERT_EQ(page->session().isPlaying(), c.playing) << c.name;
        for (const S step : c.steps)
            lifecycle->set(step);
        EXPECT_EQ(page->session().isPlaying(), c.playsAfter) << c.name;
    }
}

TEST_F(ViewerFixture, AVideoStillLoadingIgnoresTheLifecycle)
{
    QWidget host;
    auto *lifecycle = new ManualAppLifecycle(LifecycleState::resumed, &host);
    auto *page = new VideoViewerScreen(
        VideoViewerRequest{QStringLiteral("c1"), {}, QStringLiteral("/uploads/clip.mp4"), QStringLiteral("clip.mp4"), 1536},
        hooks(), &host);
    host.resize(400, 700);
    page->resize(400, 700);
    host.show();
    ASSERT_TRUE(processEventsUntil([&] { return downloads == 1; }));
    lifecycle->set(LifecycleState::hidden);
    lifecycle->set(LifecycleState::resumed);
    EXPECT_TRUE(page->session().loading());
    EXPECT_EQ(page->session().player(), nullptr);
    // The app is hidden again so that the video becomes ready while nobody is looking at it.
    lifecycle->set(LifecycleState::hidden);
    pendingDownload->complete(QStringLiteral("/tmp/playback_clip.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return page->session().player() != nullptr; }));
    // Nothing was noted while it loaded: coming back starts nothing.
    lifecycle->set(LifecycleState::resumed);
    EXPECT_FALSE(page->session().isPlaying());
}

TEST_F(ViewerFixture, AFileNotOfTheAppsOwnIsNeverOpened)
{
    auto session = open(QStringLiteral("file:///home/user/elsewhere.mp4"));
    // The refusal ends the loading with an error text. Neither a player nor a download may have
    // been tried on the way.
    ASSERT_TRUE(processEventsUntil([&] { return !session->loading(); }));
    EXPECT_EQ(session->error(), QStringLiteral("Неверный URL видео"));
    EXPECT_TRUE(ScriptedPlayer::opened.isEmpty());
    EXPECT_EQ(downloads, 0);
}

TEST_F(ViewerFixture, TheCentreButtonPlaysOnThePage)
{
    cached = QStringLiteral("/cache/clip.mp4");
    QWidget host;
    auto *page = new VideoViewerScreen(
        VideoViewerRequest{QStringLiteral("c1"), {}, QStringLiteral("/uploads/clip.mp4"), QStringLiteral("clip.mp4"),
                           1536},
        hooks(), &host);
    host.resize(400, 700);
    page->resize(400, 700);
    host.show();
    ASSERT_TRUE(processEventsUntil([&] { return page->session().player() != nullptr; }));
    // The position is taken from the page, so the test does not depend on where the layout puts
    // the button.
    QTest::mouseClick(page, Qt::LeftButton, {}, page->centreButton().center().toPoint());
    EXPECT_TRUE(page->session().isPlaying());
    clock.advance(VideoViewerSession::kHideAfterPlay);
    EXPECT_FALSE(page->session().controlsVisible());
    // A tap on the video shows the controls again; they hide after 3 s.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(page->session().controlsVisible());
    clock.advance(VideoViewerSession::kHideAfterShow);
    EXPECT_FALSE(page->session().controlsVisible());
}

// ---- files, locations, the pinned preview

TEST(FileCards, TypeIconsByExtension)
{
    using K = FileTypeIconKind;
    // The last extension decides, so "backup.tar.gz" goes by "gz". Case does not matter, a query
    // after the name is cut off, and a name without an extension or with just a trailing dot gets
    // the generic icon.
    const struct {
        const char *name;
        K kind;
    } cases[] = {{"photo.JPG", K::photo},      {"clip.webm", K::video},     {"song.m4a", K::music},
                 {"REPORT.PDF?x=1", K::document}, {"sheet.csv", K::spreadsheet}, {"deck.odp", K::presentation},
                 {"backup.tar.gz", K::archive}, {"app.xapk", K::appPackage}, {"setup.exe", K::program},
                 {"notes.md", K::text},         {"README", K::generic},      {"trailing.", K::generic}};
    for (const auto &c : cases)
        EXPECT_EQ(fileTypeIconKind(QString::fromUtf8(c.name)), c.kind) << c.name;
}

TEST(FileCards, ShownNamesLoseBidiAndControlCharacters)
{
    // U+202E reverses the text after it, so this name would be drawn as "invoiceexe.pdf" while the
    // file is a program. Once the character is removed, the name shows its real ending and matches
    // the icon.
    const QString disguised = QStringLiteral("invoice\u202Efdp.exe");
    EXPECT_EQ(displayedFileName(disguised), QStringLiteral("invoicefdp.exe"));
    EXPECT_EQ(fileTypeIconKind(displayedFileName(disguised)), FileTypeIconKind::program);
    EXPECT_EQ(displayedFileName(QStringLiteral("a\tb\u2067c")), QStringLiteral("abc"));
    // A zero-width space after the underscore gives a long name a place to wrap. The shown name
    // therefore differs from the real one and must not be used to find the file.
    EXPECT_EQ(displayedFileName(QStringLiteral("my_file.txt")), QStringLiteral("my_\u200Bfile.txt"));
}

TEST(LocationCards, CoordinatesAreFiniteDecimalsAndTheQueryIsEncoded)
{
    // Coordinates may arrive as text or as numbers. The card shows five decimals, while the map
    // query keeps the digits as they came.
    const Json place{{"lat", "55.7558"}, {"lng", "37.6173"}};
    const auto look = locationLook(&place);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->coordinates, QStringLiteral("55.75580, 37.61730"));
    ASSERT_TRUE(look->mapUrl);
    EXPECT_EQ(QUrlQuery(*look->mapUrl).queryItemValue(QStringLiteral("query")), QStringLiteral("55.7558,37.6173"));
    EXPECT_EQ(look->mapUrl->host(), QStringLiteral("www.google.com"));
    EXPECT_EQ(look->mapUrl->path(), QStringLiteral("/maps/search/"));
    EXPECT_EQ(look->address, QStringLiteral("Неизвестный адрес"));
    // Common number parsers accept some of these, such as "nan", "inf", a hexadecimal number or
    // the leading digits of "12abc". The whole text has to be a finite decimal, or there is no
    // card at all.
    for (const char *bad : {"nan", "inf", "-Infinity", "0x1A", "55.7&query=evil", "12abc", ""}) {
        const Json location{{"lat", bad}, {"lng", "37.6173"}};
        EXPECT_FALSE(locationLook(&location)) << bad;
    }
    // A text that tries to add to the query stays inside the one value.
    const QUrl encoded = mapSearchUrl(QStringLiteral("1&api=2"), QStringLiteral("3"));
    EXPECT_EQ(QUrlQuery(encoded).queryItemValue(QStringLiteral("api")), QStringLiteral("1"));
    // A missing coordinate reads as 0 on the card but opens nothing.
    const Json half{{"lat", 10.5}};
    const auto partial = locationLook(&half);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->coordinates, QStringLiteral("10.50000, 0.00000"));
    EXPECT_FALSE(partial->mapUrl);
}

// The rows are newest first, so the location is row 0 and the file row 1. Here the coordinates are
// numbers, and the query must come out the same as for the texts in the test above.
TEST_F(MediaListFixture, FileAndLocationCardsHandOff)
{
    show({Json{{"_id", "l1"}, {"type", "location"}, {"location", {{"lat", 55.7558}, {"lng", 37.6173}}}},
          Json{{"_id", "f1"}, {"type", "file"}, {"fileUrl", "/uploads/report.pdf"}, {"fileName", "report.pdf"},
               {"size", 1536}}});
    click(targetOf(1, QStringLiteral("file")).center());
    ASSERT_EQ(actions.opened.size(), 1);
    EXPECT_TRUE(actions.opened[0].startsWith(QStringLiteral("file:report.pdf:/uploads/report.pdf"))) << actions.opened[0].toStdString();
    click(targetOf(0, QStringLiteral("location")).center());
    ASSERT_EQ(actions.links.size(), 1u);
    EXPECT_EQ(QUrlQuery(actions.links[0]).queryItemValue(QStringLiteral("query")), QStringLiteral("55.7558,37.6173"));
}

TEST(PinnedPreview, DescriptorsByKindAndExtension)
{
    using K = PinnedMessageMediaKind;
    // A sticker can be a video or an image, and its extension tells which. The same goes for an
    // unknown type, whatever the case of the extension. An image without an address has nothing to
    // show and counts as none.
    const struct {
        Json message;
        K kind;
    } cases[] = {
        {Json{{"_id", "1"}, {"type", "sticker"}, {"fileUrl", "https://velmina.test/s/a.webm"}}, K::video},
        {Json{{"_id", "2"}, {"type", "sticker"}, {"fileUrl", "https://velmina.test/s/a.webp"}}, K::image},
        {Json{{"_id", "3"}, {"type", "image"}}, K::none},
        {Json{{"_id", "4"}, {"type", "other"}, {"fileUrl", "https://velmina.test/u/A.HEIC"}}, K::image},
        {Json{{"_id", "5"}, {"type", "other"}, {"fileUrl", "https://velmina.test/u/a.txt"}}, K::none},
        {Json{{"_id", "6"}, {"type", "voice"}, {"fileUrl", "https://velmina.test/u/a.ogg"}}, K::voice},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PinnedMessageMediaDescriptor::fromMessage(record(c.message).get()).kind, c.kind)
            << c.message.dump();
    // The message is destroyed at the end of this statement, so the descriptor has to hold its own
    // values and no pointer into it. The label below is the file name without the query.
    const auto file = PinnedMessageMediaDescriptor::fromMessage(
        record(Json{{"_id", "7"}, {"type", "file"}, {"fileUrl", "https://velmina.test/uploads/doc.pdf?e=1"}}).get());
    EXPECT_EQ(pinnedMediaLabel(file), QStringLiteral("Файл doc.pdf"));
}

// ---- screens

#include "theme/media_settings.h"
#include "theme/theme_controller.h"

#include <QtWidgets/QVBoxLayout>

namespace {

// A window with the theme and settings objects that the widgets below it use. Both are children of
// root and go with it.
struct MediaThemedRoot {
    QWidget root;
    explicit MediaThemedRoot(const QString &key)
    {
        auto *media = new MediaSettings(&root);
        // With motion reduced, a picture does not catch a widget halfway through an animation.
        media->setReducedMotion(true);
        auto *theme = new ThemeController(&root);
        theme->setThemeKey(key);
        root.setAutoFillBackground(true);
        QPalette palette = root.palette();
        // The colour is read after the theme key has been set; before that it would belong to
        // another theme.
        palette.setColor(QPalette::Window, VelminaColors::of(&root).bgBody);
        root.setPalette(palette);
    }
};

} // namespace

// Voice notes own and other (idle, playing at 0.5 with 1.5×, paused, unread),
// an audio file, a video tile, a file with its caption and a location, at
// 400 and 1200, light and dark.
TEST(MediaBubbleScreens, Gallery)
{
    // Newest first, so the location ends up at the bottom. The sender decides whether a row is own
    // or other. v4 has no readBy, which makes it the unread own note, and no waveform either.
    const std::vector<Json> samples = {
        Json{{"_id", "l1"}, {"type", "location"}, {"sender", {{"_id", "u2"}}},
             {"location", {{"lat", 55.7558}, {"lng", 37.6173}, {"address", "Москва, Красная площадь"}}}},
        Json{{"_id", "f1"}, {"type", "file"}, {"sender", {{"_id", "me"}}}, {"fileUrl", "/uploads/report.pdf"},
             {"fileName", "report_2024_final_v2.pdf"}, {"size", 1536}, {"content", "Отчёт за год, посмотри раздел 3"}},
        Json{{"_id", "c1"}, {"type", "video"}, {"sender", {{"_id", "u2"}}}, {"fileUrl", "/uploads/clip.mp4"},
             {"size", 5242880}},
        Json{{"_id", "a1"}, {"type", "file"}, {"sender", {{"_id", "u2"}}}, {"fileUrl", "/uploads/song.mp3"},
             {"fileName", "Artist - Song - Live.mp3"}, {"duration", "3:25"}},
        Json{{"_id", "v4"}, {"type", "voice"}, {"sender", {{"_id", "me"}}}, {"fileUrl", "/uploads/v4.ogg"},
             {"duration", "0:12"}},
        Json{{"_id", "v3"}, {"type", "voice"}, {"sender", {{"_id", "u2"}}}, {"fileUrl", "/uploads/v3.ogg"},
             {"duration", "0:42"}, {"waveform", Json::array({0.1, 0.4, 0.8, 0.6, 0.3, 0.9, 0.5, 0.2, 0.7, 0.4})}},
        Json{{"_id", "v2"}, {"type", "voice"}, {"sender", {{"_id", "me"}}}, {"fileUrl", "/uploads/v2.ogg"},
             {"duration", "0:42"}, {"readBy", Json::array({"u2"})},
             {"waveform", Json::array({0.2, 0.5, 0.9, 0.4, 0.6, 0.8, 0.3, 0.7})}},
    };
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // A new window, playback and renderer for each of the four combinations, so nothing
            // laid out in one theme or width is reused in another.
            MediaThemedRoot themed(key);
            ScriptedPlayback playback;
            playback.currentId = QStringLiteral("v2");
            // 21 of 42 seconds put the played part of v2 at exactly half, and speed index 2 is
            // 1.5×.
            playback.state = {.current = true, .playing = true, .positionMs = 21'000, .durationMs = 42'000};
            playback.speed = 2;
            BubbleRowRenderer renderer;
            auto *box = new QVBoxLayout(&themed.root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *list = new MessageListView(&themed.root);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            box->addWidget(list);
            const ThemedBubbleLook look = themedBubbleLook(&themed.root);
            BubbleEnvironment env;
            env.colors = look.colors;
            env.isDark = look.isDark;
            env.currentUserId = QStringLiteral("me");
            renderer.setEnvironment(env, look.font);
            renderer.setVoicePlayback(&playback);
            std::vector<BubbleRow> rows;
            std::vector<MessageListRow> listRows;
            for (const Json &sample : samples) {
                const MessagePtr message = record(sample);
                // Reads the keys directly, so each sample has to carry a sender with an id.
                const bool mine = sample["sender"]["_id"] == "me";
                rows.push_back({false, {}, BubbleInputs{.message = message, .isMine = mine,
                                                        .chatType = QStringLiteral("private")}});
                listRows.push_back({message->id, 1});
            }
            renderer.setRows(std::move(rows));
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            themed.root.resize(width, 1250);
            themed.root.show();
            list->layoutNow();
            QCoreApplication::processEvents();
            const QString path = velmina::testing::saveScreenshot(
                &themed.root, QStringLiteral("media_bubbles_%1_%2").arg(width).arg(key));
            EXPECT_FALSE(path.isEmpty());
        }
    }
}

// The viewer while its playback copy downloads (30 %), opened and paused,
// and after the player's second error, at 400 and 1200, light and dark.
TEST_F(ViewerFixture, ScreensLoadingPausedAndFailed)
{
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // Opens a fresh page, lets reach() bring it to the wanted state and takes the picture.
            // A failed assertion inside leaves just this function, so the remaining pictures are
            // still taken.
            const auto shoot = [&](const QString &state, auto &&reach) {
                // The waits below test for a download having begun. Values left over from the
                // previous picture would satisfy them at once, before this page had started
                // anything.
                pendingDownload.reset();
                lastProgress = {};
                downloads = 0;
                MediaThemedRoot themed(key);
                auto *page = new VideoViewerScreen(VideoViewerRequest{QStringLiteral("c1"), QStringLiteral("Boris"),
                                                                      QStringLiteral("/uploads/clip.mp4"),
                                                                      QStringLiteral("clip.mp4"), 1536},
                                                   hooks(), &themed.root);
                themed.root.resize(width, 700);
                page->resize(width, 700);
                themed.root.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&themed.root));
                reach(*page);
                page->update();
                QCoreApplication::processEvents();
                EXPECT_FALSE(velmina::testing::saveScreenshot(
                                 &themed.root, QStringLiteral("video_viewer_%1_%2_%3").arg(state).arg(width).arg(key))
                                 .isEmpty());
            };
            // The previous round of the loop left a cached copy behind; with it the page would
            // open the video and not show the download.
            cached.reset();
            shoot(QStringLiteral("loading"), [&](VideoViewerScreen &page) {
                ASSERT_TRUE(processEventsUntil([&] { return downloads > 0 && lastProgress; }));
                lastProgress(30, 100);
                EXPECT_TRUE(page.session().loading());
            });
            cached = QStringLiteral("/cache/clip.mp4");
            shoot(QStringLiteral("paused"), [&](VideoViewerScreen &page) {
                ASSERT_TRUE(processEventsUntil([&] { return page.session().player() != nullptr; }));
                EXPECT_FALSE(page.session().isPlaying());
            });
            // The cached copy has to fail first and its download after it, because the first error
            // leads just to another attempt. The completion is awaited before it is used, since
            // the download starts on a later turn.
            shoot(QStringLiteral("error"), [&](VideoViewerScreen &page) {
                ASSERT_TRUE(processEventsUntil([&] { return page.session().player() != nullptr; }));
                static_cast<ScriptedPlayer *>(page.session().player())->breakDown();
                ASSERT_TRUE(processEventsUntil([&] { return pendingDownload != nullptr; }));
                pendingDownload->complete(QStringLiteral("/tmp/playback_clip.mp4"));
                ASSERT_TRUE(processEventsUntil([&] { return page.session().player() != nullptr; }));
                static_cast<ScriptedPlayer *>(page.session().player())->breakDown();
                EXPECT_EQ(page.session().error(), QStringLiteral("Ошибка воспроизведения"));
            });
        }
    }
}

TEST(PinnedPreview, AVideosFirstFrameIsAskedOncePerFile)
{
    QStringList asked;
    // Counts the requests and answers with a real PNG, because hasPoster() needs bytes that can be
    // decoded.
    PinnedMessageMediaPreview preview(nullptr, [&](QString source, bool local) -> QCoro::Task<std::optional<QByteArray>> {
        asked << source + (local ? ":local" : "");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        co_return bytes;
    });
    const MessagePtr video = record(Json{{"_id", "p1"}, {"type", "video"}, {"fileUrl", "/uploads/a.mp4"}});
    preview.setMessage(video.get());
    ASSERT_TRUE(processEventsUntil([&] { return preview.hasPoster(); }));
    EXPECT_EQ(preview.size(), QSize(28, 28));
    // The same file again (a rebuilt header, a new map) asks nothing more.
    const MessagePtr again = record(Json{{"_id", "p1"}, {"type", "video"}, {"fileUrl", "/uploads/a.mp4"}, {"content", "x"}});
    // The poster must still be there straight after the call, with no events processed, so the
    // header does not blink when it is rebuilt.
    preview.setMessage(again.get());
    EXPECT_TRUE(preview.hasPoster());
    EXPECT_EQ(asked, QStringList{"/uploads/a.mp4"});
    // Without a message the preview drops its poster and shrinks to nothing, so it takes no room
    // in the header.
    preview.setMessage(nullptr);
    EXPECT_EQ(preview.size(), QSize(0, 0));
    EXPECT_FALSE(preview.hasPoster());
}

TEST(MediaPaths, NameExtensionAndVideoOfAddressesAndLocalPaths)
{
    struct Case {
        const char *text;
        const char *extension;
        const char *name;
        bool video;
    };
    // Names end at a slash or a backslash, and a query is cut off. The extension is what follows
    // the last dot in lower case, so "/folder.d/file" gives "d/file", which is no video. In a web
    // address just the path counts, not the dots of the host.
    const Case cases[] = {
        {"https://cdn.example/v/CLIP.MP4?x=1", "mp4", "CLIP.MP4", true},
        {"CLIP.MP4?x=1", "mp4", "CLIP.MP4", true},
        {"C:\\a\\b.mov", "mov", "b.mov", true},
        {"C:/a/b.jpg", "jpg", "b.jpg", false},
        {"\\\\server\\share\\clip.webm", "webm", "clip.webm", true},
        {"file:///home/me/v.m4v", "m4v", "v.m4v", true},
        {"photo.", "", "photo.", false},
        {"noextension", "", "noextension", false},
        {"/folder.d/file", "d/file", "file", false},
        {"https://cdn.example/dir/", "", "", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(fileExtensionOf(text), QString::fromUtf8(c.extension)) << c.text;
        EXPECT_EQ(fileNameOfPath(text), QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(isVideoMedia(text), c.video) << c.text;
    }
}
