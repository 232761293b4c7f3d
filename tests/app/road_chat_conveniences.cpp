/*
 * Drives one long pass over Boris's chat in which later steps build on earlier ones. The two
 * options turned on in the settings come first, since the scrubber and the translation under the
 * bubble are checked further on. The text written in the expanded editor is kept as a string,
 * matched against the chat's last message once it is sent, and that message's id then leads to its
 * row for the menu, the translation and the fold. The helpers turn list rows into window points
 * and give nothing while a target is out of view, which lets the waits poll them.
 */
#include "app/road_chat_conveniences.h"

#include "api/socket/socket_test_support.h"
#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/message_list/message_list_view.h"
#include "support/test_support.h"
#include "ui/chat/chat_date_scrubber.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/expanded_chat_composer.h"
#include "ui/widgets/emoji_text_edit.h"
#include "ui/chat/message_action_popup.h"
#include "ui/chat/message_list_items.h"
#include "ui/chat/message_text_sheets.h"
#include "ui/layout/overlay_host.h"
#include "ui/chats/chat_convenience_settings.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace chat_conveniences_road {

// A row of a message of the day stands inside the list's viewport.
bool dayInView(ChatDetailScreen &chat, const QDate &day)
{
    // The list is laid out before its rows are measured, so the rectangles belong to the present
    // rows. Touching the viewport is enough here: a row with a few pixels showing counts, unlike
    // in rowTarget, which needs the target's centre inside.
    MessageListView *list = chat.list();
    list->layoutNow();
    for (int i = 0; i < int(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        // Days are compared in local time, so a message sent shortly before midnight UTC can
        // belong to the next day here.
        if (row && row->inputs.message && localDayOf(*row->inputs.message) == day &&
            list->viewport()->rect().intersects(list->rowRect(i).toAlignedRect()))
            return true;
    }
    return false;
}

// The row of the message (its key stays the echo's once the server's copy
// comes, so it is found by the message's id).
std::optional<int> rowOfMessage(ChatDetailScreen &chat, const QString &id)
{
    // The index holds only until the rows change, so callers ask again instead of keeping it.
    MessageListView *list = chat.list();
    list->layoutNow();
    for (int i = 0; i < int(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        if (row && row->inputs.message && row->inputs.message->id == id)
            return i;
    }
    return std::nullopt;
}

// The centre of a message row's target, in the window, while it is in view.
std::optional<QPoint> rowTarget(PersonAtWindow &person, ChatDetailScreen &chat, const QString &id, const QString &target)
{
    // rowOfMessage lays the list out as well, so the rectangle read below is current. A target
    // whose centre is scrolled off gives no point, even if part of it still shows: a click there
    // would land outside the list.
    const std::optional<int> index = rowOfMessage(chat, id);
    if (!index)
        return std::nullopt;
    MessageListView *list = chat.list();
    const QRectF rect = list->rowRect(*index);
    for (const auto &hit : chat.bubbles().hitTargets(*index, list->rows()[std::size_t(*index)], rect))
        if (hit.name == target && list->viewport()->rect().contains(hit.rect.center().toPoint()))
            return person.pointOf(list->viewport(), hit.rect.center().toPoint());
    return std::nullopt;
}

// The first button whose tooltip or accessible name equals the tip wins, whichever of the two
// carries it; nullptr when none does.
QAbstractButton *toolTipped(const QList<QAbstractButton *> &buttons, const QString &tip)
{
    for (QAbstractButton *b : buttons)
        if (b->toolTip() == tip || b->accessibleName() == tip)
            return b;
    return nullptr;
}

} // namespace chat_conveniences_road

void expandedComposerRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace chat_conveniences_road;
    const QString me = state.currentUserId();
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);

    // The date scrubber switched on under the menu's "Оформление".
    AppearanceSettingsScreen *settings = openAppearanceSettings(person, window);
    ASSERT_TRUE(settings);
    // A changed option builds the section again on the next turn, so each
    // look finds the option's row afresh; the section stays.
    const auto rowOf = [&](const char *name) -> QWidget * {
        // The option's row is the switch's parent widget. There is none while the section has no
        // switch of that name.
        VelminaSwitch *toggle = settings->section()->toggle(QString::fromLatin1(name));
        return toggle ? toggle->parentWidget() : nullptr;
    };
    // Clicks once without looking at the present value, so the option has to be off beforehand.
    // The ASSERTs inside leave only this lambda, not the road, which is why the caller checks
    // HasFatalFailure after each use.
    const auto switchOn = [&](const char *name, const char *what) {
        // The page builds the section again as it settles: the row is taken
        // once it stands.
        ASSERT_TRUE(processEventsUntil([&] { return !settings->section()->rebuildPending() && rowOf(name) != nullptr; }));
        QScrollArea *scroller = settings->scroller();
        ASSERT_TRUE(scroller && scrollIntoReach(person, scroller, [&] { return rowOf(name); }))
            << what << " stayed out of reach";
        // The section is passed as the widget because it outlives the rebuilds, while the point
        // comes from the row as it stands at that moment, or is nothing while the row is missing
        // or hidden.
        ASSERT_TRUE(person.clickWhenSteady(settings->section(), [&]() -> std::optional<QPoint> {
            QWidget *row = rowOf(name);
            return row && row->isVisible() ? std::optional(person.pointOf(row)) : std::nullopt;
        }, what));
        // The click sets off another rebuild, so the value is read from the switch found after it
        // and not from the one that was clicked.
        ASSERT_TRUE(processEventsUntil([&] {
            VelminaSwitch *now = settings->section()->toggle(QString::fromLatin1(name));
            return !settings->section()->rebuildPending() && now && now->value();
        })) << "the switch of " << what << " did not turn on";
    };
    switchOn("dateScrubber", "the date scrubber's row");
    if (::testing::Test::HasFatalFailure())
        return;
    // And the translation under messages.
    switchOn("inlineTranslation", "the inline translation's row");
    if (::testing::Test::HasFatalFailure())
        return;
    person.shoot(QStringLiteral("chat_conveniences_01_settings"));
    ASSERT_TRUE(leaveAppearanceSettings(person, window));
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));

    // Two older days in Boris's chat give the scrubber days to move through.
    const QString threeDaysAgo =
        QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODateWithMs);
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", toStd(kServerChat)}, {"senderId", toStd(kBoris)},
                                      {"count", 2}, {"content", "старое"}, {"endAt", toStd(threeDaysAgo)}, {"deliver", true}}));
    ChatDetailScreen *chat = openChatFromList(person, window, kServerChat);
    ASSERT_TRUE(chat);
    ChatDateScrubber *scrubber = chat->dateScrubber();
    // With a single day the oldest would also be the newest, and the drag would have nowhere to
    // go. Hence at least two dates are awaited before it starts.
    ASSERT_TRUE(processEventsUntil([&] { return scrubber->isVisible() && scrubber->dates().size() >= 2; }, 10000))
        << "the scrubber did not show at the chat's edge";
    // Dragged to the top: the oldest day is picked and brought into view.
    const QPoint from = person.pointOf(scrubber, QPoint(scrubber->width() / 2, scrubber->height() / 2));
    // The drag runs straight up the middle of the scrubber and stops 2 pixels below its top edge,
    // still inside the widget. On a scrubber 200 pixels high it goes from y 100 to y 2.
    const QPoint to = person.pointOf(scrubber, QPoint(scrubber->width() / 2, 2));
    ASSERT_TRUE(person.reaches(scrubber, from)) << "something covers the scrubber";
    // Taken before the drag, so the expected day does not depend on what the drag does to the
    // list. The dates run from the oldest to the newest.
    const QDate oldest = scrubber->dates().front();
    person.dragAt(from, to);
    EXPECT_FALSE(scrubber->isActive()) << "the drag ended";
    // The result is kept instead of asserted at once, so that a failure still leaves a picture,
    // and so that the picked day is checked first. A wrong pick is thereby told apart from a right
    // pick that the list did not scroll to.
    const bool jumped = processEventsUntil([&] { return dayInView(*chat, oldest); }, 10000);
    if (!jumped)
        person.shoot(QStringLiteral("chat_conveniences_02_not_scrubbed"));
    ASSERT_EQ(scrubber->jumpedTo(), std::vector<QDate>{oldest}) << "the drag picked no day or another";
    ASSERT_TRUE(jumped) << "the drag did not bring the oldest day (" << oldest.toString(Qt::ISODate).toStdString()
                        << ") into view";
    person.shoot(QStringLiteral("chat_conveniences_02_scrubbed"));

    // A long text in the expanded composer: bold, an emoji, the preview, sent.
    MessageTextField *field = chat->messageInput()->field();
    ASSERT_TRUE(clickWidget(person, field, "the composer"));
    person.type(QStringLiteral("План: "));
    ComposerActionToolbar *toolbar = chat->actionToolbar();
    // Being visible is not enough: shownValue has to reach 1 before a button of the toolbar is
    // looked up and clicked.
    ASSERT_TRUE(processEventsUntil([&] { return toolbar->isVisible() && toolbar->shownValue() >= 1; }))
        << "the composer's actions did not show with the text";
    QAbstractButton *expand = toolTipped(toolbar->entries(), QStringLiteral("Развернуть редактор"));
    ASSERT_TRUE(clickWidget(person, expand, "\"Развернуть редактор\""));
    ExpandedChatComposer *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = visibleOne<ExpandedChatComposer>(window)) != nullptr; }))
        << "the toolbar opened no editor";
    // The keystrokes that follow are meant for the editor, so it must have the focus first.
    ASSERT_TRUE(processEventsUntil([&] { return editor->editor()->hasFocus(); }));
    // Bold is pressed with nothing selected, so the words typed next land between the two pairs of
    // asterisks. The draft then reads "План: **в горы**".
    ASSERT_TRUE(clickWidget(person, toolTipped(editor->toolbarButtons(), QStringLiteral("Жирный")), "\"Жирный\""));
    person.type(QStringLiteral("в горы"));
    ASSERT_TRUE(clickWidget(person, toolTipped(editor->toolbarButtons(), QStringLiteral("Вставить эмодзи")),
                            "\"Вставить эмодзи\""));
    EmojiPickerSheet *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = visibleOne<EmojiPickerSheet>(window);
        return picker && !picker->quickChips().isEmpty();
    })) << "no emoji picker";
    QAbstractButton *emoji = picker->quickChips().front();
    // The sheet goes away once the emoji is picked: held by a guard.
    const QPointer<EmojiPickerSheet> sheet(picker);
    ASSERT_TRUE(clickWidget(person, emoji, "an emoji"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet || !sheet->isVisible(); }));
    ASSERT_TRUE(processEventsUntil([&] { return editor->value().text.startsWith(QStringLiteral("План: **в горы")); }));
    // Emoji typed on the keyboard: the field draws them itself, and a skin
    // tone typed after a thumb joins it; the text keeps their characters.
    const int before = int(editor->value().text.size());
    person.type(QStringLiteral(" 👍🏽🇫🇷"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->value().text.size() > before; }));
    EXPECT_TRUE(editor->value().text.contains(QStringLiteral(" 👍🏽🇫🇷"))) << editor->value().text.toStdString();
    person.shoot(QStringLiteral("chat_conveniences_03_emoji_typed"));
    const QString written = editor->value().text;
    // The closing asterisks still stand at the end, so the emoji went inside the bold part and not
    // after it.
    EXPECT_TRUE(written.endsWith(QStringLiteral("**"))) << written.toStdString();
    EXPECT_GT(written.size(), QStringLiteral("План: **в горы**").size()) << "no emoji came in";
    EXPECT_EQ(chat->screenState().expandedComposerText(), written) << "the editor's text is the draft";
    ASSERT_TRUE(clickWidget(person, editor->previewToggle(), "\"Предпросмотр\""));
    ASSERT_TRUE(processEventsUntil([&] { return editor->isPreview() && editor->previewView()->isVisible(); }));
    person.shoot(QStringLiteral("chat_conveniences_03_preview"));
    ASSERT_TRUE(clickWidget(person, editor->sendButton(), "the editor's send button"));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<ExpandedChatComposer>(window); })) << "the editor stayed";
    // The text has arrived when three things hold together: the chat's last message has this
    // content, its id is no longer a temporary one, and the outbox is empty. The id tells the
    // server's copy from the local echo, which can carry the same text. The comparison uses the
    // trimmed draft, so spaces at its ends do not matter.
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr listed = state.chats().chatById(kServerChat);
        return listed && listed->lastMessage && listed->lastMessage->content == written.trimmed() &&
               !listed->lastMessage->id.startsWith(QLatin1String("temp_")) && state.sending().outboxQueue().empty();
    }, 15000)) << "the text did not reach the server as written";
    EXPECT_TRUE(chat->screenState().composer().text().isEmpty());

    // The sent message translated from its menu: the translation shows
    // under it in the bubble and folds to its header.
    const QString sentId = state.chats().chatById(kServerChat)->lastMessage->id;
    std::optional<QPoint> bubble;
    // The scrubber left the list at the oldest day: the wheel brings the
    // newest end back.
    ASSERT_TRUE(processEventsUntil([&] {
        // The assignment is meant: the point found is kept for the right click. A poll that misses
        // turns the wheel and reports false, so the list moves on step by step until the bubble's
        // centre is in view.
        if ((bubble = rowTarget(person, *chat, sentId, QStringLiteral("bubble"))))
            return true;
        person.scrollAt(person.pointOf(chat->list()->viewport()), 5);
        return false;
    }))
        << "the sent message is not in view";
    person.rightClickAt(*bubble);
    MessageActionItem *translateEntry = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        // Cleared on each poll, so an entry from a menu layer that is no longer on top is not
        // clicked.
        translateEntry = nullptr;
        for (MessageActionItem *item : top ? top->findChildren<MessageActionItem *>() : QList<MessageActionItem *>())
            if (item->isVisible() && item->label() == QStringLiteral("Перевести"))
                translateEntry = item;
        return translateEntry != nullptr;
    })) << "the message's menu offers no translation";
    person.shoot(QStringLiteral("chat_conveniences_04_menu"));
    ASSERT_TRUE(person.clickWhenSteady(translateEntry, [&] { return std::optional(person.pointOf(translateEntry)); },
                                       "the menu's Перевести"));
    MessageTranslationSheet *translation = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        translation = visibleOne<MessageTranslationSheet>(window);
        // The sheet can be visible while its button is still hidden or covered, so the wait also
        // asks that the button can be reached at its own point.
        return translation && translation->translateButton()->isVisible() && person.reaches(translation->translateButton(), person.pointOf(translation->translateButton()));
    })) << "no translation sheet";
    ASSERT_TRUE(clickWidget(person, translation->translateButton(), "the sheet's Перевести"));
    // With the translation under messages on, the sheet hands the answer
    // to the bubble and goes away.
    const QPointer<MessageTranslationSheet> openSheet(translation);
    ASSERT_TRUE(processEventsUntil([&] { return !openSheet || !openSheet->isVisible(); }, 10000))
        << "the sheet stayed after asking";
    // Reads the translation from the row's layout at the viewport's present width, so it tells
    // what is laid out under the message. It is worked out anew on each call. Nothing comes back
    // when the message has no row, the row no layout, or the layout no translation.
    const auto shownTranslation = [&]() -> std::optional<InlineTranslationLayout> {
        MessageListView *list = chat->list();
        const std::optional<int> index = rowOfMessage(*chat, sentId);
        if (!index)
            return std::nullopt;
        const auto layout = chat->bubbles().layoutAt(*index, list->rows()[std::size_t(*index)], list->viewport()->width());
        return layout ? layout->translation : std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return shownTranslation() && shownTranslation()->expanded; }, 5000))
        << "the translation is not drawn under the message";
    // Only the beginning is compared, so the asterisks and emoji further on do not affect the
    // check.
    EXPECT_TRUE(shownTranslation()->text.startsWith(QStringLiteral("[перевод] План:")))
        << shownTranslation()->text.toStdString();
    person.shoot(QStringLiteral("chat_conveniences_05_translated"));
    std::optional<QPoint> toggle;
    ASSERT_TRUE(processEventsUntil([&] {
        return (toggle = rowTarget(person, *chat, sentId, QStringLiteral("translation-toggle"))).has_value();
    })) << "the translation's header is out of reach";
    person.clickAt(*toggle);
    // Folded means that the translation is still in the layout with expanded off. A translation
    // that vanished altogether would not pass.
    ASSERT_TRUE(processEventsUntil([&] { return shownTranslation() && !shownTranslation()->expanded; }))
        << "the header did not fold the translation";
    person.shoot(QStringLiteral("chat_conveniences_06_translation_folded"));

    // Back to the list for the next road.
    if (chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> page(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); }));
    }
}

} // namespace velmina::testing
