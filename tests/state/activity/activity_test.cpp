// Peer activity expires 3 s after its last event; groups summarise their
// active members; the privacy maps gate what is shown and shared; presence
// reaches the contacts and every chat that holds the user without re-sorting
// the list; and two accounts on the test server see each other type.

#include "state/chats/chats_test_support.h"

#include "api/socketio/socketio_client.h"
#include "state/activity/activity_state.h"
#include "state/contacts/contacts_state.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

const Json kTyping{{"action", "typing"}};

Json groupChat(const QString &id)
{
    return Json{{"_id", id.toStdString()},
                {"type", "group"},
                {"name", "Команда"},
                {"participants", Json::array({userMap(kAnna, "Анна"), userMap(kBoris), userMap(QStringLiteral("u-vera"), "Вера")})}};
}

class ActivityTest : public ChatsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({privateChat(kChatB), groupChat(kChatG)}));
    }
    ActivityState &activity() { return state->activity(); }
    std::optional<QString> typing(const QString &chat = kChatB) { return activity().typingText(chat); }
    Json member(const char *name, const char *action = "typing") { return Json{{"action", action}, {"username", name}}; }
};

TEST_F(ActivityTest, APeersTypingLastsThreeSecondsFromItsLastEventAndAStopEndsIt)
{
    activity().applyPeerTyping(kChatB, kBoris, kTyping);
    EXPECT_EQ(typing(), QStringLiteral("Печатает..."));
    clock.advance(2s);
    activity().applyPeerTyping(kChatB, kBoris, kTyping);
    clock.advance(2s);
    EXPECT_EQ(typing(), QStringLiteral("Печатает..."));
    clock.advance(1s);
    EXPECT_FALSE(typing());

    activity().applyPeerTyping(kChatB, kBoris, kTyping);
    activity().applyPeerTyping(kChatB, kBoris, Json(false));
    EXPECT_FALSE(typing());
    // The signed-in user's own events are never shown.
    activity().applyPeerTyping(kChatB, kAnna, kTyping);
    EXPECT_FALSE(typing());
}

TEST_F(ActivityTest, UploadLabelsFollowOnlyActionsThatSayUploading)
{
    activity().applyPeerTyping(kChatB, kBoris, Json{{"action", "sending_photo"}});
    EXPECT_EQ(typing(), QStringLiteral("Отправляет фото..."));
    EXPECT_FALSE(activity().uploadActivityText(kChatB));
    activity().applyPeerTyping(kChatB, kBoris, Json{{"action", "uploading_photo"}});
    EXPECT_EQ(activity().uploadActivityText(kChatB), QStringLiteral("Отправляет фото..."));
    activity().applyPeerTyping(kChatB, kBoris, Json{{"action", "recording_video"}});
    EXPECT_EQ(typing(), QStringLiteral("Записывает видеокружок..."));
    EXPECT_FALSE(activity().uploadActivityText(kChatB));
}

TEST_F(ActivityTest, AGroupNamesTheFirstMemberOfTheNewestActionAndCountsTheOthers)
{
    activity().applyPeerTyping(kChatG, kBoris, member("Анна-2"));
    EXPECT_EQ(typing(kChatG), QStringLiteral("Анна-2 печатает ✏..."));
    clock.advance(1ms);
    activity().applyPeerTyping(kChatG, QStringLiteral("u-vera"), member("Вера"));
    EXPECT_EQ(typing(kChatG), QStringLiteral("Анна-2 и ещё 1 печатают ✏..."));
    clock.advance(1ms);
    activity().applyPeerTyping(kChatG, QStringLiteral("u-vera"), member("Вера", "recording_audio"));
    EXPECT_EQ(typing(kChatG), QStringLiteral("Вера записывает голосовое..."));
    activity().applyPeerTyping(kChatG, QStringLiteral("u-vera"), Json(false));
    EXPECT_EQ(typing(kChatG), QStringLiteral("Анна-2 печатает ✏..."));
    clock.advance(3s);
    EXPECT_FALSE(typing(kChatG));
    activity().applyPeerTyping(kChatG, kBoris, Json{{"action", ""}, {"username", "  "}});
    EXPECT_EQ(typing(kChatG), QStringLiteral("Участник печатает ✏..."));
}

