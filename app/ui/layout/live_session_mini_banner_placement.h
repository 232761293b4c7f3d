#pragma once

// Where the mini banners of a live broadcast or group call sit: in a
// one-pane window this far below the top, under the header of the page in
// front; in two panes at the bottom right, above what the page in front
// keeps at the bottom (the chat's composer). One is attached to the root
// view; the chat list tells it how tall its header is while it is in front,
// the chat page tells it its own and how far its composer reaches up.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <vector>

class QWidget;

namespace velmina {

class Navigator;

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

// Which pages lie above a page of the window's root navigator. A page
// pushed over the main shell may be translucent (the right panel, a media
// preview): the chat list stays drawn under it, yet it is no longer in
// front, so the mini banner must move under the new page's header. One is
// attached to the root view and watches the root navigator's stack.
class LiveSessionMiniBannerRouteObserver : public QObject {
    Q_OBJECT
public:
    LiveSessionMiniBannerRouteObserver(QWidget *root, Navigator &navigator);
    // The observer of the window the widget is in; none outside one.
    static LiveSessionMiniBannerRouteObserver *of(const QWidget *widget);

    // `changed` runs each time a page comes onto or leaves the stack above
    // the root page that holds `inside`. One subscription a listener: a new
    // one drops the earlier; it ends with the listener at the latest.
    void subscribe(QObject *listener, const QWidget *inside, std::function<void()> changed);
    void unsubscribe(const QObject *listener);
    // Whether any page lies above the root page that holds the widget.
    bool covered(const QWidget *widget) const;

private:
    struct Subscription {
        QPointer<QObject> listener;
        QPointer<QWidget> page;
        int above = 0;
        std::function<void()> changed;
    };
    // Pages above `page`; -1 when it is not on the stack.
    int pagesAbove(const QWidget *page) const;
    void stackChanged();

    QPointer<Navigator> m_navigator;
    std::vector<Subscription> m_subscriptions;
};

} // namespace velmina
