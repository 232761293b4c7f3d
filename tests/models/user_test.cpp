/*
 * Checks the velmina User record from server JSON to stored JSON and back, and the texts built
 * from it. Most tests parse a literal through read(), then compare single fields or the whole
 * output of toJson(). The alias and update tests build records with User::make() instead and
 * compare shared pointers, because returning the same object is how the model says that nothing
 * changed. The interface language is state shared by the whole process: tests expect Russian until
 * they choose English, so the fixture resets it after each one.
 */
#include "model_test_support.h"
#include "config/site_hosts.h"
#include "l10n/app_lang.h"
#include "models/user.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {



// Never returns null: a refused record is reported as a non-fatal failure with its JSON, and
// User::unknown() takes its place. Callers can therefore dereference the result at once, and one
// bad table row doesn't stop the rows after it.
UserPtr read(const char *json)
{
    UserPtr user = User::fromJson(j(json));
    EXPECT_TRUE(user) << json;
    return user ? user : User::unknown();
}

class UserRecord : public ::testing::Test {
protected:
    // Without this reset a test that switched to English would leave the Russian texts expected
    // elsewhere failing, depending on the order in which the tests run.
    void TearDown() override { AppLang::resetForTest(); }
};

TEST_F(UserRecord, MinimalShapes)
{
    // HTML entities in names are decoded while reading, so "Tom &amp; Jerry" is held as "Tom &
    // Jerry". The keys left out show the defaults: a personal account, a rating of 100, flags off
    // and optional fields empty.
    const UserPtr tom = read(R"({"_id": "a1", "username": "Tom &amp; Jerry"})");
    EXPECT_EQ(tom->id, q("a1"));
    EXPECT_EQ(tom->username, q("Tom & Jerry"));
    EXPECT_EQ(tom->accountType, q("personal"));
    EXPECT_EQ(tom->securityRating, 100);
    EXPECT_FALSE(tom->isVerified || tom->emailVerified || tom->isBanned || tom->isTester || tom->isOnline || tom->isBot
                 || tom->securityRestricted || tom->phoneContactAlias);
    EXPECT_FALSE(tom->avatar || tom->numericId || tom->profileChannel || tom->fcmTokens);

    // "id" and "name" stand in when "_id" and "username" are missing, and a numeric id becomes
    // text, so 7 is held as "7".
    const UserPtr ann = read(R"({"id": 7, "name": "Ann"})");
    EXPECT_EQ(ann->id, q("7"));
    EXPECT_EQ(ann->username, q("Ann"));
    // An empty object is still a valid record. Its id and name are empty, which is different from
    // the refusal that a badly typed rating causes further down.
    const UserPtr none = read("{}");
    EXPECT_EQ(none->id, QString());
    EXPECT_EQ(none->username, QString());
}

