#pragma once

// The post record as the service sends it, read key by key with the
// section's defaults; the record itself stays the service's map, passed on
// whole (nothing here changes it). Flags count only when they are the JSON
// true, counts that are absent or null are 0, and a timestamp that does not
// parse is absent. The nested records (the author, the media items, the
// poll) are read the same way.

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace velmina {

// ---- the post
QString postId(const Json &post);
// "post" unless the record says "article".
QString postKind(const Json &post);
// The article's title; none for a post, and when empty.
std::optional<QString> postTitle(const Json &post);
std::optional<QString> postText(const Json &post);
// Sent back as "expectedRevision": null when the record has none.
Json postRevision(const Json &post);
// A count the server sent, within 0 … kPostCountLimit: one more like on top
// of the largest stays in range.
inline constexpr qint64 kPostCountLimit = 1'000'000'000'000'000;
qint64 postCount(const Json &post, const char *key); // "likesCount", "commentsCount" …
// 1 like, -1 dislike, 0 none; a fraction counts by its whole part.
int postReaction(const Json &post);
bool postFlag(const Json &post, const char *key); // "bookmarked", "following", "owned" …
std::optional<DateTimeUs> postPublishedAt(const Json &post);
// Any value but null marks the post edited (or recommended).
bool postEdited(const Json &post);
bool postRecommended(const Json &post);
// The editor's defaults when the record leaves them out.
QString postVisibility(const Json &post);
QString postCommentsPolicy(const Json &post);
QString postCategory(const Json &post);
// The sticker's picture on the service's origin: only a path that starts
// with one "/" (anything else could name another host).
std::optional<QString> postStickerAddress(const Json &post, const QString &apiOrigin);

// ---- the author
Json postAuthor(const Json &post);
// "Пользователь" when the author has no name (as written, in both languages).
QString postAuthorName(const Json &author);
// The avatar's initial: "?" without a name.
QString postAuthorInitial(const Json &author);

// ---- the attachments, in the service's order
std::vector<Json> postMedia(const Json &post);
// The photos, shown together as a grid, and everything else, each on its own.
std::vector<Json> postPhotos(const Json &post);
std::vector<Json> postOtherMedia(const Json &post);
qint64 postMediaBytes(const Json &media);

// ---- the poll
// An empty map when the post has none.
Json postPoll(const Json &post);
bool postHasPoll(const Json &post);
// Closed once "endsAt" parses and is not after now.
bool pollClosed(const Json &poll, const DateTimeUs &now);
bool pollVoted(const Json &poll);
bool pollMayVote(const Json &poll, const DateTimeUs &now);

} // namespace velmina
