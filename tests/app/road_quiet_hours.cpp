#include "app/road_quiet_hours.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/notifications/message_notifications.h"
#include "support/test_support.h"
#include "ui/settings/notification_settings_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/quiet_hours_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <QtCore/QDate>
#include <QtCore/QTime>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace quiet_hours_road {

// Back from a page by its own back button, where the page shows one.
void leave(PersonAtWindow &person, QWidget *page, const QString &backName)
{
    auto *back = page->findChild<QAbstractButton *>(backName);
    if (!back || !back->isVisible())
        return;
    const QPointer<QWidget> shown(page);
    ASSERT_TRUE(clickWidget(person, back, "the page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the page stayed";
}


const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kDmitryChat = QStringLiteral("6650a1f0c0ffee00000000c2");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");

// The window's point of a chat's row while the row is in view.
std::optional<QPoint> chatRowPoint(PersonAtWindow &person, ChatsTab *tab, const QString &chatId)
{
    ChatRowsView *rows = tab->rowsView();
    const QRect rect = rows->rowRect(chatId);
    if (rect.isEmpty() || !tab->list()->viewport()->rect().contains(rows->mapTo(tab->list()->viewport(), rect.center())))
        return std::nullopt;
    return person.pointOf(rows, rect.center());
}

// The chat's row menu, opened by a right click, and its entry `label`.
void chooseForChat(PersonAtWindow &person, QWidget &window, ChatsTab *tab, const QString &chatId, const QString &label)
{
    std::optional<QPoint> at;
    ASSERT_TRUE(processEventsUntil([&] { return (at = chatRowPoint(person, tab, chatId)).has_value(); }))
        << "the chat's row is not in view";
    person.rightClickAt(*at);
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayHost *host = window.findChild<OverlayHost *>();
        OverlayLayer *layer = host ? host->topLayer() : nullptr;
        if (!layer || layer->isAnimating())
            return false;
        QList<QAbstractButton *> rows;
        if (auto *pane = layer->findChild<GlassMenuPane *>())
            rows = pane->rows();
        else if (auto *sheet = layer->findChild<VelminaActionSheet *>())
            rows = sheet->rows();
        for (QAbstractButton *row : rows)
            if (row->text() == label)
                entry = row;
        return entry != nullptr;
    })) << "the row menu has no " << label.toStdString();
    ASSERT_TRUE(clickWidget(person, entry, "a row menu entry"));
}

// A dialog layer stands open and still.
bool steadyLayerUp(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    OverlayLayer *layer = host ? host->topLayer() : nullptr;
    return layer && !layer->isAnimating() && !layer->isClosing();
}

bool toldOf(AppState &state, const QString &chatId, const QString &messageId)
{
    for (const MessageNotifications::Told &told : state.notifications().told())
        if (told.chatId == chatId && told.messageId == messageId)
            return true;
    return false;
}

// One message from a member delivered to the chat; its id.
QString writes(const QString &senderId, const QString &chatId, const char *text)
{
    const std::optional<Json> sent = postToTestServer(
        QStringLiteral("/__test/messages"), Json{{"chatId", chatId.toStdString()}, {"senderId", senderId.toStdString()},
                                                 {"count", 1}, {"content", text}, {"deliver", true}});
    if (!sent || !sent->contains("ids") || !(*sent)["ids"].is_array() || (*sent)["ids"].empty())
        return {};
    return QString::fromStdString((*sent)["ids"].back().get<std::string>());
}

// A muted chat tells nothing of a new message; another chat does.
void mutedChatStaysQuiet(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ChatsTab *tab = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (tab = visibleOne<ChatsTab>(window)) != nullptr; }));
    chooseForChat(person, window, tab, kTeamChat, QStringLiteral("Отключить уведомления"));
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr chat = state.chats().chatById(kTeamChat);
        return chat && chat->isMuted;
    })) << "the team chat was not muted";
    // An open chat tells nothing of its messages anyway: the other chat is
    // one not open in the window (a wide window shows one beside the list).
    ASSERT_FALSE(state.isChatOpen(kTeamChat));
    const bool borisOpen = state.isChatOpen(kBorisChat);
    const QString loudChat = borisOpen ? kDmitryChat : kBorisChat;
    ASSERT_FALSE(state.isChatOpen(loudChat));
    const QString quiet = writes(kBorisId, kTeamChat, "В общем чате тихо");
    const QString loud = writes(borisOpen ? kDmitryId : kBorisId, loudChat, "А это лично тебе");
    ASSERT_FALSE(quiet.isEmpty());
    ASSERT_FALSE(loud.isEmpty());
    // Messages come in their order: once the second is told, the first
    // has had its turn.
    ASSERT_TRUE(processEventsUntil([&] { return toldOf(state, loudChat, loud); }))
        << "a message in a chat that is not muted raised no notification (told "
        << state.notifications().told().size() << ", quiet now " << state.notifications().isQuietNow() << ")";
    EXPECT_FALSE(toldOf(state, kTeamChat, quiet)) << "the muted chat's message raised a notification";
    chooseForChat(person, window, tab, kTeamChat, QStringLiteral("Включить уведомления"));
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr chat = state.chats().chatById(kTeamChat);
        return chat && !chat->isMuted;
    })) << "the team chat stayed muted";
}

} // namespace quiet_hours_road

void notificationSettingsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace quiet_hours_road;
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Уведомления")));
    NotificationSettingsScreen *settings = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        settings = visibleOne<NotificationSettingsScreen>(window);
        return settings && !settings->loading();
    })) << "Уведомления opened no notification settings";
    ASSERT_FALSE(settings->loadFailed());
    person.shoot(QStringLiteral("quiet_hours_01_notifications"));

    QuietHoursTile *tile = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (tile = visibleOne<QuietHoursTile>(window)) != nullptr; }));
    ASSERT_TRUE(clickWidget(person, tile, "the Не беспокоить row"));
    QuietHoursScreen *quiet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (quiet = visibleOne<QuietHoursScreen>(window)) != nullptr; }))
        << "the row opened no quiet-hours page";
    // The page shows the server's copy first; edits come after it.
    ASSERT_TRUE(processEventsUntil([&] { return quiet->refreshed(); })) << "the page never asked the server";
    QuietHours &hours = state.notifications().quietHours();
    const auto flip = [&](bool on) {
        VelminaSwitchListTile *enabled = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            enabled = visibleOne<VelminaSwitchListTile>(window, QStringLiteral("quiet-enabled"));
            return enabled && enabled->control()->value() != on;
        }));
        ASSERT_TRUE(clickWidget(person, enabled, "the quiet-hours switch"));
        // The save comes 600 ms after the edit and ends with the server's yes.
        ASSERT_TRUE(processEventsUntil([&] { return hours.schedule().enabled == on && !quiet->dirty(); }))
            << "quiet hours were not saved " << (on ? "on" : "off");
    };
    flip(true);
    if (::testing::Test::HasFatalFailure())
        return;
    person.shoot(QStringLiteral("quiet_hours_02_quiet_on"));

    // Quiet now: today's range is set around this hour with the keyboard
    // of the picker (it has the keys as it opens), and a message of Boris
    // raises nothing; once the schedule is off, his next one does.
    const int day = QDate::currentDate().dayOfWeek() - 1;
    const int hour = QTime::currentTime().hour();
    const auto pick = [&](const QString &end, int at) {
        // The page builds its rows again after each save: the time is the
        // same widget for a few looks before a person aims at it.
        QWidget *button = nullptr;
        int steady = 0;
        ASSERT_TRUE(processEventsUntil([&] {
            QWidget *now = visibleOne<QWidget>(window, QStringLiteral("quiet-day-%1-%2").arg(end).arg(day));
            steady = now && now == button && now->isEnabled() && !quiet->dirty() ? steady + 1 : 0;
            button = now;
            return steady >= 5;
        })) << "today's time did not settle";
        ASSERT_TRUE(clickWidget(person, button, "a time of today"));
        ASSERT_TRUE(processEventsUntil([&] { return quiet->picker() && steadyLayerUp(window); })) << "no picker";
        person.press(Qt::Key_A, Qt::ControlModifier);
        person.type(QStringLiteral("%1").arg(at, 2, 10, QLatin1Char('0')));
        person.press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !quiet->picker(); })) << "Enter left the picker open";
    };
    const int from = std::max(0, hour - 1), to = (hour + 2) % 24;
    // The two ends may never be equal: the end that would meet the other's
    // old value goes second.
    if (to * 60 == quiet->value().days[static_cast<std::size_t>(day)].from) {
        pick(QStringLiteral("from"), from);
        pick(QStringLiteral("to"), to);
    } else {
        pick(QStringLiteral("to"), to);
        pick(QStringLiteral("from"), from);
    }
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return !quiet->dirty() && state.notifications().isQuietNow(); }))
        << "the schedule is not quiet now";
    person.shoot(QStringLiteral("quiet_hours_03_quiet_now"));
    const QString chat = state.isChatOpen(kBorisChat) ? kDmitryChat : kBorisChat;
    const QString sender = chat == kBorisChat ? kBorisId : kDmitryId;
    const QString hushed = writes(sender, chat, "Тихо: уже ночь");
    ASSERT_FALSE(hushed.isEmpty());
    // The app decides on a message as it arrives: the schedule goes off
    // only once this one has.
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr shown = state.chats().chatById(chat);
        return shown && shown->lastMessage && shown->lastMessage->id == hushed;
    })) << "the message in the quiet hours never arrived";
    flip(false);
    if (::testing::Test::HasFatalFailure())
        return;
    const QString heard = writes(sender, chat, "Тишина кончилась");
    ASSERT_FALSE(heard.isEmpty());
    // Messages come in their order: once the second is told, the first
    // has had its turn.
    ASSERT_TRUE(processEventsUntil([&] { return toldOf(state, chat, heard); }))
        << "a message after the quiet hours raised no notification";
    EXPECT_FALSE(toldOf(state, chat, hushed)) << "a message in the quiet hours raised a notification";
    if (::testing::Test::HasFatalFailure())
        return;

    leave(person, quiet, QStringLiteral("quiet-back"));
    if (::testing::Test::HasFatalFailure())
        return;
    const QPointer<QuietHoursTile> shownTile(tile);
    EXPECT_TRUE(processEventsUntil([&] {
        return shownTile && shownTile->subtitle() == QStringLiteral("Расписание тишины по дням недели");
    })) << "the row does not say the schedule is off";
    leave(person, settings, QStringLiteral("notifications-back"));
    if (::testing::Test::HasFatalFailure())
        return;
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
    mutedChatStaysQuiet(person, window, state);
}

} // namespace velmina::testing
