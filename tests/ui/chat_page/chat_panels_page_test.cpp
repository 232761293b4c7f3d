// The composer's panels and options on the chat page, pressed as a user
// presses them: the toolbar's timer and schedule entries with their menus,
// the chat's scheduled messages, a bot's reply keyboard under the
// composer, and the sticker panel, which opens afresh each time.

#include "ui/chat_state/chat_screen_test_support.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "platform/file_opener.h"
#include "state/downloads/downloads_state.h"
#include "state/sending/sending_state.h"
#include "ui/composer/download_bar.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_page_factory.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/time_picker_sheet.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "support/test_support.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

// Local time, since the schedule's labels are compared as local hours: an hour on from 15:20 is
// the 16:20 the tests look for. It also lies far enough from midnight that an hour ahead is still
// 10 December.
const QDateTime kPanelsNow = QDateTime(QDate(2026, 12, 10), QTime(15, 20), Qt::LocalTime);

// Shows a real chat page in a plain window, on the test server's chat with Boris. The wall time is
// the fake clock's, which moves when a test or shoot() advances it.
class ComposerPanelsPage : public ChatScreenTest {
protected:
    // Makes the window and its helpers but no page: a test calls openPage() itself, after it has
    // put messages on the server or replaced a part of the state, such as the file opener.
    void SetUp() override
    {
        signInConnectedWithList();
        // The pointer is parked away from the window, so that no hover gets into the pictures.
        QCursor::setPos(-100, -100);
        // The clock counts in microseconds, Qt's epoch time in milliseconds.
        clock.setWallMicros(kPanelsNow.toMSecsSinceEpoch() * 1000);
        root = std::make_unique<QWidget>();
        // Media, themes and overlays are children of root, which deletes them. They are in place
        // before a page is built under the same root.
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        themes = new ThemeController(root.get());
        overlays = new OverlayHost(root.get(), clock);
    }
    void TearDown() override
    {
        // The page is a child of root and is deleted with it, so the pointer is just cleared. The
        // widgets go before the base class's TearDown() because the page was built on its state.
        page = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    // The page as the app's factory builds it when one is given.
    void openPage(int width = 400, const QString &theme = QStringLiteral("light"), const ChatPageFactory *pages = nullptr)
    {
        themes->setThemeKey(theme);
        // Null on the first call, where delete does nothing. A later call in the same test
        // replaces the page, so a test that deletes the page itself has to clear the pointer, or
        // this line would delete it twice.
        delete page;
        // A widget takes one layout at a time: with the old one in place Qt would refuse the new
        // one. Deleting a layout leaves its widgets alone, which is why the page is deleted
        // separately.
        delete root->layout();
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        const ChatSelection boris{.chatId = kServerChat, .title = QStringLiteral("Борис")};
        // Without a factory the screen is built directly and has no sticker picker; the sticker
        // test relies on that for its disabled button.
        page = pages ? pages->build(boris, true, [] {}) : new ChatDetailScreen(*state, boris, true, [] {}, nullptr, &chatOptions);
        column->addWidget(page);
        root->resize(width, 700);
        root->show();
        // The screen's own loading flag and the state's fetch are awaited together, so a test
        // starts with a settled history. A timeout returns from openPage() alone: the failure is
        // recorded and the test's body goes on.
        ASSERT_TRUE(processEventsUntil([&] {
            return !page->screenState().history().initialLoading() && !state->messages().isHistoryFetching(kServerChat);
        }));
    }
    // Finds an entry by the start of its accessible name, as a set option lengthens the name:
    // "Исчезающее сообщение" becomes "Исчезающее сообщение: 30 с". It waits for the toolbar to
    // show; on a timeout it records a failure and returns null.
    QAbstractButton *toolbarEntry(const QString &name)
    {
        QAbstractButton *found = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            // Cleared at the start of each try, so that a pointer from an earlier look isn't kept
            // if the toolbar has changed its entries since.
            found = nullptr;
            if (page->actionToolbar()->isVisible())
                for (QAbstractButton *entry : page->actionToolbar()->entries())
                    if (entry->accessibleName().startsWith(name))
                        found = entry;
            return found != nullptr;
        })) << name.toStdString();
        return found;
    }
    QList<QAbstractButton *> menuRows()
    {
        // Looks at the top layer alone and treats one that is closing as no menu, so a row on its
        // way out isn't taken for a live one.
        OverlayLayer *layer = overlays->topLayer();
        if (!layer || layer->isClosing())
            return {};
        // A menu comes in one of two forms, a glass pane or an action sheet. Reading both lets the
        // tests run at 400 and at 1200 wide without asking which it is.
        if (auto *pane = layer->findChild<GlassMenuPane *>())
            return pane->rows();
        if (auto *sheet = layer->findChild<VelminaActionSheet *>())
            return sheet->rows();
        return {};
    }
    // Waits for a row with exactly this text. Tests also use it as the sign that a menu has
    // opened, before they read its rows or take a picture.
    QAbstractButton *menuRow(const QString &label)
    {
        QAbstractButton *row = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            for (QAbstractButton *r : menuRows())
                if (r->text() == label)
                    row = r;
            return row != nullptr;
        })) << label.toStdString();
        return row;
    }
    // Picks a row and waits until no layer is left. A row that leads to another sheet passes too,
    // as long as its menu is gone before the sheet opens; the caller then waits for the sheet
    // itself.
    void choose(const QString &label)
    {
        if (QAbstractButton *row = menuRow(label))
            QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    }
    QString snackText()
    {
        // The wait's result isn't used: with no snack bar the text is empty, and the caller's
        // comparison fails with the expected words in its report.
        processEventsUntil([&] { return overlays->currentSnack() != nullptr; });
        return overlays->currentSnack() ? overlays->currentSnack()->text() : QString();
    }
    // The first grab is thrown away: it makes the page paint once, then the clock steps past the
    // rows' entrance, so the saved picture shows them settled. A picture thus moves the fake time
    // by kEntrance, which matters to a test that compares times.
    void shoot(const QString &name)
    {
        QCoreApplication::processEvents();
        (void)root->grab();
        clock.advance(MessageRowChrome::kEntrance);
        QCoreApplication::processEvents();
        saveScreenshot(root.get(), name);
    }
    // A message by Boris that offers a keyboard of `rows` rows.
    void offerKeyboard(int rows)
    {
        // Two buttons to a row, numbered on from row to row: row 0 has "Вариант 1" and "Вариант
        // 2", row 7 has 15 and 16. The keyboard test counts on buttons()[0][1] being "Вариант 2".
        Json keyboard = Json::array();
        for (int i = 0; i < rows; ++i)
            keyboard.push_back(Json::array({Json(("Вариант " + std::to_string(2 * i + 1))),
                                            Json(("Вариант " + std::to_string(2 * i + 2)))}));
        Json body = Json::object();
        body["chatId"] = toStd(kServerChat);
        body["senderId"] = toStd(kBoris);
        body["count"] = 1;
        body["content"] = "Выберите";
        body["replyMarkup"] = Json{{"keyboard", keyboard}};
        body["deliver"] = true;
        control.post(QStringLiteral("/__test/messages"), body);
    }

    // root owns the whole tree. The raw pointers below point into it and go stale with it; page
    // alone is replaced during a test.
    std::unique_ptr<QWidget> root;
    ThemeController *themes = nullptr;
    OverlayHost *overlays = nullptr;
    ChatDetailScreen *page = nullptr;
};

