// Joining (with approval, by invitation), leaving, deleting and clearing:
// the server confirms first, and nothing of one account reaches the next.

#include "chat_actions_test_support.h"

#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "state/session/session_state.h"

#include <QtCore/QFile>

namespace velmina {

// Replaces the pending notes write from outside SendingState. It is defined in velmina, next to
// that class, and not in testing, where the same name would be a different type.
class SendingStateTestAccess {
public:
    // A change of the notes file still under way: later ones queue behind it.
    static void holdNotesWrites(SendingState &sending, SharedTask<bool> running) { sending.m_localNotesWrite = std::move(running); }
};

namespace testing {
namespace {

TEST_F(ChatActionsTest, AJoinWaitingForApprovalIsRememberedUntilAPlainJoin)
{
    signedInAs();
    // Boris is the owner and the only participant, so Anna starts as an outsider and her join
    // needs his approval.
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"handle", "club"},
                                         {"owner", kBoris.toStdString()}, {"participants", {kBoris.toStdString()}},
                                         {"requireJoinApproval", true}});
    const QStringList before = listedIds();
    notifications = 0;
    const JoinChatResult waiting = runTask(actions().joinChat(club));
    // A waiting request is a third outcome: no error, but no chat id either. A caller that checks
    // only the error would take it for a completed join.
    EXPECT_FALSE(waiting.error);
    EXPECT_TRUE(waiting.pendingApproval);
    EXPECT_FALSE(waiting.chatId);
    EXPECT_TRUE(actions().hasPendingJoinRequest(club));
    // Exactly one notification: the remembered request is a change that screens must show,
    // although the list itself stays the same.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(listedIds(), before);

    // With an "id" the same helper changes an existing chat. Dropping the approval rule lets the
    // next join go straight through.
    serverChat(Json{{"id", club.toStdString()}, {"requireJoinApproval", false}});
    const JoinChatResult joined = runTask(actions().joinChat(club));
    EXPECT_FALSE(joined.pendingApproval);
    EXPECT_EQ(joined.chatId, club);
    // The plain join has to remove the remembered request, or the chat would still be shown as
    // waiting after the user is in it.
    EXPECT_FALSE(actions().hasPendingJoinRequest(club));
    // The details and the list follow in the background.
    ASSERT_TRUE(processEventsUntil([&] { return chats().chatById(club) != nullptr; }));
    EXPECT_TRUE(chats().isChatMember(chats().chatById(club).get()));
}

TEST_F(ChatActionsTest, AJoinWithoutItsChatStillMarksTheListedChat)
{
    signedInAs();
    const QString club = serverChat(Json{{"type", "channel"}, {"name", "Новости"}, {"isPublic", true},
                                         {"owner", kBoris.toStdString()}, {"participants", {kBoris.toStdString()}}});
    // Loading the details lists the chat without making Anna a member, so there is an old record
    // for the join to mark.
    runTask(actions().loadChatInfo(club)); // listed, not a member
    ASSERT_TRUE(chats().chatById(club));
    // The server really adds Anna, but its answer is replaced by one without the chat. The client
    // therefore has to work out membership without a new record in the answer.
    restFault(Json{{"route", "POST /api/chats/:id/join"}, {"afterRoute", true}, {"status", 200}, {"body", {{"success", true}}}});
    const JoinChatResult joined = runTask(actions().joinChat(club));
    // The answer held no id, so this one can only be the id the caller passed in.
    EXPECT_EQ(joined.chatId, club);
    // The list's refresh after the join may already have replaced the
    // record with the server's, where the user is a participant: either way
    // the chat counts the user in (the old record alone does not).
    EXPECT_TRUE(chats().isChatMember(chats().chatById(club).get()));
}

TEST_F(ChatActionsTest, AnInvitationAnsweringOnlyTheChatIdJoinsThatChat)
{
    signedInAs();
    // The slash and the space test the encoding: put into the path as they are, "a/b c" would make
    // two segments and miss the route that takes a single code.
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Закрытый клуб"}, {"inviteCode", "a/b c"},
                                         {"owner", kBoris.toStdString()}, {"participants", {kBoris.toStdString()}}});
    // The code goes in as one path segment, whatever it holds.
    const JoinChatResult joined = runTask(actions().joinByInvite(QStringLiteral("a/b c")));
    EXPECT_EQ(joined.chatId, club);
    ASSERT_TRUE(processEventsUntil([&] { return chats().chatById(club) != nullptr; }));

    // Kept as one segment, "../x" is merely an unknown code and is refused as such, instead of
    // leading to another path.
    EXPECT_EQ(runTask(actions().joinByInvite(QStringLiteral("../x"))).error, QStringLiteral("Приглашение недействительно"));

    restFault(Json{{"route", "POST /api/chats/join/:code"}, {"status", 200}, {"body", {{"success", true}}}});
    // A success that names no chat gives neither an error nor an id, so callers must check the id
    // before they open anything.
    const JoinChatResult bare = runTask(actions().joinByInvite(QStringLiteral("any")));
    EXPECT_FALSE(bare.error);
    EXPECT_FALSE(bare.chatId);
}

