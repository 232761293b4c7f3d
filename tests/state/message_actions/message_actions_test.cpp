// Pins and reports, poll votes and checklist ticks over the socket with
// their 10 s limit, and a post's thread of comments.

#include "state/chat_actions/chat_actions_test_support.h"

#include "state/chat_states/chat_states.h"
#include "state/message_actions/message_actions.h"
#include "storage/indexed_message_store.h"

namespace velmina::testing {
namespace {

// Actions on messages are run against a test server whose answers can be replaced, held or left
// out. Tests post a message over REST, store it locally, run an action, then compare the local
// message or chat with what the server was told. Actions that answer with an optional text give
// none on success, so EXPECT_FALSE on them means it worked. Where the moment matters, the action
// is started with running(), the server or the clock is moved, and finish() collects the result.
// Socket actions need signInConnected(); signedInAs() alone leaves them refused.
class MessageActionsTest : public ChatActionsTest {
protected:
    MessageActions &actions() { return state->messageActions(); }

    // A message the server holds, stored here as the history brought it.
    QString postAndStore(const Json &extras, const QString &chatId = kChatAnnaBoris)
    {
        // Only a poll and a checklist are read from the extras; other keys are ignored.
        OutgoingMessage parts;
        if (extras.contains("poll"))
            parts.poll = extras["poll"];
        if (extras.contains("checklist"))
            parts.checklist = extras["checklist"];
        const ResultMap sent = runTask(state->api().postMessage(chatId, QStringLiteral("пост"), parts));
        const MessagePtr stored = message(sent["message"]);
        // The REST call goes past the client's own sending, so the message is put into the store
        // by hand for byId() to find it.
        chats().storeMessage(stored);
        return stored->id;
    }
    // The message must be stored and carry a checklist, since both are dereferenced unchecked. The
    // result is a copy: one taken earlier does not follow later changes.
    Json checklistOf(const QString &messageId) { return *messages().byId(messageId)->checklist; }
    // A chat that has no pin list yet reads as an empty one; the chat itself must be known.
    Json pinnedOf(const QString &chatId) { return chats().chatById(chatId)->pinnedMessages.value_or(Json::array()); }
};

// One item is open and one ticked by someone else, so a tick and an untick can both start from
// here.
const Json kChecklist{{"title", "Дела"}, {"items", {{{"text", "хлеб"}}, {{"text", "молоко"}, {"checked", true}, {"checkedBy", "x"}}}}};

TEST_F(MessageActionsTest, APinMarksTheMessageAndAddsOneEntry)
{
    signedInAs();
    const QString id = postAndStore(Json::object());
    // Pinning twice succeeds both times, and the second call must find the entry already there,
    // not add another.
    EXPECT_FALSE(runTask(actions().pinMessage(id, kChatAnnaBoris)));
    EXPECT_FALSE(runTask(actions().pinMessage(id, kChatAnnaBoris)));
    ASSERT_EQ(pinnedOf(kChatAnnaBoris).size(), 1u);
    EXPECT_EQ(ChatsState::pinnedMessageIdOf(pinnedOf(kChatAnnaBoris)[0]), id);
    EXPECT_TRUE(messages().byId(id)->isPinned);

    // The chat list the unpins reload answers only after the checks: one
    // asked after a hide lists the chat as the server shows it to the user,
    // without the hidden pin, and may land before the unpin's caller looks.
    // Later reloads join the one held and run again only once it answered.
    ASSERT_TRUE(processEventsUntil([&] { return !chats().loadRunning(); }));
    // The answer is held until the release at the end, so the checks in between see only what the
    // unpins themselves changed.
    restFault(Json{{"route", "GET /api/chats"}, {"afterRoute", true}, {"hold", true}});

    // Hidden for the user, twice: the id once, the message still marked.
    EXPECT_FALSE(runTask(actions().unpinMessage(id, kChatAnnaBoris)));
    EXPECT_FALSE(runTask(actions().unpinMessage(id, kChatAnnaBoris)));
    EXPECT_EQ(pinnedOf(kChatAnnaBoris)[0]["hiddenFor"], Json::array({kAnna.toStdString()}));
    EXPECT_TRUE(messages().byId(id)->isPinned);

    // For everyone, the entry goes as a whole and the message loses its mark, unlike the hides
    // above, which only add Anna to the entry's list.
    EXPECT_FALSE(runTask(actions().unpinMessage(id, kChatAnnaBoris, QStringLiteral("everyone"))));
    EXPECT_TRUE(pinnedOf(kChatAnnaBoris).empty());
    EXPECT_FALSE(messages().byId(id)->isPinned);
    // Index 2 is the third request: the two hides came first.
    EXPECT_EQ(requests(QStringLiteral("DELETE /api/messages/:id/pin"))[2]["body"], (Json{{"mode", "everyone"}}));

    // The held reload is let go and run to its end, so none is still under way when the test is
    // over.
    ASSERT_TRUE(control.releaseWhenHeld(QStringLiteral("GET /api/chats")));
    ASSERT_TRUE(processEventsUntil([&] { return !chats().loadRunning(); }));
}

// The server's echo of a pin comes over the socket after the answer of a
// later unpin: the newest list stays shown; a pin made elsewhere still lands.
TEST_F(MessageActionsTest, ALateEchoOfAnEarlierPinLeavesTheNewestList)
{
    signInConnected(kAnna);
    runTask(chats().refreshChats());
    const QString id = postAndStore(Json::object());
    // The answers come without the server's own echoes; the test sends those.
    const Json pinned = Json::array({Json{{"messageId", id.toStdString()}, {"hiddenFor", Json::array()}}});
    // Both routes are answered from here, so the server itself never pins anything and sends no
    // echo of its own.
    restFault(Json{{"route", "POST /api/messages/:id/pin"}, {"status", 200},
                   {"body", {{"success", true}, {"pinnedMessages", pinned}}}});
    restFault(Json{{"route", "DELETE /api/messages/:id/pin"}, {"status", 200},
                   {"body", {{"success", true}, {"pinnedMessages", Json::array()}}}});
    EXPECT_FALSE(runTask(actions().pinMessage(id, kChatAnnaBoris)));
    EXPECT_FALSE(runTask(actions().unpinMessage(id, kChatAnnaBoris, QStringLiteral("everyone"))));
    ASSERT_TRUE(pinnedOf(kChatAnnaBoris).empty());
    // The list reloads the pins ask for have answered (the server holds no
    // pin): none of them is asked for after the events below.
    ASSERT_TRUE(processEventsUntil([&] { return !chats().loadRunning(); }));

    const auto echo = [&](const Json &list) {
        const Json event = Json{{"chatId", kChatAnnaBoris.toStdString()}, {"pinnedMessages", list}};
        // The count is the number of sockets reached: 1 proves that Anna's client was connected
        // and got the event.
        EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("chat_pinned_update"), Json::array({event})), 1);
    };
    // An event after it on the same socket tells when the echo was handled.
    const auto handled = [&](const char *marker) {
        // The marker is a made-up chat id whose archived flag nothing else sets. Events on one
        // socket keep their order, so once the flag shows, the echo sent before it has been
        // handled. Each marker works once, as a used one is archived already.
        EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("chat_personal_state"),
                                 Json::array({Json{{"chatId", marker}, {"isArchived", true}}})),
                  1);
        ASSERT_TRUE(processEventsUntil([&] { return state->chatStates().isArchived(QString::fromLatin1(marker)); }));
    };
    echo(pinned);
    handled("marker-1");
    // Without the wait for the marker this would pass before the echo had even arrived.
    EXPECT_TRUE(pinnedOf(kChatAnnaBoris).empty());
    EXPECT_FALSE(messages().byId(id)->isPinned);

    echo(Json::array()); // the unpin's own echo
    // This list equals the one dropped above, yet now it must be taken. The unpin's echo has come
    // in between, so the content alone cannot decide which list is old.
    echo(pinned);        // pinned again on another device
    EXPECT_TRUE(processEventsUntil(
        [&] { return pinnedOf(kChatAnnaBoris).size() == 1u && messages().byId(id)->isPinned; }));
}

