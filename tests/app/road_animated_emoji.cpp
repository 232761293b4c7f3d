/*
 * Checks that emoji play in a message of their own, over the composer's input, on a reaction
 * button and inside a received line, then that the big one stands still once motion is switched
 * off. The helpers look the thumbs-up row up by content at the moment of use, because its index
 * can shift as messages arrive, while its key is taken once and names its players throughout. The
 * steps build on each other: the reaction and the standing-still check both use the thumbs-up sent
 * at the start. The motion option outlives the chat page, so the road ends by turning it on again.
 */
#include "app/road_animated_emoji.h"

#include "app/person_at_window.h"
#include "app/road_support.h"

#include "models/message.h"
#include "state/app_state.h"
#include "state/messages/messages_state.h"
#include "storage/local_chat_options.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_action_popup.h"
#include "ui/composer/animated_emoji_overlay.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/settings/appearance_chat_behaviour.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kEmojiRoadChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kEmojiRoadThumb = QStringLiteral("👍");
// The heart is two code units, the sign and a variation selector, but not a surrogate pair, so
// type() sends it as two key events. The comparisons with this string hold only if the selector is
// kept.
const QString kEmojiRoadHeart = QStringLiteral("❤️");

// Returns null when there is no host, no open layer, or a layer with other content. It is asked
// again at each look, so no pointer to a closed popup is kept.
MessageActionPopup *emojiRoadActions(ChatDetailScreen &chat)
{
    OverlayLayer *top = OverlayHost::of(&chat) ? OverlayHost::of(&chat)->topLayer() : nullptr;
    return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
}

// The row of the person's own sent thumbs-up, newest first.
std::optional<int> emojiRoadThumbRow(ChatDetailScreen &chat)
{
    MessageListView *list = chat.list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat.bubbles().rowAt(i);
        // The content must be the thumbs-up and nothing else, and a row whose id still starts with
        // temp_ is passed over, so finding a row means that the message has got its lasting id.
        if (row && row->inputs.isMine && row->inputs.message && row->inputs.message->content == kEmojiRoadThumb
            && !row->inputs.message->id.startsWith(QLatin1String("temp_")))
            return i;
    }
    return std::nullopt;
}

// The emoji's square as the window shows it now.
QImage emojiRoadSquare(ChatDetailScreen &chat, int index)
{
    MessageListView *list = chat.list();
    const auto layout = chat.bubbles().layoutAt(index, list->rows()[std::size_t(index)], list->viewport()->width());
    // The media rectangle is relative to its row, so the row's corner moves it into the viewport:
    // media at (8, 4) in a row at (0, 300) is grabbed from (8, 304). Aligning rounds outwards, so
    // fractional edges stay in the picture. The index must name a row that is laid out now, since
    // the layout is dereferenced unchecked.
    const QRect square = layout->media.translated(list->rowRect(index).topLeft()).toAlignedRect();
    return list->viewport()->grab(square).toImage();
}

} // namespace

void animatedEmojiRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ChatDetailScreen *chat = openChatFromList(person, window, kEmojiRoadChat);
    ASSERT_TRUE(chat) << "Boris's chat did not open";
    const QPointer<ChatDetailScreen> page(chat);
    // Belongs to this opening of the chat. The lambdas below that use it are called only until the
    // chat is left for the settings.
    MessageListView *list = chat->list();

    // A thumbs-up alone: sent, it stands 104 across and moves.
    ASSERT_TRUE(person.click(chat->composerField(), "the composer"));
    // Keys go to the window, which gives them to whatever has the focus, so typing has to wait
    // until that is the composer.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == chat->composerField(); }));
    person.type(kEmojiRoadThumb);
    // Return must not go out before the field holds the whole emoji.
    ASSERT_TRUE(processEventsUntil([&] { return chat->composerField()->toPlainText() == kEmojiRoadThumb; }));
    person.press(Qt::Key_Return);
    std::optional<int> index;
    ASSERT_TRUE(processEventsUntil([&] { return (index = emojiRoadThumbRow(*chat)).has_value(); }, 15000))
        << "the thumbs-up was not sent";
    // Stays in use after the index has gone stale, and even after the chat is opened again further
    // down.
    const QString rowKey = list->rows()[std::size_t(*index)].key;
    const auto layout = chat->bubbles().layoutAt(*index, list->rows()[std::size_t(*index)], list->viewport()->width());
    // Guards the two reads of the layout that follow, and tells a big emoji from one laid out as
    // ordinary text.
    ASSERT_TRUE(layout && layout->mediaParts.animatedEmoji) << "the thumbs-up is drawn as a text";
    EXPECT_DOUBLE_EQ(layout->media.width(), 104);
    EXPECT_FALSE(layout->filled) << "a big emoji has no bubble";
    ASSERT_TRUE(processEventsUntil([&] {
        const AnimatedEmojiMessage *player = chat->bubbles().emojiPlayerOf(rowKey);
        return player && player->isPlaying();
    }, 15000)) << "the big thumbs-up does not play";
    const QImage first = emojiRoadSquare(*chat, *index);
    // The index is found again at each look. With a stale one the grab could show another row, and
    // the difference would prove nothing about motion.
    EXPECT_TRUE(processEventsUntil([&] {
        index = emojiRoadThumbRow(*chat);
        return index && emojiRoadSquare(*chat, *index) != first;
    })) << "two looks at the playing thumbs-up are the same";
    person.shoot(QStringLiteral("animated_emoji_a_big"));

    // A heart typed after a word plays over the input, its glyph left clear.
    ASSERT_TRUE(person.click(chat->composerField(), "the composer"));
    person.type(QStringLiteral("привет ") + kEmojiRoadHeart);
    auto *overlay = chat->composerField()->findChild<AnimatedEmojiInputOverlay *>();
    ASSERT_TRUE(overlay);
    // Exactly one placement: the word before the heart must not get a player.
    ASSERT_TRUE(processEventsUntil([&] { return overlay->placements().size() == 1; }))
        << "the typed heart has no player over it";
    const AnimatedEmojiPlacement placed = overlay->placements().front();
    EXPECT_EQ(placed.emoji, kEmojiRoadHeart);
    QWidget *view = overlay->viewOf(placed.id);
    ASSERT_TRUE(view && view->isVisible());
    person.shoot(QStringLiteral("animated_emoji_b_composer"));
    // Empties the composer for the steps that follow, and shows that the player goes when its
    // glyph is deleted.
    chat->composerField()->selectAll();
    person.press(Qt::Key_Delete);
    ASSERT_TRUE(processEventsUntil([&] { return overlay->placements().empty(); }));

    // A heart reaction on the thumbs-up: its button plays.
    index = emojiRoadThumbRow(*chat);
    ASSERT_TRUE(index);
    // Gives the centre of the big emoji on the window, or nothing while the row is absent or that
    // point is scrolled out of the viewport. With the row at (0, 300) and the media's centre at
    // (60, 56), the local point is (60, 356), which pointOf then maps to the window.
    const auto square = [&]() -> std::optional<QPoint> {
        list->layoutNow();
        const std::optional<int> at = emojiRoadThumbRow(*chat);
        if (!at)
            return std::nullopt;
        const auto shown = chat->bubbles().layoutAt(*at, list->rows()[std::size_t(*at)], list->viewport()->width());
        const QPoint local = (list->rowRect(*at).topLeft() + shown->media.center()).toPoint();
        return list->viewport()->rect().contains(local) ? std::optional(person.pointOf(list->viewport(), local))
                                                        : std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return square().has_value(); }));
    // The point is worked out afresh because rightClickAt presses at once, without waiting for the
    // list to settle as clickWhenSteady does.
    person.rightClickAt(*square());
    ASSERT_TRUE(processEventsUntil([&] { return emojiRoadActions(*chat) != nullptr; })) << "a right click opened no actions";
    const int heart = static_cast<int>(messageActionQuickReactions().indexOf(kEmojiRoadHeart));
    // indexOf gives -1 for an emoji that is not offered, and the cast to size_t below would turn
    // that into a huge index.
    ASSERT_GE(heart, 0);
    // The popup is the target, so a press that lands on a widget inside it counts as reaching it.
    // The point is computed anew at each look, and the click waits until it has stopped changing.
    ASSERT_TRUE(person.clickWhenSteady(
        emojiRoadActions(*chat), [&]() -> std::optional<QPoint> {
            MessageActionPopup *popup = emojiRoadActions(*chat);
            if (!popup || !popup->reactions())
                return std::nullopt;
            MessageActionReactions *bar = popup->reactions();
            // Relies on the bar's cells standing in the same order as the list of quick reactions
            // the index was taken from.
            return person.pointOf(bar, bar->cells()[std::size_t(heart)].center().toPoint());
        },
        "the heart reaction"));
    ASSERT_TRUE(processEventsUntil([&] {
        const AnimatedReactionEmoji *player = chat->bubbles().reactionPlayerOf(rowKey, kEmojiRoadHeart);
        return player && player->isPlaying();
    }, 15000)) << "the heart reaction does not play: " << [&] {
        // Runs only when the wait has failed, and names the first thing missing from the outside
        // in: the row's reactions, the capsule form, the player, then its motion.
        const std::optional<int> at = emojiRoadThumbRow(*chat);
        const auto shown = at ? chat->bubbles().layoutAt(*at, list->rows()[std::size_t(*at)], list->viewport()->width())
                              : nullptr;
        const AnimatedReactionEmoji *player = chat->bubbles().reactionPlayerOf(rowKey, kEmojiRoadHeart);
        return std::string(!shown || !shown->reactions ? "no reactions"
                           : shown->reactions->form == ReactionRowForm::compact ? "a compact row"
                           : !player ? "a capsule without a player"
                           : player->drawing() == EmojiPlayer::Drawing::still ? "a still player"
                                                                              : "a resting player");
    }();
    person.shoot(QStringLiteral("animated_emoji_c_reaction"));

    // Boris answers the thumbs-up with a line that ends in a waving hand,
    // which plays inside his text, in place.
    const auto answerRow = [&]() -> std::optional<int> {
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            // Matched by its ending, so the rest of the answer's wording is free. A message
            // without content reads as empty and does not match.
            if (row && !row->inputs.isMine && row->inputs.message
                && row->inputs.message->content.value_or(QString()).endsWith(QStringLiteral("👋")))
                return i;
        }
        return std::nullopt;
    };
    const auto wave = [&]() -> const AnimatedEmojiMessage * {
        const std::optional<int> at = answerRow();
        if (!at)
            return nullptr;
        const QString text = chat->bubbles().rowAt(*at)->inputs.message->content.value_or(QString());
        // The key ends in the emoji's offset in UTF-16 units. The hand takes two, so a text of 9
        // units that ends in it gives "0:7".
        const QString key = QStringLiteral("0:") + QString::number(text.size() - QStringLiteral("👋").size());
        return chat->bubbles().inlineEmojiPlayerOf(list->rows()[std::size_t(*at)].key, key);
    };
    ASSERT_TRUE(processEventsUntil([&] {
        const AnimatedEmojiMessage *player = wave();
        // A player that has already finished counts too, since the animation may end between two
        // looks. A still drawing does not.
        return player && player->drawing() == EmojiPlayer::Drawing::lottie
               && (player->isPlaying() || player->played());
    }, 15000)) << "the waving hand in Boris's answer does not play: "
               << (answerRow() ? "his answer is there" : "no answer from him");
    person.shoot(QStringLiteral("animated_emoji_c_inline"));

    // Emoji motion off in the appearance page: the emoji stand still.
    const QString me = state.currentUserId();
    LocalChatOptions *options = window.findChild<LocalChatOptions *>();
    ASSERT_TRUE(options);
    AppearanceSettingsScreen *appearance = openAppearanceSettings(person, window);
    ASSERT_TRUE(appearance);
    auto *effects = appearance->findChild<AppearanceOptionRows *>(QStringLiteral("appearance-effects"));
    ASSERT_TRUE(effects);
    QWidget *motion = effects->tile(chatOptionName(ChatOption::emojiMotion));
    ASSERT_TRUE(motion);
    // The tile may lie outside the visible part of the page, where a click could not reach it.
    ASSERT_TRUE(scrollIntoReach(person, appearance->scroller(), motion));
    ASSERT_TRUE(clickWidget(person, motion, "Анимация эмодзи и реакций"));
    // Waits for the stored flag of this user rather than for the look of the switch, since the
    // flag is what shows that the choice was saved.
    ASSERT_TRUE(processEventsUntil([&] { return !options->readFlag(me, ChatOption::emojiMotion); }))
        << "the switch did not turn emoji motion off";
    ASSERT_TRUE(leaveAppearanceSettings(person, window));
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    // From here chat is the newly opened screen, and its players are made with motion already off.
    chat = openChatFromList(person, window, kEmojiRoadChat);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(processEventsUntil([&] {
        const AnimatedEmojiMessage *player = chat->bubbles().emojiPlayerOf(rowKey);
        // The player must exist and draw a still picture, so neither a missing player nor a pause
        // in the animation passes for motion being off.
        return player && !player->isPlaying() && player->drawing() == EmojiPlayer::Drawing::still;
    }, 15000)) << "the big thumbs-up still moves";
    person.shoot(QStringLiteral("animated_emoji_d_still"));

    // On again, as the roads after this one expect it.
    appearance = openAppearanceSettings(person, window);
    ASSERT_TRUE(appearance);
    // The rows and the tile are looked up again, because the pointers from the first visit belong
    // to a page that has been left.
    effects = appearance->findChild<AppearanceOptionRows *>(QStringLiteral("appearance-effects"));
    motion = effects->tile(chatOptionName(ChatOption::emojiMotion));
    ASSERT_TRUE(scrollIntoReach(person, appearance->scroller(), motion));
    ASSERT_TRUE(clickWidget(person, motion, "Анимация эмодзи и реакций"));
    // The road goes on only once the flag reads as on, so the next one does not start with motion
    // still off.
    ASSERT_TRUE(processEventsUntil([&] { return options->readFlag(me, ChatOption::emojiMotion); }));
    ASSERT_TRUE(leaveAppearanceSettings(person, window));
    // Ends on the chats tab rather than in the settings.
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
}

} // namespace velmina::testing
