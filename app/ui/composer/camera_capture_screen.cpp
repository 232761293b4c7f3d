/*
 * Runs the camera page, from the permission questions to one photo or video handed back as a map
 * of file path and type. The state object owns the open camera and the flags and emits changed;
 * the page's apply then shows either the status view or the camera view, with callbacks only for
 * what is allowed at that moment. Those callbacks start coroutines on the state, which may resume
 * after the page has gone or the camera was replaced. They therefore check a weak pointer to
 * m_alive after waiting, and m_generation tells a current camera from an overtaken one.
 */
#include "ui/composer/camera_capture_screen.h"

#include "l10n/tr.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/smart_message_input.h"
#include "ui/composer/tool_sheet_parts.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A hold this long on the shutter starts a video.
constexpr int kShutterHoldMs = 450;

VelminaIcon cameraSwitchGlyph() { return VelminaIcons::materialCameraSwitchOutlined(); }
VelminaIcon cameraCloseGlyph() { return composer_glyphs::close(); }

} // namespace

// ---- the state

CameraCaptureScreenState::CameraCaptureScreenState(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // The lifecycle is optional; without it the camera is neither released when the app is hidden
    // nor reopened when it returns.
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, &CameraCaptureScreenState::onLifecycle);
}

// Raising the generation marks any opening still under way as overtaken. The release started here
// can outlast this object, because its coroutine holds only the connection.
CameraCaptureScreenState::~CameraCaptureScreenState()
{
    m_disposed = true;
    ++m_generation;
    m_recordTimer.reset();
    releaseController(std::move(m_controller));
}

// Callers move their pointer in, so m_controller is already null when this runs, and a null
// pointer is accepted. Nobody waits for the disposal to end.
void CameraCaptureScreenState::releaseController(std::shared_ptr<CameraConnection> controller)
{
    if (!controller)
        return;
    // The connection lives until its own dispose has run; a failure there
    // changes nothing for the page.
    spawnDetached([](std::shared_ptr<CameraConnection> camera) -> QCoro::Task<> {
        // The camera is a parameter and not a capture: parameters are kept in the coroutine's
        // frame, while captures would go with the temporary lambda, even with the coroutine still
        // suspended.
        try {
            auto disposing = camera->dispose();
            co_await std::move(disposing);
        } catch (...) {
        }
    }(std::move(controller)));
}

// Known codes win over the description, which is used only for other codes, and a blank
// description leaves just the code. The calls in this class pass an empty code, so a message such
// as "busy" is shown as "Ошибка камеры: busy".
QString CameraCaptureScreenState::cameraErrorText(const QString &code, const QString &description)
{
    if (code == u"CameraAccessDenied")
        return l10n::tr(QStringLiteral("Доступ к камере запрещён."));
    if (code == u"CameraAccessDeniedWithoutPrompt" || code == u"CameraAccessRestricted")
        return l10n::tr(QStringLiteral("Камера недоступна. Проверьте разрешения в настройках устройства."));
    if (code == u"AudioAccessDenied" || code == u"AudioAccessDeniedWithoutPrompt" || code == u"AudioAccessRestricted")
        return l10n::tr(QStringLiteral("Доступ к микрофону запрещён."));
    if (!description.trimmed().isEmpty())
        return l10n::trFormat(QStringLiteral("Ошибка камеры: {0}"), {description});
    return l10n::trFormat(QStringLiteral("Ошибка камеры ({0})."), {code});
}

bool CameraCaptureScreenState::hasLens(LensDirection lens) const
{
    return std::any_of(m_cameras.begin(), m_cameras.end(), [lens](const auto &c) { return c.lens == lens; });
}

// Needs one camera facing each way: two front cameras do not make a switch possible, since
// switchCamera chooses by direction and not by device.
bool CameraCaptureScreenState::canSwitch() const
{
    return hasLens(LensDirection::front) && hasLens(LensDirection::back) && !m_recording && !m_busy;
}

// Also ends the opening state, so the page trades the spinner for the text and the retry button.
void CameraCaptureScreenState::setError(QString text)
{
    if (m_disposed)
        return;
    m_error = std::move(text);
    m_initializing = false;
    Q_EMIT changed();
}

// Delivers one result at most. Once m_finished is set, onLifecycle, takePicture and
// startVideoRecording do nothing more either.
void CameraCaptureScreenState::finish(QString path, QString type)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(QVariantMap{{QStringLiteral("file"), path}, {QStringLiteral("type"), type}});
}

