#pragma once

// The chat page's recording, a part of its own: voice notes and round
// videos from the composer's record button (the start with its consent and
// format checks, the 100 ms tick and the waveform, the lock and cancel
// drags, the round video's camera and light, the finish with its preview
// and the send that owns the file from then on) and the assistant chat's
// dictation. The page composes it and lends it what only the page knows
// through its seams; the part holds no field of the page and the page none
// of it.

#include "platform/media_recording.h"
#include "platform/windows_privacy.h"
#include "ui/chat/ai_dictation.h"
#include "ui/composer/composer_send_guard.h"
#include "utils/clock.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class LocalChatOptions;
enum class ChatOption;

// What the voice preview sheet shows.
struct VoicePreviewRequest {
    QString title;
    QString durationText;
    std::optional<QString> note;
    QString path;
};

class ChatPageRecording : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kRecordTick = std::chrono::milliseconds(100);
    static constexpr qint64 kRecordLimitMs = 60'000;
    static constexpr qint64 kTooShortMs = 700;
    static constexpr double kLockDragPx = -96;
    static constexpr double kCancelDragPx = -72;
    static constexpr std::size_t kWaveformBars = 500;
    static constexpr std::size_t kLevelHistory = 40;
    static constexpr Duration kCameraRetryFirst = std::chrono::milliseconds(250);
    static constexpr Duration kCameraRetrySecond = std::chrono::milliseconds(500);

    // What the part records with; without devices nothing is recorded.
    struct Deps {
        RecordingDevices *devices = nullptr;
        // The system's consent for the devices, with its dialog (true:
        // allowed); without it the system is not asked.
        std::function<QCoro::Task<bool>(QList<WindowsDevice> devices)> ensureAccess = {};
        // The sheet that plays a voice note before it goes: true only for
        // "Отправить". Without it the note goes unheard.
        std::function<QCoro::Task<bool>(VoicePreviewRequest request)> confirmVoicePreview = {};
        // Dictation's recogniser; without one nothing is ever recognised.
        SpeechRecognizer *speech = nullptr;
        // The account's chat options (the voice preview); defaults without.
        // The state hands the part its own.
        LocalChatOptions *options = nullptr;
    };
    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // The page shows the assistant's chat: the send beside a recording
        // finishes a dictation there.
        std::function<bool()> assistantChat;
        // The composer's typing activity ends now.
        std::function<void()> stopTyping;
        // What a send notes before its first wait, and whether the page
        // still shows that send's account and chat.
        std::function<ComposerSendSnapshot()> sendSnapshot;
        std::function<bool(const ComposerSendSnapshot &)> sendTargetCurrent;
        // A recording goes out replying to this message: the composer's
        // reply closes when it is still the same.
        std::function<void(const std::optional<Json> &reply)> replySent;
        // A recording went out: the list follows it to its end after the next
        // layout, when it stands there now (with `stillAtEnd` also then)
        // and the page still shows the snapshot's chat.
        std::function<void(const ComposerSendSnapshot &, bool stillAtEnd)> followSent;
        // The dictation's recognised text into the composer.
        std::function<void(const QString &text)> insertText;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };

    ChatPageRecording(AppState &state, Deps deps, Seams seams, QObject *parent = nullptr);
    ~ChatPageRecording() override;

    // ---- voice notes (chat_page_recording.cpp)
    // The record button held: a voice note starts after the checks.
    QCoro::Task<> onVoicePressStart();
    void onVoicePressEnd();
    void onVoicePressCancel();
    // A drag of the pressed button, its offset from the press point.
    void onVoiceLongPressMove(QPointF offset);
    QCoro::Task<> finishVoiceRecording(bool fromAutoStop = false, bool ignoreSlideCancel = false,
                                       bool userCancelled = false);
    // The send beside a locked recording.
    void sendLockedRecording();
    // The assistant chat's dictation and its finishing.
    AiDictationFinisher &dictation();
    void toggleVideoNoteMode();
    // AAC-LC, else WAV; none when the recorder has neither.
    static QCoro::Task<std::optional<AudioEncoder>> chooseVoiceEncoder(AudioRecorder &recorder);
    // The bar a level report adds to the waveform (0..1); a level that is
    // not finite gives 0 and leaves the history as it was.
    static double voiceBarFor(double dbfs, std::vector<double> &history);
    // The page shows another chat (it calls this on every switch): a
    // recording, or a start still asking, belongs to the chat it was made
    // in, so it ends unsent.
    void abandon();
    // The page goes: a running recording stops, nothing is sent, and
    // nothing of this part is told afterwards.
    void dispose();
    bool isRecording() const { return m_isRecording; }
    bool recordLocked() const { return m_recordLocked; }
    bool slideCancelArmed() const { return m_slideCancelArmed; }
    int recordSeconds() const { return m_recordSeconds; }
    int recordTenths() const { return m_recordTenths; }
    const std::vector<double> &voiceWaveform() const { return m_voiceWaveform; }
    const std::vector<double> &levelHistory() const { return m_levelHistory; }
    bool videoNoteMode() const { return m_videoNoteMode; }
    bool recordingVideoNote() const { return m_recordingVideoNote; }
    bool stoppingVoice() const { return m_stoppingVoice; }
    const std::optional<QString> &voicePath() const { return m_voicePath; }
    bool canRecord() const { return m_deps.devices != nullptr; }

    // ---- round videos (chat_page_recording_video.cpp)
    QCoro::Task<> onVideoHoldStart();
    QCoro::Task<> onVideoHoldEnd();
    QCoro::Task<> onVideoHoldCancel();
    // The light of the dock: the backdrop with the front lens, the torch
    // with the back one.
    QCoro::Task<> toggleFlash();
    // Offered, but this system keeps the camera it opened.
    QCoro::Task<> switchCircleCamera();
    bool circleLight() const { return m_circleLight; }
    LensDirection circleLens() const { return m_circleLens; }
    bool switchingCircleCamera() const { return m_switchingCircleCamera; }
    // The open camera of the round video (null while it connects).
    CameraConnection *circleCamera() const { return m_circleCamera.get(); }
    bool circleCameraReady() const { return m_circleCamera && m_circleCamera->isInitialized(); }
    const QStringList &videoNoteSegments() const { return m_videoNoteSegments; }
    bool finishingVideoNote() const { return m_finishingVideoNote; }

