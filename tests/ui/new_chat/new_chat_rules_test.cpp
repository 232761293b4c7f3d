// The new-chat flow's rules without a window: the form's checks, whom the
// friend picker offers, the creation's notice, and the search's cleaning of
// the server's results.

#include "ui/new_chat/new_chat_rules.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

// One row of the table: what is typed and what must come back. The strings are UTF-8, and an empty
// expectation stands for an absent value.
struct DraftCase {
    const char *kind;
    const char *name;
    const char *handle;
    const char *nameError;   // "" when none
    const char *handleError; // "" when none
    const char *sent;        // the handle sent, "" when refused
};

class DraftChecks : public ::testing::TestWithParam<DraftCase> {};

TEST_P(DraftChecks, AreTheFormsRules)
{
    const DraftCase c = GetParam();
    // The description is padded with spaces and must come back trimmed, while the creation key
    // must pass through unchanged.
    const ChatDraftCheck check = validateChatDraft({.kind = QString::fromUtf8(c.kind),
                                                    .name = QString::fromUtf8(c.name),
                                                    .handle = QString::fromUtf8(c.handle),
                                                    .description = QStringLiteral("  о чём  "),
                                                    .creationKey = QStringLiteral("key-1")});
    // An absent error turns into an empty string here, which equals the table's "".
    EXPECT_EQ(check.nameError.value_or(QString()), QString::fromUtf8(c.nameError));
    EXPECT_EQ(check.handleError.value_or(QString()), QString::fromUtf8(c.handleError));
    // Looks at the first character of the expected handle: "abc" starts with a non-zero one, so a
    // draft must exist, while "" holds just the terminator, so there must be none.
    ASSERT_EQ(check.draft.has_value(), *c.sent != 0);
    if (check.draft) {
        EXPECT_EQ(check.draft->handle, QString::fromUtf8(c.sent));
        EXPECT_EQ(check.draft->name, QString::fromUtf8(c.name).trimmed());
        EXPECT_EQ(check.draft->description, QStringLiteral("о чём"));
        EXPECT_EQ(check.draft->creationKey, QStringLiteral("key-1"));
    }
}

// The rows come in pairs around each limit. For a group "ab" is refused and "abc" passes; for a
// bot "a_bo" is too short and "a_bot" passes, while "helper" is long enough but lacks the ending.
// Leading at signs are dropped and case is lowered, so "@@Abc" is sent as "abc", but an at sign
// inside, as in "a@b", is a wrong character. "@@" leaves nothing and counts as a missing handle. A
// blank name and an empty handle are both reported at once.
INSTANTIATE_TEST_SUITE_P(
    Table, DraftChecks,
    ::testing::Values(DraftCase{"group", "Друзья", "ab", "", "Айди должен содержать минимум 3 символа", ""},
                      DraftCase{"group", "Друзья", "abc", "", "", "abc"},
                      DraftCase{"channel", " Новости ", "@@Abc", "", "", "abc"},
                      DraftCase{"group", "Друзья", "a@b", "", "Только латинские буквы, цифры и _", ""},
                      DraftCase{"group", "  ", "", "Введите название", "Укажите обязательный @айди", ""},
                      DraftCase{"bot", "Бот", "a_bo", "", "Айди бота слишком короткий", ""},
                      DraftCase{"bot", "Бот", "a_bot", "", "", "a_bot"},
                      DraftCase{"bot", "Бот", "helper", "", "Айди бота должен заканчиваться на _bot", ""},
                      DraftCase{"bot", "Бот", "@@", "", "Укажите обязательный @айди", ""}));

TEST(HandleHint, ShowsTheIdAsTypedWithoutItsLeadingAt)
{
    // The hint keeps the capital letter, unlike the draft, which sends the same input as "abc".
    EXPECT_EQ(handleHint(QStringLiteral("@@Abc")), QStringLiteral("По айди вас смогут найти: @Abc"));
    EXPECT_EQ(handleHint(QStringLiteral("  ")), QStringLiteral("Публичный @айди обязателен"));
}

