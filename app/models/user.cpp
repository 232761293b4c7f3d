/*
 * Turns account JSON into immutable shared User records, writes them back in one stored form, and
 * derives what is shown of a user: name, avatar, profile link and invitation text. fromJson scans
 * the object into key slots, fills a local User from them and shares it through make. Operations
 * that alter a record change a copy, so holders of the old pointer see no difference. While a user
 * is shown under another name, originalName keeps the user's own one, and both toJson and
 * withContactAlias depend on it to get that name back.
 */
#include "models/user.h"

#include "config/site_hosts.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/record_json.h"
#include "utils/html_entities.h"
#include "utils/json_slots.h"
#include "utils/text_rules.h"

namespace velmina {

namespace {

// The keys fromJson reads at the top level, spelling variants included. A new key has to be added
// here as well as at the place that asks for its slot.
constexpr JsonKeySet kUserKeys{std::to_array<std::string_view>({
    "_id", "id", "username", "name", "originalName", "customName", "numericId", "handle", "email", "avatar",
    "avatarUrl", "photo", "photoUrl", "profilePicture", "bio", "isOfficialVerified", "officialVerification",
    "isVerified", "isBanned", "administrativeStatus", "isTester", "badges", "status", "lastSeen", "isBot", "role",
    "botDescription", "botOwner", "settings", "privacy", "securityBan", "securityRating", "securityRestricted",
    "accountType", "isBusiness", "businessProfile", "fcmTokens", "profileChannel",
})};

bool isString(const Json *value, std::string_view text)
{
    // get_ref throws when the value is not a string, so the type test has to come first. The
    // comparison is exact: "Online" does not match "online".
    return value && value->is_string() && value->get_ref<const std::string &>() == text;
}

std::optional<QString> decodedText(const Json *value)
{
    if (!value)
        return std::nullopt;
    return decodeHtmlEntities(textForm(*value));
}

// Keeps "no list" apart from "an empty list": a missing or non-array value gives nullopt, while an
// empty array gives an empty list. An element may be the token itself or an object with a "token"
// key; other elements and empty tokens are skipped, so the result can be shorter than the array.
std::optional<QStringList> fcmTokensOf(const Json *value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList tokens;
    for (const Json &element : *value) {
        QString token;
        if (element.is_string())
            token = textForm(element);
        else if (element.is_object())
            token = readText(element, {"token"});
        if (!token.isEmpty())
            tokens.append(token);
    }
    return tokens;
}

// "^[a-zA-Z0-9_.]{1,30}$"
bool isProfileKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 30)
        return false;
    // The ranges are spelled out to admit ASCII only; QChar's own letter test would also let
    // Cyrillic through. A key of 30 such characters passes and one of 31 has already failed.
    for (QChar c : key)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.'))
            return false;
    return true;
}

bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Treats absent, empty and whitespace-only text alike, so callers can fall back to another value
// with a single test.
std::optional<QString> trimmedNonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = trimText(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

UserPtr User::fromJson(const Json &json)
{
    const auto v = kUserKeys.scan(json);
    auto at = [&v](std::size_t slot) { return v[slot]; };

    // Checked before anything is built, since this is the one value that rejects the whole record.
    // The pointer is used again below for the number itself.
    const Json *rating = at(kUserKeys("securityRating"));
    if (rating && !rating->is_number())
        return nullptr;

    User user;
    if (const Json *id = kUserKeys.first(v, {kUserKeys("_id"), kUserKeys("id")}))
        user.id = textForm(*id);
    user.username = decodedText(kUserKeys.first(v, {kUserKeys("username"), kUserKeys("name")})).value_or(QString());
    user.originalName = optionalText(at(kUserKeys("originalName")));
    user.customName = optionalText(at(kUserKeys("customName")));
    user.numericId = integerOrDecimalText(at(kUserKeys("numericId")));
    user.handle = optionalText(at(kUserKeys("handle")));
    user.email = optionalText(at(kUserKeys("email")));
    user.avatar = avatarText(kUserKeys.first(v, {kUserKeys("avatar"), kUserKeys("avatarUrl"), kUserKeys("photo"),
                                               kUserKeys("photoUrl"), kUserKeys("profilePicture")}));
    user.bio = decodedText(at(kUserKeys("bio")));

    const Json *official = at(kUserKeys("officialVerification"));
    // The names cross over: the key "isVerified" is about the email and fills emailVerified, while
    // the field isVerified comes from "isOfficialVerified" or the nested officialVerification
    // object. toJson crosses them back the same way, so both places must change together.
    user.isVerified = isJsonTrue(at(kUserKeys("isOfficialVerified")))
                      || (official && official->is_object() && readFlag(*official, {"isVerified"}));
    user.emailVerified = isJsonTrue(at(kUserKeys("isVerified")));
    const Json *administrative = at(kUserKeys("administrativeStatus"));
    // A value that is not an object is dropped here, so the code below needs just the null test
    // before reading the ban details.
    if (administrative && !administrative->is_object())
        administrative = nullptr;
    user.isBanned = isJsonTrue(at(kUserKeys("isBanned"))) || (administrative && readFlag(*administrative, {"isBanned"}));
    if (administrative) {
        user.bannedReason = readOptionalText(*administrative, {"bannedReason"});
        user.bannedUntil = dateTimeOf(field(*administrative, "bannedUntil"));
    }
    user.isTester = isJsonTrue(at(kUserKeys("isTester"))) || hasTesterBadge(at(kUserKeys("badges")));
    const Json *status = at(kUserKeys("status"));
    user.isOnline = isString(status, "online");
    user.status = optionalText(status);
    user.lastSeen = dateTimeOf(at(kUserKeys("lastSeen")));
    user.botDescription = optionalText(at(kUserKeys("botDescription")));
    // The owner may come as a whole object, of which the id alone is kept, or directly as the id.
    if (const Json *owner = at(kUserKeys("botOwner")))
        user.botOwnerId = owner->is_object() ? optionalText(field(*owner, {"_id", "id"})) : textForm(*owner);
    user.role = optionalText(at(kUserKeys("role")));
    // Any of three signs makes a bot: the flag, the role or the handle. Role and handle are
    // trimmed and lowercased first, so a role " Bot " or a handle "News_Bot" counts even when the
    // flag is missing. The role must already be set at this point.
    user.isBot = isJsonTrue(at(kUserKeys("isBot"))) || (user.role && trimText(*user.role).toLower() == QLatin1String("bot"))
                 || (user.handle && trimText(*user.handle).toLower().endsWith(QLatin1String("_bot")));

    user.settings = objectCopy(at(kUserKeys("settings")));
    // Privacy inside the settings wins over the top-level object, which is used when the nested
    // one is missing or not an object.
    const Json *nestedPrivacy = user.settings ? field(*user.settings, "privacy") : nullptr;
    user.privacy = nestedPrivacy && nestedPrivacy->is_object() ? objectCopy(nestedPrivacy)
                                                               : objectCopy(at(kUserKeys("privacy")));
    user.securityBan = objectCopy(at(kUserKeys("securityBan")));
    // A fraction is cut off, so 87.9 becomes 87; without a rating the value is 100.
    user.securityRating = truncatedNumber(rating).value_or(100);
    user.securityRestricted = isJsonTrue(at(kUserKeys("securityRestricted")));
    // The older of two signals is not merged in: "isBusiness" is looked at only when there is no
    // accountType. With neither, the field keeps its default "personal".
    if (const Json *type = at(kUserKeys("accountType")))
        user.accountType = textForm(*type);
    else if (isJsonTrue(at(kUserKeys("isBusiness"))))
        user.accountType = QStringLiteral("business");
    user.businessProfile = objectCopy(at(kUserKeys("businessProfile")));
    user.fcmTokens = fcmTokensOf(at(kUserKeys("fcmTokens")));
    if (const Json *channel = at(kUserKeys("profileChannel")))
        user.profileChannel = ProfileChannel::fromJson(*channel);
    return make(std::move(user));
}

UserPtr User::fromAny(const Json &value)
{
    if (value.is_object())
        return fromJson(value);
    if (value.is_string())
        return make({.id = textForm(value), .username = QString()});
    return nullptr;
}

UserPtr User::unknown()
{
    return make({.id = QString(), .username = QStringLiteral("Unknown")});
}

// Writes the user's own name, not the phone-book one. With username "Mum", originalName "anna" and
// phoneContactAlias set, "username" becomes "anna" and "originalName" is left out, so the alias
// does not reach the stored record and has to be applied again after reading. A name from a
// contact entry is different: there the shown username and originalName are both written.
Json User::toJson() const
{
    JsonObjectBuilder json(32);
    json.add("_id", jsonText(id));
    json.add("id", jsonText(id));
    json.add("username", jsonText(phoneContactAlias && originalName ? *originalName : username));
    json.add("numericId", jsonInt(numericId));
    json.add("handle", jsonText(handle));
    json.add("email", jsonText(email));
    json.add("avatar", jsonText(avatar));
    json.add("bio", jsonText(bio));
    json.add("isVerified", emailVerified);
    json.add("isOfficialVerified", isVerified);
    json.add("isBanned", isBanned);
    json.add("administrativeStatus", administrativeStatusJson(isBanned, bannedReason, bannedUntil));
    json.add("isTester", isTester);
    // Derived from isOnline and not from the status field, so a status text other than "online" is
    // stored as "offline".
    json.add("status", isOnline ? "online" : "offline");
    if (!phoneContactAlias && originalName)
        json.add("originalName", jsonText(*originalName));
    if (customName)
        json.add("customName", jsonText(*customName));
    json.add("lastSeen", jsonDate(lastSeen));
    json.add("isBot", isBot);
    json.add("botDescription", jsonText(botDescription));
    json.add("botOwner", jsonText(botOwnerId));
    json.add("role", jsonText(role));
    json.add("settings", jsonValue(settings));
    if (privacy)
        json.add("privacy", *privacy);
    json.add("securityBan", jsonValue(securityBan));
    json.add("securityRating", securityRating);
    json.add("securityRestricted", securityRestricted);
    json.add("accountType", jsonText(accountType));
    json.add("isBusiness", isBusiness());
    json.add("businessProfile", jsonValue(businessProfile));
    json.add("profileChannel", profileChannel ? profileChannel->toJson() : Json());
    return json.take();
}

Json User::operator[](std::string_view key) const
{
    // Builds the whole record for a single value; to read several keys, call toJson once and keep
    // the result.
    return valueAtKey(toJson(), key);
}

// Makes a new record even when no change is given or the values are equal. Callers that tell
// changes by pointer must compare first, as withContactAlias does.
UserPtr User::copyWith(const Changes &changes) const
{
    User copy = *this;
    replaceIfGiven(copy.avatar, changes.avatar);
    replaceIfGiven(copy.customName, changes.customName);
    replaceIfGiven(copy.isOnline, changes.isOnline);
    replaceIfGiven(copy.isTester, changes.isTester);
    replaceIfGiven(copy.isVerified, changes.isVerified);
    replaceIfGiven(copy.lastSeen, changes.lastSeen);
    replaceIfGiven(copy.originalName, changes.originalName);
    replaceIfGiven(copy.phoneContactAlias, changes.phoneContactAlias);
    replaceIfGiven(copy.privacy, changes.privacy);
    replaceIfGiven(copy.settings, changes.settings);
    replaceIfGiven(copy.username, changes.username);
    return make(std::move(copy));
}

// Both user and its result are non-null; contact may be null. Names are tried in this order: a
// name chosen for the contact, the phone-book alias, the contact's username, then the user's
// present username. Without a contact, the alias is either put on or taken off again.
UserPtr User::withContactAlias(const UserPtr &user, const UserPtr &contact, const std::optional<QString> &phoneAlias)
{
    static const QStringList serviceRoles{QStringLiteral("system"), QStringLiteral("bot"), QStringLiteral("velmina_bot"),
                                          QStringLiteral("velmina_ai")};
    // Bots and service accounts keep their own name even if the phone book has an entry for them.
    // An alias applied earlier is then removed by the branch below.
    const bool aliasIgnored = user->isBot || (user->role && serviceRoles.contains(*user->role));
    const QString alias = aliasIgnored ? QString() : phoneAlias.value_or(QString());

    if (!contact) {
        if (!alias.isEmpty()) {
            if (user->phoneContactAlias && user->username == alias)
                return user;
            // An originalName that is already set is kept, so going from one alias to another does
            // not lose the user's own name. For "anna" with the alias "Mum", the result has
            // username "Mum" and originalName "anna"; a later alias "Mama" changes the username
            // alone.
            return user->copyWith({.originalName = nonEmpty(user->originalName) ? *user->originalName : user->username,
                                   .phoneContactAlias = true,
                                   .username = alias});
        }
        if (!user->phoneContactAlias)
            return user;
        // copyWith cannot clear a field, so originalName becomes an empty text instead of being
        // unset. That is why the test above uses nonEmpty and not mere presence.
        return user->copyWith({.originalName = QString(),
                               .phoneContactAlias = false,
                               .username = user->originalName.value_or(user->username)});
    }

    QString chosen;
    // A contact whose username differs from its originalName is already shown under a given name,
    // so that username counts as chosen. A customName that is present but blank chooses nothing
    // and also skips this second test.
    if (contact->customName)
        chosen = trimText(*contact->customName);
    else if (nonEmpty(contact->originalName) && *contact->originalName != contact->username)
        chosen = contact->username;
    // The alias counts only when the contact has no chosen name. With customName " Ann " and alias
    // "Mum" the name is "Ann" and the flag is false; with no chosen name it is "Mum" and the flag
    // is true.
    const bool viaAlias = chosen.isEmpty() && !alias.isEmpty();
    QString name = !chosen.isEmpty() ? chosen : (viaAlias ? alias : trimText(contact->username));
    if (name.isEmpty())
        name = user->username;
    const std::optional<QString> avatar =
        trimmedNonEmpty(contact->avatar) ? trimmedNonEmpty(contact->avatar) : user->avatar;
    const QString originalName = trimmedNonEmpty(contact->originalName)
                                     ? *contact->originalName
                                     : user->originalName.value_or(user->username);

    // All four fields that would be written are compared, so that an unchanged user keeps its
    // pointer. An unset originalName never equals a text, so a user without one gets a copy here
    // even if the shown name stays the same.
    if (name == user->username && avatar == user->avatar && user->originalName == originalName
        && viaAlias == user->phoneContactAlias)
        return user;
    User copy = *user;
    copy.username = name;
    copy.avatar = avatar;
    copy.originalName = originalName;
    copy.phoneContactAlias = viaAlias;
    return make(std::move(copy));
}

UserPtr User::applyProfileUpdate(const UserPtr &user, const User &update)
{
    // Without this test, an update for one user could overwrite the name and avatar of another.
    if (update.id != user->id)
        return user;
    User copy = *user;
    // A blank username or avatar in the update means "not given" and leaves the present one in
    // place. Fields other than username, originalName and avatar are not taken from the update.
    const QString username = trimText(update.username);
    if (!username.isEmpty())
        copy.username = username;
    copy.originalName = trimmedNonEmpty(update.originalName).value_or(user->username);
    if (auto avatar = trimmedNonEmpty(update.avatar))
        copy.avatar = avatar;
    return make(std::move(copy));
}

bool User::isBusiness() const
{
    // The account type alone is not enough: the profile must exist and be enabled. A true result
    // therefore guarantees that businessProfile is set, which nameOrCompany and effectiveAvatarUrl
    // rely on when they dereference it.
    return accountType == QLatin1String("business") && businessProfile && readFlag(*businessProfile, {"enabled"});
}

QString User::nameOrCompany() const
{
    // Having an originalName of its own, the account goes by its username, whatever the company
    // profile says.
    if ((!originalName || isBlankText(*originalName)) && isBusiness()) {
        const QString company = trimText(readText(*businessProfile, {"companyName"}));
        if (!company.isEmpty())
            return company;
    }
    return username;
}

std::optional<QString> User::effectiveAvatarUrl() const
{
    // Same condition as in nameOrCompany, so that company name and logo appear together; change
    // both or neither.
    if ((!originalName || isBlankText(*originalName)) && isBusiness()) {
        const QString logo = trimText(readText(*businessProfile, {"logo"}));
        if (!logo.isEmpty())
            return logo;
    }
    return avatar;
}

std::optional<QUrl> User::profileUri() const
{
    QString key;
    // A positive numericId comes before the other keys: 4021 gives the path /profile/4021.
    if (numericId && *numericId > 0) {
        key = QString::number(*numericId);
    } else {
        QStringView handleKey = trimView(handle.value_or(QString()));
        while (handleKey.startsWith(u'@'))
            handleKey = handleKey.sliced(1);
        key = handleKey.isEmpty() ? id : handleKey.toString();
    }
    // The key becomes part of a path, so one with a slash, a space or more than 30 characters
    // yields no link at all.
    if (!isProfileKey(key))
        return std::nullopt;
    return siteUri(QLatin1String("/profile/") + key, QueryItems{{QStringLiteral("source"), QStringLiteral("profile-qr")}});
}

QString User::inviteText() const
{
    // The line brings its own blank line along, so without a link the text goes straight on to the
    // next sentence and leaves no gap.
    const auto link = profileUri();
    const QString profileLine =
        link ? l10n::tr(QStringLiteral("Мой профиль: ")) + link->toString(QUrl::FullyEncoded) + QStringLiteral("\n\n") : QString();
    const QString notGiven = l10n::tr(QStringLiteral("не указан"));
    QString handleText = trimText(handle.value_or(QString()));
    // Adds the sign only when it is missing: "anna" and "@anna" both read as "@anna".
    if (!handleText.isEmpty() && !handleText.startsWith(u'@'))
        handleText.prepend(u'@');
    const QString name = trimText(username);
    // The about page's address is a setting of the build, so the table holds
    // it as "{4}"; it goes in first, as if written in the text, and the other
    // arguments are then replaced in their usual order.
    const QString pattern =
        l10n::tr(QStringLiteral("Привет! Приглашаю тебя в Velmina, давай общаться!\n"
                                "\n"
                                "{0}Как меня найти:\n"
                                "1. Скачай приложение по ссылке: {4}\n"
                                "2. Установи и зарегистрируйся;\n"
                                "3. Перейди в раздел «Контакты» и нажми на «+»;\n"
                                "4. Введи в поиске мой ID: {1}, юзернейм {2} или просто ник: {3};\n"
                                "5. Открой профиль в результатах поиска и начни переписку.\n"
                                "\n"
                                "Жду тебя!"))
            .replace(QLatin1String("{4}"), siteUri(QStringLiteral("/about")).toString());
    return l10n::trFormat(pattern, {profileLine, numericId ? QString::number(*numericId) : notGiven,
                                    handleText.isEmpty() ? notGiven : handleText,
                                    name.isEmpty() ? l10n::tr(QStringLiteral("друг")) : name});
}

Json defaultUserSettings()
{
    // Looked up once and stored as plain text, so switching the language later does not change
    // labels already saved.
    const QString builtIn = l10n::tr(QStringLiteral("Встроенный"));
    JsonObjectBuilder json(16);
    json.add("chatFontPx", 16.0);
    json.add("appFontScale", 1.0);
    json.add("appFontFamily", "velmina_default");
    json.add("glassEffectEnabled", true);
    json.add("messageAnimationEnabled", true);
    json.add("messageBubbleStyle", "rounded");
    json.add("deliveredCheckColor", "auto");
    json.add("readCheckColor", "#0A84FF");
    json.add("deliveredCheckShape", "check");
    json.add("readCheckShape", "check");
    json.add("nightThemeEnabled", false);
    json.add("swipeLeftAction", "delete_everyone");
    json.add("microphoneDeviceId", "default");
    json.add("microphoneLabel", jsonText(builtIn));
    json.add("speakerDeviceId", "default");
    json.add("speakerLabel", jsonText(builtIn));
    return json.take();
}

} // namespace velmina
