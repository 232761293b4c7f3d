/*
 * Words counts and last-seen times in Russian, choosing a noun form by number and passing fixed
 * phrases through l10n. The functions here hold no state, and the caller supplies the current
 * time. The last-seen text tests ages from the smallest unit up, so each step relies on the
 * earlier returns.
 */
#include "state/chats/chat_texts.h"

#include "l10n/plural.h"
#include "l10n/tr.h"

namespace velmina {

QString memberCountText(qint64 count, bool isChannel)
{
    const QString word = isChannel
        ? l10n::pluralWord(count, QStringLiteral("подписчик"), QStringLiteral("подписчика"), QStringLiteral("подписчиков"))
        : l10n::pluralWord(count, QStringLiteral("участник"), QStringLiteral("участника"), QStringLiteral("участников"));
    return QString::number(count) + u' ' + word;
}

QString notesCountWord(qint64 count)
{
    return l10n::pluralWord(count, QStringLiteral("заметка"), QStringLiteral("заметки"), QStringLiteral("заметок"));
}

QString lastSeenText(const std::optional<DateTimeUs> &lastSeen, qint64 nowMicros, bool byWholeNumber)
{
    if (!lastSeen)
        return l10n::tr(QStringLiteral("не в сети"));
    constexpr qint64 kMinute = 60'000'000;
    // Division drops the remainder: 119 seconds is 1 minute. A time ahead of now gives zero or
    // less and reads as just now.
    const qint64 minutes = (nowMicros - lastSeen->micros) / kMinute;
    const auto ago = [](qint64 n, const QString &unit) {
        return l10n::trFormat(QStringLiteral("был(а) {0} {1} назад"), {n, unit});
    };
    const auto word = [byWholeNumber](qint64 n, const QString &one, const QString &few, const QString &many) {
        if (!byWholeNumber)
            return l10n::pluralWord(n, one, few, many);
        // n is at least 1 here, since ages under a minute have returned.
        return l10n::tr(n == 1 ? one : n <= 4 ? few : many);
    };
    if (minutes < 1)
        return l10n::tr(QStringLiteral("был(а) только что"));
    if (minutes < 60)
        return ago(minutes, word(minutes, QStringLiteral("минуту"), QStringLiteral("минуты"), QStringLiteral("минут")));
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return ago(hours, word(hours, QStringLiteral("час"), QStringLiteral("часа"), QStringLiteral("часов")));
    const qint64 days = hours / 24;
    // Only 1 to 6 get here, so endings that recur from 21 on cannot arise.
    if (days < 7)
        return ago(days, l10n::tr(days == 1 ? QStringLiteral("день") : days <= 4 ? QStringLiteral("дня") : QStringLiteral("дней")));
    if (days < 30) {
        // Days 7 to 29 give 1 to 4 weeks, so two forms suffice: 13 days is 1.
        const qint64 weeks = days / 7;
        return ago(weeks, l10n::tr(weeks == 1 ? QStringLiteral("неделю") : QStringLiteral("недели")));
    }
    return l10n::tr(QStringLiteral("давно"));
}

} // namespace velmina
