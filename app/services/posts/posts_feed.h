#pragma once

// The feed's rules that need no view: which request a feed page is, how a
// page joins the posts already held, and which posts the feed subscribes
// to. The tab itself keeps the state and the waits.

#include "services/posts/posts_values.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace velmina {

struct PostsFeedChoice {
    QString mode = QStringLiteral("for-you");
    // A topic's "_id"; empty for none.
    QString category;
    // Own posts: the user's id, sent whatever the mode.
    std::optional<QString> author;
};

inline constexpr int kPostsFeedPageSize = 12;
inline constexpr int kPostsFeedSubscribed = 60;

// GET "/" with "mode", "limit", "category", "author" and "cursor" in that
// order, each only when it has a value.
PostsPath postsFeedPath(const PostsFeedChoice &choice, const std::optional<QString> &cursor);

// The answer's "nextCursor": a text, or absent at the end (null, empty or
// missing).
std::optional<QString> postsFeedNextCursor(const Json &answer);

// Appends the page's items whose "id" the feed did not hold before this
// page, in the page's order: a post repeated from an earlier page is
// skipped, equal ids within the page itself are kept as the service sent
// them.
void appendPostsFeedPage(std::vector<Json> &posts, const std::vector<Json> &items);

// The ids of the last 60 posts, the last post first.
QStringList postsFeedSubscription(const std::vector<Json> &posts);

} // namespace velmina
