/*
 * Shows one avatar over the whole window and turns wheel, drag, tap and Escape into zoom, pan and
 * closing. Painting pulls the picture from the PictureSource each time, and the source's change
 * signal only asks for a repaint, so a picture that arrives late appears by itself. Zoom and pan
 * are plain state from which pictureRect() derives the drawn rectangle, and the tap test uses that
 * same rectangle. showAvatarViewer places the viewer in an overlay layer and waits for that layer
 * to close.
 */
#include "ui/widgets/avatar_viewer.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <cmath>

namespace velmina {

bool avatarUrlLoadable(const QString &url)
{
    const QString text = url.trimmed();
    // Must come before the single slash test: "//host/a.png" names another host, yet it also
    // starts with "/" and would pass as a path.
    if (text.startsWith(u"//") || text.startsWith(u"\\"))
        return false;
    if (text.startsWith(u'/'))
        return true;
    const QUrl parsed(text);
    return parsed.isValid() && (parsed.scheme() == u"http" || parsed.scheme() == u"https") && !parsed.host().isEmpty();
}

AvatarViewer::AvatarViewer(QString url, PictureSource *pictures, QWidget *parent, AvatarViewerOptions options)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_pictures(pictures)
    , m_options(options)
{
    setObjectName(QStringLiteral("avatar-viewer"));
    setAccessibleName(l10n::tr(QStringLiteral("Фото профиля")));
    setFocusPolicy(Qt::StrongFocus);
    m_close = makeIconButton(VelminaIcons::close(), m_options.closeIcon, Qt::white, l10n::tr(QStringLiteral("Закрыть")), 48, this);
    m_close->setObjectName(QStringLiteral("avatar-viewer-close"));
    connect(m_close, &QToolButton::clicked, this, &AvatarViewer::closeViewer);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void AvatarViewer::closeViewer() { closeEnclosingLayer(this); }

QImage AvatarViewer::picture() const
{
    if (!m_pictures || !avatarUrlLoadable(m_url))
        return {};
    QImage image = m_pictures->picture(m_url.trimmed(), 0);
    // A null answer leaves m_last alone, so once a picture has been shown, showsError() stays
    // false even if a later load fails.
    if (!image.isNull())
        m_last = image;
    return m_last;
}

bool AvatarViewer::showsError() const
{
    if (!avatarUrlLoadable(m_url) || !m_pictures)
        return true;
    if (!picture().isNull())
        return false;
    const auto phase = m_pictures->pictureState(m_url.trimmed(), 0).phase;
    return phase == PictureSource::State::Phase::failed || phase == PictureSource::State::Phase::refused;
}

QRectF AvatarViewer::pictureRect() const
{
    const QImage image = picture();
    if (image.isNull())
        return {};
    // The pan is added after the zoom, in window pixels. A 400×200 image in an 800×600 window fits
    // as 800×400 at (0, 100); at zoom 2 without pan it is 1600×800 at (-400, -100).
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio) * m_zoom;
    return QRectF(QPointF(width() / 2.0, height() / 2.0) + m_pan - QPointF(fitted.width() / 2, fitted.height() / 2),
                  fitted);
}

void AvatarViewer::resizeEvent(QResizeEvent *)
{
    m_close->move(width() - m_close->width() - m_options.closeRight, m_options.closeTop);
}

void AvatarViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image = picture();
    if (!image.isNull()) {
        p.drawImage(pictureRect(), image);
        return;
    }
    // While the picture is still loading neither branch draws, and only the darkened barrier
    // shows.
    if (showsError())
        VelminaIcons::paint(p, QRectF(width() / 2.0 - m_options.errorIcon / 2.0, height() / 2.0 - m_options.errorIcon / 2.0,
                                      m_options.errorIcon, m_options.errorIcon),
                            hugeIcon(0xF34C), Qt::white);
}

void AvatarViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_press = event->position();
    m_dragged = false;
}

void AvatarViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press)
        return;
    const QPointF delta = event->position() - *m_press;
    // A move of (2, 2) sums to 4 and is still a tap; (3, 2) starts a drag. Until then m_press
    // stays put, so the first pan covers the whole distance from the press.
    if (!m_dragged && delta.manhattanLength() <= 4)
        return;
    m_dragged = true;
    m_pan += delta;
    // From here each delta is measured from the last position, otherwise earlier movement would be
    // added again.
    m_press = event->position();
    update();
}

void AvatarViewer::mouseReleaseEvent(QMouseEvent *event)
{
    // Read before the reset below, which clears the press it depends on. With no picture
    // pictureRect() is empty and contains nothing, so a tap anywhere closes the viewer.
    const bool tap = m_press && !m_dragged && event->button() == Qt::LeftButton;
    m_press.reset();
    // A tap that reaches the layer behind the picture closes the viewer; one
    // on the picture belongs to its zoom and pan.
    if (tap && !pictureRect().contains(event->position()))
        closeViewer();
}

void AvatarViewer::wheelEvent(QWheelEvent *event)
{
    // The factors are reciprocal (1.25 × 0.8 = 1), so a step in and a step out cancel unless a
    // limit cut one short.
    m_zoom = std::clamp(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8), m_options.minZoom, 4.0);
    update();
    event->accept();
}

void AvatarViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeViewer();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showAvatarViewer(QWidget *context, QString url, PictureSource *pictures, AvatarViewerOptions options)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return;
    auto *viewer = new AvatarViewer(std::move(url), pictures, nullptr, options);
    // The popup fills the whole area, so a tap beside the picture lands on the viewer and is
    // handled in its mouseReleaseEvent. The task is kept and awaited last because the name and the
    // focus must be set while the layer is open.
    auto shown = host->showPopup(viewer, [](const QRect &area) { return area; }, QColor(0, 0, 0, options.barrierAlpha));
    // A tap on the barrier closes the viewer: a screen reader says so.
    if (OverlayLayer *barrier = OverlayLayer::enclosing(viewer))
        barrier->setAccessibleName(l10n::tr(QStringLiteral("Закрыть")));
    // Key events go to the focused widget, so Escape reaches keyPressEvent only with the focus
    // here.
    viewer->setFocus(Qt::OtherFocusReason);
    (void)co_await std::move(shown);
}

} // namespace velmina
