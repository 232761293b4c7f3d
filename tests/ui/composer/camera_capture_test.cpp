/*
 * Drives the camera page and the short video reaction recorder against a generated camera, with
 * time moved by a fake clock. Both fixtures hand their subject a DoorDevices, whose camera
 * facility wraps the generated one and notes what was opened, with which settings, and how many
 * connections were disposed. A test sets lenses, permissions or a door first, then opens its
 * subject, pumps events until the wanted state is reached and advances the clock. The connections
 * count their disposals into the facility that opened them, so they have to be let go before the
 * fixture ends.
 */
#include "ui/composer/camera_capture_screen.h"
#include "ui/composer/live_video_reaction_recorder.h"
#include "ui/widgets/velmina_states.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The generated camera behind a door: opens can be held until the test
// lets them through, and every dispose is counted.
class DoorConnection final : public CameraConnection {
public:
    // The door is a shared copy taken at opening, and null means no wait. The counter is borrowed
    // from the facility and has to outlive this connection.
    DoorConnection(std::unique_ptr<CameraConnection> inner, std::shared_ptr<Completion<bool>> door, int *disposals)
        : m_inner(std::move(inner)), m_door(std::move(door)), m_disposals(disposals)
    {
    }
    QCoro::Task<> initialize() override
    {
        // Taking the door off the facility later does not free a connection that already waits
        // here; only completing the shared door does.
        if (m_door) {
            auto waiting = m_door->wait();
            co_await std::move(waiting);
        }
        auto opening = m_inner->initialize();
        co_await std::move(opening);
    }
    bool isInitialized() const override { return m_inner->isInitialized(); }
    QCoro::Task<> startVideoRecording() override { return m_inner->startVideoRecording(); }
    bool isRecordingVideo() const override { return m_inner->isRecordingVideo(); }
    QCoro::Task<QString> stopVideoRecording() override { return m_inner->stopVideoRecording(); }
    QCoro::Task<QString> takePicture() override { return m_inner->takePicture(); }
    QCoro::Task<> setTorch(bool on) override { return m_inner->setTorch(on); }
    QImage currentFrame() const override { return m_inner->currentFrame(); }
    void setFrameListener(std::function<void()> listener) override { m_inner->setFrameListener(std::move(listener)); }
    // A plain forwarding function, not a coroutine: the count rises at the call itself, so a test
    // that sees it knows disposal was asked for, not that the inner camera has finished.
    QCoro::Task<> dispose() override
    {
        ++*m_disposals;
        return m_inner->dispose();
    }

private:
    std::unique_ptr<CameraConnection> m_inner;
    std::shared_ptr<Completion<bool>> m_door;
    int *m_disposals;
};

// Hands out the generated camera's connections wrapped in doors, and keeps the record of openings
// that the tests read.
class DoorCamera final : public CameraFacility {
public:
    explicit DoorCamera(CameraFacility &inner) : m_inner(inner) {}
    QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() override
    {
        std::vector<CaptureDeviceInfo> all;
        // The list is read anew at each call, so a test can add or remove cameras between two
        // openings. Ids follow the position: the default list gives cam-0 for the front and cam-1
        // for the back.
        for (const LensDirection lens : lenses)
            all.push_back({QStringLiteral("cam-%1").arg(all.size()), QStringLiteral("Pattern"), lens});
        co_return all;
    }
    // The notes are taken before the connection exists, and the door in force at this moment is
    // the one the connection keeps.
    std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &camera, QString folder,
                                           CameraSettings settings) override
    {
        ++opens;
        openedLens = camera.lens;
        lastSettings = settings;
        return std::make_unique<DoorConnection>(m_inner.open(camera, std::move(folder), settings), door, &disposals);
    }
    std::vector<LensDirection> lenses{LensDirection::front, LensDirection::back};
    std::shared_ptr<Completion<bool>> door; // none: opens go straight through
    // Counts calls to open, not cameras that became ready: behind a closed door it is already 1
    // while initialize still waits.
    int opens = 0;
    // The lens and settings of the latest opening only; a test that opens twice has to reset or
    // read them in between.
    std::optional<LensDirection> openedLens;
    std::optional<CameraSettings> lastSettings;
    int disposals = 0;

