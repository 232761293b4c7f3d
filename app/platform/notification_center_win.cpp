#include "platform/notification_center.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

// C++/WinRT comes with the Windows SDK; mingw-w64 has no such headers, and a
// build with it gets a centre that reports itself unavailable.
#if __has_include(<winrt/Windows.UI.Notifications.h>)
#define VELMINA_HAVE_TOASTS 1
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>
#endif

namespace velmina {

#ifdef VELMINA_HAVE_TOASTS
namespace {

namespace wn = winrt::Windows::UI::Notifications;
namespace xml = winrt::Windows::Data::Xml::Dom;

QString escapeXml(const QString &text) { return text.toHtmlEscaped(); }

// The toast's XML: two lines of text, an optional circled picture, the
// quick-reply box with its button, and the silent audio setting.
QString toastXml(const NotificationContent &c)
{
    QString visual = QStringLiteral("<binding template=\"ToastGeneric\"><text>%1</text><text>%2</text>")
                         .arg(escapeXml(c.title), escapeXml(c.body));
    if (c.imagePath)
        visual += QStringLiteral("<image placement=\"appLogoOverride\" hint-crop=\"circle\" alt=\"\" src=\"%1\"/>")
                      .arg(escapeXml(QUrl::fromLocalFile(*c.imagePath).toString()));
    visual += QStringLiteral("</binding>");
    QString actions;
    if (c.input || c.button) {
        actions = QStringLiteral("<actions>");
        if (c.input)
            actions += QStringLiteral("<input id=\"%1\" type=\"text\" placeHolderContent=\"%2\"/>")
                           .arg(escapeXml(c.input->id), escapeXml(c.input->placeholder));
        if (c.button)
            actions += QStringLiteral("<action content=\"%1\" arguments=\"%2\" activationType=\"foreground\"%3/>")
                           .arg(escapeXml(c.button->label), escapeXml(c.button->id + QLatin1Char('|') + c.button->arguments),
                                c.input ? QStringLiteral(" hint-inputId=\"%1\"").arg(escapeXml(c.input->id)) : QString());
        actions += QStringLiteral("</actions>");
    }
    const QString audio = c.silent
        ? QStringLiteral("<audio src=\"ms-winsoundevent:Notification.Default\" silent=\"true\" loop=\"false\"/>")
        : QString();
    return QStringLiteral("<toast launch=\"%1\"><visual>%2</visual>%3%4</toast>")
        .arg(escapeXml(c.payload), visual, actions, audio);
}

// Toasts in the Windows notification centre, tagged with the app's id so a
// new toast with the same id replaces the shown one.
class ToastNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity identity) override
    {
        m_appId = identity.appUserModelId.toStdWString();
        m_notifier = wn::ToastNotificationManager::CreateToastNotifier(winrt::hstring(m_appId));
        co_return true;
    }

    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return std::nullopt; }

    QCoro::Task<> show(NotificationContent content) override
    {
        if (!m_notifier)
            throw NotificationUnavailable("the notifications are not initialised");
        xml::XmlDocument document;
        document.LoadXml(winrt::hstring(toastXml(content).toStdWString()));
        wn::ToastNotification toast(document);
        toast.Tag(winrt::hstring(QString::number(content.id).toStdWString()));
        const int id = content.id;
        QPointer<ToastNotificationCenter> self(this);
        toast.Activated([self, id, payload = content.payload](const wn::ToastNotification &,
                                                             const winrt::Windows::Foundation::IInspectable &args) {
            NotificationResponse response;
            response.notificationId = id;
            if (!payload.isEmpty())
                response.payload = payload;
            if (auto activated = args.try_as<wn::ToastActivatedEventArgs>()) {
                const QString arguments = QString::fromStdWString(std::wstring(activated.Arguments()));
                const qsizetype bar = arguments.indexOf(QLatin1Char('|'));
                if (bar > 0)
                    response.actionId = arguments.left(bar);
                for (const auto &pair : activated.UserInput())
                    if (auto text = pair.Value().try_as<winrt::Windows::Foundation::IPropertyValue>())
                        response.inputs.insert(QString::fromStdWString(std::wstring(pair.Key())),
                                               QString::fromStdWString(std::wstring(text.GetString())));
            }
            // Windows raises this on a pool thread.
            QMetaObject::invokeMethod(
                self.data(),
                [self, response] {
                    if (self)
                        Q_EMIT self->responded(response);
                },
                Qt::QueuedConnection);
        });
        m_notifier.Show(toast);
        co_return;
    }

    QCoro::Task<> cancel(int id) override
    {
        if (!m_notifier)
            throw NotificationUnavailable("the notifications are not initialised");
        wn::ToastNotificationManager::History().Remove(winrt::hstring(QString::number(id).toStdWString()),
                                                       winrt::hstring(), winrt::hstring(m_appId));
        co_return;
    }

    QCoro::Task<QList<int>> activeIds() override
    {
        if (!m_notifier)
            throw NotificationUnavailable("the notifications are not initialised");
        QList<int> ids;
        for (const auto &toast : wn::ToastNotificationManager::History().GetHistory(winrt::hstring(m_appId)))
            ids.append(QString::fromStdWString(std::wstring(toast.Tag())).toInt());
        co_return ids;
    }

private:
    std::wstring m_appId;
    wn::ToastNotifier m_notifier{nullptr};
};

} // namespace

std::unique_ptr<NotificationCenter> createSystemNotificationCenter()
{
    return std::make_unique<ToastNotificationCenter>();
}
#else
namespace {

class UnavailableNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<bool> initialize(NotificationAppIdentity) override { co_return false; }
    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override { co_return std::nullopt; }
    QCoro::Task<> show(NotificationContent) override
    {
        throw NotificationUnavailable("this build has no toast notifications");
        co_return;
    }
    QCoro::Task<> cancel(int) override
    {
        throw NotificationUnavailable("this build has no toast notifications");
        co_return;
    }
    QCoro::Task<QList<int>> activeIds() override { co_return QList<int>(); }
};

} // namespace

std::unique_ptr<NotificationCenter> createSystemNotificationCenter()
{
    return std::make_unique<UnavailableNotificationCenter>();
}
#endif

} // namespace velmina
