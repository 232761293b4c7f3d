#pragma once

// What the chat wallpaper ids mean: the patterned presets, the plain colour
// presets, and the user's own picture; the catalogue chat themes read.

#include "theme/chat_local_themes.h"
#include "theme/chat_wallpaper_look.h"

#include <optional>
#include <utility>
#include <vector>

namespace velmina {

class ChatPatternWallpapers {
public:
    // The 21 patterned presets in their order.
    static const std::vector<std::pair<QString, ChatWallpaperSpec>> &presets();
    static const ChatWallpaperSpec *find(const QString &id);
    static bool isPattern(const QString &id) { return find(id) != nullptr; }
};

class ChatWallpaper {
public:
    // The 8 plain colour presets in their order.
    static const std::vector<std::pair<QString, QColor>> &presets();
    // The preset's colour, else the fallback.
    static QColor decorationFor(const QString &id, const QColor &fallback);

    // The JSON text the picker stores for the user's own picture.
    static QString customImageId(const QString &path);
    // The path of a {"type": "custom_image", "path": ...} id, untrimmed;
    // none for anything else or a path of only blanks.
    static std::optional<QString> customImagePath(const QString &id);
    // Whether a path may be opened at all: a network share (\\host\...,
    // //host/...) or a device path (\\?\, \\.\) never is, since opening one
    // reaches out to another machine with the user's credentials.
    static bool isOpenablePicturePath(const QString &path);
};

// The catalogue chat themes are built from.
class BuiltInChatWallpaperCatalog final : public ChatWallpaperCatalog {
public:
    std::optional<ChatWallpaperSpec> patternFor(const QString &chatThemeId) const override;
    ChatWallpaperBubbles bubblesFor(const ChatWallpaperSpec &spec) const override
    {
        return ChatWallpaperBubbles::forTheme(spec);
    }
};

} // namespace velmina
