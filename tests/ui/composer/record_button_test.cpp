// The record button's gestures as a hand makes them on the fake clock: the
// 150 ms hold, the left drag that cancels, the lock the owner decides, the
// right click, a pointer the system takes away; and the recording bar's
// texts, meter and hint.

#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#include "support/test_support.h"

#include "config/performance_settings.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "services/audio_player.h"
#include "theme/velmina_theme.h"
#include "ui/chat/circle_capture_controls.h"
#include "ui/chat/voice_preview_sheet.h"
#include "ui/composer/local_voice_preview.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/glass/glass_surface.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/composer_recording_row.h"
#include "ui/composer/composer_text_model.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/smart_record_action_button.h"
#include "ui/composer/video_circle_recording_preview.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace velmina::testing {
namespace {

// A button in a window with an owner that records as the chat does: it
// locks at 96 px up and arms the cancel at 72 px left.
class RecordButtonTest : public ::testing::Test {
protected:
    // Root owns everything made with new here: the settings as its child, the button once the
    // layout has taken it in. The parameters are set before the window is shown, and the events
    // are processed so that the button has its final size before a test asks for its centre.
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        media = new MediaSettings(root.get());
        auto *layout = new QVBoxLayout(root.get());
        layout->addStretch(1);
        button = new SmartRecordActionButton(clock, &performance);
        layout->addWidget(button, 0, Qt::AlignRight);
        apply();
        root->resize(400, 400);
        root->show();
        QCoreApplication::processEvents();
    }
    // The button learns of the owner's state through these parameters, so each callback that
    // changes the state calls this again. Such a call arrives while the button is still inside its
    // own event handling, and setParams replaces the very callbacks one of which is running.
    void apply()
    {
        RecordButtonParams p;
        p.canSwitchMode = true;
        p.joinedLayout = true;
        p.size = 48;
        p.videoMode = video;
        p.isRecording = recording;
        p.locked = locked;
        p.levels = levels;
        p.onToggleMode = [this] { ++toggles; };
        p.onVoicePressStart = [this] {
            ++starts;
            recording = true;
            apply();
        };
        p.onVoicePressEnd = [this] {
            ++ends;
            // A locked recording outlives the finger, so an end that arrives while locked leaves
            // the state alone.
            if (!locked) {
                recording = false;
                apply();
            }
        };
        p.onVoicePressCancel = [this] {
            ++cancels;
            recording = locked = false;
            apply();
        };
        // The owner decides the lock, not the button. Offsets grow downwards, so 96 px up is -96,
        // and the check on locked makes further moves beyond it change nothing.
        p.onVoiceLongPressMove = [this](QPointF, QPointF offset) {
            if (offset.y() <= -96 && !locked) {
                locked = true;
                apply();
            }
        };
        button->setParams(std::move(p));
    }
    // Worked out anew at each call: the button shrinks once it is locked, and its centre moves
    // with it.
    QPoint centre() const { return button->rect().center(); }
    void press() { QTest::mousePress(button, Qt::LeftButton, {}, centre()); }
    // The distance counts from the centre and not from the last position, so two calls do not add
    // up.
    void moveBy(int dx, int dy) { QTest::mouseMove(button, centre() + QPoint(dx, dy)); }
    void release(QPoint at) { QTest::mouseRelease(button, Qt::LeftButton, {}, at); }

    // Members are destroyed in reverse order: root goes before the clock and the performance
    // settings, so the button inside it never outlives what it was built with.
    FakeClock clock;
    PerformanceSettings performance;
    std::unique_ptr<QWidget> root;
    SmartRecordActionButton *button = nullptr;
    bool video = false, recording = false, locked = false;
    std::vector<double> levels;
    MediaSettings *media = nullptr;
    int toggles = 0, starts = 0, ends = 0, cancels = 0;
};