private:
    CameraFacility &m_inner;
};

// Generated devices with the camera replaced by the door camera and a microphone answer the test
// can choose. The camera permission is granted throughout.
class DoorDevices final : public RecordingDevices {
public:
    explicit DoorDevices(Clock &clock) : m_generated(createGeneratedRecordingDevices(clock)), camera_(m_generated->camera()) {}
    QCoro::Task<MediaPermission> microphonePermission() override { co_return microphone; }
    QCoro::Task<MediaPermission> requestMicrophonePermission() override { co_return microphone; }
    QCoro::Task<MediaPermission> requestCameraPermission() override { co_return MediaPermission::granted; }
    std::unique_ptr<AudioRecorder> createAudioRecorder() override { return m_generated->createAudioRecorder(); }
    CameraFacility &camera() override { return camera_; }
    // Read at each permission call, so it has to be set before the page opens to affect that
    // opening.
    MediaPermission microphone = MediaPermission::granted;

private:
    // Declared ahead of camera_, which holds a reference into it: members are built in this order
    // and destroyed in reverse, so the reference stays valid for the whole life of camera_.
    std::unique_ptr<RecordingDevices> m_generated;

public:
    DoorCamera camera_;
};

// Shows a CameraCaptureScreen on a real Navigator and catches the answer it is popped with.
class CameraCaptureTest : public ::testing::Test {
protected:
    // Builds a new window around a new page. It can be called several times in one test: the root
    // of an earlier call is deleted here, and its page with it.
    void open(QSize size = {400, 700}, QString theme = QStringLiteral("light"))
    {
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        (new ThemeController(root.get()))->setThemeKey(theme);
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator;
        column->addWidget(navigator);
        root->resize(size);
        root->show();
        // A plain page goes underneath first, so that the camera page has something to be popped
        // back to.
        navigator->push(new QWidget);
        page = new CameraCaptureScreen({.devices = devices, .clock = clock, .folder = dir.path(),
                                        .lifecycle = &lifecycle});
        // The page's answer lands in a box of its own: a push still waiting
        // when the test ends completes after the fixture has gone.
        box = std::make_shared<Pushed>();
        // The lambda captures nothing and takes the box and the task as parameters. Parameters are
        // moved into the coroutine's frame, while captures would die with the temporary lambda at
        // the first suspension.
        spawnDetached([](std::shared_ptr<Pushed> into, QCoro::Task<std::optional<QVariant>> pushing) -> QCoro::Task<> {
            // The result is stored before closed is set, so a test that waits for closed can read
            // the result at once.
            into->result = co_await std::move(pushing);
            into->closed = true;
        }(box, navigator->push(page)));
    }
    // Only for openings that should succeed: without a camera ready() stays false, and those tests
    // wait for initializing() to end instead.
    bool waitReady()
    {
        return processEventsUntil([&] { return page->state().ready() && !page->state().initializing(); });
    }
    // The right button toggles video: the first click starts a recording, the next one stops it
    // and closes the page.
    void rightClick() { QTest::mouseClick(page->chrome()->shutter(), Qt::RightButton); }
    QStringList filesIn() const { return QDir(dir.path()).entryList(QDir::Files); }

    // The order matters: devices takes the clock by reference, and the page uses devices, clock
    // and lifecycle. Since root comes later, it is destroyed first and takes the page with it
    // while those still exist.
    TempDir dir;
    FakeClock clock;
    DoorDevices devices{clock};
    ManualAppLifecycle lifecycle;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    // The widget tree owns the page; this pointer turns null when root is reset.
    QPointer<CameraCaptureScreen> page;
    // Kept apart from the result because a page can close without a value, which leaves result
    // empty while closed is true.
    struct Pushed {
        std::optional<QVariant> result;
        bool closed = false;
    };
    std::shared_ptr<Pushed> box = std::make_shared<Pushed>();
};

