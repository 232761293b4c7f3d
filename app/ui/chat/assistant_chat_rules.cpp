/*
 * Holds the decisions and texts behind the assistant chat's views, mostly as free functions that
 * get the time and the user's id as arguments. AiThinkingAnchor is the one with memory: its answer
 * depends on the previous call, so it must be told of the activity's changes in order. Limit
 * notices are recognised by a quick look at a Message and by a full parse of its JSON, and both
 * accept either the notice's words or a flag in systemMeta.
 */
#include "ui/chat/assistant_chat_rules.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "ui/bubbles/assistant_answer_rules.h"

#include <QtCore/QRegularExpression>
#include <cmath>

namespace velmina {

QString aiGreeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return l10n::tr(QStringLiteral("Доброе утро"));
    if (hour >= 12 && hour <= 17)
        return l10n::tr(QStringLiteral("Добрый день"));
    if (hour >= 18 && hour <= 22)
        return l10n::tr(QStringLiteral("Добрый вечер"));
    // Takes 23, 0 to 4 and also an hour out of range, such as the -1 of an invalid QTime.
    return l10n::tr(QStringLiteral("Доброй ночи"));
}

const QList<AiWelcomePrompt> &aiWelcomePrompts()
{
    // The texts are kept untranslated; the views pass them through l10n::tr when they use them.
    static const QList<AiWelcomePrompt> prompts{
        {"Написать текст", "Создать любой текст", "Напиши красивый текст на тему: ", 0xF3E0},
        {"Объяснить просто", "Понятно и доступно", "Объясни простыми словами: ", 0xF7A3},
        {"Придумать идеи", "Идеи для любых задач", "Предложи 10 сильных идей для: ", 0xF1C0},
        {"Исправить текст", "Проверка и улучшение", "Исправь ошибки и улучши стиль текста: ", 0xF2D4},
    };
    return prompts;
}

const QList<const char *> &aiHeadlines()
{
    static const QList<const char *> headlines{"Чем могу\nпомочь?", "Что создадим\nсегодня?", "Давайте найдём\nрешение",
                                               "Есть идея?\nРазовьём её"};
    return headlines;
}

std::optional<QString> aiTypewriterCandidate(const QList<AiAnswerFacts> &newestFirst, const QString &ownUserId,
                                             qint64 nowMicros)
{
    for (const AiAnswerFacts &m : newestFirst) {
        // An empty user id matches nobody; without that test, messages with an empty sender would
        // be skipped as the user's own.
        if (!ownUserId.isEmpty() && m.senderId == ownUserId)
            continue;
        if (m.type != u"text")
            continue;
        // An answer exactly kFreshFor old no longer counts, while one stamped ahead of the local
        // clock gives a negative age and does.
        const bool fresh = nowMicros - m.createdAtMicros < typewriter::kFreshFor.count();
        // Ends the search instead of going on: once the newest answer is too old, no older one may
        // be typed in its place.
        if (m.id.isEmpty() || !fresh)
            return std::nullopt;
        return m.id;
    }
    return std::nullopt;
}

QString aiThinkingTitle(const QString &label)
{
    // The server's activity label, matched, not shown.
    return label.toLower().contains(QStringLiteral("думает")) ? l10n::tr(QStringLiteral("ОРВЕН AI думает")) : label;
}

// With "a" newest when the activity starts, the anchor is "a" and the bubble shows; when "b"
// arrives it hides, and the next start anchors on "b". In a chat with nothing incoming both sides
// are empty, which counts as equal.
bool AiThinkingAnchor::update(bool activityVisible, const std::optional<QString> &lastIncomingId)
{
    if (activityVisible && !m_wasVisible)
        m_anchor = lastIncomingId;
    if (!activityVisible)
        m_anchor.reset();
    m_wasVisible = activityVisible;
    return activityVisible && lastIncomingId == m_anchor;
}

// Looser than parseAiLimitDetails: the bare words without numbers pass here but yield no details
// there, so a caller must still expect an empty parse.
bool isAiLimitNotice(const Message &message)
{
    if (message.systemMeta && message.systemMeta->is_object()) {
        const auto flag = message.systemMeta->find("aiLimit");
        if (flag != message.systemMeta->end() && flag->is_boolean() && flag->get<bool>())
            return true;
    }
    // The server's notice, matched, not shown.
    return message.content && message.content->contains(QStringLiteral("Лимит ИИ исчерпан"), Qt::CaseInsensitive);
}

// The pattern captures the count, the kind and the hours; its dot also matches line breaks, so the
// notice may span lines.
std::optional<AiLimitDetails> parseAiLimitDetails(const Json &message, const QDateTime &now)
{
    // The server's notice, read for its numbers, not shown.
    static const QRegularExpression pattern(
        QStringLiteral("Лимит ИИ исчерпан:\\s*(\\d+)\\s+(текстовых|голосовых).*?за\\s+([0-9]+(?:[.,][0-9]+)?)\\s*ч"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption);
    const QString text = readText(message, {"content"});
    const Json *metaField = field(message, "systemMeta");
    const Json meta = metaField && metaField->is_object() ? *metaField : Json::object();
    const QRegularExpressionMatch match = pattern.match(text);
    const Json *flag = field(meta, "aiLimit");
    if (!match.hasMatch() && !(flag && flag->is_boolean() && flag->get<bool>()))
        return std::nullopt;
    AiLimitDetails details;
    const std::optional<DateTimeUs> created = readDateTime(message, {"createdAt"});
    const QDateTime createdAt = created ? QDateTime::fromMSecsSinceEpoch(created->millis()).toLocalTime() : now;
    // The hours in the text win over windowHours in the metadata, and 3 is used when neither is
    // there.
    QString hoursText = match.hasMatch() ? match.captured(3) : readText(meta, {"windowHours"});
    if (hoursText.isEmpty())
        hoursText = QStringLiteral("3");
    bool ok = false;
    const double hours = hoursText.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // An endless run of digits is no window: the default one, held to a day.
    details.windowHours = ok && std::isfinite(hours) ? std::clamp(hours, 1.0 / 60, 24.0) : 3.0;
    const std::optional<DateTimeUs> reset = readDateTime(meta, {"resetAt"});
    // A window of "2,5" hours becomes 150 minutes, so the reset falls 9000 seconds after creation.
    // The lower bound of 1/60 hour keeps this at one minute or more.
    details.resetAt = reset ? QDateTime::fromMSecsSinceEpoch(reset->millis()).toLocalTime()
                            : createdAt.addSecs(qint64(std::llround(details.windowHours * 60)) * 60);
    if (match.hasMatch()) {
        // A count too large for int leaves used untouched.
        bool fits = false;
        const int used = match.captured(1).toInt(&fits);
        if (fits)
            details.used = used;
    }
    details.kind = match.hasMatch() ? match.captured(2).toLower() : l10n::tr(QStringLiteral("текстовых"));
    return details;
}

} // namespace velmina
