// The attach menu's choices by chat, and its poll, checklist and location
// flows over the test server: the poll's checks and the map sent, a sheet
// answered after an account switch, the reply a location answers.

#include "chat_screen_test_support.h"

#include "state/sending/sending_state.h"
#include "utils/completion.h"

namespace velmina::testing {
namespace {

// Opens chat screens whose poll, checklist and location pickers all wait on one shared `answer`. A
// test starts a flow, waits for `sheetsOpened` to rise, changes what it likes and then completes
// the answer.
class ChatAttachTest : public ChatScreenTest {
protected:
    // A sheet or page whose answer waits until the test gives it.
    std::shared_ptr<Completion<std::optional<Json>>> answer = std::make_shared<Completion<std::optional<Json>>>();
    // Counts across all three pickers and all screens of a test; it drops back only where a test
    // resets it.
    int sheetsOpened = 0;
    bool pasteAsked = false;

    // Each call replaces the fixture's only screen, so a reference from an earlier call is dead
    // afterwards.
    ChatDetailScreenState &openAttachScreen(const QString &chatId)
    {
        // Takes its own hold on the completion before waiting. A test may then put a new one into
        // `answer` for the next sheet without destroying the one that this flow is still waiting
        // on.
        auto held = [this]() -> QCoro::Task<std::optional<Json>> {
            ++sheetsOpened;
            const auto gate = answer;
            auto waiting = gate->wait();
            co_return co_await std::move(waiting);
        };
        screen = std::make_unique<ChatDetailScreenState>(
            ChatDetailScreenParams{.chatId = chatId, .title = QStringLiteral("Чат")},
            ChatDetailScreenDeps{.state = *state,
                                 .history = {.viewport = viewport, .scrollMemory = memory},
                                 .options = &chatOptions,
                                 .attachments = {.openPollSheet =
                                                     [this, held](bool paste) {
                                                         pasteAsked = paste;
                                                         return held();
                                                     },
                                                 .openChecklistSheet = held,
                                                 .openLocationPicker = held}});
        // The screen is also the context object, so the connection ends with it, while the
        // collected texts stay across screens. That is why tests look at the last one.
        QObject::connect(screen.get(), &ChatDetailScreenState::snackRequested, screen.get(),
                [this](const ChatSnack &snack) { snacks << snack.text; });
        return *screen;
    }
    // Makes the group on the server and then refreshes, so that the state has heard of the chat
    // before a screen opens on it.
    QString groupChat()
    {
        const QString id = serverChat(Json{{"type", "group"},
                                           {"name", "Группа"},
                                           {"participants", Json::array({toStd(kAnna), toStd(kBoris)})}});
        runTask(chats().refreshChats());
        return id;
    }
    // The messages of a type this device holds for the chat.
    std::vector<MessagePtr> sentOfType(const QString &chatId, const QString &type)
    {
        // Stays empty when the state holds no messages for the chat, so callers can test for
        // "nothing sent" without a special case.
        std::vector<MessagePtr> found;
        const auto shown = chatMessagesOf(*state, chatId);
        for (const MessagePtr &m : shown ? *shown : std::vector<MessagePtr>{})
            if (m->type == type)
                found.push_back(m);
        return found;
    }
    QStringList snacks;
};

TEST_F(ChatAttachTest, TheMenuOffersAPollInGroupsAndAChecklistInPrivateChats)
{
    // Made before the group on purpose: groupChat() refreshes the list at its end, and that one
    // refresh brings in both chats.
    const QString bot = serverChat(Json{{"type", "bot"}, {"participants", Json::array({toStd(kAnna), toStd(kBoris)})}});
    const QString group = groupChat();
    const QStringList common{QStringLiteral("file"), QStringLiteral("photo"), QStringLiteral("video"),
                             QStringLiteral("camera"), QStringLiteral("location")};
    // Lists are compared in order, so the chat's own choice has to come after the common ones. A
    // bot chat gets neither a poll nor a checklist.
    const std::vector<std::pair<QString, QStringList>> cases{
        {kServerChat, common + QStringList{QStringLiteral("checklist")}},
        {group, common + QStringList{QStringLiteral("poll")}},
        {bot, common}};
    for (const auto &[chat, choices] : cases) {
        auto &s = openAttachScreen(chat);
        EXPECT_EQ(s.attachMenuChoices(), choices) << chat.toStdString();
    }
}

TEST_F(ChatAttachTest, APollIsCheckedThenSentTrimmed)
{
    const QString group = groupChat();
    auto &s = openAttachScreen(group);
    openAndLoad(s);
    struct Case {
        Json poll;
        std::optional<QString> error;
    };
    // Three ways to fall short: a question of spaces only, one option left out of three once the
    // blank ones are dropped, and options given as a string instead of an array.
    const std::vector<Case> refused{
        {Json{{"question", "   "}, {"options", Json::array({"a", "b"})}}, QStringLiteral("Введите вопрос и минимум 2 варианта")},
        {Json{{"question", "Q"}, {"options", Json::array({"a", " ", ""})}}, QStringLiteral("Введите вопрос и минимум 2 варианта")},
        {Json{{"question", "Q"}, {"options", "a, b"}}, QStringLiteral("Введите вопрос и минимум 2 варианта")},
    };
    // sendPoll hands back the text of its refusal, or nothing when the poll was accepted. Each
    // attempt takes a snapshot of its own.
    for (const Case &c : refused)
        EXPECT_EQ(runTask(s.sendPoll(s.takeSendSnapshot(), c.poll)), c.error);
    EXPECT_TRUE(sentOfType(group, QStringLiteral("poll")).empty());

    // Untidy but sendable. The question becomes "Куда?" and the options "A" and "B", which still
    // makes two. The string "true" is not a boolean and counts as false, and an expiry that is not
    // a date is left out without stopping the poll.
    const Json garbled{{"question", " Куда? "},
                       {"options", Json::array({" A ", "", "B "})},
                       {"anonymous", "true"},
                       {"multipleChoice", true},
                       {"expiresAt", "завтра"}};
    EXPECT_EQ(runTask(s.sendPoll(s.takeSendSnapshot(), garbled)), std::nullopt);
    // The expiry is trimmed and written back with milliseconds: " 2030-01-01T10:00:00Z " becomes
    // "2030-01-01T10:00:00.000Z".
    const Json timed{{"question", "Когда?"}, {"options", Json::array({"x", "y"})}, {"expiresAt", " 2030-01-01T10:00:00Z "}};
    EXPECT_EQ(runTask(s.sendPoll(s.takeSendSnapshot(), timed)), std::nullopt);
    auto polls = sentOfType(group, QStringLiteral("poll"));
    ASSERT_EQ(polls.size(), 2u);
    // The order in which the device holds the two polls is not relied on; the question tells them
    // apart.
    if ((*polls[0]->poll)["question"] != "Куда?")
        std::swap(polls[0], polls[1]);
    const Json &first = *polls[0]->poll;
    EXPECT_EQ(first["question"], "Куда?");
    // A plain string in the input becomes an object with a "text" in the message.
    EXPECT_EQ(first["options"][0]["text"], "A");
    EXPECT_EQ(first["options"][1]["text"], "B");
    EXPECT_EQ(first["options"].size(), 2u);
    EXPECT_EQ(first["anonymous"], false) << "only the boolean true counts";
    EXPECT_EQ(first["multipleChoice"], true);
    EXPECT_FALSE(first.contains("expiresAt"));
    EXPECT_EQ((*polls[1]->poll)["expiresAt"], "2030-01-01T10:00:00.000Z");

    // Not a group: refused before anything is sent.
    auto &privateScreen = openAttachScreen(kServerChat);
    // The poll is the one that the group has just accepted, so only the kind of chat can be the
    // reason for this refusal.
    EXPECT_EQ(runTask(privateScreen.sendPoll(privateScreen.takeSendSnapshot(), timed)),
              QStringLiteral("В этом чате нельзя отправить опрос"));
    // This path stops before the sheet and speaks through a snack with its own wording. The task
    // can finish here because no sheet was opened; `answer` is never completed in this test.
    runTask(privateScreen.openPollCreator());
    EXPECT_EQ(snacks.back(), QStringLiteral("Опросы доступны только в группах и каналах"));
    EXPECT_EQ(sheetsOpened, 0);
}

// A sheet answered after the user switched account sends nothing into the
// chat it was opened in, for each flow.
TEST_F(ChatAttachTest, ASheetAnsweredAfterAnAccountSwitchSendsNothing)
{
    const QString group = groupChat();
    struct Case {
        QString chat;
        QString type;
        Json answer;
        std::function<QCoro::Task<>(ChatDetailScreenState &)> open;
    };
    // Every answer is one its flow could send: a poll with two options, a checklist with an item,
    // a location with numeric coordinates. Nothing in the content explains why it stays unsent.
    const std::vector<Case> cases{
        {group, QStringLiteral("poll"), Json{{"question", "Q"}, {"options", Json::array({"a", "b"})}},
         [](ChatDetailScreenState &s) { return s.openPollCreator(); }},
        {kServerChat, QStringLiteral("checklist"), Json{{"title", ""}, {"items", Json::array({"Хлеб"})}},
         [](ChatDetailScreenState &s) { return s.openChecklistCreator(); }},
        {kServerChat, QStringLiteral("location"), Json{{"lat", 55.7558}, {"lng", 37.6173}, {"address", "Моё местоположение"}},
         [](ChatDetailScreenState &s) { return s.openLocationPicker(); }},
    };
    for (const Case &c : cases) {
        // The previous round ended signed in as the other user, so each one starts by going back
        // and loading this account's chats again.
        signIn(kAnna, tokensFor(kAnna));
        runTask(chats().refreshChats());
        // A completed answer cannot serve twice: the next sheet would be answered at once, before
        // the switch.
        answer = std::make_shared<Completion<std::optional<Json>>>();
        auto &s = openAttachScreen(c.chat);
        // Shared with the detached task, which may still be alive if a failed assertion leaves the
        // test early.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes what it needs as parameters. The closure is gone
        // at the end of this statement, whereas parameters live in the coroutine's frame until it
        // finishes.
        spawnDetached([](QCoro::Task<> flow, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            co_await std::move(flow);
            *finished = true;
        }(c.open(s), done));
        // The switch has to fall between the opening of the sheet and its answer; signing in
        // earlier would test another case.
        ASSERT_TRUE(processEventsUntil([&] { return sheetsOpened > 0; }));
        signIn(kBoris, tokensFor(kBoris));
        answer->complete(c.answer);
        // Only a finished flow gives the zero counts below a meaning; before that, nothing sent
        // could just mean not yet.
        ASSERT_TRUE(processEventsUntil([&] { return *done; }));
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0) << c.type.toStdString();
        EXPECT_TRUE(sentOfType(c.chat, c.type).empty()) << c.type.toStdString();
        EXPECT_TRUE(snacks.isEmpty());
        // Otherwise the next round's wait would pass on this round's sheet.
        sheetsOpened = 0;
    }
}

TEST_F(ChatAttachTest, AChecklistGoesToThePrivateChatWithItsTitle)
{
    auto &s = openAttachScreen(kServerChat);
    openAndLoad(s);
    EXPECT_FALSE(pasteAsked);
    // Detached, because waiting for the flow here would block on an answer that is given two steps
    // later.
    spawnDetached(s.openChecklistCreator());
    ASSERT_TRUE(processEventsUntil([&] { return sheetsOpened == 1; }));
    // An empty title is replaced by "Список", and items are trimmed like poll options.
    answer->complete(Json{{"title", ""}, {"items", Json::array({" Хлеб ", "Молоко"})}});
    ASSERT_TRUE(processEventsUntil([&] { return !sentOfType(kServerChat, QStringLiteral("checklist")).empty(); }));
    const Json &list = *sentOfType(kServerChat, QStringLiteral("checklist")).front()->checklist;
    EXPECT_EQ(list["title"], "Список");
    EXPECT_EQ(list["items"][0]["text"], "Хлеб");
    // In a group the sheet never opens.
    answer = std::make_shared<Completion<std::optional<Json>>>();
    // This replaces the private chat's screen, so `s` must not be used from here on.
    auto &group = openAttachScreen(groupChat());
    // Runs to its end although the new answer is never given, which it could not do if the sheet
    // had opened.
    runTask(group.openChecklistCreator());
    EXPECT_EQ(snacks.back(), QStringLiteral("Списки доступны только в личных чатах"));
}

TEST_F(ChatAttachTest, ALocationClearsTheReplyEvenWhenItsSendFails)
{
    auto &s = openAttachScreen(kServerChat);
    openAndLoad(s);
    // An incomplete answer sends nothing and keeps the reply.
    s.setReplyTo(Json{{"_id", "m-reply"}, {"content", "вопрос"}});
    spawnDetached(s.openLocationPicker());
    ASSERT_TRUE(processEventsUntil([&] { return sheetsOpened == 1; }));
    // The latitude is a string, not a number, and that alone makes the answer incomplete.
    answer->complete(Json{{"lat", "55.7"}, {"lng", 37.6}, {"address", "Моё местоположение"}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.replyTo());
    EXPECT_TRUE(sentOfType(kServerChat, QStringLiteral("location")).empty());

    // Every send path refuses now; the reply goes all the same.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/messages"}, {"status", 500}});
    // The first completion is already used up; the second picker needs one that still waits.
    answer = std::make_shared<Completion<std::optional<Json>>>();
    auto done = std::make_shared<bool>(false);
    spawnDetached([](QCoro::Task<> flow, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await std::move(flow);
        *finished = true;
    }(s.openLocationPicker(), done));
    // The count was not reset after the incomplete answer, so the second picker brings it to two.
    ASSERT_TRUE(processEventsUntil([&] { return sheetsOpened == 2; }));
    answer->complete(Json{{"lat", 55.7558}, {"lng", 37.6173}, {"address", "Моё местоположение"}});
    // The flow ends even though its send failed, and the reply is looked at only then.
    ASSERT_TRUE(processEventsUntil([&] { return *done; }));
    EXPECT_FALSE(s.replyTo());
}

} // namespace
} // namespace velmina::testing
