// Round videos from the composer's record button in its video mode: the
// start with the camera's and microphone's consent, the camera opened in up
// to three attempts, the 100 ms tick to the 60 s stop, the end that joins
// the segments into one file and sends it, the cancel that deletes them,
// and the dock's light and camera switch.

#include "ui/chat/chat_page_recording.h"

#include "l10n/tr.h"
#include "services/video_note_segments.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "state/wait_guard.h"
#include "ui/composer/smart_message_input.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>

namespace velmina {

namespace {

// The same key announces the activity and ends it, so the start and stopVideoNoteAndTell must keep
// using one value.
const QString kVideoActivity = QStringLiteral("recording_video");

void removeSegments(QStringList &segments)
{
    // The list is emptied before the first file is deleted, so it never names a file that is
    // already gone. A file that cannot be removed is passed over.
    for (const QString &path : std::exchange(segments, {}))
        QFile::remove(path);
}

} // namespace

// Takes ownership and closes the connection in the background, so callers need not wait for the
// device. Null is accepted, which lets callers hand over m_circleCamera without checking it.
void ChatPageRecording::disposeCamera(std::unique_ptr<CameraConnection> camera)
{
    if (!camera)
        return;
    // The lambda captures nothing and takes the camera as a parameter: a parameter lives in the
    // coroutine's frame until it ends, while captures would go with the temporary lambda at the
    // first wait.
    spawnDetached([](std::unique_ptr<CameraConnection> c) -> QCoro::Task<> {
        try {
            auto disposing = c->dispose();
            co_await std::move(disposing);
        } catch (...) {
        }
    }(std::move(camera)));
}

// Runs from the press to the first tick. Each wait may outlast the press, the chat or the part
// itself, so after each one the start checks whether it still holds its place before touching
// anything.
QCoro::Task<> ChatPageRecording::onVideoHoldStart()
{
    if (busy())
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    const Start start = beginStart(m_activeVideoStart, m_videoStartCounter);
    // The token is tested first because startAbandoned reads members. When press 2 has taken the
    // slot while press 1 still waits, press 1 finds another number there and gives up.
    const auto abandoned = [this, self, start] { return self.expired() || startAbandoned(start); };
    auto consenting = startConsented(start, {WindowsDevice::camera, WindowsDevice::microphone});
    if (!co_await std::move(consenting))
        co_return;
    RecordingDevices &devices = *m_deps.devices;
    auto cameraAsked = devices.requestCameraPermission();
    const MediaPermission camera = co_await std::move(cameraAsked);
    if (abandoned())
        co_return;
    auto microphoneAsked = devices.requestMicrophonePermission();
    const MediaPermission microphone = co_await std::move(microphoneAsked);
    if (abandoned())
        co_return;
    // Judged only after both questions, so one notice covers either refusal. Nothing has been
    // shown or announced yet, and releasing the start is enough to undo it.
    if (camera != MediaPermission::granted || microphone != MediaPermission::granted) {
        releaseStart(start);
        m_seams.snack(l10n::tr(QStringLiteral("Для видеокружка нужны камера и микрофон")));
        co_return;
    }
    removeSegments(m_videoNoteSegments);
    m_circleLens = LensDirection::front;
    m_circleLight = false;
    // The flags go up before the camera opens, so the composer shows the round video while it
    // connects, and a release or cancel in that time finds a recording to end.
    m_recordingVideoNote = true;
    m_isRecording = true;
    m_recordSeconds = 0;
    m_recordTenths = 0;
    m_recordLocked = false;
    m_slideCancelArmed = false;
    changedNow();
    m_state.activity().emitChatActivity(m_seams.chatId(), true, kVideoActivity);
    try {
        auto opening = openCircleCamera(abandoned);
        co_await std::move(opening);
        if (abandoned()) {
            // The abort works on members, so it is skipped once the part is gone; the coroutine
            // then just ends.
            if (!self.expired())
                abortVideoNoteStart();
            co_return;
        }
        auto starting = m_circleCamera->startVideoRecording();
        co_await std::move(starting);
        if (abandoned()) {
            if (!self.expired()) {
                // An end or cancel during the wait has already moved the camera out and deals with
                // it itself. Only a camera still held here, and really recording, has to be
                // stopped by this start.
                if (m_circleCamera && m_circleCamera->isRecordingVideo()) {
                    // Its file, if any, goes with the connection.
                    std::unique_ptr<CameraConnection> started = std::move(m_circleCamera);
                    spawnDetached([](std::unique_ptr<CameraConnection> c) -> QCoro::Task<> {
                        try {
                            auto stopping = c->stopVideoRecording();
                            QFile::remove(co_await std::move(stopping));
                        } catch (...) {
                        }
                        disposeCamera(std::move(c));
                    }(std::move(started)));
                }
                abortVideoNoteStart();
            }
            co_return;
        }
        changedNow();
        // The clock starts once the camera records, so connecting and retries do not count toward
        // the 60 s. onVideoTick ignores ticks while this is unset.
        m_recordStartedAt = m_state.clock().monotonic();
        m_recordTimer = m_state.clock().repeating(kRecordTick, [this] { onVideoTick(); });
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        if (self.expired())
            co_return;
        qDebug().noquote() << (QStringLiteral("Video start error: ") + QString::fromUtf8(error.what()));
        abortVideoNoteStart();
        m_seams.snack(
            l10n::tr(QStringLiteral("Камера сейчас занята или недоступна. Подождите пару секунд и попробуйте ещё раз.")));
    }
}

// Leaves an initialized m_circleCamera or throws CaptureError with the last reason. It may also
// return without a camera when the start was abandoned or the part went, so the caller must check
// that before using the pointer.
QCoro::Task<> ChatPageRecording::openCircleCamera(std::function<bool()> abandoned)
{
    if (m_circleCamera && m_circleCamera->isInitialized())
        co_return;
    disposeCamera(std::move(m_circleCamera));
    const std::weak_ptr<bool> self = m_alive;
    CameraFacility &facility = m_deps.devices->camera();
    // The device list is asked for once and kept for later recordings; an empty answer is not
    // kept.
    if (!m_cameraList) {
        auto listing = facility.cameras();
        std::vector<CaptureDeviceInfo> list = co_await std::move(listing);
        if (self.expired())
            co_return;
        m_cameraList = std::move(list);
    }
    if (m_cameraList->empty()) {
        m_cameraList.reset(); // asked again next time
        throw CaptureError("Камера недоступна");
    }
    // The first camera is the fallback, used when none has the wanted lens.
    CaptureDeviceInfo chosen = m_cameraList->front();
    for (const CaptureDeviceInfo &camera : *m_cameraList)
        if (camera.lens == m_circleLens) {
            chosen = camera;
            break;
        }
    std::string lastError = "Камера недоступна";
    // The first attempt runs at once, the second after 250 ms and the third after a further 500
    // ms, so the pauses add at most 750 ms. Abandonment is checked after each pause, which keeps a
    // given-up start from opening the device again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            auto waiting = m_state.clock().sleep(attempt == 1 ? kCameraRetryFirst : kCameraRetrySecond);
            co_await std::move(waiting);
            if (self.expired() || abandoned())
                co_return;
        }
        std::unique_ptr<CameraConnection> connection = facility.open(chosen, m_state.paths().tempDir(), CameraSettings{});
        if (!connection)
            continue;
        try {
            // The connection stays local until it is initialized, so circleCamera() remains null
            // while connecting and a failed attempt never reaches the page.
            auto initializing = connection->initialize();
            co_await std::move(initializing);
        } catch (const std::exception &error) {
            lastError = error.what();
            disposeCamera(std::move(connection));
            if (self.expired())
                co_return;
            continue;
        }
        if (self.expired()) {
            disposeCamera(std::move(connection));
            co_return;
        }
        m_circleCamera = std::move(connection);
        std::weak_ptr<bool> alive = m_alive;
        // The listener holds a weak token because a frame may be reported after the part is gone;
        // the token is tested before the signal is emitted.
        m_circleCamera->setFrameListener([this, alive] {
            if (!alive.expired())
                Q_EMIT ticked();
        });
        if (m_circleLight && m_circleLens == LensDirection::back) {
            try {
                auto lighting = m_circleCamera->setTorch(true);
                co_await std::move(lighting);
            } catch (...) {
            }
        }
        co_return;
    }
    throw CaptureError(lastError);
}

