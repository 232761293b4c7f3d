/*
 * Loads one post by reference and shows it in a body widget that is replaced whole instead of
 * being switched in place. follow() ties the client to the signed-in account, startLoad() raises
 * the generation and starts load(), and rebuild() turns m_client, m_pending, m_error, m_post and
 * m_commentId into a spinner, a failure, the comments or a card. load() and edit() run detached,
 * so after each wait they check that the screen still exists and, before storing a post, that the
 * generation is still the one they began with.
 */
#include "ui/posts/post_detail_screen.h"

#include "l10n/tr.h"
#include "services/posts/post_record.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_comments_screen.h"
#include "ui/posts/posts_captcha_dialog.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Cuts the first occurrence of the prefix wherever it stands and keeps what precedes it: "Error:
// Bad state: closed" becomes "Error: closed".
QString withoutBadState(QString text)
{
    const QString prefix = QStringLiteral("Bad state: ");
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0)
        text.remove(at, prefix.size());
    return text;
}

} // namespace

PostsPath postDetailPath(const QString &reference)
{
    PostsPath path;
    // mid(5) drops the five characters of "slug:", so "slug:my-post" gives the segments resolve
    // and my-post, while "abc" gives abc alone.
    if (reference.startsWith(QLatin1String("slug:")))
        path.segments << QStringLiteral("resolve") << reference.mid(5);
    else
        path.segments << reference;
    return path;
}

PostDetailScreen::PostDetailScreen(AppState &state, QString reference, std::optional<QString> commentId,
                                   PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_reference(std::move(reference))
    , m_commentId(std::move(commentId))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostDetailScreen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_slot = new QVBoxLayout(content);
    m_slot->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(makeSecondaryScreenAppBar(title(), {}, makePageBackButton(this), this), content));
    connect(&m_state, &AppState::changed, this, [this] { follow(); });
    // follow() builds nothing when nobody is signed in, so the first body, a spinner, has to come
    // from here.
    rebuild();
    follow();
}

QString PostDetailScreen::title() const
{
    return m_commentId ? l10n::tr(QStringLiteral("Комментарии")) : l10n::tr(QStringLiteral("Публикация"));
}

PostCard *PostDetailScreen::card() const
{
    // Searched for in the current body at each call, because a kept pointer would dangle once
    // rebuild() drops the card. Null while another state is shown.
    return m_body ? m_body->findChild<PostCard *>() : nullptr;
}

PostCommentsScreen *PostDetailScreen::comments() const
{
    return m_body ? m_body->findChild<PostCommentsScreen *>() : nullptr;
}

QPushButton *PostDetailScreen::retryButton() const
{
    return m_body ? m_body->findChild<QPushButton *>(QStringLiteral("post-detail-retry")) : nullptr;
}

void PostDetailScreen::follow()
{
    const QString id = m_state.currentUserId();
    const bool signedIn = !id.isEmpty();
    // Runs on each AppState change, so it must stop here while the account is the same; otherwise
    // the post would reload every time. Signing out with a client present goes past this test and
    // gets a new client too.
    if ((m_client && m_client->accountId().value_or(QString()) == id) || (!m_client && !signedIn))
        return;
    // The client is copied into coroutines that can outlast the screen, so its captcha callback
    // holds a guarded pointer and not a bare this.
    QPointer<QWidget> context(this);
    m_client.emplace(m_state, [context, state = &m_state] { return showPostsCaptchaDialog(context, *state); });
    m_post.reset();
    startLoad();
}

void PostDetailScreen::startLoad()
{
    m_pending = true;
    m_error.reset();
    rebuild();
    // The raised number makes a load still in flight stale: with load 1 waiting, a change of
    // account starts load 2, and the answer to 1 is dropped when it comes.
    spawnDetached(load(++m_generation));
}

QCoro::Task<> PostDetailScreen::load(int generation)
{
    QPointer<PostDetailScreen> self(this);
    // A copy in the coroutine's frame, since follow() may replace m_client while the request
    // waits.
    const PostsApi client = *m_client;
    const auto current = [&] { return self && self->m_generation == generation; };
    std::exception_ptr failure;
    try {
        const Json answer = co_await client.request("GET", postDetailPath(m_reference));
        if (!current())
            co_return;
        const Json *post = field(answer, "post");
        m_post = postsMap(post ? *post : Json());
    } catch (...) {
        // Kept until after the check below, so that a late error from a dropped load can't
        // overwrite the state of the newer one.
        failure = std::current_exception();
    }
    if (!current())
        co_return;
    if (failure)
        m_error = withoutBadState(postsErrorText(failure));
    m_pending = false;
    rebuild();
}

