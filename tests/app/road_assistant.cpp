/*
 * Plays one conversation with the assistant from start to end: welcome, question, thinking,
 * answer, an action card, the composer's assistant panel, the limit card and the clearing of the
 * history. The helpers read the list's laid-out rows or the top overlay layer and give back a
 * point to press, or nothing yet; the road presses such points once they hold still. Posts to the
 * test server steer the answers, so the hold and the limit go out before the questions they are
 * meant for. The road needs an empty assistant chat at its start, and the clearing brings it back
 * to that.
 */
#include "app/road_assistant.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/assistant_chat_header.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/chat/chat_header.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/chat/assistant_typewriter.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace assistant_road {

// Other chats can use the same screen class, so the chat's type decides. A page whose chat is not
// there yet is skipped, and the caller polls again.
ChatDetailScreen *assistantPage(QWidget &window)
{
    for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
        if (page->isVisible()) {
            const ChatPtr chat = page->screenState().currentChat();
            if (chat && chat->type == u"velmina_ai")
                return page;
        }
    return nullptr;
}

// The first answer action card's header on the window, once laid out.
std::optional<QPoint> actionCardPoint(PersonAtWindow &person, ChatDetailScreen &page)
{
    // Lays the list out first, so that rows and rectangles belong to the present content.
    MessageListView *list = page.list();
    list->layoutNow();
    for (int i = 0; i < int(list->rows().size()); ++i) {
        const auto layout = page.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        if (!layout)
            continue;
        for (const auto &[name, area] : layout->targets)
            if (name == u"ai-action:0") {
                // Target areas are relative to their row: a row at (0, 120) and an area centred on
                // (80, 30) give (80, 150) in the viewport.
                const QPointF at = list->rowRect(i).topLeft() + area.center();
                // A card whose centre is outside the viewport gives no point, since a press there
                // would land on something else.
                if (!list->viewport()->rect().contains(at.toPoint()))
                    return std::nullopt;
                return person.pointOf(list->viewport(), at.toPoint());
            }
    }
    return std::nullopt;
}

// Reads the open flag from the renderer's layout of each row; one open action section is enough,
// whichever answer it belongs to.
bool actionCardOpen(ChatDetailScreen &page)
{
    MessageListView *list = page.list();
    for (int i = 0; i < int(list->rows().size()); ++i)
        if (const auto layout = page.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width()))
            for (const AssistantSection &section : layout->sections)
                if (section.action && section.open)
                    return true;
    return false;
}

OverlayLayer *aiTopLayer(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    return host ? host->topLayer() : nullptr;
}

// The entry of the open glass menu with this label, once it stands still.
std::optional<QPoint> aiMenuEntry(PersonAtWindow &person, QWidget &window, const QString &label)
{
    OverlayLayer *layer = aiTopLayer(window);
    auto *pane = layer ? layer->findChild<GlassMenuPane *>() : nullptr;
    // While the layer moves, an entry's point could be out of date by the time of the press.
    if (!pane || layer->isAnimating())
        return std::nullopt;
    for (QAbstractButton *entry : pane->rows())
        if (entry->text() == label)
            return person.pointOf(entry);
    return std::nullopt;
}

std::optional<QPoint> aiDialogAction(PersonAtWindow &person, QWidget &window, const QString &label)
{
    OverlayLayer *layer = aiTopLayer(window);
    if (!layer || layer->isAnimating())
        return std::nullopt;
    // Labels are compared whole, so "Очистить" does not match the menu's "Очистить историю".
    for (VelminaDialogAction *button : layer->findChildren<VelminaDialogAction *>())
        if (button->text() == label && button->isVisible())
            return person.pointOf(button);
    return std::nullopt;
}

// The row of the list that shows the limit card, when one does.
bool limitCardShown(ChatDetailScreen &page)
{
    MessageListView *list = page.list();
    list->layoutNow();
    // The first row with a limit card decides. Part of that row inside the viewport is enough,
    // while one scrolled fully out counts as not shown.
    for (int i = 0; i < int(list->rows().size()); ++i)
        if (const auto layout = page.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            layout && layout->aiLimit)
            return list->viewport()->rect().intersects(list->rowRect(i).toRect());
    return false;
}