// The steps depend on their order: the timer set first has to survive the setting and clearing of
// the schedule, and the custom time starts from a schedule that has been cleared.
TEST_F(ComposerPanelsPage, TheToolbarsTimerAndScheduleEntriesSetAndClearTheOptions)
{
    openPage();
    EXPECT_FALSE(page->actionToolbar()->isVisible()) << "nothing typed, no toolbar";
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            openPage(width, theme);
            // The new page stands on the same state as the one before it, so the field is emptied
            // first and the text is the same in the four pictures.
            page->composerField()->clear();
            page->composerField()->insertPlainText(QStringLiteral("Позже"));
            ASSERT_TRUE(toolbarEntry(QStringLiteral("Исчезающее сообщение")));
            shoot(QStringLiteral("composer_toolbar_%1_%2").arg(width).arg(theme));
        }
    // Back to the default 400 and light, so the clicks below don't run on the wide dark page the
    // loop ended with.
    openPage();
    page->composerField()->clear();
    page->composerField()->insertPlainText(QStringLiteral("Позже"));

    QTest::mouseClick(toolbarEntry(QStringLiteral("Исчезающее сообщение")), Qt::LeftButton);
    // Waits for the menu's last row, so the menu is open when its labels are read.
    ASSERT_TRUE(menuRow(QStringLiteral("Выключено")));
    QStringList labels;
    for (QAbstractButton *row : menuRows())
        labels << row->text();
    // The whole list in order, so an added, lost or moved choice fails here.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("5 с"), QStringLiteral("10 с"), QStringLiteral("30 с"),
                                   QStringLiteral("1 мин"), QStringLiteral("5 мин"), QStringLiteral("Выключено")}));
    shoot(QStringLiteral("composer_timer_sheet"));
    choose(QStringLiteral("30 с"));
    // "30 с" is held as the plain number of seconds.
    ASSERT_TRUE(processEventsUntil([&] { return page->screenState().selfDestructSeconds() == 30; }));
    EXPECT_EQ(toolbarEntry(QStringLiteral("Исчезающее сообщение"))->accessibleName(),
              QStringLiteral("Исчезающее сообщение: 30 с"));

    QTest::mouseClick(toolbarEntry(QStringLiteral("Отложить сообщение")), Qt::LeftButton);
    ASSERT_TRUE(menuRow(QStringLiteral("Сегодня позже")));
    shoot(QStringLiteral("composer_schedule_sheet"));
    // Reads the fake clock, cut to milliseconds. The system's time would have nothing to do with
    // kPanelsNow.
    const auto fakeNow = [&] { return QDateTime::fromMSecsSinceEpoch(clock.nowMicros() / 1000); };
    // Read after the picture, since shoot() moves the clock. Nothing moves it between here and the
    // choice, so the scheduled time can be compared exactly: this moment plus 3600 seconds.
    QDateTime chosenAt = fakeNow();
    choose(QStringLiteral("Сегодня позже"));
    ASSERT_TRUE(processEventsUntil([&] { return page->screenState().scheduledAt().has_value(); }));
    EXPECT_EQ(*page->screenState().scheduledAt(), chosenAt.addSecs(3600));
    // 15:20 plus an hour; the pictures taken so far add too little to reach the next minute.
    EXPECT_EQ(toolbarEntry(QStringLiteral("Отложить сообщение"))->accessibleName(),
              QStringLiteral("Отложить сообщение: 16:20"));

    // A tap outside the menu leaves the time; its "Отмена" clears it.
    QTest::mouseClick(toolbarEntry(QStringLiteral("Отложить сообщение")), Qt::LeftButton);
    ASSERT_TRUE(menuRow(QStringLiteral("Отмена")));
    // The layer is closed from code, in place of a tap beside the menu.
    overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
    // That nothing happens can't be waited for, so a few turns of the event loop give a late
    // change its chance to show.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(page->screenState().scheduledAt()) << "dismissing changes nothing";
    QTest::mouseClick(toolbarEntry(QStringLiteral("Отложить сообщение")), Qt::LeftButton);
    choose(QStringLiteral("Отмена"));
    EXPECT_TRUE(processEventsUntil([&] { return !page->screenState().scheduledAt(); }));
    EXPECT_EQ(page->screenState().selfDestructSeconds(), 30) << "the timer is the other option";

    // A custom time a minute in the past becomes a minute from now.
    QTest::mouseClick(toolbarEntry(QStringLiteral("Отложить сообщение")), Qt::LeftButton);
    choose(QStringLiteral("Выбрать дату и время"));
    ChatDatePicker *dates = nullptr;
    // The picker comes after the menu has closed, so the search is repeated until one is found and
    // visible.
    ASSERT_TRUE(processEventsUntil([&] { return (dates = root->findChild<ChatDatePicker *>()) && dates->isVisible(); }));
    // The pickers start an hour ahead, at 16:20 on 10 December. The day is confirmed as it stands;
    // the time alone is changed below.
    EXPECT_EQ(dates->selected(), kPanelsNow.addSecs(3600).date());
    QTest::mouseClick(dates->confirmButton(), Qt::LeftButton);
    TimePickerSheet *times = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (times = root->findChild<TimePickerSheet *>()) && times->isVisible(); }));
    EXPECT_EQ(times->time(), QTime(16, 20));
    // 15:19 on the same day is a minute before kPanelsNow.
    times->hourBox()->setValue(15);
    times->minuteBox()->setValue(19);
    shoot(QStringLiteral("composer_time_picker"));
    // Read after the picture, so it may be one kEntrance later than the moment the page counts
    // from.
    chosenAt = fakeNow();
    QTest::mouseClick(times->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->screenState().scheduledAt().has_value(); }));
    // The menu's moment: before the pickers, at most the picture's step ago.
    const qint64 ahead = chosenAt.secsTo(*page->screenState().scheduledAt());
    // Sixty seconds less that step. With a step of 300 ms the gap would be 59.7 s, which secsTo()
    // cuts to 59. A time left at 15:19 would give a negative number.
    EXPECT_GE(ahead, 58);
    EXPECT_LE(ahead, 60);
}

