/*
 * Checks a message list and its lookup indexes (by id, by chat, by waiting echo, by identity
 * string) against plain scans of the same list. Many cases fill a store, apply one change, read
 * indexStale() and then pass the store to expectIndexesMatchList. That order matters, because a
 * lookup on stale indexes rebuilds them and clears the flag. Two tables of changes cover the
 * per-chat stamps and the stale flag, and two more tests cover views held across later changes. A
 * seeded random run closes the file, with few ids so that duplicates and echoes meet often.
 */
#include "qt_printers.h"
#include "support/test_values.h"
#include "storage/indexed_message_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>

using namespace velmina;

namespace {

using velmina::testing::q;

// The message id is not one of its identity strings; those come from the two optional arguments,
// so a message built without them has none.
MessagePtr msg(const QString &id, const QString &chat, std::optional<QString> client = std::nullopt,
               std::optional<QString> temp = std::nullopt)
{
    return Message::make({.id = id, .chatId = chat, .clientMessageId = std::move(client), .tempId = std::move(temp)});
}

// Copies the pointers out of the view, so comparing two such vectors asks for the very same
// message objects in the same order, not for equal fields.
std::vector<MessagePtr> toVector(const MessageView &view) { return {view.begin(), view.end()}; }

// Every index checked against a plain scan of the list.
void expectIndexesMatchList(const IndexedMessageStore &store, const QStringList &probeIds)
{
    // Plain iteration is the reference here. The chats are gathered in order of their first
    // message, which is the order chatIds() has to give.
    const std::vector<MessagePtr> list(store.begin(), store.end());
    QStringList chats;
    for (const MessagePtr &m : list)
        if (!chats.contains(m->chatId))
            chats << m->chatId;
    // A failing ASSERT returns from this helper only, not from the test that called it; a caller
    // that must stop has to look for the failure itself.
    ASSERT_EQ(store.chatIds(), chats);

    for (const QString &chat : chats) {
        std::vector<MessagePtr> inChat, temps;
        for (const MessagePtr &m : list)
            if (m->chatId == chat) {
                inChat.push_back(m);
                // An echo is known by the prefix of its id alone. A confirmed message may still
                // carry a tempId and must not be listed as waiting.
                if (m->id.startsWith(QLatin1String("temp_")))
                    temps.push_back(m);
            }
        EXPECT_EQ(toVector(store.messagesOf(chat)), inChat) << chat.toStdString();
        // An echo replaced by another echo moves to the end of this list, so
        // only membership is fixed.
        std::vector<MessagePtr> indexedTemps = toVector(store.tempMessagesOf(chat));
        // Sorting by pointer gives an arbitrary order, but the same one on both sides, which is
        // enough to compare membership.
        std::sort(indexedTemps.begin(), indexedTemps.end());
        std::sort(temps.begin(), temps.end());
        EXPECT_EQ(indexedTemps, temps) << chat.toStdString();
    }

    for (const QString &id : probeIds) {
        // With duplicate ids the lowest place in the whole list counts; -1 stands for an absent
        // id, and byId() must then give null.
        qsizetype first = -1;
        for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
            if (list[i]->id == id) {
                first = i;
                break;
            }
        ASSERT_EQ(store.indexOf(id), first) << id.toStdString();
        EXPECT_EQ(store.byId(id), first < 0 ? nullptr : list[first]);
        // The extra chat holds no message, so each probe there must end at -1 even when the id or
        // identity exists in another chat.
        for (const QString &chat : chats + QStringList{q("elsewhere")}) {
            qsizetype lowest = -1;
            for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
                // An id counts only at its first place in the whole list, while an identity string
                // counts wherever it occurs. With "dup" at 0 in c0 and at 3 in c1, and no identity
                // "dup", the lookup in c1 expects -1: place 0 is in the wrong chat and place 3 is
                // not the first.
                const bool byId = i == first;
                const bool byIdentity = identityStringsOf(*list[i]).contains(id);
                if ((byId || byIdentity) && list[i]->chatId == chat) {
                    lowest = i;
                    break;
                }
            }
            EXPECT_EQ(store.lowestIndexOf(chat, {id}), lowest) << id.toStdString() << " in " << chat.toStdString();
        }
    }
}