TEST_F(RecordButtonTest, AHeldVoiceNoteGrowsWithItsLevelAndItsHintPulsesUntilLocked)
{
    using std::chrono::milliseconds;
    performance.setMode(VelminaPerformanceMode::balanced);
    press();
    // Exactly the hold time: the recording starts on this tick, and the growth is at its very
    // beginning.
    clock.advance(milliseconds(150));
    ASSERT_TRUE(button->recording());
    EXPECT_DOUBLE_EQ(button->shownScale(), 1) << "the growth is eased in, not jumped";
    clock.advance(milliseconds(240));
    EXPECT_DOUBLE_EQ(button->shownScale(), 1.08);
    EXPECT_TRUE(button->pulsing());
    EXPECT_GT(button->pulseValue(), 0);

    // A loud microphone: the level follows within 110 ms, the disc with it.
    levels = {1, 1, 1, 1};
    apply();
    clock.advance(milliseconds(48));
    EXPECT_GT(button->shownLevel(), 0);
    EXPECT_LT(button->shownLevel(), 1);
    // With the 48 ms before, 128 ms have passed, more than the 110 ms the level takes to arrive.
    clock.advance(milliseconds(80));
    EXPECT_DOUBLE_EQ(button->shownLevel(), 1);
    // Two factors multiply: 1.08 for being held and up to 1.1 for the level, 1.188 together.
    EXPECT_DOUBLE_EQ(button->shownScale(), 1.08 * 1.1);

    // Locked: no pulse, and the disc settles back.
    moveBy(0, -100);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(button->pulsing());
    EXPECT_DOUBLE_EQ(button->pulseValue(), 0);
    clock.advance(milliseconds(240));
    // The microphone levels are still at their loudest here; it is the lock that takes the disc
    // back to rest.
    EXPECT_DOUBLE_EQ(button->shownLevel(), 0);
    EXPECT_DOUBLE_EQ(button->shownScale(), 1);
}

TEST_F(RecordButtonTest, WithReducedMotionTheDiscJumpsAndNothingPulses)
{
    performance.setMode(VelminaPerformanceMode::balanced);
    media->setReducedMotion(true);
    video = true;
    // Loud levels, so that the zero level expected below comes from the video mode and not from
    // silence.
    levels = {1, 1, 1, 1};
    apply();
    press();
    clock.advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(button->recording());
    // No time has passed since the hold was recognised, so the full 1.08 shows that the easing was
    // skipped.
    EXPECT_DOUBLE_EQ(button->shownScale(), 1.08) << "a round video's disc does not follow the level";
    EXPECT_DOUBLE_EQ(button->shownLevel(), 0);
    EXPECT_FALSE(button->pulsing());
    // A whole second leaves time for a pulse that was wrongly started to show itself.
    clock.advance(std::chrono::seconds(1));
    EXPECT_DOUBLE_EQ(button->pulseValue(), 0);
}

TEST_F(RecordButtonTest, ATapOf149MsTogglesTheModeAndAHoldOf150MsStarts)
{
    press();
    clock.advance(std::chrono::milliseconds(149));
    release(centre());
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(starts, 0) << "a tap never records";

    press();
    clock.advance(std::chrono::milliseconds(150));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(button->recording());
    ASSERT_TRUE(button->lockHint()) << "the lock hint floats above a held recording";
    release(centre());
    EXPECT_EQ(ends, 1) << "released in place: sent";
    // Still the one toggle from the tap above: the release of a hold does not count as a tap too.
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(cancels, 0);
}

TEST_F(RecordButtonTest, SeventyTwoPixelsLeftCancelsSeventyOneSends)
{
    // The limit itself belongs to the cancel: 71 px left still sends, 72 px no longer does.
    struct Case {
        int dx;
        int ends, cancels;
    } cases[] = {{-71, 1, 0}, {-72, 0, 1}, {-80, 0, 1}};
    for (const Case &c : cases) {
        // All cases share one fixture, so the counts have to start afresh. The recording flag
        // needs no reset, as both the end and the cancel clear it.
        ends = cancels = 0;
        press();
        clock.advance(std::chrono::milliseconds(200));
        moveBy(c.dx, 0);
        // The button follows at 0.72 of the drag and stops at 56 px: 71 px left moves it 51.12 px,
        // while 80 px would give 57.6 and is held at 56.
        EXPECT_DOUBLE_EQ(button->followOffset().x(), std::max(-56.0, 0.72 * c.dx));
        release(centre() + QPoint(c.dx, 0));
        EXPECT_EQ(ends, c.ends) << c.dx;
        EXPECT_EQ(cancels, c.cancels) << c.dx;
        EXPECT_FALSE(button->recording());
    }
}