TEST_F(MessageActionsTest, APinOfAMessageNotStoredHereUsesAPlaceholder)
{
    signedInAs();
    // The answer reports success but carries no list, so the client has to build the entry from
    // the id alone.
    restFault(Json{{"route", "POST /api/messages/:id/pin"}, {"status", 200}, {"body", {{"success", true}}}});
    EXPECT_FALSE(runTask(actions().pinMessage(QStringLiteral("6650a1f0c0ffee00000000d1"), kChatAnnaBoris)));
    ASSERT_EQ(pinnedOf(kChatAnnaBoris).size(), 1u);
    const Json entry = pinnedOf(kChatAnnaBoris)[0];
    EXPECT_EQ(ChatsState::pinnedMessageIdOf(entry), QStringLiteral("6650a1f0c0ffee00000000d1"));
    // A placeholder starts hidden for nobody, with an empty array in place, so a later hide has a
    // list to add to.
    EXPECT_EQ(entry["hiddenFor"], Json::array());

    // A refusal inside a success status changes nothing.
    restFault(Json{{"route", "POST /api/messages/:id/pin"}, {"status", 200}, {"body", {{"ok", false}}}});
    EXPECT_EQ(runTask(actions().pinMessage(QStringLiteral("6650a1f0c0ffee00000000d2"), kChatAnnaBoris)),
              QStringLiteral("Не удалось закрепить"));
    EXPECT_EQ(pinnedOf(kChatAnnaBoris).size(), 1u);

    const QString reported = postAndStore(Json::object());
    EXPECT_EQ(runTask(actions().reportMessage(reported, QStringLiteral("spam"))), std::nullopt);
    EXPECT_EQ(requests(QStringLiteral("POST /api/reports/messages"))[0]["body"],
              (Json{{"messageId", reported.toStdString()}, {"reason", "spam"}}));
    // This id is pinned above but only as a placeholder. That does not make it a message that can
    // be reported.
    EXPECT_EQ(runTask(actions().reportMessage(QStringLiteral("6650a1f0c0ffee00000000d1"), QStringLiteral("other"))),
              QStringLiteral("Сообщение не найдено"));
}

