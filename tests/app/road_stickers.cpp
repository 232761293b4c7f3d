/*
 * Runs the sticker panel of one chat as a single gtest scenario, from sending a sticker to picking
 * emoji for the composer. The helpers in the unnamed namespace turn a sticker url or an emoji into
 * a point of the window, or into nothing while it is not shown, so the steps can poll them until
 * the panel catches up. The steps lean on each other: the recent tab must hold the sticker just
 * sent, and the favourites the one held there. A failed ASSERT leaves the function at once, while
 * a failed EXPECT is noted and the run goes on.
 */
#include "app/road_stickers.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/chat.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "support/test_support.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "models/animated_emoji.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/widgets/animated_emoji.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kStickersRoadChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// Searches the grid's present entries on each call, so a point kept from another tab or an earlier
// search is not reused. An empty result means a hidden grid or no such url: polls read it as "not
// yet", plain asserts as a failure.
std::optional<QPoint> cellOf(PersonAtWindow &person, StickerPicker *picker, const QString &url)
{
    StickerGridView *grid = picker->grid();
    if (!grid->isVisible())
        return std::nullopt;
    for (int i = 0; i < grid->entries().size(); ++i)
        if (grid->entries().at(i).url() == url)
            return person.pointOf(grid, grid->cellRect(i).center());
    return std::nullopt;
}

// The cell of the sticker as the window shows it now.
QImage cellLook(StickerPicker *picker, const QString &url)
{
    // QWidget::grab renders the grid itself into a pixmap, so this needs no screenshot of the
    // window, and only the rectangle of the one cell is compared.
    StickerGridView *grid = picker->grid();
    for (int i = 0; i < grid->entries().size(); ++i)
        if (grid->entries().at(i).url() == url)
            return grid->grab(grid->cellRect(i)).toImage();
    // A null image differs from a real look, so a caller waiting for a change must test isNull
    // first, or a vanished cell would pass for a moving one.
    return {};
}

// The animated emoji cell of the panel, where the window shows it whole.
std::optional<QPoint> emojiCellOf(PersonAtWindow &person, StickerPicker *picker, const QString &emoji)
{
    auto *cell = picker->emojiGrid()->findChild<AnimatedEmojiView *>(QStringLiteral("animated_emoji_picker_") + emoji);
    // The bounding rectangle of the visible region equals the cell's own only when no edge is cut
    // off. A cell 48 high with 20 showing gives a rectangle 20 high and is refused, as its centre
    // may lie out of sight.
    if (!cell || !cell->isVisible() || cell->visibleRegion().boundingRect() != cell->rect())
        return std::nullopt;
    return person.pointOf(cell, cell->rect().center());
}

// Searches all widgets of the application, so it does not matter which parent the sheet has. The
// visibility test passes over a button whose sheet is hidden. The cast is unchecked: this object
// name must stay on a QPushButton.
QPushButton *favoriteAction()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->objectName() == u"sticker_favorite_action" && widget->isVisible())
            return static_cast<QPushButton *>(widget);
    return nullptr;
}

} // namespace