// Undoes a start that got as far as showing the recording: frees the slot, resets the composer and
// the peer's activity, deletes segments and closes the camera. It does not stop a running capture,
// so the start does that first.
void ChatPageRecording::abortVideoNoteStart()
{
    m_activeVideoStart.reset();
    stopVideoNoteAndTell();
    removeSegments(m_videoNoteSegments);
    disposeCamera(std::move(m_circleCamera));
}

// Shared by end, cancel and abort. The end keeps the time, so the composer still shows the final
// length while the file is being joined; the others return it to zero.
void ChatPageRecording::stopVideoNoteAndTell(bool keepTime)
{
    if (!m_disposed) {
        m_recordingVideoNote = false;
        m_isRecording = false;
        if (!keepTime) {
            m_recordSeconds = 0;
            m_recordTenths = 0;
        }
        m_recordLocked = false;
        m_slideCancelArmed = false;
        changedNow();
    }
    // Tested apart from m_disposed: the peer is still told that recording ended when the part is
    // disposed but the app state lives on.
    if (!m_state.isDisposed())
        m_state.activity().emitChatActivity(m_seams.chatId(), false, kVideoActivity);
    m_recordTimer.reset();
    m_recordStartedAt.reset();
}

void ChatPageRecording::onVideoTick()
{
    if (m_disposed || !m_recordStartedAt)
        return;
    // Time is measured from the start rather than counted in ticks, so late or lost ticks cause no
    // drift.
    const qint64 elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_state.clock().monotonic() - *m_recordStartedAt).count();
    // With 12,340 ms elapsed the display gets 12 s and 3 tenths; with 60,050 ms it is held at 60 s
    // and 0 tenths, while the uncapped value triggers the stop.
    const qint64 shown = std::min(elapsed, kRecordLimitMs);
    m_recordSeconds = int(shown / 1000);
    m_recordTenths = int((shown % 1000) / 100);
    Q_EMIT ticked();
    if (elapsed >= kRecordLimitMs) {
        // The timer goes first, so no further tick can ask for a second end.
        m_recordTimer.reset();
        spawnDetached(onVideoHoldEnd());
    }
}