TEST(IdentityStrings, TrimmedDistinctNonEmpty)
{
    // The client id comes before the temporary id, both trimmed. Duplicates are dropped after
    // trimming, so "k1" and " k1" leave one string, and a blank one leaves none.
    EXPECT_EQ(identityStringsOf(*msg(q("m"), q("c"), q(" k1 "), q("t1"))), QStringList({q("k1"), q("t1")}));
    EXPECT_EQ(identityStringsOf(*msg(q("m"), q("c"), q("k1"), q(" k1"))), QStringList({q("k1")}));
    EXPECT_EQ(identityStringsOf(*msg(q("m"), q("c"), q("  "), q("t1"))), QStringList({q("t1")}));
    EXPECT_EQ(identityStringsOf(*msg(q("m"), q("c"))), QStringList());
}

TEST(MessageStore, EmptyStoreFindsNothing)
{
    IndexedMessageStore store;
    EXPECT_EQ(store.indexOf(q("m1")), -1);
    EXPECT_EQ(store.byId(q("m1")), nullptr);
    EXPECT_TRUE(store.messagesOf(q("c1")).empty());
    EXPECT_TRUE(store.tempMessagesOf(q("c1")).empty());
    EXPECT_TRUE(store.chatIds().isEmpty());
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("m1")}), -1);
}

TEST(MessageStore, EchoIsReplacedInPlaceWithoutRebuild)
{
    IndexedMessageStore store;
    store.add(msg(q("m0"), q("c1")));
    const MessagePtr echo = msg(q("temp_100"), q("c1"), q("k1"), q("temp_100"));
    store.add(echo);
    store.add(msg(q("m2"), q("c1")));
    // These lookups leave the indexes fresh, so a false indexStale() after the set() below means
    // that it updated them in place.
    ASSERT_EQ(toVector(store.tempMessagesOf(q("c1"))), std::vector{echo});
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("temp_100")}), 1);

    // The confirmed message has a new id but keeps the client and temporary ids. So "temp_100"
    // stops being an id, and indexOf() gives -1, yet it still leads to place 1 as an identity
    // string.
    const MessagePtr confirmed = msg(q("65a000000000000000000001"), q("c1"), q("k1"), q("temp_100"));
    store.set(1, confirmed);
    EXPECT_FALSE(store.indexStale());
    EXPECT_EQ(store.indexOf(q("temp_100")), -1);
    EXPECT_EQ(store.indexOf(q("65a000000000000000000001")), 1);
    EXPECT_TRUE(store.tempMessagesOf(q("c1")).empty());
    EXPECT_EQ(store.messagesOf(q("c1"))[1], confirmed);
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("k1")}), 1);
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("temp_100")}), 1); // by its temporary id, now an identity
    EXPECT_FALSE(store.indexStale());
    expectIndexesMatchList(store, {q("m0"), q("temp_100"), q("65a000000000000000000001"), q("k1")});
}

// Echoes confirmed in an order unlike the one they were sent in, in place,
// with new echoes sent in between: the chat's waiting list (emptied slot by
// slot and compacted as it thins) keeps exactly the echoes not yet confirmed.
TEST(MessageStore, ManyEchoesConfirmedOutOfOrderLeaveTheRestWaiting)
{
    IndexedMessageStore store;
    // Mirrors what the store should list as waiting, holding the same pointers, so the two can be
    // compared directly.
    std::vector<MessagePtr> waiting;
    int sent = 0;
    auto send = [&] {
        const QString temp = q("temp_%1").arg(sent);
        waiting.push_back(msg(temp, q("c1"), q("k%1").arg(sent), temp));
        store.add(waiting.back());
        ++sent;
    };
    for (int i = 0; i < 300; ++i)
        send();
    // Starts from fresh indexes, so that the replacements below work on a waiting list that is
    // already built.
    store.ensureIndex();
    std::mt19937 random(7);
    // Every third confirmation, starting with the first, sends one more echo: 134 in 400 rounds.
    // So 300 + 134 - 400 = 34 echoes are still waiting at the end.
    for (int confirmed = 0; confirmed < 400; ++confirmed) {
        const std::size_t which = random() % waiting.size();
        const MessagePtr echo = waiting[which];
        waiting.erase(waiting.begin() + qsizetype(which));
        // Each echo is sent with a client id, so the dereference holds. Nothing is inserted or
        // removed in this test, so temp_N stays at place N, confirmed or not.
        const qsizetype at = store.lowestIndexOf(q("c1"), {*echo->clientMessageId});
        ASSERT_GE(at, 0);
        ASSERT_EQ(store[at], echo);
        // Pads the number with zeros to 21 digits, which gives unique ids of 24 characters without
        // the temp_ prefix; that is what takes the message off the waiting list.
        store.set(at, msg(q("65a%1").arg(confirmed, 21, 10, QLatin1Char('0')), q("c1"), echo->clientMessageId,
                          echo->tempId));
        if (confirmed % 3 == 0)
            send();
        if (confirmed % 50 == 49 || waiting.size() < 20) {
            // The order of the waiting list is not fixed once echoes are replaced, so both sides
            // are sorted by pointer before they are compared.
            std::vector<MessagePtr> listed = toVector(store.tempMessagesOf(q("c1"))), expected = waiting;
            std::sort(listed.begin(), listed.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(listed, expected) << "after " << confirmed + 1 << " confirmations";
        }
        if (waiting.empty())
            break;
    }
    EXPECT_FALSE(store.indexStale());
}

TEST(MessageStore, EditedMessageKeepsItsPlaceAndIdentities)
{
    IndexedMessageStore store;
    store.addAll({msg(q("m1"), q("c1"), q("k1")), msg(q("m2"), q("c2"), q("k2"))});
    // Same id and chat, another client id. The old identity k1 has to leave the index along with
    // the old message, or a lookup would lead to a message that no longer carries it.
    const MessagePtr edited = msg(q("m1"), q("c1"), q("k9"));
    store.set(0, edited);
    EXPECT_FALSE(store.indexStale());
    EXPECT_EQ(store.byId(q("m1")), edited);
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("k1")}), -1);
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("k9")}), 0);
    expectIndexesMatchList(store, {q("m1"), q("m2"), q("k1"), q("k2"), q("k9")});
}

