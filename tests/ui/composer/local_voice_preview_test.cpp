// The preview a recorded voice note plays in before it is sent: one load
// however quickly it is tapped, pause and play without a reload, the slider
// that cannot seek before the length is known, the stop of the shared
// player first, and the text that stands in for a file that will not play.

#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#include "support/test_support.h"

#include "services/audio_player.h"
#include "ui/composer/local_voice_preview.h"
#include "ui/playback/playback_glyphs.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The clock, the audio and the folder come before the preview, so they outlive the player that
// uses them. dir must also precede path, whose initializer calls it.
class LocalVoicePreviewTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeNativeAudio audio;
    TempDir dir;
    QString path = dir.file(QStringLiteral("vl_voice_1.m4a"));
    int stops = 0;
    std::unique_ptr<LocalVoicePreview> preview;

    // Without an argument the hook is an empty function, and the preview has to play without
    // calling it.
    void make(std::function<QCoro::Task<>()> beforePlay = {})
    {
        preview = std::make_unique<LocalVoicePreview>(std::make_unique<AudioPlayer>(audio, clock, dir.path()), path,
                                                      std::move(beforePlay));
        preview->resize(320, 48);
        preview->show();
    }
    void tap() { QTest::mouseClick(preview->playButton(), Qt::LeftButton); }
    bool playing() const { return preview->player().state() == PlayerState::playing; }
};

TEST_F(LocalVoicePreviewTest, TwoQuickTapsLoadAndPlayOnce)
{
    // With no automatic length, the load stays open until the test calls settle, which leaves time
    // for a second tap while it is pending.
    audio.autoDuration.reset();
    make();
    tap();
    tap();
    // A native player is created for each load, so the number created counts the loads.
    ASSERT_EQ(audio.created.size(), 1u);
    audio.last()->settle(4000);
    ASSERT_TRUE(processEventsUntil([&] { return playing(); }));
    EXPECT_EQ(audio.created.size(), 1u) << "the second tap loaded the file again";
    EXPECT_EQ(audio.last()->media, path);
    EXPECT_EQ(audio.last()->state, NativeAudioPlayer::State::playing);
    EXPECT_EQ(preview->playButton()->glyph(), PlaybackGlyph::pause);
    EXPECT_EQ(preview->playButton()->toolTip(), QStringLiteral("Пауза"));
}

TEST_F(LocalVoicePreviewTest, PauseAndPlayAgainKeepTheLoadedFile)
{
    make([this]() -> QCoro::Task<> {
        ++stops;
        co_return;
    });
    tap();
    ASSERT_TRUE(processEventsUntil([&] { return playing(); }));
    tap();
    ASSERT_TRUE(processEventsUntil([&] { return preview->player().state() == PlayerState::paused; }));
    EXPECT_EQ(preview->playButton()->toolTip(), QStringLiteral("Прослушать"));
    tap();
    ASSERT_TRUE(processEventsUntil([&] { return playing(); }));
    EXPECT_EQ(audio.created.size(), 1u) << "playing again reloaded the file";
    EXPECT_TRUE(preview->loaded());
    // Three taps are play, pause and play. The hook runs for the first and third, which makes two.
    EXPECT_EQ(stops, 2) << "the shared player is stopped before each play, not before a pause";
}

TEST_F(LocalVoicePreviewTest, TheSliderSeeksOnlyOnceTheLengthIsKnown)
{
    audio.autoDuration.reset();
    make();
    // Nothing has been loaded yet, so there is no length by which a slider position could become a
    // time.
    EXPECT_FALSE(preview->slider()->isEnabled()) << "a seek before the length is known";
    tap();
    audio.last()->settle(8000);
    ASSERT_TRUE(processEventsUntil([&] { return playing(); }));
    ASSERT_TRUE(preview->slider()->isEnabled());
    // Dragged to a quarter: round(0.25 × 8000) ms.
    QSlider *slider = preview->slider();
    // Pressing, moving and releasing imitate a drag. The slider counts in thousandths of the
    // length, so 250 stands for 0.25 and 8000 ms gives a seek to 2000.
    slider->setSliderDown(true);
    slider->setSliderPosition(250);
    slider->setSliderDown(false);
    ASSERT_TRUE(processEventsUntil([&] { return audio.last()->position == 2000; }));
    // Positions move the slider: 6 s of 8 is three quarters.
    audio.last()->position = 6000;
    clock.advance(AudioPlayer::kPositionInterval);
    EXPECT_TRUE(processEventsUntil([&] { return slider->value() == 750; })) << slider->value();
}

TEST_F(LocalVoicePreviewTest, AFileThatCannotPlayLeavesOnlyTheErrorText)
{
    audio.autoDuration.reset();
    make();
    tap();
    // Settling without a length stands for a load that failed.
    audio.last()->settle(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return preview->failed(); }));
    auto *error = preview->findChild<QLabel *>(QStringLiteral("local_voice_preview_error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Не удалось воспроизвести запись"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(preview->playButton()->isVisible());
    EXPECT_FALSE(preview->slider()->isVisible());
    tap();
    // The one player counted is from the first, failed attempt; the tap after it must not create
    // another.
    EXPECT_EQ(audio.created.size(), 1u) << "a failed preview tried again";
}

TEST_F(LocalVoicePreviewTest, APreviewClosedWhileTheSharedPlayerStopsLoadsNothing)
{
    Completion<> stopped;
    make([&stopped]() -> QCoro::Task<> {
        // The wait is taken from the captured completion before the coroutine suspends, so nothing
        // reads the capture after the preview that holds the hook has been destroyed.
        auto waiting = stopped.wait();
        co_await std::move(waiting);
    });
    tap();
    // Destroyed while the hook is still waiting. Completing it afterwards and running events gives
    // a leftover continuation its chance to load the file, which must not happen.
    preview.reset();
    stopped.complete();
    QCoreApplication::processEvents();
    EXPECT_TRUE(audio.created.empty()) << "a closed preview opened the file";
}

TEST(LocalVoicePreviewValue, FollowsThePositionWithinTheLength)
{
    struct Case {
        qint64 position, duration;
        // An unknown length of 0 gives 0 instead of a division by zero. 1000 of 4000 is 0.25, 5000
        // is held at 1 and -20 at 0, so the slider never gets a value outside its range.
        double value;
    } cases[] = {{0, 0, 0}, {500, 0, 0}, {0, 1, 0}, {1000, 4000, 0.25}, {5000, 4000, 1}, {-20, 4000, 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(voicePreviewValue(c.position, c.duration), c.value) << c.position << "/" << c.duration;
}

} // namespace
} // namespace velmina::testing
