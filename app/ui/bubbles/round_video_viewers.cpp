/*
 * Shows round videos over the chat in two ways, each opened by a coroutine that returns once its
 * view has closed. The page for a message borrows the bubble's player through a `QPointer`, starts
 * it on first show and derives its controls from the busy and failed flags in `apply()`. The
 * viewer for a reaction loads a player and temp file of its own from its constructor and releases
 * both in its destructor. Chat objects can vanish while a coroutine waits, so they are checked
 * again after each wait, and an owner or chip told of the opening is told of the closing if it
 * still exists.
 */
#include "ui/bubbles/round_video_viewers.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/live_video_players.h"
#include "ui/glass/motion_loop.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon viewerPlayGlyph() { return hugeIcon(0xF5E8); }
VelminaIcon viewerPauseGlyph() { return hugeIcon(0xF5EA); }
VelminaIcon viewerErrorGlyph() { return hugeIcon(0xF34C); } // the outlined error mark

// A round button on a dark disc, as the viewers put over their video.
QToolButton *viewerButton(const VelminaIcon &icon, int iconSize, int side, const QString &tooltip, QWidget *parent,
                          const QString &disc)
{
    // The style sheet radius is half the side, so a 44 button gets 22px and comes out round. The
    // fixed size matters for this, since any stretching would turn the disc into a rounded
    // rectangle.
    QToolButton *button = makeIconButton(icon, iconSize, Qt::white, tooltip, side, parent);
    button->setFixedSize(side, side);
    button->setAccessibleName(tooltip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: %2; }"
                                         " QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 56); }")
                              .arg(side / 2)
                              .arg(disc));
    return button;
}

// Scales the frame until it fills the target and centres it, so the longer dimension spills over.
// A 320x240 frame in a 408 square becomes 544x408, with 68 beyond each side. The spill is not cut
// here: the caller has to set a clip first.
void paintCovering(QPainter &painter, const QRectF &target, const QImage &frame)
{
    const QSizeF size = QSizeF(frame.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size), frame);
}

} // namespace

// ---- the loading ring

RoundLoadingRing::RoundLoadingRing(Clock &clock, double side, double stroke, QWidget *parent)
    : QWidget(parent)
    , m_loop(new MotionLoop(this, clock, nullptr, std::chrono::milliseconds(1000)))
    , m_side(side)
    , m_stroke(stroke)
{
    // Clicks pass through to the widget beneath, so the ring never swallows a press meant for the
    // view.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    connect(m_loop, &MotionLoop::valueChanged, this, qOverload<>(&QWidget::update));
}

RoundLoadingRing::~RoundLoadingRing() = default;

double RoundLoadingRing::phase() const { return m_loop->value(); }
bool RoundLoadingRing::isTurning() const { return m_loop->isRunning(); }
QSize RoundLoadingRing::sizeHint() const { return QSize(int(std::ceil(m_side)), int(std::ceil(m_side))); }

void RoundLoadingRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so the path moves in by half the stroke to keep the line inside
    // the widget. Side 40 with stroke 3 gives a circle 37 across.
    const QRectF ring = QRectF(rect()).adjusted(m_stroke / 2, m_stroke / 2, -m_stroke / 2, -m_stroke / 2);
    painter.setPen(QPen(QColor(255, 255, 255, 60), m_stroke));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at 90 puts phase 0 at the top, and subtracting the phase turns the ring clockwise:
    // phase 0.25 starts at 0, on the right. The negative span draws the 100 degrees clockwise too.
    const int start = int((90 - phase() * 360) * 16);
    painter.drawArc(ring, start, -100 * 16);
}

// ---- the round video message's page

