// Voice notes from the composer's record button: the start with its
// consent and format checks, the 100 ms tick and the level reports that
// draw the waveform, the lock and cancel drags, the finish with its preview
// and the send that owns the file from then on; the part's own life with
// the page (its chat switch and its end) and the assistant's dictation.

#include "ui/chat/chat_page_recording.h"

#include "l10n/tr.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "state/settings/appearance_settings.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "ui/composer/smart_message_input.h"
#include "utils/app_paths.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QEasingCurve>
#include <QtCore/QFile>
#include <cmath>

namespace velmina {

namespace {

const QString kVoiceActivity = QStringLiteral("recording_voice");

qint64 elapsedMs(Duration from, Duration now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - from).count();
}

// The recording's file, made here so that no other file can be taken for
// it: in the app's own temporary folder, named by the time in milliseconds.
std::optional<QString> claimVoiceFile(const QString &folder, qint64 millis, const QString &extension)
{
    // The result of `mkpath` isn't checked: if the folder is missing, each open below fails and
    // the caller gets nullopt.
    QDir().mkpath(folder);
    // `NewOnly` makes the open fail when the file exists, so a taken name moves on by one
    // millisecond: with 5000 taken, 5001 is tried. After eight failures there is no name. A
    // success leaves an empty file behind, which the caller must delete or hand on.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = folder + QStringLiteral("/vl_voice_") + QString::number(millis + attempt) +
                             QLatin1Char('.') + extension;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
    }
    return std::nullopt;
}

void removeQuietly(const std::optional<QString> &path)
{
    if (path && !path->isEmpty())
        QFile::remove(*path);
}

} // namespace

ChatPageRecording::ChatPageRecording(AppState &state, Deps deps, Seams seams, QObject *parent)
    : QObject(parent), m_state(state), m_deps(std::move(deps)), m_seams(std::move(seams))
{
}

ChatPageRecording::~ChatPageRecording() { dispose(); }

void ChatPageRecording::changedNow()
{
    if (!m_disposed)
        Q_EMIT changed();
}

bool ChatPageRecording::readOption(ChatOption option) const
{
    const QString userId = m_state.currentUserId();
    const std::optional<QString> scope = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    return m_deps.options ? m_deps.options->readFlag(scope, option) : chatOptionDefault(option);
}

// Turns one level into a bar from 0 to 1, relative to the recent levels, so quiet speech still
// moves the waveform. With a recent range of -40 to -20, a level of -25 gives 0.75 * 0.85 + 0.59 *
// 0.15, about 0.73, which the easing lifts to about 0.98. A level that isn't finite gives 0 and
// stays out of the history.
double ChatPageRecording::voiceBarFor(double dbfs, std::vector<double> &history)
{
    if (!std::isfinite(dbfs))
        return 0;
    history.push_back(dbfs);
    if (history.size() > kLevelHistory)
        history.erase(history.begin());
    // The new level is already in the history, so it lies between the lowest and the highest.
    const auto [low, high] = std::minmax_element(history.begin(), history.end());
    const double base = std::clamp((52 + dbfs) / 46, 0.0, 1.0);
    double value = 0;
    // Under a 6 dB spread the relative scale would blow up small noise, and equal levels would
    // divide by zero. The absolute level is used then: a steady -29 gives 0.5, eased to 0.875. A
    // steady level above -3 is held down to 0.08.
    if (*high - *low >= 6)
        value = std::clamp((dbfs - *low) / (*high - *low) * 0.85 + base * 0.15, 0.0, 1.0);
    else
        value = dbfs > -3 ? 0.08 : base;
    return value >= 0.06 ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(value) : 0;
}

// AAC is preferred and WAV is the fallback. `recorder` is held by reference across the waits, so
// the caller must keep it alive until this ends.
QCoro::Task<std::optional<AudioEncoder>> ChatPageRecording::chooseVoiceEncoder(AudioRecorder &recorder)
{
    for (const AudioEncoder encoder : {AudioEncoder::aacLc, AudioEncoder::wav}) {
        auto asking = recorder.isEncoderSupported(encoder);
        if (co_await std::move(asking))
            co_return encoder;
    }
    co_return std::nullopt;
}

// Missing devices count as busy, which is what lets the start dereference `m_deps.devices`
// unchecked. A voice start that is still waiting is not covered here; the caller tests
// `m_activeVoiceStart` itself.
bool ChatPageRecording::busy() const
{
    return m_disposed || !m_deps.devices || m_isRecording || m_recordingVideoNote || m_stoppingVoice ||
           m_finishingVideoNote;
}

