/*
 * Reads a chat's or a profile's JSON and turns it into values ready for display: flags,
 * participants, a birthday, the rows of a business card and two layout decisions. The functions
 * share no changing state and take what they need as arguments, today's date included, so equal
 * input gives equal output. A missing field ends as false, as an empty string or as no value
 * instead of raising an error. isTrue() and trimmedText() do the low-level reading, and
 * businessCardContent() brings them together with the link builders and decides which rows exist
 * at all.
 */
#include "ui/chat_info/chat_info_values.h"

#include "l10n/tr.h"
#include "ui/bubbles/bubble_attachments.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// Accepts a JSON boolean and nothing else: the text "true" or the number 1 counts as false. The
// tests run left to right, so the key is indexed only once the map is known to hold it.
bool isTrue(const Json &map, const char *key)
{
    return map.is_object() && map.contains(key) && map[key].is_boolean() && map[key].get<bool>();
}

QString trimmedText(const Json &map, const char *key)
{
    // Null is treated like a missing key, so a caller can take an empty result as "nothing to
    // show".
    if (!map.is_object() || !map.contains(key) || map[key].is_null())
        return QString();
    return textForm(map[key]).trimmed();
}

bool hasOnlyPhoneCharacters(const QString &text)
{
    // At least one digit is needed besides the permitted punctuation: "+1 (55)" passes, "+()" does
    // not. Digits are compared with '0' to '9', because QChar::isDigit() would also accept digits
    // of other scripts.
    if (text.isEmpty())
        return false;
    bool digit = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (!(c == u' ' || c == u'+' || c == u'(' || c == u')' || c == u'-' || c == u'.'))
            return false;
    }
    return digit;
}

} // namespace

bool isOfficiallyVerified(const Json &map)
{
    if (!map.is_object())
        return false;
    if (isTrue(map, "isOfficialVerified"))
        return true;
    // Reached also when the flat flag is present but false, so either of the two marks is enough
    // by itself.
    const Json *verification = readObject(map, {"officialVerification"});
    return verification && isTrue(*verification, "isVerified");
}

bool isTesterMap(const Json &map)
{
    if (!map.is_object())
        return false;
    if (isTrue(map, "isTester"))
        return true;
    if (const Json *badges = readArray(map, {"badges"}))
        for (const Json &badge : *badges)
            if (textForm(badge).toLower() == u"tester")
                return true;
    return false;
}

std::optional<Json> businessProfileOf(const Json &peer)
{
    if (!peer.is_object() || readText(peer, {"accountType"}) != u"business")
        return std::nullopt;
    const Json *profile = readObject(peer, {"businessProfile"});
    if (!profile || !isTrue(*profile, "enabled"))
        return std::nullopt;
    // Returned as a copy, so the result stays usable after the peer's JSON has changed or gone.
    return *profile;
}

bool isBotParticipant(const Json &participant)
{
    return participant.is_object()
        && (isTrue(participant, "isBot") || readText(participant, {"role"}).toLower() == u"bot");
}

std::optional<Json> privatePeerOf(const Json &chat, const QString &me)
{
    if (!chat.is_object() || readText(chat, {"type"}) != u"private")
        return std::nullopt;
    if (const Json *participants = readArray(chat, {"participants"}))
        for (const Json &member : *participants) {
            if (!member.is_object())
                continue;
            // A participant without an id is passed over. It could not be told apart from `me`,
            // and would otherwise be taken for the peer.
            const QString id = idToString(member.contains("_id") ? &member["_id"] : nullptr);
            if (!id.isEmpty() && id != me)
                return member;
        }
    return std::nullopt;
}

std::optional<Json> ownedBotOf(const Json &chat, const QString &me)
{
    // An empty `me` is turned away first, because an owner whose id comes out empty would compare
    // equal to it further down and make the bot look owned.
    if (me.isEmpty() || !chat.is_object() || readText(chat, {"type"}) != u"private")
        return std::nullopt;
    if (const Json *participants = readArray(chat, {"participants"}))
        for (const Json &member : *participants) {
            if (!isBotParticipant(member) || !member.contains("botOwner"))
                continue;
            const Json &owner = member["botOwner"];
            const QString ownerId = owner.is_object() ? idToString(owner.contains("_id") ? &owner["_id"] : nullptr)
                                                      : idToString(owner);
            if (ownerId == me)
                return member;
        }
    return std::nullopt;
}

QString withAt(const QString &handle)
{
    const QString trimmed = handle.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'@'))
        return trimmed;
    return u'@' + trimmed;
}