P2pVideoViewerScreen::P2pVideoViewerScreen(P2pVideoMessagePlayerState &owner, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_player(owner.player())
    , m_frame(owner.frame()) // the circle's last frame until the next comes
{
    setObjectName(QStringLiteral("p2p-video-viewer"));
    // Qt skips clearing the background with this attribute, so `paintEvent()` must cover the whole
    // rectangle itself on every path, including the early returns.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_close = viewerButton(VelminaIcons::close(), 22, 44, l10n::tr(QStringLiteral("Закрыть")), this,
                           QStringLiteral("rgba(0, 0, 0, 115)"));
    m_close->setObjectName(QStringLiteral("p2p-video-viewer-close"));
    // Pops only while this page is on top. Otherwise a click could close another page that was
    // pushed above it.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });
    m_play = viewerButton(viewerPauseGlyph(), 26, 56, l10n::tr(QStringLiteral("Пауза")), this,
                          QStringLiteral("rgba(0, 0, 0, 115)"));
    m_play->setObjectName(QStringLiteral("p2p-video-viewer-play"));
    connect(m_play, &QToolButton::clicked, this, &P2pVideoViewerScreen::toggle);
    m_ring = new RoundLoadingRing(clock, 40, 3, this);
    if (m_player) {
        connect(m_player, &VideoPlayer::frameReady, this, [this](const QImage &frame) {
            m_frame = frame;
            update();
        });
        // Playback starting is what ends the busy state when `play()` does not take effect at
        // once. Pauses, or changes made elsewhere to the shared player, also come through here and
        // keep the button's icon true.
        connect(m_player, &VideoPlayer::playingChanged, this, [this](bool playing) {
            if (playing)
                m_busy = false;
            apply();
        });
        // The `QPointer` is already null when `destroyed` arrives, so once loading is over
        // `apply()` turns the page to its failed state instead of offering controls for a player
        // that is gone.
        connect(m_player, &QObject::destroyed, this, [this] { apply(); });
    }
    apply();
}

P2pVideoViewerScreen::~P2pVideoViewerScreen()
{
    // The bubble still owns the player: the page only leaves it paused.
    if (m_player)
        m_player->pause();
}

bool P2pVideoViewerScreen::isPlaying() const { return m_player && m_player->isPlaying(); }

// A widget can be shown more than once. The flag lets only the first show start playback, so a
// page that is hidden and shown again keeps the user's pause.
void P2pVideoViewerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!std::exchange(m_started, true))
        start();
}

void P2pVideoViewerScreen::start()
{
    if (!m_player) {
        m_busy = false;
        m_failed = true;
        apply();
        return;
    }
    // `play()` may report the change synchronously or later. The check after it covers a player
    // that was running already and so may have no change to signal; if it is not playing yet, the
    // ring stays until `playingChanged`.
    m_player->play();
    if (m_player && m_player->isPlaying())
        m_busy = false;
    apply();
}

void P2pVideoViewerScreen::toggle()
{
    if (m_busy || m_failed || !m_player)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
    apply();
}

// At zoom 1 the whole video fits the page, and it can't be made smaller than that. The upper bound
// is `kMaxZoom`.
void P2pVideoViewerScreen::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 1.0, kMaxZoom);
    update();
}

// Brings the child widgets in line with the state, and has to run after every change of `m_busy`,
// `m_failed` or the player's playing state. Ring and play button are never visible together, and
// in the failed state both are hidden.
void P2pVideoViewerScreen::apply()
{
    if (!m_player && !m_busy)
        m_failed = true;
    const bool ready = !m_busy && !m_failed && m_player;
    m_ring->setVisible(m_busy);
    m_play->setVisible(ready);
    if (ready) {
        const bool playing = m_player->isPlaying();
        // The icon is rendered at the widget's current pixel ratio, so it is made anew here rather
        // than kept from the constructor.
        m_play->setIcon(QIcon(VelminaIcons::pixmap(playing ? viewerPauseGlyph() : viewerPlayGlyph(), 26, Qt::white,
                                                   devicePixelRatioF())));
        const QString label = playing ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Воспроизвести"));
        m_play->setToolTip(label);
        m_play->setAccessibleName(label);
    }
    place();
    update();
}

