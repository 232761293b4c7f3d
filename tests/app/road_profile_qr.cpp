/*
 * Plays a person's journeys through the live window: a road presses, types and scrolls through
 * PersonAtWindow, then waits for the window, the account state, the test server or the disk to
 * show the result. Several roads first seed the test server over its /__test routes, so that the
 * page they open finds the account in the state the road needs. The roads share the window and the
 * signed-in account they are given, so a road closes the pages it opened on its way back towards
 * the chats; a page left standing could cover what the next road looks for. Waiting runs through
 * processEventsUntil, whose conditions are evaluated again and again and often find widgets, or
 * even click, as a side effect.
 */
#include "app/road_profile_qr.h"

#include "app/person_at_window.h"
#include "app/road_media_bubbles.h"
#include "app/road_support.h"
#include "single_instance.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "support/qr_decode.h"
#include "support/test_support.h"
#include "ui/settings/profile_qr_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chats/chats_tab.h"
#include "ui/new_chat/create_chat_screen.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/chat_info/bot_api_tools_screen.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/widgets/velmina_states.h"
#include "ui/auth/auth_input.h"
#include "ui/chat_info/business_account_screen.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "models/user.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/settings/app_icon_settings_screen.h"
#include "ui/settings/external_accounts_screen.h"
#include "ui/settings/settings_search.h"
#include "ui/widgets/search_field.h"
#include "ui/shell/menu_tab.h"
#include "ui/storage/cloud_storage_summary.h"
#include "ui/storage/menu_cloud_storage_screen.h"
#include "ui/storage/yandex_disk_screen.h"
#include "ui/widgets/profile_qr.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The menu's row brought into reach, then a click on it.
bool clickDiskMenuRow(PersonAtWindow &person, MenuTab &menu, const QString &title)
{
    // The lookup is repeated until the row exists, and the assignment inside the condition keeps
    // the found row for the click. If the wait runs out, false goes back without a click and the
    // caller's assertion reports it.
    QWidget *row = nullptr;
    if (!processEventsUntil([&] { return (row = menu.row(title)) != nullptr; }))
        return false;
    // Scrolling comes first and the click depends on it, so a row that could not be brought into
    // view is not pressed blindly.
    return scrollIntoReach(person, menu.scroller(), row) && clickWidget(person, row, "a menu row");
}

// The page's own back button, and the page gone.
bool leaveDiskPage(PersonAtWindow &person, QWidget *page, const QString &backName)
{
    auto *back = page->findChild<QAbstractButton *>(backName);
    // A page with no visible back button counts as left: nothing is pressed and the result is
    // true. True therefore means that nothing more can be done here, not that the page has
    // certainly gone.
    if (!back || !back->isVisible())
        return true;
    // Going back may delete the page while events are processed. The guarded pointer then turns
    // null, where a plain one would dangle in the condition; a page that is merely hidden counts
    // as gone too.
    const QPointer<QWidget> shown(page);
    return clickWidget(person, back, "a page's back button")
           && processEventsUntil([&] { return !shown || !shown->isVisible(); });
}

// Up the menu until the row is in reach (a press on the scroll bar just above
// its handle pages up; a wheel at the top would open the large avatar).
bool reachMenuTopRow(PersonAtWindow &person, MenuTab &menu, QWidget *row)
{
    QScrollBar *bar = menu.scroller()->verticalScrollBar();
    QScrollArea *scroller = menu.scroller();
    // The condition acts as well as tests: one evaluation presses the bar once at most, and the
    // wait repeats it until the row is in reach or time runs out.
    return processEventsUntil([&] {
        // Both tests are needed before the row counts as reached. The second maps the row's centre
        // into the viewport's coordinates, which rules out a row whose centre is still clipped by
        // the scroll area.
        if (person.reaches(row, person.pointOf(row))
            && scroller->viewport()->rect().contains(row->mapTo(scroller->viewport(), row->rect().center())))
            return true;
        // The press goes to the middle of the bar's width, four pixels above the handle. With a
        // bar 10 wide and a handle starting at 60 that is (5, 56), in the groove. At the minimum
        // there is nothing left to page, so no press is made.
        if (bar->value() > bar->minimum() && bar->isVisible())
            person.clickAt(person.pointOf(bar, QPoint(bar->width() / 2, scrollBarHandle(bar).top() - 4)));
        // False even after a press, so that the row is measured again at its new position on the
        // next evaluation.
        return false;
    });
}

