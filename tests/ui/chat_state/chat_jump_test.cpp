// Jumps of the chat screen over the test server: a loaded message centred
// and flashed, one that needs loading, a deleted one, a second jump and a
// chat switch, and a list that never reaches its target.

#include "chat_screen_test_support.h"

#include "ui/chat/message_row_facts.h"

namespace velmina::testing {
namespace {

// A test scripts where the list says a row lies through viewport.placements, then moves the jump
// on by hand: viewport.layout() stands for a frame, the fake clock for the animation, the event
// loop for server answers. The jump's result arrives in an optional that stays empty while the
// jump is still under way.
class ChatJumpTest : public ChatScreenTest {
protected:
    // The row key the list gives the message's row.
    QString rowKeyOf(ChatDetailScreenState &s, const QString &messageId)
    {
        // The message must already be among the built items, so a test that jumps to an unloaded
        // message can ask for its key after the load, not before.
        const ChatDetailBuild build = s.build();
        const int index = build.presentation->itemIndexOf(messageId);
        EXPECT_GE(index, 0);
        return stableMessageKey(*build.presentation->items[static_cast<std::size_t>(index)].message);
    }
    // Layouts and the scroll's 260 ms until the jump reports.
    void settle(ChatDetailScreenState &s, const std::optional<bool> &jumped)
    {
        // Fifty rounds bound the wait: a jump that never answers leaves the optional empty and
        // fails the caller's assertion instead of hanging the run.
        for (int round = 0; round < 50 && !jumped; ++round) {
            s.build();
            viewport.layout();
            clock.advance(ChatPageHistory::kJumpScroll);
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(ChatJumpTest, ALoadedMessageIsCentredByItsMeasuredPlaceAndFlashesFor2400Ms)
{
    const QStringList ids = post(30);
    auto &s = openScreen();
    openAndLoad(s);
    const QString key = rowKeyOf(s, ids[3]);
    // First only where the list estimates it; measured once it was visited.
    viewport.placements[key] = {.centredOffset = 1900, .measured = false};
    std::optional<bool> jumped;
    // Started detached, so the test body can play the list's part while the jump is suspended.
    spawnDetached(captureJump(s.history().bringMessageIntoView(ids[3]), jumped));
    // Once the target id is set, the jump waits for the list. A layout run earlier would not yet
    // belong to it.
    ASSERT_TRUE(processEventsUntil([&] { return s.history().jumpTargetId() == ids[3]; }));
    s.build();
    viewport.layout();
    EXPECT_EQ(viewport.jumps.back(), 1900) << "the estimate is gone to first";
    // An unmeasured row does not end the jump: the list is moved to the estimate, and the row's
    // real place is awaited in a later layout.
    EXPECT_FALSE(jumped);
    viewport.placements[key] = {.centredOffset = 1840, .measured = true};
    viewport.layout();
    EXPECT_EQ(viewport.animations.back(), 1840) << "then the measured middle, animated";
    // Rows measured on the way in moved it by 12 px: corrected at the end.
    viewport.placements[key] = {.centredOffset = 1852, .measured = true};
    // Ends the animation towards 1840. The jump then asks for one more layout, seen as pending() >
    // 0, and there finds the row at 1852.
    clock.advance(ChatPageHistory::kJumpScroll);
    ASSERT_TRUE(processEventsUntil([&] { return viewport.pending() > 0; }));
    viewport.layout();
    ASSERT_TRUE(processEventsUntil([&] { return jumped.has_value(); }));
    EXPECT_TRUE(*jumped);
    // The final offset is the corrected 1852, not the 1840 the animation aimed at; the 1 px
    // tolerance is far below the 12 px between them.
    EXPECT_NEAR(viewport.offset(), 1852, 1.0);
    EXPECT_FALSE(s.history().jumpInProgress());
    EXPECT_TRUE(s.history().holdScrollPosition()) << "the list stays where the jump left it";
    EXPECT_EQ(s.history().highlightedMessageId(), ids[3]);
    // Stops one millisecond short of the highlight's end and then crosses it, which pins the
    // duration exactly from both sides without any real waiting.
    clock.advance(ChatPageHistory::kJumpHighlight - std::chrono::milliseconds(1));
    EXPECT_EQ(s.history().highlightedMessageId(), ids[3]);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(s.history().highlightedMessageId());
}

TEST_F(ChatJumpTest, AMessageOutsideTheLoadedPagesIsLoadedThenReached)
{
    const QStringList ids = post(120);
    auto &s = openScreen();
    openAndLoad(s);
    // A precondition: with 120 messages the oldest is not loaded. If it were, the test would pass
    // without going through the load.
    ASSERT_EQ(state->chats().messageInChat(kServerChat, ids[0]), nullptr) << "older than the first page";
    std::optional<bool> jumped;
    spawnDetached(captureJump(s.history().bringMessageIntoView(ids[0]), jumped));
    // Checked before any event is processed, so the flag has to be set before the jump first
    // suspends.
    EXPECT_TRUE(s.history().jumpLoading()) << "the loading card shows while it loads";
    ASSERT_TRUE(processEventsUntil([&] { return s.history().jumpTargetId() == ids[0]; }));
    EXPECT_FALSE(s.history().jumpLoading());
    viewport.placements[rowKeyOf(s, ids[0])] = {.centredOffset = 4700, .measured = true};
    settle(s, jumped);
    ASSERT_TRUE(jumped.has_value());
    EXPECT_TRUE(*jumped);
    EXPECT_EQ(viewport.offset(), 4700);
}

TEST_F(ChatJumpTest, ADeletedMessageIsReportedAndThePositionReleased)
{
    post(5);
    auto &s = openScreen();
    openAndLoad(s);
    std::vector<QString> snacks;
    QObject::connect(&s, &ChatDetailScreenState::snack, [&](const QString &text) { snacks.push_back(text); });
    std::optional<bool> jumped;
    // None of the five posted messages is asked for here, so the jump has to load and then finds
    // nothing to show.
    spawnDetached(captureJump(s.history().bringMessageIntoView(QStringLiteral("ffffffffffffffffffffff99")), jumped));
    ASSERT_TRUE(processEventsUntil([&] { return jumped.has_value(); }));
    EXPECT_FALSE(*jumped);
    EXPECT_EQ(snacks, std::vector<QString>{QStringLiteral("Сообщение удалено или больше недоступно")});
    // The opposite of a jump that arrives, which keeps holding the position. Left set here, the
    // hold would pin the list to a place nobody asked for.
    EXPECT_FALSE(s.history().holdScrollPosition());
    EXPECT_FALSE(s.history().jumpInProgress());
    EXPECT_FALSE(s.history().jumpLoading());
}

TEST_F(ChatJumpTest, ASecondJumpAndAChatSwitchAnswerFalseWithoutEffect)
{
    const QStringList ids = post(5);
    auto &s = openScreen();
    openAndLoad(s);
    // The stall keeps the first jump's request open long enough for the second jump and the chat
    // switch to happen during it.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/messages"}, {"stallMs", 1000}});
    std::optional<bool> first;
    std::optional<bool> second;
    spawnDetached(captureJump(s.history().bringMessageIntoView(QStringLiteral("ffffffffffffffffffffff98")), first));
    spawnDetached(captureJump(s.history().bringMessageIntoView(ids[1]), second));
    // No event is processed between the start and this check, so the refusal must come without
    // suspending.
    ASSERT_TRUE(second.has_value()) << "answered at once";
    EXPECT_FALSE(*second);
    EXPECT_TRUE(s.history().jumpInProgress()) << "the first goes on";
    EXPECT_FALSE(first);

    std::vector<QString> snacks;
    // Connected just before the switch, so the list holds notices from the switch onwards.
    QObject::connect(&s, &ChatDetailScreenState::snack, [&](const QString &text) { snacks.push_back(text); });
    s.setParams({.chatId = kTeamChat, .title = QStringLiteral("Группа")});
    ASSERT_TRUE(processEventsUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(s.history().jumpInProgress());
    // The first jump is answered on the switch, while its loading may end later, hence a separate
    // wait.
    ASSERT_TRUE(processEventsUntil([&] { return !s.history().jumpLoading(); }));
    EXPECT_FALSE(s.history().jumpTargetId()) << "the new chat is not scrolled";
    EXPECT_TRUE(snacks.empty()) << "no notice in the other chat";
}

TEST_F(ChatJumpTest, FortyAttemptsWithoutReachingTheRowAnswerFalseAndFlashFor3200Ms)
{
    const QStringList ids = post(5);
    auto &s = openScreen();
    openAndLoad(s);
    std::optional<bool> jumped;
    spawnDetached(captureJump(s.history().bringMessageIntoView(ids[2]), jumped));
    ASSERT_TRUE(processEventsUntil([&] { return s.history().jumpTargetId() == ids[2]; }));
    // The list never holds the row: every attempt estimates by the item.
    s.build();
    // With 40 attempts the loop runs layouts 1 to 39, and after each the jump must still be open.
    // The layout after the loop is the fortieth and the one that gives up.
    for (int attempt = 1; attempt < ChatPageHistory::kJumpAttempts; ++attempt) {
        viewport.layout();
        ASSERT_FALSE(jumped) << "attempt " << attempt;
    }
    viewport.layout();
    ASSERT_TRUE(processEventsUntil([&] { return jumped.has_value(); }));
    EXPECT_FALSE(*jumped);
    // One list jump per attempt: a layout neither skips its try nor makes two.
    EXPECT_EQ(viewport.jumps.size(), std::size_t(ChatPageHistory::kJumpAttempts));
    EXPECT_FALSE(s.history().holdScrollPosition());
    EXPECT_EQ(viewport.pending(), 0u) << "the loop has ended";
    // Even a missed jump marks its message, for 3200 ms rather than the 2400 ms of a jump that
    // arrives, as the row may still come into view.
    EXPECT_EQ(s.history().highlightedMessageId(), ids[2]);
    clock.advance(ChatPageHistory::kMissedJumpHighlight - std::chrono::milliseconds(1));
    EXPECT_EQ(s.history().highlightedMessageId(), ids[2]);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(s.history().highlightedMessageId());
}

TEST_F(ChatJumpTest, TheBeginningOfAFullyLoadedChatNeedsNoServerAnswer)
{
    for (const bool fullyLoaded : {true, false}) {
        SCOPED_TRACE(fullyLoaded ? "fully loaded" : "more on the server");
        // The framework has run SetUp once already. Calling it again gives each pass its own
        // state, so the 120 messages of the second do not mix with the 5 of the first.
        SetUp();
        viewport = FakeViewport();
        const QStringList ids = post(fullyLoaded ? 5 : 120);
        auto &s = openScreen();
        openAndLoad(s);
        // Confirms that the message counts produce the two situations the branches below rely on.
        ASSERT_EQ(state->messages().hasMoreHistory(kServerChat), !fullyLoaded);
        // The server names no first message.
        control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/jump"}, {"status", 404}});
        std::vector<QString> snacks;
        QObject::connect(&s, &ChatDetailScreenState::snack, [&](const QString &text) { snacks.push_back(text); });
        bool done = false;
        spawnDetached(markDone(s.history().jumpToBeginning(), done));
        if (fullyLoaded) {
            // Stops at the chosen target, as no layout is run here to carry the scroll further.
            // The wait also ends on done, so an early finish fails the next check instead of
            // timing out.
            ASSERT_TRUE(processEventsUntil([&] { return s.history().jumpTargetId().has_value() || done; }));
            EXPECT_EQ(s.history().jumpTargetId(), ids[0]);
            EXPECT_TRUE(snacks.empty());
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return done; }));
            // With older messages still on the server, the oldest loaded one is not the beginning,
            // so the 404 ends in a notice and no jump.
            EXPECT_EQ(snacks, std::vector<QString>{QStringLiteral("Начало переписки сейчас недоступно")});
            EXPECT_FALSE(s.history().jumpInProgress());
        }
        // The screen goes before the next pass replaces the state and the viewport it was opened
        // with.
        screen.reset();
    }
}

} // namespace
} // namespace velmina::testing
