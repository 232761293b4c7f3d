// A chat's settings and administration, and its full description with the
// member list completed from the chat list when the user may see it.

#include "chat_actions_test_support.h"

#include "state/previews/message_previews.h"
#include "storage/indexed_message_store.h"

namespace velmina::testing {
namespace {

// Runs chat actions against the test server and checks the returned value, the chat list and the
// requests recorded per route. Where an action returns an optional text, empty means success and
// the text is the refusal, so successes read as EXPECT_FALSE. Faults are set on a route just
// before the action that should meet them. To switch accounts in the middle of a request, a test
// starts the action with running, waits until the server has the request, signs in someone else
// and then calls finish. Request records pile up during a test, so indexes and counts depend on
// the order of the calls.
Json memberIds(int count, const QString &first)
{
    // The given id comes first and the rest are made up: a count of 3 gives first, m001, m002. A
    // count of 1 or less still gives the first id.
    Json ids = Json::array({first.toStdString()});
    for (int i = 1; i < count; ++i)
        ids.push_back(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    return ids;
}

TEST_F(ChatActionsTest, MutingSendsADurationOnlyWhenThereIsOne)
{
    signedInAs();
    EXPECT_FALSE(runTask(actions().muteChat(kChatTeam, ChatActions::kMuteForever)));
    EXPECT_FALSE(runTask(actions().muteChat(kChatAnnaBoris, ChatActions::kMuteTwentyYears)));
    const Json sent = requests(QStringLiteral("POST /api/chats/:id/mute"));
    ASSERT_EQ(sent.size(), 2u);
    // Muting forever is expressed by leaving the duration out, so the body is an empty object.
    EXPECT_EQ(sent[0]["body"], Json::object());
    // Twenty years of 365 days are 7300 days, and 7300 * 1440 minutes = 10512000.
    EXPECT_EQ(sent[1]["body"], (Json{{"durationMinutes", 10512000}}));
    EXPECT_TRUE(chats().chatById(kChatTeam)->isMuted);
    EXPECT_FALSE(runTask(actions().unmuteChat(kChatTeam)));
    EXPECT_FALSE(chats().chatById(kChatTeam)->isMuted);

    // Answered after another account signed in: its list keeps the chat as
    // it was.
    restFault(Json{{"route", "POST /api/chats/:id/mute"}, {"afterRoute", true}, {"hold", true}});
    auto muting = running(actions().muteChat(kChatTeam, ChatActions::kMuteForever));
    // The third request on this route: two mutes were sent above, and unmuting has a route of its
    // own.
    waitForRequests(QStringLiteral("POST /api/chats/:id/mute"), 3);
    signedInAs(kBoris);
    ASSERT_TRUE(chats().chatById(kChatTeam));
    // Boris has the same chat, unmuted. This is the value that the late answer must not overwrite.
    ASSERT_FALSE(chats().chatById(kChatTeam)->isMuted);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/chats/:id/mute"}});
    finish(muting);
    // The action noticed that the account changed while it waited, and so left the list alone.
    EXPECT_TRUE(muting->stale);
    EXPECT_FALSE(chats().chatById(kChatTeam)->isMuted);
}

TEST_F(ChatActionsTest, APinShowsAtOnceAndTheServerHasTheLastWord)
{
    signedInAs();
    // The server's answer wins over what was shown.
    restFault(Json{{"route", "POST /api/chats/:id/pin"}, {"status", 200}, {"body", {{"success", true}, {"isPinned", false}}}});
    auto pinning = running(actions().togglePinChat(kChatTeam));
    // Read before finish lets the answer in, so this is the value shown on the press alone.
    EXPECT_TRUE(chats().chatById(kChatTeam)->isPinned); // before the answer
    finish(pinning);
    EXPECT_FALSE(*pinning->result);
    EXPECT_FALSE(chats().chatById(kChatTeam)->isPinned);

    // A refusal puts the old value back.
    restFault(Json{{"route", "POST /api/chats/:id/pin"}, {"status", 200}, {"body", {{"success", false}, {"error", "Слишком много закреплённых"}}}});
    EXPECT_EQ(runTask(actions().togglePinChat(kChatTeam)), QStringLiteral("Слишком много закреплённых"));
    EXPECT_FALSE(chats().chatById(kChatTeam)->isPinned);

    // The real server: pinned.
    EXPECT_FALSE(runTask(actions().togglePinChat(kChatTeam)));
    EXPECT_TRUE(chats().chatById(kChatTeam)->isPinned);

    // The notes chat stays on this device; an unlisted chat is refused.
    chats().ensureLocalNotesChat();
    const int before = static_cast<int>(requests(QStringLiteral("POST /api/chats/:id/pin")).size());
    EXPECT_FALSE(runTask(actions().togglePinChat(ChatsState::kLocalNotesId)));
    EXPECT_TRUE(chats().chatById(ChatsState::kLocalNotesId)->isPinned);
    // The pin changed locally and the number of pin requests did not.
    EXPECT_EQ(static_cast<int>(requests(QStringLiteral("POST /api/chats/:id/pin")).size()), before);
    EXPECT_EQ(runTask(actions().togglePinChat(QStringLiteral("nope"))), QStringLiteral("Чат не найден"));
}

// The list and the server agree on the pin, so a press does what the switch
// shows, and the pin outlives a reload of the list.
TEST_F(ChatActionsTest, APinStaysThroughAReloadAndTheNextPressUnpins)
{
    signedInAs();
    ASSERT_FALSE(chats().chatById(kChatTeam)->isPinned);
    EXPECT_FALSE(runTask(actions().togglePinChat(kChatTeam)));
    ASSERT_TRUE(chats().chatById(kChatTeam)->isPinned);
    // The list is read anew from the server, so a pin kept only in local state would be lost here.
    runTask(chats().refreshChats());
    EXPECT_TRUE(chats().chatById(kChatTeam)->isPinned) << "the reloaded list dropped the pin";
    EXPECT_FALSE(runTask(actions().togglePinChat(kChatTeam)));
    EXPECT_FALSE(chats().chatById(kChatTeam)->isPinned);
    runTask(chats().refreshChats());
    EXPECT_FALSE(chats().chatById(kChatTeam)->isPinned);
}

// What an admin did shows in the chat list in words, never as the server's
// name of the action.
TEST_F(ChatActionsTest, AnAdminsActionShowsInTheListInWords)
{
    signedInAs();
    // The order of the cases matters: Boris is promoted before he is demoted, and Дмитрий is
    // removed before he is added back, so that each action has something to change.
    const struct {
        const char *action;
        QString userId;
        QString shown;
    } cases[] = {
        {"promote", kBoris, QStringLiteral("Назначен администратором")},
        {"demote", kBoris, QStringLiteral("Права администратора сняты")},
        {"remove", kDmitry, QStringLiteral("исключил(а) Дмитрий Орлов")},
        {"add", kDmitry, QStringLiteral("добавил(а) Дмитрий Орлов")},
    };
    for (const auto &c : cases) {
        // All four actions go through addParticipant, which takes the action's name as an
        // argument.
        EXPECT_FALSE(runTask(actions().addParticipant(kChatTeam, QString::fromLatin1(c.action), c.userId))) << c.action;
        const ChatPtr team = chats().chatById(kChatTeam);
        // The preview below dereferences the last message, so a missing chat or message has to
        // stop the test here.
        ASSERT_TRUE(team && team->lastMessage) << c.action;
        const QString text = state->previews().messagePreview(team->lastMessage.get());
        // Only a part is compared, since the preview may put other words, such as who did it,
        // around the phrase.
        EXPECT_TRUE(text.contains(c.shown)) << c.action << ": " << text.toStdString();
    }
    // The rename names the new title.
    EXPECT_FALSE(runTask(actions().editChat(kChatTeam, QStringLiteral("Команда мечты"), std::nullopt)));
    const QString renamed = state->previews().messagePreview(chats().chatById(kChatTeam)->lastMessage.get());
    EXPECT_TRUE(renamed.contains(QStringLiteral("«Команда мечты»"))) << renamed.toStdString();
}

TEST_F(ChatActionsTest, AnEditAppliesTheChatAndItsServiceMessageAtOnce)
{
    signedInAs();
    EXPECT_FALSE(runTask(actions().editChat(kChatTeam, QStringLiteral("Команда мечты"), std::nullopt)));
    EXPECT_EQ(chats().chatById(kChatTeam)->name, QStringLiteral("Команда мечты"));
    // The service message came without its chat id: it is the edited chat's.
    bool found = false;
    // Looking under the edited chat's id is the point: a message filed without its chat would not
    // be found here.
    for (const MessagePtr &m : messages().messagesOf(kChatTeam))
        found = found || m->type == u"system";
    EXPECT_TRUE(found);
    const Json sent = requests(QStringLiteral("PUT /api/chats/:id"));
    ASSERT_EQ(sent.size(), 1u);
    // The third argument was nullopt, and a field that is not being changed is left out of the
    // body altogether.
    EXPECT_EQ(sent[0]["body"], (Json{{"name", "Команда мечты"}}));

    // Not an administrator: the server's text, nothing changes.
    signedInAs(kBoris);
    EXPECT_EQ(runTask(actions().editChat(kChatTeam, QStringLiteral("Моя"), std::nullopt)), QStringLiteral("Недостаточно прав"));
    // The name from the first edit is still there, so the refused one left no trace in Boris's
    // list.
    EXPECT_EQ(chats().chatById(kChatTeam)->name, QStringLiteral("Команда мечты"));
}

TEST_F(ChatActionsTest, AnAnswerWithoutABodyStillFetchesTheChatsNewestPage)
{
    signedInAs();
    // A null body gives the client no service message to apply, so it has to fetch the newest page
    // to show what happened.
    restFault(Json{{"route", "POST /api/chats/:id/participants"}, {"status", 200}, {"body", nullptr}});
    EXPECT_FALSE(runTask(actions().addParticipant(kChatTeam, QStringLiteral("remove"), kDmitry)));
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats/:id/messages")).size(), 1u);
}

TEST_F(ChatActionsTest, AJoinRequestIsSettledOnce)
{
    signedInAs(kBoris);
    // Boris is not among the participants and the group requires approval, so his join becomes a
    // request instead of a membership.
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"handle", "club"},
                                         {"owner", kAnna.toStdString()}, {"participants", {kAnna.toStdString()}},
                                         {"requireJoinApproval", true}});
    ASSERT_TRUE(runTask(actions().joinChat(club)).pendingApproval);