TEST_F(CameraCaptureTest, ARightClickStartsRecordingAndASecondStopsWithAVideo)
{
    open();
    ASSERT_TRUE(waitReady());
    rightClick();
    ASSERT_TRUE(processEventsUntil([&] { return page->state().recording(); }));
    EXPECT_TRUE(page->chrome()->shutter()->recording());
    EXPECT_EQ(page->chrome()->shutter()->circleSide(), 90);
    EXPECT_TRUE(page->chrome()->hint()->isHidden());
    // The recorded seconds follow the fake clock, so two seconds pass without waiting.
    clock.advance(2s);
    EXPECT_EQ(page->state().recordSeconds(), 2);
    rightClick();
    ASSERT_TRUE(processEventsUntil([&] { return box->closed; }));
    ASSERT_TRUE(box->result && box->result->typeId() == QMetaType::QVariantMap);
    const QVariantMap map = box->result->toMap();
    EXPECT_EQ(map.value(QStringLiteral("type")).toString(), QStringLiteral("video"));
    const QString file = map.value(QStringLiteral("file")).toString();
    EXPECT_TRUE(QFileInfo(file).size() > 0);
    // absolutePath() of the file is the folder that holds it, and absoluteFilePath() of the folder
    // is the folder itself. Both go through QFileInfo so that they compare in the same absolute
    // form.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(dir.path()).absoluteFilePath()) << "only in the temp folder";
}

TEST_F(CameraCaptureTest, TwoQuickTapsTakeOnePhoto)
{
    open();
    ASSERT_TRUE(waitReady());
    CameraShutter *shutter = page->chrome()->shutter();
    QTest::mouseClick(shutter, Qt::LeftButton);
    // The second click arrives before the test pumps events for the first, so the page has to
    // refuse it while a photo is already under way.
    QTest::mouseClick(shutter, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return box->closed; }));
    ASSERT_TRUE(box->result);
    EXPECT_EQ(box->result->toMap().value(QStringLiteral("type")).toString(), QStringLiteral("image"));
    // One more turn gives a second photo the chance to show up before the files are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(filesIn().size(), 1) << filesIn().join(u',').toStdString();
    // Loading the picture proves that the file decodes as an image; QImage is null when it does
    // not.
    QImage photo(box->result->toMap().value(QStringLiteral("file")).toString());
    EXPECT_FALSE(photo.isNull());
}

TEST_F(CameraCaptureTest, ThePageRecordsAtMediumWithSoundOnlyWhenTheMicrophoneIsAllowed)
{
    for (const MediaPermission microphone : {MediaPermission::granted, MediaPermission::denied}) {
        SCOPED_TRACE(microphone == MediaPermission::granted ? "granted" : "denied");
        devices.microphone = microphone;
        // Cleared so that the settings of the granted pass cannot satisfy the check in the denied
        // pass.
        devices.camera_.lastSettings.reset();
        open();
        ASSERT_TRUE(waitReady());
        ASSERT_TRUE(devices.camera_.lastSettings);
        EXPECT_EQ(devices.camera_.lastSettings->resolution, ResolutionPreset::medium);
        EXPECT_EQ(devices.camera_.lastSettings->audio, microphone == MediaPermission::granted);
        root.reset();
        clock.advance(1s);
    }
}

TEST_F(CameraCaptureTest, OneLensDisablesTheSwitch)
{
    // Has to be set before open(), since the page asks for the camera list while it starts.
    devices.camera_.lenses = {LensDirection::front};
    open();
    ASSERT_TRUE(waitReady());
    EXPECT_FALSE(page->chrome()->switchButton()->isEnabled());
    EXPECT_FALSE(page->state().canSwitch());
}

