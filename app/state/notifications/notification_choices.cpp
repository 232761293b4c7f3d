/*
 * Keeps each account's notification switches and weekly quiet hours in the preferences, and
 * exchanges the quiet hours with the server. The switches are read and written directly under keys
 * made from the account id. QuietHours instead holds the schedule of one loaded account in memory:
 * loadForAccount has to choose that account before fetchFromServer or save can do their work.
 * Local edits and server answers both go through applyLocal, which replaces the schedule, stores
 * it and signals the change.
 */
#include "state/notifications/notification_choices.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "state/wait_guard.h"
#include "utils/clock.h"

#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {

QString accountNotificationKey(const QString &accountId, const QString &name)
{
    // The id is trimmed, so " 7 " and "7" share the key "velmina_notifications_7_sound".
    return QStringLiteral("velmina_notifications_") + accountId.trimmed() + QLatin1Char('_') + name;
}

AccountNotificationPreferences loadAccountNotificationPreferences(const Preferences *preferences,
                                                                  const QString &accountId)
{
    AccountNotificationPreferences result;
    if (!preferences || accountId.trimmed().isEmpty())
        return result;
    const auto flag = [&](const char *name) {
        // A switch never stored reads as on, so a new account is notified until the user turns
        // something off.
        return preferences->getBool(accountNotificationKey(accountId, QLatin1String(name))).value_or(true);
    };
    result.allEnabled = flag("all");
    result.soundEnabled = flag("sound");
    result.vibrationEnabled = flag("vibration");
    result.previewEnabled = flag("preview");
    return result;
}

std::optional<QString> saveAccountNotificationPreferences(Preferences *preferences, const QString &accountId,
                                                          const AccountNotificationPreferences &choices)
{
    if (!preferences || accountId.trimmed().isEmpty())
        return std::nullopt;
    std::optional<QString> failure;
    const auto write = [&](const char *name, bool value) {
        // The first error is the one reported, but the remaining switches are still written.
        if (auto error = preferences->setBool(accountNotificationKey(accountId, QLatin1String(name)), value))
            failure = failure ? failure : error;
    };
    write("all", choices.allEnabled);
    write("sound", choices.soundEnabled);
    write("vibration", choices.vibrationEnabled);
    write("preview", choices.previewEnabled);
    return failure;
}

std::optional<QString> AccountNotificationPreferencesStore::activeAccountId()
{
    // The stored value is read until a non-empty one is found; from then on memory answers.
    if (m_active)
        return m_active;
    if (!m_preferences)
        return std::nullopt;
    const QString stored = m_preferences->getString(QLatin1String(kActiveAccountKey)).value_or(QString()).trimmed();
    if (stored.isEmpty())
        return std::nullopt;
    m_active = stored;
    return m_active;
}

void AccountNotificationPreferencesStore::setActiveAccountId(const QString &accountId)
{
    const QString id = accountId.trimmed();
    // An empty id leaves the previous account active, so this call cannot be used to clear it.
    if (id.isEmpty())
        return;
    m_active = id;
    if (m_preferences)
        m_preferences->setString(QLatin1String(kActiveAccountKey), id);
}

std::optional<QuietSchedule> QuietSchedule::fromJson(const Json &json)
{
    const Json *days = json.is_object() ? field(json, "days") : nullptr;
    // The days are taken all or not at all: one missing or wrongly typed field rejects the whole
    // schedule, so a caller never gets a partly filled week.
    if (!days || !days->is_array() || days->size() != 7)
        return std::nullopt;
    QuietSchedule schedule;
    for (std::size_t i = 0; i < 7; ++i) {
        const Json &day = (*days)[i];
        if (!day.is_object() || !day.contains("on") || !day["on"].is_boolean() || !day.contains("from") ||
            !day["from"].is_number_integer() || !day.contains("to") || !day["to"].is_number_integer())
            return std::nullopt;
        schedule.days[i] = {day["on"].get<bool>(), day["from"].get<int>(), day["to"].get<int>()};
    }
    const Json *enabled = field(json, "enabled");
    // The two flags have opposite defaults. Quiet hours are on only when "enabled" is true, while
    // calls stay allowed unless "allowCalls" is explicitly false.
    schedule.enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
    const Json *calls = field(json, "allowCalls");
    schedule.allowCalls = !(calls && calls->is_boolean() && !calls->get<bool>());
    return schedule;
}