void PostDetailScreen::rebuild()
{
    // The old body may hold the very button whose click led here, so it is hidden now and deleted
    // only once control is back in the event loop.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("post-detail-body"));
    m_body->setProperty("account", m_client ? m_client->accountId().value_or(QString()) : QString());
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    // The order of the tests matters: loading wins over a post left from before, and an error wins
    // over a post. A missing client counts as loading, so a signed-out screen keeps the spinner.
    if (!m_client || m_pending) {
        auto *ring = new VelminaSpinner(32, 2.5);
        ring->setObjectName(QStringLiteral("post-detail-loading"));
        column->addWidget(centredPostsBox(ring));
    } else if (m_error || !m_post) {
        auto *failed = new QWidget;
        auto *lines = new QVBoxLayout(failed);
        QLabel *text = bodyTextLabel(m_error.value_or(QString()), 15, 400, false, true);
        text->setObjectName(QStringLiteral("post-detail-error"));
        text->setAlignment(Qt::AlignHCenter);
        lines->addWidget(text);
        QPushButton *retry = makePostsTextButton(l10n::tr(QStringLiteral("Повторить")), [this] { startLoad(); });
        retry->setObjectName(QStringLiteral("post-detail-retry"));
        lines->addWidget(retry, 0, Qt::AlignHCenter);
        column->addWidget(centredPostsBox(failed));
    } else if (m_commentId) {
        column->addWidget(new PostCommentsScreen(*m_client, *m_post, m_commentId, true, m_deps));
    } else {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->viewport()->setAutoFillBackground(false);
        auto *inner = new QWidget;
        inner->setAutoFillBackground(false);
        auto *around = new QVBoxLayout(inner);
        around->setContentsMargins(16, 16, 16, 16);
        auto *card = new PostCard(*m_client, *m_post, {}, m_deps, true, true);
        QPointer<PostCard> shown(card);
        // A change updates the record and this same card. A rebuild here would lose the scroll
        // position and replace the card that is making the call.
        card->setCallbacks({.onChanged =
                                [this, shown](const Json &post) {
                                    m_post = post;
                                    if (shown)
                                        shown->setPost(post);
                                },
                            .onDeleted =
                                [this] {
                                    // After the card's own turn: it is the one calling.
                                    QTimer::singleShot(0, this, [this] { Navigator::popPageOf(this); });
                                },
                            .onEdit = [this] { spawnDetached(edit()); }});
        around->addWidget(centredColumnHolder(card, kPostsColumnWidth));
        around->addStretch(1);
        scroll->setWidget(inner);
        column->addWidget(scroll);
    }
    m_slot->addWidget(m_body);
    // A widget added to a shown layout shows only on the next turn: until
    // then the page is blank and the card's controls take no click (its
    // menu would not open for a person quick after the load).
    m_body->show();
}

// Takes client, post and generation before the first wait. The saved post is stored only if no
// load has started since, so a result from one account's editor can't land under another's.
// Closing the editor without saving leaves the card as it was.
QCoro::Task<> PostDetailScreen::edit()
{
    if (!m_client || !m_post)
        co_return;
    QPointer<PostDetailScreen> self(this);
    const PostsApi client = *m_client;
    const Json post = *m_post;
    const int generation = m_generation;
    std::exception_ptr failure;
    try {
        std::vector<Json> categories = co_await client.categories();
        if (!self)
            co_return;
        // Made in a statement of its own: g++ 12 destroys the copied
        // arguments of an awaited call twice.
        auto editing = openPostEditorPage(this, client, m_deps, std::move(categories), post);
        const std::optional<Json> saved = co_await std::move(editing);
        if (!self || !saved || self->m_generation != generation)
            co_return;
        m_post = *saved;
        rebuild();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->isVisible())
        showPostsSnack(this, withoutBadState(postsErrorText(failure)));
}

} // namespace velmina