// Asks in a fixed order: the Windows setting when there is one to ask, the camera permission, the
// microphone, then the list of cameras. A refused camera ends the run with an error, while a
// refused microphone only turns sound off. The retry button runs all of it again.
QCoro::Task<> CameraCaptureScreenState::initCameras()
{
    // Expires together with this object. After a wait it has to be checked before any member is
    // touched, because the page can be closed while a permission question is open.
    const std::weak_ptr<bool> self = m_alive;
    m_initializing = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        if (m_deps.windowsAllows) {
            auto asking = m_deps.windowsAllows(WindowsDevice::camera);
            const bool allowed = co_await std::move(asking);
            if (self.expired())
                co_return;
            if (!allowed) {
                setError(l10n::tr(mediaAccessDeniedText(WindowsDevice::camera)));
                co_return;
            }
        }
        auto permission = m_deps.devices.requestCameraPermission();
        const MediaPermission camera = co_await std::move(permission);
        if (self.expired())
            co_return;
        if (camera != MediaPermission::granted) {
            setError(l10n::tr(QStringLiteral("Для съёмки нужен доступ к камере.")));
            co_return;
        }
        auto microphone = m_deps.devices.requestMicrophonePermission();
        bool audio = co_await std::move(microphone) == MediaPermission::granted;
        if (self.expired())
            co_return;
        // The Windows setting is asked about only when the permission was granted, so sound needs
        // a yes from both.
        if (audio && m_deps.windowsAllows) {
            auto asking = m_deps.windowsAllows(WindowsDevice::microphone);
            audio = co_await std::move(asking);
            if (self.expired())
                co_return;
        }
        m_audioEnabled = audio;
        auto listing = m_deps.devices.camera().cameras();
        std::vector<CaptureDeviceInfo> cameras = co_await std::move(listing);
        if (self.expired() || m_disposed)
            co_return;
        if (cameras.empty()) {
            setError(l10n::tr(QStringLiteral("Камера не найдена.")));
            co_return;
        }
        m_cameras = std::move(cameras);
        // If no camera faces the wanted way, the first one sets the direction: with a single front
        // camera and m_lens at back, m_lens becomes front and startCamera finds a match.
        if (!hasLens(m_lens))
            m_lens = m_cameras.front().lens;
        // A failed initialize is handled inside startCamera; the handlers below are for the
        // permission questions and the listing.
        auto starting = startCamera();
        co_await std::move(starting);
    } catch (const CaptureError &error) {
        if (!self.expired())
            setError(cameraErrorText(QString(), QString::fromUtf8(error.what())));
    } catch (const StaleAnswer &) {
        // Passed on to the caller and not turned into an error text on the page.
        throw;
    } catch (const std::exception &error) {
        if (!self.expired())
            setError(l10n::trFormat(QStringLiteral("Не удалось открыть камеру: {0}"), {QString::fromUtf8(error.what())}));
    }
}

