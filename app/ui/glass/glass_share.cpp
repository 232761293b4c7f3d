/*
 * Decides which lenses of a group may use one common capture in a frame. Each entry point goes
 * through startScene first, so ids, regions and members from an earlier frame cannot leak into
 * this one.
 */
#include "ui/glass/glass_share.h"

#include <algorithm>
#include <atomic>

namespace velmina {

GlassShare::Id GlassShare::nextId()
{
    // One counter for the process: two groups must never share an id.
    static std::atomic<Id> next{firstId};
    return next.fetch_add(1);
}

void GlassShare::startScene(std::uint64_t frame)
{
    // m_frame starts empty, so even a first frame numbered 0 counts as new.
    if (m_frame == frame)
        return;
    m_frame = frame;
    m_id.reset();
    m_regions.clear();
    m_members.clear();
}

void GlassShare::recordRegion(std::uint64_t frame, const QRectF &rect)
{
    startScene(frame);
    if (m_id)
        m_regions.push_back(rect);
}

std::optional<GlassShare::Id> GlassShare::requestId(std::uint64_t frame, const void *member, bool canShare,
                                                    const QRectF &rect, const QRectF &grown)
{
    startScene(frame);
    if (!canShare || std::find(m_members.begin(), m_members.end(), member) != m_members.end())
        return std::nullopt;
    std::optional<Id> granted;
    if (!m_id) {
        m_id = nextId();
        m_regions.clear();
        granted = m_id;
    } else if (std::none_of(m_regions.begin(), m_regions.end(),
                            [&](const QRectF &r) { return r.intersects(grown); })) {
        // Rectangles that merely touch do not intersect: a region ending at x 50 leaves a grown
        // rectangle starting at 50 free to share.
        granted = m_id;
    }
    if (granted)
        m_members.push_back(member);
    // Recorded even when the id was refused, since that member paints here too.
    if (m_id)
        m_regions.push_back(rect);
    return granted;
}

} // namespace velmina
