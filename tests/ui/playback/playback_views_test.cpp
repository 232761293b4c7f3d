// The bar and the full player sheet over the player with a fake system
// player: their times and progress, a tap on the bar opening the sheet, a
// slider's release seeking, a tap on the barrier closing it and clearing the
// open mark, what is disabled with nothing current; and their pictures at
// the window's sizes, light and dark.

#include "services/call_audio_ownership.h"
#include "services/media_session_service.h"
#include "state/playback/voice_playback_controller.h"
#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"
#include "ui/playback/full_audio_player_sheet.h"
#include "ui/playback/global_audio_playback_bar.h"
#include "ui/playback/playback_glyphs.h"
#include "utils/async.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The title decides the kind: with none the item is a voice message, with one it is music, so the
// two flags are opposites. voice("a") is a voice message, and voice("b", "My_Song-320 kbps.mp3")
// is a song that carries that title.
VoicePlaybackItem voice(const QString &id, const QString &title = {})
{
    VoicePlaybackItem item;
    item.id = id;
    // The sound travels inside the URL itself, so starting an item needs neither a server nor a
    // file on disk.
    item.url = QStringLiteral("data:audio/ogg;base64,T2dnUw==");
    item.isVoice = title.isEmpty();
    item.isMusic = !item.isVoice;
    if (!title.isEmpty())
        item.title = title;
    item.senderName = QStringLiteral("Борис");
    item.chatTitle = QStringLiteral("Борис Петров");
    // The label agrees with the 180,000 ms the fixture sets as the fake player's duration: three
    // minutes.
    item.durationLabel = QStringLiteral("3:00");
    return item;
}

// The order of the members matters. The controller takes the clock, the fake player, the call
// ownership, the session and the temporary path, so they stand before it. The root comes after it
// and is destroyed first, which takes the bar and the sheet away while the controller they use is
// still alive.
class PlaybackViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test's body, so no test runs with a controller whose
        // folder is missing.
        ASSERT_TRUE(temp.isValid());
        native.autoDuration = 180'000;
        // The media settings and the theme controller are not handed to the bar or the sheet. They
        // are parented to the root, which also deletes them.
        auto *media = new MediaSettings(&root);
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(8, 54, 8, 8);
        bar = new GlobalAudioPlaybackBar(controller);
        column->addWidget(bar);
        column->addStretch(1);
        box->addWidget(page);
        overlays = new OverlayHost(&root, clock);
        root.resize(400, 800);
        // A widget counts as visible only when its ancestors are shown, so without this the waits
        // on the sheet's isVisible() would run out.
        root.show();
    }

    // Runs the start to its end; an empty result means no error. A fatal assertion leaves just
    // this helper, so the test's next lines still run, with the failure recorded.
    void start(const VoicePlaybackItem &item) { ASSERT_EQ(runTask(controller.startItem(item)), std::nullopt); }

    // Looks the sheet up anew at each call, because it exists only after being opened. Null means
    // there is none, so callers test the pointer before asking whether it is visible.
    FullAudioPlayerSheet *sheet() const { return root.findChild<FullAudioPlayerSheet *>(); }

    QTemporaryDir temp;
    FakeClock clock;
    FakeNativeAudio native;
    CallAudioOwnership calls;
    MediaSessionService session{nullptr};
    VoicePlaybackController controller{
        VoicePlaybackController::Deps{clock, native, temp.path() + QStringLiteral("/tmp"), calls, session}};
    QWidget root;
    ThemeController *theme = nullptr;
    QWidget *page = nullptr;
    GlobalAudioPlaybackBar *bar = nullptr;
    OverlayHost *overlays = nullptr;
};