// On a 400x800 page the 56 wide play button lands at (172, 720), 24 above the bottom edge. The
// children have no layout, so this must run again on each resize.
void P2pVideoViewerScreen::place()
{
    m_close->move(8, 8);
    m_play->move((width() - m_play->width()) / 2, height() - 24 - m_play->height());
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void P2pVideoViewerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void P2pVideoViewerScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // While busy, just the black ground is painted and the ring shows above it as a child widget.
    // The borrowed last frame appears once playback has begun.
    if (m_busy)
        return;
    if (m_failed || !m_player) {
        VelminaIcons::paint(painter, QRectF(QPointF(width() / 2.0 - 29, height() / 2.0 - 29), QSizeF(58, 58)),
                            viewerErrorGlyph(), QColor(255, 255, 255, 179));
        return;
    }
    if (m_frame.isNull())
        return;
    // The video at its own proportions (square when it has none), fitted,
    // then zoomed about the middle.
    const double ratio = m_frame.height() > 0 ? double(m_frame.width()) / m_frame.height() : 1.0;
    // A 320x240 frame on a 400x800 page has ratio 1.33 and fits as 400x300; zoom 2 makes it
    // 800x600, and the page edges cut the rest. The ratio checks keep a zero width or height from
    // reaching the scaling.
    const QSizeF fitted = QSizeF(ratio > 0 ? ratio : 1.0, 1.0).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    const QRectF target(QPointF(width() / 2.0, height() / 2.0) - QPointF(fitted.width() / 2, fitted.height() / 2),
                        fitted);
    painter.drawImage(target, m_frame);
}

void P2pVideoViewerScreen::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggle();
    QWidget::mouseReleaseEvent(event);
}

void P2pVideoViewerScreen::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120 units, and finer devices send fractions of it. Each notch
    // multiplies by 1.25, so six from rest give about 3.81 and the seventh is held at 4. Scrolling
    // the other way divides by the same factor.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        setZoom(m_zoom * std::pow(1.25, notches));
    // Accepted even when there is no vertical movement, so the scroll doesn't travel on to a
    // parent widget.
    event->accept();
}

QCoro::Task<bool> openP2pVideoViewer(QWidget *context, QPointer<P2pVideoMessagePlayerState> owner, Clock &clock)
{
    // The widget may be deleted while the player is being prepared, hence the guarded pointer and
    // the navigator lookup after the wait.
    const QPointer<QWidget> where(context);
    if (!owner)
        co_return false;
    auto preparing = owner->openViewer();
    const bool ready = co_await std::move(preparing);
    Navigator *navigator = where ? Navigator::of(where) : nullptr;
    // A successful `openViewer()` has to be matched by `viewerClosed()`. If the player is ready
    // but no navigator is left, it is handed back at once; if preparing failed, there is nothing
    // to hand back.
    if (!owner || !ready || !navigator) {
        if (owner && ready)
            owner->viewerClosed();
        co_return false;
    }
    auto *page = new P2pVideoViewerScreen(*owner, clock);
    auto showing = navigator->push(page, QStringLiteral("p2p-video-viewer"));
    // Resumes when the page is done. The bubble's state may have been dropped in the meantime, so
    // `owner` is tested again before the player is returned.
    co_await std::move(showing);
    if (owner)
        owner->viewerClosed();
    co_return true;
}

// ---- the video reaction's viewer

