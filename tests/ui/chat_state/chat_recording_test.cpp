// Voice notes from the chat screen over the test server, with the generated
// microphone on the fake clock: the start's checks, the tick, the waveform,
// the lock and cancel drags, the short release, the 60 s stop, the preview
// and what the server is sent; no recording leaves a file behind.

#include "chat_screen_test_support.h"

#include "state/activity/activity_state.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cmath>
#include <limits>

namespace velmina::testing {
namespace {

// The task and the flag are taken by value, so the coroutine's frame owns them and they stay alive
// even when the test that started it has stopped waiting. The flag is set only after the task has
// ended normally; a task that throws leaves it false, and the wait on it runs out.
QCoro::Task<> markRecordingDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// A recorder that starts, or fails as asked, and is watched for release.
class ThrowingRecorder final : public AudioRecorder {
public:
    // The flag belongs to the caller, so it can still be read once the recorder itself has been
    // destroyed.
    explicit ThrowingRecorder(bool *released) : m_released(released) {}
    // Permission and encoder support are both granted, so a start gets past its checks and the
    // failure can come only from start() itself.
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> isEncoderSupported(AudioEncoder) override { co_return true; }
    QCoro::Task<std::vector<CaptureDeviceInfo>> listInputDevices() override { co_return std::vector<CaptureDeviceInfo>{}; }
    QCoro::Task<> start(AudioRecordSettings, QString) override
    {
        // The co_return after the throw is never reached, but it makes this function a coroutine.
        // The error is therefore kept in the task and comes out where the task is awaited, not at
        // the call.
        throw CaptureError("device busy");
        co_return;
    }
    void setLevelListener(std::function<void(double)>) override {}
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void release() override { *m_released = true; }

private:
    bool *m_released;
};

// The generated camera, its torch calls counted.
class CountingConnection final : public CameraConnection {
public:
    // Takes over the real connection and forwards to it. The count is kept by pointer outside this
    // object, so it adds up over several connections and outlives each of them.
    CountingConnection(std::unique_ptr<CameraConnection> inner, int *torchCalls)
        : m_inner(std::move(inner))
        , m_torchCalls(torchCalls)
    {
    }
    QCoro::Task<> initialize() override { return m_inner->initialize(); }
    bool isInitialized() const override { return m_inner->isInitialized(); }
    QCoro::Task<> startVideoRecording() override { return m_inner->startVideoRecording(); }
    bool isRecordingVideo() const override { return m_inner->isRecordingVideo(); }
    QCoro::Task<QString> stopVideoRecording() override { return m_inner->stopVideoRecording(); }
    QCoro::Task<QString> takePicture() override { return m_inner->takePicture(); }
    // Counted before the call is passed on, so a torch request counts even if the inner connection
    // refuses it.
    QCoro::Task<> setTorch(bool on) override
    {
        ++*m_torchCalls;
        return m_inner->setTorch(on);
    }
    QImage currentFrame() const override { return m_inner->currentFrame(); }
    void setFrameListener(std::function<void()> listener) override { m_inner->setFrameListener(std::move(listener)); }
    QCoro::Task<> dispose() override { return m_inner->dispose(); }

private:
    std::unique_ptr<CameraConnection> m_inner;
    int *m_torchCalls;
};

// Wraps each connection it opens and hands it the address of its own torchCalls, so it must stay
// in place and outlive those connections.
class CountingCamera final : public CameraFacility {
public:
    explicit CountingCamera(CameraFacility &inner) : m_inner(inner) {}
    QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() override { return m_inner.cameras(); }
    std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &camera, QString folder,
                                           CameraSettings settings) override
    {
        // Counted before the inner camera is asked, so an attempt that fails counts as well; the
        // retry test reads its progress from this number.
        ++opens;
        return std::make_unique<CountingConnection>(m_inner.open(camera, std::move(folder), settings), &torchCalls);
    }
    int opens = 0;
    int torchCalls = 0;

private:
    CameraFacility &m_inner;
};

// The generated devices, or a recorder that fails to start.
class TestDevices final : public RecordingDevices {
public:
    // Builds the generated devices first and then wraps their camera, while the permissions pass
    // straight through to them.
    TestDevices(Clock &clock, GeneratedRecordingOptions options)
        : m_generated(createGeneratedRecordingDevices(clock, std::move(options)))
        , counting(m_generated->camera())
    {
    }
    QCoro::Task<MediaPermission> microphonePermission() override { return m_generated->microphonePermission(); }
    QCoro::Task<MediaPermission> requestMicrophonePermission() override
    {
        return m_generated->requestMicrophonePermission();
    }
    QCoro::Task<MediaPermission> requestCameraPermission() override { return m_generated->requestCameraPermission(); }
    // Each request for a recorder is counted, including one answered with the failing recorder.
    // failStart is read at every call, so a test can switch between failing and working within one
    // screen.
    std::unique_ptr<AudioRecorder> createAudioRecorder() override
    {
        ++created;
        if (failStart)
            return std::make_unique<ThrowingRecorder>(&failedReleased);
        return m_generated->createAudioRecorder();
    }
    // Hands out the counting wrapper and not the generated camera, or opens and torch calls would
    // go unseen.
    CameraFacility &camera() override { return counting; }

