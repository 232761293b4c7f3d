#pragma once

#include "theme/app_color_palette.h"
#include "theme/chat_wallpaper_look.h"
#include "theme/velmina_theme.h"

#include <QtCore/QList>
#include <array>
#include <map>
#include <optional>

namespace velmina {

// What chat themes need of the chat appearance settings: the pattern
// wallpaper of a chat theme id, if it has one, and its bubble colours.
class ChatWallpaperCatalog {
public:
    virtual ~ChatWallpaperCatalog() = default;
    virtual std::optional<ChatWallpaperSpec> patternFor(const QString &chatThemeId) const = 0;
    virtual ChatWallpaperBubbles bubblesFor(const ChatWallpaperSpec &spec) const = 0;
};

struct ChatThemePreset {
    QString key;
    QString name; // translated
    QString baseId;
};

// Chat themes: the named presets, the base palette of each id and the
// palettes derived from pattern wallpapers (derived once per id, kept).
class ChatLocalThemes {
public:
    explicit ChatLocalThemes(const ChatWallpaperCatalog &catalog);

    // The twenty named chat themes in their fixed order.
    const QList<ChatThemePreset> &presets();
    // The base palette id of a chat theme id, also for "love_hearts",
    // "custom_white" and "ambient_contacts"; absent for others.
    static std::optional<QString> baseIdFor(const QString &chatThemeId);

    // The palette a pattern wallpaper's colours make for the id.
    static AppColorPalette wallpaperPalette(const ChatWallpaperSpec &spec, const ChatWallpaperBubbles &bubbles,
                                            const QString &chatThemeId);

    // The theme of a chat, or none where the chat uses the app theme.
    std::optional<VelminaTheme> forChatTheme(const std::optional<QString> &chatThemeId,
                                             const AppColorPalette &appPalette,
                                             const std::optional<QString> &currentFontKey,
                                             const QStringList &fallbackFamilies = {});

    int derivedPaletteCount() const { return static_cast<int>(m_palettes.size()); }

private:
    const ChatWallpaperCatalog &m_catalog;
    QList<ChatThemePreset> m_presets;
    std::map<QString, AppColorPalette> m_palettes;
};

} // namespace velmina