TEST_F(UserRecord, FieldsFromEveryServerShape)
{
    // Each row gives just the keys under test, so the rest of the record holds defaults. The
    // avatar rows fix the precedence: "avatar" beats "avatarUrl", null falls through to the next
    // key, but an empty string counts as a value and stops the search. A picture object gives its
    // "url" before its "path", and an empty object gives nothing.
    struct Case {
        const char *json;
        std::function<void(const User &)> check;
    } cases[] = {
        {R"({"avatar": "a.png", "avatarUrl": "b.png"})", [](const User &u) { EXPECT_EQ(u.avatar, q("a.png")); }},
        {R"({"avatar": null, "avatarUrl": "b.png"})", [](const User &u) { EXPECT_EQ(u.avatar, q("b.png")); }},
        {R"({"avatar": "", "photo": "c.png"})", [](const User &u) { EXPECT_EQ(u.avatar, q("")); }},
        {R"({"photo": {"path": "/p.jpg"}})", [](const User &u) { EXPECT_EQ(u.avatar, q("/p.jpg")); }},
        {R"({"profilePicture": {"url": "u", "path": "p"}})", [](const User &u) { EXPECT_EQ(u.avatar, q("u")); }},
        {R"({"photoUrl": {}})", [](const User &u) { EXPECT_FALSE(u.avatar); }},
        {R"({"numericId": "123"})", [](const User &u) { EXPECT_EQ(u.numericId, 123); }},
        {R"({"numericId": "12a"})", [](const User &u) { EXPECT_FALSE(u.numericId); }},
        {R"({"numericId": "0x10"})", [](const User &u) { EXPECT_FALSE(u.numericId); }}, // decimal only
        {R"({"numericId": 5.0})", [](const User &u) { EXPECT_FALSE(u.numericId); }},
        {R"({"isVerified": true})",
         [](const User &u) {
             // The plain "isVerified" key speaks of the email address. The official mark comes
             // from "isOfficialVerified" or from the nested "officialVerification" object, as the
             // next two rows show, so the two must not be merged.
             EXPECT_TRUE(u.emailVerified);
             EXPECT_FALSE(u.isVerified);
         }},
        {R"({"officialVerification": {"isVerified": true}})", [](const User &u) { EXPECT_TRUE(u.isVerified); }},
        {R"({"isOfficialVerified": true})", [](const User &u) { EXPECT_TRUE(u.isVerified); }},
        {R"({"isVerified": "true"})", [](const User &u) { EXPECT_FALSE(u.emailVerified); }},
        {R"({"handle": "News_BOT"})", [](const User &u) { EXPECT_TRUE(u.isBot); }},
        {R"({"role": " Bot "})",
         [](const User &u) {
             // The role is compared without regard to case or outer spaces, so " Bot " marks a bot
             // just as the handle "News_BOT" does.
             EXPECT_TRUE(u.isBot);
             EXPECT_EQ(u.role, q(" Bot ")); // stored as sent
         }},
        {R"({"badges": ["vip", "TeSTer"]})", [](const User &u) { EXPECT_TRUE(u.isTester); }},
        {R"({"securityRating": 87.9})", [](const User &u) { EXPECT_EQ(u.securityRating, 87); }},
        {R"({"securityRating": null})", [](const User &u) { EXPECT_EQ(u.securityRating, 100); }},
        {R"({"isBusiness": true})",
         [](const User &u) {
             // The flag alone sets the account type, yet isBusiness() stays false because there is
             // no enabled business profile. The next row supplies both parts and gets true.
             EXPECT_EQ(u.accountType, q("business"));
             EXPECT_FALSE(u.isBusiness());
         }},
        {R"({"accountType": "business", "businessProfile": {"enabled": true, "companyName": " Acme "}})",
         [](const User &u) {
             // With the profile enabled, the company name is trimmed and used for display, so "
             // Acme " is shown as "Acme".
             EXPECT_TRUE(u.isBusiness());
             EXPECT_EQ(u.nameOrCompany(), q("Acme"));
         }},
        {R"({"isBanned": false, "administrativeStatus": {"isBanned": true, "bannedReason": "spam",
             "bannedUntil": "2030-01-02T03:04:05.000006Z"}})",
         [](const User &u) {
             // The nested status says true while the top-level flag says false, and the nested one
             // wins. The reason is read from the nested object alone, as the row after this one
             // shows.
             EXPECT_TRUE(u.isBanned);
             EXPECT_EQ(u.bannedReason, q("spam"));
             // Six fraction digits must survive reading and formatting. Cutting to milliseconds
             // would turn .000006 into .000000.
             EXPECT_EQ(formatIsoDateTime(*u.bannedUntil), q("2030-01-02T03:04:05.000006Z"));
         }},
        {R"({"bannedReason": "top-level is not read"})", [](const User &u) { EXPECT_FALSE(u.bannedReason); }},
        {R"({"status": "online", "lastSeen": "not a date"})",
         [](const User &u) {
             // A date that can't be parsed leaves lastSeen empty and does not reject the record or
             // disturb the online status.
             EXPECT_TRUE(u.isOnline);
             EXPECT_FALSE(u.lastSeen);
         }},
        {R"({"status": "away"})",
         [](const User &u) {
             // A status other than "online" counts as not online, but its text is kept in the
             // field.
             EXPECT_FALSE(u.isOnline);
             EXPECT_EQ(u.status, q("away"));
         }},
        {R"({"botOwner": {"id": "o1"}})", [](const User &u) { EXPECT_EQ(u.botOwnerId, q("o1")); }},
        {R"({"botOwner": 7})", [](const User &u) { EXPECT_EQ(u.botOwnerId, q("7")); }},
        {R"({"botOwner": {}})", [](const User &u) { EXPECT_FALSE(u.botOwnerId); }},
        {R"({"settings": {"privacy": {"a": 1}}, "privacy": {"b": 2}})",
         [](const User &u) { EXPECT_EQ(u.privacy, j(R"({"a": 1})")); }},
        {R"({"settings": {"theme": "dark"}, "privacy": {"b": 2}})",
         [](const User &u) { EXPECT_EQ(u.privacy, j(R"({"b": 2})")); }},
        {R"({"fcmTokens": ["t1", {"token": "t2"}, {}, 5, ""]})",
         [](const User &u) { EXPECT_EQ(u.fcmTokens, (QStringList{q("t1"), q("t2")})); }},
        {R"({"profileChannel": " c1 "})", [](const User &u) { EXPECT_EQ(u.profileChannel->id, q("c1")); }},
        {R"({"bio": "&lt;b&gt;hi&lt;/b&gt;"})", [](const User &u) { EXPECT_EQ(u.bio, q("<b>hi</b>")); }},
        {R"({"phoneContactAlias": true})", [](const User &u) { EXPECT_FALSE(u.phoneContactAlias); }},
    };
    // The expectations sit inside the lambdas, so a failure there would not tell which row it
    // belongs to. The trace adds the row's JSON to the message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        c.check(*read(c.json));
    }
}

