// The rules behind the information page's actions: the actions menu for
// each kind of chat and role, the owner and admin tests over both wire
// forms, the quick-action rows and mute durations, the statistics' figures
// and bars, and the block picker's candidates and search.

#include "ui/chat_info/chat_info_rules.h"

#include "models/user.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the rules that decide what the information page offers and shows, with neither a window
// nor a server. Several tests keep a table of facts beside the expected results and walk it,
// printing the row's own text when a row fails. Facts go in as plain structs or as JSON, and most
// lists are compared whole, so a changed order fails just as a missing entry does. The picker
// tests build their chats and users with the two small makers in the middle. The four colours here
// differ from one another, so a test can tell which one an entry was given.
const ChatActionColors kRuleColors{Qt::blue, Qt::red, Qt::green, Qt::darkRed};

// Reduces the menu to its action values in menu order, so one list comparison checks presence,
// absence and order together. Labels and colours are left to the test after the table.
QStringList menuValues(const ChatActionFacts &facts)
{
    QStringList values;
    for (const VelminaActionSheetItem &item : chatActionMenuItems(facts, kRuleColors))
        values << item.value;
    return values;
}

// Returns a pointer into the list it is given, so that list must be a named one that outlives the
// pointer. The first match wins and a missing value gives null; the callers dereference at once,
// so they ask just for entries their facts put in the menu.
const VelminaActionSheetItem *entry(const QList<VelminaActionSheetItem> &items, const char *value)
{
    for (const VelminaActionSheetItem &item : items)
        if (item.value == QLatin1String(value))
            return &item;
    return nullptr;
}