QCoro::Task<> CameraCaptureScreenState::startCamera()
{
    const std::weak_ptr<bool> self = m_alive;
    if (m_disposed || m_cameras.empty())
        co_return;
    auto picked = std::find_if(m_cameras.begin(), m_cameras.end(), [this](const auto &c) { return c.lens == m_lens; });
    // A copy, because its lens is read after the wait below, when initCameras may already have
    // replaced the list.
    const CaptureDeviceInfo camera = picked != m_cameras.end() ? *picked : m_cameras.front();
    // Each opening takes a new number, and stopCamera and the destructor raise it too. If this
    // opening takes 5 and a minimise makes it 6 meanwhile, the camera that arrives for 5 is
    // released and m_controller stays untouched.
    const int generation = ++m_generation;
    m_initializing = true;
    m_error.reset();
    Q_EMIT changed();
    // From here on controller() no longer matches the old camera, so a late frame from it does not
    // repaint the page.
    releaseController(std::move(m_controller));
    std::shared_ptr<CameraConnection> connection = m_deps.devices.camera().open(
        camera, m_deps.folder, CameraSettings{.resolution = ResolutionPreset::medium, .audio = m_audioEnabled});
    // The failure is kept as text so that the check for being overtaken comes first: an error from
    // a camera nobody waits for any more is not shown.
    QString failure;
    try {
        auto opening = connection->initialize();
        co_await std::move(opening);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = QStringLiteral("?");
    }
    if (self.expired() || m_disposed || generation != m_generation) {
        // Overtaken (a minimise, a switch, the page's end): this camera is
        // not the page's any more.
        releaseController(std::move(connection));
        if (!self.expired() && !m_disposed && generation == m_generation) {
            m_initializing = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!failure.isEmpty()) {
        releaseController(std::move(connection));
        setError(cameraErrorText(QString(), failure));
        co_return;
    }
    m_controller = std::move(connection);
    // When the wanted direction was not found and the first camera was used, this brings m_lens in
    // line with the camera that is really open.
    m_lens = camera.lens;
    m_initializing = false;
    Q_EMIT changed();
}

// Lets go of the camera but keeps m_cameras, so that a return to the app can reopen it without
// asking for permissions again. The raised generation also cancels an opening or a recording start
// that is still waiting.
void CameraCaptureScreenState::stopCamera()
{
    ++m_generation;
    m_recordTimer.reset();
    m_recording = false;
    m_busy = false;
    releaseController(std::move(m_controller));
    if (!m_disposed)
        Q_EMIT changed();
}

// Only hidden releases the camera. On resumed it is reopened if none is held and the cameras have
// been listed; before the listing there is nothing to reopen, and initCameras goes on by itself.
void CameraCaptureScreenState::onLifecycle(LifecycleState now)
{
    if (m_disposed || m_finished)
        return;
    if (now == LifecycleState::hidden)
        stopCamera();
    else if (now == LifecycleState::resumed && !m_controller && !m_cameras.empty())
        spawnDetached(startCamera());
}

QCoro::Task<> CameraCaptureScreenState::takePicture()
{
    if (m_busy || !ready() || m_recording || m_finished)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    // An own reference keeps the connection alive through the wait, even if stopCamera drops
    // m_controller meanwhile.
    std::shared_ptr<CameraConnection> camera = m_controller;
    // Set before the first wait, so a second tap returns at the guard above; canSwitch is false
    // for the same time.
    m_busy = true;
    Q_EMIT changed();
    try {
        auto taking = camera->takePicture();
        QString path = co_await std::move(taking);
        if (self.expired() || m_disposed) {
            // Nobody will send it: the page is gone.
            QFile::remove(path);
            co_return;
        }
        // Cleared before finish, so the slots that run inside it find the capture over.
        m_busy = false;
        finish(std::move(path), QStringLiteral("image"));
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        if (self.expired() || m_disposed)
            co_return;
        // A failed shot does not close the page: the camera stays open, and the flag cleared below
        // allows another try.
        Q_EMIT snack(l10n::trFormat(QStringLiteral("Не удалось сделать фото: {0}"), {QString::fromUtf8(error.what())}));
    }
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> CameraCaptureScreenState::startVideoRecording()
{
    if (m_busy || !ready() || m_recording || m_finished)
        co_return;
    // Without sound no video is started at all; photos do not depend on this.
    if (!m_audioEnabled) {
        Q_EMIT snack(l10n::tr(QStringLiteral("Для записи видео разрешите доступ к микрофону.")));
        co_return;
    }
    const std::weak_ptr<bool> self = m_alive;
    std::shared_ptr<CameraConnection> camera = m_controller;
    // Only read here, not raised: recording uses the camera that is already open. If stopCamera
    // runs during the wait the numbers differ, and the page is not marked as recording on a camera
    // it has given up.
    const int generation = m_generation;
    m_busy = true;
    Q_EMIT changed();
    try {
        auto starting = camera->startVideoRecording();
        co_await std::move(starting);
        if (self.expired() || m_disposed)
            co_return;
        if (generation == m_generation) {
            m_recording = true;
            m_recordSeconds = 0;
            // Each tick emits changed, which is how the time in the title moves on. The check
            // inside ignores a tick that comes when recording is already over.
            m_recordTimer = m_deps.clock.repeating(std::chrono::seconds(1), [this] {
                if (!m_recording || m_disposed)
                    return;
                ++m_recordSeconds;
                Q_EMIT changed();
            });
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        if (self.expired() || m_disposed)
            co_return;
        Q_EMIT snack(l10n::trFormat(QStringLiteral("Не удалось начать запись видео: {0}"),
                                    {QString::fromUtf8(error.what())}));
    }
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> CameraCaptureScreenState::stopVideoRecording()
{
    if (m_busy || !ready() || !m_recording)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    std::shared_ptr<CameraConnection> camera = m_controller;
    m_busy = true;
    // Stopped before the wait, so the time shown freezes when the stop is asked for and not when
    // the file is ready.
    m_recordTimer.reset();
    Q_EMIT changed();
    try {
        auto stopping = camera->stopVideoRecording();
        QString path = co_await std::move(stopping);
        if (self.expired() || m_disposed) {
            // With the page gone nobody can receive the path, so the recorded file is removed
            // instead of being left in the folder.
            QFile::remove(path);
            co_return;
        }
        m_recording = false;
        m_busy = false;
        finish(std::move(path), QStringLiteral("video"));
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &error) {
        if (self.expired() || m_disposed)
            co_return;
        Q_EMIT snack(l10n::trFormat(QStringLiteral("Не удалось сохранить видео: {0}"), {QString::fromUtf8(error.what())}));
    }
    m_busy = false;
    // Recording counts as over even when saving failed, so the page returns to its normal view and
    // a new video can be started.
    m_recording = false;
    Q_EMIT changed();
}

QCoro::Task<> CameraCaptureScreenState::switchCamera()
{
    if (m_initializing || m_busy || m_recording)
        co_return;
    const LensDirection target = m_lens == LensDirection::front ? LensDirection::back : LensDirection::front;
    if (!hasLens(target))
        co_return;
    // Set first because startCamera picks the device by m_lens. If the opening fails the new
    // direction stays, and a retry tries that same camera.
    m_lens = target;
    auto starting = startCamera();
    co_await std::move(starting);
}

// ---- the status page

CameraCaptureStatus::CameraCaptureStatus(std::function<void()> onBack, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("camera-status"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget;
    bar->setMinimumHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 16, 4);
    m_back = makeThemedIconButton(VelminaIcon{0xE5C4, IconFamily::materialRounded}, 22,
                                  l10n::tr(QStringLiteral("Назад")), 44);
    m_back->setObjectName(QStringLiteral("camera-status-back"));
    // Called without a check, so the page must pass a real function here and for the retry below;
    // an empty std::function would throw.
    connect(m_back, &QToolButton::clicked, this, [onBack] { onBack(); });
    barRow->addWidget(m_back);
    barRow->addWidget(toolSheetLabel(l10n::tr(QStringLiteral("Камера")), 20, true, ToolSheetInk::main), 1);
    column->addWidget(bar);
    // Together with the stretch of 2 at the end this leaves a third of the free height above the
    // panel and two thirds below it.
    column->addStretch(1);

    auto *panel = new QWidget;
    panel->setMaximumWidth(420);
    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(24, 0, 24, 0);
    inner->setSpacing(12);
    m_icon = new QLabel;
    // The colour is baked into the pixmap, so it has to be drawn from the label's current theme
    // colours and pixel ratio, not once for good.
    whenThemed(m_icon, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(composer_glyphs::camera(), 48, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    inner->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_spinner = new VelminaSpinner(36, 3);
    inner->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_title = toolSheetLabel(QString(), 18, true, ToolSheetInk::main);
    m_title->setObjectName(QStringLiteral("camera-status-title"));
    m_title->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_title);
    m_details = toolSheetLabel(QString(), 14, false, ToolSheetInk::secondary);
    m_details->setObjectName(QStringLiteral("camera-status-details"));
    m_details->setAlignment(Qt::AlignCenter);
    m_details->setWordWrap(true);
    inner->addWidget(m_details);
    m_retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), [onRetry] { onRetry(); });
    m_retry->setObjectName(QStringLiteral("camera-retry"));
    m_retry->setMinimumHeight(48);
    inner->addWidget(m_retry);
    column->addWidget(panel, 0, Qt::AlignHCenter);
    column->addStretch(2);
}

// Busy shows the spinner alone; otherwise the icon, the way back and the retry appear. The details
// are hidden when absent, so they take no space in the column.
void CameraCaptureStatus::show(bool busy, const std::optional<QString> &details)
{
    m_back->setVisible(!busy);
    m_icon->setVisible(!busy);
    m_spinner->setVisible(busy);
    m_title->setText(busy ? l10n::tr(QStringLiteral("Открываем камеру"))
                          : l10n::tr(QStringLiteral("Камера недоступна")));
    m_details->setText(details.value_or(QString()));
    m_details->setVisible(details.has_value());
    m_retry->setVisible(!busy);
}

// ---- the shutter

CameraShutter::CameraShutter(QWidget *parent)
    : QWidget(parent)
    , m_hold(new QTimer(this))
{
    setObjectName(QStringLiteral("camera-shutter"));
    setFixedSize(96, 96);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr(QStringLiteral("Снять фото; правая кнопка мыши — запись видео")));
    m_hold->setSingleShot(true);
    m_hold->setInterval(kShutterHoldMs);
    connect(m_hold, &QTimer::timeout, this, [this] {
        // Set even when nobody listens for the hold, so the release that follows ends a hold and
        // is not taken for a tap.
        m_longPressed = true;
        if (onLongPressStart)
            onLongPressStart();
    });
}

// Called for every camera frame through the chrome, so an unchanged value returns before touching
// the accessible name or repainting.
void CameraShutter::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    setAccessibleName(recording ? l10n::tr(QStringLiteral("Запись видео"))
                                : l10n::tr(QStringLiteral("Снять фото; правая кнопка мыши — запись видео")));
    update();
}

void CameraShutter::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const bool enabled = isEnabled();
    painter.setOpacity(enabled ? 1.0 : 0.5);
    if (m_recording) {
        const QColor danger = colors.danger();
        painter.setPen(Qt::NoPen);
        painter.setBrush(danger);
        painter.drawEllipse(centre, 45.0, 45.0);
        // The stop square in whichever of white or black reads on the red.
        const QColor ink = danger.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(centre.x() - 15, centre.y() - 15, 30, 30), 8, 8);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.input());
    painter.drawEllipse(centre, 40.0, 40.0);
    painter.setPen(QPen(colors.accent, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 38.0, 38.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accent);
    painter.drawEllipse(centre, 32.0, 32.0);
}

