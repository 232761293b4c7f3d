/*
 * Resolves chat wallpaper ids against built-in tables and packs the user's picture path into an id
 * of its own. Pattern and plain presets are each paired by position with an id list, turned into a
 * vector once, and searched in order. Picture ids are JSON text, written by `customImageId` and
 * read back by `customImagePath`. `BuiltInChatWallpaperCatalog` hands the patterns to the chat
 * themes, so a colour changed in the pattern table also changes the theme derived from it.
 */
#include "theme/chat_wallpaper_catalog.h"

#include "state/wallpapers/chat_wallpaper_ids.h"
#include "utils/json.h"

namespace velmina {

namespace {

// A row carries no id: its index picks the one in `kPatternWallpaperIds`. The artwork is no key
// either, as "tech", "ice" and "royal" each serve two rows.
struct PatternRow {
    const char *artwork;
    std::array<QRgb, 2> base; // zero for a light preset
    std::array<QRgb, 4> glow;
};

constexpr PatternRow kPatternRows[] = {
    {"tech", {0xFF121F27, 0xFF2A1F37}, {0xFFFF4FD8, 0xFF3EF0FF, 0xFF8A5CFF, 0xFF4D7CFF}},
    {"ocean", {0xFF0F2E3B, 0xFF18404F}, {0xFF4FD1C5, 0xFF3AA0D8, 0xFF2F78C0, 0xFF8FE6DA}},
    {"desert", {0xFF43302C, 0xFF5F4234}, {0xFFFF9A5A, 0xFFFFCF7A, 0xFFE8706A, 0xFFD98F5A}},
    {"space", {0xFF10192B, 0xFF221F42}, {0xFF7AA2FF, 0xFFB58CFF, 0xFF5FD3FF, 0xFFFF9AD5}},
    {"forest", {0xFF11302B, 0xFF1B4236}, {0xFF5FD39A, 0xFF9BE37A, 0xFF3FB8A0, 0xFFC5E86C}},
    {"sakura", {0xFF3F2C36, 0xFF5A3C4C}, {0xFFFF9EC7, 0xFFFFC4DD, 0xFFE57FB0, 0xFFF7B2A8}},
    {"tech", {0xFF0A251C, 0xFF15352B}, {0xFF39FF88, 0xFF2AD16F, 0xFF8DFFB5, 0xFF16B85C}},
    {"lavender", {0xFF332E4A, 0xFF443A5E}, {0xFFB9A3FF, 0xFFD6B8FF, 0xFF8F86E6, 0xFFF0B6E8}},
    {"royal", {0xFF3B3325, 0xFF544731}, {0xFFE9C46A, 0xFFF4DD9A, 0xFFC99B4A, 0xFFFFD98A}},
    {"spooky", {0xFF262233, 0xFF432B38}, {0xFFFF5A6E, 0xFFD8456A, 0xFFFF8A7A, 0xFFA44AD6}},
    {"aurora", {0xFF132D34, 0xFF29404E}, {0xFF5CF2B5, 0xFF6FB8FF, 0xFFA58CFF, 0xFF7AF0E0}},
    {"coffee", {0xFF322A25, 0xFF453A32}, {0xFFE0A87A, 0xFFC98A5E, 0xFFF2C9A0, 0xFFB97A50}},
    {"ice", {0, 0}, {0xFFDCEBF2, 0xFFA5CBE0, 0xFFC8E2EF, 0xFF9CBCDC}},
    {"autumn", {0xFF433128, 0xFF5A3F2C}, {0xFFFF9A3C, 0xFFE86A3A, 0xFFFFC35A, 0xFFC4573A}},
    {"lab", {0xFF1A2D21, 0xFF304229}, {0xFFB6FF3C, 0xFF7DFF5A, 0xFFE8FF6A, 0xFF4CD964}},
    {"royal", {0xFF29243F, 0xFF3F3157}, {0xFFB48CFF, 0xFFE0A3FF, 0xFF8A7CFF, 0xFFFFD36E}},
    {"volcano", {0xFF312A2B, 0xFF4B302C}, {0xFFFF6A3D, 0xFFFFB347, 0xFFFF3D3D, 0xFFD9705A}},
    {"beach", {0, 0}, {0xFFF6E1C3, 0xFFF0BD8A, 0xFFFAE5C3, 0xFF93D0D0}},
    {"midnight", {0xFF0F2131, 0xFF1B3246}, {0xFF6FA8FF, 0xFF8FD0FF, 0xFF5A7CFF, 0xFFB8C8FF}},
    {"ice", {0, 0}, {0xFFE0EDF2, 0xFFBDD2F0, 0xFFD6E6F5, 0xFFD3C5EF}},
    {"love", {0xFF38283A, 0xFF4F3647}, {0xFFFF6B9A, 0xFFFF9EC0, 0xFFE05A8A, 0xFFFFC1D0}},
};
// Checks the count only; a row inserted here must go to the same position in the id list, or the
// presets after it take each other's looks.
static_assert(std::size(kPatternRows) == kPatternWallpaperIds.size());

// Colours repeat in this table, so a colour does not lead back to one id.
constexpr QRgb kPlainColors[] = {0xFFF5F6F5, 0xFFE3ECF4, 0xFFEBEEED, 0xFFE6E9E7,
                                 0xFF232425, 0xFFD8DFE4, 0xFFEBEEED, 0xFF232425};
static_assert(std::size(kPlainColors) == kPlainWallpaperIds.size());

} // namespace

const std::vector<std::pair<QString, ChatWallpaperSpec>> &ChatPatternWallpapers::presets()
{
    // Built once, on first use, and not changed after that, so references to it and the pointers
    // from `find` stay valid until the program ends.
    static const std::vector<std::pair<QString, ChatWallpaperSpec>> all = [] {
        std::vector<std::pair<QString, ChatWallpaperSpec>> rows;
        for (std::size_t i = 0; i < std::size(kPatternRows); ++i) {
            const PatternRow &row = kPatternRows[i];
            ChatWallpaperSpec spec;
            spec.artwork = QString::fromLatin1(row.artwork);
            // Zero works as the light mark because a dark row's colours have alpha 0xFF: even
            // opaque black, 0xFF000000, is not zero.
            spec.isDark = row.base[0] != 0;
            for (QRgb c : row.glow)
                spec.glowColors.append(QColor::fromRgba(c));
            // A light spec keeps `baseColors` empty, so the zeros never turn into transparent
            // gradient ends.
            if (spec.isDark)
                spec.baseColors = {QColor::fromRgba(row.base[0]), QColor::fromRgba(row.base[1])};
            spec.patternOpacity = spec.isDark ? 0.32 : 0.4;
            rows.emplace_back(QString::fromLatin1(kPatternWallpaperIds[i]), std::move(spec));
        }
        return rows;
    }();
    return all;
}

const ChatWallpaperSpec *ChatPatternWallpapers::find(const QString &id)
{
    for (const auto &[key, spec] : presets())
        if (key == id)
            return &spec;
    return nullptr;
}

const std::vector<std::pair<QString, QColor>> &ChatWallpaper::presets()
{
    static const std::vector<std::pair<QString, QColor>> all = [] {
        std::vector<std::pair<QString, QColor>> rows;
        for (std::size_t i = 0; i < std::size(kPlainColors); ++i)
            rows.emplace_back(QString::fromLatin1(kPlainWallpaperIds[i]), QColor::fromRgba(kPlainColors[i]));
        return rows;
    }();
    return all;
}

QColor ChatWallpaper::decorationFor(const QString &id, const QColor &fallback)
{
    if (!id.isEmpty())
        for (const auto &[key, color] : presets())
            if (key == id)
                return color;
    return fallback;
}

QString ChatWallpaper::customImageId(const QString &path)
{
    // Keys in this order: "type" first, as every reader expects.
    Json value = Json::object();
    value["type"] = "custom_image";
    value["path"] = path.toStdString();
    // `dump` escapes the path: C:\a.png is stored with its backslash doubled, and parsing restores
    // it.
    return QString::fromStdString(value.dump());
}

std::optional<QString> ChatWallpaper::customImagePath(const QString &id)
{
    if (!id.startsWith(QLatin1Char('{')))
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends at the next test.
    const Json value = Json::parse(id.toStdString(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    const auto type = value.find("type");
    const auto path = value.find("path");
    // The end tests come before the dereference, and the string tests before `get`, which throws
    // on another type.
    if (type == value.end() || !type->is_string() || *type != "custom_image" || path == value.end() ||
        !path->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(path->get<std::string>());
    // Trimming serves the blank test only; the path goes out as stored, since spaces can be part
    // of a file name.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

bool ChatWallpaper::isOpenablePicturePath(const QString &path)
{
    // Leading blanks are cut first so that they cannot hide the two slashes.
    const QString p = path.trimmed();
    if (p.isEmpty())
        return false;
    // Either slash serves as a separator on Windows, so \\host, //host,
    // \/host and the device forms \\?\ and \\.\ all start with two of them.
    const auto slash = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
    // One leading slash or a drive letter passes: /home/a.png and C:\a.png are accepted,
    // //host/a.png is not.
    if (p.size() >= 2 && slash(p[0]) && slash(p[1]))
        return false;
    return true;
}

std::optional<ChatWallpaperSpec> BuiltInChatWallpaperCatalog::patternFor(const QString &chatThemeId) const
{
    // Returns a copy, so the caller cannot alter the shared preset.
    if (const ChatWallpaperSpec *spec = ChatPatternWallpapers::find(chatThemeId))
        return *spec;
    return std::nullopt;
}

} // namespace velmina
