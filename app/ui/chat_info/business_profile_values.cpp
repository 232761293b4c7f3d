/*
 * Turns the business profile and auto-reply settings between server JSON and the text a form can
 * hold. A profile goes through applyBusinessProfile into a BusinessForm, businessFormProblem
 * judges the edited form, and businessPayload builds the JSON to save. Links are the intricate
 * part: a typed line is split into caption and address by splitBusinessLinkLine, then
 * normalizeBusinessLinkUrl accepts or refuses the address. The check, the payload and the preview
 * share that path through parseBusinessLinkLines, so they agree on what a link is. Apart from the
 * per-thread store of compiled patterns, the functions keep no state between calls.
 */
#include "ui/chat_info/business_profile_values.h"

#include "l10n/tr.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTime>

#include <algorithm>
#include <map>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

namespace velmina {
namespace {

// The key holds the pointer and not the characters, so callers must pass string literals, whose
// address stays valid and unchanged. The returned reference stays good while other patterns are
// added, because a std::map does not move its entries.
const QRegularExpression &rx(const char *pattern, bool caseless = false)
{
    // The patterns are few and fixed; each is compiled once.
    static thread_local std::map<std::pair<const char *, bool>, QRegularExpression> compiled;
    auto found = compiled.find({pattern, caseless});
    if (found == compiled.end()) {
        // Lets \s and \d follow Unicode, so a no-break space pasted from a web page also counts as
        // a space.
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (caseless)
            options |= QRegularExpression::CaseInsensitiveOption;
        found = compiled.emplace(std::pair{pattern, caseless}, QRegularExpression(QString::fromUtf8(pattern), options))
                    .first;
    }
    return found->second;
}

// Strict percent decoding: a broken sequence or bytes that are not UTF-8 give none.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both digits must be there: a text ending in "%" or "%4" gives none.
        if (i + 2 >= in.size())
            return std::nullopt;
        bool okHigh = false, okLow = false;
        // The digits are read one by one, because toInt on the pair would also take a sign or a
        // space, as in "%+4".
        const int h = QByteArray(1, in[i + 1]).toInt(&okHigh, 16);
        const int l = QByteArray(1, in[i + 2]).toInt(&okLow, 16);
        if (!okHigh || !okLow)
            return std::nullopt;
        // "%D0" gives 13 * 16 + 0 = 208. The result is a byte and not a character: "%D0%9F" is two
        // bytes that only the decoder below joins into "П".
        out.append(char(h * 16 + l));
        // Skips the two digits; the loop's own step then passes the percent sign's place.
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(out);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString textOf(const Json &object, std::string_view key) { return readText(object, {key}); }

// Trimming only decides which lines count. The lines are returned with their spaces, and
// businessFormProblem needs just their number.
QStringList nonEmptyTrimmedLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines.push_back(line);
    return lines;
}

} // namespace

QString normalizeBusinessLinkUrl(const QString &input)
{
    QString text = input.trimmed();
    text.remove(rx(R"(^["'<>\s]+|["'<>\s]+$)"));
    if (text.isEmpty())
        return {};
    if (text.toLower().startsWith(u"www.") || !rx(R"(^[a-z][a-z\d+.-]*:)", true).match(text).hasMatch())
        text.prepend(QStringLiteral("https://"));
    // The strict reading goes first; the tolerant one then gets a chance to repair small slips,
    // such as a space in the path.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl(text, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // Refuses other schemes such as mailto, addresses without a host, and those with a name or
    // password before the host.
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    if ((scheme == u"http" && url.port() == 80) || (scheme == u"https" && url.port() == 443))
        url.setPort(-1);
    // The encoded form is plain ASCII: a Cyrillic host comes out as punycode and a Cyrillic path
    // in percent codes.
    return QString::fromUtf8(url.toEncoded());
}

