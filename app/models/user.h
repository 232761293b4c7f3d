#pragma once

// A person or bot account as the app holds it: the signed-in user, chat
// members, message senders, contacts, search results. Read from every shape
// the server sends, written in one stored shape.
//
// A User is immutable and shared (UserPtr); a change makes a new one, and
// "nothing changed" is told by identity: the operations that may change
// nothing give back the same pointer.

#include "models/profile_channel.h"
#include "utils/json.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <memory>
#include <optional>

namespace velmina {

struct User;
using UserPtr = std::shared_ptr<const User>;

struct User {
    QString id{};
    QString username{};
    std::optional<QString> originalName{}; // the user's own name while shown under another
    std::optional<QString> customName{};   // the name the account gave this contact
    bool phoneContactAlias = false;      // shown under the device's phone-book name
    std::optional<qint64> numericId{};
    std::optional<QString> handle{};
    std::optional<QString> email{};
    std::optional<QString> avatar{};
    std::optional<QString> bio{};
    bool isVerified = false;    // the official verification mark
    bool emailVerified = false;
    bool isBanned = false;
    std::optional<QString> bannedReason{};
    std::optional<DateTimeUs> bannedUntil{};
    bool isTester = false;
    bool isOnline = false;
    std::optional<DateTimeUs> lastSeen{};
    std::optional<QString> status{};
    bool isBot = false;
    std::optional<QString> botDescription{};
    std::optional<QString> botOwnerId{};
    std::optional<QString> role{};
    std::optional<Json> settings{}; // a map: "theme", "appearance", …
    std::optional<Json> privacy{};  // a map
    std::optional<Json> securityBan{};
    qint64 securityRating = 100;
    bool securityRestricted = false;
    QString accountType = QStringLiteral("personal");
    std::optional<Json> businessProfile{};
    std::optional<QStringList> fcmTokens{};
    std::optional<ProfileChannel> profileChannel{};

    // Shares a record built field by field: User::make({.id = …, .username = …}).
    static UserPtr make(User fields) { return std::make_shared<const User>(std::move(fields)); }

    // Null when the map is rejected: a "securityRating" that is present and
    // not a number. Nothing else in the map can reject it.
    static UserPtr fromJson(const Json &json);
    // A map through fromJson (null when rejected), a text as a placeholder
    // user with that id; null for anything else.
    static UserPtr fromAny(const Json &value);
    // The placeholder for a user that cannot be found.
    static UserPtr unknown();

    Json toJson() const;
    // The value toJson writes under the key; null when it writes none.
    Json operator[](std::string_view key) const;

    // Every field equal (records read alike from equal maps).
    friend bool operator==(const User &, const User &) = default;

    struct Changes {
        std::optional<QString> avatar{};
        std::optional<QString> customName{};
        std::optional<bool> isOnline{};
        std::optional<bool> isTester{};
        std::optional<bool> isVerified{};
        std::optional<DateTimeUs> lastSeen{};
        std::optional<QString> originalName{};
        std::optional<bool> phoneContactAlias{};
        std::optional<Json> privacy{};
        std::optional<Json> settings{};
        std::optional<QString> username{};
    };
    // Each given value replaces its field; absent ones keep theirs, so a
    // field cannot be cleared this way.
    UserPtr copyWith(const Changes &changes) const;

    // The user as the signed-in account sees it: the name and avatar from the
    // account's contact entry, else the phone-book alias. The same pointer
    // when nothing changes.
    static UserPtr withContactAlias(const UserPtr &user, const UserPtr &contact, const std::optional<QString> &phoneAlias);
    // Name, original name and avatar from a newer copy of the same user; the
    // same pointer for another user.
    static UserPtr applyProfileUpdate(const UserPtr &user, const User &update);

    bool isBusiness() const;
    // The company name of a business account without a name of its own, else the username.
    QString nameOrCompany() const;
    // The avatar shown for the user: a business account without a name of
    // its own shows its company logo when it has one.
    std::optional<QString> effectiveAvatarUrl() const;
    // The public link to the profile, when the user has a usable key.
    std::optional<QUrl> profileUri() const;
    // The invitation to the service that the contacts screen shares.
    QString inviteText() const;
};

// The default "appearance" section of the account's settings; the two
// device labels are in the language active now.
Json defaultUserSettings();

} // namespace velmina