TEST(PlaybackBarTimes, PositionAloneUntilTheLengthIsKnown)
{
    EXPECT_EQ(GlobalAudioPlaybackBar::timesText(7'000, 0), QStringLiteral("0:07"));
    EXPECT_EQ(GlobalAudioPlaybackBar::timesText(62'000, 180'000), QStringLiteral("1:02 / 3:00"));
    // Minutes do not roll over into hours: 3,725 s is 62 × 60 + 5, hence 62:05. A negative time
    // shows as zero.
    EXPECT_EQ(GlobalAudioPlaybackBar::timeText(3'725'000), QStringLiteral("62:05"));
    EXPECT_EQ(GlobalAudioPlaybackBar::timeText(-5'000), QStringLiteral("0:00"));
    // A length of zero stands for an unknown one and must not be divided by; a position beyond the
    // end is held at 1.0.
    EXPECT_EQ(GlobalAudioPlaybackBar::progressOf(500, 0), 0.0);
    EXPECT_EQ(GlobalAudioPlaybackBar::progressOf(90'000, 180'000), 0.5);
    EXPECT_EQ(GlobalAudioPlaybackBar::progressOf(200'000, 180'000), 1.0);
    // With the length unknown the position stands in for the remaining time, without a minus.
    // Otherwise 180 − 60 = 120 s gives "-2:00", and past the end the minus goes too.
    EXPECT_EQ(FullAudioPlayerSheet::remainingText(7'000, 0), QStringLiteral("0:07"));
    EXPECT_EQ(FullAudioPlayerSheet::remainingText(60'000, 180'000), QStringLiteral("-2:00"));
    EXPECT_EQ(FullAudioPlayerSheet::remainingText(200'000, 180'000), QStringLiteral("0:00"));
    EXPECT_EQ(FullAudioPlayerSheet::coverSizeFor(600), 116);
    EXPECT_EQ(FullAudioPlayerSheet::coverSizeFor(700), 138);
    EXPECT_EQ(FullAudioPlayerSheet::coverSizeFor(900), 156);
}

TEST_F(PlaybackViewsTest, TheBarFollowsThePlayerAndItsTapOpensTheSheet)
{
    start(voice(QStringLiteral("a")));
    runTask(controller.seek(90s));
    EXPECT_EQ(bar->shownTime(), QStringLiteral("1:30 / 3:00"));
    EXPECT_DOUBLE_EQ(bar->shownProgress(), 0.5);
    auto *progress = bar->findChild<QWidget *>(QStringLiteral("audio-bar-progress"));
    ASSERT_TRUE(progress);
    // The bar is about 384 wide here: the window's 400 less the column's margins of 8 on both
    // sides.
    EXPECT_GT(progress->width(), 200) << "the progress line takes the bar's free width";

    QTest::mouseClick(bar->findChild<QWidget *>(QStringLiteral("audio-bar-play")), Qt::LeftButton);
    EXPECT_EQ(controller.state(), PlayerState::paused);
    QTest::mouseClick(bar->findChild<QLabel *>(QStringLiteral("audio-bar-title")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return sheet() && sheet()->isVisible(); }));
    EXPECT_TRUE(controller.fullPlayerOpen());

    // A tap on the barrier above the sheet closes it and clears the mark.
    QTest::mouseClick(overlays->topLayer(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(processEventsUntil([&] { return !controller.fullPlayerOpen(); }));
}

TEST_F(PlaybackViewsTest, ReleasingTheSliderSeeks)
{
    start(voice(QStringLiteral("a")));
    // Detached, so that the test can go on and work the slider while the sheet is open.
    spawnDetached(showFullAudioPlayerSheet(page, controller));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() && sheet()->isVisible(); }));
    QSlider *slider = sheet()->findChild<QSlider *>(QStringLiteral("audio-sheet-slider"));
    ASSERT_TRUE(slider);
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(4, y));
    // Steps of 8 can stop up to 7 pixels short of three quarters, so one more move puts the
    // pointer exactly there before the release.
    for (int x = 4; x <= slider->width() * 3 / 4; x += 8)
        QTest::mouseMove(slider, QPoint(x, y));
    QTest::mouseMove(slider, QPoint(slider->width() * 3 / 4, y));
    // The test does not advance the fake clock, so the position has no other way to leave zero
    // than a seek.
    EXPECT_EQ(controller.position(), 0s) << "dragging alone does not seek";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
    ASSERT_TRUE(processEventsUntil([&] { return controller.position() > 0s; }));
    // Three quarters of 180,000 ms is 135,000. The tolerance, a fifteenth of the length, leaves
    // room for the slider's handle and for whole pixels.
    EXPECT_NEAR(double(controller.positionMs()), 135'000.0, 12'000.0);
    // The system player has to stand at the same place, which shows that the seek reached it and
    // not just the controller.
    EXPECT_EQ(native.last()->position, controller.positionMs());
}

TEST_F(PlaybackViewsTest, WithNothingCurrentTheItemsButtonsAreDisabled)
{
    spawnDetached(showFullAudioPlayerSheet(page, controller));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() && sheet()->isVisible(); }));
    for (const char *name : {"audio-sheet-back15", "audio-sheet-forward15", "audio-sheet-favourite",
                             "audio-sheet-previous", "audio-sheet-next"})
        EXPECT_FALSE(sheet()->findChild<QWidget *>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("audio-sheet-title"))->text(),
              QStringLiteral("Голосовое сообщение"));
    EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("audio-sheet-artist"))->text(), QStringLiteral("Velmina"));
    QTest::mouseClick(sheet()->findChild<QWidget *>(QStringLiteral("audio-sheet-play")), Qt::LeftButton);
    EXPECT_TRUE(native.created.empty()) << "play restarts nothing";

    // A disabled button is drawn at 28 %: its glyph is fainter than enabled.
    PlaybackGlyphButton button(PlaybackGlyph::stop, 44, 24);
    // Black makes the sum below simple: the glyph adds nothing to the red channel, so a disabled
    // pixel is 72 % of the ground's. On a white ground that is 0.72.
    button.setColourPicker([](const QWidget *) { return QColor(Qt::black); });
    button.resize(44, 44);
    const QImage enabled = button.grab().toImage();
    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    // The corner lies clear of the glyph and gives the ground; the centre lies inside it. The
    // centre is taken from the image's size, which can exceed the widget's 44 on a dense screen.
    const QColor ground = disabled.pixelColor(1, 1);
    const QColor on = enabled.pixelColor(enabled.width() / 2, enabled.height() / 2);
    const QColor off = disabled.pixelColor(disabled.width() / 2, disabled.height() / 2);
    EXPECT_LT(on.lightnessF(), 0.05);
    EXPECT_NEAR(off.redF(), ground.redF() * 0.72, 0.03) << "black at 28 % over the ground";
}