    signedInAs(kAnna);
    const Json waiting = runTask(actions().loadJoinRequests(club));
    // A failed load would carry an "error" key in place of the requests.
    ASSERT_FALSE(waiting.contains("error"));
    ASSERT_EQ(waiting["requests"].size(), 1u);
    EXPECT_EQ(idToString(waiting["requests"][0]["user"]), kBoris);
    EXPECT_FALSE(runTask(actions().actOnJoinRequest(club, kBoris, true)));
    // The request was approved a line above. Settling it again, even the other way, is refused
    // with the server's text.
    EXPECT_EQ(runTask(actions().actOnJoinRequest(club, kBoris, false)), QStringLiteral("Заявка уже рассмотрена"));
    EXPECT_FALSE(runTask(actions().setJoinApproval(club, false)));
    EXPECT_FALSE(runTask(actions().setSlowMode(club, 30, true)));
    // The call takes the delay first and the switch second; the body names both, so swapped
    // arguments would show here.
    EXPECT_EQ(requests(QStringLiteral("PUT /api/chats/:id/slow-mode"))[0]["body"], (Json{{"enabled", true}, {"delay", 30}}));
}

TEST_F(ChatActionsTest, AMessageRequestAnsweredElsewhereCountsWhenItWasAnsweredTheSameWay)
{
    signedInAs();
    // Giving the id of an existing chat puts the request into that chat, already declined.
    serverChat(Json{{"id", kChatAnnaBoris.toStdString()}, {"messageRequest", {{"status", "declined"}, {"from", kBoris.toStdString()}}}});
    // Declining what is already declined reaches the wanted state, so it counts as success.
    // Approving it contradicts the settled answer and is refused.
    EXPECT_FALSE(runTask(actions().answerMessageRequest(kChatAnnaBoris, QStringLiteral("decline"))));
    EXPECT_EQ(runTask(actions().answerMessageRequest(kChatAnnaBoris, QStringLiteral("approve"))),
              QStringLiteral("Запрос уже обработан"));

    // Set back to pending, so that approval now goes the ordinary way.
    serverChat(Json{{"id", kChatAnnaBoris.toStdString()}, {"messageRequest", {{"status", "pending"}, {"from", kBoris.toStdString()}}}});
    EXPECT_FALSE(runTask(actions().answerMessageRequest(kChatAnnaBoris, QStringLiteral("approve"))));
}