std::optional<qint64> wholeNumberOf(const Json *value)
{
    if (!value || value->is_null() || value->is_boolean())
        return std::nullopt;
    // The finite test has to stand beside the range test, since NaN compares false with everything
    // and would slip past "> 9.0e15". That bound lies just under 2^53, where a double still holds
    // whole numbers exactly, and it keeps the cast to qint64 defined. A fraction is cut toward
    // zero: 12.9 gives 12 and -12.9 gives -12.
    const std::optional<double> number = asNumber(*value);
    if (!number || !std::isfinite(*number) || std::abs(*number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(*number));
}

QStringList russianGenitiveMonths()
{
    // The order is January to December, and birthdayDisplay() picks a name by month - 1.
    return {l10n::tr(QStringLiteral("января")),  l10n::tr(QStringLiteral("февраля")),
            l10n::tr(QStringLiteral("марта")),   l10n::tr(QStringLiteral("апреля")),
            l10n::tr(QStringLiteral("мая")),     l10n::tr(QStringLiteral("июня")),
            l10n::tr(QStringLiteral("июля")),    l10n::tr(QStringLiteral("августа")),
            l10n::tr(QStringLiteral("сентября")), l10n::tr(QStringLiteral("октября")),
            l10n::tr(QStringLiteral("ноября")),  l10n::tr(QStringLiteral("декабря"))};
}

std::optional<BirthdayDateDisplay> birthdayDisplay(const QString &text, QDate today)
{
    // The pattern fixes the positions of the parts, which is why mid(0, 4), mid(5, 2) and mid(8,
    // 2) below can be read without further checks. Whether the date exists is left to
    // QDate::isValid().
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!shape.match(text).hasMatch() || !today.isValid())
        return std::nullopt;
    const int year = text.mid(0, 4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    if (year < 1900 || year > today.year() || !QDate::isValid(year, month, day))
        return std::nullopt;
    // 29 February waits for a leap year; a few centuries are always enough.
    QDate next;
    // Eight years ahead is the longest distance needed: 2100 is not a leap year, so from 1 March
    // 2096 the next 29 February is in 2104, the last year tried. For a birthday of 2000-02-29 and
    // today 2025-03-01 the years 2025 to 2027 are skipped, and 2028-02-29 is 1095 days away.
    for (int y = today.year(); y <= today.year() + 8; ++y) {
        if (!QDate::isValid(y, month, day))
            continue;
        const QDate candidate(y, month, day);
        // Today itself qualifies, which gives a countdown of 0 on the birthday.
        if (candidate >= today) {
            next = candidate;
            break;
        }
    }
    if (!next.isValid())
        return std::nullopt;
    return BirthdayDateDisplay{.text = QStringLiteral("%1 %2 %3").arg(day).arg(russianGenitiveMonths().at(month - 1)).arg(year),
                               .daysUntil = static_cast<int>(today.daysTo(next))};
}

QString birthdayCountdownLine(int daysUntil)
{
    switch (daysUntil) {
    case 0:
        return l10n::tr(QStringLiteral("Сегодня день рождения!"));
    case 1:
        return l10n::tr(QStringLiteral("День рождения завтра"));
    case 2:
        return l10n::tr(QStringLiteral("День рождения послезавтра"));
    case 3:
        return l10n::tr(QStringLiteral("До дня рождения 3 дня"));
    default:
        return QString();
    }
}

std::optional<QUrl> businessWebsiteLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QRegularExpression(QStringLiteral("\\s"))))
        return std::nullopt;
    // A bare domain: no scheme before the first ":" that precedes any "/".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QString written = scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(written, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString s = url.scheme().toLower();
    if ((s != u"http" && s != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> businessPhoneLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!hasOnlyPhoneCharacters(trimmed))
        return std::nullopt;
    QString digits;
    // After the check above the digits can only be '0' to '9', so "+1 (55) 01-02" gives the path
    // "+1550102".
    for (const QChar c : trimmed)
        if (c.isDigit() || c == u'+')
            digits.append(c);
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    url.setPath(digits);
    return url;
}

std::optional<QUrl> businessEmailLink(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s?,;:/<>\"'&#%\\\\]+@[^@\\s?,;:/<>\"'&#%\\\\]+\\.[^@\\s?,;:/<>\"'&#%\\\\.]+$"));
    const QString trimmed = text.trimmed();
    if (!address.match(trimmed).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(trimmed);
    return url;
}

QUrl businessMapLink(const QString &address)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(kMapSearchHost));
    url.setPath(QStringLiteral("/maps"));
    QUrlQuery query;
    // Encoded as a component, so "&", "#" and "+" of an address stay text.
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(address)));
    // The query is already percent-encoded at this point: "A & B" arrives as "q=A%20%26%20B".
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