TEST(ChatInfoRules, TheMenuOffersWhatTheKindAndTheRoleAllow)
{
    const QString peer = QStringLiteral("u2");
    // Fields a row leaves out keep their defaults, so each row states just what sets it apart.
    // Reading down the group rows: membership brings "group_gifts" and "leave", the admin flag
    // adds "delete", the owner flag adds "clear_all" ahead of it, and "auto_delete" shows in the
    // one row that carries a subtitle text.
    const struct {
        const char *what;
        ChatActionFacts facts;
        QStringList values;
    } cases[] = {
        {"a person", {.type = "private", .peerId = peer},
         {"contact", "gift", "theme", "clear_self", "hide", "block"}},
        {"a bot", {.type = "private", .peerId = peer, .peerIsBot = true, .autoDeleteSubtitle = std::nullopt},
         {"theme", "clear_self", "hide", "block"}},
        {"the notes", {.type = "local_notes", .localNotes = true}, {"theme", "clear_self"}},
        {"a private chat without its peer", {.type = "private"}, {"theme", "clear_self", "hide"}},
        {"a group member", {.type = "group", .isMember = true},
         {"group_gifts", "theme", "clear_self", "hide", "leave"}},
        {"a group admin", {.type = "group", .isAdmin = true, .isMember = true, .autoDeleteSubtitle = QString("x")},
         {"group_gifts", "theme", "auto_delete", "clear_self", "hide", "leave", "delete"}},
        {"a group owner", {.type = "group", .isAdmin = true, .isOwner = true, .isMember = true},
         {"group_gifts", "theme", "clear_self", "hide", "leave", "clear_all", "delete"}},
        {"a channel reader", {.type = "channel", .isMember = true}, {"theme", "clear_self", "hide", "leave"}},
        {"a group left", {.type = "group"}, {"theme", "clear_self", "hide"}},
        {"a failed load", {.localNotes = false}, {"theme", "clear_self", "hide"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(menuValues(c.facts), c.values) << c.what;
}

TEST(ChatInfoRules, EntriesFollowTheStateTheyChange)
{
    // The facts of a stranger who is neither a contact nor blocked. The same object is changed
    // below, so the two halves of the test differ in those two flags alone.
    ChatActionFacts person{.type = "private", .peerId = "u2"};
    QList<VelminaActionSheetItem> items = chatActionMenuItems(person, kRuleColors);
    EXPECT_EQ(entry(items, "contact")->label, QStringLiteral("Добавить в контакты"));
    EXPECT_EQ(entry(items, "contact")->color, QColor(Qt::green));
    EXPECT_EQ(entry(items, "block")->label, QStringLiteral("Заблокировать"));
    EXPECT_TRUE(entry(items, "block")->destructive);

    // Both flags flip together. The contact entry turns from green "add" to red "remove", while
    // the block entry goes the other way, from destructive to a green unblock that is no longer
    // destructive.
    person.isContact = true;
    person.isBlocked = true;
    items = chatActionMenuItems(person, kRuleColors);
    EXPECT_EQ(entry(items, "contact")->label, QStringLiteral("Удалить из контактов"));
    EXPECT_EQ(entry(items, "contact")->color, QColor(Qt::red));
    EXPECT_EQ(entry(items, "block")->label, QStringLiteral("Разблокировать"));
    EXPECT_FALSE(entry(items, "block")->destructive);
    EXPECT_EQ(entry(items, "block")->color, QColor(Qt::green));

    // The same admin facts with two types: the values "leave" and "delete" stay the same and just
    // the wording follows the type, so code that acts on an entry can go by its value.
    const QList<VelminaActionSheetItem> channel =
        chatActionMenuItems({.type = "channel", .isAdmin = true, .isMember = true}, kRuleColors);
    EXPECT_EQ(entry(channel, "leave")->label, QStringLiteral("Покинуть канал"));
    EXPECT_EQ(entry(channel, "delete")->label, QStringLiteral("Удалить канал"));
    const QList<VelminaActionSheetItem> group = chatActionMenuItems({.type = "group", .isAdmin = true, .isMember = true}, kRuleColors);
    EXPECT_EQ(entry(group, "leave")->label, QStringLiteral("Выйти из группы"));
    EXPECT_EQ(entry(group, "delete")->label, QStringLiteral("Удалить группу"));
}

TEST(ChatInfoRules, OwnersAndAdminsCountInEitherWireForm)
{
    const QString me = QStringLiteral("me");
    // The owner rows have no admins list and still expect both answers true, so an owner counts as
    // an admin. The private chat names the user as its owner and still gives false twice, because
    // the type is part of the test.
    const struct {
        const char *what;
        Json chat;
        bool owner, admin;
    } cases[] = {
        {"owner as a bare id", {{"type", "group"}, {"owner", "me"}}, true, true},
        {"owner as a map", {{"type", "channel"}, {"owner", {{"_id", "me"}}}}, true, true},
        {"admin as a bare id", {{"type", "group"}, {"owner", "x"}, {"admins", {"x", "me"}}}, false, true},
        {"admin as a map", {{"type", "group"}, {"owner", "x"}, {"admins", {{{"_id", "me"}}}}}, false, true},
        {"a member", {{"type", "group"}, {"owner", "x"}, {"admins", {"x"}}}, false, false},
        {"a private chat", {{"type", "private"}, {"owner", "me"}}, false, false},
        {"no user", {{"type", "group"}, {"owner", ""}}, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isChatOwnerMap(c.chat, me), c.owner) << c.what;
        EXPECT_EQ(isChatAdminMap(c.chat, me), c.admin) << c.what;
    }
    // An empty user id equals the empty owner text here, yet must not count as a match. Without
    // that rule a signed-out user would own any chat whose owner is blank.
    EXPECT_FALSE(isChatAdminMap(Json{{"type", "group"}, {"owner", ""}}, QString()));
}

TEST(ChatInfoRules, QuickActionsPerKindAndTheMuteDurations)
{
    using A = ChatQuickAction;
    // In these rows the second argument decides the last action: false ends in notifications, true
    // ends in backToChat. Video is offered to the private chat alone, and the channel gets
    // broadcast where the private chat has call.
    EXPECT_EQ(quickActionsFor("private", false), (std::vector<A>{A::call, A::video, A::media, A::notifications}));
    EXPECT_EQ(quickActionsFor("channel", false), (std::vector<A>{A::broadcast, A::media, A::notifications}));
    EXPECT_EQ(quickActionsFor("group", true), (std::vector<A>{A::call, A::media, A::backToChat}));
    EXPECT_EQ(quickActionsFor("bot", false), (std::vector<A>{A::media, A::notifications}));
    EXPECT_EQ(quickActionsFor("local_notes", true), (std::vector<A>{A::media, A::backToChat}));
    std::vector<int> minutes;
    for (const MuteChoice &choice : muteChoices())
        minutes.push_back(choice.minutes);
    // One hour, eight hours, a day (24 × 60 = 1440) and a week (7 × 1440 = 10080). The closing 0
    // is no zero-length mute: it stands for muting without an end, as its label says.
    EXPECT_EQ(minutes, (std::vector<int>{60, 480, 1440, 10080, 0}));
    EXPECT_EQ(muteChoices().back().label, QStringLiteral("Навсегда"));
}

TEST(ChatInfoRules, StatisticsCountNumbersAndNumericTextAndScaleTheBars)
{
    // Five entries, each a different shape: a number, a number as text, a text that is no number,
    // a bare 7 that is no object, and a fraction type with a numeric id. The sum is 2 + 8 + 0 + 4
    // = 14, so the bare 7 adds nothing.
    const Json days = Json::array({Json{{"_id", "2026-12-13"}, {"count", 2}}, Json{{"_id", "2026-12-14"}, {"count", "8"}},
                                   Json{{"count", "x"}}, 7, Json{{"_id", 5}, {"count", 4.0}}});
    EXPECT_EQ(statsDaySum(&days), QStringLiteral("14"));
    const std::vector<StatsDayBar> bars = statsDayBars(&days);
    // Four bars from five entries: the bare 7 gets none, while the unreadable count keeps its bar
    // at 0. The check stops the test on a mismatch because the lines below index into the list.
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].label, QStringLiteral("2026-12-13"));
    // Bars are scaled to the largest count, here 8, so the first is 2 / 8 = 0.25 and the second is
    // full.
    EXPECT_DOUBLE_EQ(bars[0].fill, 0.25);
    EXPECT_DOUBLE_EQ(bars[1].fill, 1.0);
    EXPECT_EQ(bars[2].label, QString());
    EXPECT_EQ(bars[2].count, 0);
    EXPECT_DOUBLE_EQ(bars[2].fill, 0);
    EXPECT_EQ(bars[3].label, QStringLiteral("5"));

    // An empty list is a real answer and sums to "0"; a null pointer means there is no list and
    // gives a dash further down.
    const Json none = Json::array();
    EXPECT_EQ(statsDaySum(&none), QStringLiteral("0"));
    EXPECT_TRUE(statsDayBars(&none).empty());
    // With a largest count of 0 the scale would divide zero by zero, hence its floor of 1.
    const Json zeros = Json::array({Json{{"count", 0}}});
    EXPECT_DOUBLE_EQ(statsDayBars(&zeros)[0].fill, 0) << "a scale of at least 1";

    // An answer that carries just an error has none of the figures, and each missing figure shows
    // as a dash instead of 0.
    const Json failed{{"error", "Не удалось загрузить статистику"}};
    EXPECT_EQ(statsDaySum(nullptr), QStringLiteral("—"));
    for (const char *key : {"totalMembers", "totalMessages", "activeMembers7d"})
        EXPECT_EQ(statsFigureText(failed, key), QStringLiteral("—")) << key;
    EXPECT_EQ(statsFigureText(Json{{"totalMessages", "12"}}, "totalMessages"), QStringLiteral("12"));
    EXPECT_EQ(statsFigureText(Json{{"totalMembers", 4}}, "totalMembers"), QStringLiteral("4"));
}

ChatPtr pickerChat(const QString &id, const QString &type, std::vector<UserPtr> people, std::optional<QString> name = {})
{
    return Chat::make({.id = id, .type = type, .name = std::move(name), .participants = std::move(people)});
}

UserPtr person(const QString &id, const QString &name, std::optional<qint64> numericId = {},
               std::optional<QString> handle = {}, bool bot = false)
{
    return User::make({.id = id, .username = name, .numericId = numericId, .handle = std::move(handle), .isBot = bot});
}

TEST(ChatInfoRules, ThePickerOffersEachPersonOnceWithoutTheUserOrTheBlocked)
{
    const UserPtr me = person("me", "Анна");
    // Each chat tests one rule. The id " vera " is trimmed and so meets "vera" from c5, whose
    // later name wins. The group's member, the blocked "bl" and the notes chat's participant are
    // left out. The assistant's empty name falls back to its chat's title, and the last person has
    // no name to fall back on.
    const std::vector<ChatPtr> chats{
        pickerChat("c1", "private", {me, person(" vera ", "Вера", 4512, QString("vera_l"))}),
        pickerChat("c2", "group", {me, person("g1", "Участник группы")}),
        pickerChat("c3", "private", {me, person("bl", "Заблокированный")}),
        pickerChat("c4", "bot", {me, person("bot", "helper", {}, {}, false)}),
        pickerChat("local_notes", "private", {me, person("n1", "Заметки")}),
        pickerChat("c5", "private", {me, person("vera", "Вера Лосева", 4512)}),
        pickerChat("c6", "velmina_ai", {me, person("ai", "")}, QString("Ассистент")),
        pickerChat("c7", "private", {me, person("zed", "zed")}),
        pickerChat("c8", "private", {me, person("nameless", "")}),
    };
    const std::vector<BlockCandidate> list = blockCandidates(chats, "me", {"bl"});
    QStringList ids, names;
    for (const BlockCandidate &c : list) {
        ids << c.id;
        names << c.name;
    }
    // Sorted code by code: Latin before Cyrillic, the later chat's entry for Vera.
    // The nameless assistant takes its chat's title.
    EXPECT_EQ(ids, (QStringList{"bot", "zed", "ai", "vera", "nameless"}));
    EXPECT_EQ(names, (QStringList{"helper", "zed", "Ассистент", "Вера Лосева", "Собеседник"}));
    // Both users were made with the bot flag off, so the mark comes from the type of the chat they
    // were found in.
    EXPECT_TRUE(list[0].isBot) << "a participant of a bot chat";
    EXPECT_TRUE(list[2].isBot) << "a participant of the assistant chat";
    EXPECT_FALSE(list[3].isBot);
    EXPECT_EQ(blockCandidateLine(list[0]), QStringLiteral("Бот"));
    EXPECT_EQ(blockCandidateLine(list[3]), QStringLiteral("ID: 4512"));
    // A handle gets one sign whether or not it was stored with one, so "@h" and "h" read alike.
    EXPECT_EQ(blockCandidateLine({.id = "h", .name = "h", .handle = QString("@h")}), QStringLiteral("@h"));
    EXPECT_EQ(blockCandidateLine({.id = "h", .name = "h", .handle = QString("h")}), QStringLiteral("@h"));
    EXPECT_EQ(blockCandidateLine({.id = "h", .name = "h"}), QStringLiteral("Собеседник"));
}

TEST(ChatInfoRules, ThePickerSearchDropsOneSignAndFindsDigitsInside)
{
    // The number holds 451 in its middle and 904 at its start, so the table can tell a search
    // inside the digits from one at the front.
    const BlockCandidate vera{.id = "v", .name = "Вера Лосева", .numericId = 904512, .handle = QString("Vera_L")};
    // Blank text matches, case is ignored in both alphabets, and one leading @ or # is dropped.
    // "@@vera" therefore becomes "@vera", which is found in neither the name nor the handle.
    const struct {
        const char *text;
        bool matches;
    } cases[] = {
        {"", true},        {"  ", true},   {"вера", true},  {"ЛОСЕВА", true}, {"@vera", true}, {"#vera_l", true},
        {"@@vera", false}, {"451", true},  {"#904", true},  {"905", false},   {"боб", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(blockCandidateMatches(vera, blockPickerQuery(QString::fromUtf8(c.text))), c.matches) << c.text;
}

TEST(ChatInfoRules, ABlockedUserWithoutANameIsListedAsUser)
{
    // A name of spaces counts as no name. The word here differs from the picker's "Собеседник", so
    // the two fallbacks can't be shared.
    EXPECT_EQ(blockedUserName(*person("x", "  ")), QStringLiteral("Пользователь"));
    EXPECT_EQ(blockedUserName(*person("x", "Дмитрий")), QStringLiteral("Дмитрий"));
}

} // namespace
} // namespace velmina::testing
