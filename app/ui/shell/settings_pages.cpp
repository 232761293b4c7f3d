/*
 * Turns a settings page kind into a widget through one table of builder functions.
 * buildSettingsPage() finds the row, runs its builder and falls back to a titled placeholder when
 * the builder returns null. The search screen and the chat settings page come back to the same
 * function through callbacks, so they get the same pages and the same fallback. Pages are returned
 * without a parent, which leaves their ownership to the caller.
 */
#include "ui/shell/settings_pages.h"

#include "l10n/tr.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/security/sessions_screen.h"
#include "ui/settings/account_center_screen.h"
#include "ui/settings/app_icon_settings_screen.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/font_settings_screen.h"
#include "ui/settings/notification_settings_screen.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/settings/settings_search.h"
#include "ui/settings/winter_appearance_card.h"
#include "ui/storage/memory_cache_settings_screen.h"
#include "ui/settings/winter_settings_screen.h"
#include "ui/widgets/placeholder_screen.h"

#include <algorithm>
#include <iterator>

namespace velmina {
namespace {

// Builders are plain function pointers, so the lambdas in the table cannot capture; whatever a
// page needs has to arrive through SettingsPageDeps.
struct PageEntry {
    SettingsPage page;
    // The title of the stand-in when the page cannot be built here.
    const char *title;
    // Builds the page, or none when a dependency it needs is missing.
    QWidget *(*build)(const SettingsPageDeps &deps);
};

// Rows are found by their page value, so their order is free; with two rows for one kind the first
// would win. A new kind needs a row here, or buildSettingsPage() returns null for it.
constexpr PageEntry kPages[] = {
    {SettingsPage::font, "Шрифт", [](const SettingsPageDeps &d) -> QWidget * { return new FontSettingsScreen(d.state); }},
    {SettingsPage::sessions, "Устройства и сессии",
     [](const SettingsPageDeps &d) -> QWidget * { return new SessionsScreen(d.state); }},
    {SettingsPage::notifications, "Уведомления",
     [](const SettingsPageDeps &d) -> QWidget * { return new NotificationSettingsScreen(d.state); }},
    {SettingsPage::appearance, "Оформление",
     [](const SettingsPageDeps &d) -> QWidget * {
         // The screen takes the options by reference, so a null pointer must be caught before it
         // is dereferenced.
         return d.options ? new AppearanceSettingsScreen(d.state, *d.options) : nullptr;
     }},
    {SettingsPage::appPalette, "Палитра приложения",
     [](const SettingsPageDeps &d) -> QWidget * { return new AppPaletteScreen(d.state); }},
    {SettingsPage::memoryCache, "Память и кэш",
     [](const SettingsPageDeps &d) -> QWidget * { return new MemoryCacheSettingsScreen(d.state); }},
    {SettingsPage::privacy, "Приватность",
     [](const SettingsPageDeps &d) -> QWidget * { return new PrivacySettingsScreen(d.state); }},
    {SettingsPage::security, "Безопасность",
     [](const SettingsPageDeps &d) -> QWidget * {
         return d.security ? new SecuritySettingsScreen(d.state, *d.security) : nullptr;
     }},
    {SettingsPage::chatSettings, "Оформление",
     [](const SettingsPageDeps &d) -> QWidget * {
         // The callback runs after this call has returned, so it captures a copy of the deps. The
         // copy still refers to the same state, service and options, which must outlive the page.
         auto *page = new ChatSettingsScreen(d.state, nullptr, [d] { return buildSettingsPage(d, SettingsPage::appearance); });
         // The winter look's entry heads both appearance pages.
         auto *winter = new WinterAppearanceCard;
         // The callback holds a bare pointer to the card, so the card has to live as long as the
         // page may call it.
         page->setHeading(winter, [winter] { winter->refresh(); });
         return page;
     }},
    {SettingsPage::appIcon, "Иконка приложения",
     [](const SettingsPageDeps &d) -> QWidget * { return new AppIconSettingsScreen(d.state); }},
    {SettingsPage::winter, "Новогоднее оформление",
     [](const SettingsPageDeps &) -> QWidget * { return new WinterSettingsScreen; }},
    {SettingsPage::accountCenter, "Центр аккаунтов",
     [](const SettingsPageDeps &d) -> QWidget * { return new AccountCenterScreen(d.state); }},
};

} // namespace

QWidget *buildSettingsPage(const SettingsPageDeps &deps, SettingsPage page)
{
    const auto *entry =
        std::find_if(std::begin(kPages), std::end(kPages), [page](const PageEntry &e) { return e.page == page; });
    // Null comes back just for a kind without a row, so callers have to allow for it.
    if (entry == std::end(kPages))
        return nullptr;
    if (QWidget *built = entry->build(deps))
        return built;
    // For example, the security kind with a null service finds its row, gets null from the builder
    // and ends here with the title "Безопасность".
    return new PlaceholderScreen(
        {.name = settingsPageName(page), .title = l10n::tr(QString::fromUtf8(entry->title)), .withBack = true});
}

SettingsActionSearchScreen *makeSettingsSearchScreen(const SettingsPageDeps &deps)
{
    // Pointers are captured rather than the reference to the deps, which may be gone when a result
    // is chosen. Capturing the state by value would try to copy it.
    AppState *state = &deps.state;
    SecurityService *security = deps.security;
    LocalChatOptions *options = deps.options;
    return new SettingsActionSearchScreen([state, security, options](SettingsPage page) {
        return buildSettingsPage({.state = *state, .security = security, .options = options}, page);
    });
}

} // namespace velmina
