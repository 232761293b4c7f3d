// Editing own messages, the forward draft and the bot start, against the
// test server: what reaches it, what the composer holds afterwards, and
// that late answers change nothing once the user moved on.

#include "chat_screen_test_support.h"

#include "state/sending/sending_state.h"
#include "ui/chat/chat_draft_access.h"


namespace velmina::testing {

// Drives a chat screen against the test server and compares both ends: the composer and edit state
// on the screen, and the request bodies the server recorded. A test first puts messages on the
// server or straight into the store, then opens a screen through open(), which also starts
// collecting snack texts. Faults posted through the control channel delay or refuse a route, which
// gives the tests a window to act while a request is still running.
class EditingTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // No socket comes up: every send takes REST, where faults apply.
        socketOrigin = QStringLiteral("https://127.0.0.1:9");
        // The origin is assigned first so that it is in place for everything the base sets up. A
        // fatal failure in the base returns from the base alone; the macro ends this SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
    }
    ChatDetailScreenState &open(ChatDetailScreenParams params)
    {
        auto &s = openScreen(std::move(params));
        // The connection ends with its screen, so a test that replaces the screen gets each snack
        // once, from the new one. Screens opened with openScreen() directly would leave `snacks`
        // empty.
        QObject::connect(&s, &ChatDetailScreenState::snackRequested,
                         [this](const ChatSnack &snack) { snacks.push_back(snack.text); });
        return s;
    }
    ChatDetailScreenState &open(const QString &chatId = kServerChat)
    {
        return open(ChatDetailScreenParams{.chatId = chatId, .title = QStringLiteral("Чат")});
    }
    std::vector<Json> edits() { return bodiesOf(QStringLiteral("PUT /api/messages/:id")); }
    std::vector<Json> sends() { return bodiesOf(QStringLiteral("POST /api/messages")); }
    // A message of Anna's on the server, loaded into the store.
    MessagePtr ownOnServer(const char *content = "исходный")
    {
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", kServerChat.toStdString()}, {"senderId", kAnna.toStdString()},
                                              {"count", 1}, {"content", content}});
        const QString id = readTextList(answer, {"ids"}).front();
        runTask(state->messages().loadChatHistory(kServerChat, true));
        const auto shown = chatMessagesOf(*state, kServerChat);
        // A missing list becomes an empty vector, so the loop is skipped and the failure below is
        // reported. The temporary lives as long as the loop does.
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            if (m->id == id)
                return m;
        ADD_FAILURE() << "not loaded";
        return nullptr;
    }
    // A map stored here with the given fields over Anna's or Boris's message.
    MessagePtr stored(const QString &id, const QString &sender, qint64 seconds, Json fields = Json::object())
    {
        Json map = messageMap(id, kServerChat, sender, 0, "текст");
        map["createdAt"] =
            formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + seconds * 1'000'000)).toStdString();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            map[it.key()] = it.value();
        MessagePtr m = message(map);
        chats().storeMessage(m);
        return m;
    }

    // Kept for the whole test, across screens, and not cleared between steps: the sizes checked
    // are running totals.
    std::vector<QString> snacks;
};

