#include "ui/posts/posts_pages.h"

#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>
#include <vector>

namespace velmina {

PostsAccountScope::PostsAccountScope(AppState &state, std::optional<QString> accountId, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_accountId(std::move(accountId))
    , m_child(child)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    connect(&state, &AppState::changed, this, [this] {
        // Only a change of the signed-in account matters here.
        if (m_state.currentUserId() != m_shownFor)
            follow();
    });
    follow();
}

// The page inside goes after this body, with the widget's children, and may
// change the state as it goes (a chat page clears the open chat): what that
// tells must not reach this scope, which is no longer whole by then.
PostsAccountScope::~PostsAccountScope() { disconnect(&m_state, nullptr, this, nullptr); }

void PostsAccountScope::follow()
{
    m_shownFor = m_state.currentUserId();
    if (m_accountId && !m_accountId->isEmpty() && m_shownFor == *m_accountId) {
        m_child->show();
        return;
    }
    // Nothing of the old account is drawn under the new one, not even for
    // the frame before the page goes.
    m_child->hide();
    if (m_closing)
        return;
    m_closing = true;
    QTimer::singleShot(0, this, [self = QPointer<PostsAccountScope>(this)] {
        if (!self)
            return;
        Navigator *navigator = Navigator::of(self);
        QWidget *page = navigator ? navigator->routePageOf(self) : nullptr;
        // A route already leaving its navigator is left to go its way.
        if (page && navigator->holdsPageOf(page))
            navigator->remove(page);
    });
}

namespace {

QCoro::Task<std::optional<QVariant>> pushScoped(QWidget *context, AppState &state, std::optional<QString> accountId,
                                                QWidget *page, QString routeName)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        delete page;
        co_return std::nullopt;
    }
    auto pushed = navigator->push(new PostsAccountScope(state, std::move(accountId), page), routeName);
    co_return co_await std::move(pushed);
}

} // namespace

QCoro::Task<std::optional<QVariant>> pushPostsPage(QWidget *context, const PostsApi &client, QWidget *page,
                                                   const QString &routeName)
{
    return pushScoped(context, client.appState(), client.accountId(), page, routeName);
}

QCoro::Task<std::optional<QVariant>> openPostsPage(QWidget *context, AppState &state, QWidget *page,
                                                   const QString &routeName)
{
    const UserPtr &user = state.currentUser();
    return pushScoped(context, state, user ? std::optional(user->id) : std::nullopt, page, routeName);
}

void showPostsSnack(QWidget *context, const QString &text)
{
    if (!context || !context->isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(context))
        host->showSnack(text);
}

void showPostsSnack(QWidget *context, std::exception_ptr error)
{
    showPostsSnack(context, postsErrorText(error));
}

} // namespace velmina