TEST(MessageStore, DuplicatesIndexTheFirstAndReplacingOneRebuilds)
{
    // The ids are m0, m1, dup, m3, m4, dup, m6. Replacing place 2 must make 5 the first "dup",
    // while replacing place 5 must leave 2 as it was.
    for (qsizetype replaced : {2, 5}) {
        IndexedMessageStore store;
        for (int i = 0; i < 7; ++i)
            store.add(msg(i == 2 || i == 5 ? q("dup") : QStringLiteral("m%1").arg(i), q("c1")));
        EXPECT_EQ(store.indexOf(q("dup")), 2);
        EXPECT_EQ(store.messagesOf(q("c1")).size(), 7u);

        store.set(replaced, msg(q("fresh"), q("c1")));
        // Has to be read before indexOf(), which rebuilds the indexes and clears the flag.
        EXPECT_TRUE(store.indexStale());
        EXPECT_EQ(store.indexOf(q("dup")), replaced == 2 ? 5 : 2);
        EXPECT_FALSE(store.indexStale());
        expectIndexesMatchList(store, {q("dup"), q("fresh"), q("m0")});
    }
}

TEST(MessageStore, ReplacementIntoAnotherChatMovesAfterTheRebuild)
{
    IndexedMessageStore store;
    store.addAll({msg(q("a"), q("c1")), msg(q("b"), q("c1")), msg(q("c"), q("c2"))});
    const MessagePtr moved = msg(q("b"), q("c2"));
    store.set(1, moved);
    EXPECT_TRUE(store.indexStale());
    EXPECT_EQ(toVector(store.messagesOf(q("c1"))).size(), 1u);
    // A chat's messages follow their places in the list, not the time they joined the chat: the
    // moved message at 1 comes before the one at 2.
    EXPECT_EQ(toVector(store.messagesOf(q("c2"))), (std::vector{moved, store[2]}));
    expectIndexesMatchList(store, {q("a"), q("b"), q("c")});
}

TEST(MessageStore, ReplacementWithAnIdHeldElsewhereRebuilds)
{
    IndexedMessageStore store;
    store.addAll({msg(q("a"), q("c1")), msg(q("b"), q("c1"))});
    // The list now holds "a" twice and "b" not at all. The id must still lead to the first place,
    // and both messages stay listed in the chat.
    store.set(1, msg(q("a"), q("c1")));
    EXPECT_TRUE(store.indexStale());
    EXPECT_EQ(store.indexOf(q("a")), 0);
    EXPECT_EQ(store.indexOf(q("b")), -1);
    EXPECT_EQ(store.messagesOf(q("c1")).size(), 2u);
    expectIndexesMatchList(store, {q("a"), q("b")});
}

