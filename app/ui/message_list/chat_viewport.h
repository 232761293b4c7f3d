#pragma once

// The chat screen's view of its message list. The list is reversed: offset 0
// is the newest end at the bottom and `maxOffset` the oldest end. The
// painted list implements it; tests hand in a fake that they scroll and lay
// out themselves.

#include "utils/clock.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

namespace velmina {

// Where one row stands: the offset that puts its middle in the middle of
// the view (within the extents), and whether its height was measured by a
// layout or is still the estimate of an unmeasured row.
struct RowPlacement {
    double centredOffset = 0;
    bool measured = false;
};

class ChatViewport {
public:
    virtual ~ChatViewport() = default;

    // False until the list has been laid out with its content once.
    virtual bool hasPosition() const = 0;
    // Distance from the newest end, in logical pixels.
    virtual double offset() const = 0;
    // The largest offset: the oldest end.
    virtual double maxOffset() const = 0;
    // The user is dragging or flinging the list.
    virtual bool userScrolling() const = 0;
    virtual void jumpTo(double offset) = 0;
    // An ease-out cubic animation to the offset.
    virtual void animateTo(double offset, Duration duration) = 0;
    // Runs the callback once after the list's next layout (the next frame).
    virtual void afterNextLayout(std::function<void()> callback) = 0;
    // Keeps the row the user is reading where it is through the next layout
    // (messages arriving above or below it).
    virtual void captureReadingAnchor() = 0;
    // The row of `key`; none when the list holds no such row.
    virtual std::optional<RowPlacement> placementOf(const QString &key) const = 0;
    // The listener told of every change of the offset; an empty one removes it.
    virtual void setScrollListener(std::function<void()> listener) = 0;
};

} // namespace velmina
