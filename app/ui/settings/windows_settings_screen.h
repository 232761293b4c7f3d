#pragma once

// "Velmina для Windows": starting with the system and hidden, closing to the
// notification area, the taskbar badge and flashing, the system's privacy
// permissions, the keyboard shortcuts, the support log's folder and the
// version. The switches are views over the desktop service, which writes
// the "windows." preferences and notifies; the page rebuilds from its
// getters. Its texts are shown as written, in Russian, in every language.

#include "platform/windows_privacy.h"
#include "ui/layout/navigator.h"

#include <QtCore/QMap>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AppLifecycle;
class WindowsDesktopService;

struct DesktopShortcutLine {
    QString keys;
    QString description;
};
// The shortcut table, in the order shown; it only describes the keys. Its
// texts are the Russian keys of the English table: the page translates them.
const QList<DesktopShortcutLine> &desktopShortcutLines();

class WindowsSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        WindowsDesktopService &desktop;
        // Whether the system lets the app use the device; a host that cannot
        // tell counts as allowing.
        std::function<QCoro::Task<bool>(WindowsDevice)> deviceAllowed = {};
        // Whether the system lets the app show notifications.
        std::function<QCoro::Task<bool>()> notificationsAllowed = {};
        // Re-reads the permissions when the app becomes active again.
        AppLifecycle *lifecycle = nullptr;
        // Opens a page of the system settings ("ms-settings:…"), the app's
        // own address, not a link from outside.
        std::function<void(const QUrl &)> openSystemSettings = {};
        // Opens the folder of the support log; absent while no log is open.
        std::function<void()> openLogFolder = {};
        QString version = {};
    };
    explicit WindowsSettingsScreen(Deps deps, QWidget *parent = nullptr);

    // The permission statuses as shown; absent until read.
    std::optional<bool> deviceShown(WindowsDevice device) const;
    std::optional<bool> notificationsShown() const { return m_notifications; }
    int refreshesFinished() const { return m_refreshesFinished; }

    QCoro::Task<> refresh();

private:
    void rebuild();

    Deps m_deps;
    QMap<WindowsDevice, bool> m_devices;
    std::optional<bool> m_notifications;
    // A refresh that ends after a newer one began shows nothing: the newer
    // one has the fresher answers.
    int m_refreshGeneration = 0;
    int m_refreshesFinished = 0;
    QScrollArea *m_scroll = nullptr;
};

} // namespace velmina