// Gives the start a number and remembers chat and account. If start 3 is given up and start 4
// begins, start 3 finds 4 in the slot when it resumes and knows it is no longer wanted. An emptied
// slot tells it the same.
ChatPageRecording::Start ChatPageRecording::beginStart(std::optional<int> &active, int &counter)
{
    m_seams.stopTyping();
    active = ++counter;
    return {.active = &active, .number = *active, .chatId = m_seams.chatId(), .userId = m_state.currentUserId()};
}

// Reads members, and `start.active` points into the part, so after a wait callers must first make
// sure the part still exists.
bool ChatPageRecording::startAbandoned(const Start &start) const
{
    return m_disposed || *start.active != start.number || m_seams.chatId() != start.chatId ||
           m_state.currentUserId() != start.userId;
}

// Clears the slot only while it holds this start's own number, so a late one can't cancel its
// successor.
void ChatPageRecording::releaseStart(const Start &start)
{
    if (*start.active == start.number)
        start.active->reset();
}

// A false answer can also mean the part is gone, so the caller must return without touching any
// member. Without an `ensureAccess` hook, consent is taken as given.
QCoro::Task<bool> ChatPageRecording::startConsented(Start start, QList<WindowsDevice> devices)
{
    const std::weak_ptr<bool> self = m_alive;
    if (m_deps.ensureAccess) {
        auto asking = m_deps.ensureAccess(std::move(devices));
        const bool allowed = co_await std::move(asking);
        if (self.expired())
            co_return false;
        if (!allowed) {
            releaseStart(start);
            co_return false;
        }
    }
    co_return !startAbandoned(start);
}

