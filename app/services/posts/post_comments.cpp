/*
 * Reads single fields out of a comment's JSON, builds the request paths for comments, and keeps a
 * list of comments in order. The list functions recognise a comment by the text commentId gives,
 * so two records with the same id count as one comment however much their other fields differ.
 * takeCommentsPage, putCommentFirst and replaceComment change the caller's list in place, while
 * focusedFirst works on its own copy of a page and returns it.
 */
#include "services/posts/post_comments.h"

#include <QtCore/QSet>
#include <algorithm>

namespace velmina {

QString commentId(const Json &comment)
{
    const Json *id = field(comment, "id");
    return id ? idToString(id) : QString();
}

Json commentAuthor(const Json &comment)
{
    const Json *author = readObject(comment, {"author"});
    return author ? *author : Json::object();
}

bool commentLiked(const Json &comment)
{
    const std::optional<double> reaction = readNumber(comment, {"reaction"});
    return reaction && *reaction == 1;
}

std::optional<QString> commentParentId(const Json &comment)
{
    const Json *parent = field(comment, "parentId");
    if (!parent)
        return std::nullopt;
    return idToString(parent);
}

std::optional<Json> commentParentInfo(const Json &comment)
{
    const Json *info = readObject(comment, {"parentInfo"});
    if (!info)
        return std::nullopt;
    return *info;
}

QStringList postCommentMenuKeys(const Json &comment, const Json &post)
{
    const bool own = readFlag(comment, {"owned"});
    QStringList keys{QStringLiteral("reply")};
    if (own)
        keys << QStringLiteral("edit");
    // Someone else's comment under one's own post ends up with "reply", "delete" and "report".
    if (own || readFlag(post, {"owned"}))
        keys << QStringLiteral("delete");
    if (!own)
        keys << QStringLiteral("report");
    return keys;
}

PostsPath postCommentsPath(const QString &postId, const std::optional<QString> &cursor)
{
    PostsPath path;
    path.segments << postId << QStringLiteral("comments");
    if (cursor)
        path.query.append({QStringLiteral("cursor"), *cursor});
    return path;
}

PostsPath commentPath(const QString &id, const QString &then)
{
    PostsPath path;
    path.segments << QStringLiteral("comments") << id;
    if (!then.isEmpty())
        path.segments << then;
    return path;
}

std::vector<Json> focusedFirst(std::vector<Json> page, const QString &focusId, const std::optional<Json> &fetched,
                               const QString &postId)
{
    const auto own = std::find_if(page.begin(), page.end(), [&](const Json &c) { return commentId(c) == focusId; });
    if (own != page.end()) {
        // Moves the focused comment to the front and keeps the others in order: with C focused, A
        // B C D becomes C A B D.
        std::rotate(page.begin(), own, own + 1);
        return page;
    }
    if (fetched && idToString(field(*fetched, "postId")) == postId && commentId(*fetched) == focusId)
        page.insert(page.begin(), *fetched);
    return page;
}

void takeCommentsPage(std::vector<Json> &listed, std::vector<Json> page, bool reset)
{
    if (reset)
        listed.clear();
    // The set starts from what is still listed, so a listed copy wins over the page's copy, and
    // growing it in the loop also drops repeats within the page. Comments without an id share the
    // empty text, so at most one of them is added.
    QSet<QString> seen;
    for (const Json &comment : listed)
        seen.insert(commentId(comment));
    for (Json &comment : page) {
        const QString id = commentId(comment);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        listed.push_back(std::move(comment));
    }
}

void putCommentFirst(std::vector<Json> &listed, const Json &comment)
{
    const QString id = commentId(comment);
    // Erased before the insert, so the new record itself is not caught by the match.
    std::erase_if(listed, [&](const Json &c) { return commentId(c) == id; });
    listed.insert(listed.begin(), comment);
}

void replaceComment(std::vector<Json> &listed, const Json &comment)
{
    const QString id = commentId(comment);
    for (Json &one : listed)
        if (commentId(one) == id) {
            one = comment;
            return;
        }
}

} // namespace velmina