TEST(MessageStore, LowestIndexByIdentityStaysInTheChat)
{
    IndexedMessageStore store;
    store.addAll({msg(q("m1"), q("c2"), q("x")), msg(q("m2"), q("c1")), msg(q("m3"), q("c1"), std::nullopt, q("x")),
                  msg(q("x"), q("c1"))});
    // In c1 the message at 2 has "x" as its temporary id and the one at 3 has it as its own id;
    // the lower place wins, whichever way it matched.
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("x")}), 2);
    EXPECT_EQ(store.lowestIndexOf(q("c2"), {q("x")}), 0);
    EXPECT_EQ(store.lowestIndexOf(q("c3"), {q("x")}), -1);
    // With several strings the lowest place found for any of them is the answer: "m2" is at 1 and
    // "x" at 2. Unknown strings are passed over.
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {q("nothing"), q("m2"), q("x")}), 1);
    EXPECT_EQ(store.lowestIndexOf(q("c1"), {}), -1);
}

TEST(MessageStore, AChatsStampMovesWithEveryChangeThatMayTouchItsMessages)
{
    struct Case {
        const char *name;
        std::function<void(IndexedMessageStore &)> change;
        bool c1Moves;
        bool c2Moves;
    };
    // A stamp follows a chat's own sequence of messages, not their places in the list. Inserting a
    // c2 message at 0 shifts both c1 messages by one and still leaves c1's stamp alone.
    const Case cases[] = {
        {"add to c1", [](IndexedMessageStore &s) { s.add(msg(q("n"), q("c1"))); }, true, false},
        {"replace a c1 message by a c2 one", [](IndexedMessageStore &s) { s.set(0, msg(q("a"), q("c2"))); }, true, true},
        {"insert into c2", [](IndexedMessageStore &s) { s.insert(0, msg(q("n"), q("c2"))); }, false, true},
        {"remove c2's message", [](IndexedMessageStore &s) { s.removeAt(2); }, false, true},
        {"remove where", [](IndexedMessageStore &s) { s.removeWhere([](const MessagePtr &) { return false; }); }, false, false},
        {"remove where, one of c1's gone", [](IndexedMessageStore &s) { s.removeWhere([](const MessagePtr &m) { return m->id == u"b"; }); }, true, false},
        {"remove where, one of each gone",
         [](IndexedMessageStore &s) { s.removeWhere([](const MessagePtr &m) { return m->id == u"a" || m->id == u"c"; }); }, true, true},
        {"sort, no order changed", [](IndexedMessageStore &s) { s.sort([](const MessagePtr &, const MessagePtr &) { return false; }); }, false, false},
        {"sort, c1's messages turned round",
         [](IndexedMessageStore &s) { s.sort([](const MessagePtr &a, const MessagePtr &b) { return a->id > b->id; }); }, true, false},
        {"sort, c2 put first, each chat's own order kept",
         [](IndexedMessageStore &s) {
             // Turns a, b, c into c, a, b. Every place changes, but c1 still reads a, b and c2
             // still reads c, so neither stamp may move. This needs a sort that keeps equal
             // elements in order.
             s.sort([](const MessagePtr &a, const MessagePtr &b) { return a->chatId == u"c2" && b->chatId != u"c2"; });
         },
         false, false},
        {"shorten", [](IndexedMessageStore &s) { s.setLength(1); }, true, true},
        {"replace all", [](IndexedMessageStore &s) { s.replaceAll({}); }, true, true},
        {"clear", [](IndexedMessageStore &s) { s.clear(); }, true, true},
    };
    for (const Case &c : cases) {
        IndexedMessageStore store;
        store.addAll({msg(q("a"), q("c1")), msg(q("b"), q("c1")), msg(q("c"), q("c2"))});
        // Only whether a stamp differs from its earlier value is tested; the numbers themselves
        // carry no meaning here.
        const quint64 c1 = store.chatStamp(q("c1"));
        const quint64 c2 = store.chatStamp(q("c2"));
        c.change(store);
        EXPECT_EQ(store.chatStamp(q("c1")) != c1, c.c1Moves) << c.name;
        EXPECT_EQ(store.chatStamp(q("c2")) != c2, c.c2Moves) << c.name;
    }
}