BusinessCardContent businessCardContent(const Json &profile)
{
    BusinessCardContent card;
    if (!profile.is_object())
        return card;
    // A "description" that is present and not null wins even if it is blank after trimming. The
    // short one is used only when the long one is missing or null.
    card.description = profile.contains("description") && !profile["description"].is_null()
                           ? trimmedText(profile, "description")
                           : trimmedText(profile, "shortDescription");
    card.services = trimmedText(profile, "services");
    if (const Json *hours = readArray(profile, {"workingHours"})) {
        QStringList parts;
        for (const Json &entry : *hours) {
            if (!entry.is_object())
                continue;
            const QString day = trimmedText(entry, "day");
            // A closed day ignores its times. Otherwise a day "Mon" with "09:00" and "18:00" gives
            // "Mon 09:00–18:00".
            const QString part = isTrue(entry, "closed")
                                     ? l10n::trFormat(QStringLiteral("{0} — выходной"), {day})
                                     : day + u' ' + trimmedText(entry, "open") + QStringLiteral("–") + trimmedText(entry, "close");
            if (!part.trimmed().isEmpty())
                parts.push_back(part.trimmed());
        }
        card.hours = parts.join(QStringLiteral(" · "));
        card.hourLines = parts;
    }
    // Rows with an empty value are dropped here, so the calls below need no tests of their own.
    // The order of the calls is the order of the rows on the card.
    const auto add = [&card](BusinessRow::Kind kind, QString label, QString value, std::optional<QUrl> link) {
        if (!value.isEmpty())
            card.rows.push_back({kind, std::move(label), std::move(value), std::move(link)});
    };
    add(BusinessRow::Kind::category, l10n::tr(QStringLiteral("Категория")), trimmedText(profile, "category"), std::nullopt);
    QStringList place;
    for (const char *key : {"city", "region", "address"})
        if (const QString part = trimmedText(profile, key); !part.isEmpty())
            place.push_back(part);
    const QString address = place.join(QStringLiteral(", "));
    add(BusinessRow::Kind::address, l10n::tr(QStringLiteral("Адрес")), address,
        address.isEmpty() ? std::nullopt : std::optional(businessMapLink(address)));
    const QString website = trimmedText(profile, "website");
    add(BusinessRow::Kind::website, l10n::tr(QStringLiteral("Сайт")), website, businessWebsiteLink(website));
    const QString phone = trimmedText(profile, "phone");
    add(BusinessRow::Kind::phone, l10n::tr(QStringLiteral("Телефон")), phone, businessPhoneLink(phone));
    const QString email = trimmedText(profile, "email");
    add(BusinessRow::Kind::email, QStringLiteral("E-mail"), email, businessEmailLink(email));
    add(BusinessRow::Kind::timezone, l10n::tr(QStringLiteral("Часовой пояс")), trimmedText(profile, "timezone"), std::nullopt);
    // These point into `profile` and so stay valid only while it is unchanged, which holds for the
    // length of this function.
    std::vector<const Json *> links;
    for (const char *key : {"socialLinks", "additionalLinks"})
        if (const Json *list = readArray(profile, {key}))
            for (const Json &entry : *list)
                if (entry.is_object())
                    links.push_back(&entry);
    // The cap covers both lists together, social links first. It is applied before the addresses
    // are checked, so an entry rejected below still uses one of the five places.
    if (links.size() > 5)
        links.resize(5);
    for (const Json *entry : links) {
        const QString url = trimmedText(*entry, "url");
        const QUrl parsed(url, QUrl::StrictMode);
        const QString s = parsed.scheme().toLower();
        // Stricter than the website row: an address without a scheme is not completed, and an
        // entry that fails has no row, not even one without a link.
        if (url.isEmpty() || !parsed.isValid() || (s != u"http" && s != u"https") || parsed.host().isEmpty())
            continue;
        QString label = trimmedText(*entry, "label");
        if (label.isEmpty())
            label = l10n::tr(QStringLiteral("Ссылка"));
        card.rows.push_back({BusinessRow::Kind::link, label, url, parsed});
    }
    add(BusinessRow::Kind::additionalInfo, l10n::tr(QStringLiteral("Дополнительные сведения")),
        trimmedText(profile, "additionalInfo"), std::nullopt);
    return card;
}

double titleCollapseProgress(double topInset, double anchorContentOffset, double scrollOffset)
{
    // Where the anchor stands on screen now. With an inset of 0, an anchor at 100 and a scroll of
    // 44 it stands at 56, and (74 - 56) / 36 gives 0.5. The clamp holds the ends outside the 36 px
    // stretch.
    const double onScreen = anchorContentOffset - scrollOffset;
    return std::clamp(((topInset + 56 + 18) - onScreen) / 36.0, 0.0, 1.0);
}

bool adaptiveTileStacks(double width, double textScale)
{
    // At a scale of 1.2 a tile 290 wide stacks and one 320 wide does not; at 1.5 the width no
    // longer matters. A scale of exactly 1.1 does not stack.
    return textScale >= 1.5 || (width < 300 && textScale > 1.1);
}

} // namespace velmina