    int created = 0;
    bool failStart = false;
    bool failedReleased = false;

private:
    // Has to be declared before counting: members are initialised in the order of declaration, and
    // counting takes its camera from this object. Destruction runs the other way, so the wrapper
    // goes before the camera it refers to.
    std::unique_ptr<RecordingDevices> m_generated;

public:
    CountingCamera counting;
};

// Each test calls open() first with the devices it wants, then drives the screen's recording part
// by press, drag and release, moves the fake clock, and looks at what the server received and
// which files are left. The two gates let a test hold the consent or the preview open while
// something else happens.
class ChatRecordingTest : public ChatScreenTest {
protected:
    // Left empty so that the base set-up does not run on its own; the preparation is in open(),
    // which needs options that differ from test to test.
    void SetUp() override {}
    void open(GeneratedRecordingOptions options = {})
    {
        signInConnectedWithList();
        control.post(QStringLiteral("/__test/uploads/switch"), Json::object());
        // Made before the screen, which is given only a plain pointer to the devices.
        devices = std::make_unique<TestDevices>(clock, std::move(options));
        // The consent the microphone and the camera ask alike.
        const auto ensureAccess = [this](QList<WindowsDevice> asked) -> QCoro::Task<bool> {
            // Adds up devices and not calls, so a voice note brings 1 and a round video 2, for
            // camera and microphone.
            accessAsked += int(asked.size());
            // With the hold on, the consent stays unanswered until the test completes the gate,
            // and the value given there becomes the answer.
            if (holdAccess) {
                auto waiting = accessGate->wait();
                co_return co_await std::move(waiting);
            }
            co_return true;
        };
        screen = std::make_unique<ChatDetailScreenState>(
            ChatDetailScreenParams{.chatId = kServerChat, .title = QStringLiteral("Чат")},
            ChatDetailScreenDeps{.state = *state,
                                 .history = {.viewport = viewport, .scrollMemory = memory},
                                 .options = &chatOptions,
                                 .recording = {.devices = devices.get(),
                                               .ensureAccess = ensureAccess,
                                               .confirmVoicePreview =
                                                   [this](VoicePreviewRequest request) -> QCoro::Task<bool> {
                                                   // The request is kept so a test can wait for the
                                                   // preview to appear and then read its texts.
                                                   previews.push_back(request);
                                                   // At this point the recording must already be
                                                   // stopped and written, and not yet deleted.
                                                   EXPECT_TRUE(QFile::exists(request.path))
                                                       << "the preview plays the file";
                                                   // The gate is looked up at each preview, so a test
                                                   // can put a fresh one in place before the next
                                                   // recording.
                                                   auto waiting = previewGate->wait();
                                                   co_return co_await std::move(waiting);
                                               }},
                                 .attachments = {.ensureAccess = ensureAccess}});
        // The screen is also the context object, so the connection ends together with it.
        QObject::connect(screen.get(), &ChatDetailScreenState::snackRequested, screen.get(),
                         [this](const ChatSnack &snack) { snacks << snack.text; });
        openAndLoad(*screen);
    }
    // The screen goes first, because it holds a pointer to the devices and references to the state
    // and the viewport. The devices are released last, when nothing on the screen can reach them
    // any more.
    void TearDown() override
    {
        screen.reset();
        ChatScreenTest::TearDown();
        devices.reset();
    }
    // Returns once the whole start has run, consent and recorder included, so the caller can move
    // the clock at once with the recording under way.
    void startRecording()
    {
        auto done = std::make_shared<bool>(false);
        spawnDetached(markRecordingDone(screen->recording().onVoicePressStart(), done));
        ASSERT_TRUE(processEventsUntil([&] { return *done; }, 20000));
        ASSERT_TRUE(screen->recording().isRecording());
    }
    // The fake clock on in 100 ms steps, the way the tick sees it.
    void advance(int ms)
    {
        for (int at = 0; at < ms; at += 100) {
            // The last step takes only what is left: 250 ms is passed as 100, 100 and 50. Events
            // are processed after every step, so work queued by one tick runs before the next.
            clock.advance(std::chrono::milliseconds(std::min(100, ms - at)));
            QCoreApplication::processEvents();
        }
    }
    void run(QCoro::Task<> task)
    {
        // Shared and not a local bool: if the wait below gives up, this function returns while the
        // task may still be running and about to write the flag.
        auto done = std::make_shared<bool>(false);
        spawnDetached(markRecordingDone(std::move(task), done));
        ASSERT_TRUE(processEventsUntil([&] { return *done; }, 30000));
    }
    // Socket messages are listed before REST ones, so with messages on both routes the index would
    // not give the order of sending.
    std::vector<Json> sent()
    {
        std::vector<Json> payloads;
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            payloads.push_back(event["args"][0]);
        // A long recording on the fake clock outlives the socket's pings:
        // its message may go the REST way.
        for (const Json &body : control.receivedBodies(QStringLiteral("POST /api/messages")))
            payloads.push_back(body);
        return payloads;
    }
    QStringList tempFiles() { return QDir(state->paths().tempDir()).entryList({QStringLiteral("vl_voice_*")}, QDir::Files); }
    // Both flags have to be down, since a recording that is no longer running may still be in the
    // middle of its stop.
    bool settled() { return !screen->recording().stoppingVoice() && !screen->recording().isRecording(); }
    // Waits for the temporary files to go as well as for the message, so a test that passes here
    // has also shown that the note was cleaned up. The count is a lower bound: further messages
    // would not fail the wait.
    void waitSent(std::size_t count)
    {
        ASSERT_TRUE(processEventsUntil([&] { return sent().size() >= count && tempFiles().isEmpty(); }, 30000))
            << sent().size() << " sent, files: " << tempFiles().join(u',').toStdString();
    }

