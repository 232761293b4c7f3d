/*
 * Keeps the offsets that place the mini banner and tells listeners when the number of pages above
 * theirs changes. The placement holds the chat list's offset and the page's apart, and
 * headerOffset picks one of them. The observer stores a count of pages above with each
 * subscription and compares it whenever the navigator's stack changes.
 */
#include "ui/layout/live_session_mini_banner_placement.h"

#include "theme/attached.h"
#include "ui/layout/navigator.h"

#include <algorithm>

namespace velmina {

LiveSessionMiniBannerPlacement::LiveSessionMiniBannerPlacement(QWidget *root)
    : QObject(root)
{
}

LiveSessionMiniBannerPlacement *LiveSessionMiniBannerPlacement::of(const QWidget *widget)
{
    return nearestAttached<LiveSessionMiniBannerPlacement>(widget);
}

double LiveSessionMiniBannerPlacement::headerOffset() const
{
    return m_chatListInFront ? m_chatListOffset : m_pageOffset;
}

void LiveSessionMiniBannerPlacement::change(const std::function<void()> &write)
{
    // Compares the offset in effect, not the field written. With the chat list in front at 120, a
    // page setting 80 emits nothing; once the list leaves the front, the signal carries 80.
    const double before = headerOffset();
    write();
    const double after = headerOffset();
    if (after != before)
        Q_EMIT headerOffsetChanged(after);
}

void LiveSessionMiniBannerPlacement::setChatList(bool inFront, double offset)
{
    change([&] {
        m_chatListInFront = inFront;
        m_chatListOffset = offset;
    });
}

void LiveSessionMiniBannerPlacement::setHeaderOffset(double offset)
{
    change([&] { m_pageOffset = offset; });
}

void LiveSessionMiniBannerPlacement::resetOffset()
{
    change([&] { m_pageOffset = kDefaultOffset; });
    setBottomReserve(0);
}

void LiveSessionMiniBannerPlacement::setBottomReserve(double reserve)
{
    reserve = std::max(0.0, reserve);
    if (reserve == m_bottomReserve)
        return;
    m_bottomReserve = reserve;
    Q_EMIT bottomReserveChanged(reserve);
}

// ---- the route observer

LiveSessionMiniBannerRouteObserver::LiveSessionMiniBannerRouteObserver(QWidget *root, Navigator &navigator)
    : QObject(root), m_navigator(&navigator)
{
    connect(&navigator, &Navigator::stackChanged, this, &LiveSessionMiniBannerRouteObserver::stackChanged);
}

LiveSessionMiniBannerRouteObserver *LiveSessionMiniBannerRouteObserver::of(const QWidget *widget)
{
    return nearestAttached<LiveSessionMiniBannerRouteObserver>(widget);
}

void LiveSessionMiniBannerRouteObserver::subscribe(QObject *listener, const QWidget *inside,
                                                   std::function<void()> changed)
{
    // The earlier subscription goes even when no page is found for the new one, so the listener
    // may end up with none.
    unsubscribe(listener);
    QWidget *page = m_navigator && inside ? m_navigator->routePageOf(inside) : nullptr;
    if (!listener || !page)
        return;
    m_subscriptions.push_back({listener, page, pagesAbove(page), std::move(changed)});
}

void LiveSessionMiniBannerRouteObserver::unsubscribe(const QObject *listener)
{
    // Subscriptions whose listener has been destroyed are swept out on the same pass.
    std::erase_if(m_subscriptions, [listener](const Subscription &s) { return !s.listener || s.listener == listener; });
}

bool LiveSessionMiniBannerRouteObserver::covered(const QWidget *widget) const
{
    const QWidget *page = m_navigator && widget ? m_navigator->routePageOf(widget) : nullptr;
    // A page that is not on the stack gives -1 and so counts as not covered.
    return page && pagesAbove(page) > 0;
}

int LiveSessionMiniBannerRouteObserver::pagesAbove(const QWidget *page) const
{
    const int depth = m_navigator ? m_navigator->depth() : 0;
    for (int i = 0; i < depth; ++i) {
        // Index 0 is the bottom of the stack: with depth 3, the page at 0 has two above it.
        if (m_navigator->pageAt(i) == page)
            return depth - 1 - i;
    }
    return -1;
}

void LiveSessionMiniBannerRouteObserver::stackChanged()
{
    std::erase_if(m_subscriptions, [](const Subscription &s) { return !s.listener || !s.page; });
    // A listener may subscribe again or go while it is told: each is told
    // from a copy, and only while it still holds that subscription.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> due;
    for (Subscription &s : m_subscriptions) {
        const int above = pagesAbove(s.page);
        if (above == s.above)
            continue;
        // Stored before any callback runs, so a callback that changes the stack again is compared
        // with the new count. A page that has left the stack but still lives gets -1, which also
        // counts as a change.
        s.above = above;
        due.emplace_back(s.listener, s.changed);
    }
    for (auto &[listener, changed] : due) {
        if (listener && std::any_of(m_subscriptions.begin(), m_subscriptions.end(),
                                    [&](const Subscription &s) { return s.listener == listener; }))
            changed();
    }
}

} // namespace velmina
