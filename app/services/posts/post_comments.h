#pragma once

// The comment record of the posts service and the rules of a comments
// list: which comments a page adds, where the focused comment stands, what
// a comment's menu offers. The records stay the service's maps.

#include "services/posts/posts_values.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace velmina {

QString commentId(const Json &comment);
// The comment's author, an empty map when it has none.
Json commentAuthor(const Json &comment);
bool commentLiked(const Json &comment);
// Present when the comment answers another ("parentId").
std::optional<QString> commentParentId(const Json &comment);
// The answered comment's summary; none once it is no longer available.
std::optional<Json> commentParentInfo(const Json &comment);

// "reply", then "edit" for one's own comment, "delete" for one's own comment
// or any comment under one's own post, "report" for someone else's.
QStringList postCommentMenuKeys(const Json &comment, const Json &post);

// "/<post>/comments", with "cursor" as a query item when given.
PostsPath postCommentsPath(const QString &postId, const std::optional<QString> &cursor = std::nullopt);
// "/comments/<id>", then the further segments.
PostsPath commentPath(const QString &id, const QString &then = {});

// The focused comment first: the page's own copy when it has one, else the
// comment fetched alone when it belongs to this post, else the page as it
// came.
std::vector<Json> focusedFirst(std::vector<Json> page, const QString &focusId, const std::optional<Json> &fetched,
                               const QString &postId);

// A first page is the list whole (a pull, a deletion or a jump to a parent
// must not empty it); a next page adds only the comments not listed yet, in
// its order.
void takeCommentsPage(std::vector<Json> &listed, std::vector<Json> page, bool reset);

// The comment put first, every older copy of it gone.
void putCommentFirst(std::vector<Json> &listed, const Json &comment);
// The listed comment with the same id takes the record, in its place;
// nothing when it is no longer listed.
void replaceComment(std::vector<Json> &listed, const Json &comment);

} // namespace velmina