    std::unique_ptr<TestDevices> devices;
    QStringList snacks;
    int accessAsked = 0;
    bool holdAccess = false;
    std::shared_ptr<Completion<bool>> accessGate = std::make_shared<Completion<bool>>();
    std::vector<VoicePreviewRequest> previews;
    std::shared_ptr<Completion<bool>> previewGate = std::make_shared<Completion<bool>>();
};

TEST(VoiceBarTest, LevelsBecomeBarsAndMinusInfinityAddsZeroWithoutTouchingTheHistory)
{
    std::vector<double> history;
    // Minus infinity and NaN give a bar of zero and stay out of the history, where they would
    // spoil the spread that later levels are measured against.
    EXPECT_DOUBLE_EQ(ChatPageRecording::voiceBarFor(-std::numeric_limits<double>::infinity(), history), 0.0);
    EXPECT_DOUBLE_EQ(ChatPageRecording::voiceBarFor(std::nan(""), history), 0.0);
    EXPECT_TRUE(history.empty());
    // A steady loud signal: the spread stays under 6, so 0.08 eased.
    const double loud = ChatPageRecording::voiceBarFor(-2, history);
    // The easing is 1 - (1 - x)^3. For 0.08 that is 1 - 0.92^3 = 1 - 0.778688, about 0.2213.
    EXPECT_NEAR(loud, 1 - std::pow(1 - 0.08, 3), 1e-9);
    // Quiet below the floor of 0.06 gives no bar.
    history.clear();
    // The history is emptied first, so this level is judged alone and not against the loud one
    // before it.
    EXPECT_DOUBLE_EQ(ChatPageRecording::voiceBarFor(-50, history), 0.0);
    // With a spread of 6 dB or more the level is placed within it.
    history = {-40, -10};
    // Here the level equals the loudest in the history, so it sits at the top of the spread and
    // earns the whole 0.85. The other part is 0.15 * 42 / 46, about 0.137; together 0.987, which
    // the easing lifts to almost 1.
    const double top = ChatPageRecording::voiceBarFor(-10, history);
    EXPECT_NEAR(top, 1 - std::pow(1 - (0.85 + 0.15 * 42.0 / 46), 3), 1e-9);
    // Fifty more levels would take the history past 40 entries, so a size of exactly 40 shows that
    // it is capped.
    for (int i = 0; i < 50; ++i)
        ChatPageRecording::voiceBarFor(-20, history);
    EXPECT_EQ(history.size(), 40u);
}

TEST_F(ChatRecordingTest, ALockedNoteOfPointEightSecondsIsSentAsP2pAudioWithItsWaveform)
{
    open();
    startRecording();
    // Only the microphone is asked for; a round video asks for two devices.
    EXPECT_EQ(accessAsked, 1);
    ASSERT_TRUE(screen->recording().voicePath());
    EXPECT_TRUE(screen->recording().voicePath()->startsWith(state->paths().tempDir() + QStringLiteral("/vl_voice_")));
    EXPECT_TRUE(screen->recording().voicePath()->endsWith(u".m4a"));
    // The socket's emit reaches the server on its own time.
    const auto lastActivity = [&]() -> std::optional<Json> {
        // Gives the latest activity heard, or nothing while there is none, so it must be checked
        // before it is dereferenced.
        const std::vector<Json> heard = control.receivedEvents(QStringLiteral("chat:activity"));
        return heard.empty() ? std::nullopt : std::optional<Json>(heard.back()["args"][0]);
    };
    ASSERT_TRUE(processEventsUntil([&] { return lastActivity().has_value(); }));
    EXPECT_EQ(readText(*lastActivity(), {"type"}), u"recording_voice");

    // A drag of 80 to the left arms the cancel without ending the recording.
    screen->recording().onVoiceLongPressMove({-80, 0});
    EXPECT_TRUE(screen->recording().slideCancelArmed());
    // The finger is still 80 to the left, yet moving up by 96 locks the recording, so the lock
    // wins over the cancel.
    screen->recording().onVoiceLongPressMove({-80, -96});
    EXPECT_TRUE(screen->recording().recordLocked());
    EXPECT_FALSE(screen->recording().slideCancelArmed()) << "the lock disarms the cancel";
    screen->recording().onVoiceLongPressMove({-100, 0});
    EXPECT_TRUE(screen->recording().recordLocked()) << "a lock is never undone";
    EXPECT_FALSE(screen->recording().slideCancelArmed());

    // At one tick per 100 ms, 800 ms make 8 tenths, 0 whole seconds and 8 bars in the waveform.
    advance(800);
    EXPECT_EQ(screen->recording().recordSeconds(), 0);
    EXPECT_EQ(screen->recording().recordTenths(), 8);
    EXPECT_EQ(screen->recording().voiceWaveform().size(), 8u);
    screen->recording().onVoicePressEnd();
    EXPECT_TRUE(screen->recording().isRecording()) << "a locked recording ignores the release";
    screen->recording().sendLockedRecording();
    waitSent(1);
    const Json message = sent().at(0);
    EXPECT_EQ(readText(message, {"type"}), u"p2p_audio");
    EXPECT_EQ(readText(message, {"duration"}), u"00:01") << "seconds kept at 1 at least";
    ASSERT_TRUE(message.contains("waveform")) << message.dump();
    EXPECT_EQ(message["waveform"].size(), 8u);
    EXPECT_TRUE(readText(message, {"fileName"}).startsWith(u"voice_"));
    // An event without the "active" key is read as still active, so only an explicit false ends
    // this wait.
    EXPECT_TRUE(processEventsUntil([&] { return lastActivity() && !lastActivity()->value("active", true); }))
        << "the activity ended";
}

TEST_F(ChatRecordingTest, AReleaseAtHalfASecondDeletesTheFileAndExplains)
{
    open();
    startRecording();
    advance(500);
    // Half a second counts as a slip of the finger: the file is deleted and the user is told to
    // hold the button. The ACancel test stays silent, so the hint belongs to the short release
    // alone.
    screen->recording().onVoicePressEnd();
    ASSERT_TRUE(processEventsUntil([&] { return settled() && tempFiles().isEmpty(); }));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Удерживайте кнопку, чтобы записать голосовое")});
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChatRecordingTest, ACancelAndAnArmedReleaseSendNothingAndSayNothing)
{
    open();
    startRecording();
    // Long enough to be sent on a plain release, so it is the cancel, and not the length, that
    // keeps the note back.
    advance(1500);
    screen->recording().onVoicePressCancel();
    ASSERT_TRUE(processEventsUntil([&] { return settled() && tempFiles().isEmpty(); }));
    // A second start on the same screen also shows that the cancel left nothing behind that would
    // block it.
    startRecording();
    advance(1500);
    // Moving 72 to the left with no lock is enough to arm, and the release that follows then
    // cancels instead of sending.
    screen->recording().onVoiceLongPressMove({-72, 0});
    screen->recording().onVoicePressEnd();
    ASSERT_TRUE(processEventsUntil([&] { return settled() && tempFiles().isEmpty(); }));
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChatRecordingTest, SixtySecondsStopAndSendEvenWhenArmedWithFiveHundredBars)
{
    // The levels repeat in this order, so every fourth report is silence.
    open({.levels = {-30, -12, -std::numeric_limits<double>::infinity(), -20}});
    startRecording();
    screen->recording().onVoiceLongPressMove({-90, 0});
    ASSERT_TRUE(screen->recording().slideCancelArmed());
    // Nothing releases the button here. Sixty seconds of clock time alone end the recording, and
    // the armed cancel does not turn that end into a discard.
    advance(60'000);
    waitSent(1);
    const Json message = sent().at(0);
    EXPECT_EQ(readText(message, {"duration"}), u"01:00");
    // Sixty seconds at one tick per 100 ms are 600 reports, so the waveform sent is held to 500
    // bars.
    EXPECT_EQ(message["waveform"].size(), 500u);
    // Every fourth report was silence: a zero bar.
    int zeros = 0;
    for (const Json &bar : message["waveform"])
        zeros += bar.get<double>() == 0.0 ? 1 : 0;
    // A quarter of 500 is 125. It is a lower bound because a real level can also fall under the
    // floor and give a zero bar.
    EXPECT_GE(zeros, 125);
}

TEST_F(ChatRecordingTest, AReleaseDuringThePrivacyDialogLeavesNoRecording)
{
    open();
    // Set before the press, so the start stops at the consent and the release can come in between.
    holdAccess = true;
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVoicePressStart(), done));
    // Once the device has been asked for, the start is known to be waiting at the gate.
    ASSERT_TRUE(processEventsUntil([&] { return accessAsked == 1; }));
    screen->recording().onVoicePressEnd();
    // Consent is granted, so the missing recording is due to the earlier release and not to a
    // refusal. The start has to look again after its wait whether the button is still held.
    accessGate->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    EXPECT_FALSE(screen->recording().isRecording());
    EXPECT_EQ(devices->created, 0) << "no recorder was made";
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(ChatRecordingTest, WithoutAacTheNoteIsWavAndWithNeitherTheDeviceCannotRecord)
{
    // AAC is refused and WAV offered, so the start has to fall back, and both the temporary file
    // and the name sent must carry the matching ending.
    open({.aac = false, .wav = true});
    startRecording();
    EXPECT_TRUE(screen->recording().voicePath()->endsWith(u".wav"));
    advance(1200);
    screen->recording().onVoicePressEnd();
    waitSent(1);
    EXPECT_TRUE(readText(sent().at(0), {"fileName"}).endsWith(u".wav"));
}

TEST_F(ChatRecordingTest, WithNeitherFormatTheDeviceSaysSo)
{
    open({.aac = false, .wav = false});
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVoicePressStart(), done));
    // The start ends normally here instead of throwing, since the flag is set only when the task
    // completes. The user sees one message, that the device does not support recording.
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    EXPECT_FALSE(screen->recording().isRecording());
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Запись на устройстве не поддерживается")});
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ChatRecordingTest, AStartThatFailsReleasesTheRecorderAndDeletesItsFile)
{
    open();
    devices->failStart = true;
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVoicePressStart(), done));
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    // The recorder must be released although its start threw, or the device would stay held.
    EXPECT_TRUE(devices->failedReleased);
    EXPECT_TRUE(tempFiles().isEmpty());
    ASSERT_EQ(snacks.size(), 1);
    // The text after the colon is the one carried by the CaptureError, so the reason reaches the
    // user unchanged.
    EXPECT_EQ(snacks[0], QStringLiteral("Запись: device busy"));
    // The start is released: the next one may go.
    devices->failStart = false;
    snacks.clear();
    startRecording();
}

