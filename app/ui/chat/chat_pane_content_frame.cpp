/*
 * Re-parents one child and, on a resize, gives it the frame's full height and a capped, aligned
 * width.
 */
#include "ui/chat/chat_pane_content_frame.h"

#include <algorithm>

namespace velmina {

ChatPaneContentFrame::ChatPaneContentFrame(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_alignment(alignment)
{
    setObjectName(QStringLiteral("chat-pane-content-frame"));
    m_child->setParent(this);
    setFocusProxy(m_child);
}

QRect ChatPaneContentFrame::childRect(const QSize &frame, Qt::Alignment alignment, int maxWidth)
{
    const int width = std::min(frame.width(), maxWidth);
    // A frame 1400 wide with a 1040 child has 360 spare: x is 180 centred, 0 left, 360 right.
    int x = (frame.width() - width) / 2;
    if (alignment & Qt::AlignLeft)
        x = 0;
    else if (alignment & Qt::AlignRight)
        x = frame.width() - width;
    return QRect(x, 0, width, frame.height());
}

void ChatPaneContentFrame::resizeEvent(QResizeEvent *)
{
    m_child->setGeometry(childRect(size(), m_alignment));
}

} // namespace velmina