// An argument left out adds no key to the JSON at all, so the parsed user is one whose field was
// never sent, not one with an empty value.
UserPtr person(const char *id, const char *name, const char *handle = nullptr, std::optional<qint64> number = {},
               bool bot = false)
{
    Json map{{"_id", id}, {"username", name}};
    if (handle)
        map["handle"] = handle;
    if (number)
        map["numericId"] = *number;
    if (bot)
        map["isBot"] = true;
    return User::fromJson(map);
}

ChatPtr chatOf(const char *id, const char *type, std::vector<UserPtr> users)
{
    auto chat = std::make_shared<Chat>();
    chat->id = QString::fromLatin1(id);
    chat->type = QString::fromLatin1(type);
    chat->participants = std::move(users);
    return chat;
}

TEST(GroupInviteCandidates, ArePeopleOfPrivateChatsOnceEachWithoutBotsOrSelf)
{
    // Each chat tests one rule: c2 repeats Boris as a separate object with the same id, c3 holds a
    // bot, and c4 is a group, whose member must not be offered. The own account sits in every chat
    // and is left out by its id.
    const UserPtr me = person("me", "Анна");
    const UserPtr boris = person("b", "Boris", "boris", 101);
    const std::vector<ChatPtr> chats = {
        chatOf("c1", "private", {me, boris}),
        chatOf("c2", "private", {me, person("b", "Boris")}),
        chatOf("c3", "private", {me, person("bot", "Helper", "helper_bot", {}, true)}),
        chatOf("c4", "group", {me, person("g", "Group member")}),
        chatOf("c5", "private", {me, person("d", "дмитрий", nullptr, 777)}),
        chatOf("c6", "private", {me, person("e", "Emma", "emma")}),
    };
    // Returns ids in the order offered, so the checks below cover both the choice and the sorting.
    const auto names = [&](const QString &filter) {
        QStringList found;
        for (const InviteCandidate &c : groupInviteCandidates(chats, QStringLiteral("me"), filter,
                                                               [](const User &u) { return u.username; }))
            found.append(c.user->id);
        return found;
    };
    // The chats list the Cyrillic name before Emma, so plain chat order would give b, d, e.
    // Sorting puts the Latin names first.
    EXPECT_EQ(names(QString()), QStringList({"b", "e", "d"})) << "sorted by name, lower case";
    // The filter's outer spaces and its case are ignored: " EMM " finds Emma.
    EXPECT_EQ(names(QStringLiteral(" EMM ")), QStringList({"e"})) << "by name";
    EXPECT_EQ(names(QStringLiteral("bori")), QStringList({"b"})) << "by handle";
    // Part of a number is enough: "77" lies within 777 but not within 101.
    EXPECT_EQ(names(QStringLiteral("77")), QStringList({"d"})) << "by number";
    EXPECT_EQ(names(QStringLiteral("zzz")), QStringList());
    // Boris has both a handle and the number 101, and the handle wins. The number is shown when
    // there is no handle, and the fixed text when there is neither.
    EXPECT_EQ(inviteCandidateLine(*boris), QStringLiteral("@boris"));
    EXPECT_EQ(inviteCandidateLine(*person("d", "д", nullptr, 777)), QStringLiteral("#777"));
    EXPECT_EQ(inviteCandidateLine(*person("x", "x")), QStringLiteral("Личный чат"));
}

TEST(GroupCreationNotice, CountsFailedInvitationsBeforeAFailedReload)
{
    // With both failures at once only the invitations are told, with their count. The reload is
    // mentioned when that count is zero, and with no failure there is no notice.
    EXPECT_EQ(groupCreationNotice(2, true), QStringLiteral("Группа создана. Не удалось пригласить: 2"));
    EXPECT_EQ(groupCreationNotice(0, true), QStringLiteral("Группа создана. Не удалось обновить список чатов."));
    EXPECT_EQ(groupCreationNotice(0, false), std::nullopt);
}

