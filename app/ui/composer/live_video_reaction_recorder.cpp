/*
 * Records a short silent clip from the camera, plays it back in a loop and hands its path and
 * length to the caller. open() asks for access, opens the camera and starts recording; tick()
 * updates the time and calls stop() at the limit; runStop() closes the file and opens the preview;
 * send() or cancel() ends it all with finished(), on which the sheet closes. These steps are
 * coroutines that can outlast the sheet, so after a wait they check m_alive and m_closed before
 * going on. m_cameraBusy marks a step that is waiting on the camera and must release it itself.
 * The recorded file belongs to the state until send() passes it on, and is deleted otherwise.
 */
#include "ui/composer/live_video_reaction_recorder.h"

#include "l10n/tr.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/composer/video_circle_recording_preview.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QFile>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// A camera failure with the text the sheet shows for it.
class ReactionCameraProblem : public std::runtime_error {
public:
    explicit ReactionCameraProblem(QString shown) : std::runtime_error("camera"), text(std::move(shown)) {}
    // Already translated: open() copies it into m_error as it is, while what() stays a fixed word.
    QString text;
};

// Stops a recording the camera may still be making, deletes that file and
// lets the camera go; nothing of it is anyone's any more.
QCoro::Task<> retireReactionCamera(std::shared_ptr<CameraConnection> camera)
{
    // The pointer is taken by value, so the camera lives in this coroutine's frame until it is
    // disposed of, even when the sheet that started it is gone.
    if (!camera)
        co_return;
    try {
        if (camera->isRecordingVideo()) {
            auto stopping = camera->stopVideoRecording();
            const QString file = co_await std::move(stopping);
            QFile::remove(file);
        }
    } catch (...) {
    }
    // A separate try, so that a failed stop doesn't keep the camera from being disposed of.
    try {
        auto disposing = camera->dispose();
        co_await std::move(disposing);
    } catch (...) {
    }
}

} // namespace