TEST_F(ChatRecordingTest, PreviewCancelOrAChatSwitchSendsNothing)
{
    open();
    const QString userId = state->currentUserId();
    // The option is stored for the user signed in, and with it on, a release leads to the preview
    // and not straight to the send.
    chatOptions.setChatOption(userId, ChatOption::previewVoice, true);
    startRecording();
    advance(2000);
    screen->recording().onVoicePressEnd();
    ASSERT_TRUE(processEventsUntil([&] { return previews.size() == 1; }));
    EXPECT_EQ(previews[0].durationText, QStringLiteral("Длительность 00:02"));
    EXPECT_FALSE(previews[0].note);
    previewGate->complete(false); // "Отменить"
    ASSERT_TRUE(processEventsUntil([&] { return settled() && tempFiles().isEmpty(); }));

    // The first gate already holds its answer, so the second preview needs a new one to stay open
    // while the chat changes.
    previewGate = std::make_shared<Completion<bool>>();
    startRecording();
    advance(2000);
    screen->recording().onVoicePressEnd();
    ASSERT_TRUE(processEventsUntil([&] { return previews.size() == 2; }));
    // The screen moves to another chat while the preview is still up. The yes given afterwards
    // must not send the note to either chat, and its file is deleted all the same.
    screen->setParams({.chatId = kTeamChat, .title = QStringLiteral("Команда")});
    previewGate->complete(true); // "Отправить", but in another chat
    ASSERT_TRUE(processEventsUntil([&] { return settled() && tempFiles().isEmpty(); }));
    EXPECT_TRUE(sent().empty());
}