TEST(ServerSearchSections, LeaveOutLocalChatsAndTheirPeersAndSplitBots)
{
    // Boris is the peer of a local private chat, so the server's copy of him is dropped. Emma is
    // known only through a group and stays.
    const std::vector<ChatPtr> local = {chatOf("c1", "private", {person("me", "Анна"), person("b", "Boris")}),
                                        chatOf("team", "group", {person("e", "Emma")})};
    // Emma's id comes under "id" and the others' under "_id"; both spellings have to be read.
    const std::vector<Json> users = {Json{{"_id", "b"}, {"username", "Boris"}},
                                     Json{{"id", "e"}, {"username", "Emma"}},
                                     Json{{"_id", "bot1"}, {"username", "Helper"}, {"isBot", true}},
                                     Json{{"_id", "me"}, {"username", "Анна"}}};
    const std::vector<Json> chats = {Json{{"_id", "team"}, {"name", "Команда"}}, Json{{"_id", "news"}, {"name", "News"}}};
    // Of the four users, b is dropped, bot1 goes to the bots, and e and me stay people in the
    // server's order. Of the two chats, team is already held locally and news remains.
    const SearchSections sections = serverSearchSections(local, users, chats, QStringLiteral("me"));
    ASSERT_EQ(sections.chats.size(), 1u);
    EXPECT_EQ(sections.chats[0]["_id"], "news");
    ASSERT_EQ(sections.bots.size(), 1u);
    EXPECT_EQ(sections.bots[0]["_id"], "bot1");
    // A group's member is no private chat's peer; the own account stays.
    ASSERT_EQ(sections.people.size(), 2u);
    EXPECT_EQ(sections.people[0]["id"], "e");
    EXPECT_EQ(sections.people[1]["_id"], "me");
}

TEST(UserResultFacts, TellBotsCompaniesAndUsersWithoutAHandle)
{
    // The handle's own leading at signs are removed before one is put in front, so "@@helper_bot"
    // is shown with a single one.
    const UserResultFacts bot = userResultFacts(Json{{"_id", "1"}, {"username", "Helper"}, {"handle", "@@helper_bot"}, {"isBot", true}});
    EXPECT_TRUE(bot.bot);
    EXPECT_EQ(bot.secondLine, QStringLiteral("@helper_bot · Бот"));

    // The account has a personal name and picture as well as company ones, so the checks show
    // which set is used. The company's values carry spaces that must be trimmed.
    Json business{{"_id", "2"},
                  {"username", "Ivan"},
                  {"avatar", "/a.png"},
                  {"handle", "shop"},
                  {"accountType", "business"},
                  {"businessProfile", {{"enabled", true}, {"companyName", " Лавка "}, {"logo", " /logo.png "}}}};
    UserResultFacts company = userResultFacts(business);
    EXPECT_EQ(company.fallbackName, QStringLiteral("Лавка"));
    EXPECT_EQ(company.picture, QStringLiteral("/logo.png"));
    EXPECT_EQ(company.secondLine, QStringLiteral("@shop · Компания"));
    // Switching the profile off is enough to bring back the personal name and picture and to drop
    // the company label, although the account type still says business.
    business["businessProfile"]["enabled"] = false;
    company = userResultFacts(business);
    EXPECT_EQ(company.fallbackName, QStringLiteral("Ivan"));
    EXPECT_EQ(company.picture, QStringLiteral("/a.png"));
    EXPECT_EQ(company.secondLine, QStringLiteral("@shop"));

    EXPECT_EQ(userResultFacts(Json{{"_id", "3"}, {"username", "X"}, {"numericId", 42}}).secondLine, QStringLiteral("id: 42"));
    // With neither handle nor number the line ends after the label; the record's "_id" of 4 is not
    // used in its place.
    EXPECT_EQ(userResultFacts(Json{{"_id", "4"}, {"username", "Y"}}).secondLine, QStringLiteral("id: "));
}

TEST(ChatResultFacts, JoinHandleNumberAndType)
{
    const ChatResultFacts channel = chatResultFacts(Json{{"_id", "c"}, {"name", "News"}, {"handle", "news"}, {"numericId", 7}, {"type", "channel"}});
    EXPECT_EQ(channel.secondLine, QStringLiteral("@news · #7 · Канал"));
    // Absent parts are skipped together with their separators, so a chat with only a type shows
    // that word alone, and a missing name gets the general title.
    const ChatResultFacts unnamed = chatResultFacts(Json{{"_id", "g"}, {"type", "group"}});
    EXPECT_EQ(unnamed.title, QStringLiteral("Чат"));
    EXPECT_EQ(unnamed.secondLine, QStringLiteral("Группа"));
}

} // namespace
} // namespace velmina
