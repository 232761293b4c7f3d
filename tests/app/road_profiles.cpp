/*
 * Drives the window with a person's clicks and keys along two roads, one through the profile pages
 * and one through a status badge, and reads the outcome from visible widgets, the app state or the
 * test server. What has to come from outside, a message from Boris or his tester mark, is posted
 * to the test server and then waited for in the window. Pages come and go while events run, so
 * pages that closing may delete are watched through QPointer. A failed ASSERT leaves the road at
 * once, because later steps use the pointer or page it was checking.
 */
#include "app/road_profiles.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "models/user.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/widgets/velmina_headers.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace profiles_road {

// Chat ids are QString because they are compared with a page's selection; the user ids below are
// std::string because they go into the JSON bodies as they are.
const QString kTeam = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kBorisPrivate = QStringLiteral("6650a1f0c0ffee00000000c1");
const std::string kBorisId = "6650a1f0c0ffee0000000002";
const std::string kAnnaId = "6650a1f0c0ffee0000000001";

} // namespace profiles_road

// The steps depend on their order: the team chat is open before Boris's message is sent, and his
// profile is reached through that message. The new name and the proposal are not taken back at the
// end, so a road run afterwards on the same account meets them.
void profileRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace profiles_road;
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);

    // The own profile: the menu's avatar opens the editor.
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    QWidget *avatar = nullptr;
    // The condition also stores what it finds, so once the wait succeeds the pointer is the widget
    // seen on the last try.
    ASSERT_TRUE(processEventsUntil([&] { return (avatar = visibleOne<QWidget>(window, QStringLiteral("menu-avatar"))) != nullptr; }))
        << "the menu shows no avatar";
    // The menu may still be scrolled down from the pages before.
    ASSERT_TRUE(scrollIntoReach(person, menu->scroller(), avatar)) << "the menu's avatar is out of reach";
    ASSERT_TRUE(clickWidget(person, avatar, "the menu's avatar"));
    ProfileEditScreen *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = visibleOne<ProfileEditScreen>(window)) != nullptr; }))
        << "the avatar opened no profile editor";
    // Closing may delete the editor or just hide it; the QPointer turns null in the first case,
    // and the wait after the save accepts both.
    const QPointer<ProfileEditScreen> editorShown(editor);
    const QString newName = QStringLiteral("Anna Road");
    ASSERT_TRUE(clickWidget(person, editor->nameEdit(), "the name field"));
    // Selects the old name so that typing replaces it; without this the new text would be added to
    // the old and the exact comparison below would fail.
    person.press(Qt::Key_A, Qt::ControlModifier);
    person.type(newName);
    ASSERT_TRUE(processEventsUntil([&] { return editor->nameEdit()->text() == newName; }))
        << "the name field holds " << editor->nameEdit()->text().toStdString();
    person.shoot(QStringLiteral("profiles_a_profile_editor"));
    ASSERT_TRUE(clickWidget(person, editor->saveButton(), "Сохранить изменения"));
    ASSERT_TRUE(processEventsUntil([&] { return !editorShown || !editorShown->isVisible(); }, 10000))
        << "the editor stayed open after the save";
    // The closed editor does not prove that the app took the name, so the state is asked too; the
    // user is tested for null before its name is read.
    EXPECT_TRUE(state.currentUser() && state.currentUser()->username == newName);
    // The menu shows the saved name.
    EXPECT_TRUE(processEventsUntil([&] {
        // Hidden labels are passed over, and the typed text in the editor cannot count as a match
        // because that field is a QLineEdit, not a QLabel.
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->isVisible() && label->text() == newName)
                return true;
        return false;
    })) << "the menu does not show the new name";
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));

    // Another user's profile: Boris's avatar on his message in the team chat.
    ChatDetailScreen *chat = openChatFromList(person, window, kTeam);
    ASSERT_TRUE(chat);
    // The clock makes the id new for this run, such as profiles-1700000000000, so the row search
    // below cannot stop at a message left by an earlier run.
    const std::string messageId = "profiles-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    // The sender's id matters most here: the profile opened from the avatar is later compared with
    // it.
    Json wire{{"_id", messageId}, {"id", messageId}, {"chatId", kTeam.toStdString()},
              {"sender", Json{{"_id", kBorisId}, {"username", "Boris Petrov"}}}, {"content", "профиль"},
              {"createdAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
    // Addressed to Anna, the receiving side, while her team chat is open. The args are a list of
    // the event's arguments, here the one message.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/socket/emit"),
                                 Json{{"userId", kAnnaId}, {"event", "receive_message"}, {"args", Json::array({wire})}}));
    // Looks the avatar up anew at every call, because rows can move while events run. It gives
    // nullopt until the message has a row whose avatar can be clicked, which keeps the wait below
    // going.
    const auto avatarPoint = [&]() -> std::optional<QPoint> {
        MessageListView *list = chat->list();
        // Brings the layout up to date before row positions are read from it.
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            if (!row || !row->inputs.message || row->inputs.message->id.toStdString() != messageId)
                continue;
            // The avatar's centre must lie inside the viewport. A row scrolled partly out still
            // has its rectangle, but a click on that point would land outside the list.
            for (const auto &hit : chat->bubbles().hitTargets(i, list->rows()[std::size_t(i)], list->rowRect(i)))
                if (hit.name == QStringLiteral("avatar") && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                    return person.pointOf(list->viewport(), hit.rect.center().toPoint());
        }
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return avatarPoint().has_value(); }, 10000)) << "Boris's avatar is not in view";
    // Takes the function rather than a point found earlier, so the position can be asked for again
    // if the list still moves.
    ASSERT_TRUE(person.clickWhenSteady(chat->list()->viewport(), avatarPoint, "Boris's avatar"));
    ProfileScreen *profile = nullptr;
    // Waits for loading to end, not for success: a failed load ends this wait as well and is then
    // told apart by the check on profile().
    ASSERT_TRUE(processEventsUntil([&] {
        profile = visibleOne<ProfileScreen>(window);
        return profile && !profile->isLoading();
    }, 10000)) << "the avatar opened no profile";
    ASSERT_TRUE(profile->profile()) << "Boris's profile did not load";
    EXPECT_FALSE(profile->isOwn());
    EXPECT_EQ(profile->shownUserId().toStdString(), kBorisId);
    person.shoot(QStringLiteral("profiles_b_boris_profile"));

    // The shared status: the line under his name proposes one to him.
    QWidget *propose = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (propose = visibleOne<QWidget>(window, QStringLiteral("duo-status-propose"))) != nullptr;
    }, 10000)) << "Boris's profile offers no shared status";
    ASSERT_TRUE(person.click(propose, "Vaz Edozar"));
    QWidget *send = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (send = visibleOne<QWidget>(window, QStringLiteral("duo-proposal-send"))) != nullptr;
    })) << "Vaz Edozar opened no proposal";
    ASSERT_TRUE(person.click(send, "Предложить"));
    // The server's own record of requests proves that the proposal left the app. %20 is the
    // encoded space between the method and the path; one recorded request is enough, and an
    // unanswered query counts as not yet.
    EXPECT_TRUE(processEventsUntil([&] {
        const std::optional<Json> sent = getFromTestServer(QStringLiteral("/__test/requests?route=") +
                                                           QStringLiteral("POST%20/api/duo-status/requests"));
        return sent && sent->contains("requests") && !(*sent)["requests"].empty();
    }, 10000)) << "the proposal never reached the server";
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<QWidget>(window, QStringLiteral("duo-proposal-send")) == nullptr; }))
        << "the proposal dialog stayed open";

    // "Написать" opens the chat with him in the profile's place.
    const QPointer<ProfileScreen> profileShown(profile);
    QWidget *write = profile->part(QStringLiteral("profile-write"));
    ASSERT_TRUE(write && clickWidget(person, write, "Написать"));
    ChatDetailScreen *borisChat = nullptr;
    // The team chat's page may still exist, so pages are told apart by chat id. The pointer is
    // cleared on every try to keep no page from an earlier one, and the profile must be gone too.
    ASSERT_TRUE(processEventsUntil([&] {
        borisChat = nullptr;
        for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
            if (page->isVisible() && page->selection().chatId == kBorisPrivate)
                borisChat = page;
        return borisChat && (!profileShown || !profileShown->isVisible());
    }, 10000)) << "Написать did not open the chat with Boris";
    person.shoot(QStringLiteral("profiles_c_write_to_boris"));
    // With no back button visible there is nothing to close, and the road ends with the chat open.
    if (borisChat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> page(borisChat);
        ASSERT_TRUE(clickWidget(person, borisChat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
    }
}

// The outcome is read from widgets alone, so the state parameter stays unnamed. The mark is set
// before the page that shows it is opened, and is cleared on the server before the road walks
// back.
void accountBadgeRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    using namespace profiles_road;
    // Boris becomes a tester of the app; his chat information shows the mark.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/account-badges"),
                                 Json{{"userId", kBorisId}, {"isTester", true}}));
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisPrivate);
    ASSERT_TRUE(chat);
    QWidget *title = chat->header()->infoArea();
    ASSERT_TRUE(person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the chat header's title"));
    ChatInfoScreen *page = nullptr;
    AccountStatusBadge *badge = nullptr;
    // The badge is looked for after loading has ended; a missing page, a loading one and one
    // without a badge all leave the pointer null and the wait running.
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChatInfoScreen>(window);
        badge = page && !page->isLoading() ? page->findChild<AccountStatusBadge *>() : nullptr;
        return badge != nullptr;
    }, 10000)) << "Boris's chat information shows no status badge";
    const QPointer<ChatInfoScreen> shown(page);
    // Compares the whole list, so a second mark beside the tester one fails just as a missing one
    // does.
    EXPECT_EQ(badge->layout().drawn, std::vector<AccountBadgeKind>{AccountBadgeKind::tester});
    ASSERT_TRUE(scrollIntoReach(person, page->list(), badge)) << "the badge is out of reach";
    person.shoot(QStringLiteral("profiles_d_badges_row"));
    ASSERT_TRUE(person.click(badge, "the tester badge"));
    AccountBadgeDetailsSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (sheet = visibleOne<AccountBadgeDetailsSheet>(window)) != nullptr; }))
        << "the badge opened no sheet";
    EXPECT_EQ(sheet->kind(), AccountBadgeKind::tester);
    person.shoot(QStringLiteral("profiles_e_badge_sheet"));
    const QPointer<AccountBadgeDetailsSheet> sheetShown(sheet);
    // The sheet's close button sits in its header if it has one; otherwise it is found by object
    // name. If neither gives a button, the check below stops the road before a null is clicked.
    QAbstractButton *close = nullptr;
    if (auto *header = sheet->findChild<VelminaSheetHeader *>())
        close = header->closeButton();
    else
        close = sheet->findChild<QAbstractButton *>(QStringLiteral("account-badge-close"));
    ASSERT_TRUE(close && clickWidget(person, close, "the sheet's close button"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown || !sheetShown->isVisible(); })) << "the sheet stayed";
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/account-badges"),
                                 Json{{"userId", kBorisId}, {"isTester", false}}));

    // Back through the information page and the chat, to the list.
    const QPointer<QWidget> back(page->backButton());
    // The position may be asked for after the page has gone, so the guarded pointer is tested
    // before use.
    ASSERT_TRUE(person.clickWhenSteady(back, [&]() -> std::optional<QPoint> {
        if (!back)
            return std::nullopt;
        return person.pointOf(back);
    }, "the information page's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "back did not close the page";
    if (chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> chatShown(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !chatShown || !chatShown->isVisible(); })) << "back did not close the chat";
    }
}

} // namespace velmina::testing
