/*
 * Works out a page request for the feed, reads the cursor for the page after it, merges a page
 * into the posts held and lists the ids to subscribe to. A cursor read from one answer goes into
 * the next request. Nothing is stored here, so the caller owns the list of posts.
 */
#include "services/posts/posts_feed.h"

#include <QtCore/QSet>
#include <algorithm>

namespace velmina {

PostsPath postsFeedPath(const PostsFeedChoice &choice, const std::optional<QString> &cursor)
{
    PostsPath path;
    path.query.append({QStringLiteral("mode"), choice.mode});
    path.query.append({QStringLiteral("limit"), QString::number(kPostsFeedPageSize)});
    if (!choice.category.isEmpty())
        path.query.append({QStringLiteral("category"), choice.category});
    if (choice.author)
        path.query.append({QStringLiteral("author"), *choice.author});
    if (cursor)
        path.query.append({QStringLiteral("cursor"), *cursor});
    return path;
}

std::optional<QString> postsFeedNextCursor(const Json &answer)
{
    const Json *cursor = field(answer, "nextCursor");
    if (!cursor || cursor->is_null())
        return std::nullopt;
    const QString text = textForm(*cursor);
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void appendPostsFeedPage(std::vector<Json> &posts, const std::vector<Json> &items)
{
    // Filled once and not extended while appending, which is why equal ids inside one page both
    // get through.
    QSet<QString> held;
    for (const Json &post : posts)
        held.insert(idToString(field(post, "id")));
    for (const Json &item : items)
        if (!held.contains(idToString(field(item, "id"))))
            posts.push_back(item);
}

QStringList postsFeedSubscription(const std::vector<Json> &posts)
{
    QStringList ids;
    // Clamped to the list's size: 5 posts give 5 ids, and the reverse iterator stops at the front
    // instead of running past it.
    const auto count = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(posts.size()), kPostsFeedSubscribed);
    for (auto it = posts.rbegin(); it != posts.rbegin() + count; ++it)
        ids << idToString(field(*it, "id"));
    return ids;
}

} // namespace velmina
