#pragma once

// One post wherever posts are listed: its author, text, photos, files,
// sticker, poll, counters and comment previews, and every action a reader
// takes on it. The card never owns the record: each change goes to its
// owner (`onChanged`), which hands the card the new record. One action runs
// at a time (busy); a reaction shows at once and is put back when the
// service refuses it. While its screen is the one in front and the card is
// seen enough (60 % of the band between the window's top 80 and bottom 70
// pixels, or of itself) for 1.5 s, it records one view.

#include "state/posts/posts_api.h"
#include "ui/posts/posts_deps.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class PostAction;
class PostCardSurface;
class PostCardText;
class PostCardViews;
class VelminaPopupMenuButton;

struct PostCardCallbacks {
    std::function<void(const Json &)> onChanged{};
    std::function<void()> onDeleted{};
    std::function<void()> onEdit{};
};

// Whether a card counts as seen: its visible height inside the band from
// (0, 80) to (W, H − 70) of the window is at least 60 % of the smaller of
// its own height and the band's.
bool postCardSeen(const QRect &cardInWindow, const QSize &window);

// The report dialog and request; a failed request is thrown.
QCoro::Task<> reportPostsContent(QWidget *context, PostsApi api, QString postId,
                                 std::optional<QString> commentId = std::nullopt);
// The posts profile of the person with the handle (without "@").
QCoro::Task<> openPostsProfileByHandle(QWidget *context, PostsApi api, QString handle, PostsDeps deps = {});
// The record's "url", else https://<site>/posts/<slug or id>.
QString postShareLink(const Json &post);
// The share menu: into chats (one message per chosen chat, in order, until
// one fails or the account changes) or the link on the clipboard.
QCoro::Task<> sharePost(QWidget *context, PostsApi api, Json post, PostsDeps deps);

class PostCard : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kImpressionTick = std::chrono::milliseconds(500);
    static constexpr Duration kImpressionAfter = std::chrono::milliseconds(1500);

    PostCard(const PostsApi &api, Json post, PostCardCallbacks callbacks, PostsDeps deps, bool active,
             bool fullText = false, QWidget *parent = nullptr);
    ~PostCard() override;

    // The owner's new record for the same post (or another post: the card
    // is then made anew in place).
    void setPost(Json post);
    void setActive(bool active);
    void setCallbacks(PostCardCallbacks callbacks) { m_callbacks = std::move(callbacks); }
    const Json &post() const { return m_post; }
    bool busy() const { return m_busy; }
    bool viewRecorded() const { return m_viewRecorded; }
    const std::vector<int> &selected() const { return m_selected; }

    // The menu's keys in order, as the menu button builds them.
    QStringList menuKeys() const;
    void runMenu(const QString &key);

    PostAction *likeButton() const { return m_like; }
    PostAction *dislikeButton() const { return m_dislike; }
    PostAction *commentsButton() const { return m_comments; }
    QWidget *shareButton() const { return m_share; }
    VelminaPopupMenuButton *menuButton() const { return m_menu; }
    const std::vector<QCheckBox *> &pollOptions() const { return m_pollOptions; }
    // The count under each answer; none where the service sends no results.
    const std::vector<QLabel *> &pollVotes() const { return m_pollVotes; }
    QPushButton *voteButton() const { return m_vote; }
    QLabel *stickerLabel() const { return m_sticker; }
    // The text, painted on the card; none when the post has none.
    PostCardText *textPart() const { return m_text; }
    // "Показать полностью" / "Свернуть"; none when the text shows whole.
    QPushButton *textToggle() const { return m_textToggle; }

    // At the card's own width once it has one (`postCardHintAtOwnWidth`).
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tintMenu();
    void build();
    void buildBody(QVBoxLayout *column);
    QWidget *buildPoll();
    // The count under each answer the service sent results for.
    void showPollCounts();
    QLayout *buildCounters();
    void refreshDynamic();
    void labelTextToggle();
    void run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> react(int value);
    QCoro::Task<> vote();
    QCoro::Task<> menuAction(QString key);
    void scheduleImpression();
    void onImpressionTick();
    bool pageVisible() const;
    bool resumed() const;
    void changed(const Json &post);

    PostsApi m_api;
    Json m_post;
    PostCardCallbacks m_callbacks;
    PostsDeps m_deps;
    bool m_active;
    bool m_fullText;
    bool m_busy = false;
    bool m_viewRecorded = false;
    std::optional<Duration> m_visibleSince;
    Timer m_impression;
    std::vector<int> m_selected;
    bool m_textExpanded = false;

    QVBoxLayout *m_column = nullptr;
    PostCardSurface *m_content = nullptr;
    QWidget *m_pollBox = nullptr;
    PostCardText *m_text = nullptr;
    QPushButton *m_textToggle = nullptr;
    PostAction *m_like = nullptr;
    PostAction *m_dislike = nullptr;
    PostAction *m_comments = nullptr;
    QWidget *m_share = nullptr;
    PostCardViews *m_views = nullptr;
    VelminaPopupMenuButton *m_menu = nullptr;
    std::vector<QCheckBox *> m_pollOptions;
    std::vector<QLabel *> m_pollVotes;
    // Each answer's rows: its check box, then its count.
    std::vector<QVBoxLayout *> m_pollRows;
    QPushButton *m_vote = nullptr;
    QLabel *m_sticker = nullptr;
};

} // namespace velmina
