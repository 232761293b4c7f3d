// Events about a whole chat or a message's shared parts, as the socket
// delivers them: chat records merged by their rules, blocks setting one
// side's flag, polls and checklists replacing theirs, thread events keeping
// the root's count and at most three commenters and reaching the thread
// screen once each.

#include "chats_test_support.h"

namespace velmina::testing {
namespace {

const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");

class ChatEventsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        connectedOnSeededServer();
        QObject::connect(state.get(), &AppState::threadEvent, [this](const Json &event) { threadEvents.push_back(event); });
    }
    // Emits the event, then a marker; the socket keeps their order, so
    // once the marker arrived the event was handled. The event may already
    // be handled while the marker is being sent (the control call waits
    // in an event loop), so the marker is known by its key, not by count.
    void deliver(const char *event, const Json &payload)
    {
        ASSERT_EQ(control.emitTo(kAnna, QString::fromLatin1(event), Json::array({payload})), 1);
        ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("thread_typing_stop"), Json::array({Json{{"marker", true}}})), 1);
        const auto isMarker = [](const Json &e) { return e.contains("marker"); };
        ASSERT_TRUE(processEventsUntil(
            [&] { return std::any_of(threadEvents.begin(), threadEvents.end(), isMarker); }));
        threadEvents.erase(std::remove_if(threadEvents.begin(), threadEvents.end(), isMarker), threadEvents.end());
    }
    QStringList participantIds(const QString &chatId)
    {
        QStringList ids;
        for (const UserPtr &user : chats().chatById(chatId)->participants)
            ids << user->id;
        return ids;
    }
    std::vector<Json> threadEvents;
};