TEST_F(RecordButtonTest, NinetySixUpLocksAReleaseKeepsRecordingAndAPressOnTheLockedButtonCancels)
{
    press();
    clock.advance(std::chrono::milliseconds(200));
    moveBy(0, -95);
    EXPECT_FALSE(locked);
    // This move passes both limits at once, 72 px left and 96 px up; the lock has to win, or the
    // release below would cancel.
    moveBy(-90, -96);
    ASSERT_TRUE(locked);
    release(centre() + QPoint(-90, -96));
    EXPECT_EQ(ends + cancels, 0) << "the locked recording goes on hands-free, even dragged left";
    EXPECT_TRUE(button->recording());
    EXPECT_EQ(button->size(), QSize(44, 44)) << "the locked cancel is 44 px";
    EXPECT_FALSE(button->lockHint());

    // The press alone cancels, without any hold or release, so the clock is not advanced here.
    press();
    EXPECT_EQ(cancels, 1) << "the locked button is the recording's cancel";
    EXPECT_FALSE(recording);
    release(centre());
    // The cancel has already unlocked the button, so this quick release could be taken for a tap
    // that switches the mode.
    EXPECT_EQ(ends + toggles, 0) << "the cancel's release does nothing more";
}

TEST_F(RecordButtonTest, ARightClickTogglesTheModeOnlyWhileNothingRecords)
{
    QTest::mouseClick(button, Qt::RightButton, {}, centre());
    EXPECT_EQ(toggles, 1);
    press();
    clock.advance(std::chrono::milliseconds(150));
    // The left button is still down and recording, so this press comes in the middle of a hold.
    QTest::mousePress(button, Qt::RightButton, {}, centre());
    EXPECT_EQ(toggles, 1) << "not while recording";
    QTest::mouseRelease(button, Qt::RightButton, {}, centre());
    // Ends the left hold, so that the test does not finish with a press under way.
    release(centre());
}

TEST_F(RecordButtonTest, APointerCancelCancelsUnlessLocked)
{
    press();
    clock.advance(std::chrono::milliseconds(200));
    // Called directly in place of the system taking the pointer away, so no release comes with it.
    button->pointerCancelled();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(button->recording());
    // A late release may still arrive after the pointer was lost. It has to find no press, or the
    // note that was just cancelled would be sent.
    release(centre());
    EXPECT_EQ(ends, 0) << "the lost press ends nothing more";

    press();
    clock.advance(std::chrono::milliseconds(200));
    moveBy(0, -100);
    ASSERT_TRUE(locked);
    button->pointerCancelled();
    // The one cancel is from the first half of the test.
    EXPECT_EQ(cancels, 1) << "a locked recording survives the lost pointer";
    EXPECT_TRUE(button->recording());
    release(centre());
}

TEST_F(RecordButtonTest, AStopElsewhereResetsTheButton)
{
    press();
    clock.advance(std::chrono::milliseconds(200));
    moveBy(0, -100);
    release(centre());
    ASSERT_TRUE(button->recording());
    // The state changes without any callback of the button, so the parameters alone have to bring
    // it back to rest.
    recording = locked = false; // the locked send went
    apply();
    EXPECT_FALSE(button->recording());
}

TEST(RecordRingLevelTest, LastFourWithinRangeNanCountsAsFull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected level is 0.65 of the loudest plus 0.35 of the average, over the last four
    // levels, each held within 0 to 1. For {0.2, 0.4} that is 0.26 + 0.105 = 0.365. {2, -1} counts
    // as {1, 0} and gives 0.65 + 0.175 = 0.825. No levels at all give 0.
    struct Case {
        std::vector<double> levels;
        double expected;
    } cases[] = {{{}, 0},
                 {{0.5}, 0.5},
                 {{0.2, 0.4}, 0.65 * 0.4 + 0.35 * 0.3},
                 {{1, 1, 1, 0, 0, 0, 0}, 0}, // only the last four count
                 {{2, -1}, 0.65 * 1 + 0.35 * 0.5},
                 {{nan}, 1}};
    for (const Case &c : cases)
        EXPECT_NEAR(recordRingLevel(c.levels), c.expected, 1e-9) << c.levels.size();
}