TEST_F(CameraCaptureTest, TheSwitchOpensTheOtherLens)
{
    open();
    ASSERT_TRUE(waitReady());
    // The default list names the front camera first, so this shows that the page prefers the back
    // one and does not just take the first.
    EXPECT_EQ(page->state().preferredLens(), LensDirection::back);
    ASSERT_TRUE(page->chrome()->switchButton()->isEnabled());
    QTest::mouseClick(page->chrome()->switchButton(), Qt::LeftButton);
    // ready() alone could still describe the first camera; the second opening has to be counted as
    // well.
    ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.opens == 2 && page->state().ready(); }));
    EXPECT_EQ(page->state().preferredLens(), LensDirection::front);
    EXPECT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == 1; }));
}

TEST_F(CameraCaptureTest, RecordingBlocksClosing)
{
    open();
    ASSERT_TRUE(waitReady());
    rightClick();
    ASSERT_TRUE(processEventsUntil([&] { return page->state().recording(); }));
    EXPECT_FALSE(page->chrome()->closeButton()->isEnabled());
    EXPECT_FALSE(page->chrome()->switchButton()->isEnabled());
    // The refused pop reports false and leaves the page in place, so the box must still be open.
    EXPECT_FALSE(runTask(navigator->maybePop()));
    EXPECT_FALSE(box->closed);
    // Stopping the recording is what lets the page close; the test waits for that so no recording
    // is left running.
    rightClick();
    ASSERT_TRUE(processEventsUntil([&] { return box->closed; }));
}

TEST_F(CameraCaptureTest, HiddenReleasesResumedReopensInactiveKeeps)
{
    open();
    ASSERT_TRUE(waitReady());
    CameraConnection *first = page->state().controller();
    lifecycle.set(LifecycleState::inactive);
    // A turn of the event loop gives a wrong release the chance to happen before the test checks
    // that nothing changed.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().controller(), first);
    EXPECT_EQ(devices.camera_.disposals, 0);
    lifecycle.set(LifecycleState::hidden);
    // The page drops its controller within the lifecycle call, before events are pumped. The
    // dispose may come later and is therefore waited for.
    EXPECT_EQ(page->state().controller(), nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == 1; }));
    lifecycle.set(LifecycleState::resumed);
    ASSERT_TRUE(waitReady());
    // Two in total: the first opening and the one after resuming. Going inactive added none.
    EXPECT_EQ(devices.camera_.opens, 2);
}

// Holds the first opening behind a door, hides the page, then lets the camera through. The camera
// that arrives too late has to be disposed and not become the controller.
TEST_F(CameraCaptureTest, ALateCameraAfterAMinimiseIsReleasedAndTheReturnOpensAgain)
{
    devices.camera_.door = std::make_shared<Completion<bool>>();
    open();
    // From here the connection exists but waits in initialize, which is the moment the page must
    // be hidden.
    ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.opens == 1; }));
    lifecycle.set(LifecycleState::hidden);
    // The facility loses its door before the old one is completed, so the opening after the return
    // goes straight through. The local copy keeps the door alive for complete().
    auto door = std::exchange(devices.camera_.door, nullptr);
    door->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == 1; }));
    EXPECT_EQ(page->state().controller(), nullptr);
    lifecycle.set(LifecycleState::resumed);
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(devices.camera_.opens, 2);
}

TEST_F(CameraCaptureTest, WithoutTheMicrophoneAVideoDoesNotStart)
{
    devices.microphone = MediaPermission::denied;
    open();
    // The page still becomes ready: a denied microphone blocks video, not the camera.
    ASSERT_TRUE(waitReady());
    rightClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->state().recording());
}

