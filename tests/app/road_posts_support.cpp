/*
 * Opens the posts tab with a click and finds cards and uploads for the posts roads. The helpers
 * answer by return value, so callers have to check for null or an empty optional.
 */
#include "app/road_posts_support.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/posts_tab.h"
#include "ui/shell/main_shell.h"

#include <gtest/gtest.h>

namespace velmina::testing {

// `also` is asked only once the tab is active, loaded and not empty; an empty function counts as
// yes. ADD_FAILURE with a return stands in for ASSERT, which needs a void function.
PostsTab *openPostsFeed(PersonAtWindow &person, QWidget &window, const std::function<bool(PostsTab &)> &also)
{
    MainShell *shell = visibleOne<MainShell>(window);
    if (!shell) {
        ADD_FAILURE() << "no shell on the window";
        return nullptr;
    }
    if (!clickWidget(person, tabEntry(*shell, QStringLiteral("Посты")), "the posts entry"))
        return nullptr;
    PostsTab *tab = nullptr;
    const bool shown = processEventsUntil([&] {
        tab = visibleOne<PostsTab>(window);
        return tab && tab->active() && !tab->loading() && !tab->posts().empty() && (!also || also(*tab));
    }, 15000);
    if (!shown) {
        ADD_FAILURE() << "the posts tab showed no feed";
        return nullptr;
    }
    return tab;
}

PostCard *shownPostCard(PostsTab *tab, const QString &postId)
{
    // Only cards the column has built are searched, so null does not prove that the feed lacks the
    // post.
    for (const auto &[index, card] : tab->column()->builtCards())
        if (readText(card->post(), {"id"}) == postId && card->isVisible())
            return card;
    return nullptr;
}

std::optional<QByteArray> postsMediaSeenBy(const QString &userId, const QString &mediaId)
{
    // Without a token nothing is fetched, and the caller gets the same empty result as for a
    // refusal.
    const std::optional<Json> minted = postToTestServer(QStringLiteral("/__test/token"), Json{{"userId", userId.toStdString()}});
    if (!minted || !minted->contains("token"))
        return std::nullopt;
    return storedBytesAt(QStringLiteral("/api/posts/media/") + mediaId,
                         QString::fromStdString(minted->value("token", std::string())));
}

} // namespace velmina::testing
