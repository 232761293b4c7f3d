#pragma once

// One post opened by reference from outside the feeds (a link, a notice):
// the post alone as a full card, or, with a comment named, the post's
// comments with that comment in focus. The screen makes its own client for
// whoever is signed in and, when another account is, a new one and a fresh
// load under a body of that account; the card's changes and the editor's
// result replace the shown record without a reload.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "utils/json.h"

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class PostCard;
class PostCommentsScreen;

// "slug:<slug>": GET /resolve/<slug>; anything else, a post's id: GET /<id>;
// each one path segment.
PostsPath postDetailPath(const QString &reference);

class PostDetailScreen : public NavigatorPage {
    Q_OBJECT
public:
    PostDetailScreen(AppState &state, QString reference, std::optional<QString> commentId = std::nullopt,
                     PostsDeps deps = {}, QWidget *parent = nullptr);

    const QString &reference() const { return m_reference; }
    const std::optional<PostsApi> &client() const { return m_client; }
    const std::optional<Json> &post() const { return m_post; }
    bool pending() const { return m_pending; }
    const std::optional<QString> &error() const { return m_error; }
    // The body of the account shown now: the ring, the failure, the card or
    // the comments.
    QWidget *body() const { return m_body; }
    PostCard *card() const;
    PostCommentsScreen *comments() const;
    QPushButton *retryButton() const;
    QString title() const;

private:
    void follow();
    void startLoad();
    QCoro::Task<> load(int generation);
    QCoro::Task<> edit();
    void rebuild();

    AppState &m_state;
    QString m_reference;
    std::optional<QString> m_commentId;
    PostsDeps m_deps;
    std::optional<PostsApi> m_client;
    std::optional<Json> m_post;
    std::optional<QString> m_error;
    bool m_pending = false;
    int m_generation = 0;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace velmina