Json QuietSchedule::toJson() const
{
    // Written in the order of the array, Monday first, which fromJson reads back by position.
    Json list = Json::array();
    for (const QuietDay &day : days)
        list.push_back(Json{{"on", day.on}, {"from", day.from}, {"to", day.to}});
    return Json{{"enabled", enabled}, {"allowCalls", allowCalls}, {"days", std::move(list)}};
}

int QuietSchedule::daysOn() const
{
    return static_cast<int>(std::count_if(days.begin(), days.end(), [](const QuietDay &day) { return day.on; }));
}

QString formatQuietTime(int minute)
{
    // Minutes since midnight, each part padded to two digits: 125 gives "02:05".
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString quietTimeZoneName(int m)
{
    if (((m % 60) + 60) % 60 == 0) {
        // 180 minutes east gives "Etc/GMT-3", and -300 gives "Etc/GMT+5".
        const int h = m / 60;
        if (h == 0)
            return QStringLiteral("Etc/GMT");
        // The IANA "Etc" names count west of UTC as positive.
        return QStringLiteral("Etc/GMT") + (h > 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QString::number(std::abs(h));
    }
    // Offsets that are not whole hours have no "Etc" name, so a place with that offset stands in:
    // 330 gives "Asia/Kolkata".
    static const std::pair<int, const char *> named[] = {
        {210, "Asia/Tehran"},         {270, "Asia/Kabul"},  {330, "Asia/Kolkata"},       {345, "Asia/Kathmandu"},
        {390, "Asia/Yangon"},         {570, "Australia/Darwin"}, {-210, "America/St_Johns"},
    };
    for (const auto &[offset, name] : named)
        if (offset == m)
            return QLatin1String(name);
    return QStringLiteral("Europe/Moscow");
}

QString quietTimeZoneName(const Clock &clock)
{
    // Uses the offset in force at this moment, so the name can change with daylight saving time.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(localUtcOffset(clock.nowLocal())).count();
    return quietTimeZoneName(static_cast<int>(minutes));
}

bool QuietSchedule::isQuietAt(const QDateTime &localTime) const
{
    if (!enabled)
        return false;
    const QTime time = localTime.time();
    const int m = time.hour() * 60 + time.minute();
    const int w = localTime.date().dayOfWeek(); // Monday = 1
    const QuietDay &today = days[static_cast<std::size_t>(w - 1)];
    // The end minute is no longer quiet. A range whose end is not after its start runs to midnight
    // here: 22:00 to 07:00 is 1320 to 420, so 23:00 (1380) is quiet. From 0 to 0 covers the whole
    // day.
    if (today.on && (today.from < today.to ? today.from <= m && m < today.to : m >= today.from))
        return true;
    // The morning rest of a range that began the day before. On Tuesday w is 2 and the index is 0,
    // Monday; with 1320 to 420, 06:59 (419) is quiet and 07:00 is not. On Monday the index wraps
    // to 6, Sunday.
    const QuietDay &previous = days[static_cast<std::size_t>((w + 5) % 7)];
    return previous.on && previous.from > previous.to && m < previous.to;
}

QString QuietHours::keyFor(const QString &accountId)
{
    // Percent-encoding keeps unusual characters out of the key: "a b" becomes "a%20b".
    return QStringLiteral("quiet_hours_v1_") + QString::fromLatin1(QUrl::toPercentEncoding(accountId, "!*'()"));
}

void QuietHours::loadForAccount(const std::optional<QString> &accountId)
{
    // An empty id is treated as no account, so signing out and passing "" lead to the same state.
    const std::optional<QString> next = accountId && !accountId->isEmpty() ? accountId : std::nullopt;
    if (next == m_accountId)
        return;
    m_accountId = next;
    // Reset first, so an account with nothing stored, or with text that does not parse, gets the
    // defaults and not the previous account's schedule.
    m_schedule = QuietSchedule();
    if (m_accountId && m_preferences)
        if (const std::optional<QString> stored = m_preferences->getString(keyFor(*m_accountId)))
            if (const std::optional<Json> json = parseJson(stored->toUtf8()))
                if (const std::optional<QuietSchedule> schedule = QuietSchedule::fromJson(*json))
                    m_schedule = *schedule;
    Q_EMIT changed();
}

void QuietHours::store(const QString &accountId, const QuietSchedule &schedule)
{
    if (m_preferences)
        m_preferences->setString(keyFor(accountId), QString::fromStdString(dumpJson(schedule.toJson())));
}

void QuietHours::applyLocal(const QuietSchedule &schedule)
{
    m_schedule = schedule;
    // Without an account the schedule lives in memory only, since there is no key to store it
    // under.
    if (m_accountId)
        store(*m_accountId, schedule);
    Q_EMIT changed();
}

void QuietHours::onRemote(const Json &payload)
{
    // A payload that is not a full schedule is ignored, and the current one stays.
    if (const std::optional<QuietSchedule> schedule = QuietSchedule::fromJson(payload))
        applyLocal(*schedule);
}

HttpError QuietHours::refused()
{
    return HttpError{HttpErrorKind::Other, QStringLiteral("refused"), std::nullopt};
}

QCoro::Task<std::optional<HttpError>> QuietHours::fetchFromServer(VelminaApi &api)
{
    const std::optional<QString> account = m_accountId;
    if (!account)
        co_return std::nullopt;
    // An answer for the account signed in before is not this one's schedule.
    WaitGuard noted(m_alive);
    // The account is compared with the copy taken before the request, so an answer arriving after
    // a switch is not stored under the new account's key.
    noted.whileWanted([this, account] { return m_accountId == account; });
    auto asking = api.get(QStringLiteral("/notifications/quiet-hours"));
    HttpResult result = co_await noted.waitFor(std::move(asking));
    if (!result.isResponse())
        co_return result.error();
    onRemote(result.response().body);
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpError>> QuietHours::save(VelminaApi &api, QString accountId, QuietSchedule schedule,
                                                       QString timeZone)
{
    // An edit for an account other than the loaded one is refused before anything is changed or
    // sent.
    if (accountId.isEmpty() || m_accountId != accountId)
        co_return refused();
    const QuietSchedule previous = m_schedule;
    // Applied before the server answers, so the change shows at once; the copy above is what a
    // failure goes back to.
    applyLocal(schedule);
    Json body = schedule.toJson();
    body["timezone"] = timeZone.toStdString();
    // A switch of account does not end it: a failure still restores the
    // edited account's schedule, under its own key.
    const WaitGuard noted(m_alive);
    auto putting = api.putJson(QStringLiteral("/notifications/quiet-hours"), std::move(body));
    HttpResult result = co_await noted.waitFor(std::move(putting));
    std::optional<HttpError> failure;
    // Both a transport error and a status of 300 or more count as failure. A status of 0 or less
    // is read as 500 and so fails too.
    if (!result.isResponse())
        failure = result.error();
    else if (const int status = result.response().status > 0 ? result.response().status : 500; status >= 300)
        failure = refused();
    if (!failure)
        co_return std::nullopt;
    if (m_accountId == accountId) {
        applyLocal(previous);
    } else {
        // Another account is loaded by now, so only the stored value is put back; the schedule in
        // memory belongs to that account and no change is signalled.
        store(accountId, previous);
    }
    co_return failure;
}

} // namespace velmina