TEST_F(UserRecord, ATextSecurityRatingRejectsTheRecord)
{
    // A rating that is present but not a number refuses the whole record, through both entry
    // points. Compare the table above, where null gives the default 100 and 87.9 is cut to 87.
    EXPECT_FALSE(User::fromJson(j(R"({"_id": "a1", "securityRating": "90"})")));
    EXPECT_FALSE(User::fromAny(j(R"({"_id": "a1", "securityRating": true})")));

    // fromAny() also takes a bare string as an id and returns a placeholder with an empty name. A
    // bare number or a null gives no user at all.
    const UserPtr placeholder = User::fromAny(j(R"("u9")"));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->id, q("u9"));
    EXPECT_EQ(placeholder->username, QString());
    EXPECT_FALSE(User::fromAny(j("5")));
    EXPECT_FALSE(User::fromAny(Json()));
    EXPECT_EQ(User::unknown()->username, q("Unknown"));
}

TEST_F(UserRecord, OneStoredShape)
{
    // Sets both verification keys to true, and an enabled business profile with its account type,
    // so that a mix-up between similar fields shows in the written form. The tokens are there to
    // prove that they are left out.
    const UserPtr user = read(R"({"_id": "a1", "username": "Ann", "numericId": 42, "handle": "ann", "email": "a@x",
        "avatar": "/a.png", "bio": "hi", "isOfficialVerified": true, "isVerified": true, "status": "online",
        "customName": "Annie", "lastSeen": "2024-05-01T10:00:00.000001Z", "role": "user", "settings": {"theme": "x"},
        "securityRating": 80, "accountType": "business", "businessProfile": {"enabled": true},
        "profileChannel": {"_id": "c1"}, "fcmTokens": ["t"]})");
    const Json written = user->toJson();
    // The comparison covers the order of the keys as well as their presence. Keys without a value,
    // such as "botDescription", are still written, while "fcmTokens" and the absent "privacy" are
    // missing from the list. A new stored field has to be added here in its place.
    EXPECT_EQ(keysOf(written), (QStringList{"_id", "id", "username", "numericId", "handle", "email", "avatar", "bio",
                                            "isVerified", "isOfficialVerified", "isBanned", "administrativeStatus",
                                            "isTester", "status", "customName", "lastSeen", "isBot", "botDescription",
                                            "botOwner", "role", "settings", "securityBan", "securityRating",
                                            "securityRestricted", "accountType", "isBusiness", "businessProfile",
                                            "profileChannel"}));
    // Ban details are written in the nested form, which is also where reading looks for the
    // reason. An account that isn't banned still gets the object, with nulls inside.
    EXPECT_EQ(written["administrativeStatus"], j(R"({"isBanned": false, "bannedReason": null, "bannedUntil": null})"));
    EXPECT_EQ(written["status"], "online");
    EXPECT_EQ(written["isBusiness"], true);
    EXPECT_EQ(written["lastSeen"], "2024-05-01T10:00:00.000001Z");
    EXPECT_TRUE(written["botDescription"].is_null());
    // The index operator looks a field up by its stored key. Tokens give null here too, although
    // this record holds one.
    EXPECT_EQ((*user)["id"], "a1");
    EXPECT_TRUE((*user)["fcmTokens"].is_null());

    // Read back: every field but the tokens and the raw status.
    const UserPtr back = User::fromJson(written);
    ASSERT_TRUE(back);
    // Writing the reread record must give the same JSON. This alone can't reveal a field that
    // toJson() drops, because it would be missing on both sides, so some fields are also checked
    // directly below.
    EXPECT_EQ(back->toJson(), written);
    EXPECT_EQ(back->status, q("online"));
    EXPECT_FALSE(back->fcmTokens);
    EXPECT_EQ(back->numericId, 42);
    EXPECT_EQ(back->customName, q("Annie"));

    // A privacy map is written only when present; offline is written explicitly.
    const Json plain = read(R"({"_id": "b", "privacy": {"p": 1}})")->toJson();
    EXPECT_EQ(plain["privacy"], j(R"({"p": 1})"));
    EXPECT_EQ(plain["status"], "offline");
    EXPECT_FALSE(read(R"({"_id": "b"})")->toJson().contains("privacy"));
}