void CameraShutter::mousePressEvent(QMouseEvent *event)
{
    // The right button acts on the press itself, with no hold, as the mouse's way to start and
    // stop a video.
    if (event->button() == Qt::RightButton) {
        if (onSecondary)
            onSecondary();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_longPressed = false;
    m_hold->start();
}

// A release after 200 ms inside the button is a tap. After 600 ms the hold has already begun at
// 450 ms, and the release ends it wherever the pointer is, so a recording does not run on because
// the pointer slipped off.
void CameraShutter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasHeld = std::exchange(m_longPressed, false);
    // Read before the timer is stopped, since afterwards it is inactive in any case. A release
    // without a press that started the timer does nothing.
    const bool pending = m_hold->isActive();
    m_hold->stop();
    if (wasHeld) {
        if (onLongPressEnd)
            onLongPressEnd();
    } else if (pending && rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
}

// ---- the chrome

CameraCaptureChrome::CameraCaptureChrome(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("camera-chrome"));
    // The bar and the footer are placed by relayout and not by a layout, so they can lie over the
    // picture painted behind them.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("camera-bar"));
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    m_close = makeThemedIconButton(cameraCloseGlyph(), 24, l10n::tr(QStringLiteral("Закрыть камеру")), 44);
    m_close->setObjectName(QStringLiteral("camera-close"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });
    barRow->addWidget(m_close);
    m_title = toolSheetLabel(QString(), 17, true, ToolSheetInk::main);
    m_title->setObjectName(QStringLiteral("camera-title"));
    m_title->setAlignment(Qt::AlignCenter);
    barRow->addWidget(m_title, 1);
    m_switch = makeThemedIconButton(cameraSwitchGlyph(), 24, l10n::tr(QStringLiteral("Переключить камеру")), 44);
    m_switch->setObjectName(QStringLiteral("camera-switch"));
    connect(m_switch, &QToolButton::clicked, this, [this] {
        if (m_actions.onSwitchCamera)
            m_actions.onSwitchCamera();
    });
    barRow->addWidget(m_switch);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("camera-footer"));
    m_shutter = new CameraShutter(m_footer);
    m_hint = toolSheetLabel(l10n::tr(QStringLiteral("Нажмите для фото, удерживайте для видео")), 14, false,
                            ToolSheetInk::secondary, m_footer);
    m_hint->setObjectName(QStringLiteral("camera-hint"));
    m_hint->setWordWrap(true);
    m_shutter->onTap = [this] {
        // While recording a plain tap stops the video, otherwise it takes a photo. The test and
        // the call must choose the same callback, as calling an empty one would throw.
        if (m_recording ? bool(m_actions.onStopRecording) : bool(m_actions.onTakePicture))
            (m_recording ? m_actions.onStopRecording : m_actions.onTakePicture)();
    };
    m_shutter->onLongPressStart = [this] {
        if (m_actions.onStartRecording)
            m_actions.onStartRecording();
    };
    m_shutter->onLongPressEnd = [this] {
        if (m_actions.onStopRecording)
            m_actions.onStopRecording();
    };
    m_shutter->onSecondary = [this] {
        auto &action = m_recording ? m_actions.onStopRecording : m_actions.onStartRecording;
        if (action)
            action();
    };
}