// Starts from the chat list and ends inside the chat with the panel closed and the text with its
// two emoji still unsent in the composer.
void stickersRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ASSERT_TRUE(scrollChatRowIntoView(person, window, kStickersRoadChat)) << "no row of Boris's chat in the list";
    ChatDetailScreen *chat = openChatFromList(person, window, kStickersRoadChat);
    ASSERT_NE(chat, nullptr) << "Boris's chat did not open";
    QToolButton *button = chat->messageInput()->stickerButton();
    ASSERT_TRUE(processEventsUntil([&] { return button->isVisible() && button->isEnabled(); }))
        << "the sticker button stays off";
    ASSERT_TRUE(person.click(button, "the sticker button"));
    StickerPicker *picker = nullptr;
    // The panel is asked for again at each poll, and qobject_cast gives null until it is a
    // StickerPicker. Waiting for loading to end matters because the next step looks for a cell
    // among the entries.
    ASSERT_TRUE(processEventsUntil([&] {
        picker = qobject_cast<StickerPicker *>(chat->stickerPanel());
        return picker && picker->isVisible() && !picker->loading();
    })) << "the sticker panel did not open with its packs";
    person.shoot(QStringLiteral("stickers_01_panel"));

    // Moonheart 3 from the first pack's grid.
    const QString moonheart3 = QStringLiteral("/public/stickers/Moonheart3.png");
    ASSERT_TRUE(person.clickWhenSteady(picker->grid(), [&] { return cellOf(person, picker, moonheart3); },
                                       "Moonheart 3"));
    // The send is read from the chat's state, not from the panel. Each test guards the next
    // against a missing chat or message, and the url is matched by its ending, so an origin in
    // front of the path does no harm.
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr listed = state.chats().chatById(kStickersRoadChat);
        return listed && listed->lastMessage && listed->lastMessage->type == u"sticker"
               && listed->lastMessage->fileUrl.value_or(QString()).endsWith(moonheart3);
    })) << "the sticker was not sent";
    EXPECT_TRUE(picker->isVisible()) << "the panel stays after a send";

    // "Недавние" holds it.
    StickerStripView *strip = picker->strip();
    // Tab 0 is the recent one and tab 1, used below, the favourites. The point is wrapped because
    // the other finders may have none to give; this one always has.
    ASSERT_TRUE(person.clickWhenSteady(strip, [&] { return std::optional(person.pointOf(strip, strip->tabRect(0).center())); },
                                       "the recent tab"));
    ASSERT_TRUE(processEventsUntil([&] { return cellOf(person, picker, moonheart3).has_value(); }))
        << "the sent sticker is not among the recent ones";
    person.shoot(QStringLiteral("stickers_02_recent"));

    // Held, it goes into "Избранное".
    const std::optional<QPoint> recentCell = cellOf(person, picker, moonheart3);
    ASSERT_TRUE(recentCell);
    ASSERT_TRUE(person.holdAt(*recentCell, [] { return favoriteAction() != nullptr; })) << "no favourite sheet";
    person.shoot(QStringLiteral("stickers_03_favorite_sheet"));
    ASSERT_TRUE(person.clickFound([] { return favoriteAction(); }, "В избранное"));
    // Waits for the sheet's button to go as well as for the favourite, so that the sheet is not in
    // the way of the press on the tab.
    ASSERT_TRUE(processEventsUntil([&] { return picker->favorites().contains(moonheart3) && !favoriteAction(); }));
    ASSERT_TRUE(person.clickWhenSteady(strip, [&] { return std::optional(person.pointOf(strip, strip->tabRect(1).center())); },
                                       "the favourites tab"));
    ASSERT_TRUE(processEventsUntil([&] { return cellOf(person, picker, moonheart3).has_value(); }))
        << "the held sticker is not among the favourites";
    person.shoot(QStringLiteral("stickers_04_favorites"));

    // The search finds the cats of the workshop pack and the video pack.
    ASSERT_TRUE(person.click(picker->searchButton(), "the search button"));
    QLineEdit *field = picker->searchField();
    ASSERT_TRUE(processEventsUntil([&] { return field->isVisible(); }));
    ASSERT_TRUE(person.click(field, "the search field"));
    person.type(QStringLiteral("кошка"));
    // The exact count also tells that the search has finished. It rests on the test data: one more
    // sticker matching the word changes it.
    ASSERT_TRUE(processEventsUntil([&] { return picker->grid()->entries().size() == 6; }))
        << "the cats were not found";
    person.shoot(QStringLiteral("stickers_05_search"));

    // Boris's video sticker is among them: it plays (its cell changes from
    // look to look), and after its three loops rests on its poster.
    const QString loopCat = QStringLiteral("/public/stickers/LoopCat1.mp4");
    ASSERT_TRUE(cellOf(person, picker, loopCat)) << "Boris's video sticker was not found";
    // The grid's entries are known by their path, the video cells by the full address, so the path
    // is joined to the API origin before the lookup.
    const QString address = stickerImageUrl(state.mediaUrlContext().apiOrigin, loopCat);
    const VideoStickerSurface *cat = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        cat = picker->videoCells()->find(address);
        return cat && cat->isPlaying() && !cat->frame().isNull();
    }, 30000)) << "Boris's video sticker does not play";
    // A first look is kept and later ones are compared with it until one differs, which shows that
    // the cell is really redrawn and not merely marked as playing.
    const QImage playing = cellLook(picker, loopCat);
    EXPECT_TRUE(processEventsUntil([&] {
        const QImage now = cellLook(picker, loopCat);
        return !now.isNull() && now != playing;
    })) << "two looks at the playing sticker are the same";
    person.shoot(QStringLiteral("stickers_06_video_playing"));
    // The surface is looked up anew at each poll, so the checks after this use the one found last,
    // not a pointer from before the loops ended.
    ASSERT_TRUE(processEventsUntil([&] {
        cat = picker->videoCells()->find(address);
        return cat && cat->ended();
    }, 20000)) << "the video sticker did not stop after its loops";
    EXPECT_FALSE(cat->hasPlayer());
    EXPECT_FALSE(cat->poster().isNull()) << "it has no poster to rest on";
    const QImage resting = cellLook(picker, loopCat);
    // repaint draws at once, so a cell that still changed would have its chance to differ between
    // the two looks.
    picker->grid()->repaint();
    EXPECT_EQ(cellLook(picker, loopCat), resting) << "the resting sticker still moves";
    person.shoot(QStringLiteral("stickers_07_video_poster"));
    ASSERT_TRUE(person.click(button, "the sticker button"));
    EXPECT_TRUE(processEventsUntil([&] { return !picker->isVisible(); })) << "the panel did not close";

    // A word of the composer's text selected, two emoji of the panel picked
    // in a row: the first takes the word's place, the second follows it,
    // and the panel stays for a third.
    MessageTextField *composer = chat->composerField();
    ASSERT_TRUE(person.click(composer, "the composer"));
    // Keys go to the widget with the focus, and the search field had it before, so typing must
    // wait for the composer.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == composer; }));
    person.type(QStringLiteral("Привет, мир!"));
    ASSERT_TRUE(processEventsUntil([&] { return composer->toPlainText() == QStringLiteral("Привет, мир!"); }));
    // The text has 12 characters. Left moves the caret from 12 to 11, before the exclamation mark,
    // and three Shift+Left carry it to 8, which selects 8 to 11.
    person.press(Qt::Key_Left);
    for (int i = 0; i < 3; ++i)
        person.press(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(composer->textCursor().selectedText(), QStringLiteral("мир"));
    ASSERT_TRUE(person.click(button, "the sticker button"));
    ASSERT_TRUE(processEventsUntil([&] { return picker->isVisible() && !picker->loading(); }))
        << "the sticker panel did not open again";
    ASSERT_TRUE(person.click(picker->emojiSectionButton(), "Анимированные эмодзи"));
    ASSERT_TRUE(processEventsUntil([&] { return picker->section() == StickerPicker::Section::animatedEmoji; }));
    // Nothing here scrolls the emoji grid, so both cells must be wholly in view once the section
    // is open.
    const QString first = allAnimatedEmojis().at(0);
    const QString second = allAnimatedEmojis().at(1);
    ASSERT_TRUE(person.clickWhenSteady(picker->emojiGrid(), [&] { return emojiCellOf(person, picker, first); },
                                       "the first animated emoji"));
    ASSERT_TRUE(processEventsUntil([&] { return composer->toPlainText() == QStringLiteral("Привет, ") + first + u'!'; }))
        << "the first emoji did not take the selected word's place: " << composer->toPlainText().toStdString();
    EXPECT_TRUE(picker->isVisible()) << "the panel closed after an emoji";
    ASSERT_TRUE(person.clickWhenSteady(picker->emojiGrid(), [&] { return emojiCellOf(person, picker, second); },
                                       "the second animated emoji"));
    // This holds only if the caret stays right behind the first emoji, before the exclamation
    // mark.
    EXPECT_TRUE(processEventsUntil([&] { return composer->toPlainText() == QStringLiteral("Привет, ") + first + second + u'!'; }))
        << "the second emoji did not follow the first: " << composer->toPlainText().toStdString();
    EXPECT_TRUE(picker->isVisible()) << "the panel closed after the second emoji";
    // The composer's actions float over the lifted composer, not over the
    // panel's emoji.
    if (const QWidget *actions = chat->actionToolbar(); actions && actions->isVisible()) {
        // Both rectangles are mapped into the window's coordinates, since positions inside
        // different parents cannot be compared. Rectangles that merely touch do not intersect.
        const QRect shown(actions->mapTo(&window, QPoint()), actions->size());
        const QRect panel(picker->mapTo(&window, QPoint()), picker->size());
        EXPECT_FALSE(shown.intersects(panel)) << "the composer's actions stand over the panel";
    }
    person.shoot(QStringLiteral("stickers_08_emoji_in_a_row"));
    ASSERT_TRUE(person.click(button, "the sticker button"));
    EXPECT_TRUE(processEventsUntil([&] { return !picker->isVisible(); })) << "the panel did not close";
}

} // namespace velmina::testing
