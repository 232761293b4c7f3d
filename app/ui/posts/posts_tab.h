#pragma once

// One feed of posts as a column of post cards, kept current: the chosen
// feed is asked for a page at a time, the next page as the person nears the
// end, the whole feed again on a pull, F5, "Есть обновления" or
// "Повторить". Only the feed the person sees (active) loads on its own,
// pages on scrolling, hears the service's changes and tells the service
// every 60 s which posts it shows. The tab makes its own client for the
// account signed in and a new one, with nothing kept, when another account
// is; an answer lands only while its load is the newest of the tab and the
// client is the one that asked.

#include "services/posts/posts_feed.h"
#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/posts/posts_recommendation_notice.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace velmina {

class AppState;
class PostsCardColumn;
class TabPullRefresh;

struct PostsTabOptions {
    bool active = true;
    // The favourites feed.
    bool bookmarks = false;
    // Inside a shell that gives it its bar: no app bar of its own.
    bool embedded = false;
    // The feed to start with; none: "bookmarks" for the favourites, "author"
    // with an author, else "for-you".
    std::optional<QString> mode;
    // Only this author's posts (the person's own).
    std::optional<QString> authorId;
};

class PostsTab : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    static constexpr Duration kSubscribeEvery = std::chrono::seconds(60);
    static constexpr int kColumnWidth = 680;
    static constexpr int kSideMargin = 10;
    // Paging starts this far before the end of the list.
    static constexpr int kNearEnd = 700;

    PostsTab(AppState &state, PostsTabOptions options, PostsDeps deps = {}, QWidget *parent = nullptr);
    ~PostsTab() override;

    void setActive(bool active);
    bool active() const { return m_options.active; }

    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override { load(true); }

    const PostsFeedChoice &choice() const { return m_choice; }
    const std::vector<Json> &posts() const;
    const std::vector<Json> &categories() const { return m_categories; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool updatesPending() const { return m_updates; }
    const std::optional<PostsApi> &client() const { return m_client; }
    PostsCardColumn *column() const { return m_column; }
    // The feeds' chips, then the topics', in order.
    const QList<QPushButton *> &chips() const { return m_chips; }
    QPushButton *chip(const QString &label) const;
    QWidget *newPostRow() const { return m_newPost; }
    PostsRecommendationNotice *notice() const { return m_notice; }
    bool subscriptionTimerRuns() const { return m_timer && m_timer->isActive(); }
    TabPullRefresh *pull() const { return m_pull; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildHeader();
    QWidget *buildFooter();
    void follow();
    void refresh();
    void rebuildChips();
    void choose(const QString &mode, const QString &category);
    void load(bool reset);
    QCoro::Task<> loadPage(bool reset);
    void bind();
    void unbind();
    void subscribe();
    void changed(const Json &payload);
    void nearEnd();
    void openEditor(std::optional<Json> post);
    void openFeedPage(PostsTabOptions options, const QString &route);

    AppState &m_state;
    PostsTabOptions m_options;
    PostsDeps m_deps;
    std::optional<PostsApi> m_client;
    PostsFeedChoice m_choice;
    std::vector<Json> m_categories;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_updates = false;
    int m_generation = 0;
    bool m_bound = false;
    Timer m_timer;

    PostsCardColumn *m_column = nullptr;
    TabPullRefresh *m_pull = nullptr;
    QWidget *m_chipRow = nullptr;
    QWidget *m_chipStrip = nullptr;
    QList<QPushButton *> m_chips;
    QPointer<PostsRecommendationNotice> m_notice;
    QWidget *m_noticeSlot = nullptr;
    QWidget *m_newPost = nullptr;
    QAbstractButton *m_updatesButton = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_more = nullptr;
};

} // namespace velmina