// Reached by releasing the button and by the 60 s limit. It sends only if a file was recorded, the
// join succeeded and the page still shows the chat the snapshot was taken in.
QCoro::Task<> ChatPageRecording::onVideoHoldEnd()
{
    if (m_finishingVideoNote)
        co_return;
    // Taken before the first wait, so the reply and the target are those of the moment of release,
    // whatever the page shows later.
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    // Cleared even when nothing records yet: a start still waiting for consent then finds its slot
    // empty and gives up.
    m_activeVideoStart.reset();
    if (!m_recordingVideoNote)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    m_finishingVideoNote = true;
    const int seconds = m_recordSeconds;
    stopVideoNoteAndTell(true);

    std::optional<QString> path;
    try {
        // Moved into a local, so a cancel during the waits below cannot take or close the same
        // connection.
        std::unique_ptr<CameraConnection> camera = std::move(m_circleCamera);
        if (camera && camera->isRecordingVideo()) {
            try {
                auto stopping = camera->stopVideoRecording();
                const QString file = co_await std::move(stopping);
                // With the part gone no list can hold the new file, so it is deleted here.
                if (self.expired()) {
                    QFile::remove(file);
                    disposeCamera(std::move(camera));
                    co_return;
                }
                m_videoNoteSegments << file;
            } catch (const std::exception &error) {
                qDebug().noquote() << (QStringLiteral("stopVideoRecording error: ") + QString::fromUtf8(error.what()));
                if (self.expired()) {
                    disposeCamera(std::move(camera));
                    co_return;
                }
            }
        }
        disposeCamera(std::move(camera));
        // Also the way out for a release while the camera was still connecting and for a failed
        // stop: no segment, nothing to send.
        if (m_videoNoteSegments.isEmpty() || m_disposed) {
            removeSegments(m_videoNoteSegments);
            m_finishingVideoNote = false;
            co_return;
        }
        // From here the segments belong to this coroutine alone, and the part's list is empty
        // during the join.
        const QStringList segments = std::exchange(m_videoNoteSegments, {});
        const QString output = m_state.paths().tempDir() + QStringLiteral("/vl_videonote_") +
                               QString::number(m_state.clock().nowMillis()) + QStringLiteral(".mp4");
        try {
            auto merging = mergeVideoNoteSegments(segments, output);
            path = co_await std::move(merging);
        } catch (...) {
            for (const QString &segment : segments)
                QFile::remove(segment);
            throw;
        }
        if (self.expired()) {
            QFile::remove(*path);
            co_return;
        }
        // The page moved to another chat or account during the join, so the finished file is
        // dropped rather than sent.
        if (m_disposed || !m_seams.sendTargetCurrent(snapshot)) {
            QFile::remove(*path);
            m_finishingVideoNote = false;
            co_return;
        }
        const QString label = formatMinutesSeconds(std::clamp(seconds, 0, 3600));
        const QString replyId = replyTargetId(snapshot.replyTo);
        m_seams.replySent(snapshot.replyTo);
        m_seams.followSent(snapshot, true);
        // The file's ownership passes to the detached send. The finishing flag drops right after,
        // so a new recording need not wait for the upload.
        spawnDetached(sendVideoStep(snapshot, label, *path, replyId));
        m_finishingVideoNote = false;
    } catch (const std::exception &error) {
        if (path)
            QFile::remove(*path);
        if (self.expired())
            co_return;
        qDebug().noquote() << (QStringLiteral("Video end error: ") + QString::fromUtf8(error.what()));
        removeSegments(m_videoNoteSegments);
        m_finishingVideoNote = false;
    }
}