TEST_F(ChatActionsTest, StatsCountTheWeeksMessagesFromNumbersAndNumericText)
{
    signedInAs();
    // Four entries test the parsing: a number, numeric text, text that is no number, and an entry
    // that is not a map.
    restFault(Json{{"route", "GET /api/chats/:id/stats"}, {"status", 200},
                   {"body", {{"totalMembers", 4}, {"activeMembers", 2}, {"msgsByDay", {{{"count", 3}}, {{"count", "4"}}, {{"count", "x"}}, 5}}}}});
    const Json stats = runTask(actions().loadChatStats(kChatTeam));
    // 3 + 4 = 7: the text "4" counts as a number and "x" adds nothing.
    EXPECT_EQ(stats["messages7d"], 7);
    // The bare 5 is dropped because it is not a map; the entry with "x" stays in the list.
    EXPECT_EQ(stats["msgsByDay"].size(), 3u);
    // The answer had no such field, and a missing total reads as 0.
    EXPECT_EQ(stats["totalMessages"], 0);
    EXPECT_EQ(stats["activeMembers7d"], 2);

    restFault(Json{{"route", "GET /api/chats/:id/stats"}, {"status", 200}, {"body", Json::array()}});
    // An array where a map is expected becomes an error map, so the caller can tell it from empty
    // statistics.
    EXPECT_EQ(runTask(actions().loadChatStats(kChatTeam)), (Json{{"error", "Некорректный ответ статистики"}}));
    // The fault served one request only; this one gets the server's own numbers.
    const Json real = runTask(actions().loadChatStats(kChatTeam));
    EXPECT_EQ(real["totalMembers"], 4);
}