// Меню → the protection card → Безопасность, settled. Without two-factor
// protection the card asks first, once.
void openSecurityByTheCard(PersonAtWindow &person, QWidget &window, MainShell &shell, MenuTab *&menu,
                           SecuritySettingsScreen *&security)
{
    // Fatal assertions work only in a function returning void, so the menu and the security page
    // go back through the two pointer references. A failure here leaves only this helper: the
    // caller must test HasFatalFailure before it touches either pointer.
    QAbstractButton *menuEntry = tabEntry(shell, QStringLiteral("Меню"));
    ASSERT_TRUE(menuEntry && clickWidget(person, menuEntry, "the menu entry"));
    ASSERT_TRUE(processEventsUntil([&] { return (menu = visibleOne<MenuTab>(window)) != nullptr; }));
    SecurityStatusCard *card = menu->securityCard();
    // The button has to be enabled as well as shown, because a press on a disabled button would do
    // nothing and the wait for the page would then run out.
    ASSERT_TRUE(processEventsUntil([&] { return card && card->isVisible() && card->button()->isEnabled(); }));
    ASSERT_TRUE(reachMenuTopRow(person, *menu, card->button())) << "the protection card stayed out of reach";
    ASSERT_TRUE(clickWidget(person, card->button(), "the protection card's button"));
    // Set from the click's own result: a failed click leaves it false and the next evaluation
    // tries again, while a successful one keeps a prompt that is slow to close from being
    // confirmed twice.
    bool answered = false;
    // The prompt and the page share one wait because the prompt appears only for some accounts. A
    // separate wait for it would fail wherever the page opens straight away.
    ASSERT_TRUE(processEventsUntil([&] {
        for (QAbstractButton *action : window.findChildren<QAbstractButton *>(QStringLiteral("security-prompt-confirm"))) {
            if (!answered && action->isVisible() && action->text() == QStringLiteral("Включить"))
                answered = clickWidget(person, action, "\"Включить\"");
        }
        // Looked up afresh each time, so the caller receives the page that finally met the
        // conditions. Loading must be over and the page settled, or its rows could still move
        // under the next click.
        security = visibleOne<SecuritySettingsScreen>(window);
        return security && !security->loading() && pageSettled(security);
    }, 15000)) << "the security page did not open";
}

} // namespace

