/*
 * Mutes and unmutes a chat, blocks and unblocks its person and leaves a group, all by clicks, and
 * checks AppState after each change. Posts to the test server supply the incoming messages and the
 * group before the road looks for them in the list. The helpers work on the topmost overlay layer,
 * where the menu, the sheet of durations and the dialog appear one after another. The order
 * counts: the person must be blocked before the blocked users page is opened, and the chats entry
 * pressed again before the group can be found in the list.
 */
#include "app/road_chatactions.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/blocked_users_screen.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/profile_action_button.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace chat_actions_road {

// These ids are sent to the test server and compared with what the state reports, so they have to
// agree with the server's own data.
const QString kAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kDmitryPrivate = QStringLiteral("6650a1f0c0ffee00000000c2");

// The window's overlays are attached to its root, below the window itself.
OverlayHost *overlaysOf(QWidget &window) { return window.findChild<OverlayHost *>(); }

// A null result means that no menu, sheet or dialog is open, which the road waits for before it
// presses a button on the page itself.
OverlayLayer *topLayer(QWidget &window)
{
    OverlayHost *host = overlaysOf(window);
    return host ? host->topLayer() : nullptr;
}

// The information page that a click on the chat header's title opens.
ChatInfoScreen *openInfo(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QWidget *title = chat->header()->infoArea();
    if (!person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the chat header's title"))
        return nullptr;
    ChatInfoScreen *page = nullptr;
    // The page is looked up on each pass and accepted only when it has loaded and holds its chat.
    // Before that its name and actions could not be relied on.
    EXPECT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChatInfoScreen>(window);
        return page && !page->isLoading() && page->chat().has_value();
    })) << "the chat header opened no chat information";
    return page;
}

// The quick action below the avatar, where the page shows it.
std::optional<QPoint> quickPoint(PersonAtWindow &person, ChatInfoScreen *page, const char *name)
{
    // Goes from the page to the row to the button by object name on each call, so no pointer to
    // the button is kept between clicks. A hidden or disabled button gives no point.
    QWidget *row = page->part(QStringLiteral("chat-info-quick-actions"));
    auto *button = row ? row->findChild<ProfileActionButton *>(QString::fromLatin1(name)) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled())
        return std::nullopt;
    return person.pointOf(button);
}

// Opens the "Действия" menu by its button and clicks the entry.
bool chooseFromMenu(PersonAtWindow &person, QWidget &window, ChatInfoScreen *page, const QString &label)
{
    QToolButton *button = page->actionsButton();
    // A layer left from the step before, such as a closing sheet, holds the click back until it
    // has gone.
    if (!person.clickWhenSteady(button, [&]() -> std::optional<QPoint> {
            if (!button->isEnabled() || topLayer(window))
                return std::nullopt;
            return person.pointOf(button);
        }, "the actions button"))
        return false;
    // Runs again and again while the menu comes up. Before the pane exists, and while its layer is
    // moving, it has no point to give.
    const auto row = [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        auto *pane = layer ? layer->findChild<GlassMenuPane *>() : nullptr;
        if (!pane || layer->isAnimating())
            return std::nullopt;
        // The whole label has to match, so a menu that offers a different action for the current
        // state yields nothing and the step fails rather than pressing the wrong entry.
        for (QAbstractButton *entry : pane->rows())
            if (entry->text() == label)
                return person.pointOf(entry);
        return std::nullopt;
    };
    return person.clickWhenSteady(&window, row, "the menu entry");
}

// Looks for the label in the top layer alone and among dialog actions alone, so a button of the
// same text on the page below is not taken. As in the menu, nothing is clicked until the layer has
// stopped moving.
bool answerDialog(PersonAtWindow &person, QWidget &window, const QString &label)
{
    const auto action = [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        if (!layer || layer->isAnimating())
            return std::nullopt;
        for (VelminaDialogAction *button : layer->findChildren<VelminaDialogAction *>())
            if (button->text() == label && button->isVisible())
                return person.pointOf(button);
        return std::nullopt;
    };
    return person.clickWhenSteady(&window, action, "the dialog's action");
}

// Empty when there is no host or no notice, which matches none of the texts the road waits for, so
// it can be polled before the notice appears.
QString snackText(QWidget &window)
{
    OverlayHost *host = overlaysOf(window);
    return host && host->currentSnack() ? host->currentSnack()->text() : QString();
}

bool backFrom(PersonAtWindow &person, QWidget *page, QWidget *back)
{
    // Processing events may delete the page together with its button, so neither raw pointer is
    // read after the click has begun. A page that is gone counts as closed.
    const QPointer<QWidget> shown(page);
    const QPointer<QWidget> button(back);
    if (!person.clickWhenSteady(back, [&]() -> std::optional<QPoint> {
            if (!button)
                return std::nullopt;
            return person.pointOf(button);
        }, "the back button"))
        return false;
    return processEventsUntil([&] { return !shown || !shown->isVisible(); });
}

} // namespace chat_actions_road