// "Изменить текст" opens with the scheduled text in its field and the
// keyboard there: what a person types next goes on at the text's end, with
// no click into the field.
TEST_F(ComposerPanelsPage, TheScheduledTextsEditTakesTheTypingAtItsEnd)
{
    // Two days on from the machine's own clock, not from the fake one, so the date lies ahead for
    // whoever reads real time.
    runTask(state->sending().scheduleMessage(kServerChat, QStringLiteral("Первое"), QDateTime::currentDateTime().addDays(2)));
    openPage();
    // Qt gives key presses to the focused widget of the active window, so the window has to be
    // active for the typing at the end to mean anything.
    root->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return root->isActiveWindow(); }));
    // The toolbar, and with it the schedule entry, shows when there is text in the field. The
    // letter has no other use here.
    page->composerField()->insertPlainText(QStringLiteral("x"));
    QTest::mouseClick(toolbarEntry(QStringLiteral("Отложить сообщение")), Qt::LeftButton);
    choose(QStringLiteral("Отложенные сообщения"));
    QAbstractButton *menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        QWidget *sheet = root->findChild<QWidget *>(QStringLiteral("scheduled-messages-sheet"));
        // The sheet may exist before it is shown or filled, so both it and the button are looked
        // up anew on each turn.
        menu = sheet && sheet->isVisible() ? sheet->findChild<QAbstractButton *>(QStringLiteral("scheduled-entry-menu")) : nullptr;
        return menu != nullptr;
    }));
    QTest::mouseClick(menu, Qt::LeftButton);
    choose(QStringLiteral("Изменить текст"));
    VelminaDialogTextField *field = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = overlays->topLayer();
        // Waits out the opening animation, so that the keys don't come before the dialog has
        // settled.
        field = layer && !layer->isAnimating() ? layer->findChild<VelminaDialogTextField *>() : nullptr;
        return field && field->isVisible();
    })) << "no dialog with the text opened";
    // The keys go to the window, not to the field. They reach the text only if the dialog gave its
    // field the focus, which is what is being tested.
    for (const char key : {'x', 'y', 'z'})
        QTest::keyClick(root->windowHandle(), key);
    QCoreApplication::processEvents();
    // The result tells where the cursor stood: at the start it would be "xyzПервое", and with the
    // text selected just "xyz".
    EXPECT_EQ(field->text().toStdString(), "Первоеxyz");
}