LiveVideoReactionViewer::LiveVideoReactionViewer(P2pVideoSources sources, QString videoUrl, QWidget *parent)
    : QWidget(parent)
    , m_sources(std::move(sources))
    , m_videoUrl(std::move(videoUrl))
{
    setObjectName(QStringLiteral("video-reaction-viewer"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_close = viewerButton(VelminaIcons::close(), 22, 44, l10n::tr(QStringLiteral("Закрыть")), this,
                           QStringLiteral("rgba(255, 255, 255, 46)"));
    m_close->setObjectName(QStringLiteral("video-reaction-viewer-close"));
    connect(m_close, &QToolButton::clicked, this, [this] { closeEnclosingLayer(this, QVariant()); });
    m_ring = new RoundLoadingRing(m_sources.clock, 40, 3, this);
    // Kept last: a coroutine runs at once up to its first real wait, and `start()` uses the ring,
    // which must exist by then.
    spawnDetached(start());
}

LiveVideoReactionViewer::~LiveVideoReactionViewer()
{
    // The player goes before its file, so the file is not deleted under a player still reading it.
    // The exchange leaves the path empty after it is handed over.
    m_player.reset();
    deleteP2pTempFile(std::exchange(m_tempPath, std::nullopt));
}

// A width of 360 gives 312, while 250 gives 240 and 1000 gives 420. The limits take over at widths
// below 288 and above 468.
double LiveVideoReactionViewer::diameterFor(double width) { return std::clamp(width - 48, 240.0, 420.0); }

QRectF LiveVideoReactionViewer::circle() const
{
    const double side = diameterFor(width());
    return QRectF(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
}

QCoro::Task<> LiveVideoReactionViewer::start()
{
    // The weak pointer is taken before the wait and expires with the viewer, as `m_alive` is the
    // member that owns the flag. After the wait it must be tested before any member is touched.
    const std::weak_ptr<bool> self = m_alive;
    auto loading = loadP2pVideo(m_sources, m_videoUrl, 5, true);
    std::optional<P2pVideoResult> result = co_await std::move(loading);
    if (self.expired()) {
        // The viewer closed during loading, so its destructor never saw this result. The player
        // and its file are released here, in the same order as there, or the file would be left
        // behind.
        if (result) {
            result->player.reset();
            deleteP2pTempFile(result->tempPath);
        }
        co_return;
    }
    if (!result) {
        m_failed = true;
    } else {
        m_player = std::move(result->player);
        m_tempPath = result->tempPath;
        // Connected before `play()`, so the first frame can't slip by.
        connect(m_player.get(), &VideoPlayer::frameReady, this, [this](const QImage &frame) {
            m_frame = frame;
            update();
        });
        m_player->play();
    }
    // Loading has ended either way: the ring gives place to the video or to the error mark.
    m_ring->setVisible(false);
    update();
}

void LiveVideoReactionViewer::place()
{
    m_close->move(width() - 12 - m_close->width(), 12);
    const QPointF centre = circle().center();
    m_ring->move(int(centre.x() - m_ring->width() / 2.0), int(centre.y() - m_ring->height() / 2.0));
}

void LiveVideoReactionViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void LiveVideoReactionViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF outer = circle();
    const QRectF inner = outer.adjusted(6, 6, -6, -6); // the border of 2 and 4 of spacing
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // Moving in by half of the 2 wide pen makes the white border end exactly at `circle()`.
    painter.drawEllipse(outer.adjusted(1, 1, -1, -1));
    QPainterPath clip;
    clip.addEllipse(inner);
    painter.save();
    painter.setClipPath(clip);
    // The dark disc fills the circle until a frame covers it, and remains behind the error mark
    // when loading fails.
    painter.fillRect(inner, QColor(0, 0, 0, 120));
    if (!m_frame.isNull())
        paintCovering(painter, inner, m_frame);
    painter.restore();
    if (m_failed)
        VelminaIcons::paint(painter, QRectF(inner.center() - QPointF(24, 24), QSizeF(48, 48)), viewerErrorGlyph(),
                            Qt::white);
}

QCoro::Task<> openLiveVideoReactionViewer(const QWidget *context, QPointer<LiveVideoReactionChipState> chip,
                                          P2pVideoSources sources)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!chip || !host)
        co_return;
    // Called after both checks, so the chip isn't paused when there is no host to show the viewer.
    chip->viewerOpened();
    auto *viewer = new LiveVideoReactionViewer(std::move(sources), chip->videoUrl());
    // The placement function returns the whole area, because the viewer centres its circle within
    // its own size.
    auto showing = host->showPopup(viewer, [](const QRect &area) { return area; }, QColor(0, 0, 0, 219));
    co_await std::move(showing);
    if (chip)
        chip->viewerClosed();
}

} // namespace velmina
