// The folder set: what a payload replaces and what it keeps, the account it
// must name, the defaults, and the server's answer and push to the account's
// sockets.

#include "state/chats/chats_test_support.h"

#include "state/folders/chat_folders_state.h"

namespace velmina::testing {
namespace {

Json folder(const char *id, const char *title, const char *kind = "custom", bool builtIn = false, int order = 0)
{
    return Json{{"folderId", id}, {"title", title}, {"kind", kind}, {"builtIn", builtIn}, {"order", order}};
}

QStringList idsOf(const QList<ChatFolder> &folders)
{
    QStringList ids;
    for (const ChatFolder &f : folders)
        ids << f.folderId;
    return ids;
}

class ChatFoldersTest : public ChatsTest {
protected:
    ChatFoldersState &folders() { return state->folders(); }
    Json builtIns(int count)
    {
        Json list = Json::array();
        const char *ids[] = {"all", "personal", "channels", "bots"};
        for (int i = 0; i < count; ++i)
            list.push_back(folder(ids[i], ids[i], ids[i], true, 3 - i));
        return list;
    }
};

TEST_F(ChatFoldersTest, BeforeAnyPayloadTheFourDefaultsShowInOrder)
{
    EXPECT_EQ(idsOf(folders().chatFolders()), (QStringList{"all", "personal", "channels", "bots"}));
    EXPECT_TRUE(folders().customChatFolders().isEmpty());
    EXPECT_EQ(folders().maxCustomFolders(), 5);
}

TEST_F(ChatFoldersTest, PayloadRulesReplaceKeepAndDrop)
{
    const qint64 start = folders().revision();
    // Two built-ins are too few; the custom ones are replaced, the untitled dropped.
    ASSERT_TRUE(folders().applyChatFolders(
        Json{{"builtIn", builtIns(2)}, {"folders", Json::array({folder("f1", "Работа"), folder("f2", "")})},
             {"maxCustomFolders", "8"}},
        kAnna));
    EXPECT_EQ(idsOf(folders().chatFolders()), (QStringList{"all", "personal", "channels", "bots"}));
    EXPECT_EQ(idsOf(folders().customChatFolders()), QStringList{"f1"});
    EXPECT_EQ(folders().maxCustomFolders(), 8);
    EXPECT_EQ(folders().revision(), start + 1);

    // Four built-ins take over, sorted by order; no "folders" keeps the custom ones.
    ASSERT_TRUE(folders().applyChatFolders(Json{{"builtIn", builtIns(4)}, {"maxCustomFolders", 0}}, kAnna));
    EXPECT_EQ(idsOf(folders().chatFolders()), (QStringList{"bots", "channels", "personal", "all"}));
    EXPECT_EQ(idsOf(folders().customChatFolders()), QStringList{"f1"});
    EXPECT_EQ(folders().maxCustomFolders(), 8);

    // An empty list removes them all.
    ASSERT_TRUE(folders().applyChatFolders(Json{{"folders", Json::array()}}, kAnna));
    EXPECT_TRUE(folders().customChatFolders().isEmpty());
}

TEST_F(ChatFoldersTest, APayloadMustBelongToTheSignedInAccount)
{
    const qint64 start = folders().revision();
    folders().onChatFoldersUpdated(Json{{"accountId", kBoris.toStdString()}, {"folders", Json::array({folder("x", "X")})}});
    EXPECT_TRUE(folders().customChatFolders().isEmpty());
    EXPECT_FALSE(folders().applyChatFolders(Json::array(), kAnna));
    EXPECT_EQ(folders().revision(), start);
    folders().onChatFoldersUpdated(Json{{"folders", Json::array({folder("x", "X")})}});
    EXPECT_EQ(idsOf(folders().customChatFolders()), QStringList{"x"});
}

TEST_F(ChatFoldersTest, HiddenBuiltInsLeaveTheBarButCustomOnesStay)
{
    Json list = builtIns(4);
    list[0]["visible"] = false; // "all"
    folders().applyChatFolders(Json{{"builtIn", list}, {"folders", Json::array({folder("f1", "Работа")})}}, kAnna);
    EXPECT_EQ(idsOf(folders().visibleChatFolders()), (QStringList{"bots", "channels", "personal", "f1"}));
}

class ChatFoldersServerTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        signInConnected(kAnna);
    }
    ChatFoldersState &folders() { return state->folders(); }
};

