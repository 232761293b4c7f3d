/*
 * Goes through the posts section by its pills and by Escape, then checks that a privacy switch
 * reaches the server. A notice is posted straight to the test server, and the window has to raise
 * its unread count without being touched. Moving between sections must also drop the page left
 * behind, which shows as a null accessor. The last part saves the flipped switch and reads it back
 * from a test route, not from the page. The road does not flip the switch back, so the account
 * keeps the new setting afterwards.
 */
#include "app/road_posts_shell.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/posts/posts_privacy_screen.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/posts/posts_social_shell.h"
#include "ui/posts/posts_tab.h"
#include "ui/security/account_settings_screen.h"
#include "ui/settings/privacy_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <gtest/gtest.h>

namespace velmina::testing {
void postsShellRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MainShell *main = visibleOne<MainShell>(window);
    ASSERT_TRUE(main);
    ASSERT_TRUE(clickWidget(person, tabEntry(*main, QStringLiteral("Посты")), "the posts entry"));
    PostsSocialShell *shell = nullptr;
    // The order of the tests matters: feedPage() may still be null, and && keeps the later calls
    // off it.
    ASSERT_TRUE(processEventsUntil([&] {
        shell = visibleOne<PostsSocialShell>(window);
        return shell && shell->active() && shell->feedPage() && !shell->feedPage()->loading()
               && !shell->feedPage()->posts().empty();
    }, 15000)) << "the posts tab showed no feed";

    // The badge: first the seeded notices' number, then one more for a new
    // notice, which the socket tells the section of.
    const QString anna = state.currentUserId();
    // The starting number counts only when no refresh runs or waits. Read too early, say as 2 when
    // 3 notices are seeded, it would make the wait below ask for 3 while the new notice brings the
    // count to 4.
    ASSERT_TRUE(processEventsUntil([&] { return !shell->refreshing() && !shell->refreshPending(); }, 10000));
    const int before = shell->unreadCount();
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/posts/notices"),
                                 Json{{"userId", anna.toStdString()},
                                      {"notices", Json::array({Json{{"type", "follow"},
                                                                    {"actor", Json{{"id", "6650a1f0c0ffee0000000002"},
                                                                                   {"name", "boris"}}}}})}}));
    PostsSectionPill *events = shell->pill(PostsSocialShell::activity);
    // The shell's count and the number on the pill are both asked for, so a badge that does not
    // follow the count fails here. From 3, both have to reach 4.
    ASSERT_TRUE(processEventsUntil([&] { return shell->unreadCount() == before + 1 && events->badge() == before + 1; }, 10000))
        << "the badge stayed at " << shell->unreadCount();
    person.shoot(QStringLiteral("posts_shell_01_badge"));

    // "События", then "Профиль", and back with Escape.
    ASSERT_TRUE(clickWidget(person, events, "the События pill"));
    ASSERT_TRUE(processEventsUntil([&] {
        return shell->activityPage() && shell->activityPage()->isVisible() && !shell->activityPage()->loading();
    }, 10000)) << "the activity did not load";
    person.shoot(QStringLiteral("posts_shell_02_activity"));
    ASSERT_TRUE(clickWidget(person, shell->pill(PostsSocialShell::profile), "the Профиль pill"));
    ASSERT_TRUE(processEventsUntil([&] {
        return shell->profilePage() && shell->profilePage()->isVisible() && shell->profilePage()->loadsFinished() > 0;
    }, 10000)) << "the own profile did not load";
    // Hiding the activity page would not do: its accessor must give null once another section is
    // shown. The profile page is held to the same after Escape.
    EXPECT_FALSE(shell->activityPage());
    person.shoot(QStringLiteral("posts_shell_03_profile"));
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return shell->section() == PostsSocialShell::feed && shell->feedPage()->isVisible(); }))
        << "Escape did not lead back to the feed";
    EXPECT_FALSE(shell->profilePage());
    // The same key now has another effect. From the profile it led to the feed inside the section;
    // on the feed it leaves the section, so tab 0 becomes current and the shell inactive.
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return main->currentTab() == 0 && !shell->active(); }))
        << "Escape on the feed did not leave to the chats";

    // The posts privacy from the messenger's: Меню → Аккаунт → Приватность →
    // Приватность постов; the closed profile saved.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Аккаунт")));
    AccountSettingsScreen *account = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (account = visibleOne<AccountSettingsScreen>(window)) != nullptr; }));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("account-row-PrivacySettingsScreen"), "Приватность"));
    PrivacySettingsScreen *privacy = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        privacy = visibleOne<PrivacySettingsScreen>(window);
        return privacy && privacy->loaded() && !privacy->refreshing();
    }, 10000)) << "the privacy page did not open";
    // The page builds its rows again as the account's settings come: the
    // row is looked for anew until it stands still.
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("privacy-posts"), "Приватность постов"));
    PostsPrivacyScreen *posts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        posts = visibleOne<PostsPrivacyScreen>(window);
        return posts && posts->settings() && pageSettled(posts);
    }, 10000)) << "the posts privacy did not open";
    VelminaSwitch *closed = posts->switchFor(QStringLiteral("privateAccount"));
    // No starting value is assumed. The old one is remembered and its opposite asked for: if it
    // was false, the switch and the stored setting must both end as true.
    const bool was = closed->value();
    ASSERT_TRUE(clickWidget(person, closed, "Закрытый профиль"));
    ASSERT_TRUE(processEventsUntil([&] { return closed->value() != was; }));
    person.shoot(QStringLiteral("posts_shell_04_privacy"));
    const QPointer<PostsPrivacyScreen> page(posts);
    ASSERT_TRUE(clickWidget(person, posts->saveButton(), "Сохранить"));
    // The page closing is the sign that the save has ended, so the server is read only after it;
    // an earlier read could still find the old value.
    ASSERT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); }, 10000)) << "the save did not close the page";
    const std::optional<Json> stored = getFromTestServer(QStringLiteral("/__test/posts/settings?userId=") + anna);
    ASSERT_TRUE(stored);
    // Presence and type are tested before get<bool>(), which would throw on a JSON value of
    // another type.
    const Json *value = field((*stored)["settings"], "privateAccount");
    EXPECT_TRUE(value && value->is_boolean() && value->get<bool>() != was) << "the server kept no closed profile";
    // Compared by pointer: the same privacy page as before has to be visible again, not a new one
    // in its place.
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<PrivacySettingsScreen>(window) == privacy; }));
}

} // namespace velmina::testing
