/*
 * Decides whether a publication may go ahead by asking in steps and stopping at the first answer
 * that settles it: the config, the legal state after the publication terms, the quick sheet, the
 * full legal screen when chosen, and the legal state once more.
 */
#include "ui/posts/posts_consent.h"

#include "services/posts/posts_legal.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_legal_screen.h"
#include "ui/posts/posts_quick_consent.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace velmina {

namespace {

PostsPath consentConfigPath() { return PostsPath{{QStringLiteral("config")}, {}}; }

} // namespace

QCoro::Task<bool> ensurePostsConsent(PostsDeps deps, QWidget *host, PostsApi api, QString category)
{
    QPointer<QWidget> shown(host);
    const Json config = co_await api.request("GET", consentConfigPath());
    if (!readFlag(config, {"legalRequired"}))
        co_return true;
    Json state = co_await api.request("GET", postsLegalPath(QStringLiteral("state")));
    // This step takes the state and gives one back, so the category is judged on the returned
    // state and not on the one first loaded.
    state = co_await ensurePostsPublicationTerms(postsJsonRequest(api), std::move(state));
    if (postsLegalAllows(state, category))
        co_return true;
    if (!shown)
        co_return false;
    const PostsQuickConsentResult choice = co_await showPostsQuickConsent(shown, api, category);
    if (choice == PostsQuickConsentResult::cancelled || !shown)
        co_return false;
    if (choice == PostsQuickConsentResult::details) {
        co_await openPostsLegalScreen(shown, api, deps.launcher, category);
        if (!shown)
            co_return false;
    }
    // The choice made in the sheet or on the screen is not taken as consent by itself; the
    // service's fresh state decides.
    const Json reloaded = co_await api.request("GET", postsLegalPath(QStringLiteral("state")));
    co_return postsLegalAllows(reloaded, category);
}

} // namespace velmina