// Follows the account's QR code from the menu's profile card to a PNG on disk, then decodes that
// picture to show that it carries the same link as the account. Needs a signed-in user who has a
// profile link.
void profileQrRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    QAbstractButton *qrEntry = nullptr;
    // The button is recognised by its accessible name among those of the profile card. Hidden
    // matches are skipped, so a copy that is not on screen cannot be chosen.
    ASSERT_TRUE(processEventsUntil([&] {
        for (QAbstractButton *button : menu->profileCard()->findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == QStringLiteral("Мой QR-код") && button->isVisible())
                qrEntry = button;
        }
        return qrEntry != nullptr;
    })) << "the menu shows no Мой QR-код";
    // The menu may still be scrolled down from an earlier road: the person
    // pages up on the scroll bar until the profile card is back (a wheel at
    // the top would open the large avatar instead).
    QScrollBar *bar = menu->scroller()->verticalScrollBar();
    // The entry can exist and be visible to Qt while scrolled out of the viewport, so finding it
    // above is not enough to click it.
    ASSERT_TRUE(processEventsUntil([&] {
        if (person.reaches(qrEntry, person.pointOf(qrEntry)))
            return true;
        if (bar->value() > bar->minimum() && bar->isVisible())
            person.clickAt(person.pointOf(bar, QPoint(bar->width() / 2, scrollBarHandle(bar).top() - 4)));
        return false;
    })) << "the menu never showed its Мой QR-код";
    ASSERT_TRUE(clickWidget(person, qrEntry, "the menu's Мой QR-код"));
    ProfileQrScreen *screen = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (screen = visibleOne<ProfileQrScreen>(window)) != nullptr; }))
        << "Мой QR-код opened no QR page";
    // The link is required here because it is dereferenced at the end, where the decoded picture
    // is compared with it.
    const UserPtr me = state.currentUser();
    ASSERT_TRUE(me && me->profileUri());

    // The person picks the violet code; the choice is kept for this account.
    ProfileQrColorPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (picker = visibleOne<ProfileQrColorPicker>(window)) != nullptr; }));
    // Index 2 is the third pair in the list and its second part is the colour. Reordering the
    // colours changes what this road picks.
    const QColor violet = profileQrColors()[2].second;
    ProfileQrColorChoice *violetChoice = nullptr;
    // The choice is matched by its colour and not by its place in the picker, so the two lists
    // need not run in the same order.
    for (ProfileQrColorChoice *choice : picker->choices()) {
        if (choice->color() == violet)
            violetChoice = choice;
    }
    ASSERT_TRUE(violetChoice && clickWidget(person, violetChoice, "the violet colour"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->color() == violet; })) << "the colour did not change";
    // The key is made from the account's id, so the colour belongs to this account alone. The
    // colour is an unsigned 32-bit number and an opaque one does not fit a signed 32-bit integer:
    // opaque black, 0xff000000, is 4278190080. Comparing as qint64 keeps it positive.
    EXPECT_EQ(state.preferences()->getInt(profileQrColorKey(me->id)), static_cast<qint64>(violet.rgba()));
    person.shoot(QStringLiteral("profile_qr_01_code"));

    // Скачать PNG opens the save dialog; the person types a path there.
    const QString target = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_profile_qr.png"));
    // A file left by an earlier run would satisfy the wait for the saved PNG at once, before
    // anything was written. Removing it also keeps the dialog from asking about overwriting.
    QFile::remove(target);
    QAbstractButton *save = nullptr;
    // The page may show the button before it can be used, so the wait asks for an enabled one and
    // the click does not fall on a dead control.
    ASSERT_TRUE(processEventsUntil([&] {
        save = visibleOne<QAbstractButton>(window, QStringLiteral("profile-qr-save"));
        return save && save->isEnabled();
    }));
    ASSERT_TRUE(scrollIntoReach(person, screen->findChild<QScrollArea *>(), save));
    ASSERT_TRUE(clickWidget(person, save, "Скачать PNG"));
    // Guarded, because accepting the dialog can delete it while the waits below still ask about
    // it.
    QPointer<QFileDialog> dialog;
    // The cast gives null when no modal widget is up or when it is of another type, so only Qt's
    // own file dialog passes. Its native window must also be exposed before keys are sent to it.
    ASSERT_TRUE(processEventsUntil([&] {
        dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
    })) << "Скачать PNG opened no save dialog";
    {
        // The dialog is a window of its own, so it gets its own person; the one passed in keeps
        // acting on the main window.
        PersonAtWindow atDialog(*dialog);
        // The suggested name is selected: typing replaces it.
        atDialog.press(Qt::Key_A, Qt::ControlModifier);
        atDialog.type(target);
        atDialog.press(Qt::Key_Return);
        // The first Return may leave the dialog open. A second is sent only if the dialog is still
        // there after a short wait, since an extra key press has no place once it has closed.
        if (!processEventsUntil([&] { return !dialog || !dialog->isVisible(); }, 1500))
            atDialog.press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !dialog || !dialog->isVisible(); }, 3000))
            << "the save dialog stayed open";
        // The keyboard goes back to the main window, which the rest of the road uses.
        window.windowHandle()->requestActivate();
    }
    // The file's existence alone could be seen while it is still being written. Waiting for the
    // page to stop being busy as well keeps the load below from reading half a picture.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy() && QFile::exists(target); }))
        << "no PNG was saved";
    QImage saved;
    ASSERT_TRUE(saved.load(target, "PNG"));
    // The picture is three times as wide as the card on screen: a card 320 wide gives 960 pixels.
    // A change to the export's scale has to be matched here.
    EXPECT_EQ(saved.width(), screen->card()->width() * 3);
    // Decoding checks the code as a scanner would see it, in the chosen violet, and not merely
    // that some picture was written.
    EXPECT_EQ(decodeQr(saved), me->profileUri()->toString());
    QFile::remove(target);

    // Where the page shows no back button this step is skipped, and the chats entry below is what
    // moves the window on.
    auto *back = screen->findChild<QAbstractButton *>(QStringLiteral("profile-qr-back"));
    if (back && back->isVisible()) {
        const QPointer<QWidget> shown(screen);
        ASSERT_TRUE(clickWidget(person, back, "the QR page's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the QR page stayed";
    }
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

// Queues a copy of one of the account's own attachments for a Disk that the test server reports as
// connected. It stops at the queue's confirmation and does not wait for the copy itself.
void cloudDiskRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const UserPtr me = state.currentUser();
    ASSERT_TRUE(me);
    // Seeded before the storage page opens, so that the page can read the connected state when it
    // loads.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/cloud"),
                                 Json{{"userId", me->id.toStdString()}, {"disk", {{"connected", true}}}}));
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(clickDiskMenuRow(person, *menu, QStringLiteral("Хранилище")));
    MenuCloudStorageScreen *storage = nullptr;
    // The used space and the Disk's state are checked separately, since one may be filled in
    // before the other. The subtitle counts as loaded once it no longer invites the person to
    // connect; it is compared in its translated form, as shown.
    ASSERT_TRUE(processEventsUntil([&] {
        storage = visibleOne<MenuCloudStorageScreen>(window);
        return storage && !storage->summary()->usedText().isEmpty()
               && storage->summary()->diskSubtitle() != l10n::tr(QStringLiteral("Подключите свой Диск для личных копий"));
    })) << "Хранилище showed no figures or no connected Disk";
    person.shoot(QStringLiteral("profile_qr_02_storage"));

    auto *diskRow = visibleOne<QAbstractButton>(window, QStringLiteral("cloud-disk-row"));
    ASSERT_TRUE(diskRow && clickWidget(person, diskRow, "the Яндекс Диск row"));
    YandexDiskScreen *disk = nullptr;
    // The page exists before its data does. A status that is present and a page that is not busy
    // mean that the buttons now match the connected state.
    ASSERT_TRUE(processEventsUntil([&] {
        disk = visibleOne<YandexDiskScreen>(window);
        return disk && disk->status() && !disk->busy();
    })) << "Яндекс Диск opened no Disk page";
    QAbstractButton *pick = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (pick = visibleOne<QAbstractButton>(window, QStringLiteral("yandex-disk-pick"))); }));
    ASSERT_TRUE(scrollIntoReach(person, disk->findChild<QScrollArea *>(), pick));
    ASSERT_TRUE(clickWidget(person, pick, "Выбрать мои вложения для архива"));
    QAbstractButton *save = nullptr;
    // While the page is busy the result is forced to null, so a button belonging to a list that is
    // still loading cannot be taken for the final one.
    ASSERT_TRUE(processEventsUntil([&] {
        save = disk->busy() ? nullptr : visibleOne<QAbstractButton>(window, QStringLiteral("yandex-disk-save-copy"));
        return save != nullptr;
    })) << "the picker listed no attachment";
    ASSERT_TRUE(clickWidget(person, save, "Сохранить копию"));
    // The message's text is what tells success from failure: a failed request also ends the busy
    // state, but leaves another message, which the assertion prints.
    ASSERT_TRUE(processEventsUntil([&] {
        return !disk->busy() && disk->message() == l10n::tr(QStringLiteral("Копирование поставлено в очередь"));
    })) << "the copy was not queued: " << disk->message().value_or(QString()).toStdString();
    person.shoot(QStringLiteral("profile_qr_03_yandex_disk"));

    // Pages are closed from the top down. The Disk page was opened from the storage page and has
    // to go before the storage page's back button can be pressed.
    ASSERT_TRUE(leaveDiskPage(person, disk, QStringLiteral("yandex-disk-back"))) << "the Disk page stayed";
    ASSERT_TRUE(leaveDiskPage(person, storage, QStringLiteral("storage-back"))) << "the storage page stayed";
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