TEST_F(ChatActionsTest, LeavingTheOpenChatClosesIt)
{
    signedInAs();
    // The private chat with Boris is the open one while the team chat is left. Leaving must take
    // the team chat out of the list and keep the open chat as it is.
    runTask(actions().openPrivateChat(kBoris));
    EXPECT_FALSE(runTask(actions().leaveChat(kChatTeam)));
    EXPECT_FALSE(chats().chatById(kChatTeam));
    ASSERT_TRUE(actions().openChat()); // another chat: still open

    // A private chat cannot be left: the server's text, nothing changes.
    EXPECT_EQ(runTask(actions().leaveChat(kChatAnnaBoris)), QStringLiteral("Из личного чата нельзя выйти"));
    // The refusal comes from the server, so the chat may leave the list only after a confirmation
    // and never on the request alone.
    EXPECT_TRUE(chats().chatById(kChatAnnaBoris));
}

TEST_F(ChatActionsTest, DeletingForEveryoneSendsTheModeAndForOneselfNone)
{
    signedInAs();
    EXPECT_FALSE(runTask(actions().deleteChatForMe(kChatAnnaBoris)));
    EXPECT_FALSE(runTask(actions().deleteChatForEveryone(kChatTeam)));
    // Both deletions use one route and differ only in the query. The log keeps the order in which
    // they were sent, so index 0 is the private chat and index 1 the team.
    const Json sent = requests(QStringLiteral("DELETE /api/chats/:id"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0]["query"].empty());
    EXPECT_EQ(sent[1]["query"]["mode"], "everyone");
    EXPECT_FALSE(chats().chatById(kChatAnnaBoris));
    EXPECT_FALSE(chats().chatById(kChatTeam));
    // A late list load does not bring them back.
    runTask(chats().refreshChats());
    EXPECT_FALSE(chats().chatById(kChatAnnaBoris));
}

TEST_F(ChatActionsTest, ADeleteEndingAfterAnAccountSwitchLeavesTheNewAccountsChat)
{
    signedInAs(kAnna);
    restFault(Json{{"route", "DELETE /api/chats/:id"}, {"stallMs", 1500}});
    auto deleting = running(actions().deleteChat(kChatAnnaBoris));
    waitForRequests(QStringLiteral("DELETE /api/chats/:id"), 1);
    // The id is the same in both accounts. An answer applied by id alone would therefore delete a
    // chat that Boris never removed.
    signedInAs(kBoris); // Boris has the same chat
    ASSERT_TRUE(chats().chatById(kChatAnnaBoris));
    finish(deleting);
    EXPECT_TRUE(deleting->stale);
    EXPECT_TRUE(chats().chatById(kChatAnnaBoris));
    // The note of a removal must stay out of Boris's account too; checking the list alone would
    // not show that it had been carried over.
    EXPECT_FALSE(chats().isRecentlyRemovedChat(kChatAnnaBoris));
}

TEST_F(ChatActionsTest, PendingJoinsDoNotCarryIntoTheNextAccount)
{
    signedInAs(kAnna);
    // Dmitry owns the club so that both Anna and Boris are outsiders. With Boris as owner, his own
    // request below could not be left waiting.
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"handle", "club"},
                                         {"owner", kDmitry.toStdString()}, {"participants", {kDmitry.toStdString()}},
                                         {"requireJoinApproval", true}});
    ASSERT_TRUE(runTask(actions().joinChat(club)).pendingApproval);
    signedInAs(kBoris);
    EXPECT_FALSE(actions().hasPendingJoinRequest(club));

    // Boris makes a request of his own, so that the forced sign-out has something to clear.
    // Switching accounts and signing out are separate ways for an account to end, and both must
    // empty the set.
    ASSERT_TRUE(runTask(actions().joinChat(club)).pendingApproval);
    runTask(state->session().forceSignOut());
    EXPECT_FALSE(actions().hasPendingJoinRequest(club));
}

