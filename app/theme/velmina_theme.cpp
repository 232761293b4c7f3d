/*
 * Builds the whole look of the app from a small set of inputs. A theme key and a user palette are
 * resolved to one web palette, flattened into ThemeInputs, and expanded into the colour scheme,
 * text styles, component looks and semantic colours. The finished theme keeps its inputs, so an
 * animation mixes the inputs of two themes and expands them again instead of blending finished
 * themes. The remaining functions translate a theme or a background into what Qt's stock widgets
 * and the system bars take.
 */
#include "theme/velmina_theme.h"

#include "theme/color_utils.h"
#include "config/app_font_config.h"

#include <cmath>

namespace velmina {

namespace {

// The styles of one theme in its fonts, falling back last on its carried
// faces.
class Styles {
public:
    explicit Styles(const QStringList &fallbacks) : m_fallbacks(fallbacks) {}
    // The result is filled by position, and letter spacing and line height are both doubles, so
    // swapping them would still compile.
    TextStyle operator()(const QString &family, double size, int weight, const QColor &color,
                         double letterSpacing = 0, double lineHeight = 0) const
    {
        return TextStyle{familiesWithEmoji(family), size, weight, color, letterSpacing, lineHeight, m_fallbacks};
    }

private:
    // Held by reference to avoid copying the list, so a Styles object must not outlive the list it
    // was given. In buildTheme that is the inputs' own list, which outlives the local object.
    const QStringList &m_fallbacks;
};

// The toolkit's default type scale in the body family and main text colour;
// the large styles then take the heading family in bold.
TextTheme textThemeFor(const Styles &style, const QString &body, const QString &heading, const QColor &text)
{
    TextTheme t;
    // The last argument is the line height as a multiple of the font size, written as a quotient:
    // 64.0 / 57 gives size 57 a line of 64. The literals need the decimal point, as integer
    // division would yield 1.
    t.displayLarge = style(heading, 57, 700, text, -0.25, 64.0 / 57);
    t.displayMedium = style(heading, 45, 700, text, 0, 52.0 / 45);
    t.displaySmall = style(heading, 36, 700, text, 0, 44.0 / 36);
    t.headlineLarge = style(heading, 32, 700, text, 0, 40.0 / 32);
    t.headlineMedium = style(heading, 28, 700, text, 0, 36.0 / 28);
    t.headlineSmall = style(heading, 24, 700, text, 0, 32.0 / 24);
    t.titleLarge = style(heading, 22, 700, text, 0, 28.0 / 22);
    t.titleMedium = style(body, 16, 500, text, 0.15, 1.5);
    t.titleSmall = style(body, 14, 500, text, 0.1, 20.0 / 14);
    t.bodyLarge = style(body, 16, 400, text, 0.5, 1.5);
    t.bodyMedium = style(body, 14, 400, text, 0.25, 20.0 / 14);
    t.bodySmall = style(body, 12, 400, text, 0.4, 16.0 / 12);
    t.labelLarge = style(body, 14, 500, text, 0.1, 20.0 / 14);
    t.labelMedium = style(body, 12, 500, text, 0.5, 16.0 / 12);
    t.labelSmall = style(body, 11, 500, text, 0.5, 16.0 / 11);
    return t;
}

VelminaWebPalette lerpWeb(const VelminaWebPalette &a, const VelminaWebPalette &b, double t)
{
    // Starting from a copy of the nearer palette gives a value to the fields the loop below leaves
    // out, such as onPrimary and outgoingText, which may be set on one side and absent on the
    // other. At exactly 0.5 the copy is b.
    VelminaWebPalette w = t < 0.5 ? a : b; // optional roles switch halfway
    auto mix = [t](QColor VelminaWebPalette::*field, const VelminaWebPalette &x, const VelminaWebPalette &y) {
        return lerpColor(x.*field, y.*field, t);
    };
    // A plain colour field missing from this list would jump at the halfway point instead of
    // fading.
    for (QColor VelminaWebPalette::*field :
         {&VelminaWebPalette::background, &VelminaWebPalette::sidebar, &VelminaWebPalette::surface,
          &VelminaWebPalette::raised, &VelminaWebPalette::input, &VelminaWebPalette::accent,
          &VelminaWebPalette::onAccent, &VelminaWebPalette::text, &VelminaWebPalette::secondaryText,
          &VelminaWebPalette::mutedText, &VelminaWebPalette::border, &VelminaWebPalette::incoming,
          &VelminaWebPalette::outgoing, &VelminaWebPalette::subtle, &VelminaWebPalette::hover,
          &VelminaWebPalette::danger, &VelminaWebPalette::scrim})
        w.*field = mix(field, a, b);
    return w;
}

} // namespace

QString normalizeThemeMode(const QString &key)
{
    // The key is lower-cased but not trimmed: "Dark" becomes "dark", while a key with a stray
    // space falls through to "light".
    const QString lower = key.toLower();
    for (const char *id : kBasePaletteIds) {
        if (lower == QLatin1String(id))
            return lower;
    }
    return QStringLiteral("light");
}

ThemeInputs VelminaTheme::inputsFrom(const VelminaWebPalette &w, const QString &fontKey,
                                     const QStringList &fallbackFamilies)
{
    ThemeInputs in;
    in.pageBackground = w.background;
    in.surface = w.surface;
    in.textMain = w.text;
    in.textSec = w.secondaryText;
    in.accent = w.accent;
    in.border = w.border;
    in.sidebar = w.sidebar;
    in.incoming = w.incoming;
    in.outgoing = w.outgoing;
    // A text colour set in the palette wins; otherwise one is chosen for contrast with the
    // outgoing bubble.
    in.textOnOutgoing = w.outgoingText.value_or(readableTextOn(w.outgoing));
    // The whole palette travels along because buildTheme also reads roles without an input of
    // their own, such as danger, raised and scrim. Colours like the accent now exist twice, and
    // whoever edits the inputs by hand has to decide about both copies.
    in.web = w;
    in.fontKey = fontKey;
    in.fallbackFamilies = fallbackFamilies;
    return in;
}

VelminaTheme VelminaTheme::build(const QString &key, const AppColorPalette &colors,
                                 const std::optional<QString> &fontFamily, const std::optional<QString> &currentFontKey,
                                 const QStringList &fallbackFamilies)
{
    // Normalising has to come first, since forTheme compares case-sensitively and answers unknown
    // keys with the light palette.
    const QString normalized = normalizeThemeMode(key);
    const VelminaWebPalette resolved = colors.resolveFor(VelminaWebPalette::forTheme(normalized));
    // An absent font and a blank one are treated alike: a family of two spaces trims to nothing
    // and the current font key is tried next. If that is blank too, the empty string stands for
    // the default fonts.
    QString font = fontFamily ? fontFamily->trimmed() : QString();
    if (font.isEmpty())
        font = currentFontKey ? currentFontKey->trimmed() : QString();
    return buildTheme(inputsFrom(resolved, font, fallbackFamilies));
}

VelminaTheme VelminaTheme::buildTheme(const ThemeInputs &in)
{
    const VelminaWebPalette &w = in.web;
    VelminaTheme theme;
    // lerp works from this copy, so a theme without it could not be animated.
    theme.inputs = in;

    // Fonts.
    const std::optional<QString> key = in.fontKey.isEmpty() ? std::nullopt : std::optional<QString>(in.fontKey);
    theme.bodyFamily = AppFontConfig::familyFor(key);
    theme.headingFamily = AppFontConfig::headingFamilyFor(key);
    // These refer to strings inside the local theme, which must keep their values until the last
    // style is made.
    const QString &body = theme.bodyFamily;
    const QString &heading = theme.headingFamily;

    // Brightness and derived colours.
    const bool dark = !(relativeLuminance(in.pageBackground) > 0.4) || in.pageBackground.alpha() == 0;
    // The test is written as "not above 0.4", so a luminance of exactly 0.4 counts as dark. A
    // fully transparent page is dark whatever its colour channels hold.
    theme.dark = dark;
    const QColor onPrimary = w.onPrimary.value_or(readableTextOn(in.accent));
    const QColor onError = readableTextOn(w.danger);
    // The accent is laid over the surface here, at 24% in dark themes and 14% in light ones, so
    // that users of this slot get the finished mix and need not blend it themselves.
    const QColor secondaryContainer = alphaBlend(withOpacity(in.accent, dark ? 0.24 : 0.14), in.surface);

    ColorScheme &s = theme.scheme;
    s.dark = dark;
    // Many toolkit slots share one input, as the palette has fewer roles than the scheme.
    // Separating two of them means breaking a chain like this one.
    s.primary = s.secondary = s.tertiary = s.inversePrimary = s.surfaceTint = in.accent;
    s.onPrimary = s.onSecondary = s.onTertiary = onPrimary;
    s.error = w.danger;
    s.onError = onError;
    s.surface = s.surfaceContainerLow = s.surfaceContainer = in.surface;
    s.onSurface = s.onContainer = s.inverseSurface = in.textMain;
    s.primaryContainer = s.tertiaryContainer = s.fixed = w.subtle;
    s.secondaryContainer = secondaryContainer;
    s.surfaceDim = s.surfaceContainerLowest = s.onInverseSurface = in.pageBackground;
    s.surfaceBright = s.surfaceContainerHigh = s.surfaceContainerHighest = w.raised;
    s.onSurfaceVariant = in.textSec;
    s.outline = s.outlineVariant = in.border;

    theme.scaffoldBackground = in.pageBackground;
    const Styles style(in.fallbackFamilies);
    theme.textTheme = textThemeFor(style, body, heading, in.textMain);

    // Measures not assigned below, such as the input's padding and the slider's track height, keep
    // the defaults from their declarations.
    ComponentThemes &c = theme.components;
    c.icon.size = 24;
    c.icon.color = withOpacity(in.textMain, 0.9);
    c.icons.back = VelminaIcons::back();
    c.icons.close = VelminaIcons::close();
    c.icons.drawer = VelminaIcons::drawer();

    c.appBar.background = in.pageBackground;
    c.appBar.foreground = in.textMain;
    c.appBar.title = style(heading, 20, 700, in.textMain, 0, 1.2);
    c.appBar.centerTitle = false;
    c.appBar.lightSystemIcons = dark;

    c.card.color = in.surface;
    c.card.radius = 18;

    c.input.fill = w.input;
    c.input.focusedBorder = in.accent;
    c.input.label = style(body, 15, 400, in.textSec);
    c.input.floatingLabel = style(body, 15, 600, in.accent);
    c.input.hint = style(body, 15, 400, in.textSec);

    // The values follow ButtonStyle's field order: background, foreground, radius, padding,
    // minimum size, text. A default QSizeF holds -1 by -1, not zero, so it is an invalid size and
    // sets no minimum.
    c.filledButton = {in.accent, onPrimary, 16, QMarginsF(20, 14, 20, 14), QSizeF(), style(body, 16, 600, onPrimary)};
    c.raisedButton = {in.accent, onPrimary, 16, QMarginsF(16, 0, 16, 0), QSizeF(44, 48), style(body, 16, 500, onPrimary)};
    c.outlinedButton = {Qt::transparent, in.accent, 16, QMarginsF(16, 0, 16, 0), QSizeF(), style(body, 16, 500, in.accent)};
    c.textButton = {Qt::transparent, in.accent, 16, QMarginsF(12, 8, 12, 8), QSizeF(), style(body, 16, 600, in.accent)};

    c.dialog.background = w.raised;
    c.dialog.barrier = w.scrim;
    c.dialog.radius = 24;
    c.dialog.title = style(heading, 20, 700, in.textMain, 0, 1.2);
    c.dialog.content = style(body, 14, 400, in.textSec, 0, 1.35);

    c.bottomSheet.background = w.raised;
    c.bottomSheet.barrier = w.scrim;
    c.bottomSheet.dragHandle = in.textSec;

    c.popupMenu.background = w.raised;
    c.menu.background = w.raised;

    c.slider.activeTrack = c.slider.thumb = in.accent;
    c.slider.inactiveTrack = in.border;
    c.slider.overlay = withOpacity(in.accent, 0.1);

    c.chip.background = in.surface;
    c.chip.selected = withOpacity(in.accent, 0.14);
    c.chip.padding = QMarginsF(10, 7, 10, 7);
    c.chip.label = style(body, 13, 600, in.textMain);

    c.progress.color = in.accent;
    c.progress.linearTrack = in.border;
    c.divider.color = in.border;

    // The bar has to stand out from the page. A dark theme lightens its surface by 12% towards
    // white; a light theme inverts, taking the main text colour as background and a readable
    // colour on top.
    c.snackBar.background = dark ? lerpColor(in.surface, Qt::white, 0.12) : in.textMain;
    c.snackBar.foreground = dark ? in.textMain : readableTextOn(in.textMain);
    // Reads the foreground just chosen, so it must follow that assignment.
    c.snackBar.text = style(body, 14, 400, c.snackBar.foreground);

    c.listTile.iconColor = c.listTile.textColor = in.textMain;
    c.listTile.title = style(body, 16, 600, in.textMain);
    c.listTile.subtitle = style(body, 13, 400, in.textSec);

    c.hover = w.hover;

    // The named colours come from the inputs, not from the palette beside them, so bgBody can be
    // transparent for a chat image while webPalette still holds an opaque background.
    VelminaColors &colors = theme.colors;
    colors.webPalette = w;
    colors.bgBody = in.pageBackground;
    colors.surface = in.surface;
    colors.textMain = in.textMain;
    colors.textSec = in.textSec;
    colors.accent = in.accent;
    colors.msgIn = in.incoming;
    colors.msgOut = in.outgoing;
    colors.textMsgOut = in.textOnOutgoing;
    colors.border = in.border;
    colors.bgSidebar = in.sidebar;
    return theme;
}

VelminaTheme VelminaTheme::lerp(const VelminaTheme &a, const VelminaTheme &b, double t)
{
    // At or beyond either end the finished theme is returned as it is, so an overshooting t of 1.2
    // gives b and no colour is extrapolated.
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const ThemeInputs &x = a.inputs, &y = b.inputs;
    ThemeInputs in;
    in.pageBackground = lerpColor(x.pageBackground, y.pageBackground, t);
    in.surface = lerpColor(x.surface, y.surface, t);
    in.textMain = lerpColor(x.textMain, y.textMain, t);
    in.textSec = lerpColor(x.textSec, y.textSec, t);
    in.accent = lerpColor(x.accent, y.accent, t);
    in.border = lerpColor(x.border, y.border, t);
    in.sidebar = lerpColor(x.sidebar, y.sidebar, t);
    in.incoming = lerpColor(x.incoming, y.incoming, t);
    in.outgoing = lerpColor(x.outgoing, y.outgoing, t);
    in.textOnOutgoing = lerpColor(x.textOnOutgoing, y.textOnOutgoing, t);
    in.web = lerpWeb(x.web, y.web, t);
    // Fonts cannot be mixed, so they switch at the same halfway point as the optional roles in
    // lerpWeb.
    in.fontKey = t < 0.5 ? x.fontKey : y.fontKey;
    in.fallbackFamilies = t < 0.5 ? x.fallbackFamilies : y.fallbackFamilies;
    // Derived values are worked out afresh from the mixed inputs. The dark flag therefore flips
    // when the mixed page background crosses the luminance limit, which need not happen at t =
    // 0.5.
    return buildTheme(in);
}

QPalette VelminaTheme::palette() const
{
    const VelminaColors &c = colors;
    QPalette p;
    // The three groups get identical colours first; the loop at the end then mutes the disabled
    // text roles. Run the other way round, this loop would overwrite the muted colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, c.textMain);
        p.setColor(group, QPalette::Base, c.input());
        p.setColor(group, QPalette::AlternateBase, c.surface);
        p.setColor(group, QPalette::Text, c.textMain);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.textMain);
        p.setColor(group, QPalette::Highlight, c.accent);
        // Highlight is the accent, so its text takes the colour meant to lie on the accent.
        p.setColor(group, QPalette::HighlightedText, scheme.onPrimary);
        p.setColor(group, QPalette::PlaceholderText, c.textSec);
        p.setColor(group, QPalette::ToolTipBase, c.raised());
        p.setColor(group, QPalette::ToolTipText, c.textMain);
        p.setColor(group, QPalette::Link, c.accent);
        p.setColor(group, QPalette::LinkVisited, c.accent);
        p.setColor(group, QPalette::BrightText, c.danger());
        p.setColor(group, QPalette::Light, c.raised());
        p.setColor(group, QPalette::Midlight, c.surface);
        p.setColor(group, QPalette::Mid, c.border);
        p.setColor(group, QPalette::Dark, c.border);
        p.setColor(group, QPalette::Shadow, c.scrim());
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.mutedText());
    return p;
}

