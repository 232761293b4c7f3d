#pragma once

// Where the mini banners of a live broadcast or group call sit: in a
// one-pane window this far below the top, under the header of the page in
// front; in two panes at the bottom right, above what the page in front
// keeps at the bottom (the chat's composer). One is attached to the root
// view; the chat list tells it how tall its header is while it is in front,
// the chat page tells it its own and how far its composer reaches up.

#include <QtCore/QObject>
#include <functional>

class QWidget;

namespace velmina {

class LiveSessionMiniBannerPlacement : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultOffset = 64;

    explicit LiveSessionMiniBannerPlacement(QWidget *root);
    // The placement of the window the widget is in; none outside one.
    static LiveSessionMiniBannerPlacement *of(const QWidget *widget);

    // The distance below the top inset; the chat list's while it is in
    // front, else the page's (64 unless a page told another).
    double headerOffset() const;

    // The chat list: whether it is in front and how far its header and
    // folder bar reach.
    void setChatList(bool inFront, double offset);
    bool chatListInFront() const { return m_chatListInFront; }
    // A page with a header of another height than 64.
    void setHeaderOffset(double offset);
    // A page that wrote its offset goes: 64 again, and nothing kept at the
    // bottom.
    void resetOffset();

    // How far up from the window's bottom the page in front needs its own
    // space (the composer's bar); 0 unless a page told it.
    double bottomReserve() const { return m_bottomReserve; }
    void setBottomReserve(double reserve);

Q_SIGNALS:
    // Only when the offset changed.
    void headerOffsetChanged(double offset);
    // Only when the reserve changed.
    void bottomReserveChanged(double reserve);

private:
    void change(const std::function<void()> &write);

    bool m_chatListInFront = false;
    double m_chatListOffset = kDefaultOffset;
    double m_pageOffset = kDefaultOffset;
    double m_bottomReserve = 0;
};

} // namespace velmina
