// The chat page's panels part at its own seams, over the test server: a
// sticker picked in the panel goes with the snapshot's reply and the list
// follows it only while the page still shows its chat; once the page has
// moved on or gone, neither a send's answer nor the sticker choice's end
// reaches it.

#include "chat_screen_test_support.h"

#include "utils/async.h"

namespace velmina::testing {
namespace {

// Drives the panels part with no page around it: each seam either reads a fixture field or records
// the call. Changing chatId plays the page moving to another chat, and steps meant for after a
// layout are queued until a test calls runLayout(). What was sent is read back from the test
// server, and what reached the page from the recorded calls.
class ChatPagePanelsTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        runTask(chats().refreshChats());
        // The lambdas read chatId and reply when called, not when built. A snapshot therefore
        // keeps the chat of its own moment, and sendTargetCurrent compares that with whatever
        // chatId holds later.
        part = std::make_unique<ChatPagePanels>(
            *state,
            ChatPagePanels::Seams{
                .chatId = [this] { return chatId; },
                .stopTyping = [this] { ++typingStops; },
                .focusComposer = [this](bool focus) { focusAsked.push_back(focus); },
                .afterLayout = [this](std::function<void()> step) { layoutSteps.push_back(std::move(step)); },
                .sendSnapshot =
                    [this] {
                        return ComposerSendSnapshot{.lease = {state->currentUserId(), chatId, 0}, .replyTo = reply};
                    },
                .sendTargetCurrent =
                    [this](const ComposerSendSnapshot &snapshot) { return snapshot.lease.chatId == chatId; },
                .replySent = [this](const std::optional<Json> &sentWith) { repliesClosed.push_back(sentWith); },
                .mayWrite = [] { return true; },
                .scrollToEnd = [this] { ++scrolls; },
                .snack = [this](const QString &text) { told << text; }});
        QObject::connect(part.get(), &ChatPagePanels::changed, part.get(), [this] { ++changes; });
    }
    void TearDown() override
    {
        // The part holds a reference to the base's state, so it goes before the base takes that
        // down.
        part.reset();
        ChatScreenTest::TearDown();
    }
    // Gathers messages from both ways they can reach the server, socket events first and then
    // request bodies, so the order is not the order of sending once both are in use.
    std::vector<Json> sentStickers()
    {
        barrier();
        std::vector<Json> out;
        for (const Json &entry : control.receivedEvents(QStringLiteral("send_message")))
            out.push_back(entry["args"][0]);
        for (const Json &body : bodiesOf(QStringLiteral("POST /api/messages")))
            out.push_back(body);
        return out;
    }
    int stickerChoiceEnds()
    {
        barrier();
        int ends = 0;
        for (const Json &entry : control.receivedEvents(QStringLiteral("typing_stop")))
            ends += entry["args"][0].value("action", std::string("typing")) == "typing" ? 1 : 0;
        return ends;
    }
    void runLayout()
    {
        // The queue is emptied before the steps run, so a step that asks for another layout waits
        // for the next call and does not disturb this loop.
        for (auto &step : std::exchange(layoutSteps, {}))
            step();
    }

    std::unique_ptr<ChatPagePanels> part;
    QString chatId = kServerChat;
    // Stays set after a send, as the replySent seam only records; later stickers in the same test
    // go out with the same reply.
    std::optional<Json> reply;
    int typingStops = 0;
    std::vector<bool> focusAsked;
    std::vector<std::function<void()>> layoutSteps;
    // One entry for each replySent call, holding the reply it was sent with, or nullopt for a send
    // without one.
    std::vector<std::optional<Json>> repliesClosed;
    int scrolls = 0;
    QStringList told;
    int changes = 0;
};

TEST_F(ChatPagePanelsTest, AStickerGoesWithItsReplyAndTheListFollowsOnlyWhileThePageShowsItsChat)
{
    // The reply points at a message really posted to the server, and its id is looked for in the
    // sent body.
    const QString replied = post(1).front();
    reply = messageMap(replied, kServerChat, kBoris, 0);
    runTask(part->sendStickerFromPanel(QStringLiteral("/public/stickers/a.webp")));
    ASSERT_EQ(sentStickers().size(), 1u);
    EXPECT_EQ(readText(sentStickers()[0], {"replyToId"}), replied);
    ASSERT_EQ(repliesClosed.size(), 1u);
    EXPECT_EQ(repliesClosed[0], reply);
    EXPECT_EQ(scrolls, 0) << "the list moves after the next layout";
    runLayout();
    EXPECT_EQ(scrolls, 1);

    // The page shows another chat by the layout: the list stays.
    runTask(part->sendStickerFromPanel(QStringLiteral("/public/stickers/b.webp")));
    // This sticker was sent and its reply closed while the chat was still shown; only the queued
    // scroll is left, and it has to check the chat again when it runs.
    chatId = kTeamChat;
    runLayout();
    EXPECT_EQ(scrolls, 1);

    // The page moved on while the sticker was on its way: nothing of it is
    // told, the reply is not touched.
    chatId = kServerChat;
    bool done = false;
    // The panels and the flag come in as parameters, not captures: the lambda object is gone after
    // this statement, while the coroutine goes on and needs them until it ends.
    spawnDetached([](ChatPagePanels &panels, bool &finished) -> QCoro::Task<> {
        co_await panels.sendStickerFromPanel(QStringLiteral("/public/stickers/c.webp"));
        finished = true;
    }(*part, done));
    // Changed before events are run, so the answer finds the page in another chat than the one in
    // the snapshot.
    chatId = kTeamChat;
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // The two closings are those of stickers a and b; the third adds none.
    EXPECT_EQ(repliesClosed.size(), 2u);
    EXPECT_TRUE(layoutSteps.empty());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ChatPagePanelsTest, AfterThePageWentNeitherTheStickerChoicesEndNorAnAnswerReachesIt)
{
    part->toggleStickerPanel();
    ASSERT_TRUE(part->stickerPanelOpen());
    EXPECT_EQ(typingStops, 1) << "typing ends before the sticker choice";
    bool done = false;
    spawnDetached([](ChatPagePanels &panels, bool &finished) -> QCoro::Task<> {
        co_await panels.sendStickerFromPanel(QStringLiteral("/public/stickers/a.webp"));
        finished = true;
    }(*part, done));
    // Called with the panel open and the send not yet waited for, so its end comes after the page
    // has gone.
    part->dispose();
    const int changesBefore = changes;
    const int endsBefore = stickerChoiceEnds(); // the send's own, before it went
    // The coroutine still has to finish after dispose(), or the checks below would pass only
    // because nothing had happened yet.
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // Moves the test's clock over the whole choosing time, so a step still due within it would
    // come now.
    clock.advance(ChatPagePanels::kChoosingStickerFor);
    QCoreApplication::processEvents();
    EXPECT_EQ(stickerChoiceEnds(), endsBefore) << "the choice's end was told after the page went";
    // Calls that arrive after dispose() have no effect: the toggle signals no change, and
    // closeAll() reports nothing closed although the panel was open before.
    part->toggleBotReplyKeyboard();
    EXPECT_FALSE(part->closeAll());
    EXPECT_EQ(changes, changesBefore);
    EXPECT_TRUE(repliesClosed.empty());
    EXPECT_TRUE(layoutSteps.empty());
    EXPECT_TRUE(told.isEmpty());
}

} // namespace
} // namespace velmina::testing
