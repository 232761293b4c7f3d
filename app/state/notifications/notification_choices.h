#pragma once

// The least the message notifications need of the notification settings: an
// account's four switches (kept on this device under keys that carry the
// account id) and the account's weekly quiet hours (a copy per account, the
// server's changes arriving over the socket).

#include "api/http_transport.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <array>
#include <memory>
#include <optional>

namespace velmina {

class Clock;
class Preferences;
class VelminaApi;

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
// Writes all four switches (nothing for an empty id); the store's error text
// when a write was refused.
std::optional<QString> saveAccountNotificationPreferences(Preferences *preferences, const QString &accountId,
                                                          const AccountNotificationPreferences &choices);

// The account activated last, which the notification service falls back on
// when its caller names none. Held by the notifications area, one per state.
class AccountNotificationPreferencesStore {
public:
    explicit AccountNotificationPreferencesStore(Preferences *preferences) : m_preferences(preferences) {}

    static constexpr const char *kActiveAccountKey = "velmina_notifications_active_account_id";

    AccountNotificationPreferences load(const QString &accountId) const
    {
        return loadAccountNotificationPreferences(m_preferences, accountId);
    }
    std::optional<QString> save(const QString &accountId, const AccountNotificationPreferences &choices)
    {
        return saveAccountNotificationPreferences(m_preferences, accountId, choices);
    }
    // A stored id of only blanks is no account and is not kept.
    std::optional<QString> activeAccountId();
    void setActiveAccountId(const QString &accountId);

private:
    Preferences *m_preferences;
    std::optional<QString> m_active;
};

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
    Json toJson() const;
    // A span over midnight belongs to the day it starts on.
    bool isQuietAt(const QDateTime &localTime) const;
    int daysOn() const;

    friend bool operator==(const QuietSchedule &, const QuietSchedule &) = default;
};

inline bool operator==(const QuietDay &a, const QuietDay &b)
{
    return a.on == b.on && a.from == b.from && a.to == b.to;
}

// "HH:MM" of a minute of the day.
QString formatQuietTime(int minute);
// The time zone name a save is sent with, from an offset east of UTC in
// whole minutes, and from the injected clock's local time.
QString quietTimeZoneName(int offsetMinutes);
QString quietTimeZoneName(const Clock &clock);

// The signed-in account's schedule: the stored copy when an account is
// loaded, the socket's "quiet_hours" when it is valid.
class QuietHours : public QObject {
    Q_OBJECT
public:
    explicit QuietHours(Preferences *preferences, QObject *parent = nullptr)
        : QObject(parent)
        , m_preferences(preferences)
    {
    }
    ~QuietHours() override { *m_alive = false; }

    static QString keyFor(const QString &accountId);
    // The same account again reads nothing and resets nothing.
    void loadForAccount(const std::optional<QString> &accountId);
    void onRemote(const Json &payload);
    // Makes the schedule current and stores it under the loaded account.
    void applyLocal(const QuietSchedule &schedule);
    // The server's copy; an answer that arrives after a switch of account is
    // dropped (the fetch ends with `StaleAnswer`). The request's error when
    // it failed.
    QCoro::Task<std::optional<HttpError>> fetchFromServer(VelminaApi &api);
    // Makes the schedule current and stored, then PUTs it with the time zone.
    // `accountId` is the account the caller edited for: a save for an
    // account that is no longer loaded is refused before anything is written
    // or sent. On failure the previous schedule comes back, in memory only
    // while that account is still loaded, in the store under its own key.
    QCoro::Task<std::optional<HttpError>> save(VelminaApi &api, QString accountId, QuietSchedule schedule,
                                               QString timeZone);

    bool isQuietAt(const QDateTime &localTime) const { return m_schedule.isQuietAt(localTime); }
    const QuietSchedule &schedule() const { return m_schedule; }
    const std::optional<QString> &accountId() const { return m_accountId; }

    static HttpError refused();

Q_SIGNALS:
    void changed();

private:
    void store(const QString &accountId, const QuietSchedule &schedule);

    Preferences *m_preferences;
    QuietSchedule m_schedule;
    std::optional<QString> m_accountId;
    // A fetch or a save that outlives the schedule ends with it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
