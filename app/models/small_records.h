#pragma once

// Small records that screens pass around: a poll voter, a contact with a
// birthday near, a signed-in session, the automatic media download settings.

#include "utils/json.h"

#include <optional>

namespace velmina {

struct VoterData {
    QString id{};
    QString username{};
    std::optional<QString> avatar{};

    // A vote's user map: "_id" as text (empty when absent), "username"
    // ("Пользователь" when absent), "avatar" when present.
    static VoterData fromJson(const Json &json);
    // "_id", "username" and, when present, "avatar".
    Json toJson() const;
};

struct BirthdayPerson {
    QString userId{};
    QString name{};
    std::optional<QString> avatar{};
    std::optional<QString> chatId{};
};

enum class SessionDeviceKind { desktop, tablet, phone };

struct SessionDeviceInfo {
    SessionDeviceKind kind = SessionDeviceKind::desktop;
    QString name{};     // the device's readable name
    QString client{};   // the client application's name
    QString location{}; // see locationText
    QString flag{};     // see countryFlag

    // The city and country joined by ", " (blank parts left out), else the
    // translated "location unknown".
    static QString locationText(const QString &city, const QString &country);
    // The flag of a country code of exactly two capital Latin letters ("RU"),
    // made of regional indicator symbols; the empty text for any other code.
    static QString countryFlag(const QString &code);
    // The description of one entry of the account's sessions, read from its
    // "deviceType", "userAgent", "deviceName", "clientName", "country",
    // "countryCode" and "city"; never fails.
    static SessionDeviceInfo fromSession(const Json &session);
};

enum class AutoDownloadNetworkMode { mobileAndWifi, wifiOnly, never };
enum class ChatAutoDownloadOverride { inherit, always, never };

struct AutoDownloadSettings {
    AutoDownloadNetworkMode networkMode = AutoDownloadNetworkMode::wifiOnly;
    bool privateEnabled = true;
    bool groupEnabled = true;
    bool channelEnabled = true;
};

// "EnumName.value", the text form of these enumerations' values.
QString enumText(SessionDeviceKind value);
QString enumText(AutoDownloadNetworkMode value);
QString enumText(ChatAutoDownloadOverride value);

} // namespace velmina
