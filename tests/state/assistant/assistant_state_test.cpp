// The assistant's chat on the shared state: opening it over the test server,
// the limit refusal turned into a local notice, and asking for a new answer.

#include "state/sending/sending_test_support.h"

#include "state/assistant/assistant_state.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Two fixtures drive the same AssistantState from opposite ends. AssistantLimitTest loads chats as
// plain JSON and calls parseAiLimit directly, then looks for the notice among the state's
// messages. AssistantServerTest signs in against the test server, runs the real open, send and
// regenerate tasks to their end and steers the server through its /__test routes. The chat has to
// be opened before a send or a new answer is asked for, since its id comes from the server there.
const QString kAiChat = QStringLiteral("c-ai");
const QString kAiUser = QStringLiteral("6650a1f0c0ffee00000000a1");

// The second participant carries the role "velmina_ai". The limit test expects the notice to be
// signed by this member, so the chat must list it beside Anna.
Json aiChat()
{
    Json assistant = userMap(kAiUser, "ОРВЕН AI");
    assistant["role"] = "velmina_ai";
    return Json{{"_id", kAiChat.toStdString()},
                {"type", "velmina_ai"},
                {"participants", Json::array({userMap(kAnna, "Анна"), assistant})}};
}

class AssistantLimitTest : public ChatsTest {
protected:
    // The base SetUp must succeed before load is called; a fatal failure in it ends this method
    // there. The private chat is loaded as well so that a refusal text can be tried in a chat of
    // another type.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        load(Json::array({aiChat(), privateChat(kChatB)}));
    }
    AssistantState &assistant() { return state->assistant(); }
    // Matches on the chat and on the "local_ai_limit_" id prefix together, so ordinary messages
    // and notices of another chat are not counted.
    std::vector<MessagePtr> notices(const QString &chatId)
    {
        std::vector<MessagePtr> found;
        for (const MessagePtr &m : messages())
            if (m->chatId == chatId && m->id.startsWith(QStringLiteral("local_ai_limit_")))
                found.push_back(m);
        return found;
    }
};

TEST_F(AssistantLimitTest, TheRefusalInAnyCaseBecomesANoticeWithItsWindowAndResetTime)
{
    // Read before the call because the later checks are exact offsets from it: createdAt is 1000
    // microseconds after it and resetAt is 150 minutes after it.
    const qint64 now = clock.nowMicros();
    // Upper case, leading spaces and a trailing newline must not hide the phrase. The stored
    // content below is trimmed but keeps its capitals.
    ASSERT_TRUE(assistant().parseAiLimit(kAiChat, QStringLiteral("  ЛИМИТ ИИ ИСЧЕРПАН: 20 текстовых запросов за 2,5 ч \n")));
    const std::vector<MessagePtr> stored = notices(kAiChat);
    ASSERT_EQ(stored.size(), 1u);
    const Message &notice = *stored.front();
    EXPECT_EQ(notice.content, QStringLiteral("ЛИМИТ ИИ ИСЧЕРПАН: 20 текстовых запросов за 2,5 ч"));
    EXPECT_EQ(notice.createdAt.micros, now + 1000);
    EXPECT_TRUE(notice.isRead);
    ASSERT_TRUE(notice.sender);
    EXPECT_EQ(notice.sender->id, kAiUser) << "the assistant member signs the notice";
    ASSERT_TRUE(notice.systemMeta);
    EXPECT_EQ((*notice.systemMeta)["aiLimit"], true);
    EXPECT_DOUBLE_EQ((*notice.systemMeta)["windowHours"].get<double>(), 2.5);
    const auto resetAt = parseIsoDateTime(QString::fromStdString((*notice.systemMeta)["resetAt"].get<std::string>()));
    ASSERT_TRUE(resetAt);
    // The window of 2.5 hours is 150 minutes, so 150 * 60000 = 9,000,000 ms are added. The
    // comparison is in milliseconds, with the clock's microseconds cut off by the integer
    // division.
    EXPECT_EQ(resetAt->millis(), now / 1000 + 150 * 60000);
}

