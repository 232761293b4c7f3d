#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

// Keeps a chat pane's content readable on a wide window: the child is at most
// 1040 px wide and placed by the alignment inside the frame; the frame
// itself takes all the room it is given.
class ChatPaneContentFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1040;

    explicit ChatPaneContentFrame(QWidget *child, Qt::Alignment alignment = Qt::AlignCenter,
                                  QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

    // Where the child goes in a frame of that size.
    static QRect childRect(const QSize &frame, Qt::Alignment alignment, int maxWidth = kMaxWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    Qt::Alignment m_alignment;
};

} // namespace velmina