// Covers both name patterns of round video files, so a leftover of either kind is noticed.
QStringList videoFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("vl_circle_*"), QStringLiteral("vl_videonote_*")}, QDir::Files);
}

TEST_F(ChatRecordingTest, ARoundVideoOfPointThreeSecondsIsSentAsP2pVideoOfZeroSeconds)
{
    open();
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVideoHoldStart(), done));
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    ASSERT_TRUE(screen->recording().recordingVideoNote());
    ASSERT_TRUE(screen->recording().circleCameraReady());
    EXPECT_EQ(accessAsked, 2) << "the camera and the microphone";
    // A voice note of 500 ms is refused as too short, but a round video of 300 ms is sent.
    advance(300);
    run(screen->recording().onVideoHoldEnd());
    ASSERT_TRUE(processEventsUntil([&] { return !sent().empty() && videoFiles(state->paths().tempDir()).isEmpty(); }, 30000));
    const Json message = sent().at(0);
    EXPECT_EQ(readText(message, {"type"}), u"p2p_video");
    // The seconds are cut down with no minimum, so 0.3 s reads 00:00, where a voice note of 0.8 s
    // reads 00:01.
    EXPECT_EQ(readText(message, {"duration"}), u"00:00");
    EXPECT_TRUE(readText(message, {"fileName"}).startsWith(u"video_note_"));
    // The key may be absent or null; only a real waveform would be wrong for a video.
    EXPECT_FALSE(message.contains("waveform") && !message["waveform"].is_null());
}