TEST_F(MessageActionsTest, VotesAndClosesWaitTenSecondsForTheServer)
{
    signInConnected();
    runTask(chats().refreshChats());
    const QString id = postAndStore(Json{{"poll", {{"question", "Когда?"}, {"options", {{{"text", "утром"}}, {{"text", "вечером"}}}}}}});

    // Answered: the server's update brings the vote.
    EXPECT_FALSE(runTask(actions().votePoll(id, 1, false)));
    // The vote shows up through the server's update, which may come after the call has returned,
    // so it is waited for. Until then an option without votes reads as null and simply does not
    // match.
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(id)->poll.value()["options"][1].value("votes", Json()) == Json::array({toStd(kAnna)}); }));
    // The poll has two options, so index 7 is refused with a text of its own, not a time-out.
    EXPECT_EQ(runTask(actions().votePoll(id, 7, false)), QStringLiteral("Вариант не найден"));

    // The calls are wrapped in functions so that each one starts inside the loop, after its fault
    // is set. A task made in the table would belong to an earlier moment.
    const struct {
        const char *event;
        std::function<QCoro::Task<std::optional<QString>>()> run;
        const char *text;
    } cases[] = {
        {"poll_vote", [&] { return actions().votePoll(id, 0, false); }, "Таймаут голосования"},
        {"poll_close", [&] { return actions().closePoll(id); }, "Таймаут"},
    };
    for (const auto &c : cases) {
        socketFault(Json{{"event", c.event}}); // never acknowledged
        // Votes sent above are counted already, so the wait below looks for one more, not for a
        // fixed number.
        const int before = eventsReceived(c.event);
        auto waiting = running(c.run());
        // The clock may move only once the server has the event; by then the action is surely
        // waiting. 9999 ms leave it waiting, and one more makes the full 10 s.
        ASSERT_TRUE(processEventsUntil([&] { return eventsReceived(c.event) == before + 1; }));
        clock.advance(std::chrono::milliseconds(9999));
        EXPECT_FALSE(waiting->done);
        clock.advance(std::chrono::milliseconds(1));
        finish(waiting);
        EXPECT_EQ(*waiting->result, QString::fromUtf8(c.text));
    }
}