TEST_F(ChatActionsTest, ClearingForEveryoneWithoutTheSocketSendsNothing)
{
    signedInAs(); // no socket
    EXPECT_EQ(runTask(actions().confirmClearHistory(kChatTeam)),
              QStringLiteral("Нет соединения с сервером. История не очищена."));
    // The request is refused at once and not kept for later. Otherwise a connection made
    // afterwards could clear everyone's history after the user was told that it had not happened.
    EXPECT_EQ(eventsReceived("clear_chat_everyone"), 0);
}

TEST_F(ChatActionsTest, ClearingForEveryoneWaitsFifteenSecondsForTheServer)
{
    signInConnected();
    // signInConnected does not load the list here as signedInAs does, so it is loaded separately.
    runTask(chats().refreshChats());
    socketFault(Json{{"event", "clear_chat_everyone"}}); // never acknowledged
    auto clearing = running(actions().confirmClearHistory(kChatTeam));
    // The clock may move only after the event has arrived, because the fifteen seconds count from
    // the sending. Moved earlier, they would pass before the wait began.
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("clear_chat_everyone") == 1; }));
    clock.advance(std::chrono::seconds(15));
    finish(clearing);
    EXPECT_EQ(clearing->result, QStringLiteral("Сервер не подтвердил очистку. Обновите чат и проверьте результат."));
    // Without a confirmation nothing is cleared locally either. The error text leaves the outcome
    // open, since the server did receive the event.
    EXPECT_FALSE(chats().clearedHistoryAt(kChatTeam));

    // The set silence is used up by the first try, so this one is acknowledged and ends without
    // the clock moving.
    const std::optional<QString> cleared = runTask(actions().confirmClearHistory(kChatTeam));
    EXPECT_FALSE(cleared) << cleared->toStdString();
    const Json serverChat = [&] {
        for (const Json &chat : serverChats())
            if (chat["_id"] == kChatTeam.toStdString())
                return chat;
        return Json();
    }();
    // The expected time is read from the server's own record, since both sides must agree on which
    // messages fall before the clearing.
    const auto serverTime = parseIsoDateTime(readText(serverChat, {"clearedAt"}));
    ASSERT_TRUE(serverTime);
    EXPECT_EQ(chats().clearedHistoryAt(kChatTeam), serverTime);
}

TEST_F(ChatActionsTest, AClearAnsweredWithoutItsTimeUsesTheTimeItStarted)
{
    signedInAs();
    restFault(Json{{"route", "POST /api/chats/:id/clear"}, {"status", 200}, {"body", {{"success", true}}}});
    // The test clock stands still unless advanced, so the time read here is the one the action
    // reads, and the two can be compared to the microsecond.
    const qint64 started = clock.nowMicros();
    EXPECT_FALSE(runTask(actions().clearHistory(kChatTeam)));
    const auto cleared = chats().clearedHistoryAt(kChatTeam);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->micros, started);

    // A 202 with "success" false counts as a refusal: the general error text is returned and no
    // clearing time is recorded for that chat.
    restFault(Json{{"route", "POST /api/chats/:id/clear"}, {"status", 202}, {"body", {{"success", false}}}});
    EXPECT_EQ(runTask(actions().clearHistory(kChatAnnaBoris)), QStringLiteral("Не удалось очистить историю. Попробуйте ещё раз."));
    EXPECT_FALSE(chats().clearedHistoryAt(kChatAnnaBoris));
}

TEST_F(ChatActionsTest, ClearingTheNotesWaitsForAnAppendUnderWay)
{
    signedInAs();
    SendingState &sending = state->sending();
    runTask(sending.sendToLocalNotes(QStringLiteral("первая"), {}));

    // A change of the file is still running; an append queues behind it,
    // the clearing behind the append.
    SendingStateTestAccess::holdNotesWrites(sending, SharedTask<bool>(completing(clock.sleep(std::chrono::seconds(1)))));
    // SendingState is passed as a parameter and not captured. The lambda is a temporary that is
    // gone after this statement, and a coroutine would then read its captures from a destroyed
    // object, while parameters live in its frame. The returned true only gives Running a value to
    // hold.
    auto appending = running(
        [](SendingState &s) -> QCoro::Task<bool> {
            co_await s.sendToLocalNotes(QStringLiteral("вторая"), {});
            co_return true;
        }(sending));
    // Started after the append on purpose. If clearing did not queue, it would empty the file
    // first and "вторая" would then be written into the cleared notes.
    auto clearing = running(actions().clearHistory(ChatsState::kLocalNotesId));
    EXPECT_FALSE(appending->done);
    EXPECT_FALSE(clearing->done);
    clock.advance(std::chrono::seconds(1));
    finish(appending);
    finish(clearing);

    // The result is an optional inside an optional. The star removes the outer one, which says
    // that the task ended, so the check is on the error itself.
    EXPECT_FALSE(*clearing->result);
    EXPECT_TRUE(runTask(sending.localNotesStorage()).empty());
    EXPECT_FALSE(chats().hasMessagesOf(ChatsState::kLocalNotesId));
    EXPECT_FALSE(chats().chats().front()->lastMessage);
    // The history counts as loaded though it is empty, which tells a chat with no messages from
    // one whose messages have yet to be read.
    EXPECT_TRUE(chats().historyLoaded(ChatsState::kLocalNotesId));
}

