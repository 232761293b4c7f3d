#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <array>
#include <optional>

namespace velmina {

// The roles a palette can set, in the order they are listed and stored.
enum class PaletteRole {
    accent,
    background,
    surface,
    raised,
    sidebar,
    input,
    text,
    secondaryText,
    mutedText,
    onPrimary,
    border,
    subtle,
    hover,
    incoming,
    incomingText,
    outgoing,
    outgoingText,
    danger,
    success,
    scrim,
};

inline constexpr std::array<PaletteRole, 20> kPaletteRoles = {
    PaletteRole::accent, PaletteRole::background, PaletteRole::surface, PaletteRole::raised,
    PaletteRole::sidebar, PaletteRole::input, PaletteRole::text, PaletteRole::secondaryText,
    PaletteRole::mutedText, PaletteRole::onPrimary, PaletteRole::border, PaletteRole::subtle,
    PaletteRole::hover, PaletteRole::incoming, PaletteRole::incomingText, PaletteRole::outgoing,
    PaletteRole::outgoingText, PaletteRole::danger, PaletteRole::success, PaletteRole::scrim,
};

// The bare name used in stored maps ("raised", "mutedText").
QString paletteRoleName(PaletteRole role);
// "PaletteRole." and the name.
QString paletteRoleText(PaletteRole role);
std::optional<PaletteRole> paletteRoleFromName(const QString &name);

// A complete base palette: one colour per role plus the text colour on the
// accent; four roles are optional.
struct VelminaWebPalette {
    QColor background;
    QColor sidebar;
    QColor surface;
    QColor raised;
    QColor input;
    QColor accent;
    QColor onAccent;
    QColor text;
    QColor secondaryText;
    QColor mutedText;
    QColor border;
    QColor incoming;
    QColor outgoing;
    QColor subtle;
    QColor hover;
    QColor danger;
    QColor scrim;
    std::optional<QColor> incomingText;
    std::optional<QColor> outgoingText;
    std::optional<QColor> onPrimary;
    std::optional<QColor> success;

    // The colour of a role; absent for an optional role the palette lacks.
    std::optional<QColor> role(PaletteRole role) const;

    bool operator==(const VelminaWebPalette &other) const;

    // The six built-in bases.
    static const VelminaWebPalette &light();
    static const VelminaWebPalette &dark();
    static const VelminaWebPalette &neon();
    static const VelminaWebPalette &love();
    static const VelminaWebPalette &forest();
    static const VelminaWebPalette &sunset();

    // "dark", "neon", "love", "forest", "sunset" (exact, case-sensitive)
    // give that base; every other key gives light.
    static const VelminaWebPalette &forTheme(const QString &key);
    // The first base (light, dark, neon, love, forest, sunset order) whose
    // background equals the colour in all four channels.
    static const VelminaWebPalette *matching(const QColor &background);
};

// The theme keys that name a base palette, in their fixed order.
inline constexpr std::array<const char *, 6> kBasePaletteIds = {"light", "dark", "neon", "love", "forest", "sunset"};

} // namespace velmina
