/*
 * Uses the panels around a chat's composer as a person would: a reply keyboard, the toolbar over
 * typed text, and the date and time pickers that schedule a message. The test server plays the
 * other side: a post to it brings the message with the keyboard, and another moves its clock ahead
 * so that the scheduled text falls due without a real wait. Results are read both from the widgets
 * and from the app's chat and sending state. The keyboard's message has to be posted before the
 * chat is opened, and the text typed before the toolbar is looked for.
 */
#include "app/road_panels.h"

#include "app/road_support.h"

#include "app/person_at_window.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/time_picker_sheet.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/composer/bot_menu.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace panels_road {

// The same id addresses the server's message, picks the row in the chat list and finds the chat in
// the state, so all three speak of one chat.
const QString kPanelsChat = QStringLiteral("6650a1f0c0ffee00000000c2");
const char *const kPanelsPeer = "6650a1f0c0ffee0000000003";

// The entry of the menu (or sheet) on top, chosen by a click.
bool chooseEntry(PersonAtWindow &person, QWidget &window, const QString &label)
{
    // Stays null until a shown row with exactly this text is found. The wait's own result is not
    // used, as the pointer tells the same.
    QAbstractButton *row = nullptr;
    processEventsUntil([&] {
        OverlayHost *host = window.findChild<OverlayHost *>();
        OverlayLayer *layer = host ? host->topLayer() : nullptr;
        QList<QAbstractButton *> rows;
        // With no layer up the list stays empty and the wait goes on.
        if (layer) {
            // An entry can stand in a menu pane or in an action sheet; the pane is looked for
            // first and the sheet when there is no pane.
            if (auto *pane = layer->findChild<GlassMenuPane *>())
                rows = pane->rows();
            else if (auto *sheet = layer->findChild<VelminaActionSheet *>())
                rows = sheet->rows();
        }
        for (QAbstractButton *r : rows)
            if (r->text() == label && r->isVisible())
                row = r;
        return row != nullptr;
    });
    if (!row) {
        ADD_FAILURE() << "the menu has no " << label.toStdString();
        return false;
    }
    return clickWidget(person, row, "a menu entry");
}

// True once the chat's last message has exactly this text and nothing is left in the outbox. The
// second part keeps a message that is shown but still waiting to be sent from counting as arrived.
bool lastMessageReads(AppState &state, const QString &chatId, const QString &text)
{
    const ChatPtr chat = state.chats().chatById(chatId);
    return chat && chat->lastMessage && chat->lastMessage->content == text && state.sending().outboxQueue().empty();
}

} // namespace panels_road

void panelsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace panels_road;
    // Dmitry's last message offers a reply keyboard.
    Json keys = Json::array();
    // Two rows, the first with two buttons and the second with one. The checks below follow this
    // shape: a size of 2 counts the rows, and [0][0] is "Да".
    keys.push_back(Json::array({Json("Да"), Json("Нет")}));
    keys.push_back(Json::array({Json("Позже")}));
    Json offer = Json::object();
    offer["chatId"] = toStd(kPanelsChat);
    offer["senderId"] = kPanelsPeer;
    offer["count"] = 1;
    offer["content"] = "Встречаемся завтра?";
    offer["replyMarkup"] = Json{{"keyboard", keys}};
    offer["deliver"] = true;
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"), offer));
    ChatDetailScreen *chat = openChatFromList(person, window, kPanelsChat);
    ASSERT_TRUE(chat);
    // Turns null if the page is destroyed, so the check after going back can ask it where a plain
    // pointer would dangle.
    const QPointer<ChatDetailScreen> page(chat);
    BotMenu *keyboard = chat->botPanel();
    QToolButton *keyboardButton = chat->messageInput()->botMenuButton();
    // The keyboard may be open already or folded behind its button; either one shows that the
    // offer has reached the chat.
    ASSERT_TRUE(processEventsUntil([&] { return keyboard->isVisible() || keyboardButton->isVisible(); }, 15000))
        << "the chat offers no reply keyboard";
    // Hidden (the field took the focus): the composer's keyboard button shows it.
    if (!keyboard->isVisible()) {
        ASSERT_TRUE(clickWidget(person, keyboardButton, "the reply keyboard's button"));
    }
    ASSERT_TRUE(processEventsUntil([&] { return keyboard->isVisible() && keyboard->buttons().size() == 2; }))
        << "the reply keyboard did not open";
    person.shoot(QStringLiteral("11a_reply_keyboard"));
    ASSERT_TRUE(clickWidget(person, keyboard->buttons()[0][0], "the keyboard's «Да»"));
    // A press sends the button's text as a message of one's own, so it is looked for as the chat's
    // last message.
    EXPECT_TRUE(processEventsUntil([&] { return lastMessageReads(state, kPanelsChat, QStringLiteral("Да")); }, 15000))
        << "the button's text did not reach the chat";
    EXPECT_TRUE(keyboard->isVisible()) << "the keyboard stays after a press";
    // Its handle hides it.
    ASSERT_TRUE(clickWidget(person, keyboard->handle(), "the keyboard's handle"));
    EXPECT_TRUE(processEventsUntil([&] { return !keyboard->isVisible(); })) << "the handle did not hide the keyboard";

    // A text scheduled for a minute ahead: today at 00:00 is past, so the
    // time becomes a minute from now.
    MessageTextField *field = chat->composerField();
    if (!field->hasFocus()) {
        ASSERT_TRUE(clickWidget(person, field, "the composer"));
    }
    const QString text = QStringLiteral("Напомню через минуту");
    person.type(text);
    ComposerActionToolbar *toolbar = chat->actionToolbar();
    QAbstractButton *schedule = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Cleared at each pass, as the toolbar may have built its entries anew and the earlier
        // pointer would be stale.
        schedule = nullptr;
        // A hidden toolbar gives an empty list. The entry is known by the start of its name, and a
        // shown value of 1 means that the toolbar has come in fully.
        for (QAbstractButton *entry : toolbar->isVisible() ? toolbar->entries() : QList<QAbstractButton *>())
            if (entry->accessibleName().startsWith(QStringLiteral("Отложить сообщение")))
                schedule = entry;
        return schedule && toolbar->shownValue() == 1;
    })) << "the composer's toolbar did not show its schedule entry";
    person.shoot(QStringLiteral("11b_composer_toolbar"));
    // Measured while the toolbar is fully shown, to be compared once the time has been set.
    const QSize toolbarSize = toolbar->size();
    // The height has to be above 72 pixels, so a toolbar shrunk to little more than its margins
    // fails.
    EXPECT_GT(toolbarSize.height(), 3 * 24) << "the toolbar shows less than its entries";
    // The minute is counted from a moment inside the flow, which a loaded
    // machine may take seconds to go through.
    const QDateTime flowStart = QDateTime::currentDateTime();
    ASSERT_TRUE(clickWidget(person, schedule, "the toolbar's schedule entry"));
    ASSERT_TRUE(chooseEntry(person, window, QStringLiteral("Выбрать дату и время")));
    ChatDatePicker *dates = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (dates = visibleOne<ChatDatePicker>(window)) != nullptr; }))
        << "no date picker";
    const QDate today = QDate::currentDate();
    // At 23:30 on the 14th the picker opens on the 15th, and one click on today is enough. At
    // 23:30 on 30 April it opens in May, where today has no rectangle, so the month is stepped
    // back first.
    if (dates->selected() != today) {
        // The picker opens on the day of an hour from now: in a month's
        // last hour, that is the next month, and the person steps back.
        if (dates->dayRect(today).isEmpty()) {
            ASSERT_TRUE(clickWidget(person, dates->previousMonthButton(), "the picker's previous month"));
        }
        // The month may take a moment to change; the click needs today's rectangle to exist.
        ASSERT_TRUE(processEventsUntil([&] { return !dates->dayRect(today).isEmpty(); }))
            << "today is not in the month shown";
        person.clickAt(person.pointOf(dates, dates->dayRect(today).center()));
    }
    ASSERT_TRUE(processEventsUntil([&] { return dates->selected() == today; }));
    person.shoot(QStringLiteral("11c_schedule_date"));
    ASSERT_TRUE(clickWidget(person, dates->confirmButton(), "the date's confirm"));
    TimePickerSheet *times = nullptr;
    // The typing that follows goes to whatever has the focus, so the hour box must hold it first.
    ASSERT_TRUE(processEventsUntil([&] {
        times = visibleOne<TimePickerSheet>(window);
        return times && times->hourBox()->hasFocus();
    })) << "no time picker with the hour in hand";
    // Selecting all makes the typed digit replace the hour already there instead of adding to it.
    // Tab then moves on to the minutes, where the same is done.
    person.press(Qt::Key_A, Qt::ControlModifier);
    person.type(QStringLiteral("0"));
    person.press(Qt::Key_Tab);
    person.press(Qt::Key_A, Qt::ControlModifier);
    person.type(QStringLiteral("0"));
    ASSERT_TRUE(processEventsUntil([&] { return times->time() == QTime(0, 0); }))
        << "the typed time reads " << times->time().toString().toStdString();
    person.shoot(QStringLiteral("11d_schedule_time"));
    ASSERT_TRUE(clickWidget(person, times->confirmButton(), "the time's confirm"));
    ASSERT_TRUE(processEventsUntil([&] { return page->screenState().scheduledAt().has_value(); }))
        << "no time was set";
    // The time was set somewhere between flowStart and this moment, so the two bound it from both
    // sides.
    const QDateTime confirmed = QDateTime::currentDateTime();
    // A minute from a moment inside the flow lies at least 60 seconds after its start and at most
    // 60 after its end; 58 and 75 leave some room. With a start at 12:00:00, an end at 12:00:20
    // and a time of 12:01:10, the two differences are 70 and 50, and both checks pass.
    EXPECT_GE(flowStart.secsTo(*page->screenState().scheduledAt()), 58) << "a past time becomes a minute ahead";
    EXPECT_LE(confirmed.secsTo(*page->screenState().scheduledAt()), 75) << "a past time becomes a minute ahead";
    // The toolbar, rebuilt with the schedule's time in its entry, keeps its
    // size instead of shrinking to its margins.
    EXPECT_TRUE(processEventsUntil([&] {
        // The size is compared when the toolbar is fully in again, as it may pass through other
        // sizes on the way.
        return toolbar->isVisible() && toolbar->shownValue() == 1 && toolbar->size() == toolbarSize;
    })) << "the toolbar is " << toolbar->width() << "x" << toolbar->height() << " once scheduled, was "
        << toolbarSize.width() << "x" << toolbarSize.height();
    person.shoot(QStringLiteral("11d_schedule_set_toolbar"));
    if (!field->hasFocus()) {
        ASSERT_TRUE(clickWidget(person, field, "the composer"));
    }
    person.press(Qt::Key_Return);
    // An empty field tells that the text was taken, and a cleared time that the next message will
    // not be scheduled as well.
    ASSERT_TRUE(processEventsUntil([&] { return field->toPlainText().isEmpty() && !page->screenState().scheduledAt(); },
                                   15000))
        << "the scheduled text did not go";
    // Checked before the server's clock is moved, while the text still has to wait for its time.
    EXPECT_FALSE(lastMessageReads(state, kPanelsChat, text)) << "a scheduled text arrived before its time";
    person.shoot(QStringLiteral("11e_scheduled"));

    // Two minutes on for the server: the text is sent and reaches the chat.
    const std::optional<Json> moved = postToTestServer(QStringLiteral("/__test/clock"), Json{{"offsetMs", 120000}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(readInt(*moved, {"delivered"}).value_or(0), 1);
    EXPECT_TRUE(processEventsUntil([&] { return lastMessageReads(state, kPanelsChat, text); }, 15000))
        << "the scheduled text did not arrive";
    // The offset goes back to 0 so that what runs after this on the same server has the ordinary
    // time.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/clock"), Json{{"offsetMs", 0}}));
    person.shoot(QStringLiteral("11f_scheduled_arrived"));

    // A chat on a page of its own goes back to the list; one beside the list stays.
    if (chat->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        // The page may be hidden or destroyed on the way back, and either counts as closed.
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
    }
}

} // namespace velmina::testing
