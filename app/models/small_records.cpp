#include "models/small_records.h"

#include "l10n/tr.h"
#include "models/record_json.h"
#include "utils/text_rules.h"

namespace velmina {

Json VoterData::toJson() const
{
    Json json = Json::object();
    json["_id"] = jsonText(id);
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
    if (code.size() != 2 || !(code[0] >= u'A' && code[0] <= u'Z') || !(code[1] >= u'A' && code[1] <= u'Z'))
        return QString();
    // The distance from "A" to REGIONAL INDICATOR SYMBOL LETTER A (U+1F1E6).
    constexpr char32_t offset = 127397;
    const char32_t letters[] = {code[0].unicode() + offset, code[1].unicode() + offset};
    return QString::fromUcs4(letters, 2);
}

QString enumText(SessionDeviceKind value)
{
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
