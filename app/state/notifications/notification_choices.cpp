#include "state/notifications/notification_choices.h"

#include "config/preferences.h"

#include <QtCore/QUrl>

namespace velmina {

QString accountNotificationKey(const QString &accountId, const QString &name)
{
    return QStringLiteral("velmina_notifications_") + accountId.trimmed() + QLatin1Char('_') + name;
}

AccountNotificationPreferences loadAccountNotificationPreferences(const Preferences *preferences,
                                                                  const QString &accountId)
{
    AccountNotificationPreferences result;
    if (!preferences || accountId.trimmed().isEmpty())
        return result;
    const auto flag = [&](const char *name) {
        return preferences->getBool(accountNotificationKey(accountId, QLatin1String(name))).value_or(true);
    };
    result.allEnabled = flag("all");
    result.soundEnabled = flag("sound");
    result.vibrationEnabled = flag("vibration");
    result.previewEnabled = flag("preview");
    return result;
}

std::optional<QuietSchedule> QuietSchedule::fromJson(const Json &json)
{
    const Json *days = json.is_object() ? field(json, "days") : nullptr;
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
    schedule.enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
    const Json *calls = field(json, "allowCalls");
    schedule.allowCalls = !(calls && calls->is_boolean() && !calls->get<bool>());
    return schedule;
}

bool QuietSchedule::isQuietAt(const QDateTime &localTime) const
{
    if (!enabled)
        return false;
    const QTime time = localTime.time();
    const int m = time.hour() * 60 + time.minute();
    const int w = localTime.date().dayOfWeek(); // Monday = 1
    const QuietDay &today = days[static_cast<std::size_t>(w - 1)];
    if (today.on && (today.from < today.to ? today.from <= m && m < today.to : m >= today.from))
        return true;
    const QuietDay &previous = days[static_cast<std::size_t>((w + 5) % 7)];
    return previous.on && previous.from > previous.to && m < previous.to;
}

QString QuietHours::keyFor(const QString &accountId)
{
    return QStringLiteral("quiet_hours_v1_") + QString::fromLatin1(QUrl::toPercentEncoding(accountId, "!*'()"));
}

void QuietHours::loadForAccount(const std::optional<QString> &accountId)
{
    m_accountId = accountId && !accountId->isEmpty() ? accountId : std::nullopt;
    m_schedule = QuietSchedule();
    if (!m_accountId || !m_preferences)
        return;
    if (const std::optional<QString> stored = m_preferences->getString(keyFor(*m_accountId)))
        if (const std::optional<Json> json = parseJson(stored->toUtf8()))
            if (const std::optional<QuietSchedule> schedule = QuietSchedule::fromJson(*json))
                m_schedule = *schedule;
}

void QuietHours::onRemote(const Json &payload)
{
    const std::optional<QuietSchedule> schedule = QuietSchedule::fromJson(payload);
    if (!schedule)
        return;
    m_schedule = *schedule;
    if (m_accountId && m_preferences)
        m_preferences->setString(keyFor(*m_accountId), QString::fromStdString(dumpJson(payload)));
}

} // namespace velmina
