// The chat page's assistant panel part at its own seams, over the test
// server: what closes the panel by itself, one action at a time, and an
// answer put into the composer only while the page shows the account and
// chat it was asked for and nobody typed since.

#include "chat_screen_test_support.h"

#include "theme/media_settings.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/composer/ai_composer_panel.h"
#include "utils/async.h"

namespace velmina::testing {
namespace {

// Builds the assistant panel part on a bare page widget and replaces the rest of the chat page
// with callbacks that read and write the fixture's fields. A test changes a field, then calls
// toggle(), sync() or an action, and checks the panel, the composer text and the collected
// notices. Actions run as detached coroutines against the test server, so a test can change the
// composer or the target before the answer is processed.
class ChatPageAssistantPanelTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only leaves that function; the macro makes this one
        // return too, before state is used.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        page = std::make_unique<QWidget>();
        (new MediaSettings(page.get()))->setReducedMotion(true);
        // The callbacks read the fields when called, so later changes reach the part. The member
        // is still null during construction, so syncComposer can be called only afterwards.
        part = new ChatPageAssistantPanel(
            *state, page.get(),
            {.chatId = [this] { return kServerChat; },
             .composerText = [this] { return text; },
             .composerHasText = [this] { return !text.isEmpty(); },
             .composerShown = [] { return true; },
             .keyboardShown = [this] { return keyboard; },
             .stickerPanelOpen = [this] { return stickers; },
             .closeStickerPanel = [this] { stickers = false; },
             .sendSnapshot = [this] { return ComposerSendSnapshot{.lease = {.generation = generation}, .text = text}; },
             .sendTargetCurrent = [this](const ComposerSendSnapshot &) { return sameTarget; },
             .composerUnchanged =
                 [this](const ComposerSendSnapshot &snapshot) { return snapshot.lease.generation == generation; },
             .insertText = [this](const QString &answer) { text = answer; },
             .syncComposer = [this] { part->sync(); },
             .focusComposer = [] {},
             .snack = [this](const QString &notice) { told << notice; }});
    }
    void TearDown() override
    {
        // The part was built on this page and a reference to state, so the page goes before the
        // base teardown.
        page.reset();
        ChatScreenTest::TearDown();
    }
    void runAction(ComposerAiAction action)
    {
        done = false;
        // The coroutine takes parameters instead of captures: the lambda is a temporary and its
        // captures would be gone once the coroutine suspends.
        spawnDetached([](ChatPageAssistantPanel &panel, ComposerAiAction chosen, bool &finished) -> QCoro::Task<> {
            co_await panel.run(chosen);
            finished = true;
        }(*part, action, done));
    }

    std::unique_ptr<QWidget> page;
    ChatPageAssistantPanel *part = nullptr;
    QString text = QStringLiteral("привет всем");
    // Stands for typing: a snapshot copies it, and composerUnchanged compares the copy. A snapshot
    // taken at 1 no longer matches once this is 2.
    quint64 generation = 1;
    bool keyboard = false;
    bool stickers = false;
    bool sameTarget = true;
    QStringList told;
    bool done = false;
};

TEST_F(ChatPageAssistantPanelTest, WhatClosesThePanelByItself)
{
    // Opening it shuts the sticker panel.
    stickers = true;
    part->toggle();
    EXPECT_TRUE(part->isOpen());
    EXPECT_FALSE(stickers);
    // A keyboard shown already leaves it open; its opening closes it.
    part->sync();
    EXPECT_TRUE(part->isOpen());
    keyboard = true;
    part->sync();
    EXPECT_FALSE(part->isOpen());
    // The keyboard field is still true, so the next sync sees no change from hidden to shown.
    part->toggle();
    part->sync();
    EXPECT_TRUE(part->isOpen()) << "a keyboard that stays shown closes it once";
    // The sticker panel opening closes it, and so does an emptied composer.
    stickers = true;
    part->sync();
    EXPECT_FALSE(part->isOpen());
    // Cleared so that the empty text is the only new reason to close.
    stickers = false;
    part->toggle();
    text.clear();
    part->sync();
    EXPECT_FALSE(part->isOpen());
}

TEST_F(ChatPageAssistantPanelTest, AnAnswerGoesIntoTheComposerOnlyWhileNothingChangedMeanwhile)
{
    struct Case {
        const char *name;
        bool typedMeanwhile;
        bool otherTarget;
        bool putIn;
    };
    for (const Case &c : {Case{"nothing changed", false, false, true},
                          Case{"typed meanwhile", true, false, false},
                          Case{"another account or chat", false, true, false}}) {
        SCOPED_TRACE(c.name);
        // The generation needs no reset, as each run takes a new snapshot and only equality
        // counts.
        text = QStringLiteral("привет всем");
        sameTarget = true;
        part->toggle();
        ASSERT_TRUE(part->isOpen());
        runAction(ComposerAiAction::improve);
        EXPECT_TRUE(part->panel()->busy());
        part->toggle();
        EXPECT_TRUE(part->isOpen()) << "the panel stays while its action runs";
        // No events have been processed since the action started, so this change comes before its
        // answer is handled.
        if (c.typedMeanwhile)
            ++generation;
        sameTarget = !c.otherTarget;
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_FALSE(part->panel()->busy());
        EXPECT_EQ(text, c.putIn ? QStringLiteral("[improve] привет всем") : QStringLiteral("привет всем"));
        // The part is shared by the cases, so the mark left by the first must be gone in the
        // second.
        EXPECT_EQ(part->panel()->state().applied, c.putIn ? std::optional(ComposerAiAction::improve) : std::nullopt);
        EXPECT_TRUE(told.isEmpty());
        // Closes the panel for the next case, whose toggle() would otherwise not open it.
        text.clear();
        part->sync();
        ASSERT_FALSE(part->isOpen());
    }
}

TEST_F(ChatPageAssistantPanelTest, ARefusalIsToldAndLeavesTheTextAsItWas)
{
    control.post(QStringLiteral("/__test/ai-composer"), Json{{"mode", "refuse"}});
    part->toggle();
    runAction(ComposerAiAction::translate);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(text, QStringLiteral("привет всем"));
    EXPECT_EQ(told, QStringList{QStringLiteral("ОРВЕН AI не смог перевести этот текст")});
    // Nothing typed: the action is not asked, a word says why.
    text = QStringLiteral("  ");
    // Two spaces still count as text for composerHasText. The server is still refusing, so a
    // request would bring the translation notice again instead of this one.
    runAction(ComposerAiAction::translate);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(told.back(), QStringLiteral("Сначала введите текст"));
}

} // namespace
} // namespace velmina::testing
