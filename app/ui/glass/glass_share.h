#pragma once

#include <QtCore/QRectF>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmina {

// What the lenses of one glass group did in the frame being painted: the
// first member to ask takes a backdrop id (its capture is then shared), a
// later member shares it only where its grown rectangle overlaps nothing
// already painted over the capture in that frame. Pure bookkeeping; the
// group widget keeps one for its whole life.
class GlassShare {
public:
    using Id = std::uint64_t;
    // The first id handed out; ids of one process never repeat.
    static constexpr Id firstId = Id(1) << 40;

    // Every call names the frame; a new frame clears the id, the regions and
    // the members.
    void startScene(std::uint64_t frame);

    // Remembers a rectangle painted in this frame, only while an id is held.
    void recordRegion(std::uint64_t frame, const QRectF &rect);

    // The shared id for a member, or none (it captures on its own): none when
    // the member already took it this frame or the layer cannot share.
    std::optional<Id> requestId(std::uint64_t frame, const void *member, bool canShare, const QRectF &rect,
                                const QRectF &grown);

    std::optional<Id> id() const { return m_id; }
    const std::vector<QRectF> &regions() const { return m_regions; }

private:
    static Id nextId();

    std::optional<std::uint64_t> m_frame;
    std::optional<Id> m_id;
    std::vector<QRectF> m_regions;
    std::vector<const void *> m_members;
};

} // namespace velmina