// Locked by the drag up, a round video ignores the release and goes with
// the send beside it.
TEST_F(ChatRecordingTest, ALockedRoundVideoIsSentByTheSendButton)
{
    open();
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVideoHoldStart(), done));
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    ASSERT_TRUE(screen->recording().recordingVideoNote());
    // The same drag handler serves voice and round video, and 96 upwards locks both.
    screen->recording().onVoiceLongPressMove({0, -96});
    ASSERT_TRUE(screen->recording().recordLocked());
    advance(1200);
    // One send call serves both kinds as well; it has to notice that a round video is being
    // recorded.
    screen->recording().sendLockedRecording();
    ASSERT_TRUE(processEventsUntil([&] { return !sent().empty() && videoFiles(state->paths().tempDir()).isEmpty(); }, 30000))
        << "the locked round video was not sent";
    EXPECT_EQ(readText(sent().at(0), {"type"}), u"p2p_video");
    EXPECT_EQ(readText(sent().at(0), {"duration"}), u"00:01");
    EXPECT_FALSE(screen->recording().recordingVideoNote());
    EXPECT_FALSE(screen->recording().isRecording());
}

TEST_F(ChatRecordingTest, ACameraThatFailsTwiceOpensAtTheThirdAttempt750MsLater)
{
    // Two failures put the attempts at 0, 250 and 750 ms: a wait of 250 ms after the first and 500
    // ms after the second.
    open({.failingCameraOpens = 2});
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVideoHoldStart(), done));
    ASSERT_TRUE(processEventsUntil([&] { return devices->counting.opens == 1; }));
    EXPECT_TRUE(screen->recording().recordingVideoNote()) << "the circle shows while the camera connects";
    EXPECT_FALSE(screen->recording().circleCameraReady());
    // One millisecond before the retry is due. Events are processed so that an attempt made too
    // early would show in the count.
    clock.advance(std::chrono::milliseconds(249));
    QCoreApplication::processEvents();
    EXPECT_EQ(devices->counting.opens, 1);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return devices->counting.opens == 2; }));
    clock.advance(std::chrono::milliseconds(499));
    QCoreApplication::processEvents();
    EXPECT_EQ(devices->counting.opens, 2);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    EXPECT_EQ(devices->counting.opens, 3);
    EXPECT_TRUE(screen->recording().circleCameraReady());
    // Ends the hold that this test started, so no round video is still recording when the screen
    // is taken down.
    run(screen->recording().onVideoHoldCancel());
}

