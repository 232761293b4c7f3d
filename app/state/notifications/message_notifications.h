#pragma once

// Whether an incoming message for a chat that is not open is told to the
// user, and how: a fixed order of tests (own message, age, muted chat, quiet
// hours, the account's switches), a taskbar flash, the full-screen check,
// then the notification with its title, one-line text, the sender's picture,
// an id that is the same for the same message, and the payload that opens
// the chat. Showing it is the desktop's business (NotificationService).

#include "api/http_transport.h"
#include "models/message.h"
#include "services/notification_service.h"
#include "state/notifications/notification_choices.h"
#include "state/state_area.h"

#include <vector>

namespace velmina {

// What the decision reaches on the desktop; the entry point wires the
// notification service, the desktop service and the download cache.
struct NotificationDesktop {
    std::function<void()> flashIfBackground = {};
    std::function<QCoro::Task<bool>()> isFullScreenBusy = {};
    std::function<QCoro::Task<>(QString body, int id, bool sound, QString title, MessageNotificationOptions options)>
        showMessage = {};
    // A local copy of a network file from the shared download cache (a valid
    // cached copy, else a download with the given headers); none on failure.
    std::function<QCoro::Task<std::optional<QString>>(QString url, HttpHeaders headers)> cachedFile = {};
    // Takes back every notification shown for the account.
    std::function<QCoro::Task<>(QString accountId)> withdrawAccount = {};
};

class MessageNotifications final : public StateArea {
public:
    static constexpr qint64 kMaxAgeMicros = 600'000'000;
    static constexpr Duration kPictureWait = std::chrono::milliseconds(1200);
    static constexpr int kFirstSerial = 0x100000;

    explicit MessageNotifications(AppState &state);

    void setDesktop(NotificationDesktop desktop) { m_desktop = std::move(desktop); }
    QuietHours &quietHours() { return m_quietHours; }
    AccountNotificationPreferencesStore &choices() { return m_choices; }
    bool isQuietNow() const { return m_quietHours.isQuietAt(clock().nowLocal()); }

    QCoro::Task<> showMessageNotification(MessagePtr message);
    // The account is switched away from or signed out: what was shown for it
    // goes, so nothing of it is answered as the next one.
    void withdrawAccount(const QString &accountId);
    // The messages whose notification went to the desktop, by chat, oldest
    // first: what a person was told, for the road's report.
    struct Told {
        QString chatId;
        QString messageId;
    };
    const std::vector<Told> &told() const { return m_told; }
    QCoro::Task<std::optional<QString>> notificationImagePath(MessagePtr message);
    // A push told that the chat was read up to a message (by `readerId`, the
    // signed-in user when the push names nobody): withdrawing what it read
    // is not done on this desktop yet, so nothing happens.
    void notifyMessageRead(const QString &, const QString &, const std::optional<QString> &) {}

    // A stable id in 0..0x7fffffff: the same message id gives the same id in
    // every run (FNV-1a of its UTF-8 bytes).
    static int notificationIdFor(const QString &messageId);
    static QString messageNotificationChannel(bool sound);
    static MessageNotificationPresentation newMessageNotification(const QString &body, bool privacy, bool showPreview,
                                                                 const QString &title)
    {
        return MessageNotificationPresentation::resolve(body, privacy, showPreview, title);
    }

private:
    QString apiOrigin() const;

    NotificationDesktop m_desktop;
    QuietHours m_quietHours;
    AccountNotificationPreferencesStore m_choices;
    int m_serial = kFirstSerial;
    std::vector<Told> m_told;
};

} // namespace velmina
