/*
 * Holds the wallpaper themes, pattern pictures and accents that chats under one root share, so
 * their caches are not rebuilt per page. Callers reach it through of(), and chatTheme() joins a
 * wallpaper id with the palette and fonts in force.
 */
#include "ui/chat_look/chat_look.h"

#include "theme/attached.h"
#include "theme/theme_controller.h"

namespace velmina {

ChatLook::ChatLook(QWidget *root, PatternArtworks::Renderer renderer)
    : QObject(root)
    , m_root(root)
    , m_artworks(new PatternArtworks(this, std::move(renderer)))
    , m_accents([this](const QString &id) -> std::optional<QColor> {
        // The accent is the outgoing bubble colour of the wallpaper's own theme; without such a
        // theme the resolver gets no colour from here.
        const std::optional<VelminaTheme> theme = chatTheme(m_root, id);
        if (!theme)
            return std::nullopt;
        return theme->colors.msgOut;
    })
{
}

ChatLook *ChatLook::of(const QWidget *widget)
{
    if (ChatLook *found = nearestAttached<ChatLook>(widget))
        return found;
    return new ChatLook(widget->window());
}

std::optional<VelminaTheme> ChatLook::chatTheme(const QWidget *context, const std::optional<QString> &wallpaperId)
{
    const ThemeController *controller = context ? nearestAttached<ThemeController>(context) : nullptr;
    const AppColorPalette palette = controller ? controller->appPalette() : AppColorPalette::classic();
    return m_themes.forChatTheme(wallpaperId, palette, controller ? controller->currentFontKey() : std::nullopt,
                                 controller ? controller->fallbackFamilies() : QStringList());
}

bool ChatLook::usesDefaultPalette(const QWidget *context)
{
    const ThemeController *controller = nearestAttached<ThemeController>(context);
    // No controller counts as classic, matching the fallback in chatTheme().
    return !controller || controller->appPalette().id() == u"classic";
}

} // namespace velmina