TEST(MessageStore, AViewReadAfterAppendsShowsWhatItShowed)
{
    IndexedMessageStore store;
    store.add(msg(q("m0"), q("c1")));
    store.add(msg(q("temp_0"), q("c1")));
    // Both views are taken while the chat has two messages, one of them an echo, and must keep
    // those lengths. The fresh view at the end has 2 + 2 * 1000 = 2002.
    const MessageView chat = store.messagesOf(q("c1"));
    const MessageView temps = store.tempMessagesOf(q("c1"));
    // Enough appends to move both lists of positions to new memory.
    for (int i = 1; i <= 1000; ++i) {
        store.add(msg(QStringLiteral("m%1").arg(i), q("c1")));
        store.add(msg(QStringLiteral("temp_%1").arg(i), q("c1")));
    }
    ASSERT_EQ(chat.size(), 2);
    EXPECT_EQ(chat[0]->id, q("m0"));
    EXPECT_EQ(chat[1]->id, q("temp_0"));
    EXPECT_EQ(toVector(temps).size(), 1u);
    EXPECT_EQ(temps[0]->id, q("temp_0"));
    EXPECT_EQ(store.messagesOf(q("c1")).size(), 2002) << "a view taken afresh shows the appends";
}

TEST(MessageStore, AViewReadAfterAShrinkingChangeReadsNullsBeyondTheList)
{
    IndexedMessageStore store;
    for (int i = 0; i < 4; ++i)
        store.add(msg(QStringLiteral("m%1").arg(i), q("c1")));
    const MessageView chat = store.messagesOf(q("c1"));
    store.setLength(1);
    // The view keeps the length it was taken with, although only one message is left. Places
    // beyond the list read as null, so code that holds a view across a shrinking change must test
    // for that.
    ASSERT_EQ(chat.size(), 4);
    EXPECT_EQ(chat[0]->id, q("m0"));
    EXPECT_EQ(chat[3], nullptr);
    store.clear();
    EXPECT_EQ(chat[0], nullptr);
    EXPECT_TRUE(store.messagesOf(q("c1")).empty());
}

TEST(MessageStore, WhichChangesMarkTheIndexesStale)
{
    // A sort marks the indexes stale even when the order stays the same, though such a sort moves
    // no chat stamp. An insert at the end counts as an append, and clear() leaves nothing to
    // rebuild.
    struct Case {
        const char *name;
        std::function<void(IndexedMessageStore &)> change;
        bool stale;
        qsizetype length;
    } cases[] = {
        {"add", [](auto &s) { s.add(msg(q("n"), q("c1"))); }, false, 4},
        {"insert at the end", [](auto &s) { s.insert(3, msg(q("n"), q("c1"))); }, false, 4},
        {"insert inside", [](auto &s) { s.insert(1, msg(q("n"), q("c1"))); }, true, 4},
        {"removeAt", [](auto &s) { s.removeAt(0); }, true, 2},
        {"removeWhere nothing", [](auto &s) { s.removeWhere([](const MessagePtr &) { return false; }); }, false, 3},
        {"removeWhere some", [](auto &s) { s.removeWhere([](const MessagePtr &m) { return m->id == q("b"); }); }, true, 2},
        {"sort, same order", [](auto &s) { s.sort([](const MessagePtr &a, const MessagePtr &b) { return a->id < b->id; }); },
         true, 3},
        {"same length", [](auto &s) { s.setLength(3); }, false, 3},
        {"shorter", [](auto &s) { s.setLength(1); }, true, 1},
        {"replaceAll", [](auto &s) { s.replaceAll({msg(q("z"), q("c9"))}); }, true, 1},
        {"clear", [](auto &s) { s.clear(); }, false, 0},
    };
    for (const auto &c : cases) {
        IndexedMessageStore store;
        store.addAll({msg(q("a"), q("c1")), msg(q("b"), q("c1"), q("k")), msg(q("c"), q("c2"))});
        // Clears the flag first, so that what is read after the change comes from the change
        // alone. It is read before the lookups, which would reset it.
        store.ensureIndex();
        c.change(store);
        EXPECT_EQ(store.indexStale(), c.stale) << c.name;
        EXPECT_EQ(store.length(), c.length) << c.name;
        expectIndexesMatchList(store, {q("a"), q("b"), q("c"), q("n"), q("z"), q("k")});
    }
}

TEST(MessageStore, RefusedChangesLeaveTheStoreAsItWas)
{
    IndexedMessageStore store;
    store.addAll({msg(q("a"), q("c1")), msg(q("b"), q("c1"))});
    store.ensureIndex();
    EXPECT_THROW(store[2], std::out_of_range);
    EXPECT_THROW(store[-1], std::out_of_range);
    // For set() and removeAt() the length itself is already out of range, while insert() accepts
    // it as an append; that is why the refused insert below uses 3 and not 2.
    EXPECT_THROW(store.set(2, msg(q("x"), q("c1"))), std::out_of_range);
    EXPECT_THROW(store.removeAt(5), std::out_of_range);
    EXPECT_THROW(store.insert(3, msg(q("x"), q("c1"))), std::out_of_range);
    EXPECT_THROW(store.add(nullptr), std::invalid_argument);
    // The text is compared, so the exception is caught by hand. Should setLength() return, FAIL()
    // ends the test at once.
    try {
        store.setLength(3);
        FAIL() << "grew";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "Cannot grow with null messages");
    }
    EXPECT_EQ(store.length(), 2);
    // A refused change must not even mark the indexes stale, so the arguments have to be checked
    // before anything is touched.
    EXPECT_FALSE(store.indexStale());
    expectIndexesMatchList(store, {q("a"), q("b"), q("x")});
}