// Reaches the icon page through the settings search, so it covers both the search finding the
// entry and the icon being applied. The chosen icon stays selected afterwards.
void appIconRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Поиск по настройкам")));
    SettingsActionSearchScreen *search = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (search = visibleOne<SettingsActionSearchScreen>(window)) != nullptr; }));
    // Typed keys go to the widget with the keyboard focus, so the field is clicked before the
    // query is typed.
    ASSERT_TRUE(clickWidget(person, search->field(), "the search field"));
    person.type(QStringLiteral("иконка"));
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Cleared on every evaluation because the result rows can be replaced while the search
        // runs. Without this, a row found earlier and since deleted could be clicked.
        entry = nullptr;
        for (QAbstractButton *row : search->findChildren<QAbstractButton *>(QStringLiteral("settings-search-row")))
            if (row->isVisible() && row->text() == QStringLiteral("Иконка приложения"))
                entry = row;
        return entry != nullptr;
    })) << "иконка found no Иконка приложения";
    ASSERT_TRUE(clickWidget(person, entry, "the Иконка приложения entry"));
    AppIconSettingsScreen *icons = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (icons = visibleOne<AppIconSettingsScreen>(window)) != nullptr; }))
        << "the entry opened no icon page";

    AppIconTile *aurora = nullptr;
    // The tile is found by its option's id, the same value that the session is asked for below, so
    // a changed label does not break the match.
    ASSERT_TRUE(processEventsUntil([&] {
        for (AppIconTile *tile : icons->findChildren<AppIconTile *>())
            if (tile->isVisible() && tile->option().id == QStringLiteral("pro11"))
                aurora = tile;
        return aurora != nullptr;
    }));
    ASSERT_TRUE(scrollIntoReach(person, icons->findChild<QScrollArea *>(), aurora));
    ASSERT_TRUE(clickWidget(person, aurora, "Северное сияние"));
    // Both halves matter: the page must have finished applying, and the session must hold the new
    // id. Waiting only for the page would also accept an attempt that ended without a change.
    ASSERT_TRUE(processEventsUntil([&] {
        return !icons->applying() && state.session().selectedAppIcon() == QStringLiteral("pro11");
    })) << "the icon was not applied";
    person.shoot(QStringLiteral("profile_qr_04_app_icon"));

    ASSERT_TRUE(leaveDiskPage(person, icons, QStringLiteral("app-icon-back"))) << "the icon page stayed";
    const QList<QAbstractButton *> searchBack = search->findChildren<QAbstractButton *>();
    // The back button is recognised by its text or its accessible name. After the click the loop
    // has to stop, because closing the search may delete the remaining buttons in the list.
    for (QAbstractButton *button : searchBack) {
        if (button->isVisible() && (button->text() == QStringLiteral("Назад") || button->accessibleName() == QStringLiteral("Назад"))) {
            const QPointer<QWidget> shown(search);
            ASSERT_TRUE(clickWidget(person, button, "the search's back button"));
            ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the search stayed";
            break;
        }
    }
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

// Checks that a sign-in method linked on the server shows up in the count on its provider's card,
// reached through the security page.
void externalAccountsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const UserPtr me = state.currentUser();
    ASSERT_TRUE(me);
    // Exactly one link is seeded, for one provider; the count expected further down rests on this.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/external/settings"),
                                 Json{{"userId", me->id.toStdString()},
                                      {"externalLinks", Json::array({Json{{"provider", "yandex"}}})}}));
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    MenuTab *menu = nullptr;
    SecuritySettingsScreen *security = nullptr;
    openSecurityByTheCard(person, window, *shell, menu, security);
    // The helper's fatal failure does not end this function by itself. Going on would dereference
    // a security page that may still be null.
    if (::testing::Test::HasFatalFailure())
        return;
    auto *row = security->findChild<QWidget *>(QStringLiteral("security-external-accounts"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(scrollIntoReach(person, security->findChild<QScrollArea *>(), row));
    ASSERT_TRUE(clickWidget(person, row, "Связанные способы входа"));
    ExternalAccountsScreen *external = nullptr;
    // Settings may be absent even when loading has ended, so their presence is asked for too
    // before the cards are read.
    ASSERT_TRUE(processEventsUntil([&] {
        external = visibleOne<ExternalAccountsScreen>(window);
        return external && !external->loading() && external->settings() && pageSettled(external);
    })) << "Связанные способы входа opened no page";
    QLabel *yandexCount = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The label is looked up inside the provider's own card, so a count with the same name on
        // another card cannot be read by mistake.
        QWidget *yandex = visibleOne<QWidget>(window, QStringLiteral("external-card-yandex"));
        yandexCount = yandex ? yandex->findChild<QLabel *>(QStringLiteral("external-count")) : nullptr;
        return yandexCount != nullptr;
    }));
    // One seeded link gives the 1 in this text.
    EXPECT_EQ(yandexCount->text(), QStringLiteral("Подключено: 1"));
    person.shoot(QStringLiteral("profile_qr_05_external_accounts"));

    ASSERT_TRUE(leaveDiskPage(person, external, QStringLiteral("external-back"))) << "the sign-in methods page stayed";
    ASSERT_TRUE(leaveDiskPage(person, security, QStringLiteral("security-back"))) << "the security page stayed";
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

