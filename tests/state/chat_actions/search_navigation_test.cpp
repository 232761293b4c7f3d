// The server's search, the search inside a chat (the notes chat on this
// device), mentions and search hits turned into chats to open, and the
// support chat with its fallback.

#include "chat_actions_test_support.h"

#include "state/assistant/assistant_state.h"
#include "state/sending/sending_state.h"

namespace velmina::testing {
namespace {

TEST_F(ChatActionsTest, AnIdMentionOpensThePrivateChatWithoutSearching)
{
    signedInAs();
    // The digits after "id" are taken as the person's id, so "id12345" leads straight to a private
    // chat with "12345" and skips the search.
    const OpenChatResult opened = runTask(actions().openMention(QStringLiteral("id12345")));
    EXPECT_EQ(opened.error, QStringLiteral("Failed to create chat")); // nobody has that id here
    EXPECT_TRUE(requests(QStringLiteral("GET /api/search")).empty());
    const Json made = requests(QStringLiteral("POST /api/chats"));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]["body"]["participants"], Json::array({"12345"}));

    // Not digits after "id": a handle like any other.
    EXPECT_EQ(runTask(actions().openMention(QStringLiteral("idabc"))).error,
              QStringLiteral("Пользователь или канал @idabc не найден"));
    // The whole text "idabc" is searched for, with the "id" kept, because it is part of the handle
    // once no number follows it.
    EXPECT_EQ(requests(QStringLiteral("GET /api/search"))[0]["query"]["q"], "idabc");
    // The failure is both returned and placed in the shared send error, so it can be shown even
    // where the result is ignored.
    EXPECT_EQ(state->sendError(), QStringLiteral("Пользователь или канал @idabc не найден"));
}

TEST_F(ChatActionsTest, AMentionMatchesHandlesInAnyCase)
{
    signedInAs();
    const QString channel = serverChat(Json{{"type", "channel"}, {"name", "Алиса"}, {"handle", "alice"},
                                            {"owner", kBoris.toStdString()}, {"participants", {kBoris.toStdString()}}});
    // Every leading @ is dropped but the case is kept for the server, which is asked for "Alice".
    // Only the comparison with the handle "alice" ignores case.
    const OpenChatResult opened = runTask(actions().openMention(QStringLiteral("@@Alice")));
    EXPECT_EQ(opened.chatId, channel);
    EXPECT_EQ(requests(QStringLiteral("GET /api/search"))[0]["query"]["q"], "Alice");
    ASSERT_TRUE(actions().openChat());
    EXPECT_EQ(actions().openChat()->id, channel);
    // The opened channel is also listed, although Anna is not a participant of it.
    EXPECT_TRUE(chats().chatById(channel));

    // A person by handle.
    EXPECT_EQ(runTask(actions().openMention(QStringLiteral("@Boris"))).chatId, kChatAnnaBoris);
    // Once the spaces and the @ are removed nothing is left, so this is reported as an empty link
    // and not as a name that was not found.
    EXPECT_EQ(runTask(actions().openMention(QStringLiteral(" @ "))).error, QStringLiteral("Пустая ссылка"));
}

TEST_F(ChatActionsTest, ABannedPrivateChatFoundBySearchReportsThePeer)
{
    signedInAs();
    // The hit has a different chat id from the listed chat with Boris. The ban must therefore be
    // carried over by person, as a match on the chat id would find nothing.
    Json hit = privateChat(QStringLiteral("6650a1f0c0ffee00000000b1"), kBoris);
    hit["isBanned"] = true;
    const OpenChatResult opened = runTask(actions().openEntity(hit));
    EXPECT_EQ(opened.error, QStringLiteral("Этот человек заблокирован администрацией Velmina и недоступен."));
    EXPECT_FALSE(actions().openChat());
    // The ban reaches the listed private chat with that person.
    EXPECT_TRUE(chats().chatById(kChatAnnaBoris)->isBanned);
}

