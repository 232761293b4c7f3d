/*
 * Takes one comment through its whole life by clicks and keys: written, its link followed, reacted
 * to, edited and deleted. The target finders read the hit rectangles of a list's rows and turn one
 * that is in view into a window point; they give nothing otherwise, so a wait can poll them until
 * a click is possible. Menus and dialogs are reached through the top overlay layer, while results
 * are read from the thread's model. The steps depend on their order, since each finds the comment
 * by the id or the text that an earlier step left.
 */
#include "app/road_comments.h"

#include "app/person_at_window.h"
#include "app/road_media_bubbles.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/thread/thread_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace comments_road {

// The extern declaration in the included header gives this const external linkage. Without it the
// name would be private to this source, and other users of the header would fail to link.
const QString kCommentedChannel = QStringLiteral("6650a1f0c0ffee00000000c4");

// Scans the rows from index 0 and stops at the first target of that name whose centre lies inside
// the viewport. A row whose target is scrolled out is passed over, and a later row may still
// answer.
std::optional<QPoint> postTarget(PersonAtWindow &person, ChatDetailScreen *channel, const QString &target)
{
    MessageListView *list = channel->list();
    // Laid out first, so that the row count and the rectangles read below describe the rows as
    // they are now.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const QRectF rect = list->rowRect(i);
        // The row's rectangle goes in with the row, so the hits come back in the viewport's
        // coordinates and can be tested against its rect directly.
        for (const auto &hit : channel->bubbles().hitTargets(i, list->rows()[static_cast<std::size_t>(i)], rect))
            if (hit.name == target && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                return person.pointOf(list->viewport(), hit.rect.center().toPoint());
    }
    // No value means "not now" rather than a failure: the callers poll until a point appears or
    // their wait runs out.
    return std::nullopt;
}

// The window's point of a part of the comment row with the id.
std::optional<QPoint> commentTarget(PersonAtWindow &person, ThreadScreen *thread, const QString &id, const QString &target)
{
    MessageListView *list = thread->list();
    list->layoutNow();
    // The index is looked up on each call and not kept, because rows shift when comments come or
    // go.
    const std::optional<int> index = list->rowIndexOf(id);
    if (!index)
        return std::nullopt;
    const QRectF rect = list->rowRect(*index);
    for (const auto &hit : thread->rows().hitTargets(*index, list->rows()[static_cast<std::size_t>(*index)], rect))
        if (hit.name == target && list->viewport()->rect().contains(hit.rect.center().toPoint()))
            return person.pointOf(list->viewport(), hit.rect.center().toPoint());
    return std::nullopt;
}

// A button of the layer on top of the page whose text is the label.
QAbstractButton *layerButton(QWidget *page, const QString &label)
{
    // A page without a host and a host without a layer end alike in a null result, so this can be
    // polled before anything has opened.
    OverlayHost *host = OverlayHost::of(page);
    OverlayLayer *layer = host ? host->topLayer() : nullptr;
    if (!layer)
        return nullptr;
    // A button that shows no text of its own can still be found by its accessible name. Hidden
    // buttons are skipped, since a click could not reach them.
    for (QAbstractButton *button : layer->findChildren<QAbstractButton *>())
        if (button->isVisible() && (button->text() == label || button->accessibleName() == label))
            return button;
    return nullptr;
}

// Waits for the button, then clicks it. The wait is checked with EXPECT_TRUE because gtest's
// ASSERT macros return without a value, which does not compile in a function returning bool; hence
// the separate null check.
bool clickLayerButton(PersonAtWindow &person, QWidget *page, const QString &label)
{
    QAbstractButton *button = nullptr;
    EXPECT_TRUE(processEventsUntil([&] { return (button = layerButton(page, label)) != nullptr; }))
        << "nothing on top offers " << label.toStdString();
    if (!button)
        return false;
    // The point is handed over as a function, so it can be worked out again if the button moves
    // before the click.
    return person.clickWhenSteady(button, [&] { return std::optional(person.pointOf(button)); }, "a button on top");
}

// Matches by the exact content and not by the author, so the text must be unique in the thread.
// The pointer leads into the model's list: use it at once and look it up again after any wait.
const Json *ownComment(ThreadScreen *thread, const QString &text)
{
    for (const Json &comment : thread->model().comments())
        if (readText(comment, {"content"}) == text)
            return &comment;
    return nullptr;
}

} // namespace comments_road

