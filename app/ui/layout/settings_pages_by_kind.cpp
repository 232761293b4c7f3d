/*
 * Maps each settings page kind to its route name and keeps, on a root widget, the function that
 * builds a page from its kind. Code deeper in the window reaches that function through of() and
 * then build().
 */
#include "ui/layout/settings_pages_by_kind.h"

#include "theme/attached.h"

#include <QtWidgets/QWidget>

namespace velmina {

QString settingsPageName(SettingsPage page)
{
    switch (page) {
    case SettingsPage::font:
        return QStringLiteral("FontSettingsScreen");
    case SettingsPage::sessions:
        return QStringLiteral("SessionsScreen");
    case SettingsPage::notifications:
        return QStringLiteral("NotificationSettingsScreen");
    case SettingsPage::appearance:
        return QStringLiteral("AppearanceSettingsScreen");
    case SettingsPage::appPalette:
        return QStringLiteral("AppPaletteScreen");
    case SettingsPage::memoryCache:
        return QStringLiteral("MemoryCacheSettingsScreen");
    case SettingsPage::privacy:
        return QStringLiteral("PrivacySettingsScreen");
    case SettingsPage::security:
        return QStringLiteral("SecuritySettingsScreen");
    case SettingsPage::chatSettings:
        return QStringLiteral("ChatSettingsScreen");
    case SettingsPage::appIcon:
        return QStringLiteral("AppIconSettingsScreen");
    case SettingsPage::winter:
        return QStringLiteral("WinterSettingsScreen");
    case SettingsPage::accountCenter:
        return QStringLiteral("AccountCenterScreen");
    }
    // A value outside the enumerators yields a null string. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point here when a kind is added.
    return {};
}

// The root is the QObject parent and so deletes this object. The function must not be empty, since
// build() calls it unchecked.
SettingsPages::SettingsPages(QWidget *root, Build build)
    : QObject(root)
    , m_build(std::move(build))
{
}

SettingsPages *SettingsPages::of(const QWidget *widget) { return nearestAttached<SettingsPages>(widget); }

} // namespace velmina