TEST_F(CameraCaptureTest, NoCameraShowsTheStatusWithRetry)
{
    devices.camera_.lenses = {};
    open();
    ASSERT_TRUE(processEventsUntil([&] { return !page->state().initializing(); }));
    EXPECT_EQ(page->state().error().value_or(QString()), QStringLiteral("Камера не найдена."));
    auto *details = page->status()->findChild<QLabel *>(QStringLiteral("camera-status-details"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->text(), QStringLiteral("Камера не найдена."));
    // The camera has to be in the list before the retry is clicked, because the retry asks for the
    // list again.
    devices.camera_.lenses = {LensDirection::back};
    QTest::mouseClick(page->status()->findChild<QWidget *>(QStringLiteral("camera-retry")), Qt::LeftButton);
    ASSERT_TRUE(waitReady());
}

// Known codes give a fixed text whatever the description, as the "x" row shows. For another code
// the description is shown, and if that is blank, as with two spaces, the code stands in its
// place.
TEST(CameraErrorText, ByCode)
{
    const struct {
        const char *code;
        const char *description;
        const char *text;
    } cases[] = {
        {"CameraAccessDenied", "", "Доступ к камере запрещён."},
        {"CameraAccessRestricted", "x", "Камера недоступна. Проверьте разрешения в настройках устройства."},
        {"AudioAccessDeniedWithoutPrompt", "", "Доступ к микрофону запрещён."},
        {"busy", "the camera is busy", "Ошибка камеры: the camera is busy"},
        {"busy", "  ", "Ошибка камеры (busy)."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CameraCaptureScreenState::cameraErrorText(QString::fromUtf8(c.code), QString::fromUtf8(c.description)),
                  QString::fromUtf8(c.text))
            << c.code;
}

// At 600 by 400 the hint belongs beside the shutter, at 400 by 600 below it.
TEST_F(CameraCaptureTest, TheFooterSetsTheHintBesideWhenWideAndLow)
{
    for (const auto &[size, beside] : {std::pair{QSize(600, 400), true}, std::pair{QSize(400, 600), false}}) {
        SCOPED_TRACE(size.width());
        open(size);
        ASSERT_TRUE(waitReady());
        QCoreApplication::processEvents();
        EXPECT_EQ(page->chrome()->hintBeside(), beside);
        // QRect::right() and bottom() name the last pixel inside. For a shutter 90 wide at 0,
        // right() is 89, so the hint has to start at 109 or further.
        const QRect shutter = page->chrome()->shutter()->geometry();
        const QRect hint = page->chrome()->hint()->geometry();
        if (beside)
            EXPECT_GE(hint.left(), shutter.right() + 20);
        else
            EXPECT_GE(hint.top(), shutter.bottom() + 10);
        saveScreenshot(root.get(), QStringLiteral("camera_footer_%1x%2").arg(size.width()).arg(size.height()));
        root.reset();
    }
}

TEST_F(CameraCaptureTest, Screens)
{
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            // The previous pass ended with an empty list for the unavailable picture, so the
            // cameras are put back.
            devices.camera_.lenses = {LensDirection::front, LensDirection::back};
            open({width, 720}, theme);
            ASSERT_TRUE(waitReady());
            clock.advance(200ms);
            QCoreApplication::processEvents();
            saveScreenshot(root.get(), QStringLiteral("camera_ready_") + suffix);
            rightClick();
            ASSERT_TRUE(processEventsUntil([&] { return page->state().recording(); }));
            clock.advance(3s);
            QCoreApplication::processEvents();
            // The shutter is the danger colour while recording.
            const QImage shot = page->chrome()->shutter()->grab().toImage();
            // Samples the middle of the width, 8 pixels below the top edge of the grabbed shutter.
            const QColor centreRing = shot.pixelColor(shot.width() / 2, 8);
            const QColor danger = VelminaColors::of(page->chrome()).danger();
            // The three channel differences are summed, which leaves room for slight blending: 5,
            // 7 and 10 make 22 and pass, while 8 in each make 24 and fail.
            EXPECT_LT(std::abs(centreRing.red() - danger.red()) + std::abs(centreRing.green() - danger.green()) +
                          std::abs(centreRing.blue() - danger.blue()),
                      24);
            saveScreenshot(root.get(), QStringLiteral("camera_recording_") + suffix);
            rightClick();
            ASSERT_TRUE(processEventsUntil([&] { return box->closed; }));
            root.reset();
            box->closed = false;
            devices.camera_.lenses = {};
            open({width, 720}, theme);
            ASSERT_TRUE(processEventsUntil([&] { return !page->state().initializing(); }));
            QCoreApplication::processEvents();
            saveScreenshot(root.get(), QStringLiteral("camera_unavailable_") + suffix);
            root.reset();
            box->closed = false;
        }
}

// ---- the video reaction recorder

// Opens every file on the next turn, 300 ms long, with one red frame.
class OpeningPlayer final : public VideoPlayer {
public:
    // The answer comes on a later turn, so signals connected after this call are still heard. With
    // the player as context object, the timer does nothing if the player is deleted first.
    void setSource(const QString &path) override
    {
        source = path;
        QTimer::singleShot(0, this, [this] {
            if (fails) {
                Q_EMIT failed(QStringLiteral("no"));
                return;
            }
            Q_EMIT durationChanged(300);
            QImage frame(64, 64, QImage::Format_RGB32);
            frame.fill(Qt::red);
            Q_EMIT frameReady(frame);
        });
    }
    // Playback is only a flag: the position stays at 0 and no end is signalled.
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 300; }
    bool isPlaying() const override { return m_playing; }
    QString source;
    bool fails = false;

private:
    bool m_playing = false;
};