LiveVideoReactionRecorderState::LiveVideoReactionRecorderState(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

LiveVideoReactionRecorderState::~LiveVideoReactionRecorderState()
{
    m_closed = true;
    m_progress.reset();
    // The player goes before its file is deleted, as Windows can refuse to delete a file that is
    // still open.
    m_preview.reset();
    if (m_recordedPath)
        QFile::remove(*m_recordedPath);
    // A camera in the middle of a step is retired by that step when it
    // resumes and finds the sheet gone.
    if (m_camera && !m_cameraBusy)
        spawnDetached(retireReactionCamera(std::move(m_camera)));
}

QString LiveVideoReactionRecorderState::caption() const
{
    // One decimal, so 2340 ms reads "2.3". The limit of 5.0 is part of the text and doesn't follow
    // kMaxMs; change both together.
    return l10n::trFormat(QStringLiteral("{0} / 5.0 сек · без звука · максимальное сжатие"),
                          {QString::number(double(m_elapsedMs) / 1000.0, 'f', 1)});
}

QCoro::Task<> LiveVideoReactionRecorderState::open()
{
    const std::weak_ptr<bool> self = m_alive;
    // The order matters: m_closed is a member and may be read only once self shows that the object
    // still exists.
    const auto gone = [&] { return self.expired() || m_closed; };
    std::shared_ptr<CameraConnection> camera;
    try {
        // The check is optional. A refusal has its own text and ends here, before the device's own
        // permission is asked for.
        if (m_deps.windowsAllows) {
            auto asking = m_deps.windowsAllows(WindowsDevice::camera);
            const bool allowed = co_await std::move(asking);
            if (gone())
                co_return;
            if (!allowed) {
                m_initializing = false;
                m_error = l10n::tr(mediaAccessDeniedText(WindowsDevice::camera));
                Q_EMIT changed();
                co_return;
            }
        }
        auto permission = m_deps.devices.requestCameraPermission();
        const MediaPermission granted = co_await std::move(permission);
        if (gone())
            co_return;
        // Thrown rather than handled here, so that the handler below does the cleanup and sets the
        // error in one place.
        if (granted != MediaPermission::granted)
            throw ReactionCameraProblem(l10n::tr(QStringLiteral("Для видео-реакции нужен доступ к камере")));
        auto listing = m_deps.devices.camera().cameras();
        const std::vector<CaptureDeviceInfo> cameras = co_await std::move(listing);
        if (gone())
            co_return;
        if (cameras.empty())
            throw ReactionCameraProblem(l10n::tr(QStringLiteral("Камера недоступна")));
        // The front camera if one is listed, else the first; the check for an empty list above
        // makes front() valid.
        const auto front = std::find_if(cameras.begin(), cameras.end(),
                                        [](const auto &c) { return c.lens == LensDirection::front; });
        camera = m_deps.devices.camera().open(front != cameras.end() ? *front : cameras.front(), m_deps.folder,
                                              cameraSettings());
        // From here until recording has started the camera belongs to this coroutine: cancel() and
        // the destructor see the flag and leave it alone.
        m_cameraBusy = true;
        auto opening = camera->initialize();
        co_await std::move(opening);
        if (gone()) {
            // Closed but not destroyed, as after cancel(), the members can still be written; once
            // destroyed they can't. The camera is retired through the local pointer in both cases.
            if (!self.expired())
                m_cameraBusy = false;
            spawnDetached(retireReactionCamera(std::move(camera)));
            co_return;
        }
        // Published only after it has initialized, so the sheet doesn't ask an unopened camera for
        // frames.
        m_camera = camera;
        Q_EMIT changed();
        auto starting = camera->startVideoRecording();
        co_await std::move(starting);
        if (gone()) {
            if (!self.expired()) {
                m_cameraBusy = false;
                // Cleared so that the destructor, finding the camera no longer busy, doesn't
                // retire it a second time.
                m_camera.reset();
            }
            spawnDetached(retireReactionCamera(std::move(camera)));
            co_return;
        }
        m_cameraBusy = false;
        // Taken after the recording has started, so the time spent opening the camera isn't
        // counted. The clock is monotonic, so a change of the system time doesn't affect the
        // length.
        m_startedAt = m_deps.clock.monotonic();
        m_recording = true;
        m_initializing = false;
        m_progress = m_deps.clock.repeating(std::chrono::milliseconds(100), [this] { tick(); });
        Q_EMIT changed();
    } catch (const StaleAnswer &) {
        // Passed on to whoever runs the task; it isn't a camera failure and gets no text in the
        // sheet.
        throw;
    } catch (const std::exception &error) {
        // A failure after the sheet has closed is shown to no one; only the camera is still to be
        // released.
        if (gone()) {
            if (!self.expired()) {
                m_cameraBusy = false;
                m_camera.reset();
            }
            spawnDetached(retireReactionCamera(std::move(camera)));
            co_return;
        }
        m_cameraBusy = false;
        if (camera) {
            m_camera.reset();
            spawnDetached(retireReactionCamera(std::move(camera)));
        }
        m_initializing = false;
        m_recording = false;
        // The most specific type comes first: a problem with its own text, then a capture failure,
        // then anything else under a general message.
        if (const auto *problem = dynamic_cast<const ReactionCameraProblem *>(&error))
            m_error = problem->text;
        else if (dynamic_cast<const CaptureError *>(&error))
            m_error = l10n::tr(QStringLiteral("Камера недоступна"));
        else
            m_error = l10n::tr(QStringLiteral("Не удалось открыть камеру"));
        Q_EMIT changed();
    }
}

void LiveVideoReactionRecorderState::tick()
{
    if (m_closed || !m_startedAt)
        return;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock.monotonic() - *m_startedAt).count();
    // The shown length is clamped, but the raw one decides the stop: a tick 30 ms past kMaxMs
    // shows kMaxMs and ends the recording.
    m_elapsedMs = std::clamp<qint64>(ms, 0, kMaxMs);
    Q_EMIT changed();
    if (ms >= kMaxMs)
        spawnDetached(stop());
}

QCoro::Task<> LiveVideoReactionRecorderState::stop()
{
    // A call made while a stop is running joins it, so the limit and a tap on send together stop
    // the camera once. After a finished stop m_recording is false and the call returns at once.
    if (!m_stopping || m_stopping->isDone()) {
        if (!m_recording || m_closed)
            co_return;
        m_stopping.emplace(completing(runStop()));
    }
    // A local copy, so the wait doesn't depend on m_stopping, which goes away with the object. No
    // member is touched after it.
    const SharedTask<bool> running = *m_stopping;
    auto waiting = running.result();
    co_await std::move(waiting);
}

