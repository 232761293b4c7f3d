#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

// What the message list looks like while a chat's first page loads: fifteen
// placeholder bubbles that do not scroll. Own placeholders stand on the end
// side, so a channel (no own messages) shows none.
class ChatSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 15;

    explicit ChatSkeleton(bool showOutgoing = true, QWidget *parent = nullptr);
    void setShowOutgoing(bool showOutgoing);
    bool showOutgoing() const { return m_showOutgoing; }

    struct Row {
        bool outgoing = false;
        QRectF avatar; // empty for an own row
        QRectF bubble;
    };
    // The placeholder rows laid out in a frame of the given width, top first.
    static std::vector<Row> layout(double width, bool showOutgoing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showOutgoing;
};

} // namespace velmina
