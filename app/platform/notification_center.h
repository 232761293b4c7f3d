#pragma once

// The desktop's notification facility: shows and removes notifications by
// integer id (showing an id again replaces it), lists the shown ones and
// reports what the user did with one. Windows puts them into the
// notification centre as toasts; Linux hands them to the desktop's
// notification server over D-Bus (org.freedesktop.Notifications).

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

// A text box inside the notification (the quick reply).
struct NotificationInput {
    QString id;
    QString placeholder;
};

// A button; pressing it reports `id` as the action and submits the inputs.
struct NotificationButton {
    QString id;
    QString label;
    QString arguments;
};

struct NotificationContent {
    int id = 0;
    QString title;
    QString body;
    // Brought back with every response; may be empty.
    QString payload;
    // A silent notification plays no sound; otherwise the system's default.
    bool silent = false;
    // A local picture shown in place of the app logo, cropped to a circle.
    std::optional<QString> imagePath = std::nullopt;
    std::optional<NotificationInput> input = std::nullopt;
    std::optional<NotificationButton> button = std::nullopt;

    bool operator==(const NotificationContent &) const = default;
};

// What the user did: a click (no action id), a button, text typed in a box.
struct NotificationResponse {
    std::optional<int> notificationId{};
    std::optional<QString> actionId{};
    // The facility's own input text, where it has one.
    std::optional<QString> input{};
    std::optional<QString> payload{};
    // Typed texts by input id ("reply" for the quick reply).
    QHash<QString, QString> inputs{};
};

struct NotificationAppIdentity {
    QString appName;
    QString appUserModelId;
    QString activatorGuid;
};

// The facility is not ready (never initialised, or its set-up failed).
class NotificationUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body as a notification server shows it: a server that reads markup in
// the body (the "body-markup" capability) gets outside text escaped, so a
// message can never bring its own links, pictures or formatting.
inline QString notificationBodyText(const QString &body, bool serverReadsMarkup)
{
    return serverReadsMarkup ? body.toHtmlEscaped() : body;
}

class NotificationCenter : public QObject {
    Q_OBJECT
public:
    // False when the facility reports that it could not be set up; throws
    // when it fails outright.
    virtual QCoro::Task<bool> initialize(NotificationAppIdentity identity) = 0;
    // The response that started the app, if a notification did.
    virtual QCoro::Task<std::optional<NotificationResponse>> launchResponse() = 0;
    // Each throws NotificationUnavailable (or the system's refusal).
    virtual QCoro::Task<> show(NotificationContent content) = 0;
    virtual QCoro::Task<> cancel(int id) = 0;
    virtual QCoro::Task<QList<int>> activeIds() = 0;

Q_SIGNALS:
    // On the UI loop, for every activation.
    void responded(const NotificationResponse &response);
};

// The system's facility for this platform.
std::unique_ptr<NotificationCenter> createSystemNotificationCenter();

} // namespace velmina
