// The chat page's history part at its own seams, over the test server: a
// jump goes where the page's items place its message and flashes it; once
// the page shows another chat or has gone, a jump ends unreached and nothing
// of it is told; where the list stands (the arrivals below, the position of
// a chat left) follows the viewport and the page's last build.

#include "chat_screen_test_support.h"

#include "ui/chat/message_list_items.h"
#include "utils/async.h"

namespace velmina::testing {
namespace {

class ChatPageHistoryTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        part = std::make_unique<ChatPageHistory>(
            *state, ChatPageHistory::Deps{.viewport = viewport, .scrollMemory = memory},
            ChatPageHistory::Seams{
                .chatId = [this] { return chatId; },
                .noteCurrent =
                    [this]() -> std::function<bool()> {
                        const QString noted = chatId;
                        return [this, noted] { return chatId == noted; };
                    },
                .messages = [this] { return chatMessagesOf(*state, chatId); },
                .lastShown = [this] { return lastShown; },
                .itemPlace = [this](const QString &id) -> std::optional<ChatPageHistory::ItemPlace> {
                    const auto found = places.find(id);
                    return found == places.end() ? std::nullopt : std::optional(found->second);
                },
                .afterLayout = [this](std::function<void()> step) { viewport.afterNextLayout(std::move(step)); },
                .snack = [this](const QString &text) { told << text; }});
        QObject::connect(part.get(), &ChatPageHistory::changed, part.get(), [this] { ++changes; });
        // The page hands the list's scrolling to the part.
        viewport.setScrollListener([this] { part->onScroll(); });
    }
    void TearDown() override
    {
        viewport.setScrollListener({});
        part.reset();
        ChatScreenTest::TearDown();
    }
    // The history as the server holds it, loaded into the state.
    QStringList loadedHistory(int count)
    {
        const QStringList ids = post(count);
        runTask(state->messages().loadChatHistory(kServerChat, false));
        return ids;
    }
    // Layouts and the scroll's time until the jump reports.
    void settle(const std::optional<bool> &jumped)
    {
        for (int round = 0; round < 50 && !jumped; ++round) {
            viewport.layout();
            clock.advance(ChatPageHistory::kJumpScroll);
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<ChatPageHistory> part;
    QString chatId = kServerChat;
    std::shared_ptr<const std::vector<MessagePtr>> lastShown;
    std::map<QString, ChatPageHistory::ItemPlace> places;
    QStringList told;
    int changes = 0;
};

TEST_F(ChatPageHistoryTest, AJumpGoesWhereThePagesItemsPlaceItsMessageThenCentresItsRowAndFlashesIt)
{
    const QStringList ids = loadedHistory(12);
    // The oldest of 12 items, without a row in the list yet: its share of
    // the items puts it at the far end.
    places[ids[0]] = {.index = 0, .count = 12, .rowKey = QStringLiteral("row-oldest")};
    std::optional<bool> jumped;
    spawnDetached(captureJump(part->bringMessageIntoView(ids[0]), jumped));
    ASSERT_TRUE(processEventsUntil([&] { return part->jumpTargetId() == ids[0]; }));
    viewport.layout();
    ASSERT_FALSE(viewport.jumps.empty());
    EXPECT_EQ(viewport.jumps.back(), viewport.max) << "estimated by its place among the items";

    // Measured there: the list animates to the row's middle.
    viewport.placements[QStringLiteral("row-oldest")] = {.centredOffset = 4700, .measured = true};
    settle(jumped);
    ASSERT_TRUE(jumped.has_value());
    EXPECT_TRUE(*jumped);
    ASSERT_FALSE(viewport.animations.empty());
    EXPECT_EQ(viewport.animations.back(), 4700);
    EXPECT_EQ(part->highlightedMessageId(), ids[0]);
    EXPECT_TRUE(part->holdScrollPosition()) << "the list stays where the jump left it";
    const int changesWhileFlashing = changes;
    EXPECT_GT(changesWhileFlashing, 0);
    clock.advance(ChatPageHistory::kJumpHighlight);
    ASSERT_TRUE(processEventsUntil([&] { return !part->highlightedMessageId(); }));
    EXPECT_GT(changes, changesWhileFlashing) << "the flash's end is told too";
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ChatPageHistoryTest, OnceThePageShowsAnotherChatOrHasGoneAJumpEndsUnreachedAndUntold)
{
    const QStringList ids = loadedHistory(3);
    // A message the state does not hold: it is fetched first, and the page
    // moves on meanwhile.
    std::optional<bool> moved;
    spawnDetached(captureJump(part->bringMessageIntoView(QStringLiteral("ffffffffffffffffffffff97")), moved));
    EXPECT_TRUE(part->jumpLoading());
    chatId = kTeamChat;
    ASSERT_TRUE(processEventsUntil([&] { return moved.has_value(); }));
    EXPECT_FALSE(*moved);
    EXPECT_FALSE(part->jumpLoading());
    EXPECT_FALSE(part->jumpInProgress());
    EXPECT_FALSE(part->jumpTargetId());
    EXPECT_TRUE(told.isEmpty()) << "a notice of the chat left is not shown over the new one";

    // A jump under way when the page goes: it ends unreached, and no step
    // of it tells the page anything afterwards.
    chatId = kServerChat;
    places[ids[1]] = {.index = 1, .count = 3, .rowKey = QStringLiteral("row-1")};
    std::optional<bool> gone;
    spawnDetached(captureJump(part->bringMessageIntoView(ids[1]), gone));
    ASSERT_TRUE(processEventsUntil([&] { return part->jumpTargetId() == ids[1]; }));
    viewport.placements[QStringLiteral("row-1")] = {.centredOffset = 300, .measured = true};
    viewport.layout();
    part->dispose();
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(*gone);
    const int changesAtDisposal = changes;
    const std::size_t animations = viewport.animations.size();
    clock.advance(ChatPageHistory::kJumpScroll);
    QCoreApplication::processEvents();
    viewport.layout();
    EXPECT_EQ(changes, changesAtDisposal);
    EXPECT_EQ(viewport.animations.size(), animations);
    EXPECT_FALSE(part->highlightedMessageId());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ChatPageHistoryTest, ArrivalsBelowAreCountedOnlyAwayFromTheEndAndAChatLeftKeepsItsPlaceByItsNewestMessage)
{
    const QStringList ids = loadedHistory(4);
    viewport.scrollTo(900);
    EXPECT_FALSE(part->isAtBottom());
    part->countArrivalsBelow(2);
    EXPECT_EQ(part->newMessagesBelow(), 0) << "counted after the next layout";
    viewport.layout();
    EXPECT_EQ(part->newMessagesBelow(), 2);

    // Back at the end before the layout: nothing more is counted.
    part->countArrivalsBelow(3);
    viewport.scrollTo(0);
    EXPECT_TRUE(part->isAtBottom());
    EXPECT_EQ(part->newMessagesBelow(), 0);
    viewport.layout();
    EXPECT_EQ(part->newMessagesBelow(), 0);

    // The chat is left 640 px up: its place is kept under its newest
    // shown message, and the next chat starts afresh.
    lastShown = chatMessagesOf(*state, kServerChat);
    ASSERT_EQ(newestMessageId(*lastShown), ids.back());
    viewport.scrollTo(640);
    part->leaveChat(kServerChat);
    EXPECT_EQ(memory.recall(kServerChat, ids.back()), 640.0);
    EXPECT_FALSE(memory.recall(kServerChat, ids.front())) << "a newer message since: the place is not kept";
    EXPECT_FALSE(part->holdScrollPosition());
}

} // namespace
} // namespace velmina::testing
