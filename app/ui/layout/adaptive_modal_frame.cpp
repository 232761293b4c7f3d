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

void AdaptiveModalFrame::setChildHeightShare(std::optional<double> share)
{
    m_heightShare = share;
    m_child->setGeometry(childRect(size()));
}

QRect AdaptiveModalFrame::childRect(const QSize &area) const
{
    const int width = std::min(area.width(), static_cast<int>(std::floor(m_maxWidth)));
    int height = m_heightShare ? static_cast<int>(std::lround(area.height() * *m_heightShare))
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
