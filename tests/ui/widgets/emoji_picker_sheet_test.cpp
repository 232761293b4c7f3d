// The emoji picker sheet: its texts by its title, the search over the set,
// and the heart it hands over.

#include "ui/widgets/emoji_picker_sheet.h"

#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/overlay_host.h"
#include "support/fake_clock.h"
#include "utils/async.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Calls the free functions directly, with no sheet, theme or overlay host, so a failure here lies
// in the set or its filter and not in the widget.
TEST(EmojiPickerLists, SearchKeepsTheSetsOrderAndTheHeartIsFoundWithoutItsSelector)
{
    // The sheet test below expects the same 63 cells and 6 quick chips, so a change to either list
    // has to be made in both tests.
    EXPECT_EQ(emojiPickerSet().size(), 63);
    EXPECT_EQ(emojiPickerQuickRow().size(), 6);
    // A query of blanks counts as no query. Comparing whole lists checks the order as well as the
    // contents.
    EXPECT_EQ(filteredEmoji(QStringLiteral("  ")), emojiPickerSet());
    EXPECT_EQ(filteredEmoji(QStringLiteral("🔥")), QStringList{QStringLiteral("🔥")});
    // The query is the bare U+2764, but the answer is the set's own string, so a pick hands over
    // that form and not what was typed.
    EXPECT_EQ(filteredEmoji(QStringLiteral("\u2764")), QStringList{kRedHeartEmoji});
    EXPECT_TRUE(filteredEmoji(QStringLiteral("а")).isEmpty());
    EXPECT_TRUE(emojiPickerSet().contains(QStringLiteral("\u2600\uFE0F")));
    EXPECT_TRUE(emojiPickerSet().contains(QStringLiteral("\u270C\uFE0F")));
}

TEST(EmojiPickerSheetView, TextsByTitleSearchAndThePick)
{
    // Stands outside the loops because each pass gives it to an overlay host; it outlives every
    // root built below.
    FakeClock clock;
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const int width : {400, 1200}) {
            QWidget root;
            (new MediaSettings(&root))->setReducedMotion(true);
            (new ThemeController(&root))->setThemeKey(theme);
            auto *overlays = new OverlayHost(&root, clock);
            root.resize(width, 700);
            root.show();
            std::vector<QString> picked;
            bool closedFirst = false;
            // The picker runs on through the event loop while the test drives it. Whether the
            // layer was already closing can be seen only inside the callback, so it is noted
            // there.
            spawnDetached(showReactionEmojiPicker(&root, [&](const QString &emoji) {
                picked.push_back(emoji);
                closedFirst = overlays->topLayer() == nullptr || overlays->topLayer()->isClosing();
            }));
            EmojiPickerSheet *sheet = nullptr;
            // The condition also stores the sheet it finds. ASSERT ends the test here if none
            // appears, since the lines below dereference it.
            ASSERT_TRUE(processEventsUntil([&] { return (sheet = root.findChild<EmojiPickerSheet *>()) && sheet->isVisible(); }));
            EXPECT_TRUE(sheet->reactionMode());
            EXPECT_EQ(sheet->closeButton()->toolTip(), QStringLiteral("Закрыть выбор реакций"));
            EXPECT_EQ(sheet->searchField()->placeholderText(), QStringLiteral("Найти реакцию…"));
            EXPECT_EQ(sheet->cells().size(), 63);
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("emoji_picker_sheet_%1_%2").arg(width).arg(theme));
            // A letter leaves the grid empty; the quick row stays.
            sheet->searchField()->setText(QStringLiteral("ж"));
            EXPECT_TRUE(sheet->cells().isEmpty());
            EXPECT_TRUE(sheet->emptyLabel()->isVisible());
            EXPECT_EQ(sheet->emptyLabel()->text(), QStringLiteral("Реакции не найдены"));
            EXPECT_EQ(sheet->quickChips().size(), 6);
            sheet->searchField()->setText(QStringLiteral("\u2764"));
            ASSERT_EQ(sheet->cells().size(), 1);
            QTest::mouseClick(sheet->cells().front(), Qt::LeftButton);
            ASSERT_EQ(picked.size(), 1u);
            EXPECT_EQ(picked.front(), kRedHeartEmoji) << "the heart with its selector";
            EXPECT_TRUE(closedFirst) << "the sheet closes before the pick is handed over";
            // Waits for the layer to go before this pass ends, because the callback refers to the
            // pass's local variables.
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
        }
    // Built without a parent and not shown: the title alone selects the neutral texts, and the
    // search still sets the empty label.
    EmojiPickerSheet neutral({}, QStringLiteral("Эмодзи"));
    EXPECT_FALSE(neutral.reactionMode());
    EXPECT_EQ(neutral.closeButton()->toolTip(), QStringLiteral("Закрыть"));
    EXPECT_EQ(neutral.searchField()->placeholderText(), QStringLiteral("Найти эмодзи…"));
    neutral.searchField()->setText(QStringLiteral("x"));
    EXPECT_EQ(neutral.emptyLabel()->text(), QStringLiteral("Эмодзи не найдены"));
}

// The heart never plays in the sheet: its glyph stands still in a 24 px
// square at the tile's centre, red, whatever the theme's text colour.
TEST(EmojiPickerSheetView, TheHeartIsItsStillRedGlyphInA24PixelSquare)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        QWidget root;
        (new ThemeController(&root))->setThemeKey(theme);
        auto *sheet = new EmojiPickerSheet({}, QStringLiteral("Эмодзи"), &root);
        root.resize(400, 700);
        root.show();
        QAbstractButton *heart = nullptr;
        // Looks the heart up by its text, so its place in the quick row may change.
        for (QAbstractButton *chip : sheet->quickChips())
            if (chip->text() == kRedHeartEmoji)
                heart = chip;
        ASSERT_NE(heart, nullptr);
        QImage tile(heart->size(), QImage::Format_ARGB32);
        tile.fill(Qt::white);
        heart->render(&tile);
        // Samples the tile's own fill near its left edge at half height, away from the centred
        // glyph.
        const QColor fill = tile.pixelColor(3, tile.height() / 2);
        // Adds up the differences of the three channels: 30 in each makes 90 and is far, 25 in
        // each makes 75 and is not. This keeps faint edge pixels out of the box measured below.
        const auto far = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 80;
        };
        QRect drawn;
        int red = 0;
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                const QColor c = tile.pixelColor(x, y);
                // What is close to the fill is the tile, what is close to white is the ground
                // outside it; the rest belongs to the glyph.
                if (!far(c, fill) || !far(c, Qt::white))
                    continue;
                drawn |= QRect(x, y, 1, 1);
                if (c.red() > 170 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
        EXPECT_LE(drawn.width(), 25) << theme.toStdString();
        EXPECT_LE(drawn.height(), 25);
        EXPECT_GE(drawn.width(), 16) << "the glyph fills its square";
        EXPECT_NEAR(drawn.center().x(), tile.width() / 2.0, 2);
        EXPECT_NEAR(drawn.center().y(), tile.height() / 2.0, 2);
        // In a 24 by 24 box this asks for more than 144 red pixels.
        EXPECT_GT(red, drawn.width() * drawn.height() / 4) << "a red heart, not an outline in the text colour";
    }
}

} // namespace
} // namespace velmina::testing