TEST_F(PlaybackViewsTest, Pictures)
{
    controller.setQueue({voice(QStringLiteral("a")), voice(QStringLiteral("b"), QStringLiteral("My_Song-320 kbps.mp3"))});
    for (const int width : {400, 1200})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setThemeKey(key);
            root.resize(width, 800);
            start(voice(QStringLiteral("a")));
            runTask(controller.seek(62s));
            // Lets the pending updates reach the widgets before the picture is taken.
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("playback_bar_playing_%1_%2").arg(width).arg(key));
            controller.player().pause();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("playback_bar_paused_%1_%2").arg(width).arg(key));
        }
    for (const int height : {600, 900})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setThemeKey(key);
            root.resize(400, height);
            start(voice(QStringLiteral("b"), QStringLiteral("My_Song-320 kbps.mp3")));
            // The mark is set before the sheet opens, so the favourites tab has an entry to show.
            controller.toggleFavorite(*controller.currentItem());
            spawnDetached(showFullAudioPlayerSheet(page, controller));
            ASSERT_TRUE(processEventsUntil([&] { return sheet() && sheet()->isVisible(); }));
            saveScreenshot(&root, QStringLiteral("playback_sheet_queue_%1_%2").arg(height).arg(key));
            sheet()->selectTab(1);
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("playback_sheet_favourites_%1_%2").arg(height).arg(key));
            // The mark is taken off again so the next round starts alike. This has to come before
            // stopAndClear(), after which there is no current item to dereference.
            controller.toggleFavorite(*controller.currentItem());
            // The sheet stays open over the emptied player, which gives the third picture.
            controller.stopAndClear();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("playback_sheet_nothing_%1_%2").arg(height).arg(key));
            overlays->topLayer()->close();
            // The next round must not begin before this sheet has closed, or sheet() could find
            // the old one.
            ASSERT_TRUE(processEventsUntil([&] { return !controller.fullPlayerOpen(); }));
        }
}

} // namespace
} // namespace velmina::testing
