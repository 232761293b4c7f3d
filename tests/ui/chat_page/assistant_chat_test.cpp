// The assistant's chat page over the test server: the composer panel's
// request and where its answer lands, the welcome panel's prompts, the
// thinking bubble and the typed-in answer; and pictures of its views.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"
#include "ui/chat_page/fake_voice_strip.h"
#include "ui/chat/chat_header.h"

#include "state/app_state.h"
#include "state/assistant/assistant_state.h"
#include "state/sending/sending_state.h"
#include "state/activity/activity_state.h"
#include "ui/chat/assistant_chat_views.h"
#include <QtWidgets/QLabel>
#include "ui/composer/bot_menu.h"
#include "ui/composer/smart_message_input.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/message_list/message_list_view.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/assistant_chat_header.h"
#include "ui/chat/assistant_typewriter.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/layout/overlay_host.h"
#include "theme/media_settings.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

namespace velmina::testing {
namespace {

// Tests of the assistant's page against the test server. The base fixture supplies the state, the
// server control, the fake clock and the performance settings; openPage() adds a window and a page
// on top. Time in the page moves when a test advances the clock, whereas answers from the server
// need the event loop, so the tests wait with processEventsUntil() and sometimes do both.
class AssistantChatTest : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }
    // The page works on the state by reference, so the widgets go before the base class takes down
    // what it set up. root deletes the page; the pointer is cleared first so that it never
    // dangles.
    void TearDown() override
    {
        page = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    // Opens the assistant's chat in a fresh window and returns once its first history has loaded,
    // so tests start from a settled list. It returns void because the ASSERT macros need that, and
    // leaves the chat's id in chatId.
    void openPage(int width = 400, const QString &theme = QStringLiteral("light"))
    {
        const OpenChatResult opened = runTask(state->assistant().openAiChat());
        ASSERT_TRUE(opened.chatId);
        chatId = *opened.chatId;
        ChatPageWindow window = makeChatPageWindow(theme, {width, 760}, clock);
        root = std::move(window.root);
        overlays = window.overlays;
        page = new ChatDetailScreen(*state, {.chatId = chatId, .title = QStringLiteral("ОРВЕН AI")}, true, [] {},
                                    nullptr, &chatOptions);
        // Adding the page to the layout makes it a child of root, which owns it from here on.
        root->layout()->addWidget(page);
        root->show();
        ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    }
    // Asks the test server how many requests it has logged for a route, written as method and path
    // pattern. The route contains a space, so it goes through QUrlQuery and is sent encoded.
    int requestsTo(const QString &route)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("route"), route);
        return int(control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded))["requests"].size());
    }
    // Sets the composer's text rather than adding to it: a second call replaces the first text,
    // and an empty string empties the composer. The event pass lets the page react before the test
    // goes on.
    void type(const QString &text)
    {
        page->screenState().insertComposerText(text);
        QCoreApplication::processEvents();
    }
    QString composerText() { return page->screenState().composer().text(); }
    // Opens the panel as a user does, through the toolbar's button, which is found by its
    // accessible name. Callers put a text into the composer first, and the toolbar is waited for
    // before its entries are read.
    void openPanel()
    {
        ASSERT_TRUE(processEventsUntil([&] { return page->actionToolbar()->isVisible(); }));
        QAbstractButton *assistant = nullptr;
        for (QAbstractButton *entry : page->actionToolbar()->entries())
            if (entry->accessibleName() == QStringLiteral("ИИ-помощник"))
                assistant = entry;
        ASSERT_NE(assistant, nullptr);
        QTest::mouseClick(assistant, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return page->aiComposerPanel()->isVisible(); }));
    }
    void tap(ComposerAiAction action) { QTest::mouseClick(page->aiComposerPanel()->tile(action), Qt::LeftButton); }

    // Owns the whole widget tree; page is a borrowed pointer into it and is valid as long as this
    // window is.
    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    ChatDetailScreen *page = nullptr;
    QString chatId;
};

const QString kLong = QStringLiteral("Завтра в десять утра мы собираемся у входа в парк. Возьмите воду.");