// Every message newer than a2 breaks one condition. Going back from the newest: b1 is Boris's, a6
// is blank, a5 is an image, a4 is destroyed, a3 is deleted, so a2 at 20 s is the first that fits
// and beats a1 at 10 s. If one of the conditions were dropped, a newer id would be picked instead.
TEST_F(EditingTest, UpEditsTheNewestOwnTextSkippingOthersDeletedAndNonText)
{
    auto &s = open();
    openAndLoad(s);
    stored(QStringLiteral("a1"), kAnna, 10, Json{{"content", "старое"}});
    stored(QStringLiteral("a2"), kAnna, 20, Json{{"content", "моё новое"}});
    stored(QStringLiteral("a3"), kAnna, 30, Json{{"deletedForEveryone", true}});
    stored(QStringLiteral("a4"), kAnna, 40, Json{{"destroyed", true}});
    stored(QStringLiteral("a5"), kAnna, 50, Json{{"type", "image"}, {"fileUrl", "/uploads/a.png"}});
    stored(QStringLiteral("a6"), kAnna, 60, Json{{"content", "   "}});
    stored(QStringLiteral("b1"), kBoris, 70, Json{{"content", "чужое"}});
    // The messages went straight into the store, so the change is announced before the screen is
    // asked about them.
    state->notifyChanged();

    s.messageSelection().set(true, {});
    EXPECT_FALSE(s.editLastOwnMessage()) << "not in selection mode";
    s.messageSelection().set(false, {});
    ASSERT_TRUE(s.editLastOwnMessage());
    ASSERT_TRUE(s.editingMessage());
    EXPECT_EQ(s.editingMessage()->id, QStringLiteral("a2"));
    EXPECT_EQ(s.composer().text(), QStringLiteral("моё новое"));
    EXPECT_EQ(s.editingBaseText(), QStringLiteral("моё новое"));

    // A chat with nothing of the user's: the key is left to the field.
    screen.reset();
    auto &team = open(kTeamChat);
    openAndLoad(team);
    EXPECT_FALSE(team.editLastOwnMessage());
}

TEST_F(EditingTest, BlankOrUnchangedEditsSendNothingAndTheDraftFromBeforeComesBack)
{
    const MessagePtr own = ownOnServer();
    auto &s = open();
    openAndLoad(s);
    // The draft is set both in the draft store and in the composer, as it would be after typing.
    // startEditing() then replaces the composer's text, and leaving edit mode has to bring the
    // draft back.
    chat_drafts::set(*state, kServerChat, QStringLiteral("черновик"));
    s.composer().setText(QStringLiteral("черновик"));
    // Both inputs are judged after trimming: "  исходный " equals the message's text, and "   "
    // leaves nothing. Either way saveEditing() ends edit mode without a PUT.
    struct Case {
        const char *name;
        QString typed;
    } cases[] = {{"unchanged", QStringLiteral("  ") + own->content.value_or(QString()) + QStringLiteral(" ")},
                 {"blank", QStringLiteral("   ")}};
    for (const Case &c : cases) {
        s.startEditing(own);
        EXPECT_EQ(s.composer().text(), own->content.value_or(QString())) << c.name;
        s.composer().setText(c.typed);
        runTask(s.saveEditing());
        EXPECT_FALSE(s.editingMessage()) << c.name;
        EXPECT_EQ(s.composer().text(), QStringLiteral("черновик")) << c.name;
    }
    // Recorded requests add up over the test, so this zero is what lets the real change below be
    // checked as exactly one.
    EXPECT_TRUE(edits().empty());

    // A real change: one request, the store takes it, the draft is back.
    s.startEditing(own);
    s.composer().setText(QStringLiteral("исправленный"));
    runTask(s.saveEditing());
    ASSERT_EQ(edits().size(), 1u);
    EXPECT_EQ(readText(edits().front(), {"content"}), QStringLiteral("исправленный"));
    EXPECT_FALSE(s.editingMessage());
    EXPECT_EQ(s.composer().text(), QStringLiteral("черновик"));
    // Looked up again by id, because `own` was fetched before the edit and need not show the new
    // text.
    const MessagePtr after = state->messageStore().byId(own->id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->content, QStringLiteral("исправленный"));
    EXPECT_TRUE(after->isEdited);
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("черновик")) << "editing saves no draft";
}

