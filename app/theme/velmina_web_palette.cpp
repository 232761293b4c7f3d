/*
 * Holds the six base palettes and the operations on palettes and their roles. Each base palette is
 * a row of ARGB numbers turned into a VelminaWebPalette on first use and then shared by reference.
 * A role can be turned into its name, found again from that name, or used to read a colour from a
 * palette, and comparing palettes goes through the same role access. Base palettes are found by
 * theme key or by their background colour.
 */
#include "theme/velmina_web_palette.h"

namespace velmina {

namespace {

// QColor's constructor from a QRgb ignores the alpha byte, while fromRgba keeps it. The scrims
// depend on this: 0x3D is 61 of 255, about 24% opaque, and would otherwise turn solid.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// Columns of the base palette table, one entry per field in field order.
struct BaseColumn {
    // The palettes below fill these by position and all have one type, so the compiler cannot
    // notice two swapped values. A row that is too short leaves its last fields at 0, which is
    // fully transparent black.
    QRgb background, sidebar, surface, raised, input, accent, onAccent, text, secondaryText, mutedText,
        border, incoming, outgoing, subtle, hover, danger, scrim;
};

VelminaWebPalette make(const BaseColumn &c)
{
    // The roles without a column, namely onPrimary, incomingText, outgoingText and success, stay
    // as default construction leaves them. The theme builder picks a readable colour where
    // onPrimary or outgoingText is absent.
    VelminaWebPalette p;
    p.background = argb(c.background);
    p.sidebar = argb(c.sidebar);
    p.surface = argb(c.surface);
    p.raised = argb(c.raised);
    p.input = argb(c.input);
    p.accent = argb(c.accent);
    p.onAccent = argb(c.onAccent);
    p.text = argb(c.text);
    p.secondaryText = argb(c.secondaryText);
    p.mutedText = argb(c.mutedText);
    p.border = argb(c.border);
    p.incoming = argb(c.incoming);
    p.outgoing = argb(c.outgoing);
    p.subtle = argb(c.subtle);
    p.hover = argb(c.hover);
    p.danger = argb(c.danger);
    p.scrim = argb(c.scrim);
    return p;
}

} // namespace

QString paletteRoleName(PaletteRole role)
{
    // There is no default case, so a compiler with switch warnings on can point out a role added
    // without a name. These strings are also what paletteRoleFromName matches, so renaming one
    // makes the old name unknown.
    switch (role) {
    case PaletteRole::accent: return QStringLiteral("accent");
    case PaletteRole::background: return QStringLiteral("background");
    case PaletteRole::surface: return QStringLiteral("surface");
    case PaletteRole::raised: return QStringLiteral("raised");
    case PaletteRole::sidebar: return QStringLiteral("sidebar");
    case PaletteRole::input: return QStringLiteral("input");
    case PaletteRole::text: return QStringLiteral("text");
    case PaletteRole::secondaryText: return QStringLiteral("secondaryText");
    case PaletteRole::mutedText: return QStringLiteral("mutedText");
    case PaletteRole::onPrimary: return QStringLiteral("onPrimary");
    case PaletteRole::border: return QStringLiteral("border");
    case PaletteRole::subtle: return QStringLiteral("subtle");
    case PaletteRole::hover: return QStringLiteral("hover");
    case PaletteRole::incoming: return QStringLiteral("incoming");
    case PaletteRole::incomingText: return QStringLiteral("incomingText");
    case PaletteRole::outgoing: return QStringLiteral("outgoing");
    case PaletteRole::outgoingText: return QStringLiteral("outgoingText");
    case PaletteRole::danger: return QStringLiteral("danger");
    case PaletteRole::success: return QStringLiteral("success");
    case PaletteRole::scrim: return QStringLiteral("scrim");
    }
    // Reached when the value is not one of the enumerators, for example after a cast from a stray
    // integer.
    return {};
}

QString paletteRoleText(PaletteRole role)
{
    return QStringLiteral("PaletteRole.") + paletteRoleName(role);
}

std::optional<PaletteRole> paletteRoleFromName(const QString &name)
{
    // Searching through paletteRoleName keeps the two directions in step without a second table.
    // The match is exact, so "Accent" finds nothing, and a role has to be in kPaletteRoles to be
    // found.
    for (PaletteRole role : kPaletteRoles) {
        if (paletteRoleName(role) == name)
            return role;
    }
    return std::nullopt;
}

// The colour is returned as a copy, and an unset optional role comes back empty, so callers must
// check before using the value. onAccent has no role and cannot be read this way.
std::optional<QColor> VelminaWebPalette::role(PaletteRole which) const
{
    switch (which) {
    case PaletteRole::accent: return accent;
    case PaletteRole::background: return background;
    case PaletteRole::surface: return surface;
    case PaletteRole::raised: return raised;
    case PaletteRole::sidebar: return sidebar;
    case PaletteRole::input: return input;
    case PaletteRole::text: return text;
    case PaletteRole::secondaryText: return secondaryText;
    case PaletteRole::mutedText: return mutedText;
    case PaletteRole::onPrimary: return onPrimary;
    case PaletteRole::border: return border;
    case PaletteRole::subtle: return subtle;
    case PaletteRole::hover: return hover;
    case PaletteRole::incoming: return incoming;
    case PaletteRole::incomingText: return incomingText;
    case PaletteRole::outgoing: return outgoing;
    case PaletteRole::outgoingText: return outgoingText;
    case PaletteRole::danger: return danger;
    case PaletteRole::success: return success;
    case PaletteRole::scrim: return scrim;
    }
    return std::nullopt;
}

bool VelminaWebPalette::operator==(const VelminaWebPalette &other) const
{
    // QColor equality compares specs as well; palettes compare by ARGB.
    auto same = [](const std::optional<QColor> &a, const std::optional<QColor> &b) {
        // Two absent colours are equal, and an absent one differs from any set one. The test of a
        // comes before the dereference, and by then b is known to be in the same state.
        return a.has_value() == b.has_value() && (!a || a->rgba() == b->rgba());
    };
    for (PaletteRole r : kPaletteRoles) {
        if (!same(role(r), other.role(r)))
            return false;
    }
    // Compared separately because no role covers it; without this line, palettes differing just in
    // onAccent would count as equal.
    return onAccent.rgba() == other.onAccent.rgba();
}

const VelminaWebPalette &VelminaWebPalette::light()
{
    // The values run in BaseColumn's order, from background to scrim. The scrim here is much
    // lighter than the 0x94 alpha, about 58%, of the other five palettes.
    static const VelminaWebPalette p = make({0xFFFBFCFE, 0xFFF0F3F7, 0xFFF0F3F7, 0xFFFFFFFF, 0xFFEFF4F8, 0xFF355B7B,
                                             0xFFFFFFFF, 0xFF162434, 0xFF4D6273, 0xFF606B75, 0xFFE3E9F0, 0xFFF0F3F7,
                                             0xFFE2EDF7, 0xFFECF3F8, 0xFFE1ECF5, 0xFFB93A32, 0x3D161E26});
    return p;
}

const VelminaWebPalette &VelminaWebPalette::dark()
{
    // The five palettes from here on share the same danger and scrim values, so a change to either
    // has to be repeated in each row.
    static const VelminaWebPalette p = make({0xFF232425, 0xFF282929, 0xFF2B2D2E, 0xFF363A3E, 0xFF2E3337, 0xFFA4BDD1,
                                             0xFF20282F, 0xFFEDF0F2, 0xFFB6BEC5, 0xFFA1ABB4, 0xFF464C51, 0xFF2D3134,
                                             0xFF34414B, 0xFF303C43, 0xFF34383B, 0xFFFFA39C, 0x940C1218});
    return p;
}

const VelminaWebPalette &VelminaWebPalette::neon()
{
    static const VelminaWebPalette p = make({0xFF1B1E21, 0xFF22262A, 0xFF282D32, 0xFF32383E, 0xFF252B30, 0xFFA6C3D9,
                                             0xFF1C2A35, 0xFFEDF2F6, 0xFFB7C3CC, 0xFF9FACB7, 0xFF404A53, 0xFF292F35,
                                             0xFF304454, 0xFF293C4A, 0xFF323B43, 0xFFFFA39C, 0x940C1218});
    return p;
}

const VelminaWebPalette &VelminaWebPalette::love()
{
    static const VelminaWebPalette p = make({0xFF29282A, 0xFF302F32, 0xFF363639, 0xFF414247, 0xFF323338, 0xFFB5C3D7,
                                             0xFF262B35, 0xFFF1F0F3, 0xFFC4C3CC, 0xFFADAFB9, 0xFF53555C, 0xFF37383D,
                                             0xFF414C5B, 0xFF3A4250, 0xFF404249, 0xFFFFA39C, 0x940C1218});
    return p;
}

const VelminaWebPalette &VelminaWebPalette::forest()
{
    static const VelminaWebPalette p = make({0xFF242A2B, 0xFF2B3233, 0xFF31393A, 0xFF3B4546, 0xFF2D3638, 0xFFA9C4CE,
                                             0xFF202F34, 0xFFEDF3F3, 0xFFBCC9CA, 0xFFA6B7B9, 0xFF4D5A5D, 0xFF323C3F,
                                             0xFF3A4F57, 0xFF34464D, 0xFF3A4648, 0xFFFFA39C, 0x940C1218});
    return p;
}

const VelminaWebPalette &VelminaWebPalette::sunset()
{
    static const VelminaWebPalette p = make({0xFF2C2B2C, 0xFF343234, 0xFF3B393C, 0xFF46454A, 0xFF36363C, 0xFFBBC7D7,
                                             0xFF292D35, 0xFFF3F1F3, 0xFFCBC7CE, 0xFFB4AFB9, 0xFF59585F, 0xFF3C3C41,
                                             0xFF465261, 0xFF3F4856, 0xFF45464D, 0xFFFFA39C, 0x940C1218});
    return p;
}

// The comparison is exact, so the key should already be normalised: "Neon" would end up at the
// light palette, as does any unknown key. That is also why "light" has no test of its own.
const VelminaWebPalette &VelminaWebPalette::forTheme(const QString &key)
{
    if (key == QLatin1String("neon"))
        return neon();
    if (key == QLatin1String("love"))
        return love();
    if (key == QLatin1String("forest"))
        return forest();
    if (key == QLatin1String("sunset"))
        return sunset();
    if (key == QLatin1String("dark"))
        return dark();
    return light();
}

const VelminaWebPalette *VelminaWebPalette::matching(const QColor &background)
{
    // The six backgrounds are all different, so at most one palette matches and the order does not
    // matter. The pointers lead to function statics and stay valid after the return.
    for (const VelminaWebPalette *p : {&light(), &dark(), &neon(), &love(), &forest(), &sunset()}) {
        // Alpha takes part in the comparison, so a see-through version of a base background
        // matches nothing. The null result then tells the caller that the background is not a base
        // one.
        if (p->background.rgba() == background.rgba())
            return p;
    }
    return nullptr;
}

} // namespace velmina