TEST(RecordingTextsTest, VoiceAndRoundVideoTimes)
{
    EXPECT_EQ(recordingTimeText(0, 4), QStringLiteral("0:00,4"));
    EXPECT_EQ(recordingTimeText(61, 9), QStringLiteral("1:01,9"));
    // Fourteen tenths are cut to 9 and not carried into the seconds, which stay at 15.
    EXPECT_EQ(recordingTimeText(75, 14), QStringLiteral("1:15,9")) << "tenths clamped";
    EXPECT_EQ(formatMinutesSeconds(75), QStringLiteral("01:15"));
    // Minutes run on past 99 and do not turn into hours: 6000 s is 100 minutes.
    EXPECT_EQ(formatMinutesSeconds(6000), QStringLiteral("100:00"));
    EXPECT_EQ(formatMinutesSeconds(0), QStringLiteral("00:00"));
}

TEST(VoiceMeterTest, TwentyFourBarsTwoPixelsHighWithoutLevels)
{
    const std::vector<double> prepared = voiceMeterLevels({}, true);
    ASSERT_EQ(prepared.size(), 24u);
    // The width of 120 px shared by 24 bars gives slots of 5 px. 0.48 of that would be 2.4, so the
    // limit of 1.7 applies. Without levels the bars keep a height of 2 px instead of vanishing.
    const std::vector<QRectF> bars = voiceMeterBars(prepared, true, 120, 22);
    ASSERT_EQ(bars.size(), 24u);
    for (const QRectF &bar : bars) {
        EXPECT_DOUBLE_EQ(bar.height(), 2.0);
        EXPECT_DOUBLE_EQ(bar.width(), 1.7) << "0.48 of a 5 px slot, at most 1.7";
    }
    EXPECT_TRUE(voiceMeterLevels({}, false).empty()) << "the wide meter shows nothing";
    // The wide meter has its own sizes: a full level in 30 px of height gives a bar of 25, and its
    // width may go beyond the narrow meter's 1.7.
    const std::vector<QRectF> full = voiceMeterBars({1.0}, false, 10, 30);
    EXPECT_DOUBLE_EQ(full[0].height(), 25.0);
    EXPECT_DOUBLE_EQ(full[0].width(), 4.0);
}

class RecordingRowTest : public ::testing::Test {
protected:
    // The theme controller hangs under root before the row is made, since the row's colours are
    // looked up through the widget itself.
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        themes = new ThemeController(root.get());
        auto *layout = new QVBoxLayout(root.get());
        row = new ComposerRecordingRow(clock, &performance);
        layout->addWidget(row);
        root->resize(400, 80);
        root->show();
    }
    FakeClock clock;
    PerformanceSettings performance;
    std::unique_ptr<QWidget> root;
    ThemeController *themes = nullptr;
    ComposerRecordingRow *row = nullptr;
};

TEST_F(RecordingRowTest, TheArmedHintIsInTheDangerColourAndHidesTheJoinedMeter)
{
    row->setRecording({.video = false, .seconds = 3, .tenths = 2, .levels = {0.5}, .joined = true});
    // The layout runs when the events are processed; before that the label's width below would say
    // nothing.
    QCoreApplication::processEvents();
    QLabel *time = row->findChild<QLabel *>(QStringLiteral("composer-recording-time"));
    ASSERT_TRUE(time);
    EXPECT_TRUE(time->isVisible());
    // A label squeezed to nothing still counts as visible, so the width is checked as well.
    EXPECT_GT(time->width(), 20) << time->text().toStdString();
    EXPECT_EQ(row->hintLabel()->text(), QStringLiteral("‹ Влево — отмена"));
    EXPECT_TRUE(row->meter()->isVisible());
    row->setRecording({.video = false, .seconds = 3, .tenths = 2, .levels = {0.5}, .cancelArmed = true, .joined = true});
    QCoreApplication::processEvents();
    EXPECT_EQ(row->hintLabel()->text(), QStringLiteral("Отпустите — отмена"));
    // The comparison goes through rgb() because QColor's own equality also looks at how a colour
    // is stored, not just at its channels.
    EXPECT_EQ(row->hintLabel()->palette().color(QPalette::WindowText).rgb(), VelminaColors::of(row).danger().rgb());
    EXPECT_FALSE(row->meter()->isVisible());
}