TEST_F(EditingTest, TypingOnDuringASaveStaysInEditModeAndAStaleSaveChangesNothing)
{
    const MessagePtr own = ownOnServer();
    auto &s = open();
    openAndLoad(s);

    // The user types on while the save runs: edit mode stays, the saved
    // text becomes the base.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "PUT /api/messages/:id"}, {"stallMs", 200}});
    s.startEditing(own);
    s.composer().setText(QStringLiteral("первая правка"));
    bool done = false;
    // The save is started without waiting for it. No events are processed before the next checks,
    // so saveEditing() has to raise its busy state before it first suspends.
    spawnDetached(markDone(s.saveEditing(), done));
    EXPECT_TRUE(s.savingEdit());
    EXPECT_TRUE(s.composerSending()) << "the send button shows busy";
    // The composer now differs from the text on its way to the server. When the answer arrives,
    // closing edit mode would lose " и ещё", so only the base moves on to "первая правка".
    s.composer().setText(QStringLiteral("первая правка и ещё"));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_TRUE(s.editingMessage());
    EXPECT_EQ(s.editingBaseText(), QStringLiteral("первая правка"));
    EXPECT_FALSE(s.composerSending());

    // A save answered after the user left and came back: nothing changes.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "PUT /api/messages/:id"}, {"status", 409}, {"stallMs", 200},
                      {"body", Json{{"success", false}, {"error", "Сервер занят"}}}});
    done = false;
    // The composer still holds "первая правка и ещё" against the base "первая правка", so this
    // save is a real change and does send a request.
    spawnDetached(markDone(s.saveEditing(), done));
    s.cancelEditing();
    // The same message is edited again before the 409 arrives. Its id alone could not tell the two
    // edits apart; the late answer must be matched to the edit that started it.
    s.startEditing(own);
    s.composer().setText(QStringLiteral("третья"));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(snacks.empty()) << "a stale failure says nothing";
    ASSERT_TRUE(s.editingMessage());
    EXPECT_EQ(s.composer().text(), QStringLiteral("третья"));

    // A failure of the current save is shown; the text stays.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "PUT /api/messages/:id"}, {"status", 409},
                      {"body", Json{{"success", false}, {"error", "Сервер занят"}}}});
    runTask(s.saveEditing());
    // One snack in total: the current failure added it, and the stale one before it added none.
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks.back(), QStringLiteral("Сервер занят"));
    EXPECT_TRUE(s.editingMessage());
    EXPECT_EQ(s.composer().text(), QStringLiteral("третья"));
}

TEST_F(EditingTest, AForwardOfThreeFailingAtTheSecondKeepsTwoAndClearsTheComment)
{
    const QStringList ids = post(3);
    runTask(state->messages().loadChatHistory(kServerChat, true));
    std::vector<MessagePtr> draft;
    // The draft follows the order of `ids`, and the checks below rely on it to know which message
    // went first.
    for (const QString &id : ids)
        draft.push_back(state->messageStore().byId(id));
    ASSERT_EQ(draft.size(), 3u);
    ChatDetailScreenParams params{.chatId = kTeamChat, .title = QStringLiteral("Группа")};
    params.forwardMessages = draft;
    params.forwardComment = QStringLiteral("смотри");
    auto &s = open(params);
    openAndLoad(s);
    // `skip` lets the first POST through, the second gets the 400, and the sends after that
    // succeed again, so the fault is spent on one request.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/messages"}, {"status", 400}, {"skip", 1},
                      {"body", Json{{"success", false}, {"error", "Нельзя"}}}});
    runTask(s.sendComposer());
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks.front(), QStringLiteral("Переслано 1. Нельзя"));
    // The refused message and the one not yet tried stay, in order: ids[1], then ids[2]. The
    // accepted ids[0] is gone, so a retry does not forward it twice.
    ASSERT_EQ(s.forwardDraft().size(), 2u);
    EXPECT_EQ(s.forwardDraft().front()->id, ids[1]);
    EXPECT_TRUE(s.composer().text().isEmpty()) << "the comment went with the first";
    EXPECT_TRUE(s.forwardSession());
    // The refused request is recorded too: one accepted and one refused make two, and the third
    // message was not attempted after the failure.
    ASSERT_EQ(sends().size(), 2u);
    EXPECT_EQ(readText(sends()[0], {"content"}), QStringLiteral("смотри"));
    EXPECT_EQ(readText(sends()[0], {"forwardedFrom"}), kBoris);
    EXPECT_EQ(readText(sends()[0], {"forwardedSourceMessageId"}), ids[0]);

    // The next send forwards the other two with what is typed by then.
    s.composer().setText(QStringLiteral("и это"));
    runTask(s.sendComposer());
    // Two requests from the first attempt plus two from this one.
    ASSERT_EQ(sends().size(), 4u);
    EXPECT_EQ(readText(sends()[2], {"content"}), QStringLiteral("и это"));
    EXPECT_EQ(readText(sends()[2], {"forwardedSourceMessageId"}), ids[1]);
    // The comment travels with the first message of a send; the following one goes with empty
    // content.
    EXPECT_EQ(readText(sends()[3], {"content"}), QString());
    EXPECT_TRUE(s.forwardDraft().empty());
    EXPECT_FALSE(s.forwardSession()) << "the draft closed by itself";
    EXPECT_EQ(snacks.size(), 1u);
}