QCoro::Task<> LiveVideoReactionRecorderState::runStop()
{
    const std::weak_ptr<bool> self = m_alive;
    const auto gone = [&] { return self.expired() || m_closed; };
    // Cleared before the first wait, so that nothing takes the recording for a running one while
    // the camera is stopping.
    m_recording = false;
    m_progress.reset();
    if (m_startedAt) {
        // The length up to this moment, not only to the last tick.
        const qint64 ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock.monotonic() - *m_startedAt).count();
        m_elapsedMs = std::clamp<qint64>(ms, 0, kMaxMs);
    }
    std::shared_ptr<CameraConnection> camera = m_camera;
    // Nothing was being recorded: m_recordedPath stays empty, and send() then returns the sheet to
    // its usable state.
    if (!camera || !camera->isRecordingVideo())
        co_return;
    try {
        m_cameraBusy = true;
        auto stopping = camera->stopVideoRecording();
        const QString file = co_await std::move(stopping);
        if (!self.expired())
            m_cameraBusy = false;
        if (gone()) {
            QFile::remove(file);
            // If the object is gone, its destructor saw the busy flag and left the camera to this
            // step. If it was only closed, the camera is still in m_camera and the destructor will
            // retire it.
            if (self.expired())
                spawnDetached(retireReactionCamera(std::move(camera)));
            co_return;
        }
        // Stored before the preview is tried, so that cancel() or the destructor can delete the
        // file while the player is still opening.
        m_recordedPath = file;
        // At least 1 ms, even when the stop follows the start at once.
        m_elapsedMs = std::clamp<qint64>(m_elapsedMs, 1, kMaxMs);
        Q_EMIT changed();

        // The clip plays back muted and looping once it opens, within 12 s.
        std::unique_ptr<VideoPlayer> player = m_deps.makePlayer ? m_deps.makePlayer() : makeVideoPlayer();
        // Opening is judged by the first known duration; a failure or the timeout counts as not
        // opened. It is shared with the callbacks because they may run after this coroutine has
        // ended.
        auto ready = std::make_shared<Completion<bool>>(CompletionResume::NextTurn);
        VideoPlayer *raw = player.get();
        connect(raw, &VideoPlayer::durationChanged, raw, [ready](qint64) { ready->complete(true); });
        connect(raw, &VideoPlayer::failed, raw, [ready](const QString &) { ready->complete(false); });
        connect(raw, &VideoPlayer::frameReady, this, [this, raw](const QImage &frame) {
            // Frames count only once this player has become the preview; until then, and after it
            // is replaced or dropped, they are ignored.
            if (m_preview.get() == raw) {
                m_previewFrame = frame;
                Q_EMIT changed();
            }
        });
        connect(raw, &VideoPlayer::playingChanged, this, [this, raw](bool playing) {
            // Round again from the start when the clip ends.
            if (!playing && m_preview.get() == raw && raw->duration() > 0 && raw->position() >= raw->duration() - 50) {
                raw->seek(0);
                raw->play();
            }
        });
        const Timer timeout = m_deps.clock.singleShot(kPreviewTimeout, [ready] { ready->complete(false); });
        // Set after the connections, so that a signal sent straight away isn't missed.
        raw->setSource(file);
        auto waiting = ready->wait();
        const bool opened = co_await std::move(waiting);
        if (gone())
            co_return;
        // Ends in the handler below. The file exists, but with m_error set send() won't hand it
        // over, and it is deleted when the sheet closes.
        if (!opened)
            throw CaptureError("the clip did not open");
        m_preview = std::move(player);
        m_preview->play();
        Q_EMIT changed();
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &) {
        if (!self.expired())
            m_cameraBusy = false;
        if (gone())
            co_return;
        m_error = l10n::tr(QStringLiteral("Не удалось завершить запись"));
        Q_EMIT changed();
    }
}