TEST_F(RecordingRowTest, LockedJoinedBarOffersTheCancelAndTheInlineRowSaysLocked)
{
    int cancels = 0;
    // With the row as context the connection ends when the row does. The counter is local to the
    // test, which is fine as nothing clicks after the test body.
    QObject::connect(row, &ComposerRecordingRow::cancelRequested, row, [&] { ++cancels; });
    row->setRecording({.video = false, .seconds = 1, .locked = true, .joined = true});
    ASSERT_TRUE(row->lockedCancel()->isVisible());
    EXPECT_FALSE(row->hintLabel()->isVisible());
    row->lockedCancel()->click();
    EXPECT_EQ(cancels, 1);
    row->setRecording({.video = false, .seconds = 1, .locked = true, .joined = false});
    EXPECT_TRUE(row->lockedCancel()->isVisible()) << "the plain row offers the cancel as well";
    EXPECT_EQ(row->hintLabel()->text(), QStringLiteral("Запись закреплена"));
    // Fields left out take their defaults, so this recording is no longer locked or joined. Round
    // video shows minutes in two digits and no tenths, where a voice note would read 0:10,0.
    row->setRecording({.video = true, .seconds = 10});
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("composer-recording-time"))->text(), QStringLiteral("00:10"));
    EXPECT_EQ(row->objectName(), QStringLiteral("video_recording_pill"));
}

// An input without the recorder's gestures keeps the plain mode switch.
TEST(RecordButtonInInputTest, WithoutGesturesTheInputKeepsThePlainToggle)
{
    FakeClock clock;
    PerformanceSettings performance;
    AnimatedEmojiTextEditingController text;
    // Declared after the clock, the settings and the text, so it is destroyed first and takes the
    // input with it while those still exist.
    QWidget root;
    new MediaSettings(&root);
    auto *layout = new QVBoxLayout(&root);
    auto *input = new SmartMessageInput(text, clock, &performance);
    layout->addWidget(input);
    input->setConfig({.recordEnabled = true, .canSwitchRecordMode = true, .joinedLayout = true});
    // The control is asked for anew after each setConfig, because a change of config can replace
    // it with one of another class; a kept pointer might be stale.
    EXPECT_FALSE(qobject_cast<SmartRecordActionButton *>(input->actionControl()));
    SmartMessageInputConfig recording = input->config();
    // An empty function is enough: having the callback at all makes the input choose the gesture
    // button.
    recording.onVoicePressStart = [] {};
    input->setConfig(recording);
    EXPECT_TRUE(qobject_cast<SmartRecordActionButton *>(input->actionControl()));
    // Recording: the time stands in the bar.
    recording.isRecording = true;
    recording.recordingSeconds = 3;
    recording.recordingTenths = 7;
    input->setConfig(recording);
    root.resize(400, 200);
    root.show();
    QCoreApplication::processEvents();
    QLabel *time = input->findChild<QLabel *>(QStringLiteral("composer-recording-time"));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text(), QStringLiteral("0:03,7"));
    EXPECT_TRUE(time->isVisible());
    EXPECT_GT(time->width(), 20);
}