// Covers what an owner can do from a bot's information page: check a token with the Bot API tools,
// then rename the bot and give it its old name back. The account state is not needed, because the
// results are read from the page and from the server's request log.
void botToolsRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    // The seeded bot Anna owns, in its chat with her.
    const QString botChat = QStringLiteral("6650a1f0c0ffee00000000c6");
    // The server has to know this token before the road types the same text into the token field,
    // or the check would not answer with ok.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/bots"), Json{{"token", "road-bot-token"}}));
    // A fresh message from the bot brings its chat to the top of the list.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", botChat.toStdString()},
                                      {"senderId", "6650a1f0c0ffee0000000006"},
                                      {"count", 1},
                                      {"content", "Готов к проверке"},
                                      {"deliver", true}}));
    ChatDetailScreen *chat = openChatFromList(person, window, botChat);
    ASSERT_TRUE(chat) << "the bot's chat did not open";
    QWidget *title = chat->header()->infoArea();
    // The point is worked out by a function and not passed as a fixed value, so it follows the
    // title if the header's layout moves while the click waits for it to be steady.
    ASSERT_TRUE(person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the chat header's title"));
    ChatInfoScreen *info = nullptr;
    QWidget *tools = nullptr;
    // The row is looked up again within the current page each time, since the bot's details may
    // arrive after the page has opened. With no page yet, the row is null and the wait goes on.
    ASSERT_TRUE(processEventsUntil([&] {
        info = visibleOne<ChatInfoScreen>(window);
        tools = info ? info->findChild<QWidget *>(QStringLiteral("own-bot-tools")) : nullptr;
        return tools && tools->isVisible();
    })) << "the bot's information shows no Инструменты Bot API";
    ASSERT_TRUE(scrollIntoReach(person, info->findChild<QScrollArea *>(), tools));
    ASSERT_TRUE(clickWidget(person, tools, "Инструменты Bot API"));
    BotApiToolsScreen *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<BotApiToolsScreen>(window);
        return page && !page->loadingToken();
    })) << "the row opened no bot tools";
    auto *token = page->findChild<QLineEdit *>(QStringLiteral("bot-token"));
    ASSERT_TRUE(token && clickWidget(person, token, "the token field"));
    person.type(QStringLiteral("road-bot-token"));
    auto *check = page->findChild<QWidget *>(QStringLiteral("bot-get-me"));
    ASSERT_TRUE(check && clickWidget(person, check, "Проверить токен"));
    // The response is optional, so its presence is tested before it is read. Asking for ok to be
    // true keeps an error reply from passing as a checked token.
    ASSERT_TRUE(processEventsUntil([&] {
        return !page->busy() && page->lastResponse() && (*page->lastResponse())["ok"] == true;
    })) << "the token was not checked";
    person.shoot(QStringLiteral("profile_qr_06_bot_tools"));

    ASSERT_TRUE(leaveDiskPage(person, page, QStringLiteral("bot-back"))) << "the bot tools stayed";

    // The bot's name edited in its sheet, typed as the sheet opens; then
    // given back the same way.
    QString name;
    // The first pass renames and the second restores: a bot called Helper becomes Helper 2, then
    // Helper again. The name is declared outside the loop because the second pass needs what the
    // first one read.
    for (const bool renamed : {true, false}) {
        QWidget *edit = nullptr;
        // Saving may reload or replace the information page, so the page and its row are found
        // anew in both passes instead of keeping pointers from before the save.
        ASSERT_TRUE(processEventsUntil([&] {
            info = visibleOne<ChatInfoScreen>(window);
            edit = info && !info->isLoading() ? info->findChild<QWidget *>(QStringLiteral("own-bot-edit")) : nullptr;
            return edit && edit->isVisible();
        })) << "the bot's information shows no Редактировать бота";
        ASSERT_TRUE(scrollIntoReach(person, info->findChild<QScrollArea *>(), edit));
        ASSERT_TRUE(clickWidget(person, edit, "\"Редактировать бота\""));
        OwnedBotEditSheet *sheet = nullptr;
        // Focus is part of the condition because the text is typed without clicking the field
        // first; without focus the keys would go elsewhere.
        ASSERT_TRUE(processEventsUntil([&] {
            sheet = visibleOne<OwnedBotEditSheet>(window);
            return sheet && sheet->nameField()->edit()->hasFocus();
        })) << "the bot's sheet did not open with the keyboard in its name";
        const QPointer<OwnedBotEditSheet> sheetShown(sheet);
        // Read only in the first pass. In the second the field already holds the name with its
        // suffix, and reading it would lose the name to go back to.
        if (renamed)
            name = sheet->nameField()->text();
        ASSERT_FALSE(name.isEmpty());
        // End drops any selection and puts the cursor behind the last character, so typing appends
        // to the name and Backspace removes from its end.
        person.press(Qt::Key_End);
        // The suffix is two characters, a space and a digit, and this is why the restoring pass
        // presses Backspace twice. A longer suffix needs as many presses.
        if (renamed)
            person.type(QStringLiteral(" 2"));
        else
            for (int i = 0; i < 2; ++i)
                person.press(Qt::Key_Backspace);
        const QString wanted = renamed ? name + QStringLiteral(" 2") : name;
        EXPECT_EQ(sheet->nameField()->text(), wanted);
        if (renamed)
            person.shoot(QStringLiteral("profile_qr_07_bot_edit"));
        ASSERT_TRUE(clickWidget(person, sheet->saveButton(), "\"Сохранить\""));
        ASSERT_TRUE(processEventsUntil([&] { return !sheetShown || !sheetShown->isVisible(); }, 10000))
            << "the bot's sheet stayed after saving";
        // The log is asked for one method and path; the space between them is percent-encoded
        // because the route travels inside a query string.
        const std::optional<Json> sent =
            getFromTestServer(QStringLiteral("/__test/requests?route=POST%20/api/users/update_bot"));
        // The list must not be empty, since taking the last element of an empty array below would
        // be undefined.
        ASSERT_TRUE(sent && (*sent)["requests"].is_array() && !(*sent)["requests"].empty()) << "no save reached the server";
        // The server's log keeps the request's body as it came.
        const QString body = QString::fromStdString((*sent)["requests"].back()["body"].dump());
        // The last logged request is the one just sent. In the restoring pass this test is weak on
        // its own, because Helper is also found inside Helper 2.
        EXPECT_TRUE(body.contains(wanted)) << body.toStdString();
        // This settles it: the suffixed name must be in the body when renaming and absent when
        // restoring, so the first pass's request cannot pass for the second one's.
        EXPECT_EQ(body.contains(name + QStringLiteral(" 2")), renamed) << body.toStdString();
    }
    const QPointer<QWidget> shown(info);
    // The button belongs to the page and can vanish with it, so it is guarded, and the point
    // function below gives no point once it is gone.
    const QPointer<QWidget> back(info->backButton());
    ASSERT_TRUE(person.clickWhenSteady(back, [&]() -> std::optional<QPoint> {
        if (!back)
            return std::nullopt;
        return person.pointOf(back);
    }, "the information page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the information page stayed";
}

// Turns the account into a business one on the server, gets the app to notice, then changes the
// company's name through the profile editor and waits for the account itself to carry it.
void businessAccountRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const UserPtr me = state.currentUser();
    ASSERT_TRUE(me);
    // The company name seeded here is the one the form must show before the road starts typing.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/business"),
                                 Json{{"userId", me->id.toStdString()},
                                      {"business", true},
                                      {"profile", Json{{"companyName", "Студия Анны"}}},
                                      {"autoReplyAvailable", true}}));
    // The security page brings the account anew: now a business one.
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    MenuTab *menu = nullptr;
    SecuritySettingsScreen *security = nullptr;
    openSecurityByTheCard(person, window, *shell, menu, security);
    if (::testing::Test::HasFatalFailure())
        return;
    // The editor's company row is required further down, so the road does not go on until the
    // account held by the app has turned into a business one.
    ASSERT_TRUE(processEventsUntil([&] { return state.currentUser() && state.currentUser()->isBusiness(); }, 10000))
        << "the account never came back as a business one";
    ASSERT_TRUE(leaveDiskPage(person, security, QStringLiteral("security-back"))) << "the security page stayed";

    // Меню → the avatar → the editor's Профиль компании.
    QWidget *avatar = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (avatar = visibleOne<QWidget>(window, QStringLiteral("menu-avatar"))) != nullptr; }))
        << "the menu shows no avatar";
    ASSERT_TRUE(reachMenuTopRow(person, *menu, avatar)) << "the menu's avatar stayed out of reach";
    ASSERT_TRUE(clickWidget(person, avatar, "the menu's avatar"));
    ProfileEditScreen *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = visibleOne<ProfileEditScreen>(window)) != nullptr; }))
        << "the avatar opened no profile editor";
    QPushButton *businessRow = editor->businessRow();
    ASSERT_TRUE(businessRow) << "the business account's editor has no Профиль компании";
    ASSERT_TRUE(scrollIntoReach(person, editor->findChild<QScrollArea *>(QStringLiteral("profile-edit-list")), businessRow));
    ASSERT_TRUE(clickWidget(person, businessRow, "Профиль компании"));
    BusinessAccountScreen *business = nullptr;
    // The page is used only after loading has ended and its layout has settled, as the form's
    // fields are filled from the loaded profile.
    ASSERT_TRUE(processEventsUntil([&] {
        business = visibleOne<BusinessAccountScreen>(window);
        return business && !business->loading() && pageSettled(business);
    }, 10000)) << "Профиль компании opened no business page";
    EXPECT_TRUE(business->isBusiness());
    const QPointer<BusinessAccountScreen> businessShown(business);

    // A new company name, typed, then saved.
    QLineEdit *company = nullptr;
    // Waiting for the seeded name shows that the form has been filled. Text typed earlier could be
    // overwritten when the loaded profile arrives.
    ASSERT_TRUE(processEventsUntil([&] {
        company = business->findChild<QLineEdit *>(QStringLiteral("business-company-edit"));
        return company && company->text() == QStringLiteral("Студия Анны");
    })) << "the form does not hold the company's name";
    auto *list = business->findChild<QScrollArea *>(QStringLiteral("business-list"));
    ASSERT_TRUE(scrollIntoReach(person, list, company));
    ASSERT_TRUE(clickWidget(person, company, "Название компании"));
    // Everything is selected first so that typing replaces the old name; otherwise the new text
    // would be added to it.
    person.press(Qt::Key_A, Qt::ControlModifier);
    const QString newName = QStringLiteral("Studio Road");
    person.type(newName);
    // The form's value is checked, not only the field's text, because it shows that the typed name
    // has reached the data behind the page.
    ASSERT_TRUE(processEventsUntil([&] { return business->form().companyName == newName; }))
        << "the company field holds " << company->text().toStdString();
    person.shoot(QStringLiteral("profile_qr_07_business_form"));
    QWidget *save = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (save = business->findChild<QWidget *>(QStringLiteral("business-save"))) != nullptr; }));
    ASSERT_TRUE(scrollIntoReach(person, list, save));
    ASSERT_TRUE(clickWidget(person, save, "Сохранить изменения"));
    // The user is fetched again each time, since the one held from the start of the road may be an
    // older copy. The page must also have finished saving, so that leaving it does not cut into
    // the save.
    ASSERT_TRUE(processEventsUntil([&] {
        const UserPtr now = state.currentUser();
        return now && now->businessProfile && readText(*now->businessProfile, {"companyName"}) == newName
               && businessShown && !businessShown->saving();
    }, 10000)) << "the business profile was not saved";

    // The business page lies over the editor it was opened from, so it is closed first.
    ASSERT_TRUE(leaveDiskPage(person, business, QStringLiteral("business-back"))) << "the business page stayed";
    ASSERT_TRUE(leaveDiskPage(person, editor, QStringLiteral("profile-edit-back"))) << "the profile editor stayed";
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