TEST_F(UserRecord, PhoneBookAliasIsNotStored)
{
    const UserPtr own = read(R"({"_id": "a1", "username": "Ann"})");
    // The alias replaces the shown name and the account's own name moves to originalName, from
    // where toJson() and a later removal of the alias take it back.
    const UserPtr shown = User::withContactAlias(own, nullptr, q("Mom"));
    EXPECT_EQ(shown->username, q("Mom"));
    EXPECT_EQ(shown->originalName, q("Ann"));
    EXPECT_TRUE(shown->phoneContactAlias);
    EXPECT_EQ(User::withContactAlias(shown, nullptr, q("Mom")), shown); // nothing new: same object

    const Json written = shown->toJson();
    // Storage gets "Ann" and not "Mom": the name from the phone book must not be saved as if the
    // account had chosen it.
    EXPECT_EQ(written["username"], "Ann");
    EXPECT_FALSE(written.contains("originalName"));
    const UserPtr back = User::fromJson(written);
    EXPECT_EQ(back->username, q("Ann"));
    EXPECT_FALSE(back->phoneContactAlias);

    // The alias goes away: the own name comes back.
    const UserPtr restored = User::withContactAlias(shown, nullptr, std::nullopt);
    EXPECT_EQ(restored->username, q("Ann"));
    // originalName is optional, and an empty optional would not equal this text. Restoring
    // therefore leaves an empty string in it, not an absent value.
    EXPECT_EQ(restored->originalName, q(""));
    EXPECT_FALSE(restored->phoneContactAlias);
    // A missing alias and an empty one both mean no alias, and a record that never had one comes
    // back as the same object.
    EXPECT_EQ(User::withContactAlias(own, nullptr, std::nullopt), own);
    EXPECT_EQ(User::withContactAlias(own, nullptr, q("")), own);
}