TEST(VideoCircleTimerTest, TenOfSixtySecondsDrawsASixthFromTheTopClockwise)
{
    EXPECT_NEAR(circleProgress(std::chrono::seconds(10), std::chrono::seconds(60)), 1.0 / 6, 1e-12);
    EXPECT_DOUBLE_EQ(circleProgress(std::chrono::seconds(90), std::chrono::seconds(60)), 1.0);
    // A limit of zero counts as full, so no division by zero takes place.
    EXPECT_DOUBLE_EQ(circleProgress(std::chrono::seconds(1), Duration::zero()), 1.0);
    const VideoCircleTimerPainter ring{.progress = 1.0 / 6};
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. The top is
    // therefore 90 * 16 = 1440, and a sixth of the circle, 60 degrees clockwise, is -960.
    const auto [start, span] = ring.arcSixteenths();
    EXPECT_EQ(start, 90 * 16) << "from the top";
    EXPECT_EQ(span, -60 * 16) << "a sixth, clockwise";
    // Painted: the ring's colour one twelfth round clockwise (at 30° right
    // of the top), the track's at a twelfth counter-clockwise.
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    VideoCircleTimerPainter{.progress = 1.0 / 6, .strokeWidth = 4, .trackColor = Qt::blue, .progressColor = Qt::red}
        .paint(painter, QRectF(0, 0, 200, 200));
    painter.end();
    // The middle of a 4 px stroke lying just inside the 200 px square, away from its smoothed
    // edges.
    const double r = 98;
    const auto at = [&](double degreesFromTop) {
        // Angles run clockwise from the top, so x takes the sine and y, which grows downwards,
        // subtracts the cosine. 30 degrees lands at about (149, 15), and -30 at about (51, 15).
        const double a = degreesFromTop * M_PI / 180;
        return image.pixelColor(int(100 + r * std::sin(a)), int(100 - r * std::cos(a)));
    };
    // The limits stay below 255 to leave room for smoothing.
    EXPECT_GT(at(30).red(), 200);
    EXPECT_GT(at(-30).blue(), 200);
    EXPECT_GT(at(90).blue(), 200) << "past the sixth only the track";
    VideoCircleRecordingPreview preview;
    preview.setTime(std::chrono::seconds(30), std::chrono::seconds(60));
    EXPECT_EQ(preview.accessibleValue(), QStringLiteral("30 из 60 секунд"));
    // The spoken value stops at the limit just as the ring does.
    preview.setTime(std::chrono::seconds(75), std::chrono::seconds(60));
    EXPECT_EQ(preview.accessibleValue(), QStringLiteral("60 из 60 секунд"));
}

// A window's ground in the theme it sees, as the app's own window paints
// it behind everything (a bare widget would leave the system's grey).
class ThemedGround : public QWidget {
protected:
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // event returns, as Qt requires.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), themeOf(this).scaffoldBackground); }
};

// The composer while recording: held, armed, locked, the round video with
// its dock, the dock lit with either lens; narrow and wide, light and dark,
// joined and plain.
TEST(RecordingScreensTest, Screenshots)
{
    FakeClock clock;
    PerformanceSettings performance;
    AnimatedEmojiTextEditingController text;
    const std::vector<double> levels{0.1, 0.4, 0.8, 0.5, 0.3, 0.9, 0.2, 0.6, 0.7, 0.35};
    // Two themes, two widths and two layouts make 8 windows, each shot six times: 48 pictures. The
    // suffix carries all three choices, so no picture overwrites another.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200})
            for (const bool joined : {true, false}) {
                ThemedGround root;
                // Still: the controls' cross-fades run on the wall clock.
                (new MediaSettings(&root))->setReducedMotion(true);
                // The theme is set and its transition finished before any control is made, so no
                // picture catches colours half way between two themes.
                auto *themes = new ThemeController(&root);
                themes->setThemeKey(theme);
                themes->finishAnimation();
                auto *column = new QVBoxLayout(&root);
                column->addStretch(1);
                auto *circle = new VideoCircleRecordingPreview;
                circle->setDiameter(200);
                circle->setTime(std::chrono::seconds(10), std::chrono::seconds(60));
                QImage frame(240, 240, QImage::Format_RGB32);
                frame.fill(QColor(40, 160, 220));
                circle->setFrame(frame);
                circle->setColors(kVideoCircleTrack, VelminaColors::of(&root).accent);
                // Hidden through the voice pictures and shown once the config turns to round
                // video.
                circle->hide();
                column->addWidget(circle, 0, Qt::AlignHCenter);
                auto *input = new SmartMessageInput(text, clock, &performance);
                column->addWidget(input);
                root.resize(width, 420);
                root.show();
                // Checks that the input finds the theme through its parents; otherwise the light
                // and the dark pictures could come out the same.
                ASSERT_EQ(themeOf(input).dark, theme == QLatin1String("dark"));
                const auto shoot = [&](const QString &name) {
                    // Handling one round of events may post more, such as a layout followed by a
                    // repaint, so a single round could catch the window half laid out.
                    for (int i = 0; i < 3; ++i)
                        QCoreApplication::processEvents();
                    saveScreenshot(&root, name);
                };
                const QString suffix =
                    QStringLiteral("%1_%2_%3").arg(width).arg(theme).arg(joined ? QStringLiteral("joined") : QStringLiteral("plain"));
                // One config is carried through all the steps, so each step has to undo what the
                // last one set, as with the armed and the locked flags.
                SmartMessageInputConfig c{.recordEnabled = true,
                                          .canSwitchRecordMode = true,
                                          .isRecording = true,
                                          .recordingSeconds = 3,
                                          .recordingTenths = 7,
                                          .voiceLevels = levels,
                                          .onVoicePressStart = [] {},
                                          .joinedLayout = joined,
                                          .compact = true};
                input->setConfig(c);
                shoot(QStringLiteral("recording_held_") + suffix);
                c.recordingCancelArmed = true;
                input->setConfig(c);
                shoot(QStringLiteral("recording_armed_") + suffix);
                c.recordingCancelArmed = false;
                c.recordingLocked = true;
                input->setConfig(c);
                shoot(QStringLiteral("recording_locked_") + suffix);
                c.recordingLocked = false;
                c.videoRecordMode = true;
                c.onVideoHoldStart = [] {};
                c.recordingSeconds = 10;
                c.recordingTenths = 0;
                QWidget *dock = buildCircleCaptureDock({.switchCamera = [] {}, .toggleLight = [] {}});
                c.captureDock = dock;
                input->setConfig(c);
                circle->show();
                shoot(QStringLiteral("recording_circle_") + suffix);
                // The light on: the back lens's torch, and the front lens's
                // glyph that the page's white veil stands in for.
                for (const bool front : {false, true}) {
                    QWidget *lit = buildCircleCaptureDock(
                        {.torchOn = true, .frontLens = front, .switchCamera = [] {}, .toggleLight = [] {}});
                    c.captureDock = lit;
                    input->setConfig(c);
                    // The old dock is deleted after the input has been given the new one, so the
                    // input does not hold a deleted widget in between.
                    delete dock;
                    dock = lit;
                    shoot(QStringLiteral("recording_dock_lit_") + (front ? QStringLiteral("front_") : QStringLiteral("back_")) +
                          suffix);
                }
                // A config without a dock makes the input let go of it before the delete below.
                input->setConfig({.joinedLayout = joined});
                delete dock;
            }
}

