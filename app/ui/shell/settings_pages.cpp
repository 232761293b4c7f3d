#include "ui/shell/settings_pages.h"

#include "ui/chats/chat_convenience_settings.h"
#include "ui/security/security_settings_screen.h"
#include "ui/security/sessions_screen.h"
#include "ui/settings/account_center_screen.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/settings/app_icon_settings_screen.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/font_settings_screen.h"
#include "ui/settings/notification_settings_screen.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/storage/memory_cache_settings_screen.h"
#include "ui/widgets/placeholder_screen.h"

namespace velmina {

QWidget *buildSettingsActionPage(const SettingsPageDeps &deps, const SettingsAction &action)
{
    const QString &screen = action.screen;
    if (screen == QLatin1String("NotificationSettingsScreen"))
        return new NotificationSettingsScreen(deps.state);
    if (screen == QLatin1String("MemoryCacheSettingsScreen"))
        return new MemoryCacheSettingsScreen(deps.state);
    if (screen == QLatin1String("SecuritySettingsScreen") && deps.security)
        return new SecuritySettingsScreen(deps.state, *deps.security);
    if (screen == QLatin1String("AppearanceSettingsScreen") && deps.options)
        return new AppearanceSettingsScreen(deps.state, *deps.options);
    if (screen == QLatin1String("AppPaletteScreen"))
        return new AppPaletteScreen(deps.state);
    if (screen == QLatin1String("FontSettingsScreen"))
        return new FontSettingsScreen(deps.state);
    if (screen == QLatin1String("PrivacySettingsScreen"))
        return new PrivacySettingsScreen(deps.state);
    if (screen == QLatin1String("AccountCenterScreen"))
        return new AccountCenterScreen(deps.state);
    if (screen == QLatin1String("SessionsScreen"))
        return new SessionsScreen(deps.state);
    if (screen == QLatin1String("AppIconSettingsScreen"))
        return new AppIconSettingsScreen(deps.state);
    if (screen == QLatin1String("ChatSettingsScreen") && deps.options)
        return new ChatSettingsPage(deps.state, *deps.options);
    return new PlaceholderScreen({.name = screen, .title = action.title, .withBack = true});
}

SettingsActionSearchScreen *makeSettingsSearchScreen(const SettingsPageDeps &deps)
{
    AppState *state = &deps.state;
    SecurityService *security = deps.security;
    LocalChatOptions *options = deps.options;
    return new SettingsActionSearchScreen([state, security, options](const SettingsAction &action) {
        return buildSettingsActionPage({.state = *state, .security = security, .options = options}, action);
    });
}

} // namespace velmina