QAbstractButton *assistantEntryOf(ComposerActionToolbar *toolbar)
{
    for (QAbstractButton *entry : toolbar->entries())
        if (entry->accessibleName() == QStringLiteral("ИИ-помощник"))
            return entry;
    return nullptr;
}

} // namespace assistant_road

void assistantRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace assistant_road;
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("ОРВЕН AI")));
    ChatDetailScreen *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (page = assistantPage(window)) != nullptr; }, 10000))
        << "the entry opened no assistant chat";
    ASSERT_TRUE(processEventsUntil([&] {
        AiWelcomePanel *welcome = visibleOne<AiWelcomePanel>(window);
        return welcome != nullptr;
    }, 10000)) << "the empty assistant chat shows no welcome";
    // The chat wears its own header: the assistant's name and its menu.
    AiChatHeader *aiHeader = page->aiHeader();
    ASSERT_TRUE(processEventsUntil([&] { return aiHeader->isVisible() && !page->header()->isVisible(); }))
        << "the assistant chat shows the ordinary chat header";
    EXPECT_TRUE(person.reaches(aiHeader->menuButton(), person.pointOf(aiHeader->menuButton())));
    person.shoot(QStringLiteral("assistant_01_welcome"));

    // A question typed and sent with Enter: the assistant thinks first.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/assistant"), Json{{"hold", true}}));
    MessageTextField *field = page->messageInput()->field();
    ASSERT_TRUE(clickWidget(person, field, "the composer"));
    person.type(QStringLiteral("Что умеет Velmina?"));
    person.press(Qt::Key_Return);
    // The hold posted above keeps the answer back so that the bubble can be seen; a quick answer
    // could come and go between two polls.
    ASSERT_TRUE(processEventsUntil([&] { return page->aiThinkingBubble()->isVisible(); }, 10000))
        << "no thinking bubble while the assistant works";
    person.shoot(QStringLiteral("assistant_02_thinking"));
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/assistant"), Json{{"release", true}, {"hold", false}}));
    // The start of the reveal is awaited before its end: running() may also be false before the
    // reveal begins, so asking for the end alone could pass too early.
    ASSERT_TRUE(processEventsUntil([&] { return !page->aiTypewriter()->typingId().isEmpty(); }, 10000))
        << "the answer was not typed in";
    EXPECT_TRUE(processEventsUntil([&] { return !page->aiThinkingBubble()->isVisible(); })) << "the bubble stayed";
    ASSERT_TRUE(processEventsUntil([&] { return !page->aiTypewriter()->running(); }, 10000)) << "the reveal never ended";
    person.shoot(QStringLiteral("assistant_03_answer"));

    // The answer's first action card opens its details by a click.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(), [&] { return actionCardPoint(person, *page); },
                                       "the answer's action card"));
    EXPECT_TRUE(processEventsUntil([&] { return actionCardOpen(*page); })) << "the card's details did not open";
    person.shoot(QStringLiteral("assistant_04_action_open"));

    // The composer's assistant panel shortens a typed text.
    ASSERT_TRUE(clickWidget(person, field, "the composer"));
    person.type(QStringLiteral("Завтра в десять утра мы собираемся у входа в парк. Возьмите воду."));
    ComposerActionToolbar *toolbar = page->actionToolbar();
    // The toolbar has to be shown in full, not merely visible, before its entry is pressed;
    // shownValue() reaching 1 marks that.
    ASSERT_TRUE(processEventsUntil([&] { return toolbar->isVisible() && toolbar->shownValue() >= 1; }))
        << "the composer's actions did not show with the text";
    QAbstractButton *assistantButton = nullptr;
    for (QAbstractButton *entry : toolbar->entries())
        if (entry->accessibleName() == QStringLiteral("ИИ-помощник"))
            assistantButton = entry;
    ASSERT_TRUE(clickWidget(person, assistantButton, "the assistant button"));
    ASSERT_TRUE(processEventsUntil([&] { return page->aiComposerPanel()->isVisible(); })) << "no assistant panel";
    AiComposerTile *shorten = page->aiComposerPanel()->tile(ComposerAiAction::shorten);
    // The strip scrolls sideways: the wheel brings the tile in.
    for (int i = 0; i < 20 && !person.reaches(shorten, person.pointOf(shorten)); ++i) {
        AiComposerPanel *panel = page->aiComposerPanel();
        person.scrollAt(person.pointOf(panel, QPoint(panel->width() / 2, panel->height() - 50)), 2);
        // The condition is never true, so this lets events run for its whole limit and the scroll
        // take effect before the next check.
        processEventsUntil([] { return false; }, 30);
    }
    ASSERT_TRUE(clickWidget(person, shorten, "the \"Сделать короче\" tile"));
    // The text is compared whole, which proves both the shortening and that it replaced the two
    // typed sentences instead of joining them.
    EXPECT_TRUE(processEventsUntil([&] {
        return page->screenState().composer().text() == QStringLiteral("Завтра в десять утра мы собираемся…");
    }, 10000)) << "the panel's answer did not replace the text";
    person.shoot(QStringLiteral("assistant_05_shortened"));

    // Its close button folds the panel away; the assistant button opens it again.
    QAbstractButton *closePanel = page->aiComposerPanel()->closeButton();
    ASSERT_TRUE(clickWidget(person, closePanel, "the panel's close button"));
    // Both are awaited: the panel counts as closed, and its strip has given up its height.
    EXPECT_TRUE(processEventsUntil([&] { return !page->aiComposerOpen() && page->aiComposerStrip()->height() == 0; }))
        << "the panel did not close";
    ASSERT_TRUE(processEventsUntil([&] { return toolbar->isVisible() && toolbar->shownValue() >= 1; }));
    ASSERT_TRUE(clickWidget(person, assistantEntryOf(toolbar), "the assistant button"));
    ASSERT_TRUE(processEventsUntil([&] { return page->aiComposerPanel()->isVisible(); })) << "no assistant panel again";

    // The text goes: the panel closes with it.
    person.press(Qt::Key_A, Qt::ControlModifier);
    // No click goes into the field first, so the keys rely on the composer still holding the focus
    // after the panel was opened.
    person.press(Qt::Key_Backspace);
    EXPECT_TRUE(processEventsUntil([&] { return !page->aiComposerOpen(); })) << "an empty composer kept the panel";

    // The answers run out: the next question is refused, and the limit's
    // card stands in the list with its countdown.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/assistant"), Json{{"limitNext", true}}));
    ASSERT_TRUE(clickWidget(person, field, "the composer"));
    person.type(QStringLiteral("И ещё один вопрос"));
    person.press(Qt::Key_Return);
    // A missing card is recorded but does not stop the road, so the history is still cleared at
    // the end.
    EXPECT_TRUE(processEventsUntil([&] { return limitCardShown(*page); }, 10000)) << "no limit card in the list";
    person.shoot(QStringLiteral("assistant_06_limit_card"));

    // The header's menu clears the conversation after asking: the welcome
    // comes back.
    QAbstractButton *menuButton = aiHeader->menuButton();
    // No point is given while an overlay layer is up, because the press could go to that layer and
    // not to the header.
    ASSERT_TRUE(person.clickWhenSteady(menuButton, [&]() -> std::optional<QPoint> {
        if (aiTopLayer(window) || !menuButton->isVisible())
            return std::nullopt;
        return person.pointOf(menuButton);
    }, "the assistant header's menu"));
    ASSERT_TRUE(person.clickWhenSteady(&window, [&] { return aiMenuEntry(person, window, QStringLiteral("Очистить историю")); },
                                       "the menu's clearing entry"));
    // After the entry is pressed the top layer has to change from the menu to the question; the
    // helper gives no point until the confirming action is there and the layer stands still.
    ASSERT_TRUE(person.clickWhenSteady(&window, [&] { return aiDialogAction(person, window, QStringLiteral("Очистить")); },
                                       "the clearing's confirmation"));
    // The welcome could show while the clearing is still under way, so the busy flag must be down
    // as well.
    EXPECT_TRUE(processEventsUntil([&] {
        AiWelcomePanel *welcome = visibleOne<AiWelcomePanel>(window);
        return welcome != nullptr && !page->clearHistoryBusy();
    }, 10000)) << "the cleared chat does not welcome again";
    (void)state;
}

} // namespace velmina::testing