// The sheet a locked voice note waits in with the account's "hear it
// first": its length, the 60-second note, and the player of the file.
TEST(RecordingScreensTest, PreviewSheet)
{
    // The clock, the audio and the folder are declared outside the loops because the player made
    // by the sheet refers to them; each root, with its sheet, is gone before they are.
    FakeClock clock;
    FakeNativeAudio audio;
    TempDir dir;
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            ThemedGround root;
            auto *media = new MediaSettings(&root);
            media->setReducedMotion(true);
            auto *themes = new ThemeController(&root);
            themes->setThemeKey(theme);
            themes->finishAnimation();
            auto *column = new QVBoxLayout(&root);
            column->addStretch(1);
            auto *sheet = new VoicePreviewSheet(
                {.title = QStringLiteral("Голосовое сообщение"),
                 .durationText = QStringLiteral("Длительность 01:00"),
                 .note = QStringLiteral("Максимум 60 секунд"),
                 .path = dir.file(QStringLiteral("vl_voice_1.m4a"))},
                {.makePlayer = [&] { return std::make_unique<AudioPlayer>(audio, clock, dir.path()); }});
            // Above 600 px the sheet is centred at a fixed 560 px; on the narrow window the empty
            // alignment lets it fill the width.
            column->addWidget(sheet, 0, width > 600 ? Qt::AlignHCenter : Qt::Alignment());
            if (width > 600)
                sheet->setFixedWidth(560);
            root.resize(width, 420);
            root.show();
            ASSERT_TRUE(sheet->preview());
            // Played a quarter in: the pause and the slider part way.
            QTest::mouseClick(sheet->preview()->playButton(), Qt::LeftButton);
            // The player reaches the playing state through events, so the test waits for it.
            // Moving the position earlier could be undone by the start.
            ASSERT_TRUE(processEventsUntil([&] { return sheet->preview()->player().state() == PlayerState::playing; }));
            // 15000 of the note's 60000 ms is the quarter. The player picks the new position up on
            // its next interval, so the clock has to advance before the picture is taken.
            audio.last()->position = 15000;
            clock.advance(AudioPlayer::kPositionInterval);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("recording_preview_%1_%2").arg(width).arg(theme));
        }
}

} // namespace
} // namespace velmina::testing