TEST_F(AssistantChatTest, AnAnswerReplacesTheTextAndEmptyingTheComposerClosesThePanel)
{
    openPage();
    type(kLong);
    openPanel();
    EXPECT_TRUE(page->aiComposerOpen());
    tap(ComposerAiAction::shorten);
    // Waits for the text to change, not for a certain text, so a wrong answer fails in the
    // comparison below with both values shown. The expected answer is the first six of the twelve
    // words and an ellipsis.
    ASSERT_TRUE(processEventsUntil([&] { return composerText() != kLong; }));
    EXPECT_EQ(composerText(), QStringLiteral("Завтра в десять утра мы собираемся…"));
    EXPECT_TRUE(page->aiComposerPanel()->tile(ComposerAiAction::shorten)->selected());
    EXPECT_EQ(page->aiComposerPanel()->subtitleText(), QStringLiteral("Текст вставлен — можно редактировать"));
    // An empty composer leaves the assistant nothing to work on, so the panel has to close without
    // a click.
    type(QString());
    EXPECT_TRUE(processEventsUntil([&] { return !page->aiComposerOpen(); }));
    EXPECT_FALSE(page->aiComposerPanel()->isVisible());
}

TEST_F(AssistantChatTest, TextTypedDuringARequestStaysAndASecondTileIsIgnored)
{
    openPage();
    type(kLong);
    openPanel();
    // The server runs the route and then holds its answer until the release. That keeps the
    // request in flight for as long as the test needs to tap and type.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/ai/composer"}, {"afterRoute", true}, {"hold", true}});
    tap(ComposerAiAction::shorten);
    // The first request must have reached the server before the second tap, otherwise the count at
    // the end could not tell the two apart.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/ai/composer")) == 1; }));
    EXPECT_TRUE(page->aiComposerPanel()->busy());
    tap(ComposerAiAction::formal);
    QCoreApplication::processEvents();
    type(QStringLiteral("Нет, я сам напишу"));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !page->aiComposerPanel()->busy(); }));
    // A few more turns of the event loop give a late overwrite the chance to happen; checking
    // straight away could miss it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(composerText(), QStringLiteral("Нет, я сам напишу")) << "the answer overwrote what the user typed";
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/ai/composer")), 1) << "the second tile sent a request";
    // The answer was dropped, so its tile must not be marked as applied.
    EXPECT_FALSE(page->aiComposerPanel()->tile(ComposerAiAction::shorten)->selected());
}

TEST_F(AssistantChatTest, AnEmptyChatWelcomesAndAPromptGoesIntoTheComposer)
{
    openPage();
    AiWelcomePanel *welcome = nullptr;
    // The predicate also fetches the panel, searching again on each turn until it exists and is
    // visible. The pointer is used after the wait.
    ASSERT_TRUE(processEventsUntil([&] { return (welcome = page->findChild<AiWelcomePanel *>()) && welcome->isVisible(); }));
    ASSERT_EQ(welcome->promptRows().size(), 4);
    // Text already in the composer shows that a prompt replaces it. The expected prompt ends with
    // a space, ready for the user to go on.
    type(QStringLiteral("что-то"));
    QTest::mouseClick(welcome->promptRows()[1], Qt::LeftButton);
    EXPECT_EQ(composerText(), QStringLiteral("Объясни простыми словами: "));
    // Reduced motion keeps the first headline.
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(welcome->headlineIndex(), 0);
}

TEST_F(AssistantChatTest, TheThinkingBubbleGoesWhenTheAnswerComesWhichIsTypedInOnce)
{
    openPage();
    // Holds the assistant's answer, so the thinking bubble can be seen before there is anything to
    // replace it.
    control.post(QStringLiteral("/__test/assistant"), Json{{"hold", true}});
    // The send gives back a value that is false when it went well, hence ASSERT_FALSE.
    ASSERT_FALSE(runTask(state->sending().sendMessage(chatId, QStringLiteral("Что умеет Velmina?"), {})));
    // The state tells its listeners within 80 ms of the activity.
    ASSERT_TRUE(processEventsUntil([&] {
        // The delay runs on the fake clock, so waiting alone would never end it; each turn moves
        // time on by 40 ms.
        clock.advance(std::chrono::milliseconds(40));
        return page->aiThinkingBubble()->isVisible();
    }));
    EXPECT_EQ(page->aiThinkingBubble()->title(), QStringLiteral("ОРВЕН AI думает"));
    control.post(QStringLiteral("/__test/assistant"), Json{{"release", true}});
    ASSERT_TRUE(processEventsUntil([&] { return !page->aiTypewriter()->typingId().isEmpty(); }));
    EXPECT_TRUE(processEventsUntil([&] {
        clock.advance(std::chrono::milliseconds(10));
        return !page->aiThinkingBubble()->isVisible();
    }))
        << "a new answer hides the bubble even while the activity is still reported";
    // One entry means the answer was typed in a single time, even though the page was updated
    // repeatedly meanwhile.
    EXPECT_EQ(page->aiTypewriter()->played().size(), 1);
}