QCoro::Task<> ChatPageRecording::onVoicePressStart()
{
    if (busy() || m_activeVoiceStart)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    const Start start = beginStart(m_activeVoiceStart, m_voiceStartCounter);
    const QString deviceId = m_state.appearance().microphoneDeviceId();
    // Expiry is tested first: the short circuit keeps `startAbandoned` from reading a destroyed
    // part.
    const auto abandoned = [&] { return self.expired() || startAbandoned(start); };

    auto consenting = startConsented(start, {WindowsDevice::microphone});
    if (!co_await std::move(consenting))
        co_return;
    RecordingDevices &devices = *m_deps.devices;
    auto status = devices.microphonePermission();
    MediaPermission permission = co_await std::move(status);
    if (abandoned())
        co_return;
    // The system is asked for permission only when the status isn't already granted.
    if (permission != MediaPermission::granted) {
        auto request = devices.requestMicrophonePermission();
        permission = co_await std::move(request);
        if (abandoned())
            co_return;
    }
    if (permission != MediaPermission::granted) {
        releaseStart(start);
        m_seams.snack(l10n::tr(QStringLiteral("Нужен доступ к микрофону для голосовых")));
        co_return;
    }

    // A fresh recording state.
    m_recordTimer.reset();
    // The fields are cleared only once permission is there, so a refused start leaves them as they
    // were.
    m_voiceWaveform.clear();
    m_levelHistory.clear();
    m_recordSeconds = 0;
    m_recordTenths = 0;
    m_recordStartedAt.reset();
    m_slideCancelArmed = false;
    m_recordLocked = false;

    std::unique_ptr<AudioRecorder> recorder;
    std::optional<QString> path;
    // Whatever this start made goes again when it does not end recording:
    // the recorder stopped and released, the file deleted.
    const auto dropMade = [&](bool stopFirst) {
        // Touches only this coroutine's locals, so it may run after the part is gone. `stopFirst`
        // is for a recorder that has begun recording; one that hasn't is simply released.
        if (recorder) {
            // The recorder goes in as a parameter, not a capture: the coroutine frame keeps
            // parameters alive, while captures would die with the temporary lambda at the end of
            // this statement.
            if (stopFirst)
                spawnDetached([](std::unique_ptr<AudioRecorder> r) -> QCoro::Task<> {
                    try {
                        auto stopping = r->stop();
                        co_await std::move(stopping);
                    } catch (...) {
                    }
                    r->release();
                }(std::move(recorder)));
            else
                recorder->release();
            recorder.reset();
        }
        removeQuietly(path);
        path.reset();
    };
    bool started = false;
    try {
        recorder = devices.createAudioRecorder();
        auto checking = recorder->hasPermission();
        const bool mayRecord = co_await std::move(checking);
        if (!mayRecord) {
            dropMade(false);
            if (!self.expired()) {
                releaseStart(start);
                m_seams.snack(l10n::tr(QStringLiteral("Нет доступа к микрофону")));
            }
            co_return;
        }
        if (abandoned()) {
            dropMade(false);
            co_return;
        }
        auto choosing = chooseVoiceEncoder(*recorder);
        const std::optional<AudioEncoder> encoder = co_await std::move(choosing);
        if (abandoned()) {
            dropMade(false);
            co_return;
        }
        if (!encoder) {
            dropMade(false);
            releaseStart(start);
            m_seams.snack(l10n::tr(QStringLiteral("Запись на устройстве не поддерживается")));
            co_return;
        }
        // The file is made only after the encoder is known, because its extension depends on it.
        path = claimVoiceFile(m_state.paths().tempDir(), m_state.clock().nowMillis(), audioEncoderExtension(*encoder));
        if (!path)
            throw CaptureError("the recording's file could not be made");
        AudioRecordSettings settings{.encoder = *encoder};
        // An id that matches no listed input leaves `settings.deviceId` unset, the same as when
        // the listing fails.
        if (deviceId != QLatin1String("default")) {
            try {
                auto listing = recorder->listInputDevices();
                const std::vector<CaptureDeviceInfo> inputs = co_await std::move(listing);
                for (const CaptureDeviceInfo &input : inputs)
                    if (input.id == deviceId)
                        settings.deviceId = input.id;
            } catch (const StaleAnswer &) {
                throw;
            } catch (...) {
                // The system's default input then.
            }
            // Stands after the try block so that it covers both a finished and a failed listing.
            if (abandoned()) {
                dropMade(false);
                co_return;
            }
        }
        auto starting = recorder->start(settings, *path);
        co_await std::move(starting);
        // From here on a failure or an abandoned start must stop the recorder before releasing it.
        started = true;
        if (abandoned()) {
            if (!self.expired())
                releaseStart(start);
            dropMade(true);
            co_return;
        }
        // The listener holds the weak handle as well as `this`, so a level that arrives after the
        // part's end is dropped.
        recorder->setLevelListener([this, self](double dbfs) {
            if (!self.expired())
                onVoiceLevel(dbfs);
        });
        m_recordStartedAt = m_state.clock().monotonic();
        m_recordTimer = m_state.clock().repeating(kRecordTick, [this] { onRecordTick(); });
        // The recorder and its file now belong to the part, and `finishVoiceRecording` or
        // `stopRecorderQuietly` must take them from these members. `m_activeVoiceStart` stays set
        // for the whole recording; those two clear it.
        m_voiceRecorder = std::move(recorder);
        m_voicePath = path;
        m_isRecording = true;
        m_recordingVideoNote = false;
        changedNow();
        m_state.activity().emitChatActivity(m_seams.chatId(), true, kVoiceActivity);
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        // The recorder and the file of a failed start are not left behind.
        dropMade(started);
        if (self.expired())
            co_return;
        releaseStart(start);
        m_seams.snack(l10n::trFormat(QStringLiteral("Запись: {0}"), {QString::fromUtf8(error.what())}));
    }
}

void ChatPageRecording::onVoiceLevel(double dbfs)
{
    if (m_disposed || !m_isRecording || m_recordingVideoNote)
        return;
    m_voiceWaveform.push_back(voiceBarFor(dbfs, m_levelHistory));
    // Keeps the newest `kWaveformBars` bars and drops the oldest from the front.
    if (m_voiceWaveform.size() > kWaveformBars)
        m_voiceWaveform.erase(m_voiceWaveform.begin(), m_voiceWaveform.end() - qsizetype(kWaveformBars));
    Q_EMIT ticked();
}

void ChatPageRecording::onRecordTick()
{
    if (m_disposed || !m_recordStartedAt)
        return;
    // The time comes from the monotonic clock, not from counting ticks, so late ticks add no
    // drift: 12345 ms shows as 12 s and 3 tenths.
    const qint64 elapsed = elapsedMs(*m_recordStartedAt, m_state.clock().monotonic());
    m_recordSeconds = int(elapsed / 1000);
    m_recordTenths = int((elapsed % 1000) / 100);
    Q_EMIT ticked();
    if (elapsed >= kRecordLimitMs) {
        // The timer stops first so that no later tick asks for a second finish. The automatic
        // finish ignores an armed slide cancel, so reaching the limit doesn't throw the recording
        // away.
        m_recordTimer.reset();
        spawnDetached(finishVoiceRecording(true, true));
    }
}

