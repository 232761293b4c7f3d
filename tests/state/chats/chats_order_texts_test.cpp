// Display order and the badge; the predicates and texts screens read.

#include "chats_test_support.h"
#include "state/contacts/contacts_state.h"

#include "l10n/app_lang.h"
#include "state/chats/chat_texts.h"

namespace velmina::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// A private chat whose updatedAt sets its place: among chats that are not pinned, the later time
// is listed first.
Json dated(const QString &id, qint64 seconds)
{
    Json chat = privateChat(id);
    chat["updatedAt"] = at(seconds);
    return chat;
}

// The view is a shared pointer to a list, so the comparisons here are of identity, not of
// contents. A caller can tell that nothing changed by comparing the pointers.
TEST_F(ChatsTest, TheSortedViewIsTheSameObjectUntilTheListChanges)
{
    Json pinned = dated(QStringLiteral("p"), 0);
    // Without an update time the chat has nothing but its pin to bring it to the top.
    pinned.erase("updatedAt");
    pinned["isPinned"] = true;
    load(Json::array({dated(QStringLiteral("old"), 10), pinned, dated(QStringLiteral("new"), 20)}));
    const ChatsState::ChatList first = chats().sortedChats();
    EXPECT_EQ(chats().sortedChats(), first);
    QStringList order;
    for (const ChatPtr &chat : *first)
        order << chat->id;
    // Looks at the first three places because the list can hold chats the test did not load, such
    // as the local notes.
    EXPECT_EQ(order.mid(0, 3), (QStringList{"p", "new", "old"}));

    // A presence change swaps the object in place without sorting again.
    const ChatPtr old = chats().chatById(QStringLiteral("old"));
    Chat moved = *old;
    // One hour later, in microseconds: old goes from 10 s to 3610 s, past new at 20 s. A fresh
    // sort would move it up, so finding it still at place 2 below shows that none was made.
    moved.updatedAt = DateTimeUs::fromMicros(old->updatedAt->micros + 3'600'000'000);
    chats().replacePresenceOnly(old, Chat::make(moved));
    const ChatsState::ChatList presence = chats().sortedChats();
    // The swap is made in a new list object, even though the order is the same, so whoever
    // compares pointers notices the change.
    EXPECT_NE(presence, first);
    EXPECT_EQ((*presence)[2], chats().chatById(QStringLiteral("old")));

    // Any other replacement sorts again.
    chats().storeMessage(Message::fromJson(messageMap(QStringLiteral("m"), QStringLiteral("old"), kBoris, 30), clock));
    const ChatsState::ChatList resorted = chats().sortedChats();
    // The message at 30 s replaces the chat by the ordinary path, and old now stands right behind
    // the pinned chat and ahead of new.
    EXPECT_EQ((*resorted)[1]->id, u"old");
}

// A refresh whose replaced chats sort alike keeps the order and sets each
// replacement at its own place: the order is the one a whole sort of the new
// list makes, ties and a chat listed twice (replaced by two) included; a
// replacement that moves sorts again.
TEST_F(ChatsTest, ARefreshThatSortsAlikeSetsEachReplacedChatAtItsPlace)
{
    // Chats b and c share the time 20 on purpose: their order is a tie that must follow their
    // order in the list.
    load(Json::array({dated(QStringLiteral("a"), 10), dated(QStringLiteral("b"), 20), dated(QStringLiteral("c"), 20),
                      dated(QStringLiteral("d"), 5)}));
    // The reference result. The sort must be stable and use the state's own comparison, otherwise
    // the tied chats could come out differently from the view.
    const auto wholeSort = [this] {
        std::vector<ChatPtr> ordered = chats().chats();
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ChatPtr &x, const ChatPtr &y) { return ChatsState::comesBefore(*x, *y); });
        return ordered;
    };
    std::vector<ChatPtr> listed = chats().chats();
    listed.push_back(chats().chatById(QStringLiteral("b")));
    ChatsStateTestAccess::setChats(chats(), listed);
    const ChatsState::ChatList before = chats().sortedChats();
    ASSERT_EQ(*before, wholeSort());

    // The copy is made per entry, so the two places that held one b object now hold two different
    // ones. The unread count plays no part in the order, so nothing moves.
    for (ChatPtr &chat : listed)
        if (chat->id == u"b" || chat->id == u"c")
            chat = chat->copyWith({.unreadCount = chat->unreadCount + 1});
    ChatsStateTestAccess::setChats(chats(), listed);
    const ChatsState::ChatList refreshed = chats().sortedChats();
    EXPECT_NE(refreshed, before);
    // The elements are pointers, so this checks which object stands at each place. Two b chats set
    // in swapped places would fail although their contents are equal.
    EXPECT_EQ(*refreshed, wholeSort());
    EXPECT_EQ(chats().sortedChats(), refreshed) << "kept while the list holds the same chats";

    for (ChatPtr &chat : listed)
        if (chat->id == u"d") {
            Chat moved = *chat;
            // Moves d from 5 s to 3605 s, from behind the other loaded chats to ahead of them, so
            // keeping the old order would now be wrong.
            moved.updatedAt = DateTimeUs::fromMicros(chat->updatedAt->micros + 3'600'000'000);
            chat = Chat::make(moved);
        }
    ChatsStateTestAccess::setChats(chats(), listed);
    EXPECT_EQ(*chats().sortedChats(), wholeSort());
}

