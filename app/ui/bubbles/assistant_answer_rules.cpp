/*
 * Works out the words, flags and numbers an assistant answer's bubble shows from the data and
 * times passed in, and keeps no state between calls. The limit functions turn a remaining time or
 * a reset moment into text and a share of the window. The typing functions build on one another:
 * code points are counted, the count gives a duration, and the eased share of that duration
 * decides how much text appears.
 */
#include "ui/bubbles/assistant_answer_rules.h"

#include "l10n/tr.h"

#include <QtCore/QEasingCurve>
#include <algorithm>
#include <cmath>

namespace velmina {

AiActionLook aiActionLook(const QString &kind)
{
    // Matches parts of words, so "file_search" gets the file look and "research" the search one.
    // An unknown or empty kind falls through to the general action at the end.
    const QString lower = kind.toLower();
    if (lower.contains(u"file"))
        return {l10n::tr(QStringLiteral("Работа с файлом")), hugeIcon(0xF2E0)};
    if (lower.contains(u"command"))
        return {l10n::tr(QStringLiteral("Команда")), hugeIcon(0xF450)};
    if (lower.contains(u"search"))
        return {l10n::tr(QStringLiteral("Поиск")), iconly(0xE94B)};
    return {l10n::tr(QStringLiteral("Действие")), hugeIcon(0xF1C0)};
}

QString aiActionLabel(const AiAction &action)
{
    return aiActionLook(action.kind).prefix + QLatin1Char(' ') + action.title;
}

bool aiActionPulses(const AiAction &action, bool effectsAllowed, bool reducedMotion)
{
    return !action.closed && effectsAllowed && !reducedMotion;
}

double aiActionPulseOpacity(Duration sinceStart, bool pulses)
{
    if (!pulses)
        return 1.0;
    constexpr double leg = 1500.0;
    // A start still in the future counts as 0. The remainder folds time into one 3000 ms cycle: at
    // 0 the opacity is 1.0, at 750 ms 0.7, at 1500 ms 0.4, and at 2250 ms 0.7 again.
    const double ms = std::fmod(std::max<double>(0, std::chrono::duration<double, std::milli>(sinceStart).count()), 2 * leg);
    // From full opacity down and back: the controller starts at its end.
    const double t = ms < leg ? 1.0 - ms / leg : (ms - leg) / leg;
    return 0.4 + 0.6 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

bool diffSummaryInOneRow(double width, double textScale)
{
    return width >= 300 && 14 * textScale <= 20;
}

QString aiLimitResetText(Duration remaining)
{
    if (remaining <= Duration::zero())
        return l10n::tr(QStringLiteral("Лимит уже обновлён"));
    const qint64 h = std::chrono::duration_cast<std::chrono::hours>(remaining).count();
    // Both counts are whole and cut downwards, and m is the total, not the rest after the hours:
    // 125 minutes give h = 2 and m = 125, shown as 2 and 5. Under a minute m is 0, which is raised
    // to 1 so that a running wait never reads as zero.
    const qint64 m = std::chrono::duration_cast<std::chrono::minutes>(remaining).count();
    if (h < 1)
        return l10n::trFormat(QStringLiteral("Обновится через {0} мин"), {std::max<qint64>(m, 1)});
    if (m - 60 * h < 1)
        return l10n::trFormat(QStringLiteral("Обновится через {0} ч"), {h});
    return l10n::trFormat(QStringLiteral("Обновится через {0} ч {1} мин"), {h, m - 60 * h});
}

QString aiLimitResetMomentText(const QDateTime &resetAt, const QDateTime &now)
{
    const QDate day = resetAt.toLocalTime().date();
    // Both moments become local dates first, so today and tomorrow change at local midnight, not
    // after 24 hours.
    const QDate today = now.toLocalTime().date();
    QString word;
    if (day == today)
        word = l10n::tr(QStringLiteral("Сегодня"));
    else if (day == today.addDays(1))
        word = l10n::tr(QStringLiteral("Завтра"));
    else
        word = resetAt.toLocalTime().toString(QStringLiteral("dd.MM"));
    return l10n::trFormat(QStringLiteral("{0} в {1}"), {word, resetAt.toLocalTime().toString(QStringLiteral("HH:mm"))});
}

double aiLimitProgress(const AiLimitDetails &details, const QDateTime &now)
{
    const qint64 remainingMinutes = now.secsTo(details.resetAt) / 60;
    // At least one minute, so the division below is never by zero. A 3-hour window is 180 minutes;
    // with 45 left the share is 1 - 45/180 = 0.75.
    const double window = std::max<qint64>(1, std::llround(details.windowHours * 60));
    return std::clamp(1.0 - double(remainingMinutes) / window, 0.0, 1.0);
}

QString aiLimitBody(const AiLimitDetails &details)
{
    if (!details.used)
        return l10n::tr(QStringLiteral("Доступные запросы в текущем периоде закончились."));
    const double hours = details.windowHours;
    // Whole hours print without a decimal, 3 as "3" and 2.5 as "2.5"; the tolerance absorbs
    // floating-point noise.
    const QString window = std::abs(hours - std::round(hours)) < 1e-9 ? QString::number(qint64(std::round(hours)))
                                                                      : QString::number(hours, 'f', 1);
    return l10n::trFormat(QStringLiteral("Использовано {0} {1} запросов за {2} ч."), {*details.used, details.kind, window});
}

namespace typewriter {

qsizetype codePointCount(const QString &text)
{
    qsizetype count = 0;
    // A surrogate pair counts once and a lone surrogate also counts as one. shownText steps by the
    // same rule, and the two must stay in agreement.
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

Duration duration(qsizetype codePoints)
{
    // 10 code points would take 140 ms and get 360; 50 take 700; from 104 on the cap of 1450
    // holds. The result is never zero, so shownCodePoints can divide by it.
    return std::clamp<Duration>(kPerCodePoint * codePoints, kShortest, kLongest);
}

qsizetype shownCodePoints(qsizetype codePoints, Duration elapsed)
{
    const double total = double(duration(codePoints).count());
    const double x = std::clamp(double(elapsed.count()) / total, 0.0, 1.0);
    const double eased = 1 - std::pow(1 - x, 3);
    // Rounded up, so the first character shows soon after the start: 50 code points at half time
    // give 43.75, hence 44. The tiny subtraction stops rounding noise from adding one more.
    return std::clamp<qsizetype>(qsizetype(std::ceil(double(codePoints) * eased - 1e-9)), 0, codePoints);
}

QString shownText(const QString &content, Duration elapsed)
{
    const qsizetype all = codePointCount(content);
    const qsizetype n = shownCodePoints(all, elapsed);
    qsizetype units = 0;
    for (qsizetype seen = 0; seen < n && units < content.size(); ++seen)
        units += content[units].isHighSurrogate() && units + 1 < content.size() && content[units + 1].isLowSurrogate() ? 2 : 1;
    QString shown = content.left(units);
    // Rounding up can bring out the last character before the time is over, so the cursor depends
    // on the elapsed time and not on the count shown. Empty content shows the cursor alone until
    // then.
    if (!finished(content, elapsed))
        shown += QChar(kCursor);
    return shown;
}

bool finished(const QString &content, Duration elapsed)
{
    return elapsed >= duration(codePointCount(content));
}

} // namespace typewriter

} // namespace velmina