QCoro::Task<> LiveVideoReactionRecorderState::send()
{
    // Ignored while the camera is opening, during an earlier send and after the end. Sending in
    // the middle of a recording is allowed: it stops first and sends what there is.
    if (m_initializing || m_sending || m_closed)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    m_sending = true;
    Q_EMIT changed();
    auto stopping = stop();
    co_await std::move(stopping);
    // cancel() may have run during the wait; it has already emitted finished(), which must not
    // come twice.
    if (self.expired() || m_closed)
        co_return;
    if (m_recordedPath && !m_error) {
        // Set before finished() is emitted, so that a cancel() arriving while the sheet closes
        // does nothing.
        m_closed = true;
        m_progress.reset();
        // The exchange empties m_recordedPath: the file now belongs to the receiver, and the
        // destructor would otherwise delete it.
        LiveVideoReactionResult result{*std::exchange(m_recordedPath, std::nullopt),
                                       std::clamp<qint64>(m_elapsedMs, 1, kMaxMs)};
        m_preview.reset();
        if (m_camera && !m_cameraBusy)
            spawnDetached(retireReactionCamera(std::move(m_camera)));
        Q_EMIT finished(std::move(result));
        co_return;
    }
    // No usable clip: the sheet stays open and the error, if there is one, remains on show.
    m_sending = false;
    Q_EMIT changed();
}

void LiveVideoReactionRecorderState::cancel()
{
    if (m_closed)
        return;
    m_closed = true;
    m_progress.reset();
    m_preview.reset();
    if (m_recordedPath)
        QFile::remove(*std::exchange(m_recordedPath, std::nullopt));
    // A recording still under way has no path here yet; retiring the camera stops it and deletes
    // the file. If a stop is already waiting, runStop() deletes it on resuming.
    if (m_camera && !m_cameraBusy)
        spawnDetached(retireReactionCamera(std::move(m_camera)));
    Q_EMIT finished(std::nullopt);
}

// ---- the sheet

LiveVideoReactionRecorder::LiveVideoReactionRecorder(LiveVideoReactionRecorderState::Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<LiveVideoReactionRecorderState>(std::move(deps)))
{
    setObjectName(QStringLiteral("video-reaction-recorder"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(10);
    auto *handle = new QWidget;
    handle->setFixedSize(38, 4);
    whenThemed(handle, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                             .arg(VelminaColors::of(w).mutedText().name(QColor::HexArgb)));
    });
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *title = toolSheetLabel(l10n::tr(QStringLiteral("Видео-реакция")), 18, true, ToolSheetInk::main);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *noteRow = new QHBoxLayout;
    noteRow->addStretch(1);
    noteRow->addWidget(themedIconLabel(hugeIcon(0xF2D4), 16,
                                       [](const QWidget *w) { return VelminaColors::of(w).success(); }));
    noteRow->addWidget(toolSheetLabel(l10n::tr(QStringLiteral("Запись зафиксирована")), 13, false,
                                      ToolSheetInk::secondary));
    noteRow->addStretch(1);
    column->addLayout(noteRow);

    auto *area = new QWidget;
    // A fixed height, so the sheet doesn't jump when the pages change.
    area->setFixedHeight(250);
    auto *stack = new QStackedLayout(area);
    m_error = toolSheetLabel(QString(), 15, false, ToolSheetInk::danger);
    m_error->setObjectName(QStringLiteral("video-reaction-error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    // The order of the pages is used by apply(): 0 is the error, 1 the spinner, 2 the circle.
    stack->addWidget(m_error);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    m_spinner = new VelminaSpinner(36, 3);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    stack->addWidget(spinnerBox);
    auto *circleBox = new QWidget;
    auto *circleLayout = new QVBoxLayout(circleBox);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    m_circle = new VideoCircleRecordingPreview;
    m_circle->setObjectName(QStringLiteral("video-reaction-circle"));
    m_circle->setDiameter(250);
    circleLayout->addWidget(m_circle, 0, Qt::AlignCenter);
    stack->addWidget(circleBox);
    column->addWidget(area);

    m_caption = toolSheetLabel(QString(), 13, false, ToolSheetInk::secondary);
    m_caption->setObjectName(QStringLiteral("video-reaction-caption"));
    m_caption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_caption);
    m_send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")),
                                     [this] { spawnDetached(m_state->send()); }, composer_glyphs::send());
    m_send->setObjectName(QStringLiteral("video-reaction-send"));
    m_send->setMetrics({.minHeight = 54});
    column->addWidget(m_send);
    auto *cancel = makeOutlinedButton(l10n::tr(QStringLiteral("Отмена")));
    cancel->setObjectName(QStringLiteral("video-reaction-cancel"));
    cancel->setMinimumHeight(54);
    connect(cancel, &QPushButton::clicked, this, [this] { m_state->cancel(); });
    m_cancel = cancel;
    column->addWidget(cancel);

    auto *surface = new LiquidGlassSurface(
        content, {.borderRadius = CornerRadii{28, 28, 0, 0}, .padding = QMargins(0, 0, 0, 0)});
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);

    connect(m_state.get(), &LiveVideoReactionRecorderState::changed, this, &LiveVideoReactionRecorder::apply);
    connect(m_state.get(), &LiveVideoReactionRecorderState::finished, this,
            [this](const std::optional<LiveVideoReactionResult> &result) {
                // The result crosses the sheet as a map under two keys that
                // showLiveVideoReactionRecorder() reads back; an empty value stands for a
                // cancelled recording.
                QVariant value;
                if (result)
                    value = QVariantMap{{QStringLiteral("path"), result->path},
                                        {QStringLiteral("durationMs"), result->durationMs}};
                closeEnclosingLayer(this, value);
            });
    apply();
}

