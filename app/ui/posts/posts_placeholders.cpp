#include "ui/posts/posts_placeholders.h"

#include "l10n/tr.h"
#include "state/posts/posts_api.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/placeholder_screen.h"
#include "utils/async.h"

namespace velmina {

namespace {

void openPlaceholder(QWidget *context, const PostsApi &api, const QString &name, const QString &title,
                     const QString &route)
{
    auto *page = new PlaceholderScreen({.name = name, .title = title, .withBack = true});
    spawnDetached(withoutResult(pushPostsPage(context, api, page, route)));
}

} // namespace

void openPostsProfilePage(QWidget *context, const PostsApi &api, const QString &profileId)
{
    openPlaceholder(context, api, QStringLiteral("PostsProfileScreen"), l10n::tr(QStringLiteral("Профиль")),
                    QStringLiteral("posts/profile/") + profileId);
}

void openPostCommentsPage(QWidget *context, const PostsApi &api, const QString &postId)
{
    openPlaceholder(context, api, QStringLiteral("PostCommentsScreen"), l10n::tr(QStringLiteral("Комментарии")),
                    QStringLiteral("posts/comments/") + postId);
}

void openPostsSearchPage(QWidget *context, const PostsApi &api, const QString &query)
{
    openPlaceholder(context, api, QStringLiteral("PostsSearchScreen"), l10n::tr(QStringLiteral("Поиск")),
                    QStringLiteral("posts/search/") + query);
}

} // namespace velmina