TEST_F(UserRecord, ContactEntriesAndAliases)
{
    const UserPtr user = User::make({.id = q("u1"), .username = q("Nick"), .avatar = q("own.png")});
    const UserPtr bot = User::make({.id = q("b1"), .username = q("Helper"), .isBot = true});
    const UserPtr system = User::make({.id = q("s1"), .username = q("System"), .role = q("velmina_ai")});
    auto contact = [](User fields) { return User::make(std::move(fields)); };
    // The rows fix which name wins. A custom name in the contact entry comes first, if not blank,
    // then an entry name that differs from its originalName ("Nicky" against "Nick"), and both
    // beat the alias "Mom". Without an alias the trimmed entry name is used, and an empty one
    // leaves the user's name. Bots and the service role keep their names whatever the alias.
    // viaAlias is true just where the alias supplied the name.
    struct Case {
        const char *name;
        UserPtr user;
        UserPtr contact;
        std::optional<QString> alias;
        const char *username;
        const char *avatar;
        const char *originalName;
        bool viaAlias;
    } cases[] = {
        {"custom name wins", user, contact({.id = q("u1"), .username = q("x"), .customName = q(" Bestie ")}), q("Mom"),
         "Bestie", "own.png", "Nick", false},
        {"blank custom name, alias", user, contact({.id = q("u1"), .username = q("x"), .customName = q("  ")}), q("Mom"),
         "Mom", "own.png", "Nick", true},
        {"entry renamed by the account", user,
         contact({.id = q("u1"), .username = q("Nicky"), .originalName = q("Nick")}), q("Mom"), "Nicky", "own.png", "Nick",
         false},
        {"entry without a chosen name", user,
         contact({.id = q("u1"), .username = q(" Nick2 "), .avatar = q(" c.png ")}), std::nullopt, "Nick2", "c.png",
         "Nick", false},
        {"empty entry keeps the name", user, contact({.id = q("u1"), .username = q("")}), std::nullopt, "Nick",
         "own.png", "Nick", false},
        {"entry's own name", user, contact({.id = q("u1"), .username = q("N"), .originalName = q(" Real ")}),
         std::nullopt, "N", "own.png", " Real ", false},
        {"bots ignore the alias", bot, nullptr, q("Mom"), "Helper", "", "", false},
        {"service roles ignore the alias", system, contact({.id = q("s1"), .username = q("")}), q("Mom"), "System", "",
         "System", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UserPtr shown = User::withContactAlias(c.user, c.contact, c.alias);
        EXPECT_EQ(shown->username, q(c.username));
        // An absent value is turned into empty text, so "" in a row covers both absent and empty.
        // The bot row relies on this for its avatar and original name.
        EXPECT_EQ(shown->avatar.value_or(QString()), q(c.avatar));
        EXPECT_EQ(shown->originalName.value_or(QString()), q(c.originalName));
        EXPECT_EQ(shown->phoneContactAlias, c.viaAlias);
    }
    // Nothing changes: the same object, so callers can tell by identity.
    const UserPtr once = User::withContactAlias(user, contact({.id = q("u1"), .username = q("Nick")}), std::nullopt);
    // Starts from the merged record and not from user. A first merge fills originalName, as the
    // rows above show, so it is the second one that finds nothing to change.
    EXPECT_EQ(User::withContactAlias(once, contact({.id = q("u1"), .username = q("Nick")}), std::nullopt), once);
}

TEST_F(UserRecord, CopiesAndProfileUpdates)
{
    const UserPtr user = User::make({.id = q("u1"), .username = q("Ann"), .avatar = q("a.png"), .isOnline = true});
    const UserPtr renamed = user->copyWith({.username = q("Anna")});
    // Pointers are compared here, not contents: a copy is a new object and the source stays as it
    // was.
    EXPECT_NE(renamed, user);
    EXPECT_EQ(renamed->username, q("Anna"));
    EXPECT_EQ(renamed->avatar, q("a.png")); // absent arguments keep their fields
    EXPECT_TRUE(renamed->isOnline);
    // An explicit false must differ from an argument that was not given, or nobody could be set
    // offline through a copy.
    EXPECT_FALSE(user->copyWith({.isOnline = false})->isOnline);

    // A blank name in an update is ignored and the old one stays, while the avatar is taken over
    // trimmed, so " b.png " becomes "b.png".
    const UserPtr updated = User::applyProfileUpdate(user, User{.id = q("u1"), .username = q("  "), .avatar = q(" b.png ")});
    EXPECT_EQ(updated->username, q("Ann"));
    EXPECT_EQ(updated->originalName, q("Ann"));
    EXPECT_EQ(updated->avatar, q("b.png"));
    // An update for another id is ignored, and the same object comes back.
    EXPECT_EQ(User::applyProfileUpdate(user, User{.id = q("u2"), .username = q("X")}), user);
}

TEST_F(UserRecord, ProfileLinks)
{
    const QString base = "https://" + siteWebHost() + "/profile/";
    // A numeric id is preferred over the handle, but 0 counts as none. The handle loses outer
    // spaces and leading @ signs, so " @@anna.k " gives "anna.k". A space inside it or a length of
    // 31 makes it unusable. The record id is the last resort and has to look like the 24 hex
    // digits in the fifth row; "x" and "../x" give no link, which keeps path characters out of the
    // address.
    struct Case {
        User user;
        std::optional<QString> link;
    } cases[] = {
        {{.id = q("x"), .username = q(""), .numericId = 0, .handle = q(" @@anna.k ")}, base + "anna.k?source=profile-qr"},
        {{.id = q("x"), .username = q(""), .numericId = 42, .handle = q("ann")}, base + "42?source=profile-qr"},
        {{.id = q("x"), .username = q(""), .handle = q("a b")}, std::nullopt},
        {{.id = q("x"), .username = q(""), .handle = QString(31, u'a')}, std::nullopt},
        {{.id = q("65a1b2c3d4e5f60718293a4b"), .username = q("")}, base + "65a1b2c3d4e5f60718293a4b?source=profile-qr"},
        {{.id = q("../x"), .username = q("")}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto link = c.user.profileUri();
        EXPECT_EQ(link ? std::optional(link->toString()) : std::nullopt, c.link) << c.user.id.toStdString();
    }
}

TEST_F(UserRecord, InviteText)
{
    const QString about = "https://" + siteWebHost() + "/about";
    const User known{.id = q("x"), .username = q(" Ann "), .numericId = 7, .handle = q("ann")};
    // The whole text is compared, so any change of wording, numbering or line breaks must be made
    // here too. The name is trimmed to "Ann", and the link uses the number 7 because it goes
    // before the handle.
    EXPECT_EQ(known.inviteText(), "Привет! Приглашаю тебя в Velmina, давай общаться!\n\nМой профиль: https://"
                                      + siteWebHost()
                                      + "/profile/7?source=profile-qr\n\nКак меня найти:\n1. Скачай приложение по ссылке: "
                                      + about
                                      + "\n2. Установи и зарегистрируйся;\n3. Перейди в раздел «Контакты» и нажми на "
                                        "«+»;\n4. Введи в поиске мой ID: 7, юзернейм @ann или просто ник: Ann;\n5. Открой "
                                        "профиль в результатах поиска и начни переписку.\n\nЖду тебя!");

    const User unknown{.id = q(""), .username = q("  ")};
    const QString russian = unknown.inviteText();
    // Without a usable link the profile paragraph is left out altogether, while the search step
    // stays and gets a filler for each missing value. A name of two spaces counts as missing.
    EXPECT_FALSE(russian.contains(q("Мой профиль")));
    EXPECT_TRUE(russian.contains(q("мой ID: не указан, юзернейм не указан или просто ник: друг;")));

    AppLang::setChoice(QStringLiteral("en"), nullptr);
    // The same object now answers in English, so the language is looked up on each call and is not
    // kept in the record.
    EXPECT_EQ(unknown.inviteText(), "Hi! I'm inviting you to Velmina, let's chat!\n\nHow to find me:\n1. Download the app "
                                    "here: "
                                        + about
                                        + "\n2. Install it and sign up;\n3. Go to Contacts and tap \"+\";\n4. Search for my "
                                          "ID: not specified, username not specified or just my name: friend;\n5. Open the "
                                          "profile in the search results and start chatting.\n\nSee you there!");

    // The address is part of the text before any name goes in.
    const User tricky{.id = q(""), .username = q("{4}")};
    // A name that looks like a placeholder has to come out as typed. Filling in further values
    // after the name was inserted would replace the {4} inside it.
    EXPECT_TRUE(tricky.inviteText().contains(q("or just my name: {4};")));
}

TEST_F(UserRecord, DefaultAppearanceSettings)
{
    const Json russian = defaultUserSettings();
    // The order of the keys is part of the check, as it is for the stored user.
    EXPECT_EQ(keysOf(russian),
              (QStringList{"chatFontPx", "appFontScale", "appFontFamily", "glassEffectEnabled", "messageAnimationEnabled",
                           "messageBubbleStyle", "deliveredCheckColor", "readCheckColor", "deliveredCheckShape",
                           "readCheckShape", "nightThemeEnabled", "swipeLeftAction", "microphoneDeviceId",
                           "microphoneLabel", "speakerDeviceId", "speakerLabel"}));
    EXPECT_EQ(russian["chatFontPx"], 16.0);
    // JSON numbers compare by value, so an integer 16 would pass the line above. This check makes
    // sure that the size is stored as a floating-point number.
    EXPECT_TRUE(russian["chatFontPx"].is_number_float());
    EXPECT_EQ(russian["readCheckColor"], "#0A84FF");
    EXPECT_EQ(russian["speakerLabel"], "Встроенный");
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    // Device labels are translated when the defaults are built, so they have to be requested again
    // after a change of language.
    EXPECT_EQ(defaultUserSettings()["microphoneLabel"], "Built-in");
}

} // namespace
