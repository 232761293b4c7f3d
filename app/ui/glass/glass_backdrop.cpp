/*
 * Keeps the list of widgets that glass can show through itself and renders them on request.
 * addSource finds or creates the registry and connects the source's scroll bars to noteScrolled;
 * capture draws the visible sources under a rectangle in list order. Scrolling lowers the capture
 * scale until the rest timer ends. Sources are held by QPointer, so a deleted widget just drops
 * out.
 */
#include "ui/glass/glass_backdrop.h"

#include "theme/attached.h"
#include "ui/glass/glass_scope.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>
#include <cmath>

namespace velmina {

GlassBackdrop::GlassBackdrop(QWidget *root)
    : QObject(root)
    , m_root(root)
{
}

GlassBackdrop *GlassBackdrop::find(const QWidget *widget)
{
    return nearestAttached<GlassBackdrop>(widget);
}

GlassBackdrop *GlassBackdrop::of(QWidget *widget)
{
    if (GlassBackdrop *found = find(widget))
        return found;
    return new GlassBackdrop(widget->window());
}

void GlassBackdrop::addSource(QWidget *source)
{
    GlassBackdrop *registry = of(source);
    registry->m_sources.emplace_back(source);
    // The scroll areas are searched once, when the source is added; findChildren leaves out the
    // source itself, hence the extra check.
    QList<QAbstractScrollArea *> areas = source->findChildren<QAbstractScrollArea *>();
    if (auto *area = qobject_cast<QAbstractScrollArea *>(source))
        areas.prepend(area);
    for (QAbstractScrollArea *area : areas)
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, registry, [registry, area] { registry->noteScrolled(area); });
}

void GlassBackdrop::removeSource(QWidget *source)
{
    std::erase_if(m_sources, [source](const QPointer<QWidget> &w) { return !w || w == source; });
}

bool GlassBackdrop::hasSources() const
{
    return std::any_of(m_sources.begin(), m_sources.end(), [](const QPointer<QWidget> &w) { return bool(w); });
}

bool GlassBackdrop::covers(const QWidget *widget) const
{
    return std::any_of(m_sources.begin(), m_sources.end(), [widget](const QPointer<QWidget> &w) {
        return w && (w == widget || w->isAncestorOf(widget));
    });
}

void GlassBackdrop::setScrolling(bool on)
{
    m_scrolling = on;
}

void GlassBackdrop::noteScrolled(const QWidget *scrolled)
{
    Clock *clock = VelminaGlassScope::clockOf(scrolled);
    if (!clock)
        return;
    m_scrolling = true;
    // Assigning a new timer replaces the one still waiting, so the rest counts from the latest
    // scroll. The repaint at the end lets glass capture at full resolution again.
    m_scrollRest = clock->singleShot(kScrollRest, [this] {
        m_scrollRest.reset();
        m_scrolling = false;
        m_root->update();
    });
}

std::uint64_t GlassBackdrop::frame()
{
    if (!m_frameOpen) {
        m_frameOpen = true;
        ++m_frame;
        QTimer::singleShot(0, this, [this] { m_frameOpen = false; });
    }
    return m_frame;
}

QImage GlassBackdrop::capture(const QWidget *asking, const QRectF &rootRect, double scale)
{
    // Rounded up so that a fractional edge is still covered, and at least 1 x 1 so an empty
    // rectangle still gives an image to paint on.
    const QSize size(std::max(1, int(std::ceil(rootRect.width() * scale))),
                     std::max(1, int(std::ceil(rootRect.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    ++m_capturing;
    {
        QPainter painter(&image);
        for (const QPointer<QWidget> &source : m_sources) {
            // An ancestor would render the asking glass again inside its own capture.
            if (!source || !source->isVisible() || source == asking || source->isAncestorOf(asking)
                || (asking && asking->isAncestorOf(source)))
                continue;
            const QRectF sourceInRoot(source->mapTo(m_root, QPoint(0, 0)), source->size());
            const QRectF overlap = sourceInRoot.intersected(rootRect);
            if (overlap.isEmpty())
                continue;
            painter.save();
            painter.scale(scale, scale);
            // From here the painter works in the source's own coordinates: a source at y = 50
            // captured from y = 80 is moved up by 30.
            painter.translate(sourceInRoot.topLeft() - rootRect.topLeft());
            const QRect region = overlap.translated(-sourceInRoot.topLeft()).toAlignedRect();
            // render puts the region's top left at the given offset, so passing that same point
            // keeps it in place.
            source->render(&painter, region.topLeft(), QRegion(region),
                           QWidget::DrawWindowBackground | QWidget::DrawChildren);
            painter.restore();
        }
    }
    --m_capturing;
    return image;
}

} // namespace velmina
