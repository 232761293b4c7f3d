/*
 * Resolves the semantic colours widgets paint with. Role getters go through webRole(), which asks
 * the carried web palette first, then a base palette matched by bgBody; if neither exists, the
 * getter uses or derives a colour from the plain fields. copyWith() and lerp() produce new sets
 * and leave their sources unchanged.
 */
#include "theme/velmina_colors.h"

#include "theme/color_utils.h"

namespace velmina {

const VelminaColors &VelminaColors::fallback()
{
    // Built once, on first use, and shared by reference afterwards. The values are read as
    // AARRGGBB, so the leading FF makes each colour opaque. webPalette stays unset, which sends
    // role lookups to the bgBody match.
    static const VelminaColors colors = [] {
        VelminaColors c;
        c.bgBody = QColor::fromRgba(0xFFF5F6F5);
        c.surface = QColor::fromRgba(0xFFE9EDEC);
        c.textMain = QColor::fromRgba(0xFF272D32);
        c.textSec = QColor::fromRgba(0xFF5D6770);
        c.accent = QColor::fromRgba(0xFF5263D6);
        c.msgIn = QColor::fromRgba(0xFFEDF0F2);
        c.msgOut = QColor::fromRgba(0xFFE3ECF4);
        c.textMsgOut = QColor::fromRgba(0xFFFFFFFF);
        c.border = QColor::fromRgba(0xFFD8DFE4);
        c.bgSidebar = QColor::fromRgba(0xFFE6E9E7);
        return c;
    }();
    return colors;
}

std::optional<VelminaWebPalette> VelminaColors::web() const
{
    if (webPalette)
        return webPalette;
    if (const VelminaWebPalette *base = VelminaWebPalette::matching(bgBody))
        return *base;
    return std::nullopt;
}

std::optional<QColor> VelminaColors::webRole(PaletteRole role) const
{
    if (webPalette)
        return webPalette->role(role);
    if (const VelminaWebPalette *base = VelminaWebPalette::matching(bgBody))
        return base->role(role);
    return std::nullopt;
}

QColor VelminaColors::raised() const { return webRole(PaletteRole::raised).value_or(surface); }
QColor VelminaColors::sidebar() const { return webRole(PaletteRole::sidebar).value_or(bgSidebar); }
QColor VelminaColors::input() const { return webRole(PaletteRole::input).value_or(surface); }
QColor VelminaColors::mutedText() const { return webRole(PaletteRole::mutedText).value_or(textSec); }
// With no palette found, danger and success both become the accent and look the same.
QColor VelminaColors::danger() const { return webRole(PaletteRole::danger).value_or(accent); }
QColor VelminaColors::success() const { return webRole(PaletteRole::success).value_or(accent); }

QColor VelminaColors::onPrimary() const
{
    if (auto c = webRole(PaletteRole::onPrimary))
        return *c;
    return readableTextOn(accent);
}

QColor VelminaColors::subtle() const
{
    if (auto c = webRole(PaletteRole::subtle))
        return *c;
    // A 12% accent tint over the surface. In the fallback set the red channel is 0.12 * 82 + 0.88
    // * 233, about 215.
    return alphaBlend(withOpacity(accent, 0.12), surface);
}

QColor VelminaColors::scrim() const
{
    if (auto c = webRole(PaletteRole::scrim))
        return *c;
    return withOpacity(QColor(Qt::black), 0.4);
}

QColor VelminaColors::incomingText() const
{
    if (auto c = webRole(PaletteRole::incomingText))
        return *c;
    return readableTextOn(msgIn);
}

VelminaColors VelminaColors::copyWith(const BubbleOverrides &o) const
{
    // The copy keeps webPalette and bgBody, so roles answered by a palette ignore the overrides: a
    // new textSec changes mutedText() only when no palette is found.
    VelminaColors c = *this;
    c.msgIn = o.msgIn.value_or(msgIn);
    c.msgOut = o.msgOut.value_or(msgOut);
    c.textMain = o.textMain.value_or(textMain);
    c.textMsgOut = o.textMsgOut.value_or(textMsgOut);
    c.textSec = o.textSec.value_or(textSec);
    return c;
}

VelminaColors VelminaColors::lerp(const VelminaColors &other, double t) const
{
    VelminaColors c;
    // A palette is swapped whole, not blended: at t = 0.49 it is still this set's, at 0.5 the
    // other's. Roles it answers therefore switch at the midpoint while the plain colours glide.
    c.webPalette = t < 0.5 ? webPalette : other.webPalette;
    // c starts with invalid colours, so a colour field added to the struct needs its own line here
    // or it is lost during animations.
    c.bgBody = lerpColor(bgBody, other.bgBody, t);
    c.surface = lerpColor(surface, other.surface, t);
    c.textMain = lerpColor(textMain, other.textMain, t);
    c.textSec = lerpColor(textSec, other.textSec, t);
    c.accent = lerpColor(accent, other.accent, t);
    c.msgIn = lerpColor(msgIn, other.msgIn, t);
    c.msgOut = lerpColor(msgOut, other.msgOut, t);
    c.textMsgOut = lerpColor(textMsgOut, other.textMsgOut, t);
    c.border = lerpColor(border, other.border, t);
    c.bgSidebar = lerpColor(bgSidebar, other.bgSidebar, t);
    return c;
}

} // namespace velmina
