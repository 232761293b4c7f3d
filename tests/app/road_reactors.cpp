/*
 * Puts a reaction on another member's message, lists who reacted, swaps the reaction for one from
 * the full picker and takes it back. One message id, chosen at the start, runs through all the
 * steps; its row and click points are worked out again from the current layout each time. Results
 * are read in two places, the person's own reaction in the messages state and the buttons laid out
 * on the bubble. The order matters: the list of reactors is opened from the first reaction, and
 * the last click needs the picked one in place.
 */
#include "app/road_reactors.h"

#include "app/person_at_window.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/messages/messages_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_action_popup.h"
#include "ui/chat/reaction_users_sheet.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "ui/message_list/message_list_view.h"

#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Sees the popup only while it is the content of the topmost layer over the chat; with no host, no
// layer or other content on top the result is null.
MessageActionPopup *popupOver(ChatDetailScreen &chat)
{
    OverlayLayer *top = OverlayHost::of(&chat) ? OverlayHost::of(&chat)->topLayer() : nullptr;
    return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
}

} // namespace

// Needs a chat with a member's text message on which nobody has put the fire yet, since the list
// of reactors is expected to hold one name.
void groupReactorsRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen &chat)
{
    const QString me = state.currentUserId();
    MessageListView *list = chat.list();
    // A member's text wholly in view, with room round it.
    const auto memberText = [&](QString *id) -> std::optional<QPoint> {
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat.bubbles().rowAt(i);
            // The sender is tested for null before its id is read. The person's own messages,
            // other types, empty texts and temp_ ids are skipped, so the id handed out belongs to
            // a stored text of somebody else.
            if (!row || !row->inputs.message || !row->inputs.message->sender ||
                row->inputs.message->sender->id == me || row->inputs.message->type != u"text" ||
                row->inputs.message->content.value_or(QString()).isEmpty() ||
                row->inputs.message->id.startsWith(QStringLiteral("temp_")))
                continue;
            const auto layout = chat.bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            // Rects in a row's layout are relative to the row: with the row at (0, 200) and the
            // bubble's centre at (180, 40), the point in the viewport is (180, 240).
            const QPoint local = (list->rowRect(i).topLeft() + layout->bubble.center()).toPoint();
            // The centre must keep 60 pixels from the top and bottom edges; in a viewport 600 high
            // that allows y from 60 to 539.
            if (!list->viewport()->rect().adjusted(0, 60, 0, -60).contains(local))
                continue;
            *id = row->inputs.message->id;
            return person.pointOf(list->viewport(), local);
        }
        return std::nullopt;
    };
    QString id;
    ASSERT_TRUE(processEventsUntil([&] { return memberText(&id).has_value(); }, 10000))
        << "no member's message of the team chat on screen";
    // Looked up once more, so the point is the present one. The call writes the id again too,
    // which keeps the id and the clicked bubble the same message.
    person.rightClickAt(*memberText(&id));
    ASSERT_TRUE(processEventsUntil([&] { return popupOver(chat) != nullptr; })) << "a right click opened no actions";
    // The place of the emoji in the quick list serves below as the index of its cell, so the bar's
    // cells have to follow the order of that list.
    const int fire = static_cast<int>(messageActionQuickReactions().indexOf(QStringLiteral("🔥")));
    // indexOf gives -1 for an emoji that is not in the list, and cast to size_t that would become
    // a huge index into the cells.
    ASSERT_GE(fire, 0);
    ASSERT_TRUE(person.clickWhenSteady(
        popupOver(chat), [&]() -> std::optional<QPoint> {
            MessageActionPopup *popup = popupOver(chat);
            if (!popup || !popup->reactions())
                return std::nullopt;
            MessageActionReactions *bar = popup->reactions();
            return person.pointOf(bar, bar->cells()[std::size_t(fire)].center().toPoint());
        },
        "the fire reaction"));
    EXPECT_TRUE(processEventsUntil([&] { return state.messages().ownReactionOf(id) == QStringLiteral("🔥"); }))
        << "the fire did not become the person's";

    // Beside the fire's count: the person, one avatar 22 wide.
    const auto part = [&](bool stack) -> std::optional<QPoint> {
        list->layoutNow();
        // The row is found by the message's id on each call, as a new message or a change of
        // layout may move it.
        const std::optional<int> index = list->rowIndexOf(id);
        if (!index)
            return std::nullopt;
        const auto layout = chat.bubbles().layoutAt(*index, list->rows()[std::size_t(*index)], list->viewport()->width());
        if (!layout || !layout->reactions)
            return std::nullopt;
        for (const ReactionButtonLayout &button : layout->reactions->buttons) {
            // A button without faces is passed over, so a point returned from here also shows that
            // the reactors are drawn and not just the count.
            if (button.emoji != QStringLiteral("🔥") || button.faces.empty())
                continue;
            // The avatars and the glyph belong to one button but answer a click differently: the
            // avatars open the list of reactors, the glyph toggles the reaction.
            const QPointF centre = stack ? button.avatars.center() : button.glyph.center();
            const QPoint local = (list->rowRect(*index).topLeft() + centre).toPoint();
            if (!list->viewport()->rect().contains(local))
                return std::nullopt;
            return person.pointOf(list->viewport(), local);
        }
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return part(true).has_value(); }, 10000))
        << "the fire shows no reactors beside its count";
    person.shoot(QStringLiteral("21c_group_reactors"));
    const auto sheet = [&]() -> ReactionUsersSheet * {
        for (ReactionUsersSheet *shown : window.findChildren<ReactionUsersSheet *>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    };
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), [&] { return part(true); }, "the fire's reactors"));
    // The sheet appears before its names are there, so the wait also covers its loading; counting
    // earlier could find an empty list.
    ASSERT_TRUE(processEventsUntil([&] { return sheet() && !sheet()->loading(); }, 10000))
        << "a click on the reactors listed nobody";
    EXPECT_EQ(sheet()->names().size(), 1);
    // The same button takes the person's reaction back when its glyph is clicked, so an open sheet
    // alone does not show that the click left the reaction in place.
    EXPECT_EQ(state.messages().ownReactionOf(id), QStringLiteral("🔥")) << "the click on the stack took the fire back";
    person.shoot(QStringLiteral("21d_group_reactors_sheet"));
    person.press(Qt::Key_Escape);
    // The sheet should be gone before the next click, which aims at the message list beneath it.
    EXPECT_TRUE(processEventsUntil([&] { return sheet() == nullptr; })) << "Escape did not close the list";

    // The row's "+" opens the full picker; the emoji picked there becomes
    // the person's reaction on the bubble.
    const auto rowLayout = [&]() -> std::pair<std::shared_ptr<const BubbleRowLayout>, QPointF> {
        list->layoutNow();
        const std::optional<int> index = list->rowIndexOf(id);
        if (!index)
            return {};
        // The layout and the row's corner are returned together because the one is relative to the
        // other. For a message not in the list the pair holds a null layout, which callers check
        // first.
        return {chat.bubbles().layoutAt(*index, list->rows()[std::size_t(*index)], list->viewport()->width()),
                list->rowRect(*index).topLeft()};
    };
    ASSERT_TRUE(person.clickWhenSteady(
        list->viewport(),
        [&]() -> std::optional<QPoint> {
            const auto [layout, at] = rowLayout();
            // An empty rect means the row has no "+" to click, and its centre would be a
            // meaningless point.
            if (!layout || !layout->reactions || layout->reactions->add.isEmpty())
                return std::nullopt;
            const QPoint local = (at + layout->reactions->add.center()).toPoint();
            if (!list->viewport()->rect().contains(local))
                return std::nullopt;
            return person.pointOf(list->viewport(), local);
        },
        "the reactions' +"));
    const QString picked = QStringLiteral("🎉");
    const auto pickerCell = [&]() -> QAbstractButton * {
        // Looks only into pickers that are visible and takes the cell by its text; null covers
        // both no open picker and no such cell.
        for (EmojiPickerSheet *picker : window.findChildren<EmojiPickerSheet *>())
            if (picker->isVisible())
                for (QAbstractButton *cell : picker->cells())
                    if (cell->text() == picked && cell->isVisible())
                        return cell;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return pickerCell() != nullptr; }, 10000)) << "the + opened no emoji picker";
    person.shoot(QStringLiteral("21e_reaction_picker"));
    ASSERT_TRUE(person.clickWhenSteady(
        pickerCell(), [&]() -> std::optional<QPoint> {
            // The cell is searched for again on each call instead of being held, as it may
            // disappear with the picker.
            QAbstractButton *cell = pickerCell();
            return cell ? std::optional(person.pointOf(cell)) : std::nullopt;
        },
        "the picker's 🎉"));
    // The state gives one own reaction per message, so once it equals the picked emoji, the fire
    // is no longer the person's.
    EXPECT_TRUE(processEventsUntil([&] { return state.messages().ownReactionOf(id) == picked; }, 10000))
        << "the picked emoji did not become the person's reaction";
    const auto pickedButton = [&]() -> std::optional<QPoint> {
        const auto [layout, at] = rowLayout();
        if (!layout || !layout->reactions)
            return std::nullopt;
        for (const ReactionButtonLayout &button : layout->reactions->buttons)
            if (button.emoji == picked) {
                // Aims at the glyph and not at the avatars, because this point is also used for
                // the click that takes the reaction back.
                const QPoint local = (at + button.glyph.center()).toPoint();
                if (list->viewport()->rect().contains(local))
                    return person.pointOf(list->viewport(), local);
            }
        return std::nullopt;
    };
    EXPECT_TRUE(processEventsUntil([&] { return pickedButton().has_value(); }, 10000))
        << "the bubble shows no reaction picked from the picker";
    person.shoot(QStringLiteral("21f_reaction_picked"));

    // The picked one taken back by a click on it, as it was.
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), pickedButton, "the picked reaction"));
    // The value must be absent, not merely different: the earlier fire must not come back when the
    // picked reaction goes.
    EXPECT_TRUE(processEventsUntil([&] { return !state.messages().ownReactionOf(id).has_value(); }))
        << "a click on the reaction did not take it back";
}

} // namespace velmina::testing
