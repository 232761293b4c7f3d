// New groups, channels and bots: one resend of a lost creation with its key
// and never a second chat; no resend after a refusal or a cancel; a bot
// without the server's recovery is never resent. Private chats: a listed one
// opens without a request, an unlisted one is made once.

#include "chat_actions_test_support.h"

namespace velmina::testing {
namespace {

// Compared in full: a bot sent without its key cannot be looked up again by it, so the action
// reports an unknown outcome instead of the server's status.
const QString kBotLost = QStringLiteral(
    "Сервер не подтвердил создание бота. Проверьте его наличие через поиск и управление ботом. Не повторяйте "
    "создание с другим айди, пока не проверен результат.");

// Builds the request most tests here start from. With std::nullopt the request carries no creation
// key at all, which differs from an empty one.
ChatActions::CreateChatRequest group(const char *name, std::optional<QString> key)
{
    // Fields not named here keep their defaults, so the avatar stays empty and a test sets it, or
    // another type, on the returned value.
    return {.type = QStringLiteral("group"), .name = QString::fromUtf8(name), .creationKey = std::move(key)};
}

// Counts instead of merely finding, because a resend that made a second chat would give 2 where a
// lookup by name would still succeed.
int serverChatsNamed(const Json &chats, const char *name)
{
    int count = 0;
    // A chat without a "name" yields a null Json, which never equals the text, so unnamed chats in
    // the list are passed over without an exception.
    for (const Json &chat : chats)
        if (chat.value("name", Json()) == name)
            ++count;
    return count;
}

TEST_F(ChatActionsTest, ACreationWhoseAnswerIsLostIsSentOnceMoreWithItsKey)
{
    signedInAs();
    // The server makes the chat; its answer never arrives.
    restFault(Json{{"route", "POST /api/chats"}, {"afterRoute", true}, {"status", 503}});
    // The action is started but not awaited, since the test itself has to move the clock while the
    // action waits to resend.
    auto created = running(actions().createChat(group("Проект", QStringLiteral("key-1"))));
    waitForRequests(QStringLiteral("POST /api/chats"), 1);
    // One millisecond short of the 350 ms before a resend. Whether or not the 503 has reached the
    // client by now, the action cannot have ended.
    clock.advance(std::chrono::milliseconds(349));
    EXPECT_FALSE(created->done);
    // The wait may have begun before or after the 349 ms step. In the first case one 5 ms step
    // completes it, in the second 70 steps do (70 × 5 = 350), so a single fixed advance would not
    // be reliable.
    finishMovingClock(created);

    // The streamed text is evaluated only when the check fails, and then the error holds a value,
    // so dereferencing it here is sound.
    ASSERT_FALSE(created->result->error) << created->result->error->toStdString();
    const Json sent = requests(QStringLiteral("POST /api/chats"));
    ASSERT_EQ(sent.size(), 2u);
    // Both requests must carry the same key: it is what ties the second to the chat the first
    // already made. A fresh key for the resend would leave two chats named "Проект".
    for (const Json &request : sent)
        EXPECT_EQ(request["body"]["creationKey"], "key-1");
    EXPECT_EQ(serverChatsNamed(serverChats(), "Проект"), 1);
    ASSERT_TRUE(created->result->chat);
    // The id may come under either name, so both are tried before the list is asked for that chat.
    const QString id = idToString(field(*created->result->chat, {"_id", "id"}));
    ASSERT_TRUE(chats().chatById(id));
    EXPECT_EQ(chats().chatById(id)->name, QStringLiteral("Проект"));
}

TEST_F(ChatActionsTest, ARefusedCreationIsNotResent)
{
    signedInAs();
    // The set answer replaces the server's own, and its "error" text is expected unchanged in the
    // result. A 409 is a definite answer, unlike the 503 above, so there is no doubt left for a
    // resend to settle.
    restFault(Json{{"route", "POST /api/chats"}, {"status", 409}, {"body", {{"success", false}, {"error", "Этот адрес уже занят"}}}});
    auto created = running(actions().createChat(group("Проект", QStringLiteral("key-1"))));
    finish(created); // no wait on the clock: nothing is resent
    EXPECT_EQ(created->result->error, QStringLiteral("Этот адрес уже занят"));
    EXPECT_EQ(requests(QStringLiteral("POST /api/chats")).size(), 1u);
}

TEST_F(ChatActionsTest, ACancelledCreationIsNotResent)
{
    signedInAs();
    restFault(Json{{"route", "POST /api/chats"}, {"stallMs", -1}});
    auto created = running(actions().createChat(group("Проект", QStringLiteral("key-1"))));
    // The cancel has to come after the request has reached the server. Cancelled earlier, the
    // creation would end without showing what happens to one already sent.
    waitForRequests(QStringLiteral("POST /api/chats"), 1);
    state->api().cancelAll();
    finish(created); // ends without the 350 ms wait of a resend
    EXPECT_EQ(created->result->error, QStringLiteral("Запрос отменён."));
}

// A 201 is a failure even when its body describes a whole chat. The body's own "error" text is
// used if it has one, otherwise the general "Ошибка".
TEST_F(ChatActionsTest, ACreationAnsweredWithAnotherSuccessStatusIsAFailure)
{
    signedInAs();
    const struct {
        Json body;
        const char *error;
    } cases[] = {
        {Json{{"_id", "6650a1f0c0ffee00000000f1"}, {"type", "group"}, {"name", "Проект"}}, "Ошибка"},
        {Json{{"error", "Создание отложено"}}, "Создание отложено"},
    };
    for (const auto &c : cases) {
        restFault(Json{{"route", "POST /api/chats"}, {"status", 201}, {"body", c.body}});
        const CreateChatResult result = runTask(actions().createChat(group("Проект", QStringLiteral("key-2"))));
        EXPECT_EQ(result.error, QString::fromUtf8(c.error));
        // The id belongs to the first case's body. Checking it in both rounds also shows that the
        // first answer did not slip into the list later.
        EXPECT_FALSE(chats().chatById(QStringLiteral("6650a1f0c0ffee00000000f1")));
    }
}

TEST_F(ChatActionsTest, ABotWhoseProbeOutlastsFourSecondsGoesWithoutItsKeyAndIsNeverResent)
{
    signedInAs();
    // Both answers are set before the action starts, because a bot's creation first asks what the
    // server supports and then posts without returning to the test in between.
    restFault(Json{{"route", "GET /api/mobile/chat-creation-capabilities"}, {"stallMs", -1}});
    restFault(Json{{"route", "POST /api/chats"}, {"afterRoute", true}, {"status", 503}});
    auto created = running(actions().createChat(
        {.type = QStringLiteral("bot"), .name = QStringLiteral("Помощник"), .handle = QStringLiteral("helper_bot"),
         .creationKey = QStringLiteral("key-bot")}));
    waitForRequests(QStringLiteral("GET /api/mobile/chat-creation-capabilities"), 1);
    // Exactly the limit is enough here, with no stepping: the request has been logged, so the
    // probe is already under way. The clock then stands still, and a resend waiting on it would
    // keep finish() from succeeding.
    clock.advance(ChatActions::kBotProbeLimit);
    finish(created);

    EXPECT_EQ(created->result->error, kBotLost);
    const Json sent = requests(QStringLiteral("POST /api/chats"));
    // One request, although its answer was a 503 like that of the resent group. Without the key a
    // second post could make a second bot, so the doubt is handed to the user through the error
    // text.
    ASSERT_EQ(sent.size(), 1u);
    // The caller did give a key. It is dropped because the probe never confirmed recovery, while
    // the other fields, such as the handle, still go out.
    EXPECT_FALSE(sent[0]["body"].contains("creationKey"));
    EXPECT_EQ(sent[0]["body"]["handle"], "helper_bot");
}

TEST_F(ChatActionsTest, ABotRecoveredByItsKeyComesBackWithoutItsToken)
{
    signedInAs();
    // With recovery switched on, the probe succeeds and the key is kept, which is what permits the
    // resend below. The 502 is treated as a lost answer just as a 503 is.
    control.post(QStringLiteral("/__test/chat-creation"), Json{{"botRecovery", true}});
    restFault(Json{{"route", "POST /api/chats"}, {"afterRoute", true}, {"status", 502}});
    auto created = running(actions().createChat(
        {.type = QStringLiteral("bot"), .name = QStringLiteral("Помощник"), .creationKey = QStringLiteral("key-bot")}));
    waitForRequests(QStringLiteral("POST /api/chats"), 1);
    finishMovingClock(created);

    ASSERT_FALSE(created->result->error) << created->result->error->toStdString();
    // The token was in the answer that got lost. The resend finds the bot by its key but brings no
    // token, so the result is a success with a notice, and callers must not expect a token
    // whenever there is no error.
    EXPECT_FALSE(created->result->botToken);
    EXPECT_EQ(created->result->notice,
              QStringLiteral("Бот уже создан. Токен повторно получить не удалось. Откройте управление ботом и "
                             "перевыпустите токен, если он вам нужен."));
    ASSERT_TRUE(created->result->chat);
    // The recovery field only informs the action and is taken out before the record is handed on
    // as a chat.
    EXPECT_FALSE(created->result->chat->contains("botCreationRecovery"));
    EXPECT_EQ(serverChatsNamed(serverChats(), "Помощник"), 1);
}

TEST_F(ChatActionsTest, AFirstBotAnswerCarriesItsToken)
{
    signedInAs();
    const CreateChatResult result = runTask(actions().createChat(
        {.type = QStringLiteral("bot"), .name = QStringLiteral("Помощник"), .creationKey = QStringLiteral("k")}));
    ASSERT_FALSE(result.error);
    ASSERT_TRUE(result.botToken);
    EXPECT_FALSE(result.botToken->isEmpty());
    ASSERT_TRUE(result.chat);
    // The token is returned beside the chat and removed from the record, so code that keeps or
    // shows the chat does not carry it along.
    EXPECT_FALSE(result.chat->contains("botToken"));
    EXPECT_FALSE(result.notice);
}

TEST_F(ChatActionsTest, AnAnswerTheListDoesNotTakeIsStillASuccess)
{
    signedInAs();
    // The body has no id, so there is nothing to list the chat under. The server still answered
    // 200, and reporting an error would invite the user to create the chat again.
    restFault(Json{{"route", "POST /api/chats"}, {"status", 200},
                   {"body", {{"name", "Без номера"}, {"botToken", "t"}, {"botCreationRecovery", {{"status", "token_unavailable"}}}}}});
    const CreateChatResult result = runTask(actions().createChat(group("Без номера", std::nullopt)));
    EXPECT_FALSE(result.error);
    // The whole object is compared: the token and the recovery field are both stripped from it,
    // even for a group, and only the name is left.
    EXPECT_EQ(result.chat, (Json{{"name", "Без номера"}}));
    EXPECT_EQ(result.botToken, QStringLiteral("t"));
    EXPECT_FALSE(result.notice); // only a bot's answer speaks of a lost token
}

TEST_F(ChatActionsTest, ACreationEndingAfterAnAccountSwitchChangesNothing)
{
    signedInAs(kAnna);
    // The delay passes on the server and not on the test's clock. It has to be long enough for
    // Boris's sign-in to finish before Anna's answer arrives.
    restFault(Json{{"route", "POST /api/chats"}, {"stallMs", 1500}});
    auto created = running(actions().createChat(group("Проект", QStringLiteral("key-1"))));
    waitForRequests(QStringLiteral("POST /api/chats"), 1);
    signedInAs(kBoris);
    // Taken after the switch, so it is Boris's list. Taken before it, the comparison would fail on
    // the change of account alone.
    const QStringList before = listedIds();
    finish(created);
    EXPECT_TRUE(created->stale);
    EXPECT_EQ(listedIds(), before);
}

TEST_F(ChatActionsTest, AnAvatarGoesAsAFormOnlyWithItsFileName)
{
    signedInAs();
    ChatActions::CreateChatRequest withoutName = group("Без имени файла", std::nullopt);
    // Bytes without a file name: the creation still succeeds, but the picture is left out and the
    // request stays plain JSON.
    withoutName.avatar.bytes = QByteArray("PNG…");
    ASSERT_FALSE(runTask(actions().createChat(withoutName)).error);
    ChatActions::CreateChatRequest withPicture = group("С картинкой", std::nullopt);
    withPicture.type = QStringLiteral("channel");
    withPicture.avatar = {QByteArray("PNG bytes"), QStringLiteral("face.png")};
    const CreateChatResult made = runTask(actions().createChat(withPicture));
    ASSERT_FALSE(made.error);

    const Json sent = requests(QStringLiteral("POST /api/chats"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0]["body"].is_object());
    EXPECT_FALSE(sent[0]["body"].contains("avatar"));
    // Only the start is compared, because a multipart content type goes on with a boundary.
    EXPECT_TRUE(QString::fromStdString(sent[1]["headers"]["content-type"].get<std::string>()).startsWith(u"multipart/form-data"));
    const QString avatar = readText(*made.chat, {"avatar"});
    ASSERT_TRUE(avatar.startsWith(u"/uploads/")) << avatar.toStdString();
    // The last part of the path is the stored name: "/uploads/x.png" gives "x.png". Reading the
    // file back shows that the bytes arrived whole, not just that a form was sent.
    const Json stored = control.get(QStringLiteral("/__test/uploads/") + avatar.section(u'/', -1));
    EXPECT_EQ(stored["text"], "PNG bytes");
    EXPECT_EQ(readText(*made.chat, {"type"}), QStringLiteral("channel"));
}

TEST_F(ChatActionsTest, AListedPrivateChatOpensWithoutARequest)
{
    signedInAs();
    // Signing in and loading the list notify as well, so the count starts again here and reflects
    // the opening alone.
    notifications = 0;
    const OpenChatResult opened = runTask(actions().openPrivateChat(kBoris));
    EXPECT_EQ(opened.chatId, kChatAnnaBoris);
    ASSERT_TRUE(actions().openChat());
    EXPECT_EQ(actions().openChat()->id, kChatAnnaBoris);
    EXPECT_GE(notifications, 1);
    EXPECT_TRUE(requests(QStringLiteral("POST /api/chats")).empty());

    // The same text answers a blank id, the user's own id, and the own id with a space before it.
    // The last shows that ids are trimmed before they are compared.
    const QString notes = QStringLiteral("Используйте «Заметки» для сообщений самому себе");
    EXPECT_EQ(runTask(actions().openPrivateChat(QStringLiteral("  "))).error, notes);
    EXPECT_EQ(runTask(actions().openPrivateChat(kAnna)).error, notes);
    EXPECT_EQ(runTask(actions().createPrivateChat({QStringLiteral(" ") + kAnna})), notes);
}

TEST_F(ChatActionsTest, AnUnlistedPrivateChatIsMadeOnceAndListedFirst)
{
    signedInAs();
    const QString emma = QStringLiteral("6650a1f0c0ffee0000000004");
    // Unlike a listed chat, a newly made one is only returned and put first in the list; the open
    // chat stays unset.
    const OpenChatResult opened = runTask(actions().openPrivateChat(emma));
    ASSERT_TRUE(opened.chatId) << opened.error.value_or(QString()).toStdString();
    EXPECT_FALSE(actions().openChat()); // the caller shows it
    EXPECT_EQ(chats().chats().front()->id, *opened.chatId);

    // Asking again for the same person succeeds without an error, and the list must still hold the
    // chat once instead of gaining a second row.
    EXPECT_FALSE(runTask(actions().createPrivateChat({emma})));
    const QStringList listed = listedIds();
    EXPECT_EQ(listed.count(*opened.chatId), 1);

    // A person the server does not know: the server's refusal, and no chat.
    EXPECT_EQ(runTask(actions().createPrivateChat({QStringLiteral("12345")})), QStringLiteral("Пользователь не найден"));
    // The two calls report one refusal differently: createPrivateChat passes on the server's text,
    // openPrivateChat gives its own.
    EXPECT_EQ(runTask(actions().openPrivateChat(QStringLiteral("12345"))).error, QStringLiteral("Failed to create chat"));
}

} // namespace
} // namespace velmina::testing