TEST_F(MessageActionsTest, ATickIsShownAtOnceAndTheAcknowledgementDecides)
{
    signInConnected();
    runTask(chats().refreshChats());
    const QString id = postAndStore(Json{{"checklist", kChecklist}});
    const Json before = checklistOf(id);

    // The server's checklist replaces what was shown.
    Json serverList = kChecklist;
    serverList["items"][0]["checked"] = true;
    // "server" is not Anna's id, so the final comparison can tell the server's list from the tick
    // the client showed by itself.
    serverList["items"][0]["checkedBy"] = "server";
    socketFault(Json{{"event", "checklist_toggle"}, {"ack", {{{"success", true}, {"checklist", serverList}}}}, {"hold", true}});
    auto ticking = running(actions().toggleChecklistItem(id, 0));
    // Read before the event loop turns again, and the acknowledgement is held anyway, so this is
    // the client's own tick.
    const Json shown = checklistOf(id)["items"][0];
    EXPECT_EQ(shown["checked"], true);
    EXPECT_EQ(shown["checkedBy"], kAnna.toStdString());
    EXPECT_TRUE(shown.contains("checkedAt"));
    // The release comes only after the event has reached the server, when there is an
    // acknowledgement to let go.
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("checklist_toggle") == 1; }));
    control.post(QStringLiteral("/__test/socket/release"), Json{{"event", "checklist_toggle"}});
    finish(ticking);
    EXPECT_FALSE(*ticking->result);
    EXPECT_EQ(checklistOf(id), serverList);

    // An error rolls back; so does the time-out.
    socketFault(Json{{"event", "checklist_toggle"}, {"ack", {{{"error", "Список закрыт"}}}}});
    // The server's own text is passed on, and item 1, shown open in the meantime, is ticked again.
    EXPECT_EQ(runTask(actions().toggleChecklistItem(id, 1)), QStringLiteral("Список закрыт"));
    EXPECT_EQ(checklistOf(id), serverList);

    socketFault(Json{{"event", "checklist_toggle"}});
    auto lost = running(actions().toggleChecklistItem(id, 1));
    EXPECT_FALSE(checklistOf(id)["items"][1]["checked"].get<bool>()); // unticked at once
    // Unticking removes the name with the tick. The comparison with the whole list at the end
    // proves that the rollback brings back "x" too.
    EXPECT_FALSE(checklistOf(id)["items"][1].contains("checkedBy"));
    // The third event of this test: one for each call of toggleChecklistItem.
    ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("checklist_toggle") == 3; }));
    clock.advance(MessageActions::kAckLimit);
    finish(lost);
    // With no answer there is no server text to show, so the action supplies its own.
    EXPECT_EQ(*lost->result, QStringLiteral("Не удалось обновить пункт"));
    EXPECT_EQ(checklistOf(id), serverList);
    (void)before;
}

TEST_F(MessageActionsTest, ATickIsRefusedBeforeAnythingChangesWhenItCannotBeSent)
{
    signedInAs(); // no socket
    const QString id = postAndStore(Json{{"checklist", kChecklist}});
    // The temporary id is looked at before the connection: there is no socket here either, yet the
    // text asks to wait for the list to be sent.
    EXPECT_EQ(runTask(actions().toggleChecklistItem(QStringLiteral("temp_1"), 0)), QStringLiteral("Подождите, пока список отправится"));
    EXPECT_EQ(runTask(actions().toggleChecklistItem(id, 0)), QStringLiteral("Нет подключения"));
    EXPECT_EQ(checklistOf(id), kChecklist);
    EXPECT_EQ(runTask(actions().votePoll(id, 0, false)), QStringLiteral("Нет подключения"));
}

// Turns an answer in Json into the optional text the table below works with, so the thread can
// stand beside the other actions. The task is taken by value and lives in this coroutine's frame.
// When the load ends stale, this ends stale as well.
QCoro::Task<std::optional<QString>> errorIn(QCoro::Task<Json> task)
{
    const Json answer = co_await std::move(task);
    co_return readOptionalText(answer, {"error"});
}

