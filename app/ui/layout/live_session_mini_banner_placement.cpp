#include "ui/layout/live_session_mini_banner_placement.h"

#include "theme/attached.h"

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

} // namespace velmina