// The badge counts chats, not messages: the chat with 2 unread messages adds 1, the marked one
// adds 1 with no unread count, and the archived one adds nothing despite its 4. The sum is 2.
TEST_F(ChatsTest, TheBadgeSkipsArchivedChatsAndCountsMarkedUnreadOnes)
{
    Json archived = privateChat(QStringLiteral("a"));
    archived["isArchived"] = true;
    archived["unreadCount"] = 4;
    Json marked = privateChat(QStringLiteral("m"));
    marked["markedUnread"] = true;
    marked["isArchived"] = false;
    Json unread = privateChat(QStringLiteral("u"));
    unread["unreadCount"] = 2;
    load(Json::array({archived, marked, unread, privateChat(QStringLiteral("r"))}));
    EXPECT_EQ(chats().unreadChatsCount(), 2);
}

// The last digit picks the form, except that 11 to 14 take the plural of 5: so 21 and 101 go with
// 1, 104 goes with 2, but 12 and 111 go with 5.
TEST(ChatTexts, RussianPluralsPickTheirFormByTheLastDigits)
{
    for (const auto &[count, group, channel] :
         std::vector<std::tuple<int, const char *, const char *>>{{1, "участник", "подписчик"},
                                                                   {21, "участник", "подписчик"},
                                                                   {101, "участник", "подписчик"},
                                                                   {2, "участника", "подписчика"},
                                                                   {22, "участника", "подписчика"},
                                                                   {104, "участника", "подписчика"},
                                                                   {5, "участников", "подписчиков"},
                                                                   {11, "участников", "подписчиков"},
                                                                   {12, "участников", "подписчиков"},
                                                                   {14, "участников", "подписчиков"},
                                                                   {111, "участников", "подписчиков"},
                                                                   {0, "участников", "подписчиков"}}) {
        EXPECT_EQ(memberCountText(count, false), QString::number(count) + u' ' + QString::fromUtf8(group));
        EXPECT_EQ(memberCountText(count, true), QString::number(count) + u' ' + QString::fromUtf8(channel));
    }
    // Unlike the member texts, this gives the word without the number. 3 and 13 end in the same
    // digit and still differ.
    EXPECT_EQ(notesCountWord(3), u"заметки");
    EXPECT_EQ(notesCountWord(13), u"заметок");
}

// Units are rounded down, not to the nearest: 61 minutes is 1 hour, 25 hours is 1 day, and 13 days
// is 1 week, as 13 / 7 gives 1.
TEST(ChatTexts, LastSeenNamesTheLargestWholeUnit)
{
    // The present moment is passed in as a fixed value, so the results do not depend on when the
    // test runs.
    const qint64 now = 1'767'225'600'000'000;
    const auto ago = [&](Duration d) { return lastSeenText(DateTimeUs::fromMicros(now - d.count()), now); };
    EXPECT_EQ(lastSeenText(std::nullopt, now), u"не в сети");
    EXPECT_EQ(ago(std::chrono::seconds(59)), u"был(а) только что");
    // A time five minutes ahead of now, as clocks that disagree can give, reads as just now
    // instead of giving a negative count.
    EXPECT_EQ(ago(-minutes(5)), u"был(а) только что");
    EXPECT_EQ(ago(minutes(1)), u"был(а) 1 минуту назад");
    EXPECT_EQ(ago(minutes(59)), u"был(а) 59 минут назад");
    EXPECT_EQ(ago(minutes(61)), u"был(а) 1 час назад");
    EXPECT_EQ(ago(hours(23)), u"был(а) 23 часа назад");
    EXPECT_EQ(ago(hours(25)), u"был(а) 1 день назад");
    EXPECT_EQ(ago(hours(24 * 5)), u"был(а) 5 дней назад");
    EXPECT_EQ(ago(hours(24 * 13)), u"был(а) 1 неделю назад");
    EXPECT_EQ(ago(hours(24 * 14)), u"был(а) 2 недели назад");
    EXPECT_EQ(ago(hours(24 * 30)), u"давно");
}