// Locking is one-way: once the drag passes the upward threshold, moving back doesn't unlock, and a
// locked recording can't be armed for cancelling. Arming does follow the finger, so sliding back
// disarms it. `changed` goes out only when one of the two flips, not on every move.
void ChatPageRecording::onVoiceLongPressMove(QPointF offset)
{
    if (m_disposed || !m_isRecording)
        return;
    bool locked = m_recordLocked;
    if (!locked && offset.y() <= kLockDragPx)
        locked = true;
    const bool armed = locked ? false : offset.x() <= kCancelDragPx;
    if (locked != m_recordLocked || armed != m_slideCancelArmed) {
        m_recordLocked = locked;
        m_slideCancelArmed = armed;
        changedNow();
    }
}

void ChatPageRecording::onVoicePressEnd()
{
    // A locked recording goes on after the finger lifts; `sendLockedRecording` ends it later.
    if (m_recordLocked)
        return;
    spawnDetached(finishVoiceRecording());
}

void ChatPageRecording::onVoicePressCancel() { spawnDetached(finishVoiceRecording(false, false, true)); }

void ChatPageRecording::sendLockedRecording()
{
    // In the assistant's chat a running recording is a dictation.
    if (m_seams.assistantChat()) {
        spawnDetached(dictation().finish());
        return;
    }
    // A locked round video ends as its release would have ended it.
    if (m_recordingVideoNote) {
        spawnDetached(onVideoHoldEnd());
        return;
    }
    // The lock is still set here, and `finishVoiceRecording` relies on that to exempt the
    // recording from the too-short check.
    spawnDetached(finishVoiceRecording());
}

// Built on first use and then kept. The hooks capture `this`, which holds because the part owns
// the finisher. Without a speech service, `m_silentSpeech` takes its place.
AiDictationFinisher &ChatPageRecording::dictation()
{
    if (!m_dictation)
        m_dictation = std::make_unique<AiDictationFinisher>(
            m_state.clock(), m_deps.speech ? *m_deps.speech : m_silentSpeech,
            AiDictationFinisher::Hooks{
                .isRecording = [this] { return m_isRecording; },
                .stopCapture =
                    [this] {
                        if (m_disposed)
                            return;
                        // Must come before the flags are cleared: the stop reads `m_isRecording`
                        // to decide whether to end the recording activity. It also deletes the
                        // captured file.
                        stopRecorderQuietly();
                        m_isRecording = false;
                        m_recordLocked = false;
                        m_slideCancelArmed = false;
                        m_recordSeconds = 0;
                        m_recordTenths = 0;
                        m_voiceWaveform.clear();
                        m_levelHistory.clear();
                        changedNow();
                    },
                .shown = [this] { return !m_disposed && !m_state.isDisposed(); },
                .insertText = [this](const QString &text) { m_seams.insertText(text); },
                .notice = [this](const QString &text) { m_seams.snack(text); }});
    return *m_dictation;
}

void ChatPageRecording::toggleVideoNoteMode()
{
    if (m_disposed || m_isRecording)
        return;
    m_videoNoteMode = !m_videoNoteMode;
    changedNow();
}

// Discards a running recording but leaves the part usable, unlike `dispose`. A start still waiting
// finds its slot emptied and gives up. `changed` isn't emitted, so the caller has to refresh the
// page itself.
void ChatPageRecording::abandon()
{
    stopRecorderQuietly();
    m_recordLocked = false;
    m_slideCancelArmed = false;
}

void ChatPageRecording::dispose()
{
    // The destructor calls this too, so after an explicit `dispose` the second call must not reach
    // the seams again.
    if (m_disposed)
        return;
    stopRecorderQuietly();
    m_disposed = true;
    // Expires the weak handles held by waiting coroutines, which then clean up their own files and
    // leave the members alone.
    m_alive.reset();
}