// Three messages are scheduled, two of them in this chat, with the later of the two stored first:
// the list has to filter by chat and go by time rather than by arrival.
TEST_F(ComposerPanelsPage, TheScheduledListShowsThisChatsMessagesAndClosesBeforeAnAction)
{
    const QString other = QStringLiteral("6650a1f0c0ffee00000000c2");
    const QDateTime later = QDateTime::currentDateTime().addDays(2);
    // Due a minute after the other two, though stored before them.
    runTask(state->sending().scheduleMessage(kServerChat, QStringLiteral("Второе"), later.addSecs(60)));
    runTask(state->sending().scheduleMessage(kServerChat, QStringLiteral("Первое"), later));
    runTask(state->sending().scheduleMessage(other, QStringLiteral("Чужое"), later));
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            openPage(width, theme);
            page->composerField()->insertPlainText(QStringLiteral("x"));
            QTest::mouseClick(toolbarEntry(QStringLiteral("Отложить сообщение")), Qt::LeftButton);
            choose(QStringLiteral("Отложенные сообщения"));
            QWidget *sheet = nullptr;
            ASSERT_TRUE(processEventsUntil([&] {
                sheet = root->findChild<QWidget *>(QStringLiteral("scheduled-messages-sheet"));
                return sheet && sheet->isVisible();
            }));
            const QList<QWidget *> entries = sheet->findChildren<QWidget *>(QStringLiteral("scheduled-entry"));
            ASSERT_EQ(entries.size(), 2) << "another chat's message is not listed";
            shoot(QStringLiteral("composer_scheduled_list_%1_%2").arg(width).arg(theme));
            // The last round, 1200 and dark, leaves its sheet open for the steps below the loop.
            // Leaving the inner loop is enough, as 1200 is also the last width.
            if (width == 1200 && theme == u"dark")
                break;
            // The list has to be gone before the next round, or the search by name could find the
            // old sheet.
            overlays->topLayer()->close();
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));
        }
    // The first entry is the earlier one; its menu closes the list first.
    QWidget *sheet = root->findChild<QWidget *>(QStringLiteral("scheduled-messages-sheet"));
    QList<QAbstractButton *> menus;
    // Found by name as plain widgets, hence the cast. They come in the order of the entries, so
    // menus[0] belongs to "Первое".
    for (QWidget *w : sheet->findChildren<QWidget *>(QStringLiteral("scheduled-entry-menu")))
        menus << qobject_cast<QAbstractButton *>(w);
    ASSERT_EQ(menus.size(), 2);
    QTest::mouseClick(menus[0], Qt::LeftButton);
    choose(QStringLiteral("Отменить отправку"));
    EXPECT_EQ(snackText(), QStringLiteral("Отложенное сообщение отменено."));
    // findChild() finds hidden widgets too, so null means that the list was destroyed, not just
    // hidden.
    EXPECT_EQ(root->findChild<QWidget *>(QStringLiteral("scheduled-messages-sheet")), nullptr)
        << "the list is not shown again";
    // Loads the scheduled messages anew instead of reading them off a sheet. The answer spans
    // chats, so "Чужое" is in it: the cancel took one message and left the other two.
    const std::vector<Json> left = runTask(state->sending().loadScheduledMessages());
    QStringList texts;
    for (const Json &entry : left)
        texts << readText(entry, {"messageText"});
    // Sorted, so the order in which they come back doesn't count; "В" comes before "Ч".
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Второе"), QStringLiteral("Чужое")}));
}