TEST_F(ChatsTest, WhoMaySendDependsOnKindMembershipAndRole)
{
    const auto chat = [&](Json map) { return Chat::fromJson(map, kAnna, clock); };
    // The notes and the system chat below have the same type; the id alone makes the notes
    // writable.
    Json notes = privateChat(ChatsState::kLocalNotesId);
    notes["type"] = "velmina_system";
    Json system = privateChat(QStringLiteral("sys"));
    system["type"] = "velmina_system";
    // Being a participant is enough to write in a group but not in a channel, where the same user
    // may write once named as the owner.
    Json channel{{"_id", "ch"}, {"type", "channel"}, {"participants", Json::array({userMap(kAnna)})}};
    Json ownChannel = channel;
    ownChannel["owner"] = userMap(kAnna);
    Json group{{"_id", "g"}, {"type", "group"}, {"participants", Json::array({userMap(kAnna)})}};
    Json foreignGroup{{"_id", "g2"}, {"type", "group"}, {"participants", Json::array({userMap(kBoris)})}};
    Json blocked = privateChat(kChatB);
    blocked["blockedByPeer"] = true;
    Json restricted = privateChat(kChatB);
    // Place 1 is the peer, since privateChat lists the signed-in user first.
    restricted["participants"][1]["securityRestricted"] = true;
    for (const auto &[map, allowed] : std::vector<std::pair<Json, bool>>{{notes, true}, {system, false}, {channel, false},
                                                                         {ownChannel, true}, {group, true},
                                                                         {foreignGroup, false}, {blocked, false},
                                                                         {restricted, false}, {privateChat(kChatB), true}})
        EXPECT_EQ(chats().canSendToChat(chat(map).get()), allowed) << map.dump();
    // A missing chat is a valid argument and means sending is not allowed.
    EXPECT_FALSE(chats().canSendToChat(nullptr));
}

TEST_F(ChatsTest, HeaderLinesAndTitles)
{
    // The count says 0 while three members are listed, and the header goes by the list.
    Json group{{"_id", "g"}, {"type", "group"}, {"participantsCount", 0},
               {"participants", Json::array({userMap(kAnna), userMap(kBoris), userMap(QStringLiteral("u3"))})}};
    EXPECT_EQ(chats().chatHeaderInfo(Chat::fromJson(group, kAnna, clock).get()), u"3 участника");
    Json blocked = privateChat(kChatB);
    blocked["isBlocked"] = true;
    // A blocked chat gets an empty header line, so no status of the peer is shown.
    EXPECT_EQ(chats().chatHeaderInfo(Chat::fromJson(blocked, kAnna, clock).get()), u"");
    Json online = privateChat(kChatB);
    online["participants"][1]["status"] = "online";
    EXPECT_EQ(chats().chatHeaderInfo(Chat::fromJson(online, kAnna, clock).get()), u"в сети");
    EXPECT_EQ(chats().blockedComposerText(Chat::fromJson(blocked, kAnna, clock).get()), u"Собеседник вас заблокировал");

    // With the signed-in user as the sole participant there is no peer to take a title from, so
    // the fixed text is used.
    const Json alone{{"type", "private"}, {"participants", Json::array({userMap(kAnna)})}};
    EXPECT_EQ(chats().chatTitle(alone), u"Unknown");
    EXPECT_EQ(chats().chatTitle(privateChat(kChatB)), u"Борис");
    // The right comes from the admins list, given here as plain ids. The same channel without that
    // list hides its members.
    EXPECT_TRUE(ChatsState::canSeeChatMembers(Json{{"type", "channel"}, {"admins", Json::array({kAnna.toStdString()})}}, kAnna));
    EXPECT_FALSE(ChatsState::canSeeChatMembers(Json{{"type", "channel"}}, kAnna));
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {

// A user's picture: none once blocked, the own account's for the own id,
// else the fallback made absolute on the service's origin.
TEST_F(ChatsTest, AUsersAvatarAddressLeavesBlockedUsersOut)
{
    // Blocking below is a request that must succeed, so this test needs the server rather than the
    // unreachable address of SetUp.
    connectedOnSeededServer();
    // A fallback of nothing but spaces counts as missing and gives no address, not the bare
    // origin.
    EXPECT_EQ(chats().userAvatarUrl(QStringLiteral("nobody"), QStringLiteral("  ")), std::nullopt);
    const std::optional<QString> fallback = chats().userAvatarUrl(kBoris, QStringLiteral(" /uploads/b.png "));
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->endsWith(QStringLiteral("/uploads/b.png")));
    EXPECT_TRUE(fallback->startsWith(QStringLiteral("https://")));
    // Waits for the block to finish without an error. The same user and path gave an address just
    // before, so the block is what makes the last check come out empty.
    ASSERT_EQ(runTask(state->contacts().blockUser(kBoris)), std::nullopt);
    ASSERT_TRUE(state->contacts().isBlocked(kBoris));
    EXPECT_EQ(chats().userAvatarUrl(kBoris, QStringLiteral("/uploads/b.png")), std::nullopt);
}

} // namespace velmina::testing