// A failed ASSERT returns from here and skips the later steps, while a failed EXPECT is recorded
// and the road goes on. gtest does not stop the caller by itself after such a return.
void commentsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace comments_road;
    Q_UNUSED(state);
    ChatDetailScreen *channel = openChatFromList(person, window, kCommentedChannel);
    ASSERT_TRUE(channel);
    // The post's comments bar opens its thread over the channel.
    ASSERT_TRUE(processEventsUntil([&] { return postTarget(person, channel, QStringLiteral("comments")).has_value(); }, 10000))
        << "no post of the channel offers its comments";
    ASSERT_TRUE(person.clickWhenSteady(channel->list()->viewport(),
                                       [&] { return postTarget(person, channel, QStringLiteral("comments")); },
                                       "the post's comments bar"));
    ThreadScreen *thread = nullptr;
    // Being visible is not enough: the screen counts as open once its loading has ended too, so
    // the shot and the steps below work on loaded comments.
    ASSERT_TRUE(processEventsUntil([&] { return (thread = visibleOne<ThreadScreen>(window)) != nullptr && !thread->loading(); }, 10000))
        << "the comments bar opened no comments";
    person.shoot(QStringLiteral("13_comments"));

    // One written and sent with Enter.
    const QString address = QStringLiteral("https://example.org/velmina-road");
    const QString text = QStringLiteral("Great news! ") + address;
    MessageTextField *field = thread->input()->field();
    ASSERT_TRUE(person.clickWhenSteady(field, [&] { return std::optional(person.pointOf(field)); }, "the comment field"));
    // Keys go to whatever has the focus, so typing has to wait for the field to get it.
    ASSERT_TRUE(processEventsUntil([&] { return field->hasFocus(); }));
    person.type(text);
    // Return is pressed only when the composer holds the whole text; earlier it could send a part,
    // and the search by exact text would never match.
    ASSERT_TRUE(processEventsUntil([&] { return thread->composer().text() == text; }));
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return ownComment(thread, text) != nullptr; }, 10000))
        << "the comment never came back from the server";
    // Copied out while the pointer is fresh. Later steps find the row by this id, which stays the
    // same when the edit changes the text.
    const QString id = commentIdOf(*ownComment(thread, text));
    // Its own live event may come before the answer, which clears the composer.
    EXPECT_TRUE(processEventsUntil([&] { return thread->composer().text().isEmpty() && !thread->sending(); }))
        << "the composer kept the sent text";
    person.shoot(QStringLiteral("13a_comment_sent"));

    // Its link asks before it leaves the app, then goes to the system.
    const auto linkOf = [&]() -> std::optional<QPoint> {
        // Unlike commentTarget, this matches the start of the target's name. The text holds a
        // single address, so the first token hit is taken as the link.
        MessageListView *list = thread->list();
        list->layoutNow();
        const std::optional<int> index = list->rowIndexOf(id);
        if (!index)
            return std::nullopt;
        const QRectF rect = list->rowRect(*index);
        for (const auto &hit : thread->rows().hitTargets(*index, list->rows()[static_cast<std::size_t>(*index)], rect))
            if (hit.name.startsWith(u"token:") && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                return person.pointOf(list->viewport(), hit.rect.center().toPoint());
        return std::nullopt;
    };
    RecordingLinkHandler links;
    // From here Qt passes https addresses opened through QDesktopServices to the recorder's "open"
    // slot instead of the system's browser; other schemes are untouched.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    // Takes the handler off on every way out, including an ASSERT's early return. It is declared
    // after the recorder and so destroyed before it, which leaves Qt no pointer to a dead object.
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    } unset;
    ASSERT_TRUE(person.clickWhenSteady(thread->list()->viewport(), linkOf, "the comment's link"));
    ASSERT_TRUE(clickLayerButton(person, thread, QStringLiteral("Перейти")));
    EXPECT_TRUE(processEventsUntil([&] { return !links.opened.isEmpty(); })) << "the comment's link was not handed on";
    // The EXPECT above does not stop the road, so the list may still be empty here, and front()
    // needs an element.
    if (!links.opened.isEmpty()) {
        EXPECT_EQ(links.opened.front(), QUrl(address));
    }

    // Reacted to from its "＋" chip.
    ASSERT_TRUE(person.clickWhenSteady(thread->list()->viewport(),
                                       [&] { return commentTarget(person, thread, id, ThreadCommentRows::kAddChipTarget); },
                                       "the comment's add chip"));
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<QWidget>(window, QStringLiteral("thread-reaction-picker")) != nullptr; }))
        << "the add chip opened no reactions";
    person.shoot(QStringLiteral("13b_reaction_picker"));
    ASSERT_TRUE(clickLayerButton(person, thread, QStringLiteral("👍")));
    ASSERT_TRUE(processEventsUntil([&] {
        const Json *shown = ownComment(thread, text);
        // Exactly one chip with a count of 1 passes; a second chip or a count of 2 keeps the wait
        // going.
        return shown && commentReactionChips(*shown).size() == 1 && commentReactionChips(*shown)[0].count == 1;
    }, 10000)) << "the reaction did not come back on the comment";
    person.shoot(QStringLiteral("13c_comment_reacted"));

    // Edited from its menu: the dialog has the keyboard at once with the
    // caret after the old text, and the whole text is what the comment says
    // after "Сохранить".
    const QString edited = text + QStringLiteral(" (upd)");
    // The wait ends with the row in view, which the dereference in the next line relies on.
    ASSERT_TRUE(processEventsUntil([&] { return commentTarget(person, thread, id, QStringLiteral("row")).has_value(); }));
    person.rightClickAt(*commentTarget(person, thread, id, QStringLiteral("row")));
    ASSERT_TRUE(clickLayerButton(person, thread, QStringLiteral("Редактировать")));
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayHost *host = OverlayHost::of(thread);
        return host && host->topLayer() && host->topLayer()->findChild<VelminaAlertDialog *>();
    })) << "the menu's edit entry opened no dialog";
    // Only the suffix is typed, without a click into the dialog. Had the old text been selected,
    // the suffix would replace it and the wait for the full edited text would run out.
    person.type(QStringLiteral(" (upd)"));
    person.shoot(QStringLiteral("13d_comment_edit"));
    ASSERT_TRUE(clickLayerButton(person, thread, QStringLiteral("Сохранить")));
    ASSERT_TRUE(processEventsUntil([&] { return ownComment(thread, edited) != nullptr; }, 10000))
        << "the typed text did not reach the comment";

    // Deleted from its menu, after the question.
    ASSERT_TRUE(processEventsUntil([&] { return commentTarget(person, thread, id, QStringLiteral("row")).has_value(); }));
    person.rightClickAt(*commentTarget(person, thread, id, QStringLiteral("row")));
    ASSERT_TRUE(clickLayerButton(person, thread, QStringLiteral("Удалить")));
    // The menu entry and the dialog's button share the label "Удалить". Waiting for the dialog
    // keeps the second click from finding the menu's entry again.
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayHost *host = OverlayHost::of(thread);
        return host && host->topLayer() && host->topLayer()->findChild<VelminaAlertDialog *>();
    })) << "no question before the deletion";
    person.shoot(QStringLiteral("13e_comment_delete_question"));
    ASSERT_TRUE(clickLayerButton(person, thread, QStringLiteral("Удалить")));
    ASSERT_TRUE(processEventsUntil([&] { return ownComment(thread, edited) == nullptr; }, 10000))
        << "the comment stayed after its deletion";

    // Back to the channel.
    const QPointer<ThreadScreen> shown(thread);
    ASSERT_TRUE(person.clickWhenSteady(thread->backButton(), [&] { return std::optional(person.pointOf(thread->backButton())); },
                                       "the comments' back button"));
    // Closing may delete the screen or merely hide it. The QPointer turns null on deletion, so
    // both count as closed and no dead object is touched.
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "back did not close the comments";
    // Where the layout hides the back button, the road ends with the channel still open.
    if (channel->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> page(channel);
        ASSERT_TRUE(person.clickWhenSteady(channel->backButton(),
                                           [&] { return std::optional(person.pointOf(channel->backButton())); },
                                           "the channel's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); }));
    }
}

} // namespace velmina::testing
