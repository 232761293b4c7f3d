#pragma once

#include "theme/app_color_palette.h"
#include "theme/text_style.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "utils/clock.h"

#include <QtCore/QMarginsF>
#include <QtCore/QSizeF>
#include <QtGui/QPalette>
#include <optional>

namespace velmina {

// The theme keys: one of the six base palette ids, "light" for "system" and
// every other key (lower-cased first).
QString normalizeThemeMode(const QString &key);

// Durations and sizes the shared views animate and lay out with.
namespace Motion {
inline constexpr Duration themeChange = std::chrono::milliseconds(200);
inline constexpr Duration pageForward = std::chrono::milliseconds(280);
inline constexpr Duration pageReverse = std::chrono::milliseconds(240);
inline constexpr Duration sheetForward = std::chrono::milliseconds(220);
inline constexpr Duration sheetReverse = std::chrono::milliseconds(160);
inline constexpr Duration dialogForward = std::chrono::milliseconds(150);
inline constexpr Duration dialogReverse = std::chrono::milliseconds(120);
inline constexpr Duration snackForward = std::chrono::milliseconds(250);
inline constexpr Duration snackShown = std::chrono::seconds(4);
inline constexpr Duration buttonState = std::chrono::milliseconds(120);
} // namespace Motion

// The toolkit colour slots, filled from the resolved palette.
struct ColorScheme {
    bool dark = false;
    QColor primary, secondary, tertiary, inversePrimary, surfaceTint;
    QColor onPrimary, onSecondary, onTertiary;
    QColor error, onError;
    QColor surface, surfaceContainerLow, surfaceContainer;
    QColor onSurface, onContainer, inverseSurface; // onContainer: every on-container and on-fixed colour
    QColor primaryContainer, tertiaryContainer, fixed; // fixed: every primary, secondary, tertiary (dim) fixed colour
    QColor secondaryContainer;
    QColor surfaceDim, surfaceContainerLowest, onInverseSurface;
    QColor surfaceBright, surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline, outlineVariant;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

struct ButtonStyle {
    QColor background; // transparent for outlined and text buttons
    QColor foreground;
    double radius = 16;
    QMarginsF padding;
    QSizeF minimumSize;
    TextStyle text;
};

// The look of every kind of control, in one typed place.
struct ComponentThemes {
    struct { double size = 24; QColor color; } icon;
    struct { VelminaIcon back, close, drawer; } icons;
    struct { QColor background, foreground; TextStyle title; bool centerTitle = false; bool lightSystemIcons = false; } appBar;
    struct { QColor color; double radius = 18; } card;
    struct {
        QColor fill, focusedBorder;
        double padding = 14, radius = 16, focusedBorderWidth = 2;
        TextStyle label, floatingLabel, hint;
    } input;
    ButtonStyle filledButton, raisedButton, outlinedButton, textButton;
    struct { QColor background, barrier; double radius = 24; TextStyle title, content; } dialog;
    struct { QColor background, barrier, dragHandle; double topRadius = 24; } bottomSheet;
    struct { QColor background; double radius = 20; } popupMenu;
    struct { QColor background; double radius = 18; } menu;
    struct {
        double trackHeight = 4, thumbRadius = 9, elevation = 1, pressedElevation = 6;
        QColor activeTrack, inactiveTrack, thumb, overlay;
    } slider;
    struct { QColor background, selected; QMarginsF padding; double radius = 14; TextStyle label; } chip;
    struct { QColor color, linearTrack; } progress;
    struct { QColor color; double space = 1, thickness = 1; } divider;
    struct {
        QColor background, foreground;
        TextStyle text;
        double radius = 16, elevation = 4;
        QMarginsF inset{14, 5, 14, 12};
    } snackBar;
    struct {
        double radius = 10, titleGap = 12, minVerticalPadding = 12, minLeadingWidth = 24;
        QColor iconColor, textColor;
        TextStyle title, subtitle;
        QMarginsF padding{16, 4, 16, 4};
    } listTile;
    QColor hover;
};

// What a theme is built from: the colours taken from the resolved palette
// and the font key. Theme changes animate by interpolating these.
struct ThemeInputs {
    QColor pageBackground, surface, textMain, textSec, accent, border, sidebar, incoming, outgoing, textOnOutgoing;
    VelminaWebPalette web;
    QString fontKey; // trimmed; empty for the default fonts
    QStringList fallbackFamilies; // the program's own faces, every style's last
};

// The whole look of the app for one key and palette: colour scheme, fonts,
// text styles, component looks and the semantic colours screens read.
struct VelminaTheme {
    ThemeInputs inputs;
    bool dark = false;
    QString bodyFamily;
    QString headingFamily;
    ColorScheme scheme;
    TextTheme textTheme;
    ComponentThemes components;
    QColor scaffoldBackground;
    VelminaColors colors;

    // The theme for a key over a user palette. The font is `fontFamily` when
    // not blank, else `currentFontKey`, else the default fonts; every text
    // style falls back last on `fallbackFamilies` (the fonts the program
    // carries, `CarriedFonts`).
    static VelminaTheme build(const QString &key, const AppColorPalette &colors,
                              const std::optional<QString> &fontFamily = std::nullopt,
                              const std::optional<QString> &currentFontKey = std::nullopt,
                              const QStringList &fallbackFamilies = {});
    // The theme from already chosen colours (chat themes with a custom image
    // use a transparent page background this way).
    static VelminaTheme buildTheme(const ThemeInputs &inputs);
    // The inputs that `build` derives from a resolved palette.
    static ThemeInputs inputsFrom(const VelminaWebPalette &resolved, const QString &fontKey,
                                  const QStringList &fallbackFamilies = {});

    // Interpolates the colour inputs and builds the theme between the two.
    static VelminaTheme lerp(const VelminaTheme &a, const VelminaTheme &b, double t);

    // A QPalette for the stock widgets (labels, line edits, scroll bars).
    QPalette palette() const;
    // The body font at the given text scale.
    QFont bodyFont(double scale = 1.0) const;

    // The light theme over the classic palette: what a widget outside any
    // theme scope paints with.
    static const VelminaTheme &standard();
};

// The system bars' style for a screen's background.
struct SystemBarStyle {
    QColor statusBarColor; // always transparent
    bool statusBarDarkBackground = false; // icons light
    QColor navigationBarColor;
    QColor navigationBarDividerColor; // always transparent
    bool navigationBarIconsLight = false;
};
SystemBarStyle overlayStyleFor(const QColor &background, const QColor &navigationBar);
// (luminance + 0.05)² at most 0.15.
bool isEstimatedDark(const QColor &color);

} // namespace velmina