// Walks the whole connection of a Disk: consent, the page sent to the browser, the provider's
// answer coming back as a link through a second start of the program, and the connected page that
// the link opens.
void cloudDiskGateRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Stands in for the system's browser: keeps the pages the app asks it to open.
    RecordingLinkHandler browser;
    // Qt calls the named slot on this object for https links from here on, so a link is recorded
    // and no real browser starts. The object must stay alive for as long as it is registered.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // Declared after the recorder and so destroyed before it: the handler is taken off while the
    // recorder still exists. It also runs when an assertion leaves the road early.
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    } unset;

    const UserPtr me = state.currentUser();
    ASSERT_TRUE(me);
    // The Disk is set back to unconnected explicitly, since a road such as cloudDiskRoad may have
    // connected it for the same account and the consent box would then not be offered.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/cloud"),
                                 Json{{"userId", me->id.toStdString()},
                                      {"disk", {{"connected", false}, {"autoSave", false}, {"space", nullptr}}}}));
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(clickDiskMenuRow(person, *menu, QStringLiteral("Хранилище")));
    MenuCloudStorageScreen *storage = nullptr;
    QAbstractButton *diskRow = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        storage = visibleOne<MenuCloudStorageScreen>(window);
        diskRow = visibleOne<QAbstractButton>(window, QStringLiteral("cloud-disk-row"));
        return storage && diskRow;
    })) << "Хранилище showed no Disk row";
    ASSERT_TRUE(clickWidget(person, diskRow, "the Яндекс Диск row"));
    YandexDiskScreen *first = nullptr;
    QCheckBox *consent = nullptr;
    // The consent box is looked for only once the status is known and the page is idle; until then
    // the pointer is null and the wait goes on.
    ASSERT_TRUE(processEventsUntil([&] {
        first = visibleOne<YandexDiskScreen>(window);
        consent = first && first->status() && !first->busy()
                      ? first->findChild<QCheckBox *>(QStringLiteral("yandex-disk-consent"))
                      : nullptr;
        return consent && consent->isVisible();
    })) << "the Disk page offered no connection";
    ASSERT_TRUE(scrollIntoReach(person, first->findChild<QScrollArea *>(), consent));
    ASSERT_TRUE(clickWidget(person, consent, "the consent box"));
    // A click may land without ticking the box, and the connect button waits on it. Checking here
    // names the cause before the button's own wait would fail.
    ASSERT_TRUE(consent->isChecked());
    auto *connectButton = first->findChild<QAbstractButton *>(QStringLiteral("yandex-disk-connect"));
    ASSERT_TRUE(connectButton && processEventsUntil([&] { return connectButton->isEnabled(); }));
    ASSERT_TRUE(scrollIntoReach(person, first->findChild<QScrollArea *>(), connectButton));
    ASSERT_TRUE(clickWidget(person, connectButton, "Подключить Яндекс Диск"));
    // The list must hold a link before its first element is read below. On failure the page's own
    // message is printed, as it may say why nothing was opened.
    ASSERT_TRUE(processEventsUntil([&] { return !browser.opened.isEmpty(); }, 10000))
        << "no page went to the browser: " << first->message().value_or(QString()).toStdString();
    EXPECT_EQ(browser.opened[0].host(), QStringLiteral("oauth.yandex.ru"));
    person.shoot(QStringLiteral("profile_qr_08_disk_browser_step"));

    // The provider's answer, as the browser hands it to the system, which
    // starts the program again with the link; the running one takes it.
    const std::optional<Json> flow = getFromTestServer(QStringLiteral("/__test/external/flow"));
    // Read only after the browser step, because pressing connect is what starts the flow whose
    // code and state are needed for the answer.
    ASSERT_TRUE(flow);
    QUrl callback(QStringLiteral("velmina://cloud/yandex"));
    QUrlQuery query;
    // The state has to be the one from this very flow: it ties the answer to the request that was
    // sent out. The link is passed on fully encoded, so special characters in either value
    // survive.
    query.addQueryItem(QStringLiteral("code"), QString::fromStdString((*flow)["code"].get<std::string>()));
    query.addQueryItem(QStringLiteral("state"), QString::fromStdString((*flow)["state"].get<std::string>()));
    callback.setQuery(query);
    SystemClock clock;
    // Both instances live in this process and meet at the same socket path. The second finds the
    // first one listening there and hands its arguments over, the program's name first and then
    // the link.
    SingleInstance second(clock, instanceSocketPath());
    // False means that another instance is already running. Waiting through QCoro keeps the event
    // loop turning, which the first instance needs to answer from the same thread.
    EXPECT_FALSE(QCoro::waitFor(second.ensure({"Velmina", callback.toString(QUrl::FullyEncoded).toStdString()})))
        << "the second start did not find the running program";

    // The gate finishes the connection and opens a Disk page of its own.
    YandexDiskScreen *opened = nullptr;
    // Two Disk pages may be visible now, so the search skips the one the person opened. The
    // pointer is cleared each time, and only a page whose status says connected ends the wait.
    ASSERT_TRUE(processEventsUntil([&] {
        opened = nullptr;
        for (YandexDiskScreen *page : window.findChildren<YandexDiskScreen *>())
            if (page != first && page->isVisible())
                opened = page;
        return opened && opened->status() && !opened->busy() && readFlag(*opened->status(), {"connected"});
    }, 15000)) << "the return from the browser opened no connected Disk page";
    person.shoot(QStringLiteral("profile_qr_09_disk_connected_from_the_link"));

    // The page opened by the link lies on top, then the person's own Disk page, then the storage
    // page; they are closed in that order.
    ASSERT_TRUE(leaveDiskPage(person, opened, QStringLiteral("yandex-disk-back"))) << "the link's Disk page stayed";
    ASSERT_TRUE(leaveDiskPage(person, first, QStringLiteral("yandex-disk-back"))) << "the Disk page stayed";
    ASSERT_TRUE(leaveDiskPage(person, storage, QStringLiteral("storage-back"))) << "the storage page stayed";
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

