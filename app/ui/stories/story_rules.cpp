#include "ui/stories/story_rules.h"

#include "config/media_urls.h"
#include "l10n/tr.h"

#include <QtCore/QStringList>

namespace velmina {

StripFace stripFace(int kept, bool loading, bool loaded)
{
    if (kept > 0)
        return StripFace::rings;
    return loading || !loaded ? StripFace::loading : StripFace::empty;
}

Json storyGroupUser(const Json &group)
{
    const Json *user = group.is_object() ? field(group, "user") : nullptr;
    return user && user->is_object() ? *user : Json::object();
}

Json storyGroupItems(const Json &group)
{
    const Json *items = group.is_object() ? field(group, "items") : nullptr;
    return items && items->is_array() ? *items : Json::array();
}

QString storyRingId(const Json &group) { return idToString(field(storyGroupUser(group), "_id")); }

bool isOfficialGroup(const Json &group) { return group.is_object() && isJsonTrue(field(group, "official")); }

bool groupHasNew(const Json &group) { return group.is_object() && isJsonTrue(field(group, "hasNew")); }

Json keptStoryGroups(const Json &feed, const QString &blockedIds)
{
    const QStringList blocked = blockedIds.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    Json kept = Json::array();
    if (!feed.is_array())
        return kept;
    for (const Json &group : feed) {
        const QString author = idToString(field(storyGroupUser(group), {"_id", "id"}));
        if (isOfficialGroup(group) || author.isEmpty() || !blocked.contains(author))
            kept.push_back(group);
    }
    return kept;
}

Json headerStoryGroups(const Json &feed, const QString &blockedIds)
{
    Json shown = Json::array();
    for (const Json &group : keptStoryGroups(feed, blockedIds))
        if (!storyGroupItems(group).empty() && shown.size() < 3)
            shown.push_back(group);
    return shown;
}

QString storyRingName(const Json &group, const DisplayName &displayName)
{
    const Json user = storyGroupUser(group);
    const QString username = readText(user, {"username"});
    if (isOfficialGroup(group))
        return username.isEmpty() ? l10n::tr(QStringLiteral("Durizaro")) : username;
    const QString id = idToString(field(user, {"_id", "id"}));
    return displayName && !id.isEmpty() ? displayName(id, username) : username;
}

std::optional<QString> storyRingPicture(const Json &group, const QString &apiOrigin)
{
    QString picture = readText(storyGroupUser(group), {"avatar"});
    if (picture.isEmpty()) {
        const Json items = storyGroupItems(group);
        if (!items.empty() && items[0].is_object())
            picture = readText(items[0], {"url"});
    }
    if (picture.isEmpty())
        return std::nullopt;
    return absoluteMediaUrl(apiOrigin, picture);
}

QString storyMediaUrl(const QString &apiOrigin, const QString &url)
{
    if (url.isEmpty())
        return {};
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        return url;
    if (url.startsWith(QLatin1Char('/')))
        return apiOrigin + url;
    return apiOrigin + QStringLiteral("/uploads/") + url;
}

QString storyUploadName(const QString &name) { return name.trimmed().isEmpty() ? QStringLiteral("story") : name; }

QString storyCaption(const QString &typed) { return typed.trimmed(); }

} // namespace velmina
