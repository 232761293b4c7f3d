#pragma once

// What happened around the person in the posts section, 24 notices a page,
// newest first, under a header for each local date: unread ones tinted, a
// filter by kind, a notice marked read when opened (its post, else its
// person), follow requests answered in place, all marked read at once. A
// page of its own ("События") or, inside the social shell, the list alone,
// which reports the unread count after every load. One load at a time.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QTimeZone>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velmina {

class TabPullRefresh;

struct PostsActivityOptions {
    bool embedded = false;
    std::function<void(int)> onUnreadCountChanged{};
    // The zone the notices are grouped by dates in.
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// One notice's tile, tinted while it is unread.
class PostsActivityTile : public QWidget {
    Q_OBJECT
public:
    PostsActivityTile(AppState &state, const Json &item, QWidget *parent = nullptr);
    bool unread() const { return m_unread; }
    const QString &noticeId() const { return m_id; }
    // Read: the tint goes, nothing else is built again.
    void markRead();

Q_SIGNALS:
    void opened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_id;
    bool m_unread;
};

class PostsActivityScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 680;

    PostsActivityScreen(const PostsApi &api, PostsActivityOptions options = {}, PostsDeps deps = {},
                        QWidget *parent = nullptr);

    bool isRefreshing() const override { return m_loading; }
    // A page of the server's answer shown: in place of the list (`reset`)
    // or below it.
    void takePage(const Json &answer, bool reset);
    void startRefresh() override;

    const std::vector<Json> &items() const { return m_items; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &filter() const { return m_filter; }
    bool loading() const { return m_loading; }
    int unreadCount() const { return m_unreadCount; }

    QLabel *summary() const { return m_summary; }
    QPushButton *readAllButton() const { return m_readAll; }
    const QList<QPushButton *> &chips() const { return m_chips; }
    QPushButton *errorButton() const { return m_errorButton; }
    QPushButton *moreButton() const { return m_more; }
    QLabel *emptyLabel() const { return m_empty; }
    QWidget *spinner() const { return m_spinner; }
    // The date headers' texts and the tiles, in order.
    QStringList headers() const;
    QList<PostsActivityTile *> tiles() const;
    QScrollArea *list() const { return m_scroll; }
    TabPullRefresh *pull() const { return m_pull; }

private:
    QCoro::Task<> load(bool reset);
    QCoro::Task<> openItem(Json item);
    QCoro::Task<> respondToFollowRequest(Json item, bool accept);
    QCoro::Task<> markAllRead();
    void choose(const QString &filter);
    // Tiles for the items from `from` on, below those already shown; a
    // page more costs its own tiles only.
    void appendTiles(std::size_t from);
    void clearTiles();
    void refresh();

    PostsApi m_api;
    PostsActivityOptions m_options;
    PostsDeps m_deps;
    std::vector<Json> m_items;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    QString m_filter;
    bool m_loading = false;
    int m_unreadCount = 0;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_itemsColumn = nullptr;
    QWidget *m_itemsBox = nullptr;
    TabPullRefresh *m_pull = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_readAll = nullptr;
    QList<QPushButton *> m_chips;
    QPushButton *m_errorButton = nullptr;
    QPushButton *m_more = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace velmina
