#pragma once

// The unread count as a taskbar overlay: a red disc with the count in white,
// twice the system's small-icon size, premultiplied alpha outside the disc.

#include <windows.h>

#include <string>

namespace velmina {

// "99+" from 100 on.
std::wstring BadgeText(int count);
// The font's character height for a text of that many characters.
int BadgeCharacterHeight(int side, std::size_t textLength);
// What screen readers announce: the count, never capped.
std::wstring BadgeDescription(int count);
// Twice the system's small-icon width.
int BadgeIconSide();
// Null when the bitmap or its device context cannot be made.
HICON DrawBadgeIcon(int count);

} // namespace velmina
