/*
 * Reads a post, its author, media and poll out of the service's JSON and settles on a fallback or
 * an empty result when a field is missing. Many readers share helpers that treat an absent key,
 * null and, for text, an empty string alike. postAuthor, postMedia and postPoll return the nested
 * records, which are then passed to the author, media and poll functions. The record is left
 * unchanged, and the current time comes from the caller.
 */
#include "services/posts/post_record.h"

#include "services/posts/posts_values.h"
#include "utils/grapheme_text.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    QString text = textForm(*value);
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

QString textOr(const Json &object, const char *key, const char *fallback)
{
    return nonEmptyText(object, key).value_or(QString::fromUtf8(fallback));
}

// Counts any value but null, so postEdited can be true even when timestamp could not read the
// moment.
bool present(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    return value && !value->is_null();
}

std::optional<DateTimeUs> timestamp(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    return value && value->is_string() ? parseIsoDateTime(value->get<std::string>()) : std::nullopt;
}

} // namespace

QString postId(const Json &post) { return idToString(field(post, "id")); }

QString postKind(const Json &post)
{
    // Any kind other than "article" reads as "post", so callers have two values to handle.
    return textOr(post, "kind", "post") == QLatin1String("article") ? QStringLiteral("article") : QStringLiteral("post");
}

std::optional<QString> postTitle(const Json &post)
{
    return postKind(post) == QLatin1String("article") ? nonEmptyText(post, "title") : std::nullopt;
}

std::optional<QString> postText(const Json &post) { return nonEmptyText(post, "text"); }

Json postRevision(const Json &post)
{
    const Json *value = field(post, "revision");
    // A null Json stands for no revision; 3.0 is a floating-point number here and gives null as
    // well.
    return value && value->is_number_integer() ? *value : Json();
}

qint64 postCount(const Json &post, const char *key)
{
    const Json *value = field(post, key);
    if (!value || !value->is_number())
        return 0;
    // Read as a double first: an unsigned or a 1e300 is a number too.
    const double count = value->get<double>();
    // 3.9 gives 3, -2 gives 0 and 1e300 gives kPostCountLimit. The limit is applied while the
    // value is still a double, because converting one that does not fit qint64 is undefined.
    return count > 0 ? static_cast<qint64>(std::min(std::trunc(count), double(kPostCountLimit))) : 0;
}

int postReaction(const Json &post)
{
    const Json *value = field(post, "reaction");
    if (!value || !value->is_number())
        return 0;
    const double whole = std::trunc(value->get<double>());
    // The fraction is cut before the test: 0.9 and -0.9 give 0, 2.5 gives 1 and -7 gives -1.
    return whole >= 1 ? 1 : whole <= -1 ? -1 : 0;
}

bool postFlag(const Json &post, const char *key) { return isJsonTrue(field(post, key)); }

std::optional<DateTimeUs> postPublishedAt(const Json &post) { return timestamp(post, "publishedAt"); }

bool postEdited(const Json &post) { return present(post, "editedAt"); }

bool postRecommended(const Json &post) { return present(post, "recommendedAt"); }

QString postVisibility(const Json &post) { return textOr(post, "visibility", "everyone"); }

QString postCommentsPolicy(const Json &post) { return textOr(post, "commentsPolicy", "everyone"); }

QString postCategory(const Json &post) { return textOr(post, "category", "general"); }

std::optional<QString> postStickerAddress(const Json &post, const QString &apiOrigin)
{
    const std::optional<QString> path = nonEmptyText(post, "sticker");
    // The path has to begin with exactly one slash. It is joined to apiOrigin as it stands, so an
    // origin ending in a slash would leave two in the address.
    if (!path || !path->startsWith(QLatin1Char('/')) || path->startsWith(QLatin1String("//")))
        return std::nullopt;
    return apiOrigin + *path;
}

Json postAuthor(const Json &post) { return postsMap(field(post, "author") ? *field(post, "author") : Json()); }

QString postAuthorName(const Json &author) { return textOr(author, "name", "Пользователь"); }

QString postAuthorInitial(const Json &author)
{
    const std::optional<QString> name = nonEmptyText(author, "name");
    // A whole user-perceived character: an emoji of several code points stays one.
    return name ? leftGraphemes(name->trimmed(), 1).toUpper() : QStringLiteral("?");
}

std::vector<Json> postMedia(const Json &post) { return postsMapList(field(post, "media") ? *field(post, "media") : Json()); }

std::vector<Json> postPhotos(const Json &post)
{
    std::vector<Json> photos;
    // postMedia returns a fresh vector, so its items can be moved out without touching the post.
    for (Json &media : postMedia(post))
        if (readText(media, {"kind"}) == QLatin1String("photo"))
            photos.push_back(std::move(media));
    return photos;
}

std::vector<Json> postOtherMedia(const Json &post)
{
    std::vector<Json> others;
    for (Json &media : postMedia(post))
        if (readText(media, {"kind"}) != QLatin1String("photo"))
            others.push_back(std::move(media));
    return others;
}

qint64 postMediaBytes(const Json &media) { return postCount(media, "bytes"); }

Json postPoll(const Json &post) { return postsMap(field(post, "poll") ? *field(post, "poll") : Json()); }

bool postHasPoll(const Json &post) { return !postPoll(post).empty(); }

bool pollClosed(const Json &poll, const DateTimeUs &now)
{
    const std::optional<DateTimeUs> endsAt = timestamp(poll, "endsAt");
    // Closed from the very moment of endsAt; a poll whose end is missing or unreadable stays open.
    return endsAt && endsAt->micros <= now.micros;
}

bool pollVoted(const Json &poll)
{
    const Json *choices = field(poll, "choices");
    return choices && choices->is_array() && !choices->empty();
}

bool pollMayVote(const Json &poll, const DateTimeUs &now)
{
    // After the end no vote is allowed; before it a first vote is, and a further one needs
    // changeAllowed to be true.
    return !pollClosed(poll, now) && (!pollVoted(poll) || isJsonTrue(field(poll, "changeAllowed")));
}

} // namespace velmina