TEST_F(ChatActionsTest, AHitWithoutDetailsOpensTheListedChatWhereTheUserIsAMember)
{
    signedInAs();
    // The 404 takes away the details that opening normally relies on. The listed record is enough
    // in their place because Anna is a member of the team chat.
    restFault(Json{{"route", "GET /api/chats/:id/info"}, {"status", 404}});
    const OpenChatResult opened = runTask(actions().openEntity(Json{{"_id", kChatTeam.toStdString()}, {"type", "group"}}));
    EXPECT_EQ(opened.chatId, kChatTeam);
    // Both sides are pointers: the open chat is the very record in the list, not a copy that could
    // fall behind it.
    EXPECT_EQ(actions().openChat(), chats().chatById(kChatTeam));
    // Without an id there is nothing to ask the server for or to look up, so the hit ends as a
    // chat not found.
    EXPECT_EQ(runTask(actions().openEntity(Json{{"type", "group"}})).error, QStringLiteral("Чат не найден"));
}

TEST_F(ChatActionsTest, TheSupportChatFallsBackToThePrivateChatWithTheSupportAccount)
{
    signedInAs();
    restFault(Json{{"route", "POST /api/support/chat"}, {"status", 404}});
    const OpenChatResult opened = runTask(actions().openSupportChat());
    ASSERT_TRUE(opened.chatId) << opened.error.value_or(QString()).toStdString();
    const ChatPtr chat = chats().chatById(*opened.chatId);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->type, QStringLiteral("private"));
    // The fallback is an ordinary private chat request, which is why the chat made here has the
    // type "private" and not "support".
    EXPECT_EQ(requests(QStringLiteral("POST /api/chats"))[0]["body"]["participants"], Json::array({"777"}));

    // The set 404 is used up, so the support route answers now. Its chat is opened even though the
    // fallback chat from before is already listed.
    const OpenChatResult direct = runTask(actions().openSupportChat());
    ASSERT_TRUE(direct.chatId);
    EXPECT_EQ(chats().chatById(*direct.chatId)->type, QStringLiteral("support"));

    // Unlike the 404, an answer that arrives but reports no success gives the user an error text
    // instead of a chat.
    restFault(Json{{"route", "POST /api/support/chat"}, {"status", 202}, {"body", {{"success", false}}}});
    EXPECT_EQ(runTask(actions().openSupportChat()).error, QStringLiteral("Служба поддержки временно недоступна"));
}

// The assistant's chat is asked for with its type and no participants, is
// the same chat the second time, and a refusal gives the server's text.
TEST_F(ChatActionsTest, TheAssistantsChatIsFoundOrMadeByTheServer)
{
    signedInAs();
    const OpenChatResult opened = runTask(state->assistant().openAiChat());
    ASSERT_TRUE(opened.chatId) << opened.error.value_or(QString()).toStdString();
    ASSERT_TRUE(chats().chatById(*opened.chatId));
    EXPECT_EQ(chats().chatById(*opened.chatId)->type, QStringLiteral("velmina_ai"));
    const Json body = requests(QStringLiteral("POST /api/chats"))[0]["body"];
    // The whole body is compared, so any further field, a creation key for example, would fail the
    // test. The participants are sent as an empty array and not left out.
    EXPECT_EQ(body, (Json{{"type", "velmina_ai"}, {"participants", Json::array()}}));
    EXPECT_EQ(runTask(state->assistant().openAiChat()).chatId, opened.chatId);

    restFault(Json{{"route", "POST /api/chats"}, {"status", 503}, {"body", {{"error", "Ассистент занят"}}}});
    EXPECT_EQ(runTask(state->assistant().openAiChat()).error, QStringLiteral("Ассистент занят"));
}