BusinessLink splitBusinessLinkLine(const QString &line)
{
    QString text = line.trimmed();
    // Takes off a list marker, a run of bullets or a number with a dot or bracket, when a space
    // follows. "1) Сайт — example.com" goes on as "Сайт — example.com", while "3.example.com" is
    // left whole.
    const QRegularExpressionMatch marker = rx(R"(^\s*(?:[-*\x{2022}\x{25aa}\x{25e6}]+|\d+[.)])\s+)").match(text);
    if (marker.hasMatch())
        text.remove(marker.capturedStart(), marker.capturedLength());
    if (text.isEmpty())
        return {};
    // Handles a line where caption and address were together percent-encoded into one address with
    // an empty host. It is recognised by three or more slashes followed by a percent sign.
    if (rx(R"(^https?:///+%)", true).match(text).hasMatch()) {
        const std::optional<QString> decoded = percentDecoded(text);
        if (!decoded)
            return {};
        const QRegularExpressionMatch whole =
            rx(R"(^https?:///(.+?)\s*(?:\||\x{2014}|\x{2013}|\s-\s|:\s+)\s*(https?)//(.+)$)", true).match(*decoded);
        if (whole.hasMatch())
            return {whole.captured(1).trimmed(), whole.captured(2).toLower() + QStringLiteral("://") + whole.captured(3).trimmed()};
        // Decoded but of another shape: the ordinary rules below go on with the readable text.
        text = *decoded;
    }
    // Looks for the first address anywhere in the line, so the caption may stand on either side of
    // it.
    const QRegularExpressionMatch address = rx(R"((?:https?://|www\.)[^\s<>"']+)", true).match(text);
    if (!address.hasMatch()) {
        // With neither http nor www in the line, the first separator divides it. A hyphen needs
        // spaces around it and a colon one after it, which keeps "my-site.ru" and
        // "example.com:8080" whole. Without a separator the whole line is taken as the address.
        const QRegularExpressionMatch separator = rx(R"(\s*(?:\||\x{2014}|\x{2013}|\s-\s|:\s+)\s*)").match(text);
        if (!separator.hasMatch())
            return {QString(), text};
        return {text.left(separator.capturedStart()).trimmed(), text.mid(separator.capturedEnd()).trimmed()};
    }
    QString url = address.captured(0);
    url.remove(rx(R"([),.;!?]+$)"));
    QString before = text.left(address.capturedStart()).trimmed();
    before.remove(rx(R"(\s*(?:\||\x{2014}|\x{2013}|-|:)\s*$)"));
    before = before.trimmed();
    QString after = text.mid(address.capturedEnd()).trimmed();
    after.remove(rx(R"(^\s*(?:\||\x{2014}|\x{2013}|-|:)\s*)"));
    after = after.trimmed();
    return {before.isEmpty() ? after : before, url};
}

// Refused and blank lines vanish here without a word. businessFormProblem finds the refused ones
// by comparing counts.
QList<BusinessLink> parseBusinessLinkLines(const QString &text)
{
    QList<BusinessLink> links;
    for (const QString &line : text.split(u'\n')) {
        const BusinessLink split = splitBusinessLinkLine(line);
        BusinessLink link{split.label, normalizeBusinessLinkUrl(split.url)};
        if (!link.url.isEmpty())
            links.push_back(std::move(link));
    }
    return links;
}

QString businessLinkLine(const Json &link)
{
    QString label = textOf(link, "label").trimmed();
    QString url = textOf(link, "url").trimmed();
    // A stored link without a caption may carry both in its address, so it is split like a typed
    // line.
    if (label.isEmpty()) {
        const BusinessLink split = splitBusinessLinkLine(url);
        label = split.label;
        url = split.url;
    }
    url = normalizeBusinessLinkUrl(url);
    if (url.isEmpty())
        return {};
    // The long dash is one of the separators splitBusinessLinkLine knows, so the line reads back
    // as the same caption and address.
    return label.isEmpty() ? url : label + QStringLiteral(" \u2014 ") + url;
}

QString businessLinksText(const Json &value)
{
    if (!value.is_array())
        return {};
    QStringList lines;
    for (const Json &element : value)
        if (element.is_object())
            if (const QString line = businessLinkLine(element); !line.trimmed().isEmpty())
                lines.push_back(line);
    return lines.join(u'\n');
}

Json businessLinksJson(const QList<BusinessLink> &links)
{
    Json list = Json::array();
    for (const BusinessLink &link : links)
        list.push_back(Json{{"label", toStd(link.label)}, {"url", toStd(link.url)}});
    return list;
}

Json defaultBusinessWeek()
{
    static const char *const days[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    Json week = Json::array();
    // Indexes 5 and 6 are the weekend. Those days are closed but still carry hours, so that
    // opening one starts from 09:00 to 18:00.
    for (int i = 0; i < 7; ++i)
        week.push_back(Json{{"day", toStd(l10n::tr(QString::fromUtf8(days[i])))},
                            {"open", "09:00"},
                            {"close", "18:00"},
                            {"closed", i >= 5}});
    return week;
}

Json businessWorkingHoursFrom(const Json &value, const Json &current)
{
    // An empty list is treated like a missing one and does not clear the current week.
    if (!value.is_array() || value.empty())
        return current;
    Json days = Json::array();
    for (const Json &element : value)
        if (element.is_object())
            days.push_back(element);
    return days;
}

QTime businessPickerStart(const Json &day, const char *key)
{
    // A missing or null value opens the picker at 09:00, for "close" as well as for "open".
    const QString stored = day.is_object() && day.contains(key) && !day[key].is_null() ? textForm(day[key])
                                                                                      : QStringLiteral("09:00");
    const QStringList pieces = stored.split(u':');
    bool ok = false;
    // value(0) is safe to read even without pieces. An hour that is no number becomes 9, yet its
    // minutes still count: "ab:30" opens at 09:30.
    int hour = pieces.value(0).toInt(&ok);
    if (!ok)
        hour = 9;
    int minute = 0;
    if (pieces.size() >= 2) {
        minute = pieces[1].toInt(&ok);
        if (!ok)
            minute = 0;
    }
    // QTime is invalid outside its range, so the parts are clamped: "25:70" opens at 23:59.
    return QTime(std::clamp(hour, 0, 23), std::clamp(minute, 0, 59));
}

void applyBusinessProfile(BusinessForm &form, const Json &input)
{
    // With an empty object in place of a wrong value, the reads below need no case of their own
    // and the form's texts are emptied.
    const Json profile = input.is_object() ? input : Json::object();
    form.companyName = textOf(profile, "companyName");
    form.logo = textOf(profile, "logo");
    form.shortDescription = textOf(profile, "shortDescription");
    form.description = textOf(profile, "description");
    form.category = textOf(profile, "category");
    // The list becomes one line joined by commas, the form businessPayload splits again.
    QStringList categories;
    if (const Json *list = readArray(profile, {"serviceCategories"}))
        for (const Json &element : *list)
            if (!element.is_null())
                if (const QString piece = textForm(element); !piece.isEmpty())
                    categories.push_back(piece);
    form.serviceCategories = categories.join(QStringLiteral(", "));
    form.address = textOf(profile, "address");
    form.website = textOf(profile, "website");
    form.phone = textOf(profile, "phone");
    form.secondaryPhone = textOf(profile, "secondaryPhone");
    form.email = textOf(profile, "email");
    // The form's own week goes in as the fallback, so a profile without hours leaves it alone.
    form.workingHours = businessWorkingHoursFrom(profile.value("workingHours", Json()), form.workingHours);
    form.timezone = profile.contains("timezone") && !profile["timezone"].is_null() ? textOf(profile, "timezone")
                                                                                  : QStringLiteral("Europe/Moscow");
    form.socialLinks = businessLinksText(profile.value("socialLinks", Json()));
    form.additionalLinks = businessLinksText(profile.value("additionalLinks", Json()));
    form.city = textOf(profile, "city");
    form.region = textOf(profile, "region");
    form.services = textOf(profile, "services");
    form.additionalInfo = textOf(profile, "additionalInfo");
}

Json businessPayload(const BusinessForm &form)
{
    // Blank pieces are skipped: "доставка, , ремонт" gives two categories.
    Json categories = Json::array();
    for (const QString &piece : form.serviceCategories.split(u','))
        if (const QString trimmed = piece.trimmed(); !trimmed.isEmpty())
            categories.push_back(toStd(trimmed));
    // Typed texts are trimmed on the way out. The logo and the working hours go as they stand.
    const auto t = [](const QString &s) { return toStd(s.trimmed()); };
    Json out = Json::object();
    out["enabled"] = true;
    out["companyName"] = t(form.companyName);
    out["logo"] = toStd(form.logo);
    out["shortDescription"] = t(form.shortDescription);
    out["description"] = t(form.description);
    out["category"] = t(form.category);
    out["serviceCategories"] = std::move(categories);
    out["address"] = t(form.address);
    out["website"] = t(form.website);
    out["phone"] = t(form.phone);
    out["secondaryPhone"] = t(form.secondaryPhone);
    out["email"] = t(form.email);
    out["workingHours"] = form.workingHours;
    out["timezone"] = t(form.timezone);
    // The link fields are parsed anew, and refused lines drop out of the payload. Calling
    // businessFormProblem first is what tells the user about them.
    out["socialLinks"] = businessLinksJson(parseBusinessLinkLines(form.socialLinks));
    out["additionalLinks"] = businessLinksJson(parseBusinessLinkLines(form.additionalLinks));
    out["city"] = t(form.city);
    out["region"] = t(form.region);
    out["services"] = t(form.services);
    out["additionalInfo"] = t(form.additionalInfo);
    return out;
}

// The order of the checks decides which text is shown, as only the first failure is returned.
// Lengths are taken after trimming, as in the payload.
std::optional<QString> businessFormProblem(const BusinessForm &form)
{
    if (form.companyName.trimmed().size() < 2)
        return l10n::tr(QStringLiteral("Укажите название компании"));
    if (form.description.trimmed().size() > 500 || form.additionalInfo.trimmed().size() > 500)
        return l10n::tr(QStringLiteral("Описание и дополнительные сведения — не более 500 символов"));
    // A line yields at most one link and a blank line none, so the two counts differ exactly when
    // some line was refused: three filled lines and two links mean one bad address.
    const qsizetype lines = nonEmptyTrimmedLines(form.socialLinks).size() + nonEmptyTrimmedLines(form.additionalLinks).size();
    const qsizetype links = parseBusinessLinkLines(form.socialLinks).size() + parseBusinessLinkLines(form.additionalLinks).size();
    // The limit covers both fields together and comes first, so six good links and one bad line
    // bring the text about the limit.
    if (links > 5)
        return l10n::tr(QStringLiteral("Можно добавить максимум 5 ссылок"));
    if (lines != links)
        return l10n::tr(QStringLiteral("Проверьте ссылки: укажите адрес сайта или https://ссылку"));
    return std::nullopt;
}

QList<BusinessLink> businessPreviewLinks(const BusinessForm &form)
{
    QList<BusinessLink> links = parseBusinessLinkLines(form.socialLinks) + parseBusinessLinkLines(form.additionalLinks);
    // mid copes with a shorter list and then returns all of it.
    return links.mid(0, 5);
}

QString businessSectionCaption(const QString &upper)
{
    const QString shown = l10n::tr(upper);
    return shown.isEmpty() ? shown : shown.left(1) + shown.mid(1).toLower();
}

QString formatBusinessDate(const std::optional<QDateTime> &when)
{
    if (!when || !when->isValid())
        return {};
    return when->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

std::optional<QDateTime> readBusinessDate(const Json &object, std::string_view key)
{
    // Only a string is read as a date; a number, such as a timestamp, gives none.
    const Json *value = field(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(toQString(value->get<std::string>()), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(toQString(value->get<std::string>()), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

void applyBusinessAutoReply(BusinessAutoReply &settings, const Json &value)
{
    if (!value.is_object())
        return;
    settings.available = readFlag(value, {"available"});
    settings.enabled = readFlag(value, {"enabled"});
    settings.text = readText(value, {"text"});
    const QString mode = readText(value, {"mode"});
    // An unknown or missing mode falls back to "closed", which keeps one of the card's mode chips
    // chosen.
    settings.mode = mode == u"closed" || mode == u"away" || mode == u"always" ? mode : QStringLiteral("closed");
    const Json *pause = field(value, "pauseHours");
    // The pause used unless the answer holds one of the four offered: 6, "24" as a string or a
    // missing value all end as 12.
    int hours = 12;
    if (pause && pause->is_number_integer()) {
        // Read as long long so that a huge number is compared as it is, before the narrowing to
        // int.
        const auto n = pause->get<long long>();
        if (n == 1 || n == 12 || n == 24 || n == 168)
            hours = int(n);
    }
    settings.pauseHours = hours;
}

// available stays out, as it is read from the server's answers and the card offers no way to
// change it.
Json businessAutoReplyBody(const BusinessAutoReply &settings)
{
    Json body = Json::object();
    body["enabled"] = settings.enabled;
    body["text"] = toStd(settings.text.trimmed());
    body["mode"] = toStd(settings.mode);
    body["pauseHours"] = settings.pauseHours;
    return body;
}

} // namespace velmina