// Runs the recorder's state without its widget and collects what it finishes with. An empty result
// together with a raised finishes count means a cancel.
class ReactionRecorderTest : public ::testing::Test {
protected:
    // Some tests call this again for a fresh recorder; the assignment then destroys the previous
    // state.
    void SetUp() override
    {
        state = std::make_unique<LiveVideoReactionRecorderState>(LiveVideoReactionRecorderState::Deps{
            .devices = devices, .clock = clock, .folder = dir.path(), .makePlayer = [this] {
                auto player = std::make_unique<OpeningPlayer>();
                // Copied when the recorder asks for its player, so playerFails has to be set
                // before the recording ends.
                player->fails = playerFails;
                return std::unique_ptr<VideoPlayer>(std::move(player));
            }});
        QObject::connect(state.get(), &LiveVideoReactionRecorderState::finished,
                         [this](const std::optional<LiveVideoReactionResult> &r) {
                             result = r;
                             ++finishes;
                         });
    }
    // A closed recorder lets its camera go in the background; that ends
    // before the camera, its count and the folder it recorded into go.
    void TearDown() override
    {
        state.reset();
        EXPECT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == devices.camera_.opens; }))
            << devices.camera_.opens << " cameras opened, " << devices.camera_.disposals << " let go";
    }
    // A failed ASSERT here returns from this helper only; the test that called it goes on.
    void startRecording()
    {
        spawnDetached(state->open());
        ASSERT_TRUE(processEventsUntil([&] { return state->recording(); }));
    }
    // Moves the clock in steps of at most 100 ms, so that periodic work runs along the way: 250 ms
    // becomes 100, 100 and 50. Zero takes no step at all.
    void advanceBy(std::chrono::milliseconds total)
    {
        for (auto left = total; left > 0ms; left -= std::min(left, std::chrono::milliseconds(100)))
            clock.advance(std::min(left, std::chrono::milliseconds(100)));
    }
    QStringList videos() const { return QDir(dir.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files); }

    TempDir dir;
    FakeClock clock;
    DoorDevices devices{clock};
    bool playerFails = false;
    std::unique_ptr<LiveVideoReactionRecorderState> state;
    std::optional<LiveVideoReactionResult> result;
    int finishes = 0;
};

