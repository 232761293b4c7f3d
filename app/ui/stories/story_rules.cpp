/*
 * Turns the loosely typed feed into what the stories strip, the app bar and the viewer show, and
 * keeps the viewer's place while the feed changes. The group helpers replace a missing or mistyped
 * value with an empty object, list or string, so the functions built on them need no checks of
 * their own. Paging follows a story by its id, not its position: start() sets the place, sync()
 * moves it after a feed change, and jumped() and pageChanged() take in what the view then does.
 */
#include "ui/stories/story_rules.h"

#include "config/media_urls.h"
#include "l10n/tr.h"

#include <QtCore/QStringList>
#include <algorithm>

namespace velmina {

StripFace stripFace(int kept, bool loading, bool loaded)
{
    if (kept > 0)
        return StripFace::rings;
    // A feed that is neither loaded nor loading still shows the loading face; the empty face needs
    // a finished load.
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
    // Skipping empty parts means that an empty list of blocked ids blocks nobody.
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
    // The limit counts only groups with stories, so an empty group in front does not use up one of
    // the three places.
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
        return username.isEmpty() ? l10n::tr(QStringLiteral("Velmina")) : username;
    const QString id = idToString(field(user, {"_id", "id"}));
    return displayName && !id.isEmpty() ? displayName(id, username) : username;
}

std::optional<QString> storyRingPicture(const Json &group, const QString &apiOrigin)
{
    QString picture = readText(storyGroupUser(group), {"avatar"});
    if (picture.isEmpty()) {
        const Json items = storyGroupItems(group);
        // Only the first story is tried; when it has no address either, there is no picture.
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

QString storyItemId(const Json &item) { return item.is_object() ? idToString(field(item, "_id")) : QString(); }

Json storyAuthorItems(const Json &visibleFeed, const Json &openedGroup)
{
    const QString author = storyRingId(openedGroup);
    const Json *group = &openedGroup;
    if (!author.isEmpty()) {
        // From here a null group means that the author has left the feed, which gives an empty
        // list rather than the stale opened group.
        group = nullptr;
        if (visibleFeed.is_array())
            for (const Json &candidate : visibleFeed)
                if (storyRingId(candidate) == author) {
                    group = &candidate;
                    break;
                }
    }
    Json items = Json::array();
    if (!group)
        return items;
    // A malformed item becomes an empty object instead of being dropped, so the positions of the
    // items after it do not shift.
    for (const Json &item : storyGroupItems(*group))
        items.push_back(item.is_object() ? item : Json::object());
    return items;
}

void StoryPaging::start(const Json &items, int initial)
{
    const int n = int(items.size());
    index = n > 0 ? std::clamp(initial, 0, n - 1) : 0;
    currentId = n > 0 ? storyItemId(items[index]) : QString();
}

// Looks for the shown story by id and, if it is gone, keeps the nearest valid index: at index 4
// with three items left, it goes to 2. A jump raises syncGeneration and leaves pendingPage set
// until jumped() is called with that generation. An empty list also raises it, so a jump still
// under way cannot settle a later one.
bool StoryPaging::sync(const Json &items)
{
    const int n = int(items.size());
    if (n == 0) {
        index = 0;
        currentId.clear();
        pendingPage.reset();
        ++syncGeneration;
        return false;
    }
    int found = -1;
    if (!currentId.isEmpty())
        for (int i = 0; i < n && found < 0; ++i)
            if (storyItemId(items[i]) == currentId)
                found = i;
    if (found < 0)
        found = std::clamp(index, 0, n - 1);
    // Both the place and the id must match. If the shown story was removed and the next one slid
    // into its index, the index is the same but the story is not, so a jump is still due.
    if (found == index && storyItemId(items[found]) == currentId)
        return false;
    index = found;
    currentId = storyItemId(items[found]);
    pendingPage = found;
    ++syncGeneration;
    return true;
}

void StoryPaging::jumped(int generation)
{
    // The end of an older jump is ignored, because pendingPage by then belongs to a newer one.
    if (generation == syncGeneration)
        pendingPage.reset();
}

bool StoryPaging::pageChanged(const Json &items, int page)
{
    const int n = int(items.size());
    if (page < 0 || page >= n)
        return false;
    // During a jump from page 1 to 3, a report of page 2 is dropped here. The report of page 3
    // passes but returns false below, as sync() has already made it current.
    if (pendingPage && *pendingPage != page)
        return false;
    if (page == index && storyItemId(items[page]) == currentId)
        return false;
    index = page;
    currentId = storyItemId(items[page]);
    return true;
}

QStringList storyMenuValues(bool official, bool own, bool hasAuthor)
{
    QStringList values;
    if (official)
        values << QStringLiteral("support");
    // Without an author id there is nobody to hide, so the entry is left out.
    if (!official && !own && hasAuthor)
        values << QStringLiteral("hide");
    if (own)
        values << QStringLiteral("stats") << QStringLiteral("delete") << QStringLiteral("delete_all");
    return values;
}

QStringList twoLines(const QFontMetricsF &metrics, const QString &fullText, double width)
{
    // Two lines of any ring or header hold far fewer characters than this;
    // a longer name is measured only as far as it can show.
    constexpr qsizetype kShownAtMost = 600;
    const QString text = fullText.size() > kShownAtMost ? fullText.left(kShownAtMost) : fullText;
    if (text.size() == fullText.size() && metrics.horizontalAdvance(text) <= width)
        return {text};
    // The longest start that fits, found by halving (at least one character).
    qsizetype fits = 1;
    // The search keeps fits as a length that fits (1 is assumed to) and over as one that does not.
    // Starting over one past the end lets the whole shortened text count as fitting.
    qsizetype over = text.size() + 1;
    while (over - fits > 1) {
        const qsizetype middle = fits + (over - fits) / 2;
        if (metrics.horizontalAdvance(QStringView(text).left(middle).toString()) <= width)
            fits = middle;
        else
            over = middle;
    }
    qsizetype cut = fits;
    // Taking one character more than fits finds a space right after the last fitting one: for
    // "Anna Maria" with four fitting, the cut stays at 4. A space at position 0 is refused, since
    // it would leave the first line empty.
    if (const qsizetype space = QStringView(text).left(cut + 1).lastIndexOf(QLatin1Char(' ')); space > 0)
        cut = space;
    QString rest = text.mid(cut).trimmed();
    // The text was cut before measuring, so the ellipsis is added by hand to show that more
    // follows, even when the rest fits.
    if (text.size() < fullText.size())
        rest += QStringLiteral("…");
    return {text.left(cut), metrics.elidedText(rest, Qt::ElideRight, width)};
}

} // namespace velmina
