/*
 * Maps the kind of a message to its content padding and derives the other insets and the inner
 * media corners from that.
 */
#include "ui/bubbles/message_layout_geometry.h"

#include <algorithm>

namespace velmina {

MessageLayoutGeometry MessageLayoutGeometry::forMessage(const Kind &k)
{
    // The first matching flag wins, so the order ranks the kinds: a file card that is also text
    // gets no padding.
    if (k.zero || k.isFileCard)
        return {{0, 0, 0, 0}};
    if (k.isAssistantChat)
        return {{18, 14, 18, 12}};
    // Media loses its bottom strip of 6 only when the metadata lies over it and no caption
    // follows.
    if (k.isMediaLayout)
        return {{0, 0, 0, (k.overlaysMetadata && !k.hasCaption) ? 0.0 : 6.0}};
    if (k.isHeadedText)
        return {{5, 5, 5, 6}};
    if (k.isAudioLike)
        return {{8, 6, 10, 4}};
    if (k.isText)
        return {{10, 6, 10, 6}};
    return {{12, 8, 12, 8}};
}

QMarginsF MessageLayoutGeometry::contentInsets(bool headerPresent, bool keepBottom) const
{
    return {contentPadding.left(), headerPresent ? 0.0 : contentPadding.top(), contentPadding.right(),
            keepBottom ? contentPadding.bottom() : 0.0};
}

QMarginsF MessageLayoutGeometry::headerInsets(bool tight) const
{
    // A kind without top padding still gets 6 above its header.
    return {10, contentPadding.top() > 0 ? contentPadding.top() : 6.0, 10, tight ? 5.0 : 6.0};
}

double shrinkRadius(double radius, double amount) { return std::max(0.0, radius - amount); }

BubbleCorners mediaInnerRadius(const BubbleCorners &outer, double inset, bool hasCaption)
{
    // With an inset of 3, an outer corner of 20 becomes 17 and one of 2 becomes 0.
    return {shrinkRadius(outer.topLeft, inset), shrinkRadius(outer.topRight, inset),
            hasCaption ? 0.0 : shrinkRadius(outer.bottomLeft, inset),
            hasCaption ? 0.0 : shrinkRadius(outer.bottomRight, inset)};
}

} // namespace velmina
