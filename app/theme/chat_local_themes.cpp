/*
 * Turns a chat's theme id into a full theme, or into none where the chat keeps the app's own.
 * `forChatTheme` is the way in: it separates the user's picture from ids with a pattern wallpaper
 * and ids with just a base palette. Fixed tables give the base ids and the named presets, while
 * the catalog passed to the constructor supplies the wallpaper colours. Palettes made from those
 * colours are kept per id, so a second request for the same id skips the derivation.
 */
#include "theme/chat_local_themes.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"

namespace velmina {

namespace {

struct PresetRow {
    const char *key;
    const char *name;
    const char *base;
};

constexpr PresetRow kPresets[] = {
    {"loc_cyberpunk", "Неоновый киберпанк", "neon"}, {"loc_ocean", "Морской бриз", "neon"},
    {"loc_desert", "Закат в пустыне", "sunset"},     {"loc_space", "Тёмный космос", "dark"},
    {"loc_emerald", "Изумрудный лес", "forest"},     {"loc_sakura", "Розовая сакура", "love"},
    {"loc_matrix", "Матрица", "neon"},               {"loc_lavender", "Лавандовое поле", "love"},
    {"loc_gold", "Винтажное золото", "sunset"},      {"loc_bloodmoon", "Кровавая луна", "dark"},
    {"loc_aurora", "Северное сияние", "forest"},     {"loc_coffee", "Кофейный уют", "sunset"},
    {"loc_icecave", "Ледяная пещера", "light"},      {"loc_autumn", "Осенний листопад", "sunset"},
    {"loc_toxic", "Токсичный зелёный", "neon"},      {"loc_royal", "Королевский пурпур", "love"},
    {"loc_volcano", "Пепельный вулкан", "sunset"},   {"loc_beach", "Солнечный пляж", "light"},
    {"loc_midnight", "Полуночный блюз", "dark"},     {"loc_crystal", "Кристальный лёд", "light"},
};

// Ids that have a base but are not listed by `presets()`; their empty names are never read.
constexpr PresetRow kFurther[] = {
    {"love_hearts", "", "love"},
    {"custom_white", "", "light"},
    {"ambient_contacts", "", "light"},
};

} // namespace

// The catalog is kept by reference and must outlive this object.
ChatLocalThemes::ChatLocalThemes(const ChatWallpaperCatalog &catalog)
    : m_catalog(catalog)
{
}

const QList<ChatThemePreset> &ChatLocalThemes::presets()
{
    // The list is built on the first call, and the names stay in the language of that call.
    if (m_presets.isEmpty()) {
        for (const PresetRow &row : kPresets)
            m_presets.append({QString::fromLatin1(row.key), l10n::tr(QString::fromUtf8(row.name)),
                              QString::fromLatin1(row.base)});
    }
    return m_presets;
}

std::optional<QString> ChatLocalThemes::baseIdFor(const QString &id)
{
    for (const PresetRow &row : kPresets) {
        if (id == QLatin1String(row.key))
            return QString::fromLatin1(row.base);
    }
    for (const PresetRow &row : kFurther) {
        if (id == QLatin1String(row.key))
            return QString::fromLatin1(row.base);
    }
    return std::nullopt;
}

// Fills just the light or the dark half of the fields, as the spec says. A light spec needs at
// least three glow colours, since `p[2]` is read directly; a dark one needs at least one.
AppColorPalette ChatLocalThemes::wallpaperPalette(const ChatWallpaperSpec &spec, const ChatWallpaperBubbles &b,
                                                  const QString &chatThemeId)
{
    const QColor white(Qt::white);
    const QList<QColor> &p = spec.glowColors;
    AppColorPalette::Fields f;
    f.id = QStringLiteral("wallpaper_") + chatThemeId;
    f.name = chatThemeId;
    f.accent = b.accent;
    if (!spec.isDark) {
        // The tints move towards white: a red channel of 220 becomes about 220 + 0.62 × 35, or
        // 242, here.
        f.background = lerpColor(p[0], white, 0.62);
        f.surface = lerpColor(p[2], white, 0.45);
        f.incoming = b.incoming;
        f.outgoing = b.outgoing;
        f.lightExtra = {{PaletteRole::sidebar, lerpColor(p[0], white, 0.5)},
                        {PaletteRole::input, lerpColor(p[2], white, 0.7)},
                        {PaletteRole::outgoingText, b.outgoingText}};
    } else {
        // A dark wallpaper without its gradient falls back on its first
        // pattern colour for both ends.
        const std::array<QColor, 2> g = spec.baseColors.size() == 2
            ? std::array<QColor, 2>{spec.baseColors[0], spec.baseColors[1]}
            : std::array<QColor, 2>{p.value(0), p.value(0)};
        f.darkBackground = g[0];
        // Halfway along the gradient, with a 6 % tint of the first glow colour.
        f.darkSurface = lerpColor(lerpColor(g[0], g[1], 0.5), p[0], 0.06);
        f.darkIncoming = b.incoming;
        f.darkOutgoing = b.outgoing;
        f.darkExtra = {{PaletteRole::accent, b.accent},
                       {PaletteRole::sidebar, lerpColor(g[0], p[0], 0.1)},
                       {PaletteRole::input, lerpColor(g[0], white, 0.06)},
                       {PaletteRole::outgoingText, b.outgoingText}};
    }
    return AppColorPalette(std::move(f));
}

std::optional<VelminaTheme> ChatLocalThemes::forChatTheme(const std::optional<QString> &chatThemeId,
                                                          const AppColorPalette &appPalette,
                                                          const std::optional<QString> &currentFontKey,
                                                          const QStringList &fallbackFamilies)
{
    if (!chatThemeId || *chatThemeId == QLatin1String("chat_app_default"))
        return std::nullopt;
    const QString &id = *chatThemeId;
    // A leading brace marks the JSON form of an id. The type name is enough here, as the theme
    // does not depend on the picture's path.
    if (id.startsWith(QLatin1Char('{'))) {
        if (!id.contains(QLatin1String("custom_image")))
            return std::nullopt;
        // The image shows through every surface that uses the page colour.
        const VelminaWebPalette resolved = appPalette.resolveFor(VelminaWebPalette::dark());
        const QString font = currentFontKey ? currentFontKey->trimmed() : QString();
        ThemeInputs inputs = VelminaTheme::inputsFrom(resolved, font, fallbackFamilies);
        inputs.pageBackground = Qt::transparent;
        return VelminaTheme::buildTheme(inputs);
    }
    // This lookup is also a gate: an id without a base gets no theme, even if the catalog has a
    // pattern for it.
    const std::optional<QString> base = baseIdFor(id);
    if (!base)
        return std::nullopt;
    const std::optional<ChatWallpaperSpec> spec = m_catalog.patternFor(id);
    if (!spec)
        return VelminaTheme::build(*base, appPalette, std::nullopt, currentFontKey, fallbackFamilies);
    // Looked up before `emplace`, whose arguments would otherwise be derived on every call. The
    // key is the id alone, so the catalog has to give the same colours for an id throughout.
    auto it = m_palettes.find(id);
    if (it == m_palettes.end())
        it = m_palettes.emplace(id, wallpaperPalette(*spec, m_catalog.bubblesFor(*spec), id)).first;
    // The base follows `isDark`, not the table, because the palette has only that half filled in:
    // a patterned id listed with "neon" is still built on "dark" or "light".
    return VelminaTheme::build(spec->isDark ? QStringLiteral("dark") : QStringLiteral("light"), it->second, std::nullopt,
                               currentFontKey, fallbackFamilies);
}

} // namespace velmina
