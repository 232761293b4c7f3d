/*
 * Lays a small hat widget over a title label and keeps it lined up with the label's text. The hat
 * is a child of the label's parent, so it can reach past the label's own edges. Changes in the
 * winter scope and the label's show and hide events lead to refresh(), which decides whether the
 * hat is on and then calls place(). Moves, resizes and font changes need only place(). Painting
 * measures the box again from the label, so widget geometry and drawing rest on the same numbers.
 */
#include "ui/winter/winter_brand_hat.h"

#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

constexpr double kHatTilt = -0.12; // radians
constexpr double kHatScale = 1.42;
// Room around the box for the tilt.
constexpr int kHatMargin = 4;

} // namespace

WinterBrandHat::WinterBrandHat(QLabel *title, bool preview)
    : QWidget(title->parentWidget())
    , m_title(title)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("WinterBrandHat"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    hide();
    title->installEventFilter(this);
    WinterThemeScope::follow(title, [this] { refresh(); });
}

QRectF WinterBrandHat::hatBoxInTitle() const
{
    if (!m_title)
        return {};
    const QFont font = m_title->font();
    const QFontMetricsF metrics(font);
    // The title's first letter, measured, not shown.
    const double w = metrics.horizontalAdvance(QStringLiteral("В"));
    // A font set in points reports no pixel size, so points are turned into pixels at 96 dpi: 12
    // pt gives 16. With neither size known, 20 stands in.
    const double f = font.pixelSize() > 0 ? font.pixelSize() : (font.pointSizeF() > 0 ? font.pointSizeF() * 4 / 3 : 20);
    const QRect contents = m_title->contentsRect();
    // The label centres its line vertically.
    const double baseline = contents.top() + (contents.height() - metrics.height()) / 2 + metrics.ascent();
    const double boxWidth = kHatScale * w, boxHeight = boxWidth * kHatBoxHeight / kHatBoxWidth;
    const double left = contents.left() + w / 2 - kHatAnchorX * (boxWidth / kHatBoxWidth);
    // The two font terms leave the brim 0.655 f above the baseline; at f = 20 that is 13.1 px. The
    // last term moves from the brim's anchor up to the box's top edge.
    const double top = baseline - 0.7 * f + 0.045 * f - kHatAnchorY * (boxHeight / kHatBoxHeight);
    return {left, top, boxWidth, boxHeight};
}

QPointF WinterBrandHat::anchorInTitle() const
{
    const QRectF box = hatBoxInTitle();
    return {box.left() + kHatAnchorX * box.width() / kHatBoxWidth, box.top() + kHatAnchorY * box.height() / kHatBoxHeight};
}

void WinterBrandHat::refresh()
{
    const WinterThemePreferences *winter = m_title ? WinterThemeScope::of(m_title) : nullptr;
    m_active = winter && (winter->active() || m_preview) && winter->option(WinterSwitch::hat);
    setVisible(m_active && m_title && m_title->isVisible());
    place();
    update();
}

void WinterBrandHat::place()
{
    if (!m_title || !m_active)
        return;
    const QRect box = hatBoxInTitle().toAlignedRect().adjusted(-kHatMargin, -kHatMargin, kHatMargin, kHatMargin);
    // The box is in the title's coordinates. Adding the title's position gives the parent's, which
    // setGeometry() needs because hat and title share that parent.
    setGeometry(box.translated(m_title->pos()));
    raise();
}

bool WinterBrandHat::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::FontChange:
            place();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            refresh();
            break;
        default:
            break;
        }
    }
    // The label must still handle its own events, so nothing is swallowed here.
    return false;
}

void WinterBrandHat::paintEvent(QPaintEvent *)
{
    const WinterThemePreferences *winter = m_title ? WinterThemeScope::of(m_title) : nullptr;
    if (!winter || !m_active)
        return;
    const QRectF box = hatBoxInTitle();
    // The bracket is the hat widget's origin in the title's coordinates; taking it away turns the
    // anchor into the hat's own coordinates.
    const QPointF anchor = anchorInTitle() - QPointF(geometry().topLeft() - m_title->pos());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(anchor);
    // The painter already stands on the anchor, so the hat turns about its brim's centre and that
    // point stays put. rotate() takes degrees: -0.12 rad is about -6.9, a lean to the left.
    painter.rotate(kHatTilt * 180 / std::numbers::pi);
    painter.translate(-kHatAnchorX * box.width() / kHatBoxWidth, -kHatAnchorY * box.height() / kHatBoxHeight);
    paintWinterHat(painter, box.size(), winter->hatStyle());
}

} // namespace velmina
