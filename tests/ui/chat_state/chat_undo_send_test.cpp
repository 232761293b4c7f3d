// The undo window from the chat screen: texts queued instead of sent, and
// failed queued texts put back.

#include "chat_screen_test_support.h"

#include "offline/undo_send_queue.h"
#include "ui/chat/chat_draft_access.h"

namespace velmina::testing {
namespace {

// Sends texts from the chat screen with the undo option on and follows them through the queue on a
// fake clock. A held text becomes a REST request only once the clock passes the window, so a fault
// has to be posted before windowEnds for the send to meet it. When a send fails, the screen puts
// the text back into the composer or the chat's draft and raises a snack. The fixture collects the
// snack texts, and the tests wait on them as the sign that a failure has been handled.
class UndoSendTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // No socket comes up: every send takes REST, where faults apply.
        socketOrigin = QStringLiteral("https://127.0.0.1:9");
        // A fatal assertion in the base set-up returns only from the function it sits in; the
        // wrapper makes this one return as well, so nothing below runs on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        chatOptions.setChatOption(kAnna, ChatOption::undoSend, true);
    }
    ChatDetailScreenState &openComposer()
    {
        auto &s = openScreen();
        s.attach();
        // The lambda writes into the fixture. TearDown destroys the screen while the fixture still
        // lives, so no snack can arrive after the vector is gone.
        QObject::connect(&s, &ChatDetailScreenState::snackRequested,
                         [this](const ChatSnack &snack) { snacks.push_back(snack.text); });
        return s;
    }
    UndoSendQueue &queue() { return *state->undoSendQueue(); }
    int waiting(const QString &chatId = kServerChat) { return queue().itemsFor(kAnna, chatId).size(); }
    void refuseSends()
    {
        // The error text in the body is what the snack has to show, so the tests compare against
        // this exact wording.
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", "POST /api/messages"},
                          {"status", 400},
                          {"body", Json{{"success", false}, {"error", "Сообщение отклонено"}}}});
    }
    // Moves only the fake clock. The request and its answer still need the event loop, which is
    // why callers go on with processEventsUntil.
    void windowEnds() { clock.advance(UndoSendQueue::kWindow); }

    std::vector<QString> snacks;
};

TEST_F(UndoSendTest, ATextWaitsOutItsWindowAndTheSameTextWithinItIsAbsorbed)
{
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("  привет  "));
    runTask(s.send());
    EXPECT_TRUE(s.composer().text().isEmpty());
    ASSERT_EQ(waiting(), 1);
    // The spaces around the text are gone in the queue, so the second send below matches it
    // although it was typed without them.
    EXPECT_EQ(queue().itemsFor(kAnna, kServerChat)[0].text, QStringLiteral("привет"));

    s.composer().setText(QStringLiteral("привет"));
    runTask(s.send());
    EXPECT_EQ(s.composer().text(), QStringLiteral("привет")) << "absorbed: the composer keeps it";
    EXPECT_TRUE(snacks.empty()) << "silently";
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);

    windowEnds();
    // Two sends but a single request: the absorbed one must not go out on its own later.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/messages")) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return waiting() == 0; }));
}

TEST_F(UndoSendTest, AFailedTextComesBackBeforeWhatWasTypedSinceAndAnotherChatsFailureWaits)
{
    const QString replyId = post(1).front();
    auto &s = openComposer();
    refuseSends();
    s.composer().setText(QStringLiteral("первый"));
    s.setReplyTo(messageMap(replyId, kServerChat, kBoris, 0));
    runTask(s.send());
    // The reply leaves the composer together with the queued text, without waiting for the window
    // to end.
    EXPECT_FALSE(s.replyTo());
    s.composer().setText(QStringLiteral("второй"));
    windowEnds();
    ASSERT_TRUE(processEventsUntil([&] { return !snacks.empty(); }));
    EXPECT_EQ(s.composer().text(), QStringLiteral("первый\nвторой"));
    EXPECT_FALSE(s.replyTo()) << "the composer was not blank";
    EXPECT_EQ(snacks, std::vector<QString>{QStringLiteral("Сообщение отклонено")});
    EXPECT_FALSE(queue().lastFailure()) << "consumed";

    // Into a blank composer the reply comes back too.
    s.composer().setText(QString());
    s.setReplyTo(messageMap(replyId, kServerChat, kBoris, 0));
    refuseSends();
    s.composer().setText(QStringLiteral("снова"));
    runTask(s.send());
    windowEnds();
    // The first failure's snack is still in the vector, so the second one brings the count to 2.
    ASSERT_TRUE(processEventsUntil([&] { return snacks.size() == 2; }));
    EXPECT_EQ(s.composer().text(), QStringLiteral("снова"));
    ASSERT_TRUE(s.replyTo());
    EXPECT_EQ(idToString((*s.replyTo())["_id"]), replyId);

    // A failure of another chat is not this screen's.
    s.composer().setText(QStringLiteral("своё"));
    // This item goes straight into the queue with its own send step, which answers with an error
    // text instead of making a request.
    queue().add(UndoSendItem{.id = QStringLiteral("other"),
                             .accountId = kAnna,
                             .chatId = kTeamChat,
                             .text = QStringLiteral("группе"),
                             .parts = {QStringLiteral("группе")}},
                [](UndoSendItem) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("Ошибка"); });
    windowEnds();
    // The failure staying in the queue shows that it did happen and that this screen left it
    // alone; without this wait the checks below could pass too early.
    ASSERT_TRUE(processEventsUntil([&] { return queue().lastFailure().has_value(); }));
    EXPECT_EQ(s.composer().text(), QStringLiteral("своё"));
    EXPECT_EQ(snacks.size(), 2u);
}

TEST_F(UndoSendTest, AFailureWhileEditingKeepsTheTextInTheChatsDraft)
{
    auto &s = openComposer();
    refuseSends();
    s.composer().setText(QStringLiteral("ушло"));
    runTask(s.send());
    // Set after the send, so the draft already holds text when the failed one returns; the result
    // must be both, the failed text first.
    chat_drafts::set(*state, kServerChat, QStringLiteral("до правки"));
    s.setEditingMessage(message(messageMap(QStringLiteral("e1"), kServerChat, kAnna, 0)));
    s.composer().setText(QStringLiteral("правка"));
    windowEnds();
    ASSERT_TRUE(processEventsUntil([&] { return !snacks.empty(); }));
    EXPECT_EQ(s.composer().text(), QStringLiteral("правка")) << "the edit is untouched";
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("ушло\nдо правки"));
    EXPECT_EQ(snacks, std::vector<QString>{QStringLiteral("Сообщение отклонено")});
}

TEST_F(UndoSendTest, TextsOfMoreThanTwoPartsAndAssistantInputsAreNotHeldBack)
{
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("сразу"));
    runTask(s.send(QStringLiteral("voice")));
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 1);

    s.composer().setText(QString(3990, QLatin1Char('b')));
    s.setReplyTo(messageMap(QStringLiteral("ffffffffffffffffffffff01"), kServerChat, kBoris, 0));
    Json reply = *s.replyTo();
    reply["localReplyFragment"] = std::string(100, 'q');
    s.setReplyTo(reply);
    runTask(s.send());
    // The long text is still being prepared when the send task ends, so the file can be checked
    // only after this wait.
    ASSERT_TRUE(processEventsUntil([&] { return !s.preparingLongText(); }));
    EXPECT_EQ(waiting(), 0);
    EXPECT_TRUE(s.pendingLongTextFile());
}

} // namespace
} // namespace velmina::testing