TEST_F(ChatEventsTest, ChatUpdatesFollowTheirRulesOverTheSocket)
{
    // A chat removed here stays away, unless a message request revives it.
    const QString removed = QStringLiteral("6650a1f0c0ffee00000000d1");
    chats().markRemoved(removed);
    Json revived = privateChat(removed);
    deliver("chat_updated", revived);
    EXPECT_EQ(chats().chatById(removed), nullptr);
    revived["messageRequest"] = Json{{"status", "pending"}};
    deliver("chat_updated", revived);
    ASSERT_NE(chats().chatById(removed), nullptr);
    EXPECT_EQ(chats().chats().front()->id, removed);

    // Participants without "isMember": membership follows them.
    deliver("chat_updated", Json{{"_id", kTeamChat.toStdString()},
                                 {"participants", Json::array({userMap(kAnna, "Анна"), userMap(kBoris)})}});
    EXPECT_EQ(participantIds(kTeamChat), (QStringList{kAnna, kBoris}));
    EXPECT_TRUE(chats().isChatMember(chats().chatById(kTeamChat).get()));
    // "isMember" false: participants and admins go unless given.
    deliver("chat_updated", Json{{"_id", kTeamChat.toStdString()}, {"isMember", false}});
    EXPECT_TRUE(participantIds(kTeamChat).isEmpty());
    EXPECT_TRUE(chats().chatById(kTeamChat)->admins.empty());
    EXPECT_FALSE(chats().isChatMember(chats().chatById(kTeamChat).get()));

    // A record without a last message or pins keeps the known ones.
    Json withLast{{"_id", kServerChat.toStdString()},
                  {"lastMessage", messageMap(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"), kServerChat, kBoris, 10)},
                  {"pinnedMessages", Json::array({Json{{"messageId", "aaaaaaaaaaaaaaaaaaaaaa01"},
                                                       {"createdAt", at(10)}}})}};
    deliver("chat_updated", withLast);
    ASSERT_TRUE(chats().chatById(kServerChat)->lastMessage);
    deliver("chat_updated", Json{{"_id", kServerChat.toStdString()}, {"name", "Переименован"}});
    const ChatPtr kept = chats().chatById(kServerChat);
    ASSERT_TRUE(kept->lastMessage);
    EXPECT_EQ(kept->lastMessage->id, QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"));
    ASSERT_TRUE(kept->pinnedMessages);
    EXPECT_EQ(kept->pinnedMessages->size(), 1u);
}

TEST_F(ChatEventsTest, ABlockSetsOnlyTheBlockersSideAndEitherSideBlocks)
{
    ASSERT_TRUE(chats().chatById(kServerChat));
    const struct {
        QString blockedBy;
        bool blocked;
        bool byMe;
        bool byPeer;
    } steps[] = {
        {kAnna, true, true, false},   // the user blocks
        {kBoris, true, true, true},   // the peer too
        {kAnna, false, false, true},  // the user unblocks: the peer's block holds
        {QString(), false, false, true}, // no blocker: neither side changes
        {kBoris, false, false, false},
    };
    for (const auto &step : steps) {
        deliver("chat_block_update", Json{{"chatId", kServerChat.toStdString()},
                                          {"blockedBy", step.blockedBy.toStdString()},
                                          {"blocked", step.blocked}});
        const ChatPtr chat = chats().chatById(kServerChat);
        EXPECT_EQ(chat->blockedByMe, step.byMe) << step.blockedBy.toStdString() << step.blocked;
        EXPECT_EQ(chat->blockedByPeer, step.byPeer) << step.blockedBy.toStdString() << step.blocked;
        EXPECT_EQ(chat->isBlocked, step.byMe || step.byPeer);
        EXPECT_EQ(chats().isChatBlocked(kServerChat), step.byMe || step.byPeer);
    }
    // A chat that is not listed only remembers the flag.
    deliver("chat_block_update", Json{{"chatId", "6650a1f0c0ffee00000000d2"}, {"blockedBy", kBoris.toStdString()},
                                      {"blocked", true}});
    EXPECT_TRUE(chats().isChatBlocked(QStringLiteral("6650a1f0c0ffee00000000d2")));
}

TEST_F(ChatEventsTest, TheServerTellsBothMembersOfABlock)
{
    ASSERT_TRUE(runTask(state->api().blockUser(kBoris)).success());
    ASSERT_TRUE(processEventsUntil([&] { return chats().chatById(kServerChat)->blockedByMe; }));
    EXPECT_FALSE(chats().chatById(kServerChat)->blockedByPeer);
}

TEST_F(ChatEventsTest, AChatDeletedForEveryoneLeavesAndAnUpdateDoesNotBringItBack)
{
    chats().storeMessage(message(messageMap(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa09"), kServerChat, kBoris, 5)));
    ASSERT_TRUE(runTask(state->api().deleteChat(kServerChat, QStringLiteral("everyone"))).success());
    ASSERT_TRUE(processEventsUntil([&] { return chats().chatById(kServerChat) == nullptr; }));
    EXPECT_FALSE(chats().hasMessagesOf(kServerChat));
    deliver("chat_updated", privateChat(kServerChat));
    EXPECT_EQ(chats().chatById(kServerChat), nullptr);
}

TEST_F(ChatEventsTest, PollAndChecklistStatesReplaceTheStoredOnes)
{
    const QString id = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa07");
    chats().storeMessage(message(messageMap(id, kServerChat, kBoris, 5)));
    // Each replacement tells the views. Not counted exactly: the sign-in's
    // own loads may land meanwhile (under load they do) and tell them too.
    const qint64 version = chats().messagesVersion();
    deliver("checklist_update",
            Json{{"messageId", id.toStdString()},
                 {"checklist", Json{{"title", "Дела"}, {"items", Json::array({Json{{"text", "хлеб"}, {"done", true}}, 7})}}}});
    EXPECT_EQ(messages().byId(id)->checklist,
              (Json{{"title", "Дела"}, {"items", Json::array({Json{{"text", "хлеб"}, {"done", true}}})}}));
    const qint64 afterChecklist = chats().messagesVersion();
    EXPECT_GT(afterChecklist, version);
    deliver("poll_vote_update", Json{{"messageId", id.toStdString()}, {"poll", Json{{"question", "Когда?"}}}});
    EXPECT_EQ(messages().byId(id)->poll, (Json{{"question", "Когда?"}}));
    EXPECT_GT(chats().messagesVersion(), afterChecklist);

    // Not stored: a checklist changes nothing and tells nobody, a poll still tells.
    const int before = notifications;
    deliver("checklist_update", Json{{"messageId", "aaaaaaaaaaaaaaaaaaaaaa99"}, {"checklist", Json{{"items", Json::array()}}}});
    EXPECT_EQ(notifications, before);
    deliver("poll_vote_update", Json{{"messageId", "aaaaaaaaaaaaaaaaaaaaaa99"}, {"poll", Json::object()}});
    EXPECT_EQ(notifications, before + 1);
}

TEST_F(ChatEventsTest, ThreadEventsKeepTheRootsCountAndThreeCommentersAndArriveOnce)
{
    const QString root = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa08");
    chats().storeMessage(message(messageMap(root, kServerChat, kBoris, 5)));
    const auto comment = [&](const char *type, std::optional<Json> sender) {
        Json event{{"threadRootId", root.toStdString()}};
        if (sender)
            event["comment"] = Json{{"sender", *sender}};
        return std::pair<const char *, Json>{type, event};
    };
    const std::pair<const char *, Json> events[] = {
        comment("thread_comment", userMap(kBoris)),
        comment("thread_comment", userMap(kBoris)),             // already shown
        comment("thread_comment", Json{{"username", "Без id"}}), // no id: added while room remains
        comment("thread_comment", userMap(kEmma)),
        comment("thread_comment", userMap(kDmitry)),             // a fourth: only the count
        comment("thread_comment_edited", userMap(kDmitry)),
        comment("thread_reaction", std::nullopt),
        comment("thread_comment_deleted", std::nullopt),
    };
    for (const auto &[event, payload] : events)
        deliver(event, payload);
    const MessagePtr stored = messages().byId(root);
    EXPECT_EQ(stored->commentCount, 4);
    ASSERT_TRUE(stored->commentPreviewUsers);
    ASSERT_EQ(stored->commentPreviewUsers->size(), 3u);
    EXPECT_EQ(idToString(field((*stored->commentPreviewUsers)[0], "_id")), kBoris);
    EXPECT_EQ(idToString(field((*stored->commentPreviewUsers)[2], "_id")), kEmma);
    ASSERT_EQ(threadEvents.size(), std::size(events));
    EXPECT_EQ(readText(threadEvents[5], {"type"}), QStringLiteral("edited"));

    // The server's summary wins over counting; a root that is not stored
    // still reaches the screen; a count of 0 stays 0.
    Json summary = comment("thread_comment", userMap(kEmma)).second;
    summary["rootCommentSummary"] = Json{{"commentCount", 0}, {"commentPreviewUsers", Json::array({userMap(kEmma)})}};
    deliver("thread_comment", summary);
    EXPECT_EQ(messages().byId(root)->commentCount, 0);
    EXPECT_EQ(messages().byId(root)->commentPreviewUsers->size(), 1u);
    deliver("thread_comment_deleted", comment("", std::nullopt).second);
    EXPECT_EQ(messages().byId(root)->commentCount, 0);
    deliver("thread_comment", Json{{"threadRootId", "aaaaaaaaaaaaaaaaaaaaaa98"}});
    EXPECT_EQ(threadEvents.size(), std::size(events) + 3);
}

} // namespace
} // namespace velmina::testing