TEST_F(ChatActionsTest, AShortMemberListIsCompletedFromTheChatList)
{
    signedInAs();
    const QString big = serverChat(Json{{"type", "group"}, {"name", "Большая"}, {"participants", memberIds(50, kAnna)}});
    const std::optional<Json> details = runTask(actions().loadChatDetails(big));
    ASSERT_TRUE(details);
    // The channel test below gets 20 members from the same load, so a full 50 here means that the
    // list was completed.
    ASSERT_EQ((*details)["participants"].size(), 50u);
    EXPECT_EQ((*details)["participantsCount"], 50);
    // Plain ids become maps holding only the id.
    EXPECT_EQ((*details)["participants"][49], (Json{{"_id", "m049"}}));
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats")).size(), 2u); // the list load and the completion
}

TEST_F(ChatActionsTest, ASubscribersMemberListIsNotCompleted)
{
    signedInAs();
    Json members = memberIds(50, kBoris);
    // Анна is an ordinary member of the channel, the last of 51, and no owner is named.
    members.push_back(kAnna.toStdString());
    const QString channel = serverChat(Json{{"type", "channel"}, {"name", "Канал"}, {"participants", members}});
    const int before = static_cast<int>(requests(QStringLiteral("GET /api/chats")).size());
    const std::optional<Json> details = runTask(actions().loadChatDetails(channel));
    ASSERT_TRUE(details);
    // The short list stays as the info gave it, and the count of list requests below shows that
    // completion was not even tried.
    EXPECT_EQ((*details)["participants"].size(), 20u);
    EXPECT_EQ(static_cast<int>(requests(QStringLiteral("GET /api/chats")).size()), before);
}

TEST_F(ChatActionsTest, AThousandListedMembersAreNotCompleted)
{
    signedInAs();
    // 1000 of 5000 members are listed, so the list is short, yet at this length it is taken as it
    // is.
    Json info{{"_id", "big"}, {"type", "group"}, {"participantsCount", 5000}, {"participants", memberIds(1000, kAnna)}};
    const int before = static_cast<int>(requests(QStringLiteral("GET /api/chats")).size());
    // The guard is taken before the call and passed in, so the load can tell whether the account
    // changed since then.
    const WaitGuard stamp(*state);
    // The info comes back unchanged, not merely with as many members.
    EXPECT_EQ(runTask(actions().loadChatParticipants(QStringLiteral("big"), info, stamp)), info);
    EXPECT_EQ(static_cast<int>(requests(QStringLiteral("GET /api/chats")).size()), before);
}

