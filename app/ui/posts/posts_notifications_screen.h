#pragma once

// The posts service's notices, the moderation decisions on the person's
// content (each open to one appeal) and the follow requests waiting for
// their answer, on one page. The three lists load side by side and show
// together, or not at all when any fails; only the last load started lands.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace velmina {

// The entries of the three answers, each a copy of its record with "kind"
// set: every notice, every decision, then the follow requests addressed to
// `accountId` that still wait.
std::vector<Json> postsNotificationEntries(const Json &notices, const Json &decisions, const Json &follows,
                                           const QString &accountId);

class PostsNotificationsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit PostsNotificationsScreen(const PostsApi &api, QWidget *parent = nullptr);

    // None while the first load runs.
    const std::optional<std::vector<Json>> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }
    QWidget *body() const { return m_body; }

private:
    void startLoad();
    QCoro::Task<> loadEntries(int generation);
    QCoro::Task<> respondToFollow(Json entry, bool accept);
    QCoro::Task<> appealDecision(Json entry);
    void rebuild();

    PostsApi m_api;
    std::optional<std::vector<Json>> m_entries;
    std::optional<QString> m_error;
    int m_generation = 0;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_body = nullptr;
};

// The page, pushed in the client's account scope.
void openPostsNotificationsPage(QWidget *context, const PostsApi &api);

} // namespace velmina
