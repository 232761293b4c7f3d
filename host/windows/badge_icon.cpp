/*
 * Renders the unread count into a 32-bit bitmap and turns it into an icon. GDI first fills the
 * whole square and draws the text; a pass over the pixels then cuts out the round disc by writing
 * alpha, replacing whatever GDI left in that byte. The order matters: the text must be complete in
 * memory before the pixels are touched, and the bitmap must be out of its device context before
 * the icon is made from it.
 */
#include "badge_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmina {

namespace {

constexpr COLORREF kDiscColour = RGB(214, 56, 74);

} // namespace

std::wstring BadgeText(int count)
{
    return count < 100 ? std::to_wstring(count) : std::wstring(L"99+");
}

// Longer texts get a smaller share of the side so that they fit the disc: with a side of 32, "7"
// is 23 high, "42" is 19 and "99+" is 14, rounded down.
int BadgeCharacterHeight(int side, std::size_t textLength)
{
    const int percent = textLength <= 1 ? 74 : textLength == 2 ? 60 : 46;
    return side * percent / 100;
}

std::wstring BadgeDescription(int count)
{
    return L"Непрочитанных: " + std::to_wstring(count);
}

int BadgeIconSide()
{
    return 2 * GetSystemMetrics(SM_CXSMICON);
}

HICON DrawBadgeIcon(int count)
{
    const int side = BadgeIconSide();
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = side;
    header.bV5Height = -side; // rows top to bottom
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    HDC screen = GetDC(nullptr);
    void *bits = nullptr;
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!colour || !dc || !bits) {
        if (colour)
            DeleteObject(colour);
        if (dc)
            DeleteDC(dc);
        return nullptr;
    }

    HGDIOBJ previousBitmap = SelectObject(dc, colour);
    RECT square{0, 0, side, side};
    HBRUSH brush = CreateSolidBrush(kDiscColour);
    FillRect(dc, &square, brush);
    DeleteObject(brush);

    const std::wstring text = BadgeText(count);
    // A negative height asks for the height of the characters, not of the whole line cell.
    HFONT font = CreateFontW(-BadgeCharacterHeight(side, text.size()), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &square,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOCLIP);
    // GDI may batch its drawing, so it has to finish before the bits are accessed directly.
    GdiFlush();

    // The disc: coverage from the distance to the centre, smoothed over one
    // pixel at the rim, premultiplied into the channels.
    auto *pixels = static_cast<std::uint32_t *>(bits);
    const double centre = (side - 1) / 2.0;
    const double radius = side / 2.0;
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // With a side of 32 the centre is 15.5 and the radius 16. The corner pixel lies 21.9
            // away and gets coverage 0; row 0, column 15 lies 15.51 away, so its coverage is 0.49,
            // its alpha 125, and a red of 214 becomes 105.
            const double distance = std::sqrt((i - centre) * (i - centre) + (j - centre) * (j - centre));
            const double coverage = std::clamp(radius - distance, 0.0, 1.0);
            std::uint32_t &pixel = pixels[static_cast<std::size_t>(i) * side + j];
            const auto channel = [&](int shift) {
                return static_cast<std::uint32_t>(((pixel >> shift) & 0xFF) * coverage) << shift;
            };
            pixel = static_cast<std::uint32_t>(coverage * 255) << 24 | channel(16) | channel(8) | channel(0);
        }
    }

    // The font and the bitmap must be deselected before they are deleted or used elsewhere.
    SelectObject(dc, previousFont);
    DeleteObject(font);
    SelectObject(dc, previousBitmap);
    DeleteDC(dc);

    // Rows of a monochrome bitmap are padded to 16 bits; all bits 0.
    const std::vector<BYTE> maskBits(static_cast<std::size_t>((side + 15) / 16) * 2 * side, 0);
    HBITMAP mask = CreateBitmap(side, side, 1, 1, maskBits.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    // The icon gets copies of both bitmaps, so the originals are deleted here; the caller has to
    // destroy the icon.
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return icon;
}

} // namespace velmina
