/*
 * Links each device to its consent name, its Russian texts and its settings page, and holds a
 * feature back until the system allows the devices it needs. ensureAccess puts each device to
 * isAllowed, which sends consentName through WindowsShell::privacyStatus; a denial may lead to the
 * prompt and, if the user agrees, to the settings callback. The shell is kept by reference, so it
 * must outlive this object and a check that is still waiting.
 */
#include "platform/windows_privacy.h"

#include "platform/windows_shell.h"

#include <QtGui/QDesktopServices>

namespace velmina {

QString consentName(WindowsDevice device)
{
    switch (device) {
    case WindowsDevice::microphone:
        return QStringLiteral("microphone");
    case WindowsDevice::camera:
        return QStringLiteral("webcam");
    case WindowsDevice::location:
        return QStringLiteral("location");
    }
    return {};
}

QString accessDeniedTitle(WindowsDevice device)
{
    switch (device) {
    case WindowsDevice::microphone:
        return QStringLiteral("Нет доступа к микрофону");
    case WindowsDevice::camera:
        return QStringLiteral("Нет доступа к камере");
    case WindowsDevice::location:
        return QStringLiteral("Нет доступа к геолокации");
    }
    return {};
}

// consentName doubles as the page suffix, so the camera gives "ms-settings:privacy-webcam".
// Changing a name there changes both the query to the host and the page opened here.
QUrl privacySettingsUrl(WindowsDevice device)
{
    return QUrl(QStringLiteral("ms-settings:privacy-") + consentName(device));
}

QString mediaAccessDeniedText(WindowsDevice device)
{
    switch (device) {
    case WindowsDevice::microphone:
        return QStringLiteral("Windows запрещает доступ к микрофону. Включите его: Параметры → Конфиденциальность → "
                              "Микрофон → «Разрешить приложениям» и «Разрешить классическим приложениям».");
    case WindowsDevice::camera:
        return QStringLiteral("Windows запрещает доступ к камере. Включите его: Параметры → Конфиденциальность → "
                              "Камера → «Разрешить приложениям» и «Разрешить классическим приложениям».");
    case WindowsDevice::location:
        return QStringLiteral("Windows запрещает доступ к геолокации. Включите его: Параметры → Конфиденциальность → "
                              "Расположение → «Разрешить приложениям» и «Разрешить классическим приложениям».");
    }
    return {};
}

void openPrivacySettings(WindowsDevice device)
{
    QDesktopServices::openUrl(privacySettingsUrl(device));
}

void openNotificationSettings() { QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:notifications"))); }

QCoro::Task<bool> isAllowed(WindowsShell &shell, WindowsDevice device)
{
    co_return co_await shell.privacyStatus(consentName(device)) != QLatin1String("deny");
}

// An empty prompt is accepted: a denied device is then answered false without a dialog.
// openSettings is called without a test, so it must hold a callable.
WindowsPrivacy::WindowsPrivacy(WindowsShell &shell, Prompt prompt, OpenSettings openSettings)
    : m_shell(shell)
    , m_prompt(std::move(prompt))
    , m_openSettings(std::move(openSettings))
{
}

// Both parameters are taken by value because the coroutine still uses them after it has been
// suspended. An empty list answers true.
QCoro::Task<bool> WindowsPrivacy::ensureAccess(std::function<bool()> screenShown, QList<WindowsDevice> devices)
{
    for (WindowsDevice device : devices) {
        if (co_await isAllowed(m_shell, device))
            continue;
        // screenShown is called only now, after the wait for the host, because the user may have
        // left the screen in the meantime.
        if (m_prompt && screenShown && screenShown()) {
            const bool openSettings = co_await m_prompt(accessDeniedTitle(device),
                                                        mediaAccessDeniedText(device));
            if (openSettings)
                m_openSettings(device);
        }
        // Opening the settings does not turn the answer into true; the caller has to ask again
        // once the user has changed them.
        co_return false;
    }
    co_return true;
}

} // namespace velmina
