/*
 * Talks to the desktop's notification server with asynchronous D-Bus calls and turns the server's
 * signals back into responses. initialize() has to succeed first, since show(), cancel() and
 * activeIds() throw NotificationUnavailable until it has stored the server's capabilities. show()
 * records each accepted notification in two maps, one from the app's id to the server's and one
 * from the server's id to what a response needs. The signal slots look the server's id up there
 * and ignore ids they do not find.
 */
#include "platform/notification_center.h"

#include "utils/windows_log.h"

#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

#include <qcoro/qcorodbus.h>

namespace velmina {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action key every server reports for a click on the notification body.
const QString kDefaultAction = QStringLiteral("default");
// The inline-reply extension: an action of this key gets a text box.
const QString kInlineReply = QStringLiteral("inline-reply");

// The desktop's notification server. The app's ids map to the server's own
// ids, so showing an id again replaces the shown one and a response names
// the app's id.
class DBusNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    DBusNotificationCenter() : m_bus(QDBusConnection::sessionBus()) {}

    QCoro::Task<bool> initialize(NotificationAppIdentity identity) override
    {
        m_appName = identity.appName;
        if (!m_bus.isConnected())
            co_return false;
        // The slots are named here as text and matched when the connection is made, so renaming a
        // slot or changing its parameters also needs a change here; the compiler does not report a
        // mismatch.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationReplied"), this,
                      SLOT(onReplied(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onClosed(uint, uint)));
        const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                QStringLiteral("GetCapabilities"));
        // GetCapabilities doubles as the test for a server: an error reply leaves m_ready false,
        // so later calls throw.
        QDBusPendingReply<QStringList> reply = m_bus.asyncCall(ask);
        co_await reply;
        if (reply.isError()) {
            WindowsLog::write(QStringLiteral("Notifications: no notification server (%1)").arg(reply.error().name()));
            co_return false;
        }
        m_capabilities = reply.value();
        m_ready = true;
        co_return true;
    }

    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override
    {
        // The server talks to a running app only.
        co_return std::nullopt;
    }

    QCoro::Task<> show(NotificationContent content) override
    {
        requireReady();
        QStringList actions{kDefaultAction, QString()};
        const bool inlineReply = m_capabilities.contains(kInlineReply);
        // Actions travel as a flat list of key and label pairs. A button with a text box goes out
        // under the key inline-reply instead of its own id, which is kept in m_shown so that
        // onReplied() can report it.
        if (content.button && m_capabilities.contains(QStringLiteral("actions"))) {
            // Without a text box a reply button would send nothing.
            if (!content.input || inlineReply)
                actions << (content.input ? kInlineReply : content.button->id) << content.button->label;
        }
        QVariantMap hints;
        if (content.silent)
            hints.insert(QStringLiteral("suppress-sound"), true);
        if (content.imagePath)
            hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*content.imagePath).toString());
        if (content.input && inlineReply)
            hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), content.input->placeholder);
        // 0 stands for an id with no shown notification and tells the server to create a new one.
        const uint replaces = m_serverIds.value(content.id, 0);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        const QString body = notificationBodyText(content.body, m_capabilities.contains(QStringLiteral("body-markup")));
        // The argument order and types must match the Notify signature, which is why the timeout
        // is an explicit 32-bit integer; -1 leaves the time on screen to the server.
        call << m_appName << replaces << QString() << content.title << body << actions << hints
             << qint32(-1);
        QDBusPendingReply<uint> reply = m_bus.asyncCall(call);
        co_await reply;
        if (reply.isError())
            throw NotificationUnavailable(reply.error().message().toStdString());
        const uint serverId = reply.value();
        // If 12 was to be replaced but the server answered 15, the entry for 12 goes, so a late
        // signal for it is ignored. With the same id back, the insert below overwrites the entry.
        if (replaces && replaces != serverId)
            m_shown.remove(replaces);
        m_serverIds.insert(content.id, serverId);
        m_shown.insert(serverId, Shown{content.id, content.payload, content.button ? content.button->id : QString(),
                                       content.input ? content.input->id : QString()});
    }

    QCoro::Task<> cancel(int id) override
    {
        requireReady();
        // take() drops the mapping and gives 0 for an id that is not shown, which ends the call
        // without a message. Both maps are cleared before the await, so the closing signal that
        // follows finds nothing to do.
        const uint serverId = m_serverIds.take(id);
        if (!serverId)
            co_return;
        m_shown.remove(serverId);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("CloseNotification"));
        call << serverId;
        QDBusPendingReply<> reply = m_bus.asyncCall(call);
        co_await reply;
    }

    QCoro::Task<QList<int>> activeIds() override
    {
        requireReady();
        co_return m_serverIds.keys();
    }

private:
    struct Shown {
        int id = 0;
        QString payload;
        QString buttonId;
        QString inputId;
    };

    void requireReady() const
    {
        if (!m_ready)
            throw NotificationUnavailable("the notification server is not available");
    }

    NotificationResponse responseFor(const Shown &shown) const
    {
        NotificationResponse response;
        response.notificationId = shown.id;
        if (!shown.payload.isEmpty())
            response.payload = shown.payload;
        return response;
    }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &action)
    {
        const auto it = m_shown.constFind(serverId);
        if (it == m_shown.constEnd() || action == kInlineReply)
            return;
        // The response is a copy, so a listener may cancel the notification, which erases the
        // entry, while it handles the signal.
        NotificationResponse response = responseFor(*it);
        if (action != kDefaultAction)
            response.actionId = action;
        Q_EMIT responded(response);
    }

    void onReplied(uint serverId, const QString &text)
    {
        const auto it = m_shown.constFind(serverId);
        if (it == m_shown.constEnd())
            return;
        NotificationResponse response = responseFor(*it);
        response.actionId = it->buttonId;
        response.inputs.insert(it->inputId.isEmpty() ? QStringLiteral("reply") : it->inputId, text);
        Q_EMIT responded(response);
    }

    void onClosed(uint serverId, uint /*reason*/)
    {
        const auto it = m_shown.constFind(serverId);
        if (it == m_shown.constEnd())
            return;
        // Overlapping show() calls for app id 7 could be given 12 and 13, leaving 7 mapped to 13;
        // the closing of 12 must then not remove that mapping.
        if (m_serverIds.value(it->id) == serverId)
            m_serverIds.remove(it->id);
        m_shown.erase(it);
    }

private:
    QDBusConnection m_bus;
    QString m_appName;
    QStringList m_capabilities;
    bool m_ready = false;
    QHash<int, uint> m_serverIds;
    QHash<uint, Shown> m_shown;
};

} // namespace

std::unique_ptr<NotificationCenter> createSystemNotificationCenter()
{
    return std::make_unique<DBusNotificationCenter>();
}

} // namespace velmina

#include "notification_center_linux.moc"