// Creates a bot and follows its token: shown in a dialog, kept there by a press outside, copied to
// the clipboard, and after that the new bot's chat opens.
void botTokenRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    ChatsTab *tab = visibleOne<ChatsTab>(window);
    ASSERT_TRUE(tab);
    // The list's own button when it shows, else the window's Ctrl+N.
    if (tab->newChatButtonShown() && tab->newChatButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, tab->newChatButton(), "the new-chat button"));
    } else {
        person.press(Qt::Key_N, Qt::ControlModifier);
    }
    CreateChatScreen *chooser = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (chooser = visibleOne<CreateChatScreen>(window)) != nullptr; }))
        << "\"Новый чат\" did not open";
    // The row is chosen by its index, so 2 must stay the bot's row if the chooser's rows are ever
    // rearranged.
    ASSERT_TRUE(clickWidget(person, chooser->row(2), "\"Создать бота\""));
    ChatDetailsScreen *form = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (form = visibleOne<ChatDetailsScreen>(window)) != nullptr; }));
    // The name is typed without a click, so the form has to have given its field the focus first.
    // The id field gets a click of its own.
    ASSERT_TRUE(processEventsUntil([&] { return form->nameField()->hasFocus(); })) << "the name is not focused";
    const QString name = QStringLiteral("Дорожный помощник");
    person.type(name);
    ASSERT_TRUE(clickWidget(person, form->handleField(), "the bot's id field"));
    person.type(QStringLiteral("@road_helper_bot"));
    ASSERT_TRUE(clickWidget(person, form->actionButton(), "\"Создать бота\""));

    QPlainTextEdit *token = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        token = visibleOne<QPlainTextEdit>(window, QStringLiteral("bot-token-text"));
        return token != nullptr;
    }, 15000)) << "the new bot's token was not shown";
    // The token is kept now because the dialog and its text are gone by the time the clipboard is
    // compared with it.
    const QString issued = token->toPlainText();
    EXPECT_TRUE(issued.contains(u':')) << issued.toStdString();
    person.shoot(QStringLiteral("profile_qr_10_bot_token"));
    // A press beside the dialog leaves it and its token where they are.
    person.clickAt(person.pointOf(&window, QPoint(6, window.height() - 6)));
    // The press fell six pixels from the left and bottom edges, at (6, 794) in a window 800 high,
    // a corner chosen to lie outside the dialog.
    ASSERT_TRUE(visibleOne<QPlainTextEdit>(window, QStringLiteral("bot-token-text"))) << "a press outside closed the dialog";

    auto *copy = visibleOne<QAbstractButton>(window, QStringLiteral("bot-token-copy"));
    ASSERT_TRUE(copy && clickWidget(person, copy, "Скопировать"));
    // Copying is also what closes the dialog, so the wait asks for its text to be gone before the
    // clipboard is read.
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<QPlainTextEdit>(window, QStringLiteral("bot-token-text")) == nullptr; }))
        << "Скопировать left the dialog open";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), issued) << "the token is not on the clipboard";

    // The new bot's chat opens once the dialog has gone.
    ChatDetailScreen *chat = nullptr;
    // The chat is recognised by its title, which is the name typed above, because other chat pages
    // may exist in the window. Clearing the pointer each time keeps a page from an earlier
    // evaluation from being used.
    ASSERT_TRUE(processEventsUntil([&] {
        chat = nullptr;
        for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
            if (page->isVisible() && page->selection().title == name)
                chat = page;
        return chat != nullptr;
    }, 15000)) << "the new bot's chat did not open";
    person.shoot(QStringLiteral("profile_qr_11_new_bot_chat"));
    // Guarded before the click, since closing the chat may delete its page while the wait still
    // asks whether it is visible.
    const QPointer<ChatDetailScreen> shown(chat);
    ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "back did not close the bot's chat";
}

} // namespace velmina::testing
