/*
 * Keeps one child widget at the bottom centre of the frame; childRect works out its rectangle, and
 * the layout, resize, height limit and drag paths all go through it. The height comes from the
 * child itself or, with a drag extent, from m_share of the frame's height. A drag runs
 * beginHeightDrag, dragHeight, endHeightDrag: it moves m_share within the extent and turns the
 * rest of the pull into a downward slide.
 */
#include "ui/layout/adaptive_modal_frame.h"

#include <QtCore/QEvent>

#include <algorithm>
#include <cmath>

namespace velmina {

AdaptiveModalFrame::AdaptiveModalFrame(QWidget *child, double maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_maxWidth(maxWidth)
{
    child->setParent(this);
    // Content that grows or shrinks (a result shown, an error) takes its
    // new height at once.
    child->installEventFilter(this);
}

bool AdaptiveModalFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        m_child->setGeometry(childRect(size()));
    return QWidget::eventFilter(watched, event);
}

void AdaptiveModalFrame::setMaxChildHeight(int height)
{
    m_maxChildHeight = height;
    m_child->setGeometry(childRect(size()));
}

void AdaptiveModalFrame::setDragExtent(std::optional<SheetDragExtent> extent)
{
    m_extent = extent;
    // Needs min <= max. Clearing the extent leaves m_share as it was, but childRect then stops
    // reading it.
    if (extent)
        m_share = std::clamp(extent->initial, extent->min, extent->max);
    m_child->setGeometry(childRect(size()));
}

void AdaptiveModalFrame::beginHeightDrag()
{
    m_dragFrom = m_share;
    m_overdrag = 0;
    m_dragging = true;
}

void AdaptiveModalFrame::dragHeight(double down)
{
    if (!m_dragging)
        return;
    double over = down;
    if (m_extent && height() > 0) {
        m_share = std::clamp(m_dragFrom - down / height(), m_extent->min, m_extent->max);
        // What the height could not follow becomes the slide. In a frame 800 high, from share 0.5
        // with min 0.25, down = 300 asks for 0.125 and gets 0.25; that used 200 px, so the child
        // slides 100.
        over = down - (m_dragFrom - m_share) * height();
    }
    m_overdrag = std::max(0.0, over);
    m_child->setGeometry(childRect(size()).translated(0, static_cast<int>(std::lround(m_overdrag))));
}

bool AdaptiveModalFrame::endHeightDrag()
{
    // When true, the child is left where the pointer took it. m_share is kept either way, so the
    // next drag starts from the height reached.
    const bool away = m_dragging && m_overdrag > m_child->height() * 0.4;
    m_dragging = false;
    m_overdrag = 0;
    if (!away)
        m_child->setGeometry(childRect(size()));
    return away;
}

AdaptiveModalFrame *AdaptiveModalFrame::enclosing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<AdaptiveModalFrame *>(const_cast<QWidget *>(w)))
            return frame;
    return nullptr;
}

QRect AdaptiveModalFrame::childRect(const QSize &area) const
{
    const int width = std::min(area.width(), static_cast<int>(std::floor(m_maxWidth)));
    int height = m_extent ? static_cast<int>(std::lround(area.height() * m_share))
                 : m_child->hasHeightForWidth() ? m_child->heightForWidth(width)
                                                : m_child->sizeHint().height();
    height = std::clamp(height, 0, std::min(area.height(), m_maxChildHeight));
    return QRect((area.width() - width) / 2, area.height() - height, width, height);
}

void AdaptiveModalFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(childRect(size()));
}

} // namespace velmina