TEST_F(EditingTest, AForwardCommentOfAThousandCharactersGoesOneMoreDoesNot)
{
    const QStringList ids = post(1);
    runTask(state->messages().loadChatHistory(kServerChat, true));
    // The refused length comes first, while no request has been recorded. In the other order the
    // check for no sends could not hold.
    for (const int length : {1001, 1000}) {
        ChatDetailScreenParams params{.chatId = kTeamChat, .title = QStringLiteral("Группа")};
        params.forwardMessages = {state->messageStore().byId(ids.front())};
        // Each letter is one UTF-16 unit but two bytes in UTF-8, so 1000 of them make 2000 bytes;
        // a limit counted in bytes would refuse the allowed length.
        params.forwardComment = QString(length, QChar(u'к'));
        screen.reset();
        auto &s = open(params);
        runTask(s.sendForwardDraft());
        if (length == 1001) {
            EXPECT_EQ(snacks.back(), QStringLiteral("Комментарий к пересылке не может быть длиннее 1000 символов"));
            EXPECT_TRUE(sends().empty());
            // A refusal keeps the draft, so the user can shorten the comment and send again.
            EXPECT_EQ(s.forwardDraft().size(), 1u);
        } else {
            ASSERT_EQ(sends().size(), 1u);
            EXPECT_EQ(readText(sends().front(), {"content"}).size(), 1000);
            EXPECT_TRUE(s.forwardDraft().empty());
        }
    }
}

TEST_F(EditingTest, ASecondTapOnTheBotStartWhileItRunsDoesNothing)
{
    auto &s = open();
    openAndLoad(s);
    // The stall keeps the first start running when the second tap comes; with a quick answer the
    // two might not overlap.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/messages"}, {"stallMs", 200}});
    bool first = false;
    bool second = false;
    spawnDetached(markDone(s.startBot(), first));
    EXPECT_TRUE(s.startingBot());
    spawnDetached(markDone(s.startBot(), second));
    // Waiting for both tasks matters: a second request sent late would otherwise be missed by the
    // count below.
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(readText(sends().front(), {"content"}), QStringLiteral("/start"));
    EXPECT_TRUE(s.botStarted());
    EXPECT_FALSE(s.startingBot());
}

TEST_F(EditingTest, RepliesShowTheirBannerTextsAndAreClearedByTheSend)
{
    auto &s = open();
    openAndLoad(s);
    Json target = messageMap(QStringLiteral("r1"), kServerChat, kBoris, 0, "вопрос");
    target["sender"]["username"] = "boris";
    s.startReply(target);
    EXPECT_EQ(s.replyTitle(), QStringLiteral("В ответ boris"));
    EXPECT_EQ(s.replyPreview(), QStringLiteral("вопрос"));
    // A selected fragment takes precedence over the message's full text in the preview.
    target["localReplyFragment"] = "фрагмент";
    s.startReply(target);
    EXPECT_EQ(s.replyPreview(), QStringLiteral("фрагмент"));
    s.clearReply();
    // After clearing, the title is absent, not an empty string.
    EXPECT_FALSE(s.replyTitle());
}

