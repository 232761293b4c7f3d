#pragma once

#include "theme/velmina_web_palette.h"

#include <QtGui/QColor>
#include <optional>

class QWidget;

namespace velmina {

// The semantic colour set every screen paints from. The theme always sets
// the web palette; sets without one find their base by the page colour, and
// each role getter falls back on the ten plain colours.
struct VelminaColors {
    std::optional<VelminaWebPalette> webPalette;
    QColor bgBody;
    QColor surface;
    QColor textMain;
    QColor textSec;
    QColor accent;
    QColor msgIn;
    QColor msgOut;
    QColor textMsgOut;
    QColor border;
    QColor bgSidebar;

    // The constant light set used where no theme carries one.
    static const VelminaColors &fallback();
    // The colours of the nearest theme scope above the widget; the fallback
    // set when there is none. Never absent.
    static const VelminaColors &of(const QWidget *widget);

    // The web palette, else the base palette whose background is bgBody.
    std::optional<VelminaWebPalette> web() const;

    QColor raised() const;
    QColor sidebar() const;
    QColor input() const;
    QColor mutedText() const;
    QColor onPrimary() const;
    QColor danger() const;
    QColor success() const;
    QColor subtle() const;
    QColor scrim() const;
    QColor incomingText() const;

    // A copy in which only the five bubble and text colours may change.
    struct BubbleOverrides {
        std::optional<QColor> msgIn{};
        std::optional<QColor> msgOut{};
        std::optional<QColor> textMain{};
        std::optional<QColor> textMsgOut{};
        std::optional<QColor> textSec{};
    };
    VelminaColors copyWith(const BubbleOverrides &overrides) const;

    // Per-channel interpolation of the ten colours; the web palette switches
    // to the other set's at t >= 0.5.
    VelminaColors lerp(const VelminaColors &other, double t) const;

private:
    std::optional<QColor> webRole(PaletteRole role) const;
};

} // namespace velmina
