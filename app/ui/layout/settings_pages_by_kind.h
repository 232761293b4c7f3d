#pragma once

// The account's settings pages by kind. The menu, the settings search, links
// and the own profile name the page they open by its kind; what each kind
// builds is written once, where the pages' dependencies are (the shell), and
// the root view holds the builder for every page of its window.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>

class QWidget;

namespace velmina {

enum class SettingsPage {
    font,
    sessions,
    notifications,
    appearance,
    appPalette,
    memoryCache,
    privacy,
    security,
    chatSettings,
    appIcon,
    winter,
    accountCenter,
};

// The page's name in code, which its route carries.
QString settingsPageName(SettingsPage page);

class SettingsPages : public QObject {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(SettingsPage)>;
    SettingsPages(QWidget *root, Build build);

    // The pages of the window that holds the widget, or none.
    static SettingsPages *of(const QWidget *widget);
    QWidget *build(SettingsPage page) const { return m_build(page); }

private:
    Build m_build;
};

} // namespace velmina
