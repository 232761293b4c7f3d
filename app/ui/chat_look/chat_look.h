#pragma once

// What a window's chats need to dress themselves: the wallpaper catalogue,
// the chat themes made from it, the rendered pattern pictures and the
// wallpaper accent resolver. One per window, attached to its root view.

#include "theme/chat_local_themes.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/wallpaper_accent_resolver.h"
#include "ui/chat_look/pattern_wallpaper.h"

#include <QtCore/QObject>

namespace velmina {

class ChatLook : public QObject {
    Q_OBJECT
public:
    explicit ChatLook(QWidget *root, PatternArtworks::Renderer renderer = {});

    // The one above the widget, made on its window when there is none.
    static ChatLook *of(const QWidget *widget);

    ChatLocalThemes &themes() { return m_themes; }
    PatternArtworks &artworks() { return *m_artworks; }
    ChatWallpaperAccentResolver &accents() { return m_accents; }

    // The chat-local theme of a wallpaper id, under the app palette and font
    // of the theme controller above the widget (the classic ones without).
    std::optional<VelminaTheme> chatTheme(const QWidget *context, const std::optional<QString> &wallpaperId);
    // Whether the app palette in force is the default one.
    static bool usesDefaultPalette(const QWidget *context);

private:
    QWidget *m_root;
    BuiltInChatWallpaperCatalog m_catalog;
    ChatLocalThemes m_themes{m_catalog};
    PatternArtworks *m_artworks;
    ChatWallpaperAccentResolver m_accents;
};

} // namespace velmina