TEST_F(ChatActionsTest, TheNotesDetailsAreMadeHere)
{
    // Nobody is signed in yet, so the notes have no owner and no participants, but the details
    // still exist.
    const std::optional<Json> signedOut = runTask(actions().loadChatDetails(ChatsState::kLocalNotesId));
    ASSERT_TRUE(signedOut);
    EXPECT_EQ((*signedOut)["participants"], Json::array());
    EXPECT_FALSE(signedOut->contains("owner"));
    signedInAs();
    const std::optional<Json> mine = runTask(actions().loadChatDetails(ChatsState::kLocalNotesId));
    EXPECT_EQ(idToString((*mine)["owner"]), kAnna);
    // Neither load asked the server for the chat's info.
    EXPECT_TRUE(requests(QStringLiteral("GET /api/chats/:id/info")).empty());
}

TEST_F(ChatActionsTest, TheInfoSaysWhetherTheOwnJoinRequestWaits)
{
    signedInAs();
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"handle", "club"},
                                         {"owner", kBoris.toStdString()}, {"participants", {kBoris.toStdString()}},
                                         {"requireJoinApproval", true}});
    ASSERT_TRUE(runTask(actions().joinChat(club)).pendingApproval);
    EXPECT_TRUE(runTask(actions().loadChatInfo(club)));
    // The request still waits on the server, so loading the info must not clear the mark.
    EXPECT_TRUE(actions().hasPendingJoinRequest(club));

    // Rejected meanwhile: the info says so and the mark goes, once.
    signedInAs(kBoris);
    ASSERT_FALSE(runTask(actions().actOnJoinRequest(club, kAnna, false)));
    signedInAs(kAnna);
    // The mark is set by hand after the return to Анна's account, so that there is something for
    // the info to clear.
    actions().setJoinRequestPending(club, true);
    // Zeroed after the mark is set, so that only notifications from the loads are counted.
    notifications = 0;
    runTask(actions().loadChatInfo(club));
    EXPECT_FALSE(actions().hasPendingJoinRequest(club));
    // Taken between the two loads, so the check below cannot be met by the second one.
    const int afterFirst = notifications;
    runTask(actions().loadChatInfo(club));
    EXPECT_GE(afterFirst, 1);
    EXPECT_FALSE(actions().hasPendingJoinRequest(club));

    // The user of a request may be a map with an id or the plain id, and both must match the own
    // account; someone else's request must not.
    EXPECT_TRUE(actions().isOwnJoinRequestPending(Json{{"joinRequests", {{{"user", {{"id", kAnna.toStdString()}}}}}}}));
    EXPECT_TRUE(actions().isOwnJoinRequestPending(Json{{"joinRequests", {{{"user", kAnna.toStdString()}}}}}));
    EXPECT_FALSE(actions().isOwnJoinRequestPending(Json{{"joinRequests", {{{"user", kBoris.toStdString()}}}}}));
}

TEST_F(ChatActionsTest, DetailsThatArriveAfterAnAccountSwitchAreDropped)
{
    signedInAs();
    // The stall leaves time to sign in Boris while the info is still on its way.
    restFault(Json{{"route", "GET /api/chats/:id/info"}, {"stallMs", 1500}});
    auto loading = running(actions().loadChatDetails(kChatTeam));
    waitForRequests(QStringLiteral("GET /api/chats/:id/info"), 1);
    signedInAs(kBoris);
    finish(loading);
    // Details asked for by the previous account come back empty, though the server did answer.
    EXPECT_FALSE(*loading->result);
}

