#pragma once

// The bubble's inner spacing and its corners, from the kind of message and
// its neighbours: the content padding, the header, content and footer
// insets derived from it, and the radii of media inset into the bubble.

#include "ui/bubbles/message_bubble_style.h"

#include <QtCore/QMarginsF>

namespace velmina {

struct MessageLayoutGeometry {
    QMarginsF contentPadding;

    struct Kind {
        bool isAssistantChat = false;
        bool isText = false;
        bool zero = false; // sticker, animated emoji, system row or live note
        bool isFileCard = false;
        bool isMediaLayout = false;
        bool hasCaption = false;
        bool overlaysMetadata = false;
        bool isHeadedText = false;
        bool isAudioLike = false;
    };
    static MessageLayoutGeometry forMessage(const Kind &kind);

    QMarginsF horizontalInsets() const { return {contentPadding.left(), 0, contentPadding.right(), 0}; }
    QMarginsF contentInsets(bool headerPresent, bool keepBottom) const;
    QMarginsF headerInsets(bool tight) const;
};

// The radius less the amount, never below 0.
double shrinkRadius(double radius, double amount);
// Media inset into the bubble fit its corners; the bottom ones are square
// when a caption sits below.
BubbleCorners mediaInnerRadius(const BubbleCorners &outer, double inset, bool hasCaption);

} // namespace velmina
