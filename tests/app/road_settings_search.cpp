/*
 * Drives the settings search, the desktop settings page and the about document with pointer clicks
 * and typed keys, and checks what the window shows after the steps. Both roads need a visible
 * MainShell, reach their pages with openMenuRow and finish by clicking the chats entry, so the
 * next road can start from the chat list. Pages come and go while events run: waits poll through
 * processEventsUntil, and a page that may be gone by then is watched through a QPointer. A failed
 * ASSERT leaves the road at once, a failed EXPECT is recorded and the road goes on.
 */
#include "app/road_settings_search.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "ui/layout/navigator.h"
#include "ui/settings/legal_document_screen.h"
#include "ui/settings/settings_search.h"
#include "ui/settings/windows_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/search_field.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace settings_search_road {

// Compares the whole text of the row, so a longer title that contains this one does not match.
// Hidden rows are passed over; null means no visible row has the title, and the caller must test
// for it.
QAbstractButton *resultRow(SettingsActionSearchScreen &search, const QString &title)
{
    for (QAbstractButton *row : search.findChildren<QAbstractButton *>(QStringLiteral("settings-search-row")))
        if (row->isVisible() && row->text() == title)
            return row;
    return nullptr;
}

} // namespace settings_search_road

void settingsSearchRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    using namespace settings_search_road;
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    // The entry heads the menu, which an earlier road may have left
    // scrolled down.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Поиск по настройкам")));
    SettingsActionSearchScreen *search = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (search = visibleOne<SettingsActionSearchScreen>(window)) != nullptr; }))
        << "Поиск по настройкам opened no search";
    // Turns null if the screen is deleted while events run, so the waits below test it before
    // calling into the screen.
    const QPointer<SettingsActionSearchScreen> shown(search);
    // The count with no query typed. A settings entry added to or taken from the search changes
    // it.
    ASSERT_EQ(search->shown().size(), 21);

    // The click gives the field the focus; the typed keys go nowhere useful without it.
    ASSERT_TRUE(clickWidget(person, search->field(), "the search field"));
    person.type(QStringLiteral("шрифт"));
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->shown().size() == 2; }))
        << "шрифт did not narrow the list to two entries";
    person.shoot(QStringLiteral("settings_search_01_results"));
    QAbstractButton *font = resultRow(*search, QStringLiteral("Сменить шрифт"));
    ASSERT_TRUE(font && clickWidget(person, font, "the Сменить шрифт entry"));
    // Taken from the search page, because the font page may not exist yet at this point.
    Navigator *navigator = Navigator::of(search);
    ASSERT_TRUE(navigator);
    // The route name alone is not enough: during the transition the page is still moving, and a
    // click on its back button could miss.
    ASSERT_TRUE(processEventsUntil([&] {
        return navigator->topRouteName() == QLatin1String("FontSettingsScreen") && !navigator->isTransitioning();
    })) << "the entry opened no font page";

    // Back to the search: the query and its two entries are still there.
    QWidget *fontPage = navigator->top();
    // The button may carry its name as text or only as an accessible name, so either one counts.
    // With several matches the last one is kept.
    QAbstractButton *back = nullptr;
    for (QAbstractButton *button : fontPage->findChildren<QAbstractButton *>())
        if (button->isVisible() &&
            (button->text() == QStringLiteral("Назад") || button->accessibleName() == QStringLiteral("Назад")))
            back = button;
    ASSERT_TRUE(back && clickWidget(person, back, "the font page's way back"));
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->isVisible() && !navigator->isTransitioning(); }))
        << "the font page did not come back to the search";
    EXPECT_EQ(search->field()->text(), QStringLiteral("шрифт"));
    EXPECT_EQ(search->shown().size(), 2);

    // A missing or hidden back button skips this step, and the menu row is then opened from the
    // search as it stands.
    back = search->findChild<QAbstractButton *>(QStringLiteral("settings-search-back"));
    if (back && back->isVisible()) {
        ASSERT_TRUE(clickWidget(person, back, "the search's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the search stayed";
    }

    // Меню → Velmina для Windows: the desktop page over the window's service.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Velmina для Windows")));
    WindowsSettingsScreen *desktop = nullptr;
    // Waits for a finished refresh as well as for the page, so that the picture is taken with the
    // permissions already read.
    ASSERT_TRUE(processEventsUntil([&] {
        desktop = visibleOne<WindowsSettingsScreen>(window);
        return desktop && desktop->refreshesFinished() > 0;
    })) << "Velmina для Windows opened no desktop settings with their permissions read";
    person.shoot(QStringLiteral("settings_search_02_desktop_settings"));
    const QPointer<WindowsSettingsScreen> desktopShown(desktop);
    auto *desktopBack = desktop->findChild<QAbstractButton *>(QStringLiteral("windows-back"));
    if (desktopBack && desktopBack->isVisible()) {
        ASSERT_TRUE(clickWidget(person, desktopBack, "the desktop page's back button"));
        // Deleted and merely hidden both count as closed.
        ASSERT_TRUE(processEventsUntil([&] { return !desktopShown || !desktopShown->isVisible(); }))
            << "the desktop page stayed";
    }
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

void legalDocumentsRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("О приложении")));

    // The site's "about" page (the test server stands for the site), read
    // into blocks, under the about card whose update check has answered.
    LegalDocumentScreen *about = nullptr;
    // The three conditions belong together: the checks below read the text of the blocks and the
    // card's status, which would still be in progress while checking() holds.
    ASSERT_TRUE(processEventsUntil([&] {
        about = visibleOne<LegalDocumentScreen>(window);
        return about && about->shown() == LegalDocumentScreen::Shown::blocks && about->aboutCard() &&
               !about->aboutCard()->checking();
    })) << "О приложении opened no document with its about card";
    const QPointer<LegalDocumentScreen> shown(about);
    ASSERT_TRUE(about->source());
    EXPECT_FALSE(about->source()->fromAssets) << "the site's own page, not the copy";
    EXPECT_TRUE(about->shownText().contains(QStringLiteral("Velmina — мессенджер")));
    EXPECT_NE(about->aboutCard()->statusLine(), QStringLiteral("Проверяем обновление…"));
    EXPECT_TRUE(about->aboutCard()->versionLine().startsWith(QStringLiteral("Velmina для Windows · версия ")));
    person.shoot(QStringLiteral("settings_search_03_about"));

    auto *back = about->findChild<QAbstractButton *>(QStringLiteral("legal-back"));
    if (back && back->isVisible()) {
        ASSERT_TRUE(clickWidget(person, back, "the document's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the document stayed";
    }
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

} // namespace velmina::testing
