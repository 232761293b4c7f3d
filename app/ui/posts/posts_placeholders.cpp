/*
 * Builds each page of the posts section, gives it a route name and hands both to the navigator.
 * The void functions detach the push and drop whatever the page returns. The two that return a
 * task let the caller wait until the page has closed, and the editor's task also carries back a
 * post.
 */
#include "ui/posts/posts_placeholders.h"

#include "l10n/tr.h"
#include "services/posts/post_record.h"
#include "state/posts/posts_api.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/posts_drafts_screen.h"
#include "ui/posts/posts_legal_screen.h"
#include "ui/posts/posts_media_library_screen.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_privacy_screen.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/posts/posts_search_screen.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QVBoxLayout>

namespace velmina {

void openPostsProfilePage(QWidget *context, const PostsApi &api, const QString &profileId, PostsDeps deps)
{
    spawnDetached(withoutResult(pushPostsPage(context, api, new PostsProfileScreen(api, profileId, false, true, std::move(deps)),
                                              QStringLiteral("posts/profile/") + profileId)));
}

void openPostsSearchPage(QWidget *context, const PostsApi &api, const QString &query, PostsDeps deps)
{
    // The search screen is wrapped in a page of its own with an app bar, while the other screens
    // opened here are handed to the push as they are. The back button gets the page, so the page
    // must exist before the bar is made.
    auto *page = new NavigatorPage;
    page->setObjectName(QStringLiteral("PostsSearchPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Поиск")), {}, makePageBackButton(page), page),
        new PostsSearchScreen(api, query, true, std::move(deps))));
    spawnDetached(withoutResult(pushPostsPage(context, api, page, QStringLiteral("posts/search/") + query)));
}

QCoro::Task<std::optional<Json>> openPostEditorPage(QWidget *context, PostsApi api, PostsDeps deps,
                                                    std::vector<Json> categories, std::optional<Json> post)
{
    // Worked out before the push, because the call below moves the post into the editor. A post
    // with id 7 gives "posts/edit/7", none gives "posts/new".
    const QString route = post ? QStringLiteral("posts/edit/") + postId(*post) : QStringLiteral("posts/new");
    auto pushed = pushPostsPage(context, api, new PostEditorScreen(api, std::move(deps), std::move(categories), std::move(post)),
                                route);
    const std::optional<QVariant> result = co_await std::move(pushed);
    // A page closed without a result, or with one that is not a byte array, counts as left without
    // publishing. Otherwise the bytes are the post as JSON text.
    if (!result || result->typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return parseJson(result->toByteArray());
}

QCoro::Task<> openPostsPrivacyPage(QWidget *context, const PostsApi &api)
{
    // Handed back rather than detached: the profile page waits on this task to reload itself once
    // the privacy page has closed.
    return withoutResult(pushPostsPage(context, api, new PostsPrivacyScreen(api), QStringLiteral("posts/privacy")));
}

void openPostsDraftsPage(QWidget *context, const PostsApi &api, PostsDeps deps)
{
    spawnDetached(withoutResult(pushPostsPage(context, api, new PostsDraftsScreen(api, std::move(deps)), QStringLiteral("posts/drafts"))));
}

void openPostsMediaLibraryPage(QWidget *context, const PostsApi &api)
{
    spawnDetached(withoutResult(pushPostsPage(context, api, new PostsMediaLibraryScreen(api), QStringLiteral("posts/media-library"))));
}

void openPostsLegalPage(QWidget *context, AppState &state)
{
    spawnDetached(withoutResult(openPostsPage(context, state, new PostsLegalScreen(PostsApi(state), std::nullopt),
                                              QStringLiteral("posts/legal"))));
}

} // namespace velmina