// Replaces the whole set of callbacks on each call. An empty callback means the action is not
// allowed now and disables its button, so callers pass all that still applies every time.
void CameraCaptureChrome::update(const QImage &frame, bool recording, const QString &recordTime, Actions actions)
{
    m_frame = frame;
    const bool changedRecording = m_recording != recording;
    m_recording = recording;
    m_actions = std::move(actions);
    m_title->setText(recording ? recordTime : l10n::tr(QStringLiteral("Камера")));
    setToolSheetInk(m_title, ToolSheetInk::main);
    m_close->setEnabled(bool(m_actions.onClose));
    m_switch->setEnabled(bool(m_actions.onSwitchCamera));
    m_shutter->setRecording(recording);
    // The photo callback stands for the whole shutter; apply hands out the photo, start and stop
    // callbacks together or not at all.
    m_shutter->setEnabled(bool(m_actions.onTakePicture));
    m_hint->setVisible(!recording);
    // Frames come through here often, so the geometry is redone only when recording starts or
    // ends, which removes or returns the hint's line.
    if (changedRecording)
        relayout();
    // Qualified because this class has its own update, which hides the one from QWidget.
    QWidget::update();
}

void CameraCaptureChrome::resizeEvent(QResizeEvent *)
{
    relayout();
}

void CameraCaptureChrome::relayout()
{
    const int w = width();
    m_bar->setGeometry(0, 0, w, 56);
    // In a wide, low window the hint moves beside the shutter to save height. While recording
    // there is no hint, so the stacked form is used.
    m_beside = w >= 480 && height() < 420 && !m_recording;
    const int side = m_shutter->width();
    if (m_beside) {
        const int footerHeight = side + 24;
        m_footer->setGeometry(0, height() - footerHeight, w, footerHeight);
        // At 800 x 400 the content is 640 wide from x = 80, the hint starts at 80 + 96 + 24 = 200
        // and gets 520 px.
        const int contentWidth = std::min(w - 48, 640);
        const int left = (w - contentWidth) / 2;
        m_shutter->move(left, 12);
        const int hintLeft = left + side + 24;
        m_hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_hint->setGeometry(hintLeft, 12, std::max(0, left + contentWidth - hintLeft), side);
    } else {
        const int hintHeight = m_recording ? 0 : m_hint->heightForWidth(std::max(1, w - 48));
        // With a one-line hint of at most 18 px the footer is 16 + 96 + 14 + 18 + 16 = 160 high,
        // while recording only 128. A longer translation wraps and makes it taller.
        const int footerHeight = 16 + side + (m_recording ? 0 : 14 + std::max(hintHeight, 18)) + 16;
        m_footer->setGeometry(0, height() - footerHeight, w, footerHeight);
        m_shutter->move((w - side) / 2, 16);
        m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_hint->setGeometry(24, 16 + side + 14, std::max(0, w - 48), std::max(hintHeight, 18));
    }
}