void ChatPageRecording::stopRecorderQuietly()
{
    m_recordTimer.reset();
    m_recordStartedAt.reset();
    m_activeVoiceStart.reset();
    // Moving the recorder out makes a repeated call harmless. The detached coroutine owns both the
    // recorder and the path, so it can finish after the part is destroyed, and it deletes the file
    // only once the recorder has stopped and been released.
    if (std::unique_ptr<AudioRecorder> recorder = std::move(m_voiceRecorder)) {
        recorder->setLevelListener({});
        const std::optional<QString> path = m_voicePath;
        spawnDetached([](std::unique_ptr<AudioRecorder> r, std::optional<QString> file) -> QCoro::Task<> {
            try {
                auto stopping = r->stop();
                co_await std::move(stopping);
            } catch (...) {
            }
            r->release();
            removeQuietly(file);
        }(std::move(recorder), path));
    }
    m_voicePath.reset();
    // Reads the recording flags before they are reset at the end; a round video is told as its own
    // activity further down.
    if (m_isRecording && !m_recordingVideoNote && !m_state.isDisposed())
        m_state.activity().emitChatActivity(m_seams.chatId(), false, kVoiceActivity);
    // A round video ends the same way: its camera stopped, its files gone.
    m_activeVideoStart.reset();
    if (std::unique_ptr<CameraConnection> camera = std::move(m_circleCamera)) {
        camera->setFrameListener({});
        spawnDetached([](std::unique_ptr<CameraConnection> c) -> QCoro::Task<> {
            try {
                if (c->isRecordingVideo()) {
                    auto stopping = c->stopVideoRecording();
                    // Stopping yields the path of the clip just written, which is deleted along
                    // with the earlier segments.
                    QFile::remove(co_await std::move(stopping));
                }
            } catch (...) {
            }
            // A separate try, so the camera is disposed of even when stopping the video failed.
            try {
                auto disposing = c->dispose();
                co_await std::move(disposing);
            } catch (...) {
            }
        }(std::move(camera)));
    }
    for (const QString &segment : std::exchange(m_videoNoteSegments, {}))
        QFile::remove(segment);
    if (m_recordingVideoNote && !m_state.isDisposed())
        m_state.activity().emitChatActivity(m_seams.chatId(), false, QStringLiteral("recording_video"));
    m_recordingVideoNote = false;
    m_isRecording = false;
}