// A voice note playing from another chat keeps its strip here too, under
// the assistant's own header; with it closed the list takes the row back.
TEST_F(AssistantChatTest, AVoiceNotePlayingElsewhereShowsItsStripUnderTheOwnHeader)
{
    openPage();
    // The padding without a strip is the measure for both later checks: it must grow while the
    // strip shows and return to exactly this value.
    const double topWithout = page->list()->topPadding();
    FakeVoiceStrip player;
    page->setVoicePlayback(&player);
    ASSERT_TRUE(processEventsUntil([&] { return page->header()->voiceStrip()->isVisible(); }))
        << "the strip is not shown in the assistant's chat";
    // The strip sits inside the header, so its corner is mapped into the page's coordinates before
    // it is compared with the height of the assistant's bar.
    const QRect strip(page->header()->voiceStrip()->mapTo(page, QPoint()), page->header()->voiceStrip()->size());
    EXPECT_GE(strip.top(), AiChatHeader::kBarHeight) << "the strip lies under the assistant's header";
    EXPECT_TRUE(page->aiHeader()->isVisible());
    // The ordinary header is visible here just to carry the strip. Its own bar has to stay hidden,
    // or two headers would show.
    EXPECT_FALSE(page->header()->findChild<QWidget *>(QStringLiteral("chat-header-bar"))->isVisible())
        << "the chat header's own bar shows through";
    EXPECT_GT(page->list()->topPadding(), topWithout);
    saveScreenshot(root.get(), QStringLiteral("assistant_chat_voice_strip"));
    QTest::mouseClick(page->header()->findChild<QToolButton *>(QStringLiteral("voice-strip-close")), Qt::LeftButton);
    EXPECT_EQ(player.stops, 1);
    EXPECT_TRUE(processEventsUntil([&] { return !page->header()->isVisible(); }));
    EXPECT_TRUE(processEventsUntil([&] { return page->list()->topPadding() == topWithout; }))
        << "the strip's row stays reserved after it closed";
    // The player is a local of this test while the page lives on until TearDown, so it is detached
    // before it goes out of scope.
    page->setVoicePlayback(nullptr);
}

// The dialog's button with this label, once it shows.
QAbstractButton *dialogAction(QWidget &root, const QString &label)
{
    // Looks for the accessible name first and for the visible text second. Hidden buttons are
    // skipped, so a dialog left in the tree after closing does not count. Null means no such
    // button shows, which callers use both to wait for a dialog and to prove that none opened.
    for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->accessibleName() == label)
            return action;
    for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
        if (action->isVisible() && action->text() == label)
            return action;
    return nullptr;
}

TEST_F(AssistantChatTest, ItsOwnHeaderClearsTheHistoryOnceAfterAskingAndLeavesChoosing)
{
    openPage();
    ASSERT_FALSE(runTask(state->sending().sendMessage(chatId, QStringLiteral("Привет"), {})));
    // Two rows are the user's message and the assistant's answer, so there is a history to clear.
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rows().size() >= 2; }, 10000));
    AiChatHeader *header = page->aiHeader();
    ASSERT_TRUE(header->isVisible()) << "the assistant chat shows the chat header instead of its own";
    EXPECT_FALSE(page->header()->isVisible());
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("ОРВЕН AI"));
    EXPECT_TRUE(header->backButton()->isVisible()) << "the page offers a way back, the header shows none";
    // Messages chosen while it clears: choosing ends with the success.
    page->screenState().messageSelection().set(true, {QStringLiteral("any")});
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/chats/:id/clear"}, {"afterRoute", true}, {"hold", true}});
    header->chooseMenuItem(QStringLiteral("clear"));
    QAbstractButton *proceed = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (proceed = dialogAction(*root, QStringLiteral("Очистить"))); }));
    QTest::mouseClick(proceed, Qt::LeftButton);
    // The page is busy from the moment the user agrees, before the server has answered.
    ASSERT_TRUE(processEventsUntil([&] { return page->clearHistoryBusy(); }));
    // isVisibleTo() asks whether the widget would show if the header did, so the result does not
    // depend on the windows above it.
    EXPECT_TRUE(header->busyIndicator()->isVisibleTo(header));
    EXPECT_FALSE(header->menuButton()->isVisibleTo(header)) << "the menu stays reachable while the history is cleared";
    // A second clearing meanwhile asks nothing.
    header->chooseMenuItem(QStringLiteral("clear"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogAction(*root, QStringLiteral("Очистить")), nullptr);
    // Released once the server holds it.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/clear")) == 1; }));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !page->clearHistoryBusy(); }, 10000));
    EXPECT_TRUE(header->menuButton()->isVisibleTo(header));
    // The selection was set by hand with an id that matches no message, so its end must come from
    // the clearing itself.
    EXPECT_FALSE(page->screenState().messageSelection().active());
    EXPECT_TRUE(processEventsUntil([&] { return header->isVisible(); }));
}

