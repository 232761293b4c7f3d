/*
 * Draws a round video over the page while it records, by bringing a set of widgets in line with
 * the recording's state in one pass. `sync` reads that state through the seams: with no video note
 * recording it hides the layer and drops the dock, otherwise it refreshes the dock, veil, circle
 * and connecting label in turn. The layer and its contents are built at the first recording and
 * reused, while the dock is replaced whenever its key changes. The zoom tween calls `sync` on each
 * new value, so animation steps and the page's own calls take the same path.
 */
#include "ui/chat/chat_page_round_video_view.h"

#include "l10n/tr.h"
#include "platform/media_recording.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_page_recording.h"
#include "ui/chat/circle_capture_controls.h"
#include "ui/chat/video_circle_backdrop.h"
#include "ui/composer/video_circle_recording_preview.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

constexpr double kConnectingScale = 0.96;

} // namespace

ChatPageRoundVideoView::ChatPageRoundVideoView(Clock &clock, QWidget &page, Seams seams)
    : m_clock(clock), m_page(page), m_seams(std::move(seams))
{
}

QWidget *ChatPageRoundVideoView::sync()
{
    ChatPageRecording *part = m_seams.recording();
    // With no recording to read, nothing is changed and the dock is given back as it stands.
    if (!part)
        return m_dock;
    ChatPageRecording &recording = *part;
    if (!recording.recordingVideoNote()) {
        if (m_layer)
            m_layer->hide();
        // The scale returns to 0.96 with no duration, so the next recording starts from the small
        // size and not from where this one ended.
        if (m_zoom)
            m_zoom->animateTo(kConnectingScale, Duration::zero());
        if (m_dock) {
            m_dock->hide();
            m_dock->deleteLater();
        }
        // The old dock lives until the event loop deletes it, so `m_dock` may still be set if a
        // recording starts before that. The empty key matches no real one, which makes that sync
        // build a new dock.
        m_dockKey.clear();
        return m_dock;
    }
    // The dock follows the light, the lens and the switch.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(recording.circleLight())
                            .arg(recording.circleLens() == LensDirection::front)
                            .arg(recording.switchingCircleCamera());
    if (!m_dock || key != m_dockKey) {
        if (m_dock) {
            m_dock->hide();
            // Deferred deletion keeps the dock alive while one of its own buttons may still be
            // handling the click that led here.
            m_dock->deleteLater();
        }
        m_dock = buildCircleCaptureDock({.torchOn = recording.circleLight(),
                                         .frontLens = recording.circleLens() == LensDirection::front,
                                         .cameraSuspended = recording.switchingCircleCamera(),
                                         .switchCamera = [part] { spawnDetached(part->switchCircleCamera()); },
                                         .toggleLight = [part] { spawnDetached(part->toggleFlash()); }});
        m_dockKey = key;
    }
    if (!m_layer) {
        m_layer = new VideoCircleBackdrop(&m_page, m_clock);
        m_circle = new VideoCircleRecordingPreview(m_layer);
        auto *connecting = new QWidget(m_layer);
        connecting->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *column = new QVBoxLayout(connecting);
        column->addWidget(new VelminaSpinner(28, 2.4), 0, Qt::AlignHCenter);
        auto *label = plainLabel(l10n::tr(QStringLiteral("Подключаем камеру…")));
        applyTextStyle(label, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13);
            style.color = VelminaColors::of(w).textSec;
            return style;
        });
        column->addWidget(label, 0, Qt::AlignHCenter);
        m_connecting = connecting;
        m_zoom = new ClockTween(m_clock, kConnectingScale, QEasingCurve::OutCubic, m_layer);
        connect(m_zoom, &ClockTween::valueChanged, this, [this] { sync(); });
    }
    const bool dark = VelminaColors::of(&m_page).bgBody.lightnessF() < 0.5;
    // Light with the front lens gives a white veil, 209 of 255 or about 82% opaque. The other
    // cases give black: about 48% on a dark page and 28% on a light one.
    m_layer->setVeil(recording.circleLight() && recording.circleLens() == LensDirection::front
                         ? QColor(255, 255, 255, 209)
                         : QColor(0, 0, 0, dark ? 122 : 71),
                     reducedMotionDuration(&m_page, std::chrono::milliseconds(220)));
    const int width = m_page.width();
    m_layer->setGeometry(0, 0, width, std::max(0, m_seams.composerTop()));
    const int available = m_layer->height();
    // On a page 400 wide with the composer at 700, the limits are 288, 350 and 280, so `d` is 280
    // and `top` is (700 - 280 - 72) / 2 = 174. The floors of 40 and 12 hold when little height is
    // left.
    const int d = std::max(40, int(std::min({0.72 * width, 0.5 * available, 280.0})));
    const int top = std::max(12, (available - d - 72) / 2);
    const bool ready = recording.circleCameraReady();
    // A little smaller while the camera connects, growing once it is ready.
    m_zoom->animateTo(ready ? 1.0 : kConnectingScale, reducedMotionDuration(&m_page, std::chrono::milliseconds(220)));
    // Only the drawn size is scaled; `d` still sets the place. At 0.96 a circle of 280 is drawn at
    // 269 and moved in by 5, so its centre stays put as it grows.
    const int shown = int(std::lround(d * m_zoom->value()));
    m_circle->setDiameter(shown);
    m_circle->move((width - shown) / 2, top + (d - shown) / 2);
    m_circle->setTime(std::chrono::seconds(recording.recordSeconds()) +
                          std::chrono::milliseconds(100 * recording.recordTenths()),
                      std::chrono::seconds(60));
    m_circle->setColors(kVideoCircleTrack, VelminaColors::of(&m_page).accent);
    // The camera is dereferenced only once it is ready; until then an empty image stands for the
    // frame.
    m_circle->setFrame(ready ? recording.circleCamera()->currentFrame() : QImage());
    m_connecting->setVisible(!ready);
    // The size must be settled before the move, which centres the label by its own width and
    // height.
    m_connecting->adjustSize();
    m_connecting->move((width - m_connecting->width()) / 2, top + (d - m_connecting->height()) / 2);
    m_layer->show();
    m_layer->raise();
    return m_dock;
}

} // namespace velmina