void CameraCaptureChrome::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // Scaled to cover the page, centred.
        const QSizeF size = QSizeF(m_frame.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatioByExpanding);
        // A 640 x 480 frame on an 800 x 800 page becomes about 1067 x 800 and starts at x = -133,
        // so both sides are cut and no black shows.
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }
    // Painted after the picture, which covers the whole page, so the title and the hint keep a
    // plain ground.
    painter.fillRect(m_bar->geometry(), colors.surface);
    painter.fillRect(m_footer->geometry(), colors.surface);
    if (m_recording) {
        // The dot before the time.
        painter.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(m_title->font());
        const int textWidth = metrics.horizontalAdvance(m_title->text());
        // The title's geometry is relative to the bar, so the bar's position is added. The label
        // fills the row and its text is centred, so the dot goes 10 px left of where the text
        // begins, found from half the text's width.
        const QPoint titleCentre = m_title->geometry().center() + m_bar->pos();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.danger());
        painter.drawEllipse(QPointF(titleCentre.x() - textWidth / 2.0 - 10, titleCentre.y() + 1), 4, 4);
    }
}

// ---- the page

CameraCaptureScreen::CameraCaptureScreen(CameraCaptureScreenState::Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(std::make_unique<CameraCaptureScreenState>(std::move(deps)))
{
    setObjectName(QStringLiteral("camera-capture"));
    m_pages = new QStackedLayout(this);
    m_status = new CameraCaptureStatus([this] { close(std::nullopt); },
                                       [this] { spawnDetached(m_state->initCameras()); });
    m_pages->addWidget(m_status);
    m_chrome = new CameraCaptureChrome;
    m_pages->addWidget(m_chrome);
    connect(m_state.get(), &CameraCaptureScreenState::changed, this, &CameraCaptureScreen::apply);
    connect(m_state.get(), &CameraCaptureScreenState::snack, this, [this](const QString &text) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(text);
    });
    connect(m_state.get(), &CameraCaptureScreenState::finished, this,
            [this](const QVariantMap &result) { close(QVariant(result)); });
    // Sets the first view by hand, as no signal has come yet.
    apply();
}