TEST_F(ChatActionsTest, SearchingAChatAsksForFiftyAndReadsItsAnswer)
{
    signedInAs();
    control.post(QStringLiteral("/__test/messages"), Json{{"chatId", kChatTeam.toStdString()}, {"senderId", kBoris.toStdString()},
                                                          {"count", 3}, {"content", "Отчёт готов"}});
    const Json found = runTask(actions().searchMessages(kChatTeam, QStringLiteral("отчёт")));
    // Callers tell success from failure by whether "error" is present, so a good answer must not
    // carry the key even with an empty value.
    EXPECT_FALSE(found.contains("error"));
    EXPECT_EQ(found["messages"].size(), 3u);
    EXPECT_EQ(requests(QStringLiteral("GET /api/chats/:id/messages-search"))[0]["query"]["limit"], "50");

    // A 202 with a null body has no messages to read. The result still holds an empty "messages"
    // array beside the error, so code that walks the array needs no special case.
    restFault(Json{{"route", "GET /api/chats/:id/messages-search"}, {"status", 202}, {"body", nullptr}});
    EXPECT_EQ(runTask(actions().searchMessages(kChatTeam, QStringLiteral("x"))),
              (Json{{"messages", Json::array()}, {"error", "Ошибка поиска"}}));

    const Json people = runTask(actions().searchGlobal(QStringLiteral("dmi")));
    ASSERT_EQ(people["users"].size(), 1u);
    EXPECT_EQ(idToString(people["users"][0]), kDmitry);
}

TEST_F(ChatActionsTest, ARefusedGlobalSearchIsAFailureNotAnEmptyResult)
{
    signedInAs();
    restFault(Json{{"route", "GET /api/search"}, {"status", 403}});
    const Json failed = runTask(actions().searchGlobal(QStringLiteral("dmi")));
    // The error is what sets a refused search apart from one that found nobody, as "users" is an
    // empty array in both.
    EXPECT_TRUE(failed.contains("error"));
    EXPECT_EQ(failed["users"], Json::array());
    // A 200 is not enough: the body must be an object, and an array in its place is reported as an
    // error too.
    restFault(Json{{"route", "GET /api/search"}, {"status", 200}, {"body", Json::array()}});
    EXPECT_TRUE(runTask(actions().searchGlobal(QStringLiteral("dmi"))).contains("error"));
}

TEST_F(ChatActionsTest, ARussianMobileNumberIsFoundByThePhoneSearch)
{
    signedInAs();
    // The number is normalised before it is sent: the digits 89004445566 lose their leading 8 and
    // gain +7, which gives "+79004445566".
    const Json found = runTask(actions().searchGlobal(QStringLiteral("8 (900) 444-55-66")));
    EXPECT_EQ(found["phoneSearch"], true);
    ASSERT_EQ(found["users"].size(), 1u);
    EXPECT_EQ(idToString(found["users"][0]), kBoris);
    // "chats" is present but empty, so a phone result has the same shape as an ordinary one and
    // "phoneSearch" tells the two apart.
    EXPECT_EQ(found["chats"], Json::array());
    EXPECT_TRUE(requests(QStringLiteral("GET /api/search")).empty());
    EXPECT_EQ(requests(QStringLiteral("POST /api/contacts/phone-search"))[0]["body"]["number"], "+79004445566");
}

TEST_F(ChatActionsTest, TheNotesAreSearchedOnThisDevice)
{
    signedInAs();
    runTask(state->sending().sendToLocalNotes(QStringLiteral("Купить ABC-кабель"), {}));
    runTask(state->sending().sendToLocalNotes(QStringLiteral("позвонить"), {}));
    // A single letter finds nothing although "ABC-кабель" contains it: the query is too short to
    // be searched.
    EXPECT_EQ(runTask(actions().searchMessages(ChatsState::kLocalNotesId, QStringLiteral("a")))["messages"].size(), 0u);
    // The spaces are trimmed and case is ignored, so " Ab " becomes "Ab" and matches "ABC-кабель".
    // Two letters are enough.
    const Json found = runTask(actions().searchMessages(ChatsState::kLocalNotesId, QStringLiteral(" Ab ")));
    ASSERT_EQ(found["messages"].size(), 1u);
    EXPECT_EQ(found["messages"][0]["content"], "Купить ABC-кабель");
    // The notes chat takes the same call as any other chat, so this check is what shows that its
    // queries stay off the server.
    EXPECT_TRUE(requests(QStringLiteral("GET /api/chats/:id/messages-search")).empty());
}

} // namespace
} // namespace velmina::testing
