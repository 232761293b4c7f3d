/*
 * Turns a posts reference into a route name, then builds the matching screen and wraps it in a
 * PostsAccountScope for the account read at that moment. The route name picks the branch, so a new
 * kind of reference needs a case in both functions. `deps` is moved into the screen that is made,
 * which works because a call runs just one branch.
 */
#include "ui/posts/posts_link_pages.h"

#include "state/app_state.h"
#include "state/posts/posts_api.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/posts/posts_captcha_dialog.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_profile_screen.h"

#include <QtCore/QPointer>

namespace velmina {

QString postsLinkRouteName(const QString &reference)
{
    if (reference.startsWith(QLatin1String("profile:")))
        return QStringLiteral("PostsProfileScreen");
    if (reference == QLatin1String("notifications"))
        return QStringLiteral("PostsActivityScreen");
    // Whatever matched neither case lands here, so "notifications/1" is opened as a post.
    return QStringLiteral("PostDetailScreen");
}

QWidget *buildPostsLinkPage(AppState &state, QWidget *window, const QString &reference, PostsDeps deps)
{
    const QString name = postsLinkRouteName(reference);
    if (name == QLatin1String("PostDetailScreen")) {
        // The screen makes its own client, for whoever is signed in.
        auto *detail = new PostDetailScreen(state, reference, std::nullopt, std::move(deps));
        detail->setProperty("reference", reference);
        return new PostsAccountScope(state, PostsApi(state).accountId(), detail);
    }
    PostsApi::CaptchaStep captcha;
    // The QPointer turns null if the window goes before a captcha is asked for; `state` is held by
    // reference and must outlive the callback.
    if (name == QLatin1String("PostsActivityScreen"))
        captcha = [&state, root = QPointer<QWidget>(window)] { return showPostsCaptchaDialog(root, state); };
    PostsApi client(state, std::move(captcha));
    const std::optional<QString> account = client.accountId();
    if (name == QLatin1String("PostsActivityScreen"))
        return new PostsAccountScope(state, account, new PostsActivityScreen(client, {}, std::move(deps)));
    // The prefix is 8 characters long, so "profile:abc" gives the screen "abc".
    auto *profile = new PostsProfileScreen(client, reference.mid(int(qstrlen("profile:"))), false, true, std::move(deps));
    profile->setProperty("reference", reference);
    return new PostsAccountScope(state, account, profile);
}

} // namespace velmina