// Eight pages are opened in turn: two keyboard sizes by two widths by two themes. The presses
// after the loops use the last of them, with eight rows at 1200 wide in dark.
TEST_F(ComposerPanelsPage, ABotsKeyboardStandsUnderTheComposerAndItsButtonsAnswer)
{
    for (const int rows : {1, 8}) {
        offerKeyboard(rows);
        for (const int width : {400, 1200})
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                openPage(width, theme);
                BotMenu *panel = page->botPanel();
                // buttons() holds rows, not single buttons. In the second round the chat already
                // has a one-row keyboard, so being visible isn't enough: the count tells that the
                // newer one has taken its place.
                ASSERT_TRUE(processEventsUntil([&] { return panel->isVisible() && panel->buttons().size() == rows; }))
                    << rows;
                // One row takes 83. Eight rows get 308, less than four times as much, because the
                // height stops at the room the panel is given. The window is 700 high at both
                // widths, so the numbers hold for both.
                EXPECT_EQ(panel->height(), rows == 1 ? 83 : 308) << "asked for, within the room";
                EXPECT_EQ(panel->buttons().size(), rows);
                // The composer stands right on the panel.
                EXPECT_EQ(page->composerArea()->mapTo(page, QPoint(0, page->composerArea()->height())).y(),
                          panel->mapTo(page, QPoint(0, 0)).y());
                shoot(QStringLiteral("bot_keyboard_%1rows_%2_%3").arg(rows).arg(width).arg(theme));
            }
    }
    BotMenu *panel = page->botPanel();
    // The second button of the first row, numbered 2 × 0 + 2.
    QTest::mouseClick(panel->buttons()[0][1], Qt::LeftButton);
    // A press sends the button's label as a message, which then shows up as the chat's last one.
    EXPECT_TRUE(processEventsUntil([&] {
        const ChatPtr chat = state->chats().chatById(kServerChat);
        return chat && chat->lastMessage && chat->lastMessage->content == QStringLiteral("Вариант 2");
    }));
    EXPECT_TRUE(panel->isVisible()) << "the keyboard stays after a press";
    // The composer's keyboard button hides it, and shows it again.
    QAbstractButton *toggle = page->messageInput()->botMenuButton();
    // The button belongs to the composer and not to the panel, so it can still be clicked while
    // the panel is hidden.
    ASSERT_TRUE(toggle->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return !panel->isVisible(); }));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return panel->isVisible(); }));

    // A later "removeKeyboard" takes the panel and its button away.
    Json body = Json::object();
    body["chatId"] = toStd(kServerChat);
    body["senderId"] = toStd(kBoris);
    body["count"] = 1;
    // Both keys come in one markup: the removal has to win over the rows beside it, so no "Ещё"
    // button may bring the panel back.
    body["replyMarkup"] = Json{{"removeKeyboard", true}, {"keyboard", Json::array({Json::array({"Ещё"})})}};
    body["deliver"] = true;
    control.post(QStringLiteral("/__test/messages"), body);
    EXPECT_TRUE(processEventsUntil([&] { return !panel->isVisible() && !toggle->isVisible(); }));
}

