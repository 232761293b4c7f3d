/*
 * Turns a profile's JSON into the plain values a profile screen shows or sends, without touching a
 * widget. The functions hold no state between calls and treat a profile that is not a JSON object
 * as having nothing to show: an empty text, false, no rating, or the next fallback. Texts come
 * from ordered fallbacks, where the first non-empty source wins, so reordering the tests changes
 * what users see. Links take two steps: profileLinkKey picks the key and profileLinkFor encodes it
 * into an address.
 */
#include "ui/chat_info/profile_values.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "ui/chat_info/chat_info_values.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <cmath>

namespace velmina {

bool isOwnProfile(const std::optional<QString> &requestedId, const QString &me, const Json *profile)
{
    if (!requestedId || requestedId->isEmpty() || *requestedId == me)
        return true;
    // The answer's own id covers a request made by something other than the user id. An empty `me`
    // is ruled out first, so a signed-out viewer can't match a profile whose id reads as empty.
    return !me.isEmpty() && profile && profile->is_object() && idToString(field(*profile, "_id")) == me;
}

bool isTemporarilyBlocked(const Json &profile, bool own)
{
    if (own || !profile.is_object())
        return false;
    if (readFlag(profile, {"securityRestricted"}))
        return true;
    const Json *ban = readObject(profile, {"securityBan"});
    return ban && readFlag(*ban, {"active"});
}

bool isInteractionBlocked(const Json &profile, bool own)
{
    if (own || !profile.is_object())
        return false;
    return readFlag(profile, {"interactionBlocked"}) || readFlag(profile, {"isBlockedByMe"})
           || readFlag(profile, {"amIBlocked"});
}

// A non-blank "originalName" works as a switch: its text is not shown, but it makes "username" win
// over the company name and over first and last name.
QString profileDisplayName(const Json &profile)
{
    if (!profile.is_object())
        return {};
    if (!readText(profile, {"originalName"}).trimmed().isEmpty())
        return readText(profile, {"username"}).trimmed();
    if (const std::optional<Json> business = businessProfileOf(profile))
        if (const QString company = readText(*business, {"companyName"}).trimmed(); !company.isEmpty())
            return company;
    const QString first = readText(profile, {"firstName"});
    const QString last = readText(profile, {"lastName"});
    // Trimming the joined text removes the space left over when just one of the two names is set.
    if (!first.isEmpty() || !last.isEmpty())
        return (first + u' ' + last).trimmed();
    return readText(profile, {"username"});
}

QString profileSubtitle(const Json &profile)
{
    if (!profile.is_object())
        return {};
    QString nick = readText(profile, {"handle"});
    if (!nick.isEmpty() && !nick.startsWith(u'@'))
        nick.prepend(u'@');
    nick = nick.trimmed();
    // The field's presence is tested first, since a bare "id" prefix would otherwise count as a
    // non-empty number. A numericId of 1042 gives "id1042".
    const QString number = field(profile, "numericId") ? QStringLiteral("id") + readText(profile, {"numericId"}) : QString();
    if (!nick.isEmpty() && !number.isEmpty())
        return nick + QStringLiteral(" \u2022 ") + number;
    if (!nick.isEmpty())
        return nick;
    if (!number.isEmpty())
        return number;
    return readText(profile, {"username"});
}

QString profileAboutText(const Json &profile)
{
    if (!profile.is_object())
        return {};
    if (const std::optional<Json> business = businessProfileOf(profile)) {
        if (const QString text = readText(*business, {"description"}).trimmed(); !text.isEmpty())
            return text;
        if (const QString text = readText(*business, {"shortDescription"}).trimmed(); !text.isEmpty())
            return text;
    }
    return readText(profile, {"bio"}).trimmed();
}

std::optional<int> profileSecurityRating(const Json &profile)
{
    const Json *value = profile.is_object() ? field(profile, "securityRating") : nullptr;
    if (!value || !value->is_number())
        return std::nullopt;
    const double rating = value->get<double>();
    // Range and finiteness are checked before rounding, so the cast to int stays within 0 to 100:
    // 79.5 becomes 80, while 100.2 gives no rating rather than 100.
    if (!std::isfinite(rating) || rating < 0 || rating > 100)
        return std::nullopt;
    return static_cast<int>(std::floor(rating + 0.5));
}

// Integer division rounds down within each unit: 5400 seconds is 1 hour, and 3599 seconds is still
// 59 minutes. A last visit slightly ahead of `now`, as with clocks that disagree, gives negative
// seconds and lands in the first case.
QString profileLastSeenLabel(const QDateTime &lastSeen, const QDateTime &now)
{
    const qint64 seconds = lastSeen.secsTo(now);
    if (seconds < 60)
        return l10n::tr(QStringLiteral("только что"));
    if (seconds < 3600)
        return l10n::trFormat(QStringLiteral("{0} мин назад"), {seconds / 60});
    if (seconds < 24 * 3600)
        return l10n::trFormat(QStringLiteral("{0} ч назад"), {seconds / 3600});
    if (seconds < 7 * 24 * 3600)
        return l10n::trFormat(QStringLiteral("{0} д назад"), {seconds / (24 * 3600)});
    // From seven days on, the date is the viewer's local one, with no zero padding.
    const QDate date = lastSeen.toLocalTime().date();
    return QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year());
}

QString profileLinkKey(const Json &profile, const QString &shownId)
{
    if (profile.is_object())
        if (const std::optional<qint64> numeric = wholeNumberOf(field(profile, "numericId")))
            return QString::number(*numeric);
    QString handle = profile.is_object() ? readText(profile, {"handle"}).trimmed() : QString();
    while (handle.startsWith(u'@'))
        handle.remove(0, 1);
    if (!handle.isEmpty())
        return handle;
    return shownId.trimmed();
}

QString profileLinkFor(const QString &key)
{
    // Percent-encoding also covers "/", so a key such as "a/b" becomes "a%2Fb" and stays one path
    // segment. The encoded bytes are plain ASCII, which makes the Latin-1 conversion lossless.
    return siteUri(QStringLiteral("/profile/")).toString() + QString::fromLatin1(QUrl::toPercentEncoding(key));
}

qint64 profileCount(const Json *value)
{
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double real = value->get<double>();
        // Truncation goes toward zero: 3.9 gives 3. NaN and infinities have no integer value and
        // count as 0.
        return std::isfinite(real) ? static_cast<qint64>(std::trunc(real)) : 0;
    }
    return 0;
}

// Both sides go through the same `bare` step before they are compared, so "@Anna" typed over a
// stored "anna" is no change. Just one "@" is cut: "@@anna" becomes "@anna", which then fails the
// character rule.
NicknameCheck checkNickname(const QString &typed, const QString &stored)
{
    const auto bare = [](QString text) {
        if (text.startsWith(u'@'))
            text.remove(0, 1);
        return text.toLower();
    };
    NicknameCheck check;
    check.next = bare(typed.trimmed());
    check.changed = check.next != bare(stored);
    // The rule is applied to a changed nickname alone; an unchanged one keeps `valid` true even if
    // it would not pass today. Clearing the field counts as a change and fails on length.
    if (check.changed) {
        static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_.]+$"));
        static const QRegularExpression repeated(QStringLiteral("__|\\.\\."));
        check.valid = check.next.size() >= 3 && check.next.size() <= 30 && allowed.match(check.next).hasMatch()
                      && !repeated.match(check.next).hasMatch();
    }
    return check;
}

QString nicknameFieldText(const QString &handle)
{
    return handle.startsWith(u'@') ? handle.mid(1) : handle;
}

} // namespace velmina