TEST_F(ReactionRecorderTest, StopsByItselfAtFiveSecondsAndSendsThatLength)
{
    startRecording();
    EXPECT_EQ(state->caption(), QStringLiteral("0.0 / 5.0 сек · без звука · максимальное сжатие"));
    advanceBy(4900ms);
    EXPECT_TRUE(state->recording());
    // This brings the total to 5100 ms, past the limit, yet the length has to be held at exactly
    // 5000.
    advanceBy(200ms);
    EXPECT_FALSE(state->recording());
    EXPECT_EQ(state->elapsedMs(), 5000);
    ASSERT_TRUE(processEventsUntil([&] { return state->preview() != nullptr; }));
    EXPECT_TRUE(state->preview()->isPlaying());
    EXPECT_EQ(state->caption(), QStringLiteral("5.0 / 5.0 сек · без звука · максимальное сжатие"));
    runTask(state->send());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->durationMs, 5000);
    EXPECT_TRUE(QFileInfo(result->path).size() > 0);
    state.reset();
    EXPECT_TRUE(QFileInfo::exists(result->path)) << "after a send the caller owns the file";
}

TEST_F(ReactionRecorderTest, RecordsFromTheFrontLensSilentAtLowResolution15FpsAnd220Kbps)
{
    // The back camera is listed first: the recorder still takes the front.
    devices.camera_.lenses = {LensDirection::back, LensDirection::front};
    startRecording();
    ASSERT_TRUE(devices.camera_.lastSettings);
    EXPECT_EQ(devices.camera_.openedLens, LensDirection::front);
    const CameraSettings &settings = *devices.camera_.lastSettings;
    EXPECT_EQ(settings.resolution, ResolutionPreset::low);
    EXPECT_FALSE(settings.audio);
    EXPECT_EQ(settings.fps, 15);
    EXPECT_EQ(settings.videoBitRate, 220'000);
    advanceBy(2000ms);
    runTask(state->send());
    ASSERT_TRUE(result);
#ifndef Q_OS_WIN // the Windows build has no FFmpeg to read the clip back with
    // The generated camera records what it was asked for (an average rate
    // over a short clip runs a little above its frame rate).
    const std::optional<ProbedVideo> probed = probeVideo(result->path);
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->height, resolutionPresetSize(ResolutionPreset::low).height());
    // The tolerance accepts an average between 14 and 16 frames a second.
    EXPECT_NEAR(probed->fps, 15, 1.0);
#endif
    QFile::remove(result->path);
}

TEST_F(ReactionRecorderTest, WithoutAFrontLensTheFirstCameraRecords)
{
    // With neither entry a front lens, the list order decides: external comes first and wins over
    // back.
    devices.camera_.lenses = {LensDirection::external, LensDirection::back};
    startRecording();
    EXPECT_EQ(devices.camera_.openedLens, LensDirection::external);
}

// A send after 300 ms reports 300. A send with no time passed reports 1, so the length is positive
// even then.
TEST_F(ReactionRecorderTest, ASendEarlyGivesTheLengthSoFarNeverZero)
{
    for (const auto &[after, expected] : {std::pair{300ms, qint64(300)}, std::pair{0ms, qint64(1)}}) {
        SCOPED_TRACE(expected);
        // A recorder sends once, so each pass starts a new one; the first pass replaces the
        // unopened one made before the test.
        SetUp();
        startRecording();
        advanceBy(after);
        runTask(state->send());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->durationMs, expected);
        QFile::remove(result->path);
        // Emptied so that the second pass cannot succeed on the first pass's result.
        result.reset();
    }
}

TEST_F(ReactionRecorderTest, ASecondSendWhileSendingDoesNothing)
{
    devices.camera_.door = nullptr;
    startRecording();
    advanceBy(1000ms);
    spawnDetached(state->send());
    // The flag is up as soon as the first send is started, before events are pumped; this is what
    // makes the second send a no-op.
    EXPECT_TRUE(state->sending());
    spawnDetached(state->send());
    ASSERT_TRUE(processEventsUntil([&] { return finishes > 0; }));
    // A second finish would arrive late, so one more turn runs before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(videos().size(), 1);
}

