// The empty chat's greeting as the screen keeps and sends it: chosen once
// per chat with the screen's random source, sent as a text (an emoji) or as
// a sticker, a refusal shown in a snack.

#include "chat_screen_test_support.h"

#include <QtCore/QRandomGenerator>

namespace velmina::testing {
namespace {

const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

// Builds the screen itself instead of using openScreen(), because the random source has to be
// passed in. The screen draws from the fixture's generator through a pointer, so a test can
// compare generator states to see whether a choice was made.
class GreetingTest : public ChatScreenTest {
protected:
    ChatDetailScreenState &openSeeded(const QString &chatId = kServerChat)
    {
        screen = std::make_unique<ChatDetailScreenState>(
            ChatDetailScreenParams{.chatId = chatId, .title = QStringLiteral("Чат")},
            ChatDetailScreenDeps{.state = *state,
                                 .history = {.viewport = viewport, .scrollMemory = memory},
                                 .options = &chatOptions,
                                 .random = &random});
        QObject::connect(screen.get(), &ChatDetailScreenState::snackRequested,
                         [this](const ChatSnack &snack) { snacks.push_back(snack.text); });
        return *screen;
    }
    std::vector<Json> sentMessages() { return bodiesOf(QStringLiteral("POST /api/messages")); }

    // A fixed seed makes the choices the same on every run.
    QRandomGenerator random{20261220};
    std::vector<QString> snacks;
};

TEST_F(GreetingTest, TheSuggestionIsChosenOncePerChatAndARebuildKeepsIt)
{
    // A copy of the generator's state before the screen opens. Running pick() on such a copy
    // repeats the screen's own draw, and equal states afterwards prove that nothing more was
    // drawn, which comparing greetings alone could not: two draws may give the same one.
    const QRandomGenerator before = random;
    auto &s = openSeeded();
    QRandomGenerator expected = before;
    EXPECT_EQ(s.emptyChatGreeting(), EmptyChatGreetingSuggestion::pick(expected));
    ASSERT_EQ(random, expected) << "one choice when the screen opens";

    const EmptyChatGreetingSuggestion first = s.emptyChatGreeting();
    openAndLoad(s);
    // Toggled twice, so the panel ends as it began while the screen goes through two changes.
    s.panels().toggleStickerPanel();
    s.panels().toggleStickerPanel();
    state->notifyChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.emptyChatGreeting(), first);
    EXPECT_EQ(random, expected) << "rebuilds choose nothing";

    const QString other = serverChat(Json{{"type", "private"},
                                          {"participants", Json::array({kAnna.toStdString(), kDmitry.toStdString()})}});
    s.setParams({.chatId = other, .title = QStringLiteral("Дмитрий")});
    // pick() advances `expected` by one choice here, which the next check relies on.
    EXPECT_EQ(s.emptyChatGreeting(), EmptyChatGreetingSuggestion::pick(expected));
    EXPECT_EQ(random, expected) << "another chat chooses again";
    s.setParams({.chatId = other, .title = QStringLiteral("Дмитрий Иванов")});
    EXPECT_EQ(random, expected) << "the same chat with another title does not";
}

TEST_F(GreetingTest, AnEmojiGoesAsTextAndTheListGoesToItsNewestEnd)
{
    auto &s = openSeeded();
    openAndLoad(s);
    // Layouts run first so that moves left over from opening the chat happen before the recordings
    // are cleared.
    for (int i = 0; i < 4; ++i)
        viewport.layout();
    // The user has scrolled up, away from the newest end (offset 0).
    viewport.at = 1000;
    viewport.animations.clear();
    viewport.jumps.clear();
    runTask(s.sendGreeting({.sticker = QStringLiteral("👋"), .isAnimatedEmoji = true}));
    const std::vector<Json> sent = sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(readText(sent[0], {"content"}), QStringLiteral("👋"));
    EXPECT_EQ(readText(sent[0], {"chatId"}), kServerChat);
    EXPECT_TRUE(snacks.empty());
    EXPECT_TRUE(viewport.animations.empty()) << "the list moves after the next layout";
    // This layout carries out the move that sendGreeting() left pending.
    viewport.layout();
    ASSERT_FALSE(viewport.animations.empty());
    EXPECT_EQ(viewport.animations.back(), 0) << "the newest end";
}

TEST_F(GreetingTest, WithTheSocketUpTypingEndsBeforeTheEmojiGoes)
{
    // The screen opened next is built on the connected session; one from before would belong to
    // the old sign-in.
    screen.reset();
    signInConnectedWithList();
    auto &s = openSeeded();
    openAndLoad(s);
    runTask(s.sendGreeting({.sticker = QStringLiteral("👋"), .isAnimatedEmoji = true}));
    // Synchronises with the server before its event log is read.
    barrier();
    std::vector<std::string> order;
    // Keeps the two kinds of event whose order matters, in the order the server lists them.
    for (const Json &entry : control.receivedEvents(QString())) {
        const std::string event = entry["event"].get<std::string>();
        if (event == "typing_stop" || event == "send_message")
            order.push_back(event);
    }
    // The message may go by socket or by REST, so both records are gathered. Exactly one in total
    // means it was neither lost nor sent twice over both ways.
    std::vector<Json> sent;
    for (const Json &entry : control.receivedEvents(QStringLiteral("send_message")))
        sent.push_back(entry["args"][0]);
    for (const Json &body : sentMessages())
        sent.push_back(body);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(readText(sent[0], {"content"}), QStringLiteral("👋"));
    ASSERT_FALSE(order.empty());
    // If the message went over the socket, it must stand after typing_stop here; a send_message in
    // front fails the check.
    EXPECT_EQ(order.front(), "typing_stop") << "typing ends first";
}

TEST_F(GreetingTest, AStickerGoesAsOneAndARefusalShowsItsText)
{
    auto &s = openSeeded();
    openAndLoad(s);
    // The path is expected to reach the server unchanged as `fileUrl`, with the type set to
    // "sticker", because `isAnimatedEmoji` is false.
    const QString url = QStringLiteral("/public/stickers/NinjaGamer3.png");
    runTask(s.sendGreeting({.sticker = url, .isAnimatedEmoji = false}));
    std::vector<Json> sent = sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(readText(sent[0], {"type"}), QStringLiteral("sticker"));
    EXPECT_EQ(readText(sent[0], {"fileUrl"}), url);

    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/messages"},
                                                       {"status", 400},
                                                       {"body", Json{{"success", false}, {"error", "Сообщение отклонено"}}}});
    runTask(s.sendGreeting({.sticker = QStringLiteral("👋"), .isAnimatedEmoji = true}));
    // The snack may come after the send task has finished, so the test waits for it before reading
    // the last entry.
    ASSERT_TRUE(processEventsUntil([&] { return !snacks.empty(); }));
    EXPECT_EQ(snacks.back(), QStringLiteral("Сообщение отклонено"));
}

} // namespace
} // namespace velmina::testing
