/*
 * Turns a small set of chosen colours into a full interface palette and converts that choice to
 * and from stored JSON. Decoding yields either a built-in preset or a custom palette with optional
 * overrides. Resolving lays the choice over a base theme: explicit overrides win, missing roles
 * are mixed from the accent and the base, and most results are then adjusted for tone or contrast.
 * Resolved palettes are cached per base, while equality and hashing work on the JSON form, so the
 * fields written there decide what counts as the same palette.
 */
#include "theme/app_color_palette.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"

#include <QtCore/QHash>
#include <utility>
#include <vector>

namespace velmina {

// Pairs of a base palette and the result of applyTo for it, searched from the front. Entries are
// not dropped when the fields change, so the fields must be final before the first resolveFor.
struct AppColorPalette::Cache {
    std::vector<std::pair<VelminaWebPalette, VelminaWebPalette>> resolved;
};

namespace {

AppColorPalette preset(const char *id, const char *russianName, QRgb accent)
{
    AppColorPalette::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = l10n::tr(QString::fromUtf8(russianName));
    f.accent = QColor::fromRgba(accent);
    return AppColorPalette(std::move(f));
}

// Which roles a stored override map may carry: the fifteen non-core roles,
// and in the dark map also an accent of its own.
bool storableIn(PaletteRole role, bool darkMap)
{
    if (role == PaletteRole::accent)
        return darkMap;
    return !AppColorPalette::isCorePaletteRole(role);
}

std::optional<QColor> readColor(const Json &object, std::string_view key)
{
    const Json *value = field(object, key);
    if (!value)
        return std::nullopt;
    return colorFromHex(textForm(*value));
}

// Starts from the known roles rather than from the stored members, so unknown names and core roles
// are ignored. A missing or non-object value gives an empty map, and a role without a readable
// colour is left out.
RoleColors readExtra(const Json &object, std::string_view key, bool darkMap)
{
    RoleColors map;
    const Json *value = field(object, key);
    if (!value || !value->is_object())
        return map;
    for (PaletteRole role : kPaletteRoles) {
        if (!storableIn(role, darkMap))
            continue;
        if (auto color = readColor(*value, toStd(paletteRoleName(role))))
            map.insert(role, *color);
    }
    return map;
}

// Walks the roles in the fixed order of kPaletteRoles, so equal maps give equal text whatever
// their own iteration order; operator== and hashCode depend on that.
Json extraJson(const RoleColors &map)
{
    Json out = Json::object();
    for (PaletteRole role : kPaletteRoles) {
        if (map.contains(role))
            out[toStd(paletteRoleName(role))] = toStd(colorToHex(map.value(role)));
    }
    return out;
}

std::optional<QColor> extra(const RoleColors &map, PaletteRole role)
{
    auto it = map.constFind(role);
    return it == map.cend() ? std::nullopt : std::optional<QColor>(*it);
}

} // namespace

AppColorPalette::AppColorPalette(Fields fields)
    : m_fields(std::move(fields))
    , m_cache(std::make_shared<Cache>())
{
}

// These five have fields of their own instead of entries in the extra maps; the dark accent is the
// exception and is kept in darkExtra.
bool AppColorPalette::isCorePaletteRole(PaletteRole role)
{
    return role == PaletteRole::accent || role == PaletteRole::background || role == PaletteRole::surface
        || role == PaletteRole::incoming || role == PaletteRole::outgoing;
}

QList<AppColorPalette> AppColorPalette::presets()
{
    return {
        preset("blue", "Синий", 0xFF2862A0),
        preset("classic", "Velmina", 0xFF486986),
        preset("violet", "Фиолетовый", 0xFF7650C7),
        preset("green", "Зелёный", 0xFF237A57),
        preset("coral", "Коралловый", 0xFFC34838),
    };
}

// Repeats the values of its row in presets, as blue does; both places must change together, or
// decode would return a different palette for the same id.
AppColorPalette AppColorPalette::classic()
{
    return preset("classic", "Velmina", 0xFF486986);
}

AppColorPalette AppColorPalette::blue()
{
    return preset("blue", "Синий", 0xFF2862A0);
}

AppColorPalette AppColorPalette::custom(const QColor &accent)
{
    Fields f;
    f.id = QStringLiteral("custom");
    f.name = l10n::tr(QStringLiteral("Своя палитра"));
    f.accent = accent;
    return AppColorPalette(std::move(f));
}

// A preset key wins at once and the other stored members are ignored, so a stored "green" takes
// its accent from the program, not from the text. Broken JSON, an unknown key, or "custom" without
// a readable accent all give blue.
AppColorPalette AppColorPalette::decode(const QString &stored)
{
    const std::optional<Json> parsed = parseJson(toStd(stored));
    if (!parsed || !parsed->is_object())
        return blue();
    const Json &object = *parsed;
    const Json *keyValue = field(object, "key");
    const QString key = keyValue ? textForm(*keyValue) : QString();
    for (const AppColorPalette &p : presets()) {
        if (p.id() == key)
            return p;
    }
    const std::optional<QColor> accent = readColor(object, "accent");
    if (key != QLatin1String("custom") || !accent)
        return blue();
    // The fields are filled in after construction, which works because nothing has been resolved
    // yet and the cache is still empty.
    AppColorPalette palette = custom(*accent);
    Fields &f = palette.m_fields;
    f.outgoing = readColor(object, "outgoing");
    f.background = readColor(object, "background");
    f.surface = readColor(object, "surface");
    f.incoming = readColor(object, "incoming");
    f.darkBackground = readColor(object, "darkBackground");
    f.darkSurface = readColor(object, "darkSurface");
    f.darkIncoming = readColor(object, "darkIncoming");
    f.darkOutgoing = readColor(object, "darkOutgoing");
    f.lightExtra = readExtra(object, "lightExtra", false);
    f.darkExtra = readExtra(object, "darkExtra", true);
    return palette;
}

// Optional colours and empty extra maps are left out rather than written as null, so decode reads
// them back as unset. The display name is not written; it is set again from the id.
Json AppColorPalette::toJson() const
{
    Json out = Json::object();
    out["key"] = toStd(m_fields.id);
    out["accent"] = toStd(colorToHex(m_fields.accent));
    if (!m_fields.lightExtra.isEmpty())
        out["lightExtra"] = extraJson(m_fields.lightExtra);
    if (!m_fields.darkExtra.isEmpty())
        out["darkExtra"] = extraJson(m_fields.darkExtra);
    auto put = [&out](const char *key, const std::optional<QColor> &color) {
        if (color)
            out[key] = toStd(colorToHex(*color));
    };
    put("outgoing", m_fields.outgoing);
    put("background", m_fields.background);
    put("surface", m_fields.surface);
    put("incoming", m_fields.incoming);
    put("darkBackground", m_fields.darkBackground);
    put("darkSurface", m_fields.darkSurface);
    put("darkIncoming", m_fields.darkIncoming);
    put("darkOutgoing", m_fields.darkOutgoing);
    return out;
}

// Adds the finished colours for each base theme under "native", for a reader that does not resolve
// palettes itself. decode does not look at that member.
QString AppColorPalette::toSyncJson() const
{
    Json out = toJson();
    Json native = Json::object();
    for (const char *id : kBasePaletteIds)
        native[id] = toThemeJson(resolveFor(VelminaWebPalette::forTheme(QString::fromLatin1(id))));
    out["native"] = std::move(native);
    return toQString(dumpJson(out));
}

Json AppColorPalette::toThemeJson(const VelminaWebPalette &p)
{
    Json out = Json::object();
    out["bgBody"] = toStd(colorToHex(p.background));
    out["surface"] = toStd(colorToHex(p.surface));
    out["primary"] = toStd(colorToHex(p.accent));
    // onPrimary is set only when an override exists; otherwise a readable colour is picked from
    // the accent.
    out["onPrimary"] = toStd(colorToHex(p.onPrimary.value_or(readableTextOn(p.accent))));
    out["textMain"] = toStd(colorToHex(p.text));
    out["textSec"] = toStd(colorToHex(p.secondaryText));
    out["border"] = toStd(colorToHex(p.border));
    return out;
}

// A dark base without its own outgoing colour falls back to the general one. Dark background,
// surface and incoming have no such fallback: applyTo derives them from the accent instead.
std::optional<QColor> AppColorPalette::outgoingFor(bool darkBase) const
{
    if (darkBase && m_fields.darkOutgoing)
        return m_fields.darkOutgoing;
    return m_fields.outgoing;
}

// Compares the written form, so the translated name and the cache do not count.
bool AppColorPalette::operator==(const AppColorPalette &other) const
{
    return dumpJson(toJson()) == dumpJson(other.toJson());
}

size_t AppColorPalette::hashCode() const
{
    return qHash(QByteArray::fromStdString(dumpJson(toJson())));
}

VelminaWebPalette AppColorPalette::resolveFor(const VelminaWebPalette &base) const
{
    for (const auto &[key, value] : m_cache->resolved) {
        if (key == base)
            return value;
    }
    VelminaWebPalette result = applyTo(base);
    m_cache->resolved.emplace_back(base, result);
    return result;
}

VelminaWebPalette AppColorPalette::applyTo(const VelminaWebPalette &base) const
{
    // The classic preset hands the base back untouched, with no tone or contrast adjustment.
    if (m_fields.id == QLatin1String("classic"))
        return base;
    const QColor white(Qt::white);
    // The base background alone decides which set of overrides and which mixing strengths apply,
    // not the name of the theme.
    const bool dark = relativeLuminance(base.background) < 0.4;
    const RoleColors &m = dark ? m_fields.darkExtra : m_fields.lightExtra;
    const QColor a0 = dark ? extra(m_fields.darkExtra, PaletteRole::accent).value_or(m_fields.accent) : m_fields.accent;
    auto over = [](const QColor &color, double opacity, const QColor &below) {
        return alphaBlend(withOpacity(color, opacity), below);
    };
    auto tone = [dark](const QColor &c) { return clampSurfaceTone(c, dark); };

    VelminaWebPalette w;
    // Background and surface come first because later roles are mixed from them. On a dark base
    // without darkSurface, for example, the accent is laid at 0.13 over the base surface, even
    // when a light surface is set.
    const QColor bg = tone((dark ? m_fields.darkBackground : m_fields.background)
                               .value_or(over(a0, dark ? 0.095 : 0.08, base.background)));
    const QColor sf = tone((dark ? m_fields.darkSurface : m_fields.surface)
                               .value_or(over(a0, dark ? 0.13 : 0.12, base.surface)));
    w.background = bg;
    w.surface = sf;
    w.raised = tone(extra(m, PaletteRole::raised)
                        .value_or(over(a0, dark ? 0.1 : 0.055, lerpColor(sf, white, dark ? 0.055 : 0.45))));
    w.sidebar = tone(extra(m, PaletteRole::sidebar).value_or(over(a0, dark ? 0.07 : 0.045, sf)));
    w.input = tone(extra(m, PaletteRole::input).value_or(over(a0, 0.045, lerpColor(bg, sf, 0.6))));

    // Text, accent, danger and success colours are checked against all five of these, so they have
    // to be final by now. The message bubbles are not in the list.
    const std::vector<QColor> backgrounds = {bg, sf, w.raised, w.input, w.sidebar};
    w.text = ensureContrast(extra(m, PaletteRole::text).value_or(base.text), backgrounds);
    w.secondaryText = ensureContrast(extra(m, PaletteRole::secondaryText).value_or(over(w.text, 0.68, bg)), backgrounds);
    w.accent = ensureContrast(a0, backgrounds);
    w.mutedText = ensureContrast(extra(m, PaletteRole::mutedText).value_or(w.secondaryText), backgrounds);

    // Bubble colours skip the tone clamp, so a chosen one is used exactly as stored.
    w.incoming = (dark ? m_fields.darkIncoming : m_fields.incoming).value_or(lerpColor(bg, sf, 0.65));
    w.outgoing = outgoingFor(dark).value_or(over(a0, dark ? 0.36 : 0.21, sf));

    // Picked from the adjusted accent, not the chosen one, since the adjusted one is what gets
    // drawn.
    w.onAccent = readableTextOn(w.accent);
    // These three stay unset without an override. Each is checked only against the one colour it
    // is drawn on.
    if (auto c = extra(m, PaletteRole::onPrimary))
        w.onPrimary = ensureContrast(*c, {w.accent});
    if (auto c = extra(m, PaletteRole::incomingText))
        w.incomingText = ensureContrast(*c, {w.incoming});
    if (auto c = extra(m, PaletteRole::outgoingText))
        w.outgoingText = ensureContrast(*c, {w.outgoing});

    w.border = extra(m, PaletteRole::border).value_or(over(w.text, 0.16, sf));
    w.subtle = tone(extra(m, PaletteRole::subtle).value_or(over(w.accent, 0.12, sf)));
    w.hover = tone(extra(m, PaletteRole::hover).value_or(over(w.accent, 0.08, sf)));
    w.danger = ensureContrast(extra(m, PaletteRole::danger).value_or(base.danger), backgrounds);
    // Without an override success follows the accent, while danger above keeps the colour of the
    // base.
    w.success = ensureContrast(extra(m, PaletteRole::success).value_or(w.accent), backgrounds);
    // An override changes only the hue of the scrim; the opacity is taken from the base.
    w.scrim = withOpacity(extra(m, PaletteRole::scrim).value_or(base.scrim), base.scrim.alphaF());
    return w;
}

} // namespace velmina
