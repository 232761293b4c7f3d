// The chat page's message actions part at its own seams: the double tap
// acts only on a message the list shows, the text's selection is inline
// only with its option, and a shown transcript is taken away again.

#include "chat_screen_test_support.h"

#include "state/playback/voice_transcripts.h"
#include "theme/media_settings.h"
#include "theme/quick_reaction_settings.h"
#include "ui/chat/chat_page_message_actions.h"
#include "ui/layout/overlay_host.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace velmina::testing {
namespace {

// Builds a chat screen and a bare window beside it, hangs the part on a page in that window, and
// lends it hand-made seams instead of a real list. What the part asks for comes from the fixture's
// rows and transcripts; what it does is read back from reacted, told and rebuilds, or from the
// screen, the clipboard and the overlay host. Each test first puts messages in with shown(), since
// the part knows a message only by looking its id up.
class ChatPageMessageActionsTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // The macro leaves SetUp when the base failed fatally, so openScreen() never runs on a
        // half-made fixture.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        openScreen();
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(true);
        overlays = new OverlayHost(root.get(), clock);
        page = new QWidget(root.get());
        part = new ChatPageMessageActions(
            *state, *screen, &chatOptions, page,
            {.rowMessage =
                 [this](const QString &messageId) {
                     // An unknown id gives a null message, which is how the tests stand for a
                     // message the list does not show.
                     const auto found = rows.find(messageId);
                     return found == rows.end() ? MessagePtr() : found->second;
                 },
             .chatId = [] { return kServerChat; },
             .chatTitle = [] { return QStringLiteral("Чат"); },
             .shownMessages = [] { return std::vector<MessagePtr>(); },
             .showsComposer = [] { return true; },
             .transcripts = [this] { return transcripts.get(); },
             .transcriptionMessenger = [] { return nullptr; },
             .saveMedia = [](const QString &, const QString &) {},
             .openReactionPicker = [](const QString &) {},
             .quickReaction = [this](const MessagePtr &message, const QString &emoji,
                                     QPoint) { reacted << message->id + QLatin1Char(' ') + emoji; },
             .snack = [this](const ChatSnack &snack) { told.push_back(snack); },
             .rebuild = [this] { ++rebuilds; }});
        root->resize(400, 700);
        root->show();
    }
    void TearDown() override
    {
        // The window goes first, with the page in it: the part was built on references to the
        // base's state and screen, so those have to outlive it.
        root.reset();
        ChatScreenTest::TearDown();
    }
    // Makes a message from kBoris with the given text and files it under its id, where rowMessage
    // finds it; the same id again replaces the earlier one.
    MessagePtr shown(const QString &id, const QString &content)
    {
        Json map = messageMap(id, kServerChat, kBoris, 0);
        map["content"] = content.toStdString();
        MessagePtr m = message(map);
        rows[id] = m;
        return m;
    }

    // Owns the window. The plain pointers below are not deleted by the fixture, and they dangle
    // once TearDown has reset this.
    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    QWidget *page = nullptr;
    ChatPageMessageActions *part = nullptr;
    std::map<QString, MessagePtr> rows;
    // Null until a test makes one. The seam reads the pointer at each call, so a test can set it
    // after the part was built.
    std::unique_ptr<VoiceTranscripts> transcripts;
    QStringList reacted;
    std::vector<ChatSnack> told;
    int rebuilds = 0;
};