TEST_F(ChatRecordingTest, AReleaseWhileTheCameraConnectsSendsNothing)
{
    open({.failingCameraOpens = 2});
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVideoHoldStart(), done));
    // The first attempt has failed and the start is waiting to retry, which is the moment the
    // release has to hit.
    ASSERT_TRUE(processEventsUntil([&] { return devices->counting.opens == 1; }));
    run(screen->recording().onVideoHoldEnd());
    // Goes past the 750 ms at which the third attempt would have opened the camera, so a retry
    // that ignored the release would be noticed.
    advance(1000);
    // The start itself must come to an end too, and not stay waiting after the release.
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    EXPECT_FALSE(screen->recording().recordingVideoNote());
    EXPECT_FALSE(screen->recording().circleCamera());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u'|').toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(videoFiles(state->paths().tempDir()).isEmpty());
}

TEST_F(ChatRecordingTest, TheFrontLensLightLeavesTheTorchAndACancelDeletesTheRecording)
{
    open();
    auto done = std::make_shared<bool>(false);
    spawnDetached(markRecordingDone(screen->recording().onVideoHoldStart(), done));
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    // The light depends on the lens, so the front one is confirmed before the torch count is given
    // any meaning.
    ASSERT_EQ(screen->recording().circleLens(), LensDirection::front);
    run(screen->recording().toggleFlash());
    EXPECT_TRUE(screen->recording().circleLight());
    EXPECT_EQ(devices->counting.torchCalls, 0) << "with the front lens the backdrop is the light";
    run(screen->recording().switchCircleCamera());
    EXPECT_EQ(screen->recording().circleLens(), LensDirection::front) << "the switch keeps the camera";
    // Gives the recording some real length, so the cancel has something to throw away: the
    // segments, the files and the message must all be missing afterwards.
    advance(1500);
    run(screen->recording().onVideoHoldCancel());
    EXPECT_FALSE(screen->recording().recordingVideoNote());
    EXPECT_TRUE(screen->recording().videoNoteSegments().isEmpty());
    EXPECT_TRUE(videoFiles(state->paths().tempDir()).isEmpty());
    EXPECT_TRUE(sent().empty());
}

} // namespace
} // namespace velmina::testing
