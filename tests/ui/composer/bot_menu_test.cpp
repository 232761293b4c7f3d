// The bot's reply keyboard: the height it asks for, when it shows at all,
// and what its buttons and handle do when pressed.

#include "ui/composer/bot_menu.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Each row holds a single key, so count is also the number of buttons; zero gives an empty
// keyboard list.
Json rows(int count)
{
    Json keyboard = Json::array();
    for (int i = 0; i < count; ++i)
        keyboard.push_back(Json::array({"Кнопка"}));
    return Json{{"keyboard", keyboard}};
}

TEST(BotMenuHeight, RowsCappedByTheWindowNeverNegative)
{
    // Eight rows get 220, 308 or 390 as the window grows from 400 to 700 to 1200, so the cap
    // follows the window. The inset is added on top of the cap: 308 + 20 = 328. A window height of
    // 0 still leaves three rows their 174, so the cap does not shrink to nothing. Empty rows or a
    // keyboard that is not a list ask for no height.
    const struct {
        Json markup;
        double inset;
        double screen;
        double expected;
    } cases[] = {
        {rows(1), 0, 800, 83},
        {rows(8), 0, 700, 308},
        {rows(8), 0, 1200, 390},
        {rows(8), 0, 400, 220},
        {rows(1), 20, 800, 103},
        {rows(8), 20, 700, 328},
        {Json{{"keyboard", Json::array({Json::array(), Json::array()})}}, 0, 800, 0},
        {Json{{"keyboard", "не список"}}, 0, 800, 0},
        // A negative inset counts as none; three rows take the keys' 174.
        {rows(3), -50, 0, 174},
        {rows(2), 0, 800, 128},
        {rows(4), 0, 800, 223},
    };
    for (const auto &c : cases) {
        const double height = BotMenu::panelHeight(c.markup, c.inset, c.screen);
        EXPECT_DOUBLE_EQ(height, c.expected) << c.markup.dump();
        EXPECT_GE(height, 0);
    }
    // Only the first entry counts: "b" is not a list and the last row has no keys.
    EXPECT_EQ(BotMenu::keyboardRowCount(Json{{"keyboard", Json::array({Json::array({"a"}), "b", Json::array()})}}), 1);
}

// At the height it asks for, the panel shows every row whole, with no
// scroll bar, until the window's cap; a clicked key leaves the focus where
// it was and shows no focus frame.
TEST(BotMenuHeight, EveryRowFitsWithoutAScrollBarUnderTheCap)
{
    for (int count = 1; count <= 6; ++count) {
        SCOPED_TRACE(count);
        // The holder owns the field and the menu, so each count starts with new widgets and they
        // go with it at the end of the turn.
        QWidget focusHolder;
        auto *field = new QLineEdit(&focusHolder);
        auto *menu = new BotMenu(&focusHolder);
        menu->setMarkup(rows(count));
        // The panel gets exactly the height it asked for, cut to whole pixels, so a request that
        // is too small shows up below as a scroll bar or a cut row.
        const int height = int(BotMenu::panelHeight(rows(count), 0, 1200));
        menu->setGeometry(0, 40, 400, height);
        focusHolder.resize(400, 40 + height);
        focusHolder.show();
        // The focus starts in the line edit, so a key that took it on a click would be noticed.
        field->setFocus();
        // Showing and layout must be processed before scroll bars and positions are read.
        QCoreApplication::processEvents();
        auto *scroll = menu->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "a scroll bar under the cap";
        QAbstractButton *last = menu->buttons().last().last();
        // The button's bottom edge is mapped into the menu's coordinates, since its own position
        // is relative to a parent further inside.
        EXPECT_LE(last->mapTo(menu, QPoint(0, last->height())).y(), height) << "the last row is cut";
        QTest::mouseClick(last, Qt::LeftButton);
        EXPECT_FALSE(last->hasFocus());
    }
}

TEST(BotMenuMarkup, RemoveKeyboardWinsOverRows)
{
    Json markup = rows(2);
    EXPECT_TRUE(BotMenu::showsKeyboard(markup));
    markup["removeKeyboard"] = true;
    EXPECT_FALSE(BotMenu::showsKeyboard(markup));
    BotMenu menu;
    menu.setMarkup(markup);
    // The markup still lists two rows, yet no button is built for them.
    EXPECT_TRUE(menu.buttons().isEmpty());
    // A markup that is a list and not an object shows no keyboard.
    EXPECT_FALSE(BotMenu::showsKeyboard(Json::array()));
}

TEST(BotMenuButtons, PlainButtonsSendTheirLabelActionsAndLinksRunInstead)
{
    BotMenu menu;
    QStringList sent;
    QList<std::pair<std::optional<QString>, std::optional<QString>>> ran;
    QList<bool> shown;
    // The callbacks write into the locals above, which makes every press visible as an entry in
    // sent, ran or shown.
    menu.setActions({.sendText = [&](const QString &text) { sent << text; },
                     .showChanged = [&](bool s) { shown << s; },
                     .runAction = [&](std::optional<QString> action, std::optional<QString> url) {
                         ran.append({action, url});
                     }});
    // The five keys cover the kinds a row may hold: a bare string, an object whose action and link
    // are empty, one with an action, one with a link, and a number.
    menu.setMarkup(Json{{"keyboard",
                         Json::array({Json::array({"Да", Json{{"text", "Нет"}, {"action", ""}, {"url", ""}}}),
                                      Json::array({Json{{"text", "Сайт"}, {"action", "https://velmina.test/a"}},
                                                   Json{{"text", "Справка"}, {"url", "/help"}}, 42})})}});
    menu.resize(400, 200);
    menu.show();
    ASSERT_EQ(menu.buttons().size(), 2);
    ASSERT_EQ(menu.buttons()[1].size(), 3);
    EXPECT_EQ(menu.buttons()[1][2]->text(), QString()) << "a button of another kind has no label";
    for (const auto &row : menu.buttons())
        for (QAbstractButton *button : row)
            QTest::mouseClick(button, Qt::LeftButton);
    // The third, empty entry comes from the key made of 42: it stays clickable and sends its empty
    // label.
    EXPECT_EQ(sent, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QString()}))
        << "empty action and link send the label like a plain button";
    ASSERT_EQ(ran.size(), 2);
    // An action arrives as the first argument and a link as the second, even when the action
    // itself looks like a web address.
    EXPECT_EQ(ran[0].first, QStringLiteral("https://velmina.test/a"));
    EXPECT_EQ(ran[1].second, QStringLiteral("/help"));
    QTest::mouseClick(menu.handle(), Qt::LeftButton);
    // One entry in the list also means that neither setting the markup nor pressing the keys
    // reported a change of visibility.
    EXPECT_EQ(shown, QList<bool>{false});
    // The same markup again keeps the buttons it has.
    QAbstractButton *first = menu.buttons()[0][0];
    menu.setMarkup(menu.markup());
    // The pointer is compared, so rebuilding equal buttons would not pass for keeping them.
    EXPECT_EQ(menu.buttons()[0][0], first);
    // Another markup replaces the rows, again and again.
    for (const int count : {1, 8, 0, 3}) {
        // The counts shrink, grow and pass through zero, so rows left over from the markup before
        // would give a wrong size.
        menu.setMarkup(rows(count));
        EXPECT_EQ(menu.buttons().size(), count);
    }
}

} // namespace
} // namespace velmina::testing
