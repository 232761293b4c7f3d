#pragma once

#include "theme/velmina_web_palette.h"
#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <memory>
#include <optional>

namespace velmina {

using RoleColors = QMap<PaletteRole, QColor>;

// The user's colour palette, applied over whichever base palette the theme
// key selects. A value: copies share one resolution cache, palettes built
// separately resolve separately.
class AppColorPalette {
public:
    struct Fields {
        QString id;
        QString name;
        QColor accent;
        std::optional<QColor> outgoing;
        std::optional<QColor> background;
        std::optional<QColor> surface;
        std::optional<QColor> incoming;
        std::optional<QColor> darkBackground;
        std::optional<QColor> darkSurface;
        std::optional<QColor> darkIncoming;
        std::optional<QColor> darkOutgoing;
        RoleColors lightExtra;
        RoleColors darkExtra;
    };

    explicit AppColorPalette(Fields fields);

    const QString &id() const { return m_fields.id; }
    const QString &name() const { return m_fields.name; }
    const QColor &accent() const { return m_fields.accent; }
    const Fields &fields() const { return m_fields; }

    // The five presets, names translated now.
    static QList<AppColorPalette> presets();
    static AppColorPalette classic();
    static AppColorPalette blue();
    // An empty custom palette with the accent ("custom", "Своя палитра").
    static AppColorPalette custom(const QColor &accent);

    // The stored text back into a palette; never fails (the blue preset for
    // anything it cannot read).
    static AppColorPalette decode(const QString &stored);

    Json toJson() const;
    // toJson plus "native": the theme colours resolved against each base.
    QString toSyncJson() const;

    // The outgoing bubble colour the palette sets for a light or dark base.
    std::optional<QColor> outgoingFor(bool darkBase) const;

    // The resolved palette over a base, computed once per base.
    VelminaWebPalette resolveFor(const VelminaWebPalette &base) const;

    bool operator==(const AppColorPalette &other) const;
    bool operator!=(const AppColorPalette &other) const { return !(*this == other); }
    size_t hashCode() const;

    static bool isCorePaletteRole(PaletteRole role);

    // The theme colour map of a resolved palette: "bgBody", "surface",
    // "primary", "onPrimary", "textMain", "textSec", "border" as hex forms.
    static Json toThemeJson(const VelminaWebPalette &palette);

private:
    VelminaWebPalette applyTo(const VelminaWebPalette &base) const;

    struct Cache;
    Fields m_fields;
    std::shared_ptr<Cache> m_cache;
};

} // namespace velmina
