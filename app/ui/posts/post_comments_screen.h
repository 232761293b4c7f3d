#pragma once

// The comments of one post: pages of them in the card column, the
// focused comment first with a border, and a composer that writes a new
// comment, an answer or an edit with up to three attachments. A page of its
// own ("Комментарии") or the body of the post detail screen (embedded: no
// title bar). At most one page load and one send or upload run at a time;
// likes, deletions and reports have no guard of their own. Every answer is
// dropped once the screen has gone.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QToolButton>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmina {

class PostAction;
class PostsCardColumn;
class TabPullRefresh;
class VelminaPopupMenuButton;

// One comment: its author, age, answered comment, text, media and like.
class PostCommentCard : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // "reply", "edit", "delete", "report" or "like".
        std::function<void(const QString &action, const Json &comment)> onAction{};
        std::function<void(const Json &comment)> onParent{};
        std::function<void(const QString &authorId)> onAuthor{};
        std::function<void(const QString &hashtag)> onHashtag{};
        std::function<void(const QString &handle)> onMention{};
        std::function<void(const Json &media)> onMedia{};
    };
    PostCommentCard(const PostsApi &api, Json comment, Json post, bool focused, Callbacks callbacks,
                    QWidget *parent = nullptr);

    const Json &comment() const { return m_comment; }
    bool focused() const { return m_focused; }
    QStringList menuKeys() const;
    void runMenu(const QString &key);
    VelminaPopupMenuButton *menuButton() const { return m_menu; }
    PostAction *likeButton() const { return m_like; }
    QPushButton *parentBlock() const { return m_parent; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Json m_comment;
    Json m_post;
    bool m_focused;
    Callbacks m_callbacks;
    VelminaPopupMenuButton *m_menu = nullptr;
    PostAction *m_like = nullptr;
    QPushButton *m_parent = nullptr;
};

class PostCommentsScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    static constexpr int kMaxAttachments = 3;
    static constexpr int kMaxLength = 3000;
    static constexpr int kColumnWidth = 680;

    PostCommentsScreen(const PostsApi &api, Json post, std::optional<QString> focusCommentId, bool embedded,
                       PostsDeps deps = {}, QWidget *parent = nullptr);
    ~PostCommentsScreen() override;

    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override;

    const std::vector<Json> &comments() const;
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &focusId() const { return m_focusId; }
    const std::optional<Json> &replyTo() const { return m_replyTo; }
    const std::optional<Json> &editing() const { return m_editing; }
    const std::vector<Json> &attachments() const { return m_attachments; }
    const QString &clientId() const { return m_clientId; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }

    PostsCardColumn *column() const { return m_column; }
    // The cards built now, first to last.
    std::vector<PostCommentCard *> cards() const;
    PostCommentCard *cardOf(const QString &commentId) const;
    QWidget *titleBar() const { return m_bar; }
    QWidget *composerBox() const { return m_composerBox; }
    QPlainTextEdit *textField() const { return m_field; }
    QAbstractButton *sendButton() const { return m_send; }
    QAbstractButton *attachButton() const { return m_attach; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QLabel *modeLine() const { return m_modeLine; }
    // One per attachment, in order; each with its delete control.
    QList<QWidget *> chips() const;
    QPushButton *errorBanner() const { return m_banner; }
    QPushButton *moreButton() const { return m_more; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *spinner() const { return m_spinner; }
    TabPullRefresh *pull() const { return m_pull; }

private:
    QCoro::Task<> loadPage(bool reset);
    QCoro::Task<> send();
    QCoro::Task<> upload();
    QCoro::Task<> runCommentAction(QString action, Json comment);
    void jumpToParent(const Json &comment);
    QWidget *makeCard(const Json &comment, QWidget *parent);
    QWidget *buildComposer();
    QWidget *buildFooter();
    void setList(std::vector<Json> comments);
    void refresh();
    void refreshChips();
    void resetComposer();
    void openMedia(const Json &media);

    PostsApi m_api;
    Json m_post;
    bool m_embedded;
    PostsDeps m_deps;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    std::optional<QString> m_focusId;
    std::optional<Json> m_replyTo;
    std::optional<Json> m_editing;
    std::vector<Json> m_attachments;
    QString m_clientId;
    bool m_loading = false;
    bool m_sending = false;

    QWidget *m_bar = nullptr;
    PostsCardColumn *m_column = nullptr;
    TabPullRefresh *m_pull = nullptr;
    QPushButton *m_banner = nullptr;
    QWidget *m_spinner = nullptr;
    QPushButton *m_more = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_composerBox = nullptr;
    QWidget *m_modeRow = nullptr;
    QLabel *m_modeLine = nullptr;
    QToolButton *m_cancel = nullptr;
    QWidget *m_chipRow = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QToolButton *m_attach = nullptr;
    QToolButton *m_send = nullptr;
    QWidget *m_sendSpinner = nullptr;
};

// The comments of the post as a page of its own, in the client's account
// scope.
void openPostCommentsPage(QWidget *context, const PostsApi &api, const Json &post, const PostsDeps &deps);

} // namespace velmina