TEST_F(ComposerPanelsPage, TheStickerPanelHoldsThePickerAndGivesWayToTheKeyboard)
{
    // The chat gets a bot keyboard first, so that the sticker panel has a rival for the place
    // under the composer.
    offerKeyboard(1);
    openPage();
    EXPECT_FALSE(page->messageInput()->stickerButton()->isEnabled()) << "no picker, no sticker panel";
    // The picker here is a single button that calls onPick with a fixed path: enough to follow a
    // pick from the panel to the sent message without loading any stickers.
    const ChatPageFactory pages({.state = *state,
                                 .options = &chatOptions,
                                 .stickerPanel = [](StickerPanelHooks hooks) -> QWidget * {
                                     // Copied out of hooks, which ends with this call, while the
                                     // click comes much later.
                                     const auto onPick = hooks.onPick;
                                     auto *picker = new QWidget;
                                     auto *column = new QVBoxLayout(picker);
                                     auto *sticker = new QPushButton(QStringLiteral("стикер"));
                                     sticker->setObjectName(QStringLiteral("fake-sticker"));
                                     // The connection has no context object, so it lasts as long
                                     // as the button does.
                                     QObject::connect(sticker, &QPushButton::clicked, [onPick] {
                                         onPick(QStringLiteral("/public/stickers/fake.webp"));
                                     });
                                     column->addWidget(sticker);
                                     return picker;
                                 }});
    // Replaces the page opened above with one from the factory, which is passed by address.
    openPage(400, QStringLiteral("light"), &pages);
    BotMenu *keyboard = page->botPanel();
    ASSERT_TRUE(processEventsUntil([&] { return keyboard->isVisible(); }));
    QAbstractButton *stickers = page->messageInput()->stickerButton();
    ASSERT_TRUE(stickers->isEnabled());
    QTest::mouseClick(stickers, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->stickerPanel() && page->stickerPanel()->isVisible(); }));
    EXPECT_FALSE(keyboard->isVisible()) << "one panel at a time";
    // The window is 700 high, and 0.48 × 700 = 336 lies between the bounds, so the share itself is
    // measured. Below a height of 688 the lower bound would take over and this number would have
    // to change.
    EXPECT_EQ(page->stickerPanel()->height(), 336) << "48 % of the window, within 330 to 440";
    shoot(QStringLiteral("sticker_panel_fake_picker"));
    // The click runs through onPick to the page, which sends the sticker; the chat's last message
    // shows that it went out.
    QTest::mouseClick(page->stickerPanel()->findChild<QPushButton *>(QStringLiteral("fake-sticker")), Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] {
        const ChatPtr chat = state->chats().chatById(kServerChat);
        return chat && chat->lastMessage && chat->lastMessage->type == QStringLiteral("sticker");
    })) << "the picked sticker was not sent";
    EXPECT_TRUE(page->stickerPanel()->isVisible()) << "the panel stays after a send";
    // The keyboard's button takes the place back.
    QTest::mouseClick(page->messageInput()->botMenuButton(), Qt::LeftButton);
    // With the stickers open, the button that hides and shows the keyboard in the test above
    // switches over to it.
    EXPECT_TRUE(processEventsUntil([&] { return keyboard->isVisible() && !page->stickerPanel()->isVisible(); }));
    // The page goes before its factory.
    delete page;
    // The factory is a local and ends with the test's body, while root lives until TearDown(),
    // hence the deletion by hand. The pointer is cleared because openPage() would delete it again.
    page = nullptr;
}