TEST_F(ActivityTest, ThoughtsAreTrimmedShownOnlyInPrivateChatsAndGoAfterThreeSeconds)
{
    activity().applyPeerTypingPreview(kChatB, kBoris, QStringLiteral("  слово  "));
    EXPECT_EQ(activity().thoughtsPreviewText(kChatB), QStringLiteral("Мысли: слово"));
    EXPECT_EQ(typing(), QStringLiteral("Печатает..."));
    clock.advance(3s);
    EXPECT_FALSE(activity().thoughtsPreviewText(kChatB));
    EXPECT_FALSE(typing());

    activity().applyPeerTypingPreview(kChatG, kBoris, QStringLiteral("слово"));
    EXPECT_FALSE(activity().thoughtsPreviewText(kChatG));
}

TEST_F(ActivityTest, PrivacyMapsGateTypingThoughtsAndSharing)
{
    const auto withPrivacy = [](const QString &id, Json privacy) {
        Json user = userMap(id);
        user["privacy"] = std::move(privacy);
        return user;
    };
    Json chat = privateChat(kChatB);
    chat["participants"][1] = withPrivacy(kBoris, {{"thoughts", false}});
    load(Json::array({chat, groupChat(kChatG)}));
    activity().applyPeerTypingPreview(kChatB, kBoris, QStringLiteral("тайна"));
    EXPECT_FALSE(activity().thoughtsPreviewText(kChatB));
    EXPECT_EQ(typing(), QStringLiteral("Печатает..."));

    chat["participants"][1] = withPrivacy(kBoris, {{"showTyping", false}});
    load(Json::array({chat, groupChat(kChatG)}));
    EXPECT_FALSE(activity().canShowTyping(kChatB));
    EXPECT_FALSE(typing());
    // Labels other than typing are shown without the check.
    activity().applyPeerTyping(kChatB, kBoris, Json{{"action", "uploading_file"}});
    EXPECT_EQ(typing(), QStringLiteral("Отправляет файл..."));
    // A contact's map replaces the participant's for thoughts.
    state->contacts().setContacts({User::make({.id = kBoris, .privacy = Json{{"thoughts", true}}})});
    EXPECT_TRUE(activity().canShowPeerThoughts(kChatB));

    EXPECT_TRUE(activity().canShareTypingPreview(kChatB));
    EXPECT_FALSE(activity().canShareTypingPreview(kChatG));
}

TEST_F(ActivityTest, PresenceReachesContactsAndChatsWithoutResorting)
{
    state->contacts().setContacts({User::make({.id = kBoris, .username = QStringLiteral("Борис")})});
    const ChatsState::ChatList before = chats().sortedChats();
    const qint64 version = state->activityVersion();
    const DateTimeUs seen = DateTimeUs::fromMicros(1'700'000'000'000'000);
    activity().onUserStatus(kBoris, false, seen);
    EXPECT_EQ(state->activityVersion(), version + 1);
    EXPECT_EQ(state->contacts().contactById(kBoris)->lastSeen, seen);
    for (const QString &id : {kChatB, kChatG}) {
        const ChatPtr chat = chats().chatById(id);
        EXPECT_EQ(chat->participants[1]->lastSeen, seen) << id.toStdString();
    }
    const ChatsState::ChatList after = chats().sortedChats();
    ASSERT_EQ(after->size(), before->size());
    EXPECT_EQ(after->front()->id, before->front()->id);
    // The same presence again changes nothing.
    const ChatPtr held = chats().chatById(kChatB);
    activity().onUserStatus(kBoris, false, seen);
    EXPECT_EQ(state->activityVersion(), version + 1);
    EXPECT_EQ(chats().chatById(kChatB), held);
    // Online without a time keeps the last seen one.
    activity().onUserStatus(kBoris, true, std::nullopt);
    EXPECT_TRUE(state->contacts().contactById(kBoris)->isOnline);
    EXPECT_EQ(state->contacts().contactById(kBoris)->lastSeen, seen);
}

TEST_F(ActivityTest, WatchCountsComeAndGo)
{
    PresenceInterest &interest = activity().presenceInterest();
    interest.unwatch(QStringLiteral("nobody"));
    EXPECT_FALSE(interest.isWatched(QStringLiteral("nobody")));
    interest.watch(QStringLiteral("u1"));
    interest.watch(QStringLiteral("u1"));
    interest.watch(QString());
    interest.unwatch(QStringLiteral("u1"));
    EXPECT_TRUE(interest.isWatched(QStringLiteral("u1")));
    interest.unwatch(QStringLiteral("u1"));
    EXPECT_FALSE(interest.isWatched(QStringLiteral("u1")));
    const qint64 version = state->activityVersion();
    interest.watch(QStringLiteral("stranger"));
    activity().onUserStatus(QStringLiteral("stranger"), true, std::nullopt);
    EXPECT_EQ(state->activityVersion(), version + 1);
}

// ---- two accounts on the test server

const QString kServerChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

class TwoAccountsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }

    // Another account's own connection to the server.
    std::unique_ptr<socketio::SocketIoClient> peer(const QString &userId)
    {
        socketio::ClientOptions options;
        options.origin = TestServer::instance().origin();
        options.auth = Json{{"token", control.token(userId).toStdString()}};
        options.ssl = TestServer::instance().sslConfiguration();
        auto client = std::make_unique<socketio::SocketIoClient>(options, clock, [] { return 0.5; });
        client->connect();
        EXPECT_TRUE(processEventsUntil([&] { return client->isConnected(); }));
        return client;
    }
    ActivityState &activity() { return state->activity(); }
};