TEST_F(ReactionRecorderTest, ACancelDuringStartUpDisposesTheLateCameraAndLeavesNoFile)
{
    devices.camera_.door = std::make_shared<Completion<bool>>();
    spawnDetached(state->open());
    ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.opens == 1; }));
    state->cancel();
    // The cancel is reported at once, without waiting for the camera that is still held behind the
    // door.
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(result);
    // The exchange takes the door off the facility and completes it in one go, which lets the
    // cancelled camera finish opening.
    std::exchange(devices.camera_.door, nullptr)->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == 1; }));
    EXPECT_TRUE(videos().isEmpty());
}

TEST_F(ReactionRecorderTest, ACancelAfterRecordingDeletesTheSheetsFile)
{
    startRecording();
    // Reaching the limit stops the recording by itself, and the preview follows.
    advanceBy(5000ms);
    ASSERT_TRUE(processEventsUntil([&] { return state->preview() != nullptr; }));
    // Shows that the file was there, so that the empty folder after the cancel proves a deletion.
    ASSERT_EQ(videos().size(), 1);
    state->cancel();
    EXPECT_TRUE(videos().isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == 1; }));
}

TEST_F(ReactionRecorderTest, APlaybackThatDoesNotOpenDisablesSending)
{
    // Makes the player emit failed instead of a duration and a frame, which the recorder has to
    // turn into an error.
    playerFails = true;
    SetUp();
    startRecording();
    advanceBy(5000ms);
    ASSERT_TRUE(processEventsUntil([&] { return state->error().has_value(); }));
    EXPECT_EQ(*state->error(), QStringLiteral("Не удалось завершить запись"));
    EXPECT_FALSE(state->canSend());
}

TEST_F(ReactionRecorderTest, TheSheetsEndDuringARecordingLeavesNoFile)
{
    startRecording();
    advanceBy(1000ms);
    state.reset();
    // The folder is checked only after the camera was let go, since the recording is still being
    // wound up until then.
    ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == 1; }));
    EXPECT_TRUE(videos().isEmpty());
}

TEST_F(ReactionRecorderTest, Screens)
{
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // The count runs on across the four passes, so each one compares with its own starting
            // value.
            const int disposed = devices.camera_.disposals;
            auto root = std::make_unique<QWidget>();
            (new MediaSettings(root.get()))->setReducedMotion(true);
            (new ThemeController(root.get()))->setThemeKey(theme);
            auto *column = new QVBoxLayout(root.get());
            auto *sheet = new LiveVideoReactionRecorder({.devices = devices, .clock = clock, .folder = dir.path(),
                                                         .makePlayer = [] { return std::unique_ptr<VideoPlayer>(new OpeningPlayer); }});
            column->addStretch(1);
            column->addWidget(sheet, 0, Qt::AlignHCenter);
            // The sheet takes the window's width up to 440: 400 stays 400, and 1200 becomes 440.
            sheet->setFixedWidth(std::min(width, 440));
            root->resize(width, 760);
            root->show();
            ASSERT_TRUE(processEventsUntil([&] { return sheet->state().recording(); }));
            advanceBy(2300ms);
            QCoreApplication::processEvents();
            EXPECT_TRUE(sheet->sendButton()->isEnabled());
            saveScreenshot(root.get(), QStringLiteral("video_reaction_recorder_%1_%2").arg(width).arg(theme));
            // The sheet's end stops its recording, which is written on a
            // worker, and lets the camera go: before the next sheet, and
            // before the fixture the camera counts into goes.
            root.reset();
            ASSERT_TRUE(processEventsUntil([&] { return devices.camera_.disposals == disposed + 1; }));
        }
}

} // namespace
} // namespace velmina::testing
