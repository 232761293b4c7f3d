#pragma once

// The least the message notifications need of the notification settings: an
// account's four switches (kept on this device under keys that carry the
// account id) and the account's weekly quiet hours (a copy per account, the
// server's changes arriving over the socket).

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <array>
#include <optional>

namespace velmina {

class Preferences;

struct AccountNotificationPreferences {
    bool allEnabled = true;
    bool soundEnabled = true;
    bool vibrationEnabled = true;
    bool previewEnabled = true;
};

// "velmina_notifications_" + the trimmed account id + "_" + the name.
QString accountNotificationKey(const QString &accountId, const QString &name);
// Every switch on when not stored, and for an empty account id.
AccountNotificationPreferences loadAccountNotificationPreferences(const Preferences *preferences,
                                                                  const QString &accountId);

struct QuietDay {
    bool on = true;
    int from = 1380; // minutes after local midnight
    int to = 420;    // the minute `to` is no longer quiet
};

struct QuietSchedule {
    bool enabled = false;
    bool allowCalls = true;
    std::array<QuietDay, 7> days{}; // Monday first

    // None unless "days" holds exactly seven valid days.
    static std::optional<QuietSchedule> fromJson(const Json &json);
    // A span over midnight belongs to the day it starts on.
    bool isQuietAt(const QDateTime &localTime) const;
};

// The signed-in account's schedule: the stored copy when an account is
// loaded, the socket's "quiet_hours" when it is valid.
class QuietHours {
public:
    explicit QuietHours(Preferences *preferences) : m_preferences(preferences) {}

    static QString keyFor(const QString &accountId);
    void loadForAccount(const std::optional<QString> &accountId);
    void onRemote(const Json &payload);
    bool isQuietAt(const QDateTime &localTime) const { return m_schedule.isQuietAt(localTime); }
    const QuietSchedule &schedule() const { return m_schedule; }

private:
    Preferences *m_preferences;
    QuietSchedule m_schedule;
    std::optional<QString> m_accountId;
};

} // namespace velmina
