/*
 * Shows coloured stripes under a glass tile and slides them sideways as the pointer is dragged.
 * The preview filters the events of its stage: a resize places the backdrop and the tile, and
 * moves during a drag become changes of the stripes' offset. The backdrop repaints itself on a new
 * offset and is registered with GlassBackdrop as a source for the glass above it.
 */
#include "ui/glass/liquid_glass_preview.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/glass/glass_backdrop.h"
#include "ui/glass/glass_surface.h"
#include "theme/velmina_icons.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

constexpr QRgb stripeColours[4] = {0xFF577A9E, 0xFFB4DFCE, 0xFF796F9D, 0xFFEFD2A6};

// The preview's glyph on the glass tile.
class TileIcon : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {24 + 18, 24 + 28}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF icon(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), QSizeF(24, 24));
        VelminaIcons::paint(painter, icon, hugeIcon(62553), VelminaColors::of(this).textMain);
    }
};

} // namespace

void paintMovingStripes(QPainter &painter, QSizeF box, double offset)
{
    // The pattern repeats every 128 units, four stripes of 32. The second fmod keeps the shift in
    // 0..128 for negative offsets too: -10 gives 118.
    const double shift = std::fmod(std::fmod(offset, 128.0) + 128.0, 128.0);
    const int n = int(std::ceil(box.width() / 32));
    const double h = box.height();
    painter.setPen(Qt::NoPen);
    // The stripes lean 40 to the right on their way down, and the shift adds up to 128 more, so
    // the loop starts well left of the box. Stripe -7 begins below -96 at the top and below -56 at
    // the bottom, which leaves no bare corner at any shift.
    for (int i = -7; i <= n + 6; ++i) {
        const double x = 32.0 * i + shift;
        const QPointF points[4] = {{x, 0}, {x + 32, 0}, {x + 72, h}, {x + 40, h}};
        // The remainder of a negative i is negative in C++, so it is wrapped before indexing: -7
        // gives -3, then 1.
        painter.setBrush(QColor::fromRgba(stripeColours[((i % 4) + 4) % 4]));
        painter.drawPolygon(points, 4);
    }
}

MovingBackdrop::MovingBackdrop(QWidget *parent)
    : QWidget(parent)
{
    GlassBackdrop::addSource(this);
}

void MovingBackdrop::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

void MovingBackdrop::paintEvent(QPaintEvent *)
{
    // Stripes drawn into a picture and laid in through the rounded shape,
    // so the corners are smooth.
    const double dpr = devicePixelRatioF();
    // The picture is sized in device pixels and the brush below scales it back, so the stripes
    // stay sharp. At a ratio of 2, a box 100 wide gets 200 pixels, drawn at half size.
    QImage stripes((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    stripes.fill(Qt::transparent);
    {
        QPainter p(&stripes);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        paintMovingStripes(p, size(), m_offset);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QBrush brush(stripes);
    brush.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    QPainterPath path;
    path.addRoundedRect(rect(), LiquidGlassPreview::stageRadius, LiquidGlassPreview::stageRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(path);
}

LiquidGlassPreview::LiquidGlassPreview(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_stage = new QWidget(this);
    m_stage->setFixedHeight(stageHeight);
    m_stage->setAccessibleName(l10n::tr(QStringLiteral("Предпросмотр преломления фона")));
    m_stage->installEventFilter(this);
    // Created before the tile, because later siblings stack on top and the tile has to lie over
    // the stripes.
    m_backdrop = new MovingBackdrop(m_stage);

    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(28);
    options.color = VelminaColors::of(this).raised();
    options.interactive = true;
    m_tile = new VelminaGlassSurface(options, m_stage);
    auto *tileLayout = new QVBoxLayout(m_tile);
    tileLayout->setContentsMargins(9, 14, 9, 14);
    auto *icon = new TileIcon(m_tile);
    icon->setFixedSize(24, 24);
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    column->addWidget(m_stage);

    auto *hint = new QLabel(l10n::tr(QStringLiteral("Проведите по образцу, чтобы увидеть, как меняется фон под стеклом.")),
                            this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    const TextStyle style = themeOf(this).textTheme.bodySmall;
    hint->setFont(style.font(textScalerOf(this).factor()));
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, VelminaColors::of(this).textSec);
    hint->setPalette(palette);
    column->addWidget(hint);
}

double LiquidGlassPreview::offset() const
{
    return m_backdrop->offset();
}

// The stage has no layout, so its children are placed here on each resize. The tile takes 65% of
// the width and its height comes from its own layout: a stage 300 wide gives a tile 195 wide at x
// = 52, and the 24 icon with margins of 14 makes it 52 high.
void LiquidGlassPreview::layoutStage()
{
    const QSize size = m_stage->size();
    m_backdrop->setGeometry(QRect(QPoint(0, 0), size));
    const int tileWidth = int(std::round(size.width() * 0.65));
    const int tileHeight = m_tile->sizeHint().height();
    m_tile->setGeometry((size.width() - tileWidth) / 2, (size.height() - tileHeight) / 2, tileWidth, tileHeight);
}

bool LiquidGlassPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_stage)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        layoutStage();
        break;
    // The constructor reads the colour before the widget is shown; Polish comes just before the
    // first show, so the colour is taken again from the scopes then above it. The other options
    // are kept by starting from the tile's current ones.
    case QEvent::Polish:
    case QEvent::ParentChange: {
        GlassSurfaceOptions options = m_tile->options();
        options.color = VelminaColors::of(this).raised();
        m_tile->setOptions(options);
        break;
    }
    case QEvent::MouseButtonPress:
        // The stage takes every press in its bounds, the tile's included
        // (the tile lights up from the same press).
        m_dragX = static_cast<QMouseEvent *>(event)->position().x();
        return true;
    case QEvent::MouseMove:
        if (m_dragX) {
            const double x = static_cast<QMouseEvent *>(event)->position().x();
            // Adds only the step since the last event, and the next line moves the reference point
            // along. A press at 100 followed by moves to 110 and 105 adds 10, then -5, and a later
            // drag continues from that offset.
            m_backdrop->setOffset(m_backdrop->offset() + (x - *m_dragX));
            m_dragX = x;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragX.reset();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
