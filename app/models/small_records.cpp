/*
 * Reads poll voters and signed-in sessions from loosely shaped JSON, filling gaps with translated
 * defaults, and gives enumeration values their text form. The larger part is
 * SessionDeviceInfo::fromSession, which prefers what the session states outright and falls back to
 * clues in its user agent. It settles the device kind first, because the fallbacks for name and
 * client depend on it, and then derives location and flag from one upper-cased country code.
 */
#include "models/small_records.h"

#include "l10n/tr.h"
#include "models/record_json.h"
#include "utils/text_rules.h"

#include <QtCore/QRegularExpression>

namespace velmina {

VoterData VoterData::fromJson(const Json &json)
{
    VoterData voter;
    // Every field lookup is guarded by is_object, so a value that is no object still gives a
    // voter, with an empty id and the default name.
    voter.id = json.is_object() ? idToString(field(json, "_id")) : QString();
    const Json *name = json.is_object() ? field(json, "username") : nullptr;
    voter.username = name ? textForm(*name) : l10n::tr(QStringLiteral("Пользователь"));
    if (const Json *avatar = json.is_object() ? field(json, "avatar") : nullptr)
        voter.avatar = textForm(*avatar);
    return voter;
}

Json VoterData::toJson() const
{
    Json json = Json::object();
    json["_id"] = jsonText(id);
    // A default name filled in by fromJson is written like any other, so it is no longer
    // recognisable as a default when read back.
    json["username"] = jsonText(username);
    if (avatar)
        json["avatar"] = jsonText(*avatar);
    return json;
}

QString SessionDeviceInfo::locationText(const QString &city, const QString &country)
{
    QStringList parts;
    for (const QString &part : {trimText(city), trimText(country)})
        if (!part.isEmpty())
            parts.append(part);
    return parts.isEmpty() ? l10n::tr(QStringLiteral("Местоположение неизвестно")) : parts.join(QLatin1String(", "));
}

QString SessionDeviceInfo::countryFlag(const QString &code)
{
    // The size test must come first, since it makes reading code[1] valid. Lower-case codes are
    // refused, which is why fromSession upper-cases the code beforehand.
    if (code.size() != 2 || !(code[0] >= u'A' && code[0] <= u'Z') || !(code[1] >= u'A' && code[1] <= u'Z'))
        return QString();
    // The distance from "A" to REGIONAL INDICATOR SYMBOL LETTER A (U+1F1E6).
    constexpr char32_t offset = 127397;
    // "R" is 82, and 82 + 127397 = 127479, which is U+1F1F7. Such code points lie beyond one
    // UTF-16 unit, hence the UCS-4 array.
    const char32_t letters[] = {code[0].unicode() + offset, code[1].unicode() + offset};
    return QString::fromUcs4(letters, 2);
}

namespace {

QString sessionField(const Json &session, std::string_view key)
{
    return trimText(readText(session, {key}));
}

bool agentHas(const QString &agent, QLatin1String what)
{
    return agent.contains(what, Qt::CaseInsensitive);
}

QString countryNameOf(const QString &code)
{
    static const char *const names[][2] = {
        {"RU", "Россия"},     {"UA", "Украина"}, {"BY", "Беларусь"},        {"DE", "Германия"},
        {"KZ", "Казахстан"},  {"FR", "Франция"}, {"AM", "Армения"},         {"GB", "Великобритания"},
        {"AZ", "Азербайджан"}, {"US", "США"},    {"GE", "Грузия"},          {"CA", "Канада"},
        {"KG", "Кыргызстан"}, {"TR", "Турция"},  {"UZ", "Узбекистан"},      {"AE", "ОАЭ"},
    };
    for (const auto &row : names) {
        if (code == QLatin1String(row[0]))
            return l10n::tr(QString::fromUtf8(row[1]));
    }
    // An empty result tells fromSession to show the bare code instead.
    return QString();
}

} // namespace

SessionDeviceInfo SessionDeviceInfo::fromSession(const Json &session)
{
    SessionDeviceInfo info;
    const QString agent = sessionField(session, "userAgent");
    const QString type = sessionField(session, "deviceType").toLower();
    // A known "deviceType" wins over the user agent. Among the agent clues tablets are tested
    // before phones, because a tablet's agent can also contain "Android" or "Mobile". If nothing
    // matches, the kind stays desktop.
    if (type == QLatin1String("desktop"))
        info.kind = SessionDeviceKind::desktop;
    else if (type == QLatin1String("tablet"))
        info.kind = SessionDeviceKind::tablet;
    else if (type == QLatin1String("phone"))
        info.kind = SessionDeviceKind::phone;
    else if (agentHas(agent, QLatin1String("iPad")) || agentHas(agent, QLatin1String("Tablet")))
        info.kind = SessionDeviceKind::tablet;
    else if (agentHas(agent, QLatin1String("Android")) || agentHas(agent, QLatin1String("iPhone"))
             || agentHas(agent, QLatin1String("Mobile")) || agentHas(agent, QLatin1String("VELMINA MOBILE")))
        info.kind = SessionDeviceKind::phone;
    const bool desktop = info.kind == SessionDeviceKind::desktop;

    info.name = sessionField(session, "deviceName");
    if (info.name.isEmpty()) {
        // Takes the part after the Android version, up to " Build/" or the closing bracket:
        // "(Linux; Android 13; Model 7 Build/X)" gives "Model 7". Without a match the capture is
        // empty and the tests below decide.
        static const QRegularExpression androidModel(QStringLiteral("Android\\s+[^;()]+;\\s*([^;)]+?)(?:\\s+Build/|\\))"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const QString model = trimText(androidModel.match(agent).captured(1));
        // The order matters: iPhone agents also mention "Mac OS", so "iPhone" has to be tested
        // before the Mac. Android agents usually mention "Linux", so that test excludes them.
        if (!model.isEmpty())
            info.name = model;
        else if (agentHas(agent, QLatin1String("iPad")))
            info.name = QStringLiteral("iPad");
        else if (agentHas(agent, QLatin1String("iPhone")))
            info.name = QStringLiteral("iPhone");
        else if (agentHas(agent, QLatin1String("Windows")))
            info.name = l10n::tr(QStringLiteral("Windows ПК"));
        else if (agentHas(agent, QLatin1String("Macintosh")) || agentHas(agent, QLatin1String("Mac OS")))
            info.name = QStringLiteral("Mac");
        else if (agentHas(agent, QLatin1String("Linux")) && !agentHas(agent, QLatin1String("Android")))
            info.name = l10n::tr(QStringLiteral("Linux ПК"));
        else
            info.name = desktop ? l10n::tr(QStringLiteral("Компьютер")) : l10n::tr(QStringLiteral("Мобильное устройство"));
    }

    info.client = sessionField(session, "clientName");
    if (info.client.isEmpty()) {
        // The first label found in the agent wins and is stored in this spelling, whatever the
        // agent's case. Otherwise a desktop counts as the web client, and a phone or tablet as the
        // mobile one.
        for (const char *label : {"VELMINA WINDOWS", "VELMINA DESKTOP", "VELMINA WEB", "VELMINA MOBILE"}) {
            if (agentHas(agent, QLatin1String(label))) {
                info.client = QLatin1String(label);
                break;
            }
        }
        if (info.client.isEmpty())
            info.client = desktop ? QStringLiteral("VELMINA WEB") : QStringLiteral("VELMINA MOBILE");
    }

    const QString code = sessionField(session, "countryCode").toUpper();
    QString country = sessionField(session, "country");
    if (country.isEmpty())
        country = countryNameOf(code);
    // A code without a name in the table still shows: city "Tokyo" with code "JP" becomes "Tokyo,
    // JP".
    if (country.isEmpty())
        country = code;
    info.location = locationText(sessionField(session, "city"), country);
    info.flag = countryFlag(code);
    return info;
}

QString enumText(SessionDeviceKind value)
{
    // The enumeration value is the index, so names must stay in declaration order, and a new
    // enumerator needs its name added at the same position. The two functions below follow the
    // same rule.
    static const char *const names[] = {"desktop", "tablet", "phone"};
    return QLatin1String("SessionDeviceKind.") + QLatin1String(names[static_cast<int>(value)]);
}

QString enumText(AutoDownloadNetworkMode value)
{
    static const char *const names[] = {"mobileAndWifi", "wifiOnly", "never"};
    return QLatin1String("AutoDownloadNetworkMode.") + QLatin1String(names[static_cast<int>(value)]);
}

QString enumText(ChatAutoDownloadOverride value)
{
    static const char *const names[] = {"inherit", "always", "never"};
    return QLatin1String("ChatAutoDownloadOverride.") + QLatin1String(names[static_cast<int>(value)]);
}

} // namespace velmina