Q_SIGNALS:
    // What the composer shows of the recording changed: the page rebuilds.
    void changed();
    // A tick, a level report or a camera frame: only the composer redraws.
    void ticked();

private:
    void changedNow();
    bool readOption(ChatOption option) const;
    // One press's start of a voice note or a round video, from taking its
    // number until it records or gives up.
    struct Start {
        std::optional<int> *active = nullptr; // the part's slot for its kind
        int number = 0;
        QString chatId;
        QString userId;
    };
    // Nothing may start recording: the part went, there are no devices, or
    // a recording runs or is being finished.
    bool busy() const;
    // Typing ends and the kind's next number becomes its active start.
    Start beginStart(std::optional<int> &active, int &counter);
    // Another start, the part's end, or another chat or account took the
    // start's place.
    bool startAbandoned(const Start &start) const;
    // The start gives up: its kind may start again.
    void releaseStart(const Start &start);
    // The system's consent for the start's devices: false when it was
    // refused (the start released), when the start was abandoned meanwhile
    // or when the part went.
    QCoro::Task<bool> startConsented(Start start, QList<WindowsDevice> devices);
    // voice notes
    void onVoiceLevel(double dbfs);
    void onRecordTick();
    QCoro::Task<> sendVoiceStep(ComposerSendSnapshot snapshot, QString label, QString path, QString replyId,
                                std::vector<double> waveform);
    void stopRecorderQuietly();
    // round videos
    QCoro::Task<> openCircleCamera(std::function<bool()> abandoned);
    void abortVideoNoteStart();
    void onVideoTick();
    // The round video stops recording: the composer shows it no more (its
    // time kept when asked), the peer is told and the clock stops.
    void stopVideoNoteAndTell(bool keepTime = false);
    QCoro::Task<> sendVideoStep(ComposerSendSnapshot snapshot, QString label, QString path, QString replyId);
    static void disposeCamera(std::unique_ptr<CameraConnection> camera);

    AppState &m_state;
    Deps m_deps;
    Seams m_seams;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_disposed = false;

    std::unique_ptr<AudioRecorder> m_voiceRecorder;
    std::optional<QString> m_voicePath;
    bool m_isRecording = false;
    SilentSpeechRecognizer m_silentSpeech;
    std::unique_ptr<AiDictationFinisher> m_dictation;
    Timer m_recordTimer;
    int m_recordSeconds = 0;
    int m_recordTenths = 0;
    std::optional<Duration> m_recordStartedAt; // monotonic
    std::vector<double> m_voiceWaveform;
    std::vector<double> m_levelHistory;
    bool m_slideCancelArmed = false;
    bool m_recordLocked = false;
    int m_voiceStartCounter = 0;
    std::optional<int> m_activeVoiceStart;
    bool m_stoppingVoice = false;
    bool m_videoNoteMode = false;
    bool m_recordingVideoNote = false;
    bool m_finishingVideoNote = false;

    std::unique_ptr<CameraConnection> m_circleCamera;
    int m_videoStartCounter = 0;
    std::optional<int> m_activeVideoStart;
    QStringList m_videoNoteSegments;
    bool m_circleLight = false;
    LensDirection m_circleLens = LensDirection::front;
    bool m_switchingCircleCamera = false;
    std::optional<std::vector<CaptureDeviceInfo>> m_cameraList;
};

} // namespace velmina