TEST_F(AssistantChatTest, ARefusedSendShowsTheLimitCardInTheListWithoutTypingItIn)
{
    openPage(1200);
    // Makes the server refuse the next question with a limit notice. The result of the send is
    // ignored, because the test is about what the list shows.
    control.post(QStringLiteral("/__test/assistant"), Json{{"limitNext", true}});
    (void)runTask(state->sending().sendMessage(chatId, QStringLiteral("Ещё вопрос"), {}));
    MessageListView *list = page->list();
    std::shared_ptr<const BubbleRowLayout> card;
    ASSERT_TRUE(processEventsUntil([&] {
        // Brings the list's layout up to date before rows are read on each turn. The layout found
        // is kept through a shared pointer, so it can still be examined after the search.
        list->layoutNow();
        for (int i = 0; i < int(list->rows().size()); ++i)
            if (auto layout = page->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
                layout && layout->aiLimit)
                card = layout;
        return card != nullptr;
    }, 10000)) << "the limit notice shows as a bubble, not as its card";
    // The numbers must be available as values, not just as text inside a bubble: 20 requests in a
    // window of 1.5 hours.
    EXPECT_EQ(card->aiLimit->details.used, 20);
    EXPECT_DOUBLE_EQ(card->aiLimit->details.windowHours, 1.5);
    // The page is 1200 wide, so there is room for a wider card and the limit on its width is
    // really put to the test.
    EXPECT_LE(card->bubble.width(), kAiLimitCardMaxWidth);
    EXPECT_FALSE(card->filled);
    EXPECT_FALSE(page->aiTypewriter()->running()) << "the notice was typed in";
    // Its countdown asks for its next paint, 30 s on.
    page->grab();
    // Either of the first two rows may be the card; the test does not depend on the order of
    // question and notice.
    EXPECT_TRUE(page->bubbles().repaintsOnClock(list->rows()[0].key) ||
                page->bubbles().repaintsOnClock(list->rows()[1].key));
    saveScreenshot(root.get(), QStringLiteral("assistant_limit_in_list"));
}

TEST_F(AssistantChatTest, ThePanelGrowsAndShrinksFromTheTopOver260Ms)
{
    openPage();
    // The fixture runs with reduced motion, under which there would be no growth to measure.
    MediaSettings::nearest(page)->setReducedMotion(false);
    type(kLong);
    ASSERT_TRUE(processEventsUntil([&] { return page->actionToolbar()->isVisible(); }));
    QAbstractButton *assistant = nullptr;
    for (QAbstractButton *entry : page->actionToolbar()->entries())
        if (entry->accessibleName() == QStringLiteral("ИИ-помощник"))
            assistant = entry;
    ASSERT_NE(assistant, nullptr);
    // The click is made here rather than through openPanel(), which processes events afterwards.
    // The height has to be read right after the click, while the strip is still growing.
    QTest::mouseClick(assistant, Qt::LeftButton);
    ASSERT_TRUE(page->aiComposerOpen());
    QWidget *strip = page->aiComposerStrip();
    EXPECT_LT(strip->height(), AiComposerPanel::kOpenHeight) << "the panel did not grow";
    // Half of the 260 ms, so the strip must be somewhere between closed and fully open.
    clock.advance(std::chrono::milliseconds(130));
    QCoreApplication::processEvents();
    const int midway = strip->height();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, AiComposerPanel::kOpenHeight);
    // The strip is what changes its height. The panel inside keeps its full height and stays at y
    // 0, so the strip uncovers it instead of squeezing it.
    EXPECT_EQ(page->aiComposerPanel()->height(), AiComposerPanel::kOpenHeight) << "the content is squeezed";
    EXPECT_EQ(page->aiComposerPanel()->y(), 0) << "the panel is not anchored at its top";
    // 130 and 140 make 270 ms, just past the end of the 260, so the strip has its final height.
    clock.advance(std::chrono::milliseconds(140));
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->height(), AiComposerPanel::kOpenHeight);
    QTest::mouseClick(page->aiComposerPanel()->closeButton(), Qt::LeftButton);
    // Closing counts at once, while the strip still needs its 260 ms to shrink. Open or not and
    // visible or not are therefore two separate questions during the movement.
    EXPECT_FALSE(page->aiComposerOpen());
    clock.advance(std::chrono::milliseconds(130));
    QCoreApplication::processEvents();
    EXPECT_GT(strip->height(), 0);
    EXPECT_LT(strip->height(), AiComposerPanel::kOpenHeight);
    clock.advance(std::chrono::milliseconds(140));
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->height(), 0);
    // The panel is hidden when the strip has reached zero, not when the button is pressed.
    EXPECT_FALSE(page->aiComposerPanel()->isVisible());
}