TEST_F(TwoAccountsTest, ThePeersTypingShowsAndGoesThreeSecondsLater)
{
    auto boris = peer(kBoris);
    boris->emit(QStringLiteral("typing_start"), Json::array({Json{{"chatId", kServerChat.toStdString()}}}));
    ASSERT_TRUE(processEventsUntil([&] { return activity().typingText(kServerChat).has_value(); }));
    EXPECT_EQ(activity().typingText(kServerChat), QStringLiteral("Печатает..."));
    clock.advance(3s);
    EXPECT_FALSE(activity().typingText(kServerChat));
}

TEST_F(TwoAccountsTest, TwoMembersTypingInTheGroupAreSummarised)
{
    auto boris = peer(kBoris);
    auto dmitry = peer(kDmitry);
    const Json start = Json::array({Json{{"chatId", kTeamChat.toStdString()}}});
    boris->emit(QStringLiteral("typing_start"), start);
    ASSERT_TRUE(processEventsUntil([&] { return activity().typingText(kTeamChat).has_value(); }));
    clock.advance(1ms);
    dmitry->emit(QStringLiteral("typing_start"), start);
    ASSERT_TRUE(processEventsUntil([&] { return activity().typingText(kTeamChat)->contains(QStringLiteral("ещё")); }));
    EXPECT_EQ(activity().typingText(kTeamChat), QStringLiteral("Boris Petrov и ещё 1 печатают ✏..."));
}

TEST_F(TwoAccountsTest, PresenceOfAPeerReachesTheContactsAndTheChats)
{
    runTask(state->contacts().refreshContacts(true));
    ASSERT_TRUE(state->contacts().contactById(kBoris));
    auto boris = peer(kBoris);
    ASSERT_TRUE(processEventsUntil([&] { return state->contacts().contactById(kBoris)->isOnline; }));
    boris->disconnect();
    ASSERT_TRUE(processEventsUntil([&] { return !state->contacts().contactById(kBoris)->isOnline; }));
    EXPECT_TRUE(state->contacts().contactById(kBoris)->lastSeen.has_value());
    const ChatPtr chat = chats().chatById(kServerChat);
    for (const UserPtr &user : chat->participants) {
        if (user->id == kBoris) {
            EXPECT_FALSE(user->isOnline);
        }
    }
}

TEST_F(TwoAccountsTest, OwnActivityReachesThePeerAndAnEmptyPreviewIsAlwaysSent)
{
    auto boris = peer(kBoris);
    Json received;
    boris->on(QStringLiteral("user_typing_preview"), [&](const Json &args) { received = args; });
    activity().emitTypingPreview(kServerChat, QString());
    ASSERT_TRUE(processEventsUntil([&] { return !received.is_null(); }));
    EXPECT_EQ(readText(received[0], {"content"}), QString());
    EXPECT_EQ(readText(received[0], {"userId"}), kAnna);
}

} // namespace
} // namespace velmina::testing