TEST_F(ChatFoldersServerTest, ASavedSetComesBackAndReachesTheAccountsSockets)
{
    runTask(folders().loadChatFolders());
    EXPECT_EQ(folders().maxCustomFolders(), 10);
    const qint64 start = folders().revision();
    ChatFolder work;
    work.folderId = QStringLiteral("f-work");
    work.title = QStringLiteral("Работа");
    work.chatIds = {QStringLiteral("6650a1f0c0ffee00000000c1")};
    // The push to the account's own socket may come before the answer: the
    // answer, asked before the push, then lands nowhere and the save ends
    // as overtaken. Either way the saved set is shown, from both or the push.
    bool overtaken = false;
    try {
        EXPECT_EQ(runTask(folders().saveChatFolders({work})), std::nullopt);
    } catch (const StaleAnswer &) {
        overtaken = true;
    }
    EXPECT_EQ(idsOf(folders().customChatFolders()), QStringList{"f-work"});
    ASSERT_TRUE(processEventsUntil([&] { return folders().revision() == start + (overtaken ? 1 : 2); }));

    ChatFolder untitled = work;
    untitled.title = QStringLiteral(" ");
    EXPECT_EQ(runTask(folders().saveChatFolders({untitled})), QStringLiteral("У папки должно быть название"));
    EXPECT_EQ(idsOf(folders().customChatFolders()), QStringList{"f-work"});
}

// How an operation of the folders ended: with its value or as an answer
// that came too late to land.
struct Ended {
    bool done = false;
    bool stale = false;
};

template <typename T>
QCoro::Task<> endsInto(QCoro::Task<T> task, Ended *ended)
{
    try {
        co_await std::move(task);
    } catch (const StaleAnswer &) {
        ended->stale = true;
    }
    ended->done = true;
}

// Over the server without a socket: the account's own pushes would come
// between the answers; a push is given by hand where it counts.
class ChatFoldersOrderTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        if (!HasFatalFailure())
            signIn(kAnna, tokensFor(kAnna));
    }
    ChatFoldersState &folders() { return state->folders(); }
    static ChatFolder custom(const char *id)
    {
        ChatFolder folder;
        folder.folderId = QString::fromLatin1(id);
        folder.title = QString::fromLatin1(id);
        return folder;
    }
    // The next answer of the route is made when asked for and held until
    // released.
    void holdNext(const char *route)
    {
        control.post(QStringLiteral("/__test/fault"), Json{{"route", route}, {"afterRoute", true}, {"hold", true}});
    }
    void release(const char *route)
    {
        ASSERT_TRUE(processEventsUntil(
            [&] { return control.post(QStringLiteral("/__test/release"), Json{{"route", route}}).value("released", 0) == 1; }));
    }
};

// The newest asked wins whatever order the answers come in: a load at the
// start answered after a save, an older save answered after a newer one, an
// answer asked before the account's push.
TEST_F(ChatFoldersOrderTest, AnAnswerOvertakenByANewerSetLandsNowhere)
{
    const char *kLoad = "GET /api/chat-folders";
    const char *kSave = "PUT /api/chat-folders";
    struct Case {
        const char *name;
        const char *held;
        std::function<QCoro::Task<>()> older;
        std::function<void()> newer;
        QStringList shown;
    };
    const Case cases[] = {
        {"a load asked before a save", kLoad, [&] { return folders().loadChatFolders(); },
         [&] { EXPECT_EQ(runTask(folders().saveChatFolders({custom("saved")})), std::nullopt); }, {"saved"}},
        {"two saves answered out of order", kSave,
         [&]() -> QCoro::Task<> { return withoutResult(folders().saveChatFolders({custom("older")})); },
         [&] { EXPECT_EQ(runTask(folders().saveChatFolders({custom("newer")})), std::nullopt); }, {"newer"}},
        {"a load asked before the account's push", kLoad, [&] { return folders().loadChatFolders(); },
         [&] {
             folders().onChatFoldersUpdated(
                 Json{{"folders", Json::array({folder("pushed", "pushed")})}, {"maxCustomFolders", 10}});
         },
         {"pushed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh server and state
        const int asked = requestsTo(QString::fromLatin1(c.held));
        holdNext(c.held);
        Ended older;
        spawnDetached(endsInto(c.older(), &older));
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QString::fromLatin1(c.held)) == asked + 1; }));
        c.newer();
        EXPECT_EQ(idsOf(folders().customChatFolders()), c.shown);
        release(c.held);
        ASSERT_TRUE(processEventsUntil([&] { return older.done; }));
        EXPECT_TRUE(older.stale);
        EXPECT_EQ(idsOf(folders().customChatFolders()), c.shown);
    }
}

} // namespace
} // namespace velmina::testing
