// A long chat list holds each user once: the signed-in user named in every
// private chat and the last messages' senders that are members are one
// record each, whether the list came from the server (read on several
// threads) or from the cache.

#include "chats_test_support.h"

#include "storage/record_files.h"

namespace velmina::testing {
namespace {

Json chatWithLastMessageFrom(int i, const QString &sender)
{
    const QString id = QStringLiteral("c-share-") + QString::number(i);
    Json chat = privateChat(id, QStringLiteral("peer-") + QString::number(i));
    chat["lastMessage"] = messageMap(id + QStringLiteral("-m"), id, sender, i);
    if (sender == kAnna)
        chat["lastMessage"]["sender"] = userMap(kAnna, "Анна"); // as she is a member
    return chat;
}

void expectOneRecordOfAnna(const std::vector<ChatPtr> &chats, std::size_t expected)
{
    UserPtr anna;
    std::size_t seen = 0;
    for (const ChatPtr &chat : chats) {
        if (chat->id == ChatsState::kLocalNotesId)
            continue;
        ASSERT_EQ(chat->participants.size(), 2u) << chat->id.toStdString();
        if (!anna)
            anna = chat->participants[0];
        EXPECT_EQ(chat->participants[0], anna) << chat->id.toStdString();
        ASSERT_TRUE(chat->lastMessage) << chat->id.toStdString();
        const UserPtr &sender = chat->lastMessage->sender;
        EXPECT_TRUE(sender == anna || sender == chat->participants[1]) << chat->id.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(ChatsTest, ALongListFromTheServerHoldsEachUserOnce)
{
    Json list = Json::array();
    for (int i = 0; i < 1500; ++i)
        list.push_back(chatWithLastMessageFrom(i, i % 2 ? kAnna : QStringLiteral("peer-") + QString::number(i)));
    // A member whose record differs is read as sent.
    list[7]["participants"][0]["username"] = "Аня";
    load(list);
    const ChatPtr renamed = chats().chatById(QStringLiteral("c-share-7"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->participants[0]->username, QStringLiteral("Аня"));
    EXPECT_NE(renamed->participants[0], chats().chatById(QStringLiteral("c-share-1"))->participants[0]);
    std::vector<ChatPtr> others;
    for (const ChatPtr &chat : chats().chats())
        if (chat->id != QStringLiteral("c-share-7"))
            others.push_back(chat);
    expectOneRecordOfAnna(others, 1499);
}

TEST_F(ChatsTest, ALongListMergedWithTheListedOneKeepsEachUserOnce)
{
    Json list = Json::array();
    for (int i = 0; i < 1500; ++i)
        list.push_back(chatWithLastMessageFrom(i, kAnna));
    load(list);
    // Every chat changed: each is merged with its listed record.
    for (Json &chat : list)
        chat["unreadCount"] = 3;
    list[9]["participants"][0]["avatar"] = "new.png";
    load(list);
    const ChatPtr changed = chats().chatById(QStringLiteral("c-share-9"));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->participants[0]->avatar, QStringLiteral("new.png"));
    std::vector<ChatPtr> others;
    for (const ChatPtr &chat : chats().chats())
        if (chat->id != QStringLiteral("c-share-9"))
            others.push_back(chat);
    expectOneRecordOfAnna(others, 1499);
}

TEST_F(ChatsTest, TheCachedListHoldsEachUserOnce)
{
    Json list = Json::array();
    for (int i = 0; i < 40; ++i)
        list.push_back(chatWithLastMessageFrom(i, i % 2 ? kAnna : QStringLiteral("peer-") + QString::number(i)));
    load(list);
    clock.advance(std::chrono::milliseconds(300)); // the save is written
    ASSERT_TRUE(state->records()->getString(QStringLiteral("cached_chats_v2_") + kAnna));

    // The next start reads the list back from the cache.
    make(QStringLiteral("https://127.0.0.1:9"));
    signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    ASSERT_TRUE(processEventsUntil([&] { return chats().chats().size() >= 40; }));
    expectOneRecordOfAnna(chats().chats(), 40);
}

} // namespace
} // namespace velmina::testing