QCoro::Task<> ChatPageRecording::sendVideoStep(ComposerSendSnapshot snapshot, QString label, QString path,
                                                   QString replyId)
{
    const std::weak_ptr<bool> self = m_alive;
    // Bound before the wait because the upload may outlive the part; afterwards members are read
    // only if the token still lives.
    AppState &state = m_state;
    const QString fileName = QStringLiteral("video_note_") + QString::number(state.clock().nowMillis()) +
                             QStringLiteral(".mp4");
    try {
        auto sending = state.media().sendMediaFromScreen(snapshot.lease.chatId, label, path, fileName,
                                                         replyId.isEmpty() ? std::nullopt : std::optional(replyId),
                                                         true);
        const std::optional<QString> error = co_await std::move(sending);
        if (!self.expired() && m_seams.sendTargetCurrent(snapshot) && error)
            m_seams.snack(*error);
    } catch (...) {
        // The temporary file is deleted on failure as well as on success, and the exception
        // travels on.
        QFile::remove(path);
        throw;
    }
    QFile::remove(path);
}

// Discards the recording. The camera and segments move into locals first, so the cleanup finishes
// even if the part goes during a wait, and a start still waiting on this camera finds the pointer
// empty.
QCoro::Task<> ChatPageRecording::onVideoHoldCancel()
{
    m_activeVideoStart.reset();
    if (!m_recordingVideoNote && !m_circleCamera)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    std::unique_ptr<CameraConnection> camera = std::move(m_circleCamera);
    stopVideoNoteAndTell();
    QStringList segments = std::exchange(m_videoNoteSegments, {});
    if (camera) {
        if (camera->isRecordingVideo()) {
            try {
                auto stopping = camera->stopVideoRecording();
                QFile::remove(co_await std::move(stopping));
            } catch (...) {
            }
        }
        // Closing is awaited here instead of detached, so the segments are deleted only after the
        // connection has ended.
        try {
            auto disposing = camera->dispose();
            co_await std::move(disposing);
        } catch (...) {
        }
    }
    removeSegments(segments);
    if (!self.expired())
        removeSegments(m_videoNoteSegments);
}

// Does nothing until the camera is connected. With the front lens only the flag changes and the
// composer redraws; the torch is driven for the back lens alone, and its failure is logged without
// ending the recording.
QCoro::Task<> ChatPageRecording::toggleFlash()
{
    if (!m_recordingVideoNote || !m_circleCamera)
        co_return;
    m_circleLight = !m_circleLight;
    changedNow();
    if (m_circleLens != LensDirection::back)
        co_return; // the backdrop is the light
    try {
        auto lighting = m_circleCamera->setTorch(m_circleLight);
        co_await std::move(lighting);
    } catch (const std::exception &error) {
        qDebug().noquote() << (QStringLiteral("Flash error: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> ChatPageRecording::switchCircleCamera()
{
    // The control is offered; the camera stays the one opened.
    co_return;
}

} // namespace velmina
