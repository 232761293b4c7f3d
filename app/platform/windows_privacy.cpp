#include "platform/windows_privacy.h"
#include "l10n/tr.h"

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

QString dativeName(WindowsDevice device)
{
    switch (device) {
    case WindowsDevice::microphone:
        return l10n::tr(QStringLiteral("микрофону"));
    case WindowsDevice::camera:
        return l10n::tr(QStringLiteral("камере"));
    case WindowsDevice::location:
        return l10n::tr(QStringLiteral("геолокации"));
    }
    return {};
}

QUrl privacySettingsUrl(WindowsDevice device)
{
    return QUrl(QStringLiteral("ms-settings:privacy-") + consentName(device));
}

QString mediaAccessDeniedText(WindowsDevice device)
{
    QString page;
    switch (device) {
    case WindowsDevice::microphone:
        page = l10n::tr(QStringLiteral("Микрофон"));
        break;
    case WindowsDevice::camera:
        page = l10n::tr(QStringLiteral("Камера"));
        break;
    case WindowsDevice::location:
        page = l10n::tr(QStringLiteral("Расположение"));
        break;
    }
    return l10n::trFormat(QStringLiteral("Windows запрещает доступ к {0}. Включите его: Параметры → Конфиденциальность → "
                                         "{1} → «Разрешить приложениям» и «Разрешить классическим приложениям»."),
                          {dativeName(device), page});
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

WindowsPrivacy::WindowsPrivacy(WindowsShell &shell, Prompt prompt, OpenSettings openSettings)
    : m_shell(shell)
    , m_prompt(std::move(prompt))
    , m_openSettings(std::move(openSettings))
{
}

QCoro::Task<bool> WindowsPrivacy::ensureAccess(std::function<bool()> screenShown, QList<WindowsDevice> devices)
{
    for (WindowsDevice device : devices) {
        if (co_await isAllowed(m_shell, device))
            continue;
        if (m_prompt && screenShown && screenShown()) {
            const QString title = l10n::trFormat(QStringLiteral("Нет доступа к {0}"), {dativeName(device)});
            const bool openSettings = co_await m_prompt(title, mediaAccessDeniedText(device));
            if (openSettings)
                m_openSettings(device);
        }
        co_return false;
    }
    co_return true;
}

} // namespace velmina