TEST_F(AssistantChatTest, TheBatterySaverAndReducedMotionStillTheRunningBlocks)
{
    openPage();
    EXPECT_FALSE(page->bubbles().motionEffects()) << "blocks pulse under reduced motion";
    // With reduced motion off and the balanced mode set, the effects must be on. That proves the
    // last check below is the battery saver's doing and not a leftover of reduced motion.
    MediaSettings::nearest(page)->setReducedMotion(false);
    performance.setMode(VelminaPerformanceMode::balanced);
    EXPECT_TRUE(page->bubbles().motionEffects());
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false);
    EXPECT_FALSE(page->bubbles().motionEffects()) << "blocks pulse under the battery saver";
}

TEST_F(AssistantChatTest, TheBotsReplyKeyboardOpeningClosesThePanelButAnOpenOneStays)
{
    // A reply keyboard is an array of rows, each an array of labels; this one has a single row
    // with two buttons.
    Json keys = Json::array();
    keys.push_back(Json::array({Json("Да"), Json("Нет")}));
    control.post(QStringLiteral("/__test/messages"),
                 Json{{"chatId", kServerChat.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                      {"content", "Встречаемся?"}, {"replyMarkup", Json{{"keyboard", keys}}}});
    // The page is built here because openPage() opens the assistant's chat, and this test needs an
    // ordinary chat with a keyboard.
    ChatPageWindow window = makeChatPageWindow(QStringLiteral("light"), {400, 760}, clock);
    root = std::move(window.root);
    page = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {}, nullptr,
                                &chatOptions);
    root->layout()->addWidget(page);
    root->show();
    ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    ASSERT_TRUE(processEventsUntil([&] { return page->botPanel()->isVisible(); }, 10000)) << "no reply keyboard";
    // Opened over an open keyboard: both stay.
    type(kLong);
    // The keyboard is already open when the panel comes. What closes the panel is the change from
    // closed to open, so this state must leave it alone.
    page->screenState().panels().setBotKeyboardShown(true);
    openPanel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->aiComposerOpen());
    // The keyboard closed and opened again: the panel goes.
    page->screenState().panels().setBotKeyboardShown(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->aiComposerOpen());
    // Opens the keyboard again through its button, the way a user would, and that change has to
    // close the panel.
    QTest::mouseClick(page->messageInput()->botMenuButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->screenState().panels().botKeyboardOpen(); }));
    EXPECT_TRUE(processEventsUntil([&] { return !page->aiComposerOpen(); })) << "the keyboard opened over the panel";
}

