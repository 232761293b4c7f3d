/*
 * Plays a second start of the program for two site links and checks the page each one opens in the
 * window already running. Each link goes through openAndLeave, which hands it over, waits for the
 * named page, compares its account scope with the signed-in user and leaves by the page's button,
 * so the second link starts with the first page gone.
 */
#include "app/road_posts_links.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "single_instance.h"
#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/posts/post_card.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/placeholder_screen.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The seeded server's first post of Anna's (tests/server/routes/posts.mjs).
const char *const kAnnasFirstPost = "6650a1f0c0ffee00000000f1";

// The posts page of that name shown for the signed-in person, opened from
// the link (a post's page once its card shows); it is left by its way back.
void openAndLeave(PersonAtWindow &person, QWidget &window, AppState &state, const QString &link, const QString &name)
{
    handOverPostsLink(link);
    QWidget *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<QWidget>(window, name);
        const bool shown = page && name == QLatin1String("PostDetailScreen") ? visibleOne<PostCard>(*page) != nullptr : true;
        return page && shown && pageSettled(page);
    }, 15000)) << "the link opened no " << name.toStdString();
    auto *scope = qobject_cast<PostsAccountScope *>(page->parentWidget());
    ASSERT_TRUE(scope) << "the page is not in an account's scope";
    EXPECT_EQ(scope->accountId(), state.currentUserId());
    person.shoot(QStringLiteral("posts_links_") + name);
    // A button named "action" is preferred; only without one does the loop look for a visible
    // button by its translated tooltip, and `!back` keeps the first match.
    QAbstractButton *back = page->findChild<QAbstractButton *>(QStringLiteral("action"));
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
        if (!back && button->isVisible() && button->toolTip() == l10n::tr(QStringLiteral("Назад")))
            back = button;
    ASSERT_TRUE(back && clickWidget(person, back, "the page's way back"));
    // Leaving may delete the page or only hide it. The QPointer turns null on deletion, so the
    // wait does not touch a dead widget.
    const QPointer<QWidget> shown(page);
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the page stayed";
}

} // namespace

// ensure() gets the arguments of a start, the program's name first and the link second; false
// stands for a program that already runs behind the socket.
void handOverPostsLink(const QString &link)
{
    SystemClock clock;
    SingleInstance second(clock, instanceSocketPath());
    EXPECT_FALSE(QCoro::waitFor(second.ensure({"Velmina", link.toStdString()})))
        << "the second start did not find the running program";
}

void postsLinksRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const QString site = QStringLiteral("https://") + siteWebHost();
    openAndLeave(person, window, state, site + QStringLiteral("/?post=") + QString::fromLatin1(kAnnasFirstPost),
                 QStringLiteral("PostDetailScreen"));
    // An ASSERT inside openAndLeave returns from that helper alone, so the road has to look for
    // the failure itself before the next link.
    if (::testing::Test::HasFatalFailure())
        return;
    openAndLeave(person, window, state, site + QStringLiteral("/?posts=notifications"), QStringLiteral("PostsActivityScreen"));
}

} // namespace velmina::testing
