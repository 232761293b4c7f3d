/*
 * Builds a toolbar on a glass surface and draws the unfold effect of popups. The bar's widgets sit
 * in a row layout on the surface, while the garland is a sibling kept above it; applyTheme colours
 * them at construction and again on a change of parent or palette and on polish. The unfold half
 * is independent of the bar: GlassUnfold::setValue eases the raw progress through unfoldCurve, and
 * draw turns the result into a scale and a clip from unfoldClip.
 */
#include "ui/glass/glass_app_bar.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/glass/glass_surface.h"
#include "ui/winter/winter_header_garland.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>

namespace velmina {

GlassAppBar::GlassAppBar(QWidget *title, QList<QWidget *> actions, QWidget *leading, bool centerTitle,
                         QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_leading(leading)
    , m_actions(std::move(actions))
    , m_centerTitle(centerTitle)
{
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(0);
    m_surface = new VelminaGlassSurface(options, this);
    auto *row = new QHBoxLayout(m_surface);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);
    if (m_leading)
        row->addWidget(m_leading);
    else
        row->addSpacing(12);
    // With centerTitle the stretches on both sides share the free width, so the title is centred
    // between the leading and action widgets, not in the bar as a whole.
    if (m_title) {
        if (m_centerTitle)
            row->addStretch(1);
        row->addWidget(m_title, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
    for (QWidget *action : m_actions)
        row->addWidget(action);
    m_garland = new WinterHeaderGarland(19, false, false, this);
    m_garland->hangAlongParentBottom();
    setFixedHeight(toolbarHeight);
    applyTheme();
}

GlassAppBar *GlassAppBar::withTitle(const QString &title, QList<QWidget *> actions, QWidget *leading,
                                    bool centerTitle, QWidget *parent)
{
    auto *label = new QLabel(title);
    // Plain text shows markup characters in a title as they are.
    label->setTextFormat(Qt::PlainText);
    return new GlassAppBar(label, std::move(actions), leading, centerTitle, parent);
}

QSize GlassAppBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), toolbarHeight};
}

void GlassAppBar::applyTheme()
{
    const VelminaColors &colors = VelminaColors::of(this);
    // Starting from the present options keeps the square corners set in the constructor.
    GlassSurfaceOptions options = m_surface->options();
    options.color = colors.bgBody;
    m_surface->setOptions(options);
    // A title that is null or not a QLabel is left as it is.
    if (auto *label = qobject_cast<QLabel *>(m_title)) {
        const TextStyle style = displayTitleStyle(this, colors.textMain);
        label->setFont(style.font(textScalerOf(this).factor()));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color);
        label->setPalette(palette);
    }
    const QColor iconColor = secondaryTextColor(this);
    for (QWidget *w : m_actions) {
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            button->setIconSize({iconSize, iconSize});
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, iconColor);
            button->setPalette(palette);
        }
    }
}

bool GlassAppBar::event(QEvent *event)
{
    // The constructor may run before the bar has its final parent, so the theme lookups are
    // repeated once it is placed.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::Polish)
        applyTheme();
    return QWidget::event(event);
}

void GlassAppBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_surface->setGeometry(rect());
    m_garland->raise();
}

// ---- unfold ----------------------------------------------------------------

std::optional<QRectF> unfoldClip(QSizeF box, double progress, double alignmentX)
{
    if (progress >= 1)
        return std::nullopt;
    // In a 200 x 100 box at progress 0.5 this gives 155 x 50, starting at x = 45 for an alignment
    // of 0 or more. The width starts at 0.55 of the box, so the popup opens mostly downwards.
    const double w = (0.55 + 0.45 * progress) * box.width();
    const double h = progress * box.height();
    const double left = alignmentX >= 0 ? box.width() - w : 0;
    return QRectF(left, 0, w, h);
}

double unfoldCurve(double value, bool reverse)
{
    const QEasingCurve curve(reverse ? QEasingCurve::InCubic : QEasingCurve::OutQuint);
    return curve.valueForProgress(std::clamp(value, 0.0, 1.0));
}

GlassUnfold::GlassUnfold(QPointF alignment, QObject *parent)
    : QGraphicsEffect(parent)
    , m_alignment(alignment)
{
}

void GlassUnfold::setValue(double value, bool reverse)
{
    // m_t holds the eased value, so progress() returns that and not the raw value passed in.
    const double t = unfoldCurve(value, reverse);
    if (t == m_t)
        return;
    m_t = t;
    update();
}

void GlassUnfold::draw(QPainter *painter)
{
    // Fully open, the source is painted directly, without the detour over a pixmap.
    if (m_t >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    if (pixmap.isNull())
        return;
    const QSizeF box = pixmap.deviceIndependentSize();
    // The clip is in unscaled box coordinates; it is drawn under the scale set below and so
    // shrinks with the content.
    const std::optional<QRectF> clip = unfoldClip(box, m_t, m_alignment.x());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(offset);
    // Maps the -1..1 alignment to a point of the box: (1, -1) is the top right corner. Moving
    // there and back around the scale keeps that point still while the rest grows.
    const QPointF anchor((m_alignment.x() + 1) / 2 * box.width(), (m_alignment.y() + 1) / 2 * box.height());
    const double scale = unfoldScale(m_t);
    painter->translate(anchor);
    painter->scale(scale, scale);
    painter->translate(-anchor);
    if (clip) {
        QPainterPath path;
        path.addRoundedRect(*clip, unfoldCornerRadius, unfoldCornerRadius);
        // A rounded clip with smooth edges: the picture is painted as a brush.
        QBrush brush(pixmap);
        brush.setTransform(QTransform::fromScale(1 / pixmap.devicePixelRatio(), 1 / pixmap.devicePixelRatio()));
        painter->setPen(Qt::NoPen);
        painter->setBrush(brush);
        painter->drawPath(path);
    } else {
        painter->drawPixmap(QPointF(0, 0), pixmap);
    }
    painter->restore();
}

} // namespace velmina