// An answer that comes after the switch to Boris (who has the same chat)
// ends the action stale: Anna's pin is not written into Boris's chat, and
// no text reaches his screen.
TEST_F(MessageActionsTest, AnAnswerAfterAnAccountSwitchEndsTheActionStale)
{
    signedInAs(kAnna);
    const QString id = postAndStore(Json::object());
    const struct {
        const char *route;
        std::function<QCoro::Task<std::optional<QString>>()> start;
    } cases[] = {
        {"POST /api/messages/:id/pin", [&] { return actions().pinMessage(id, kChatAnnaBoris); }},
        {"POST /api/reports/messages", [&] { return actions().reportMessage(id, QStringLiteral("spam")); }},
        {"GET /api/messages/:id/thread", [&] { return errorIn(actions().loadThreadComments(id)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        // Each turn ends as Boris, so Anna is signed in again before the next action starts.
        signedInAs(kAnna);
        restFault(Json{{"route", c.route}, {"afterRoute", true}, {"hold", true}});
        const int before = static_cast<int>(requests(QString::fromLatin1(c.route)).size());
        const auto answer = running(c.start());
        // The switch has to fall between the request and its answer, so the request must have
        // arrived first.
        waitForRequests(QString::fromLatin1(c.route), before + 1);
        signedInAs(kBoris);
        // Taken after the switch and before the release, so a difference later could only come
        // from Anna's late answer.
        const Json borisPins = pinnedOf(kChatAnnaBoris);
        control.post(QStringLiteral("/__test/release"), Json{{"route", c.route}});
        finish(answer);
        EXPECT_TRUE(answer->stale);
        EXPECT_EQ(pinnedOf(kChatAnnaBoris), borisPins);
    }
}

TEST_F(MessageActionsTest, TheThreadAnswerIsReadInEveryShape)
{
    signedInAs();
    const QString root = postAndStore(Json::object(), kChatTeam);
    const struct {
        Json body;
        bool hasRoot;
    } cases[] = {
        {Json::array({Json{{"_id", "c1"}}, 5}), false},
        {Json{{"rootMsg", {{"_id", "r"}}}, {"comments", {{{"_id", "c1"}}}}}, true},
        {Json{{"root", {{"_id", "r"}}}, {"comments", {{{"_id", "c1"}}}}}, true},
    };
    for (const auto &c : cases) {
        restFault(Json{{"route", "GET /api/messages/:id/thread"}, {"status", 200}, {"body", c.body}});
        const Json thread = runTask(actions().loadThreadComments(root));
        EXPECT_FALSE(thread.contains("error"));
        // Whether the server says "rootMsg" or "root", the caller finds it under "rootMessage"; a
        // bare list has no root, and the key is then absent.
        EXPECT_EQ(thread.contains("rootMessage"), c.hasRoot);
        EXPECT_EQ(thread["comments"], Json::array({Json{{"_id", "c1"}}}));
    }
    // The replaced answers are used up by now, so this one comes from the server's real route.
    const Json real = runTask(actions().loadThreadComments(root));
    EXPECT_EQ(idToString(real["rootMessage"]), root);

    // Not in the channel: the join text.
    const QString channel = serverChat(Json{{"type", "channel"}, {"name", "Чужой"}, {"participants", {kBoris.toStdString()}}});
    // Posted on the test server as Boris, since Anna is outside the channel and could not post
    // there.
    const Json foreign = control.post(QStringLiteral("/__test/messages"),
                                      Json{{"chatId", channel.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1}});
    const Json closed = runTask(actions().loadThreadComments(QString::fromStdString(foreign["ids"][0].get<std::string>())));
    EXPECT_EQ(closed["error"], "Вступите в канал, чтобы открыть комментарии");
    // An error still brings an empty list, so a caller may read the comments without asking first.
    EXPECT_EQ(closed["comments"], Json::array());
}

TEST_F(MessageActionsTest, ACommentAskedForACaptchaGoesAgainWithTheAnswer)
{
    signedInAs();
    const QString root = postAndStore(Json::object(), kChatTeam);
    control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
    // Being asked for a captcha is an answer with an error text and a picture, not a failure of
    // the call. The comment is not kept for later: the second call passes the content again.
    const Json asked = runTask(actions().sendThreadComment(root, {.content = QStringLiteral("Согласен")}));
    EXPECT_EQ(asked["captcha"], true);
    EXPECT_TRUE(asked["svg"].is_string());
    EXPECT_EQ(asked["error"], "Подтвердите, что вы не робот");

    const QString code = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"]["captcha"].get<std::string>());
    const Json sent = runTask(actions().sendThreadComment(root, {.content = QStringLiteral("Согласен"), .captchaAnswer = code}));
    ASSERT_FALSE(sent.contains("error")) << sent.dump();
    const QString comment = idToString(sent["comment"]);
    // Index 1 is the repeated request; the first was the one answered with the captcha.
    EXPECT_EQ(requests(QStringLiteral("POST /api/messages/:id/thread"))[1]["body"]["captcha"], code.toStdString());

    const Json reacted = runTask(actions().reactToThreadComment(comment, QStringLiteral("👍")));
    ASSERT_FALSE(reacted.contains("error"));
    EXPECT_EQ(reacted["reactions"][0]["count"], 1);
    EXPECT_FALSE(runTask(actions().deleteThreadComment(root, comment)));
    // A second deletion of the same comment reports it missing and does not count as success.
    EXPECT_EQ(runTask(actions().deleteThreadComment(root, comment)), QStringLiteral("Комментарий не найден"));
    EXPECT_EQ(runTask(actions().loadThreadComments(root))["comments"], Json::array());
}

} // namespace
} // namespace velmina::testing