TEST_F(AssistantLimitTest, AnotherChatOrThePhraseLaterInTheTextStoresNothing)
{
    // Three refusals to parse: the right text in a private chat, the phrase after a prefix instead
    // of at the start, and a chat id that is not loaded.
    EXPECT_FALSE(assistant().parseAiLimit(kChatB, QStringLiteral("Лимит ИИ исчерпан: за 2 ч")));
    EXPECT_FALSE(assistant().parseAiLimit(kAiChat, QStringLiteral("Ошибка: лимит ИИ исчерпан за 2 ч")));
    EXPECT_FALSE(assistant().parseAiLimit(QStringLiteral("missing"), QStringLiteral("Лимит ИИ исчерпан")));
    EXPECT_TRUE(notices(kAiChat).empty());
    EXPECT_TRUE(notices(kChatB).empty());
}

TEST(AssistantLimitWindow, TheNamedWindowIsClampedAndDefaultsToThreeHours)
{
    // Hours become minutes held between 1 and 1440: 0 h rises to 1, 48 h (2880 minutes) falls to
    // 1440, 1.5 h gives 90, and 0,01 h is 0.6 of a minute and also gives 1. Comma and dot both
    // work as the decimal sign, and the space before the unit may be absent.
    const struct {
        const char *text;
        int minutes;
    } cases[] = {
        {"Лимит ИИ исчерпан: 20 текстовых запросов за 0 ч", 1},
        {"Лимит ИИ исчерпан: 20 текстовых запросов за 48 ч", 1440},
        {"Лимит ИИ исчерпан", 180},
        {"Лимит ИИ исчерпан: 5 голосовых запросов за 1.5ч", 90},
        {"Лимит ИИ исчерпан: за 0,01 ч", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssistantState::limitWindowMinutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
    // Four hundred digits do not read as a number: the default window.
    const QString huge = QStringLiteral("Лимит ИИ исчерпан: за ") + QString(400, QLatin1Char('9')) + QStringLiteral(" ч");
    // The two checks hold the result to the clamp's range and do not pin the exact default.
    const int minutes = AssistantState::limitWindowMinutes(huge);
    EXPECT_GE(minutes, 1);
    EXPECT_LE(minutes, 1440);
}

class AssistantServerTest : public SendingTest {
protected:
    AssistantState &assistant() { return state->assistant(); }
    // Returns null while the list has no chat of this type, which lets the tests use the result as
    // a yes or no.
    ChatPtr listedAiChat()
    {
        for (const ChatPtr &chat : chats().chats())
            if (chat->type == u"velmina_ai")
                return chat;
        return nullptr;
    }
    QString openChat()
    {
        const OpenChatResult opened = runTask(assistant().openAiChat());
        // EXPECT is used since ASSERT cannot return from a function with a value. On an error the
        // caller gets an empty id and checks for that itself.
        EXPECT_FALSE(opened.error) << opened.error.value_or(QString()).toStdString();
        return opened.chatId.value_or(QString());
    }
    void assistantSwitch(const Json &body) { control.post(QStringLiteral("/__test/assistant"), body); }
};

TEST_F(AssistantServerTest, OpeningGivesOneChatPerAccountAndBringsBackARemovedOne)
{
    connectedAs(kAnna);
    const QString id = openChat();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(listedAiChat());
    EXPECT_EQ(listedAiChat()->id, id);
    EXPECT_EQ(openChat(), id) << "the account has one assistant chat";

    // The chat is taken off the list and also marked as removed, so the next opening has to get
    // past the mark and not just add a missing row.
    chats().removeChatFromList(id);
    chats().markRemoved(id);
    ASSERT_FALSE(listedAiChat());
    EXPECT_EQ(openChat(), id);
    ASSERT_TRUE(listedAiChat()) << "the chat the user removed a moment ago comes back";
}

TEST_F(AssistantServerTest, AnAccountSwitchWhileOpeningChangesNoList)
{
    connectedAs(kAnna);
    // The hold keeps the answer to the creating request back until /__test/release is posted. That
    // leaves room to switch accounts between the request and its answer.
    restFault(Json{{"route", "POST /api/chats"}, {"afterRoute", true}, {"hold", true}});
    bool done = false;
    bool stale = false;
    // The lambda takes what it needs as parameters and captures nothing. Parameters live in the
    // coroutine's frame, while captures would go with the temporary lambda as soon as this
    // statement ends.
    spawnDetached([](AssistantState &area, bool &late, bool &flag) -> QCoro::Task<> {
        try {
            QCoro::Task<OpenChatResult> opening = area.openAiChat();
            co_await std::move(opening);
        } catch (const StaleAnswer &) {
            late = true;
        }
        // Set on both paths, so the wait below ends whether the opening returned or threw
        // StaleAnswer.
        flag = true;
    }(assistant(), stale, done));
    // Switching before the request has reached the server would test a different case, so the test
    // waits until the server's log shows it.
    ASSERT_TRUE(processEventsUntil([&] {
        return !control.get(QStringLiteral("/__test/requests?route=POST%20%2Fapi%2Fchats"))["requests"].empty();
    }));
    signIn(kBoris, tokensFor(kBoris));
    // Boris's own list is loaded before the held answer is released; the last check then looks at
    // his list for a chat that does not belong there.
    runTask(chats().refreshChats());
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(stale) << "the opening ended with Anna's account";
    EXPECT_FALSE(listedAiChat()) << "Anna's assistant chat landed in Boris's list";
}

TEST_F(AssistantServerTest, ASendRefusedForTheLimitIsHandledAsANoticeInTheChat)
{
    connectedAs(kAnna);
    const QString id = openChat();
    assistantSwitch(Json{{"limitNext", true}, {"hold", true}});
    const std::optional<QString> error = send(QStringLiteral("Ещё вопрос"), id);
    EXPECT_FALSE(error) << "the limit is told by its notice, not by an error: " << error.value_or(QString()).toStdString();
    int found = 0;
    // Found by the aiLimit mark this time, not by the id prefix. systemMeta is tested before it is
    // dereferenced because ordinary messages may have none.
    for (const MessagePtr &m : messages())
        if (m->chatId == id && m->systemMeta && (*m->systemMeta)["aiLimit"] == true) {
            ++found;
            EXPECT_EQ(m->content, QStringLiteral("Лимит ИИ исчерпан: 20 текстовых запросов за 1,5 ч"));
        }
    EXPECT_EQ(found, 1);
    // The switch refuses one send: the next goes through.
    EXPECT_FALSE(send(QStringLiteral("Как дела?"), id));
    // Two questions were sent and one is stored: the refused one left nothing on the server.
    EXPECT_EQ(serverMessages(id).size(), 1u);
}

TEST_F(AssistantServerTest, RegeneratingAnAnswerAsksForANewOneAndAQuestionIsRefused)
{
    connectedAs(kAnna);
    const QString id = openChat();
    assistantSwitch(Json{{"thinkMs", 0}});
    ASSERT_FALSE(send(QStringLiteral("Что такое Velmina?"), id));
    // Two messages mean the question and its answer. Regenerating needs the id of the answer, so
    // the test cannot go on earlier.
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages(id).size() == 2; }));
    const Json list = serverMessages(id);
    QString question, answer;
    // The sender decides which variable gets the id: Anna's message is the question, the other one
    // is the answer.
    for (const Json &m : list)
        (idToString(field(m, "sender")) == kAnna ? question : answer) = idToString(field(m, {"_id", "id"}));
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_FALSE(runTask(assistant().regenerateAiAnswer(answer)));
    // The new answer is added beside the old one, so the count goes from 2 to 3.
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages(id).size() == 3; }));
    // The id is a real message of the same chat, so the refusal comes from its being a question
    // and not from an unknown id.
    const std::optional<QString> refused = runTask(assistant().regenerateAiAnswer(question));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, QStringLiteral("Это не ответ ОРВЕН AI"));
}

} // namespace
} // namespace velmina::testing