// Expects Dmitry to be neither muted nor blocked at the start, and undoes both before the group
// part begins. The group is new on each run, as the server makes it and gives its id.
void chatActionsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace chat_actions_road;
    // A new word from Dmitry puts his chat at the top of the list.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", kDmitryPrivate.toStdString()}, {"senderId", kDmitryId.toStdString()},
                                      {"count", 1}, {"content", "Как дела?"}, {"deliver", true}}));
    ChatDetailScreen *chat = openChatFromList(person, window, kDmitryPrivate);
    ASSERT_TRUE(chat);
    ChatInfoScreen *page = openInfo(person, window, chat);
    ASSERT_TRUE(page);
    // Makes sure that the page is about the person in the chat before anything is muted or
    // blocked.
    EXPECT_EQ(page->displayName(), QStringLiteral("Дмитрий Орлов"));

    // The notification switch: a sheet of durations for a mute, none back.
    ASSERT_TRUE(person.clickWhenSteady(page, [&] { return quickPoint(person, page, "quick-action-mute"); },
                                       "the notification switch"));
    // The rows of the sheet are told apart by object name, here the one ending in 60. The sheet
    // opens only after the switch is pressed, so the row is searched for on each call.
    const auto muteRow = [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        QWidget *choice = layer && !layer->isAnimating() ? layer->findChild<QWidget *>(QStringLiteral("mute-choice-60")) : nullptr;
        return choice ? std::optional(person.pointOf(choice)) : std::nullopt;
    };
    ASSERT_TRUE(person.clickWhenSteady(&window, muteRow, "the hour's row of the mute sheet"));
    // The chat is asked for on each pass, so a replaced entry in the list is seen too. A chat
    // missing from the list counts as not yet muted.
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr listed = state.chats().chatById(kDmitryPrivate);
        return listed && listed->isMuted;
    })) << "the chat was not muted";
    // The notice is expected but not asserted: the steps that follow need the muted state and not
    // its text.
    EXPECT_TRUE(processEventsUntil([&] { return snackText(window) == QStringLiteral("Уведомления выключены"); }));
    person.shoot(QStringLiteral("chat_muted"));
    // Waits until the mute is no longer busy and the sheet's layer has gone. No duration is picked
    // this time, so an unmute that asked for one would fail at the next wait.
    ASSERT_TRUE(person.clickWhenSteady(page, [&]() -> std::optional<QPoint> {
        if (page->muteBusy() || topLayer(window))
            return std::nullopt;
        return quickPoint(person, page, "quick-action-mute");
    }, "the notification switch"));
    // A missing chat must not pass as unmuted, hence the test of the pointer before the flag.
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr listed = state.chats().chatById(kDmitryPrivate);
        return listed && !listed->isMuted;
    })) << "one press did not unmute the chat";

    // Blocking from the actions menu.
    ASSERT_TRUE(chooseFromMenu(person, window, page, QStringLiteral("Заблокировать")));
    // Blocking is kept by person and not by chat, so the contacts are asked with Dmitry's own id.
    // No dialog is answered in between: the menu entry alone has to do it.
    ASSERT_TRUE(processEventsUntil([&] { return state.contacts().isBlocked(kDmitryId); })) << "Dmitry was not blocked";
    EXPECT_TRUE(processEventsUntil([&] { return snackText(window) == QStringLiteral("Статус блокировки обновлён"); }));
    person.shoot(QStringLiteral("dmitry_blocked"));
    // The information page has to be closed first, as the next part starts from the shell's menu.
    ASSERT_TRUE(backFrom(person, page, page->backButton())) << "back did not close the information";

    // The blocked users page, from the account settings' row.
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Аккаунт")));
    AccountSettingsScreen *hub = nullptr;
    AccountSettingsRow *blockedRow = nullptr;
    // The page may be up before its row is visible, so both are looked up together. On success the
    // two pointers hold what the last pass found.
    ASSERT_TRUE(processEventsUntil([&] {
        hub = visibleOne<AccountSettingsScreen>(window);
        blockedRow = hub ? hub->row(QStringLiteral("Заблокированные")) : nullptr;
        return blockedRow && blockedRow->isVisible();
    })) << "Аккаунт showed no blocked users row";
    const QPointer<AccountSettingsScreen> shownHub(hub);
    // The row may lie below the visible part of the page, and a click needs it within reach.
    ASSERT_TRUE(scrollIntoReach(person, hub->findChild<QScrollArea *>(), blockedRow));
    ASSERT_TRUE(clickWidget(person, blockedRow, "the Заблокированные row"));
    BlockedUsersScreen *blocked = nullptr;
    // The assignment inside the condition is meant: each pass stores the page it found and tests
    // it for null.
    ASSERT_TRUE(processEventsUntil([&] { return (blocked = visibleOne<BlockedUsersScreen>(window)) != nullptr; }))
        << "the row opened no blocked users page";
    const QPointer<BlockedUsersScreen> blockedShown(blocked);
    // Finds the row by the person's id and not by the shown name. Rows marked as gone or hidden
    // are passed over, because they may stay among the children after they have left the list.
    const auto dmitryUnblock = [&]() -> std::optional<QPoint> {
        if (!blockedShown || blockedShown->isLoading())
            return std::nullopt;
        for (QWidget *row : blockedShown->findChildren<QWidget *>(QStringLiteral("blocked-row")))
            if (!row->property("gone").toBool() && row->isVisible() && row->property("userId").toString() == kDmitryId)
                if (auto *button = row->findChild<QToolButton *>(QStringLiteral("blocked-unblock")))
                    return person.pointOf(button);
        return std::nullopt;
    };
    // Waiting for the row before the picture makes sure the shot shows it. The same lambda then
    // gives the point for the click.
    ASSERT_TRUE(processEventsUntil([&] { return dmitryUnblock().has_value(); })) << "Dmitry is not on the blocked users page";
    person.shoot(QStringLiteral("blocked_users"));
    ASSERT_TRUE(person.clickWhenSteady(blocked, dmitryUnblock, "Dmitry's unblock button"));
    ASSERT_TRUE(processEventsUntil([&] { return !state.contacts().isBlocked(kDmitryId); })) << "Dmitry stayed blocked";
    // The check is for the page's "blocked-empty" part, so the road counts on Dmitry being the
    // only person blocked.
    EXPECT_TRUE(processEventsUntil([&] { return blockedShown && blockedShown->part(QStringLiteral("blocked-empty")); }))
        << "the page still lists Dmitry";
    ASSERT_TRUE(backFrom(person, blocked, blocked->findChild<QToolButton *>(QStringLiteral("blocked-back"))));
    // Out of the account settings and back to the chats, where the road goes on.
    if (shownHub && shownHub->isVisible()) {
        // The account page may have closed already or show no back button, depending on the
        // layout, so each is tested and the step is left out where it does not apply.
        QAbstractButton *hubBack = shownHub->findChild<QAbstractButton *>(QStringLiteral("account-hub-back"));
        if (hubBack && hubBack->isVisible()) {
            ASSERT_TRUE(clickWidget(person, hubBack, "the account page's back button"));
            ASSERT_TRUE(processEventsUntil([&] { return !shownHub || !shownHub->isVisible(); }));
        }
    }
    // The group is opened from the chat list below, so the list has to be in front again. The
    // entry is tested for null before it is clicked.
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));

    // A group Boris made, left from its information page.
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"), Json{{"type", "group"}, {"name", "Проверка выхода"}, {"owner", kBorisId.toStdString()},
                                             {"participants", {kBorisId.toStdString(), kAnnaId.toStdString()}}});
    // The reply is optional, so it is tested before its content is read. Without the id none of
    // the following steps could name the group.
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString groupId = QString::fromStdString((*made)["chatId"].get<std::string>());
    // A delivered message gives the group something to show in the list before the road looks for
    // it there.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", groupId.toStdString()}, {"senderId", kBorisId.toStdString()},
                                      {"count", 1}, {"content", "Добро пожаловать"}, {"deliver", true}}));
    ChatDetailScreen *group = openChatFromList(person, window, groupId);
    ASSERT_TRUE(group);
    // Leaving closes both the chat and its information and may delete them, so each is watched
    // through a guarded pointer.
    const QPointer<ChatDetailScreen> groupShown(group);
    ChatInfoScreen *groupInfo = openInfo(person, window, group);
    ASSERT_TRUE(groupInfo);
    const QPointer<ChatInfoScreen> infoShown(groupInfo);
    // Leaving takes two steps: the menu entry opens a dialog, and only its "Выйти" carries it out.
    // The labels differ, so the one cannot be taken for the other.
    ASSERT_TRUE(chooseFromMenu(person, window, groupInfo, QStringLiteral("Выйти из группы")));
    ASSERT_TRUE(answerDialog(person, window, QStringLiteral("Выйти")));
    // The outcomes of leaving are expected and not asserted, so a failure in one does not hide the
    // rest.
    EXPECT_TRUE(processEventsUntil([&] { return snackText(window) == QStringLiteral("Вы вышли из группы"); }));
    EXPECT_TRUE(processEventsUntil([&] { return !infoShown || !infoShown->isVisible(); })) << "the information stayed open";
    // Here a null chat is the success, unlike in the mute checks above, where it means not yet.
    EXPECT_TRUE(processEventsUntil([&] { return !state.chats().chatById(groupId); })) << "the group stayed in the list";
    EXPECT_TRUE(processEventsUntil([&] { return !groupShown || !groupShown->isVisible(); })) << "the left group's chat stayed open";
    person.shoot(QStringLiteral("group_left"));
}

} // namespace velmina::testing