TEST_F(ChatPageMessageActionsTest, TheDoubleTapActsOnlyOnAShownMessage)
{
    // The spaces around the word are there on purpose: the copy case expects the bare word, so the
    // text has to be trimmed on its way to the clipboard.
    shown(QStringLiteral("m1"), QStringLiteral("  привет  "));
    shown(QStringLiteral("blank"), QStringLiteral("   "));
    const QString heart = QuickReactionSettings::defaultReaction();
    struct Case {
        const char *name;
        QString messageId;
        ChatDoubleTapAction action;
        bool quickSettings; // the window carries the quick reaction's setting
        QString copied;     // empty: the clipboard keeps what it had
        bool replied;
        QStringList reacted;
    };
    for (const Case &c : {
             Case{"copy", QStringLiteral("m1"), ChatDoubleTapAction::copy, false, QStringLiteral("привет"), false, {}},
             Case{"copy of a blank text", QStringLiteral("blank"), ChatDoubleTapAction::copy, false, {}, false, {}},
             Case{"copy of a message not shown", QStringLiteral("gone"), ChatDoubleTapAction::copy, false, {}, false,
                  {}},
             Case{"reply", QStringLiteral("m1"), ChatDoubleTapAction::reply, false, {}, true, {}},
             Case{"reply to a message not shown", QStringLiteral("gone"), ChatDoubleTapAction::reply, false, {},
                  false, {}},
             Case{"reaction", QStringLiteral("m1"), ChatDoubleTapAction::reaction, true, {}, false,
                  {QStringLiteral("m1 ") + heart}},
             Case{"reaction without its setting", QStringLiteral("m1"), ChatDoubleTapAction::reaction, false, {},
                  false, {}},
         }) {
        SCOPED_TRACE(c.name);
        // A known text goes in before each case, so a clipboard left alone can be told from one
        // that was written.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The reply case leaves its reply on the screen; without this the next case, which expects
        // none, would fail.
        screen->clearReply();
        reacted.clear();
        told.clear();
        // Lives for one pass of the loop only, so the last case finds no setting left over from
        // the reaction case before it.
        std::unique_ptr<QuickReactionSettings> quick;
        if (c.quickSettings)
            quick = std::make_unique<QuickReactionSettings>(&preferences, root.get());
        part->doubleTap(c.messageId, c.action, QPoint(10, 10));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied.isEmpty() ? QStringLiteral("before") : c.copied);
        // Fatal on a mismatch, because told[0] is read next. Only a copy that took place is told:
        // one snack for "m1", none for the blank text or the missing message.
        ASSERT_EQ(told.size(), c.copied.isEmpty() ? 0u : 1u);
        if (!c.copied.isEmpty()) {
            EXPECT_EQ(told[0].text, QStringLiteral("Текст скопирован"));
            EXPECT_EQ(told[0].shownFor, std::optional<Duration>(std::chrono::seconds(1)));
        }
        EXPECT_EQ(screen->replyTo().has_value(), c.replied);
        EXPECT_EQ(reacted, c.reacted);
    }
}

TEST_F(ChatPageMessageActionsTest, TheTextIsSelectedInlineOnlyWithItsOption)
{
    shown(QStringLiteral("m1"), QStringLiteral("привет"));
    chatOptions.setChatOption(kAnna, ChatOption::inlineSelection, true);
    part->startTextSelection(QStringLiteral("m1"));
    EXPECT_EQ(screen->textSelectMessageId(), std::optional<QString>(QStringLiteral("m1")));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(overlays->topLayer(), nullptr);

    // Without it the sheet takes the text and the list is left alone.
    screen->setTextSelectMessageId(std::nullopt);
    // The selection was cleared just above, so finding it still empty at the end shows that this
    // second start did not set it.
    chatOptions.setChatOption(kAnna, ChatOption::inlineSelection, false);
    part->startTextSelection(QStringLiteral("m1"));
    // The sheet may need turns of the event loop to open, so this waits instead of looking once.
    EXPECT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; })) << "no sheet opened";
    EXPECT_FALSE(screen->textSelectMessageId());
    // The count is not reset between the halves: 1 is the inline start's rebuild, and the sheet
    // adds none.
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(ChatPageMessageActionsTest, AShownTranscriptIsTakenAwayAgain)
{
    const MessagePtr voice = shown(QStringLiteral("v1"), QString());
    // Without the shell's transcripts nothing opens.
    part->transcribe(voice);
    // Lets queued work run first, as a sheet that opens late would otherwise be missed by the
    // check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays->topLayer(), nullptr);

    transcripts = std::make_unique<VoiceTranscripts>();
    transcripts->store(QStringLiteral("v1"), QStringLiteral("текст"));
    part->transcribe(voice);
    // Checked before events run again: the stored text has to be gone by the time transcribe()
    // returns.
    EXPECT_FALSE(transcripts->byMessage().contains(QStringLiteral("v1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays->topLayer(), nullptr) << "the sheet opened for a shown transcript";
}

} // namespace
} // namespace velmina::testing