LiveVideoReactionRecorder::~LiveVideoReactionRecorder()
{
    // A camera being retired can outlive this widget, so its listener is taken off while m_state
    // still exists.
    if (CameraConnection *camera = m_state->camera())
        camera->setFrameListener({});
}

void LiveVideoReactionRecorder::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing opens the camera; being hidden and shown again doesn't start a second
    // recording.
    if (std::exchange(m_started, true))
        return;
    spawnDetached(m_state->open());
}

void LiveVideoReactionRecorder::apply()
{
    // Climbs from the circle through its box to the area that holds the pages; wrapping the circle
    // in another widget would break this cast.
    auto *stack = static_cast<QStackedLayout *>(m_circle->parentWidget()->parentWidget()->layout());
    const LiveVideoReactionRecorderState &s = *m_state;
    // An error comes before the other states, so it also covers a preview or a camera picture.
    if (s.error()) {
        m_error->setText(*s.error());
        stack->setCurrentIndex(0);
    } else if (s.initializing()) {
        stack->setCurrentIndex(1);
    } else {
        stack->setCurrentIndex(2);
        m_circle->setColors(kVideoCircleTrack, VelminaColors::of(this).accent);
        m_circle->setTime(std::chrono::milliseconds(s.elapsedMs()),
                          std::chrono::milliseconds(LiveVideoReactionRecorderState::kMaxMs));
        if (s.preview()) {
            m_circle->setFrame(s.previewFrame());
        } else if (CameraConnection *camera = s.camera()) {
            const QPointer<LiveVideoReactionRecorder> self(this);
            camera->setFrameListener([self, camera] {
                // The listener can fire after the sheet has gone, the camera has changed or the
                // preview has begun; in those cases the frame is dropped.
                if (self && self->m_state->camera() == camera && !self->m_state->preview())
                    self->m_circle->setFrame(camera->currentFrame());
            });
            m_circle->setFrame(camera->currentFrame());
        } else {
            // Neither a preview nor a camera: an empty image clears the last frame.
            m_circle->setFrame(QImage());
        }
    }
    m_caption->setText(s.caption());
    m_send->setEnabled(s.canSend());
}

QCoro::Task<std::optional<LiveVideoReactionResult>> showLiveVideoReactionRecorder(
    const QWidget *context, LiveVideoReactionRecorderState::Deps deps)
{
    SheetOptions look;
    look.backgroundColor = QColor(Qt::transparent);
    look.isScrollControlled = true;
    look.isDismissible = false;
    look.maxWidth = 440;
    auto showing = showAdaptiveModalSheet(context, new LiveVideoReactionRecorder(std::move(deps)), look);
    const std::optional<QVariant> value = co_await std::move(showing);
    // No value, or one that isn't the map, means that nothing was sent.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    const QVariantMap map = value->toMap();
    co_return LiveVideoReactionResult{map.value(QStringLiteral("path")).toString(),
                                      map.value(QStringLiteral("durationMs")).toLongLong()};
}

} // namespace velmina
