#pragma once

// Whether the system lets the app use the microphone, the camera or the
// location, asked of the host; and the way to the privacy settings when not.
// The texts here are shown as written, in Russian, whatever the interface
// language.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

class WindowsShell;

enum class WindowsDevice { microphone, camera, location };

// The device's entry in the system's consent store ("webcam" for the camera).
QString consentName(WindowsDevice device);
// The platform sits below the texts: the two sentences below are Russian
// keys of the English table, translated by the page that shows them.
// The title of the question when the system denies the device.
QString accessDeniedTitle(WindowsDevice device);
// The page of the system settings: "ms-settings:" + "privacy-…".
QUrl privacySettingsUrl(WindowsDevice device);

// The explanation shown when the system denies the device.
QString mediaAccessDeniedText(WindowsDevice device);
// Asks the system to open the device's privacy settings page; the outcome is
// not read.
void openPrivacySettings(WindowsDevice device);
// The same for the system's notification settings ("ms-settings:notifications").
void openNotificationSettings();

// True unless the host answers exactly "deny": a host that cannot tell
// counts as allowing.
QCoro::Task<bool> isAllowed(WindowsShell &shell, WindowsDevice device);

class WindowsPrivacy {
public:
    // Shows the denial dialog (title, body; the actions "Закрыть" and
    // "Открыть параметры") and answers true when the user chose the settings.
    using Prompt = std::function<QCoro::Task<bool>(const QString &title, const QString &body)>;
    using OpenSettings = std::function<void(WindowsDevice)>;

    WindowsPrivacy(WindowsShell &shell, Prompt prompt, OpenSettings openSettings = openPrivacySettings);

    // Asks for each device in order and answers true when all are allowed.
    // At the first denied device it stops; when the calling screen is still
    // shown it asks the user and opens the settings on request. Any denied
    // device answers false.
    QCoro::Task<bool> ensureAccess(std::function<bool()> screenShown, QList<WindowsDevice> devices);

private:
    WindowsShell &m_shell;
    Prompt m_prompt;
    OpenSettings m_openSettings;
};

} // namespace velmina
