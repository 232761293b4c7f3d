/*
 * Plays a person who opens the phone page from the menu, lets everyone find them by number, looks
 * into the phone book and returns to the chat list. The steps click widgets and then wait for the
 * window or the test server to show the result, so they depend on their order. A page may be
 * destroyed once it is left, so the road watches pages through QPointers after such clicks. It has
 * to end at the chats, where the next road starts.
 */
#include "app/road_phone_account.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/contacts/contact_book_screen.h"
#include "ui/security/account_settings_screen.h"
#include "ui/security/phone_account_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/account_settings_row.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Asks the test server, not the page, which search choice it holds for the user. No record, a
// missing mode and a mode that isn't a string each come back as an empty string, so a caller can
// poll this until the wanted word appears.
QString searchModeOnServer(const QString &userId)
{
    const std::optional<Json> record = getFromTestServer(QStringLiteral("/__test/phone-account?userId=") + userId);
    if (!record)
        return {};
    // A missing path yields the null default, and the is_string check below keeps
    // get<std::string>() from being called on it.
    const Json mode = record->value("/privacy/search/mode"_json_pointer, Json());
    return mode.is_string() ? QString::fromStdString(mode.get<std::string>()) : QString();
}

} // namespace

void phoneAccountRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const QString userId = state.currentUserId();
    ASSERT_FALSE(userId.isEmpty());
    // The number goes to the server before the menu is opened, so the phone page opens on an
    // account that already has one.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/phone-account"),
                                 Json{{"userId", toStd(userId)}, {"number", "+79161234567"}}));

    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Аккаунт")));

    AccountSettingsScreen *hub = nullptr;
    AccountSettingsRow *phoneRow = nullptr;
    // The page may appear before its row does, so both are looked up afresh on each pass; the wait
    // ends with both pointers set.
    ASSERT_TRUE(processEventsUntil([&] {
        hub = visibleOne<AccountSettingsScreen>(window);
        phoneRow = hub ? hub->row(QStringLiteral("Телефон и контакты")) : nullptr;
        return phoneRow && phoneRow->isVisible();
    })) << "Аккаунт showed no phone row";
    const QPointer<AccountSettingsScreen> shownHub(hub);
    ASSERT_TRUE(scrollIntoReach(person, hub->findChild<QScrollArea *>(), phoneRow));
    person.shoot(QStringLiteral("phone_account_01_hub"));
    ASSERT_TRUE(clickWidget(person, phoneRow, "the Телефон и контакты row"));

    PhoneAccountScreen *page = nullptr;
    QWidget *everyone = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<PhoneAccountScreen>(window);
        everyone = page && page->account() && page->body()
                       ? page->body()->findChild<QWidget *>(QStringLiteral("phone-privacy-search-everyone"))
                       : nullptr;
        return everyone && everyone->isVisible();
    })) << "the phone page showed no search choice";
    const QPointer<PhoneAccountScreen> shownPage(page);
    ASSERT_TRUE(scrollIntoReach(person, page->findChild<QScrollArea *>(), everyone));
    ASSERT_TRUE(clickWidget(person, everyone, "Все under Кто может найти меня по номеру?"));
    // The wait is on the server's record, because a marked choice on the page would not prove that
    // it was saved. The message below, with its extra request for the logged PUTs, is built only
    // when the wait fails.
    ASSERT_TRUE(processEventsUntil([&] { return searchModeOnServer(userId) == QStringLiteral("everyone"); }))
        << "the server never got the choice: "
        << (shownPage && shownPage->errorText() ? shownPage->errorText()->toStdString() : std::string("no error shown"))
        << (shownPage && shownPage->busy() ? " (busy)" : "") << " "
        << getFromTestServer(QStringLiteral("/__test/requests?route=PUT%20/api/account/phone/privacy")).value_or(Json()).dump();
    // The server can hold the choice before the page has handled the reply, so the picture waits
    // for busy() to clear as well.
    ASSERT_TRUE(processEventsUntil([&] { return shownPage && !shownPage->busy(); }));
    person.shoot(QStringLiteral("phone_account_02_saved"));

    // "Телефонная книга" from the phone page, and back to it by the book's
    // own back button.
    QWidget *bookRow = page->body()->findChild<QWidget *>(QStringLiteral("phone-account-book"));
    ASSERT_TRUE(bookRow);
    ASSERT_TRUE(scrollIntoReach(person, page->findChild<QScrollArea *>(), bookRow));
    ASSERT_TRUE(clickWidget(person, bookRow, "\"Телефонная книга\""));
    ContactBookScreen *book = nullptr;
    // An open book is not enough: its status label must be visible and hold text before the
    // picture is taken.
    ASSERT_TRUE(processEventsUntil([&] {
        book = visibleOne<ContactBookScreen>(window);
        auto *status = book ? book->findChild<QLabel *>(QStringLiteral("book-status")) : nullptr;
        return status && status->isVisible() && !status->text().isEmpty();
    })) << "the phone book did not open with its status";
    const QPointer<ContactBookScreen> shownBook(book);
    person.shoot(QStringLiteral("phone_account_03_phone_book"));
    QAbstractButton *bookBack = book->findChild<QAbstractButton *>(QStringLiteral("book-back"));
    ASSERT_TRUE(bookBack && bookBack->isVisible()) << "the phone book has no back button";
    ASSERT_TRUE(clickWidget(person, bookBack, "the phone book's back button"));
    // Both halves matter: the book is hidden or deleted (its QPointer is then null), and the phone
    // page is in view again. It must be the same page object as before, since shownPage follows
    // just that one.
    ASSERT_TRUE(processEventsUntil([&] { return (!shownBook || !shownBook->isVisible()) && shownPage && shownPage->isVisible(); }))
        << "back from the phone book did not return to the phone page";

    // Back to the chat list, as the next road expects.
    QAbstractButton *back = shownPage->findChild<QAbstractButton *>(QStringLiteral("phone-account-back"));
    ASSERT_TRUE(back && clickWidget(person, back, "the phone page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shownPage || !shownPage->isVisible(); })) << "the phone page stayed";
    // The account page may or may not be in view once the phone page closes, so this step is taken
    // only when there is a button to click. Either way the chats entry below is clicked.
    if (shownHub && shownHub->isVisible()) {
        QAbstractButton *hubBack = shownHub->findChild<QAbstractButton *>(QStringLiteral("account-hub-back"));
        if (hubBack && hubBack->isVisible()) {
            ASSERT_TRUE(clickWidget(person, hubBack, "the account page's back button"));
            ASSERT_TRUE(processEventsUntil([&] { return !shownHub || !shownHub->isVisible(); }));
        }
    }
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

} // namespace velmina::testing