TEST_F(ChatActionsTest, MemberPagesComeFromTheOffsetOrTheLiteralSearchAndNeverAfterASwitch)
{
    signedInAs();
    const QString group = serverChat(Json{{"type", "group"}, {"name", "Большая"}, {"participants", memberIds(150, kAnna)}});
    const std::optional<ChatMembersPage> first = runTask(actions().loadChatMembersPage(group, 0));
    ASSERT_TRUE(first);
    // The page holds Anna and 99 ids of accounts that are gone: only maps count.
    ASSERT_EQ(first->members.size(), 1u);
    EXPECT_EQ(idToString(first->members[0]["_id"]), kAnna);
    // The offset moves by the ids on the page, not by the members kept: 0 + 100 = 100, although
    // only one member was usable.
    EXPECT_EQ(first->nextOffset, std::optional<qint64>(100));
    const std::optional<ChatMembersPage> last = runTask(actions().loadChatMembersPage(group, 100));
    ASSERT_TRUE(last);
    // The second page holds the remaining 50 of 150, so there is no next offset.
    EXPECT_EQ(last->nextOffset, std::nullopt);
    const Json sent = requests(QStringLiteral("GET /api/chats/:id/members"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["query"], (Json{{"offset", "100"}, {"limit", "100"}}));
    // A query goes alone with the limit, and the server takes it literally.
    const std::optional<ChatMembersPage> pattern = runTask(actions().loadChatMembersPage(group, 40, QStringLiteral(".*")));
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern->members.empty());
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats/:id/members"))[2]["query"], (Json{{"q", ".*"}, {"limit", "100"}}));
    const std::optional<ChatMembersPage> boris = runTask(actions().loadChatMembersPage(kChatTeam, 0, QStringLiteral("boris")));
    ASSERT_TRUE(boris);
    ASSERT_EQ(boris->members.size(), 1u);
    // Refused, not a list, or answered after a switch: nothing.
    restFault(Json{{"route", "GET /api/chats/:id/members"}, {"status", 200}, {"body", {{"members", "all"}}}});
    EXPECT_FALSE(runTask(actions().loadChatMembersPage(group, 0)));
    EXPECT_FALSE(runTask(actions().loadChatMembersPage(QStringLiteral("6650a1f0c0ffee00000000ff"), 0)));
    restFault(Json{{"route", "GET /api/chats/:id/members"}, {"afterRoute", true}, {"hold", true}});
    auto paging = running(actions().loadChatMembersPage(group, 0));
    // The seventh request on this route: two pages, two searches, the faulted answer, the unknown
    // chat and this one.
    waitForRequests(QStringLiteral("GET /api/chats/:id/members"), 7);
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/chats/:id/members"}});
    finish(paging);
    // The page was asked for by the account that has since gone, so it is marked stale.
    EXPECT_TRUE(paging->stale);
}

TEST_F(ChatActionsTest, OnlyTheBotsOwnerEditsItAndABlankNameAsksNothing)
{
    const QString bot = QStringLiteral("6650a1f0c0ffee00000000b8");
    // The bot is created on the server with Анна as its owner, which the next two attempts depend
    // on.
    control.post(QStringLiteral("/__test/bot"), Json{{"id", bot.toStdString()}, {"username", "Помощник"}, {"owner", kAnna.toStdString()}});
    signedInAs(kBoris);
    EXPECT_EQ(runTask(actions().updateOwnedBot(bot, {}, QString(), QStringLiteral("Чужой"))), QStringLiteral("Это не ваш бот"));
    signedInAs();
    EXPECT_EQ(runTask(actions().updateOwnedBot(bot, {}, QString(), QStringLiteral(" \t "))), QStringLiteral("Введите имя бота"));
    // The single request is Boris's refused attempt: a name of blanks and tabs is turned down
    // before anything is sent.
    EXPECT_EQ(requests(QStringLiteral("POST /api/users/update_bot")).size(), 1u);
    // A picture goes as multipart with "botPic" under its name.
    EXPECT_FALSE(runTask(actions().updateOwnedBot(bot, {.bytes = QByteArray("png-bytes"), .fileName = QStringLiteral("bot.png")},
                                                 QStringLiteral("Дела"), QStringLiteral("Помощник"))));
    const Json sent = requests(QStringLiteral("POST /api/users/update_bot"));
    ASSERT_EQ(sent.size(), 2u);
    // If the body was not recorded as text this is an empty string, so the searches below fail as
    // plain expectations instead of get throwing.
    const std::string body = sent[1]["body"].is_string() ? sent[1]["body"].get<std::string>() : std::string();
    EXPECT_NE(body.find("name=\"botPic\"; filename=\"bot.png\""), std::string::npos);
    EXPECT_NE(body.find("name=\"description\""), std::string::npos);
}

} // namespace
} // namespace velmina::testing