// Reduces the different result types to their error, so that all rows of the table below fit one
// function type. It catches nothing: a StaleAnswer passes through to collect(), which records it.
template <typename Result>
QCoro::Task<std::optional<QString>> errorOf(QCoro::Task<Result> task)
{
    const Result result = co_await std::move(task);
    co_return result.error;
}

// Each awaited action is answered only after the switch to Boris: it ends
// stale and leaves Boris's list as it was (no chat joined, made, opened or
// pinned in it, no rollback of Anna's pin applied to it).
TEST_F(ChatActionsTest, AnActionAnsweredAfterASwitchWritesNothingIntoTheNextAccount)
{
    // Neither Anna nor Boris belongs to this channel, so if it appears in Boris's list it can only
    // have come from Anna's action. Being public and having a code, it serves the join, invitation
    // and opening rows alike.
    const QString club = serverChat(Json{{"type", "channel"}, {"name", "Клуб"}, {"isPublic", true}, {"inviteCode", "club"},
                                         {"owner", kDmitry.toStdString()}, {"participants", {kDmitry.toStdString()}}});
    // Each row holds a function and not a started task, because the action may begin only in the
    // loop, once Anna is signed in and the answer is set to be held.
    const struct {
        const char *route;
        std::function<QCoro::Task<std::optional<QString>>()> start;
    } cases[] = {
        {"POST /api/chats/:id/join", [&] { return errorOf(actions().joinChat(club)); }},
        {"POST /api/chats/join/:code", [&] { return errorOf(actions().joinByInvite(QStringLiteral("club"))); }},
        {"POST /api/chats", [&] { return actions().createPrivateChat({kDmitry}); }},
        {"POST /api/support/chat", [&] { return errorOf(actions().openSupportChat()); }},
        {"GET /api/chats/:id/info",
         [&] { return errorOf(actions().openEntity(Json{{"_id", club.toStdString()}, {"type", "channel"}})); }},
        {"POST /api/chats/:id/pin", [&] { return actions().togglePinChat(kChatAnnaBoris); }},
        {"PUT /api/chats/:id", [&] { return actions().editChat(kChatTeam, QStringLiteral("Чужое имя"), std::nullopt); }},
        {"PUT /api/chats/:id/slow-mode", [&] { return actions().setSlowMode(kChatTeam, 30, true); }},
        {"POST /api/chats", [&] { return errorOf(actions().openPrivateChat(kEmma)); }},
    };
    // One text per row covers order, membership and pinning together: a pinned chat reads as its
    // id followed by " pinned", so a pin changed by Anna's late answer shows up as a difference.
    const auto shown = [&] {
        QStringList rows;
        for (const ChatPtr &chat : chats().chats())
            rows << chat->id + (chat->isPinned ? QStringLiteral(" pinned") : QString());
        return rows;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        signedInAs(kAnna);
        // The server carries out the request and then keeps the answer back until it is released.
        // The switch is thus certain to come first, with no delay to tune.
        restFault(Json{{"route", c.route}, {"afterRoute", true}, {"hold", true}});
        // The log keeps earlier requests, and "POST /api/chats" stands in two rows. If one is
        // already logged, the wait must be for 2, since waiting for 1 would pass before the new
        // request was sent.
        const int before = static_cast<int>(requests(QString::fromLatin1(c.route)).size());
        const auto answer = running(c.start());
        waitForRequests(QString::fromLatin1(c.route), before + 1);
        signedInAs(kBoris);
        // Taken after Boris's list has loaded, so whatever the action changed on the server is
        // already in it, and a later difference can come only from the released answer.
        const QStringList boris = shown();

        control.post(QStringLiteral("/__test/release"), Json{{"route", c.route}});
        finish(answer);
        EXPECT_TRUE(answer->stale);
        EXPECT_EQ(shown(), boris);
        EXPECT_FALSE(state->openChatId()) << "nothing opened in Boris's account";
    }
}

} // namespace
} // namespace testing
} // namespace velmina