// Each time the sticker panel opens it shows the shelf as it is then (a
// pack made meanwhile in the workshop is in it) and starts over on the
// stickers, without the search left open.
TEST_F(ComposerPanelsPage, TheStickerPanelOpensAfreshEachTime)
{
    // Here the factory is asked for its own sticker picker, in place of a hook that builds one.
    const ChatPageFactory pages({.state = *state, .options = &chatOptions, .stickerPicker = true});
    openPage(400, QStringLiteral("light"), &pages);
    QAbstractButton *stickers = page->messageInput()->stickerButton();
    ASSERT_TRUE(stickers->isEnabled());
    // The sticker button toggles, so this is to be called with the panel closed. It also waits for
    // the picker to finish loading, since its strip can't be judged before that.
    const auto openPanel = [&]() -> StickerPicker * {
        QTest::mouseClick(stickers, Qt::LeftButton);
        StickerPicker *picker = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            // The cast gives null both while there is no panel yet and when the panel is some
            // other widget.
            picker = qobject_cast<StickerPicker *>(page->stickerPanel());
            return picker && picker->isVisible() && !picker->loading();
        })) << "the sticker panel did not open";
        return picker;
    };
    // The strip's id for the pack posted further down: the pack's own id with "pack:" in front.
    const QString made = QStringLiteral("pack:p-made-meanwhile");
    const char *const kMadeSticker =
        "/api/sticker-workshop/media/5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d11/KotikInABoxKotikInABoxKotikInABoxKotikInAB1.webp";
    const auto shelves = [&](StickerPicker *picker) {
        return std::any_of(picker->stripPacks().begin(), picker->stripPacks().end(),
                           [&](const StickerPackDefinition &pack) { return pack.id == made; });
    };
    StickerPicker *picker = openPanel();
    ASSERT_TRUE(picker);
    // Shows that the pack isn't there to begin with; otherwise finding it later would prove
    // nothing.
    EXPECT_FALSE(shelves(picker));
    // These steps leave the search open with text in it and the emoji section chosen, so the fresh
    // start checked below has something to undo.
    QTest::mouseClick(picker->searchButton(), Qt::LeftButton);
    QTest::keyClicks(picker->searchField(), QStringLiteral("cat"));
    QTest::mouseClick(picker->emojiSectionButton(), Qt::LeftButton);
    ASSERT_EQ(picker->section(), StickerPicker::Section::animatedEmoji);
    QTest::mouseClick(stickers, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !picker->isVisible(); })) << "the panel did not close";

    // The pack is made on the server while the panel is closed, and nothing in the test tells the
    // panel of it.
    control.post(QStringLiteral("/__test/sticker-workshop/pack"),
                 Json{{"ownerId", toStd(kAnna)},
                      {"pack", Json{{"id", "p-made-meanwhile"}, {"title", "Сделан только что"}, {"reviewStatus", "approved"},
                                    {"items", Json::array({Json{{"id", "m-1"}, {"url", kMadeSticker}, {"label", "Кот"}, {"emoji", "🐱"}}})}}}});
    // The same object comes back, so the fresh start is the work of reopening and not of a new
    // widget. It also means that picker can be used for the rest of the test.
    ASSERT_EQ(openPanel(), picker) << "the panel is kept between openings";
    // Waits, as the strip may still be the old one until the shelf has been read again.
    EXPECT_TRUE(processEventsUntil([&] { return shelves(picker); })) << "the pack made meanwhile is not in the panel";
    EXPECT_EQ(picker->section(), StickerPicker::Section::stickers);
    EXPECT_TRUE(picker->searchField()->text().isEmpty());
    EXPECT_FALSE(picker->searchField()->isVisible());
    EXPECT_TRUE(picker->strip()->isVisible());
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // The open panel is restyled and resized in place; openPage() would build another page
            // with a new panel.
            themes->setThemeKey(theme);
            root->resize(width, 700);
            // A few turns let the new theme and width reach the layout before the picture.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            shoot(QStringLiteral("sticker_panel_reopened_%1_%2").arg(theme).arg(width));
        }
}