TEST(MessageStore, ReplaceAllTakesACopyAndClearNeedsNoRebuild)
{
    std::vector<MessagePtr> given{msg(q("a"), q("c1")), msg(q("b"), q("c2"))};
    IndexedMessageStore store;
    store.replaceAll(given);
    // Emptying the caller's vector must not reach the store, which still lists both chats.
    given.clear();
    EXPECT_EQ(store.chatIds(), QStringList({q("c1"), q("c2")}));
    store.clear();
    EXPECT_FALSE(store.indexStale());
    EXPECT_EQ(store.indexOf(q("a")), -1);
    EXPECT_TRUE(store.chatIds().isEmpty());
    EXPECT_FALSE(store.indexStale());
}

// Random mixes of every change, echoes and duplicates included; after each,
// the indexes must describe the list exactly.
TEST(MessageStore, IndexesFollowEveryChange)
{
    std::mt19937 random(20260101);
    // Gives 0 to n - 1, so n must be above zero. That is why an empty store always gets an add in
    // the loop below instead of a change that picks a place.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const QStringList ids{q("m0"), q("m1"), q("m2"), q("m3"), q("m4"), q("temp_0"), q("temp_1"), q("temp_2")};
    const QStringList chats{q("c0"), q("c1"), q("c2")};
    // "temp_0" and "m1" are message ids as well, so one string can match one message by id and
    // another by identity.
    const QStringList identities{q("k0"), q("k1"), q("temp_0"), q("m1")};
    auto randomMessage = [&](std::optional<QString> chat = std::nullopt) {
        auto identity = [&]() -> std::optional<QString> {
            // One value more than there are identities: the extra one, one in five, stands for no
            // identity.
            const int i = pick(identities.size() + 1);
            return i == identities.size() ? std::nullopt : std::optional(identities[i]);
        };
        return msg(ids[pick(ids.size())], chat.value_or(chats[pick(chats.size())]), identity(), identity());
    };

    IndexedMessageStore store;
    int incremental = 0;
    for (int step = 0; step < 3000; ++step) {
        // Of 20 values, 8 add, 6 replace, and one each inserts, removes by place, removes by id,
        // sorts and shortens. The last one clears, but only once the list is longer than 40, so
        // that it has room to grow.
        const int kind = pick(20);
        if (kind < 8 || store.isEmpty()) {
            store.add(randomMessage());
        } else if (kind < 14) {
            const qsizetype at = pick(int(store.length()));
            // Read before set(): a replacement counts as done in place only if the indexes were
            // fresh before it and still are after it.
            const bool wasStale = store.indexStale();
            // Three times in four the new message stays in the same chat, since moving to another
            // chat forces a rebuild.
            store.set(at, randomMessage(pick(4) ? std::optional(store[at]->chatId) : std::nullopt));
            incremental += !wasStale && !store.indexStale();
        } else if (kind == 14) {
            store.insert(pick(int(store.length()) + 1), randomMessage());
        } else if (kind == 15) {
            store.removeAt(pick(int(store.length())));
        } else if (kind == 16) {
            const QString id = ids[pick(ids.size())];
            store.removeWhere([&](const MessagePtr &m) { return m->id == id; });
        } else if (kind == 17) {
            store.sort([](const MessagePtr &a, const MessagePtr &b) { return a->chatId < b->chatId; });
        } else if (kind == 18) {
            store.setLength(pick(int(store.length()) + 1));
        } else if (store.length() > 40) {
            store.clear();
        }
        // Checking only one step in three lets several changes pile up on stale indexes, as the
        // lookups of a check make them fresh again.
        if (pick(3) == 0) {
            expectIndexesMatchList(store, ids + identities);
            if (::testing::Test::HasFailure())
                FAIL() << "after step " << step;
        }
    }
    EXPECT_GT(incremental, 50); // the in-place road was really taken
}

} // namespace