QCoro::Task<> ChatPageRecording::finishVoiceRecording(bool fromAutoStop, bool ignoreSlideCancel, bool userCancelled)
{
    // `m_stoppingVoice` stays set through the stop and the preview, so a second release or the
    // time limit can't finish the same recording twice, and `busy` refuses a new one meanwhile.
    if (m_stoppingVoice)
        co_return;
    // Cleared even when there is no recorder yet: letting go while the start still waits for
    // consent or permission cancels that start.
    m_activeVoiceStart.reset();
    if (!m_voiceRecorder)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    m_stoppingVoice = true;
    // Chat, account and reply are noted before the first wait, so the voice message goes where it
    // was recorded. The path, waveform and times are copied for the same reason, before the
    // members are cleared.
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    std::optional<QString> path = m_voicePath;
    std::vector<double> waveform = m_voiceWaveform;
    // A late tick may show 61 s at the limit; an automatic stop reports at most 60.
    const int seconds = fromAutoStop ? std::clamp(m_recordSeconds, 0, 60) : m_recordSeconds;
    const Duration now = m_state.clock().monotonic();
    // Measured from the clock because `m_recordSeconds` is only as fresh as the last tick. Locked
    // and automatically stopped recordings are never too short.
    const bool tooShort = !fromAutoStop && !m_recordLocked && m_recordStartedAt &&
                          elapsedMs(*m_recordStartedAt, now) < kTooShortMs;
    const bool send = !userCancelled && !tooShort && (ignoreSlideCancel || !m_slideCancelArmed);

    std::unique_ptr<AudioRecorder> recorder = std::move(m_voiceRecorder);
    recorder->setLevelListener({});
    m_recordTimer.reset();
    m_state.activity().emitChatActivity(snapshot.lease.chatId, false, kVoiceActivity);
    m_isRecording = false;
    m_voicePath.reset();
    m_slideCancelArmed = false;
    m_recordLocked = false;
    m_recordSeconds = 0;
    m_recordTenths = 0;
    m_recordStartedAt.reset();
    m_voiceWaveform.clear();
    m_levelHistory.clear();
    // The page shows the idle composer at once, without waiting for the recorder to stop.
    changedNow();

    // The file is removed even when the part is gone; members are touched only while it lives.
    const auto failed = [&] {
        removeQuietly(path);
        if (!self.expired()) {
            if (m_seams.sendTargetCurrent(snapshot))
                m_seams.snack(l10n::tr(QStringLiteral("Не удалось завершить запись")));
            m_stoppingVoice = false;
        }
    };
    try {
        auto stopping = recorder->stop();
        const std::optional<QString> written = co_await std::move(stopping);
        recorder->release();
        recorder.reset();
        // The recorder may report another file than the one claimed. The claimed one is then
        // deleted and the reported one used; a missing or empty answer keeps the claimed path.
        if (written && !written->isEmpty() && written != path) {
            removeQuietly(path);
            path = written;
        }
    } catch (...) {
        recorder->release();
        failed();
        co_return;
    }
    if (self.expired()) {
        removeQuietly(path);
        co_return;
    }
    if (!path) {
        m_stoppingVoice = false;
        co_return;
    }
    if (!send || !m_seams.sendTargetCurrent(snapshot)) {
        removeQuietly(path);
        // The hint is only for a press that was too short, not for one the user cancelled.
        if (tooShort && !userCancelled && !m_disposed)
            m_seams.snack(l10n::tr(QStringLiteral("Удерживайте кнопку, чтобы записать голосовое")));
        m_stoppingVoice = false;
        co_return;
    }
    // The label shows at least one second: a locked recording of 400 ms counts 0 seconds and is
    // labelled as 1.
    const QString label = formatMinutesSeconds(std::clamp(seconds, 1, 3600));
    if (readOption(ChatOption::previewVoice) && m_deps.confirmVoicePreview) {
        bool confirmed = false;
        try {
            auto asking = m_deps.confirmVoicePreview(
                {.title = l10n::tr(QStringLiteral("Голосовое сообщение")),
                 .durationText = l10n::trFormat(QStringLiteral("Длительность {0}"), {label}),
                 .note = fromAutoStop ? std::optional<QString>(l10n::tr(QStringLiteral("Максимум 60 секунд")))
                                      : std::nullopt,
                 .path = *path});
            confirmed = co_await std::move(asking);
        } catch (...) {
            // A preview that fails counts as a refusal, so nothing is sent unconfirmed.
            confirmed = false;
        }
        if (self.expired()) {
            removeQuietly(path);
            co_return;
        }
        // The chat or account may have changed while the preview was open, so the target is
        // checked again.
        if (!confirmed || !m_seams.sendTargetCurrent(snapshot)) {
            removeQuietly(path);
            m_stoppingVoice = false;
            co_return;
        }
    }
    const QString replyId = replyTargetId(snapshot.replyTo);
    m_seams.replySent(snapshot.replyTo);
    // Cleared before the send, so the next recording can begin while this one uploads.
    m_stoppingVoice = false;
    // From here `sendVoiceStep` owns the file and deletes it.
    spawnDetached(sendVoiceStep(snapshot, label, *path, replyId, std::move(waveform)));
    m_seams.followSent(snapshot, false);
}

QCoro::Task<> ChatPageRecording::sendVoiceStep(ComposerSendSnapshot snapshot, QString label, QString path,
                                                   QString replyId, std::vector<double> waveform)
{
    const std::weak_ptr<bool> self = m_alive;
    AppState &state = m_state;
    // The extension is what follows the last dot, so the sent name keeps the format actually
    // recorded.
    const QString extension = path.section(QLatin1Char('.'), -1);
    const QString fileName = QStringLiteral("voice_") + QString::number(state.clock().nowMicros()) +
                             QLatin1Char('.') + extension;
    try {
        auto sending = state.media().sendMediaFromScreen(snapshot.lease.chatId, label, path, fileName,
                                                         replyId.isEmpty() ? std::nullopt : std::optional(replyId),
                                                         false, std::move(waveform));
        const std::optional<QString> error = co_await std::move(sending);
        // Expiry comes first because the seams belong to the part. The error is shown only while
        // the page still shows the chat the message was sent to.
        if (!self.expired() && m_seams.sendTargetCurrent(snapshot) && error)
            m_seams.snack(*error);
    } catch (...) {
        // Deletes the file for any exception, stale answers included, then passes it on. An error
        // returned as text takes the normal path and deletes it below.
        QFile::remove(path);
        throw;
    }
    QFile::remove(path);
}

} // namespace velmina