// The connection can outlive the page while it is being disposed, so the page's listener is taken
// off first.
CameraCaptureScreen::~CameraCaptureScreen()
{
    if (m_state->controller())
        m_state->controller()->setFrameListener({});
}

void CameraCaptureScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // A widget can be shown many times; only the first time asks for permissions and opens the
    // camera.
    if (std::exchange(m_started, true))
        return;
    spawnDetached(m_state->initCameras());
}

// Lets the state refuse a pop that does not come from the page's own buttons.
QCoro::Task<bool> CameraCaptureScreen::willPop()
{
    co_return m_state->canClose();
}

void CameraCaptureScreen::close(std::optional<QVariant> result)
{
    if (isClosing())
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Marked only once a navigator is found, so a page without one can still be closed later, and
    // before the pop, so that a second call returns at the top.
    markClosing();
    navigator->pop(std::move(result));
}

// Rebuilds the view from the state alone and keeps nothing between calls, so it can run for each
// changed signal and for each frame.
void CameraCaptureScreen::apply()
{
    CameraCaptureScreenState &s = *m_state;
    // The error is shown only when no opening runs; if the camera is simply not there, as after
    // stopCamera, a general text takes its place.
    if (s.initializing() || !s.ready()) {
        m_status->show(s.initializing(),
                       s.initializing() ? std::nullopt
                                        : std::optional<QString>(s.error().value_or(
                                              l10n::tr(QStringLiteral("Камера недоступна.")))));
        m_pages->setCurrentWidget(m_status);
        return;
    }
    CameraConnection *camera = s.controller();
    // Each new picture repaints the page; the listener is the page's only.
    const QPointer<CameraCaptureScreen> self(this);
    // The raw pointer is only compared and not followed, so a frame from a camera that has been
    // replaced is dropped. Setting the listener again on each call just replaces the previous one.
    camera->setFrameListener([self, camera] {
        if (self && self->m_state->controller() == camera)
            self->apply();
    });
    // Starts empty each time, so an action the state no longer allows disappears with the next
    // update.
    CameraCaptureChrome::Actions actions;
    if (s.canClose())
        actions.onClose = [this] { close(std::nullopt); };
    if (s.canSwitch())
        actions.onSwitchCamera = [this] { spawnDetached(m_state->switchCamera()); };
    if (s.canCapture()) {
        actions.onTakePicture = [this] { spawnDetached(m_state->takePicture()); };
        actions.onStartRecording = [this] { spawnDetached(m_state->startVideoRecording()); };
        actions.onStopRecording = [this] { spawnDetached(m_state->stopVideoRecording()); };
    }
    m_chrome->update(camera->currentFrame(), s.recording(), formatMinutesSeconds(s.recordSeconds()),
                     std::move(actions));
    m_pages->setCurrentWidget(m_chrome);
}

} // namespace velmina
