#pragma once

// What both the bubbles' layout (bubble_layouter.cpp) and their painting
// (bubble_painter.cpp) read: the lengths they share, the text's colour and
// the sender's marks.

#include "ui/bubbles/bubble_layouter.h"
#include "ui/widgets/account_status_badge.h"

namespace velmina::bubble_metrics {

// A capsule's padding: the time over media, the views.
inline constexpr double kCapsulePadX = 7;
inline constexpr double kCapsulePadY = 2.5;
// A keyboard button's text inset.
inline constexpr double kKeyboardPadX = 12;
inline constexpr double kBadgeSide = 12;
inline constexpr double kAiActionIconRoom = 26; // the 18 px icon and its gap
inline constexpr double kAiActionEndRoom = 24;  // the chevron or the ring and its gap

inline QColor textColorOf(const BubbleFacts &facts, bool isMine)
{
    return isMine ? facts.colors.textMsgOut : facts.colors.incomingText();
}

// The sender's marks: the account status badge at bubble size, one mark.
inline AccountStatusBadgeLayout senderBadgeLayout(const SenderBadges &badges)
{
    return AccountStatusBadgeLayout::of(1, badges.verified, badges.tester, badges.business, kBadgeSide, 2.5);
}

} // namespace velmina::bubble_metrics