// A reply to a selected fragment quotes at most 512 characters of it,
// counted by code point: an emoji is never cut in half.
TEST_F(EditingTest, FragmentRepliesQuoteAtMost512CodePoints)
{
    auto &s = open();
    openAndLoad(s);
    const Json target = messageMap(QStringLiteral("r1"), kServerChat, kBoris, 0, "вопрос");
    s.setTextSelectMessageId(QStringLiteral("r1"));
    s.replyWithFragment(target, QStringLiteral("короткий"));
    // Taking the fragment also ends text selection on that message.
    EXPECT_FALSE(s.textSelectMessageId());
    EXPECT_EQ(s.replyPreview(), QStringLiteral("короткий"));
    // 511 letters and two emoji are 513 code points but 515 UTF-16 units. The quote keeps 511
    // letters and one emoji, which is 512 code points in 513 units; cutting at 512 units would
    // split that emoji's surrogate pair.
    QString longText = QString(511, QLatin1Char('a')) + QStringLiteral("😀😀");
    s.replyWithFragment(target, longText);
    ASSERT_TRUE(s.replyTo());
    const QString kept = readText(*s.replyTo(), {"localReplyFragment"});
    EXPECT_EQ(kept.toUcs4().size(), 512);
    EXPECT_TRUE(kept.endsWith(QStringLiteral("a😀")));
    // The fragment is added to the reply target, which keeps its own id.
    EXPECT_EQ(readText(*s.replyTo(), {"_id"}), QStringLiteral("r1"));
}

} // namespace velmina::testing

namespace velmina::testing {

// A given name decides alone: "notes.txt" stays a file although its URL ends in .mp4. Without a
// name the URL's extension is used, with the query or fragment cut off and case ignored, so
// "clip.MP4?sig=1" is a video. "/uploads/mp4" has no dot, hence no extension, and falls back to
// "file".
TEST(EditedMediaType, FromTheNameElseTheUrl)
{
    struct Case {
        std::optional<QString> name;
        QString url;
        const char *type;
    } cases[] = {
        {std::nullopt, QStringLiteral("https://x.test/media/clip.MP4?sig=1"), "video"},
        {std::nullopt, QStringLiteral("/uploads/a.webm#t=3"), "video"},
        {QStringLiteral("photo.JPG"), QStringLiteral("/uploads/blob"), "image"},
        {QStringLiteral("notes.txt"), QStringLiteral("/uploads/clip.mp4"), "file"},
        {QStringLiteral("voice.m4a"), QStringLiteral("/u"), "audio"},
        {std::nullopt, QStringLiteral("/uploads/mp4"), "file"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaSendState::replacedFileType(c.name.value_or(QString()), c.url), QString::fromLatin1(c.type)) << c.url.toStdString();
}

TEST_F(EditingTest, AForwardOfAForwardNamesTheFirstAuthorAndTextAndSystemMessagesStay)
{
    Json source = messageMap(QStringLiteral("6650a1f0c0ffee00000f0001"), kServerChat, kBoris, 0, "пересказ");
    source["forwardedFrom"] = Json{{"_id", kAnna.toStdString()}, {"username", "anna"}};
    source["forwardedContent"] = "первоисточник";
    // A view duration of zero, even given as text, does not stop the forward.
    source["viewDuration"] = "0";
    // forwardMessage() returns no value on success and the text to show on refusal.
    EXPECT_EQ(runTask(state->media().forwardMessage(QStringLiteral("  "), source, kTeamChat)), std::nullopt);
    ASSERT_EQ(sends().size(), 1u);
    const Json sent = sends().front();
    EXPECT_EQ(readText(sent, {"forwardedFrom"}), kAnna);
    EXPECT_EQ(readText(sent, {"forwardedContent"}), QStringLiteral("первоисточник"));
    EXPECT_EQ(readText(sent, {"content"}), QString()) << "a blank comment goes as empty content";
    // Author and text come from the first message in the chain, but the source id is that of the
    // message actually forwarded.
    EXPECT_EQ(readText(sent, {"forwardedSourceMessageId"}), QStringLiteral("6650a1f0c0ffee00000f0001"));

    Json system = messageMap(QStringLiteral("s1"), kServerChat, kBoris, 0);
    // The type is recognised despite the spaces and the capital letter.
    system["type"] = " System ";
    EXPECT_EQ(runTask(state->media().forwardMessage(QString(), system, kTeamChat)),
              QStringLiteral("Системные сообщения нельзя пересылать"));
    // Still one: the refusal comes before any request is made.
    EXPECT_EQ(sends().size(), 1u);
}

} // namespace velmina::testing
