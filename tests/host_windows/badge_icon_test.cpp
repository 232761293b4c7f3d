/*
 * Draws the taskbar badge for a count with the system's own graphics calls and checks the result
 * pixel by pixel, next to plain checks of its text and sizes. A Badge draws the icon, copies its
 * colours into a vector and destroys the icon at once, so the tests compare ordinary arrays and
 * hold no system handles.
 */
#include "badge_icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmina {
namespace {

// The icon's colour pixels as 0xAARRGGBB, rows from the top.
std::vector<std::uint32_t> IconPixels(HICON icon, int side)
{
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = side;
    // A negative height asks for the rows from the top down, so row 0 of the vector is the upper
    // edge.
    format.bmiHeader.biHeight = -side;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    HDC dc = GetDC(nullptr);
    // The return value is the number of rows copied, so a partial copy fails here.
    EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, side, pixels.data(), &format, DIB_RGB_COLORS), side);
    ReleaseDC(nullptr, dc);
    // GetIconInfo hands out copies of both bitmaps, and the caller has to delete them; the icon
    // stays with its owner.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

struct Badge {
    int side = BadgeIconSide();
    std::vector<std::uint32_t> pixels;

    explicit Badge(int count)
    {
        HICON icon = DrawBadgeIcon(count);
        EXPECT_NE(icon, nullptr);
        pixels = IconPixels(icon, side);
        DestroyIcon(icon);
    }
    std::uint32_t at(int row, int column) const { return pixels[static_cast<std::size_t>(row) * side + column]; }
    int whitePixels() const
    {
        int white = 0;
        // Only opaque pure white counts; the smoothed edges of the letters are left out.
        for (std::uint32_t pixel : pixels)
            white += pixel == 0xFFFFFFFF;
        return white;
    }
};

TEST(BadgeIcon, TextAndCharacterHeightFollowTheCount)
{
    EXPECT_EQ(BadgeText(7), L"7");
    EXPECT_EQ(BadgeText(99), L"99");
    EXPECT_EQ(BadgeText(100), L"99+");
    EXPECT_EQ(BadgeText(5000), L"99+");
    // The second number is the length of the text, not the count: the longer the text, the smaller
    // its letters on a 32 pixel side.
    EXPECT_EQ(BadgeCharacterHeight(32, 1), 23);
    EXPECT_EQ(BadgeCharacterHeight(32, 2), 19);
    EXPECT_EQ(BadgeCharacterHeight(32, 3), 14);
    EXPECT_EQ(BadgeDescription(5000), L"Непрочитанных: 5000");
}

TEST(BadgeIcon, ARedDiscWithWhiteTextOnATransparentSquare)
{
    const Badge badge(7);
    // Drawn at twice the width of a small icon.
    ASSERT_EQ(badge.side, 2 * GetSystemMetrics(SM_CXSMICON));
    const int last = badge.side - 1;
    for (const auto &[row, column] : {std::pair{0, 0}, {0, last}, {last, 0}, {last, last}})
        EXPECT_EQ(badge.at(row, column), 0u) << row << "," << column;
    // Inside the disc, above the text: opaque red.
    EXPECT_EQ(badge.at(2, badge.side / 2), 0xFFD6384Au);
    EXPECT_GT(badge.whitePixels(), 0);
    // The rim is smoothed: partly covered pixels are premultiplied.
    const std::uint32_t rim = badge.at(badge.side / 2, 0);
    // The top byte of 0xAARRGGBB is the coverage.
    const std::uint32_t alpha = rim >> 24;
    EXPECT_GT(alpha, 0u);
    EXPECT_LT(alpha, 255u);
    // Premultiplied red can't exceed alpha. At an alpha of 128 the disc's red of 214 is stored as
    // about 107; stored unscaled it would fail here.
    EXPECT_LE((rim >> 16) & 0xFF, alpha);
}

TEST(BadgeIcon, CountsFromAHundredShowTheSameCap)
{
    const Badge hundred(100);
    EXPECT_EQ(Badge(5000).pixels, hundred.pixels);
    // "99" and "99+" must differ, or the equality above would prove little.
    EXPECT_NE(Badge(99).pixels, hundred.pixels);
    EXPECT_GT(hundred.whitePixels(), 0);
}

} // namespace
} // namespace velmina