// Pictures of the assistant chat as it stands: its header, an answer with
// an action card and the change summary, and the limit card in the list.
TEST_F(AssistantChatTest, PicturesOfTheHeaderTheSummaryAndTheLimitCard)
{
    // The chat is opened once before there is a page, because its id is needed to store the
    // messages that each page then loads.
    const OpenChatResult opened = runTask(state->assistant().openAiChat());
    ASSERT_TRUE(opened.chatId);
    const QString assistantId = QStringLiteral("6650a1f0c0ffee00000000a1");
    // Stores one message through the test server. The chat, the sender and the text are sent, and
    // the calls are made in the order of the conversation.
    const auto store = [&](const QString &, const QString &sender, qint64, const QString &content) {
        control.post(QStringLiteral("/__test/messages"),
                     Json{{"chatId", opened.chatId->toStdString()}, {"senderId", sender.toStdString()}, {"count", 1},
                          {"content", content.toStdString()}});
    };
    store(QStringLiteral("p1"), state->currentUserId(), -300, QStringLiteral("Составь план переезда"));
    // The fenced block is meant to become an action card and the bracketed line the change
    // summary, which is counted further down.
    store(QStringLiteral("p2"), assistantId, -290,
          QStringLiteral("Готово: план в файле, по шагам.\n```action_file_write план.md\n+ коробки\n+ грузчики\n```\n"
                         "[DiffSummary files=3 added=12 removed=0]"));
    store(QStringLiteral("p3"), state->currentUserId(), -60, QStringLiteral("А бюджет?"));
    store(QStringLiteral("p4"), assistantId, -59, QStringLiteral("Лимит ИИ исчерпан: 20 текстовых запросов за 1,5 ч"));
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            page = nullptr;
            // The old window goes before the next one is built, and page is cleared first because
            // root deletes it.
            root.reset();
            openPage(width, theme);
            MessageListView *list = page->list();
            ASSERT_TRUE(processEventsUntil([&] { return list->rows().size() >= 4; }, 10000));
            list->layoutNow();
            // Counts the sections that carry a summary over every row. Exactly one is expected,
            // from the second message; zero would mean the bracketed line stayed plain text.
            int cards = 0;
            for (int i = 0; i < int(list->rows().size()); ++i)
                if (const auto layout = page->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width()))
                    for (const AssistantSection &section : layout->sections)
                        cards += section.summary ? 1 : 0;
            EXPECT_EQ(cards, 1);
            saveScreenshot(root.get(), QStringLiteral("assistant_chat_page_%1_%2").arg(width).arg(theme));
        }
}

// Pictures of the assistant's views for people to look at.
TEST(AssistantViewsShots, WelcomeThinkingLimitAndPanel)
{
    // No server or signed-in state is needed: the views are made directly and get their data by
    // hand. The clock is never advanced, so the pictures do not depend on the time of day.
    FakeClock clock;
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatPageWindow window = makeChatPageWindow(theme, {width, 760}, clock);
            QWidget &root = *window.root;
            auto *welcome = new AiWelcomePanel(clock, [](const QString &) {});
            root.layout()->addWidget(welcome);
            root.show();
            QCoreApplication::processEvents();
            const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(theme);
            saveScreenshot(&root, QStringLiteral("assistant_welcome") + suffix);
            // Deleting the welcome panel also takes it out of the layout, so the column added next
            // has the window to itself.
            delete welcome;

            auto *column = new QWidget;
            auto *rows = new QVBoxLayout(column);
            rows->setContentsMargins(12, 12, 12, 12);
            auto *thinking = new AiThinkingBubble(clock, nullptr);
            // No list lays the bubble out here, so it is given the size it asks for.
            thinking->setFixedSize(thinking->sizeHint());
            rows->addWidget(thinking);
            // The reset time is counted from the fake clock: 61 * 60 seconds is 3660, shown as 1
            // hour and 1 minute. With real time the text checked below could change while the test
            // runs.
            const QDateTime now = clock.nowLocal();
            auto *limit = new AiLimitCard(clock, {.used = 20, .kind = QStringLiteral("текстовых"), .windowHours = 1.5,
                                                  .resetAt = now.addSecs(61 * 60)});
            // 24 is the column's two margins of 12. A window 400 wide leaves 376, so the card is
            // 310 wide in both sizes, and its height follows from that width.
            limit->setFixedSize(std::min(310, width - 24), limit->heightForWidth(std::min(310, width - 24)));
            rows->addWidget(limit);
            auto *panel = new AiComposerPanel;
            panel->setState({.running = ComposerAiAction::shorten});
            rows->addWidget(panel);
            // A second panel, so one picture shows both a tile at work and a tile whose answer has
            // been applied.
            auto *applied = new AiComposerPanel;
            applied->setState({.applied = ComposerAiAction::reply});
            rows->addWidget(applied);
            // The stretch takes up the spare height, so the views stay at the top instead of being
            // spread over the window.
            rows->addStretch(1);
            root.layout()->addWidget(column);
            QCoreApplication::processEvents();
            EXPECT_EQ(limit->resetText(), QStringLiteral("Обновится через 1 ч 1 мин"));
            saveScreenshot(&root, QStringLiteral("assistant_views") + suffix);
        }
}

} // namespace
} // namespace velmina::testing