// Answers in place of the system's file opener, so no program starts. The downloads state takes
// ownership of it, so what was asked and what to answer are shared with the test, which reads the
// one and changes the other between presses.
class ScriptedOpener final : public FileOpener {
public:
    explicit ScriptedOpener(std::shared_ptr<std::vector<QString>> asked, std::shared_ptr<bool> answer)
        : m_asked(std::move(asked))
        , m_answer(std::move(answer))
    {
    }
    bool open(const QString &path) override
    {
        // Recorded before the answer is given, so refused opens are counted too.
        m_asked->push_back(path);
        return *m_answer;
    }

private:
    std::shared_ptr<std::vector<QString>> m_asked;
    std::shared_ptr<bool> m_answer;
};

TEST_F(ComposerPanelsPage, ASavedFileOpensFromTheBarAndAFailedOpenKeepsIt)
{
    auto asked = std::make_shared<std::vector<QString>>();
    // Refuses at first; the test switches it to true for the second press.
    auto answer = std::make_shared<bool>(false);
    state->downloads().setFileOpener(std::make_unique<ScriptedOpener>(asked, answer));
    // Puts the file on the test server under the name that the download's address ends with. Its
    // content travels as Base64.
    control.post(QStringLiteral("/__test/uploads"),
                 Json{{"name", "plan.txt"}, {"base64", QByteArray("план").toBase64().toStdString()}});
    openPage();
    // Started without waiting: the download goes on while the event loop runs below. Its origin
    // carries this chat's id.
    spawnDetached(state->downloads().manager().startInline(
        QStringLiteral("plan.txt"), TestServer::instance().origin() + QStringLiteral("/uploads/plan.txt"),
        DownloadOrigin{kServerChat, QStringLiteral("Борис")}));
    DownloadBar *bar = page->downloadBar();
    // The bar may show before there is a file to open, so the button is awaited as well.
    ASSERT_TRUE(processEventsUntil([&] { return bar->isVisible() && bar->openButton()->isVisible(); }))
        << "the saved file shows in the bar";
    EXPECT_EQ(bar->title(), QStringLiteral("Файл сохранён"));
    shoot(QStringLiteral("download_bar_in_chat"));
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    EXPECT_EQ(snackText(), QStringLiteral("Не удалось открыть папку Velmina"));
    ASSERT_EQ(asked->size(), 1u);
    // canonicalFilePath() resolves links, so the comparison also holds where the downloads folder
    // is reached through one.
    EXPECT_TRUE(asked->front().startsWith(QFileInfo(state->paths().downloadsDir()).canonicalFilePath()))
        << "only the manager's own folder is opened: " << asked->front().toStdString();
    EXPECT_TRUE(bar->isVisible()) << "a failed open keeps the bar";
    *answer = true;
    // No new download is needed: the bar that the failure left in place opens the same file.
    QTest::mouseClick(bar->openButton(), Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return !bar->isVisible(); })) << "an opened file leaves the bar";
}

} // namespace
} // namespace velmina::testing