QFont VelminaTheme::bodyFont(double scale) const
{
    return textTheme.bodyMedium.font(scale);
}

const VelminaTheme &VelminaTheme::standard()
{
    // Built on the first call and kept until the program ends, so the reference may be held. No
    // font key or fallback families are passed, so it uses the default fonts and an empty fallback
    // list.
    static const VelminaTheme theme = build(QStringLiteral("light"), AppColorPalette::classic());
    return theme;
}

bool isEstimatedDark(const QColor &color)
{
    // Since the square root of 0.15 is about 0.387, the limit lies near a luminance of 0.337: 0.33
    // gives 0.1444 and is dark, 0.34 gives 0.1521 and is not. This is stricter than the 0.4 in
    // buildTheme, so a page at 0.37 has a dark theme yet is not dark here.
    const double v = relativeLuminance(color) + 0.05;
    return v * v <= 0.15;
}

SystemBarStyle overlayStyleFor(const QColor &background, const QColor &navigationBar)
{
    SystemBarStyle style;
    style.statusBarColor = Qt::transparent;
    // The status bar itself is transparent, so the screen's background behind it decides; the
    // navigation bar is judged by its own colour.
    style.statusBarDarkBackground = isEstimatedDark(background);
    style.navigationBarColor = navigationBar;
    style.navigationBarDividerColor = Qt::transparent;
    style.navigationBarIconsLight = isEstimatedDark(navigationBar);
    return style;
}

} // namespace velmina
