/*
 * Reads a message's raw JSON and its type to decide how a bubble may treat it, keeping no state
 * between calls. The quoting decision rests on the sticker check, and the check for extras rests
 * on the reaction counter above it. Both work as a chain of early returns, so the order of the
 * tests is part of the result.
 */
#include "ui/bubbles/message_assists.h"

#include "models/record_json.h"

namespace velmina {
namespace {

// "count", else "total": an integer as it is, another number truncated,
// text read as an integer; anything unreadable is 0.
qint64 reactionCount(const Json &reaction)
{
    const Json *count = field(reaction, "count");
    // Only a missing or null "count" gives way to "total"; a "count" of 0 stays the value that is
    // read.
    if (!count || count->is_null())
        count = field(reaction, "total");
    return numberOrIntegerText(count).value_or(0);
}

} // namespace

bool isStickerUrl(const std::optional<QString> &url)
{
    QString text = url.value_or(QString()).toLower();
    // The query goes first, so "/a.png?from=/stickers/" is cut to "/a.png" and is no sticker.
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    if (query >= 0)
        text.truncate(query);
    text = text.trimmed();
    return text.contains(QLatin1String("/stickers/")) || text.contains(QLatin1String("\\stickers\\"));
}

bool canQuoteMessage(const Json &message, const QString &type)
{
    if (type == QLatin1String("system") || type == QLatin1String("call_log"))
        return false;
    const std::optional<QString> fileUrl = readOptionalText(message, {"fileUrl"});
    // Tested before the image rule below, so an image stored under "/stickers/" can still be
    // quoted.
    if (type == QLatin1String("sticker") || isStickerUrl(fileUrl))
        return true;
    static const QStringList quotable{QStringLiteral("poll"),     QStringLiteral("checklist"), QStringLiteral("p2p_audio"),
                                      QStringLiteral("voice"),    QStringLiteral("audio"),     QStringLiteral("file"),
                                      QStringLiteral("p2p_video"), QStringLiteral("location")};
    if (quotable.contains(type))
        return true;
    // An image without a file address falls through and can be quoted, as can a type not named
    // here.
    if (type == QLatin1String("image") && !fileUrl.value_or(QString()).isEmpty())
        return false;
    return true;
}

bool messageHasVisibleExtras(const Json &reactions, const Json &videoReactions)
{
    if (videoReactions.is_array())
        for (const Json &item : videoReactions)
            if (item.is_object() && !readText(item, {"fileUrl"}).trimmed().isEmpty())
                return true;
    if (!reactions.is_array())
        return false;
    for (const Json &item : reactions) {
        if (!item.is_object() || readText(item, {"emoji"}).isEmpty())
            continue;
        // A users list, when there is one, decides.
        const Json *users = field(item, "users");
        // An empty users list hides the reaction even when its count is 5; the count matters only
        // without a list.
        if (users && users->is_array() ? !users->empty() : reactionCount(item) > 0)
            return true;
    }
    return false;
}

} // namespace velmina
