#pragma once

// What the stories strip reads of the feed, apart from drawing it: which
// author groups it keeps, which of its three faces it shows, the names and
// pictures of a ring, the app bar's stack, and the names a new story is
// sent under. The feed's maps are loose: a value of the wrong type reads as
// absent and never fails a build.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFontMetricsF>
#include <functional>
#include <optional>

namespace velmina {

// The strip's face for n kept groups.
enum class StripFace { loading, rings, empty };
StripFace stripFace(int kept, bool loading, bool loaded);

// The groups the strip shows: official ones, those without an author id and
// those whose author is not among the blocked ids ("|"-joined).
Json keptStoryGroups(const Json &feed, const QString &blockedIds);
// The first three kept groups that have stories: the app bar's stack.
Json headerStoryGroups(const Json &feed, const QString &blockedIds);
inline int headerStackWidth(int rings) { return rings <= 0 ? 0 : (rings - 1) * 22 + 36; }

// "user" as a map (an empty one when it is not).
Json storyGroupUser(const Json &group);
// The items as a list (an empty one when they are not).
Json storyGroupItems(const Json &group);
// "user"."_id" only: an author without it gets an empty slot in the strip.
QString storyRingId(const Json &group);
bool isOfficialGroup(const Json &group);
bool groupHasNew(const Json &group);

// The ring's name: an official group's "username" (else "Velmina"), any
// other author's name as the app knows it with "username" as the fallback.
using DisplayName = std::function<QString(const QString &userId, const QString &fallback)>;
QString storyRingName(const Json &group, const DisplayName &displayName);
// "user"."avatar", else the first story's picture, made absolute; none:
// the initials.
std::optional<QString> storyRingPicture(const Json &group, const QString &apiOrigin);

// A name in at most two lines of that width, broken at a space where one
// fits, the second elided.
QStringList twoLines(const QFontMetricsF &metrics, const QString &text, double width);

// A story's media address: a full http(s) address as it is, a path from
// the origin, a bare name under "/uploads/"; empty stays empty. The viewer
// fetches neither a picture nor a video that is not the service's own
// https: those show the placeholder.
QString storyMediaUrl(const QString &apiOrigin, const QString &url);

// The file name a picked file is sent under: "story" for a blank one.
QString storyUploadName(const QString &name);
// The caption the dialog gives: trimmed, possibly empty.
QString storyCaption(const QString &typed);
inline constexpr int kStoryCaptionLimit = 200;
// The largest story file the service takes; a larger one is refused
// before a byte of it is read.
inline constexpr qint64 kStoryFileLimit = 64ll << 20;

// The viewer's place among an author's stories as the feed changes under
// it: the shown story stays where it can, a jump the feed caused ignores
// the page reports that belong to it, and a story shown is reported.
struct StoryPaging {
    int index = 0;
    QString currentId;
    std::optional<int> pendingPage;
    int syncGeneration = 0;

    // Opens on `initial` (clamped) of the items.
    void start(const Json &items, int initial);
    // The feed changed: where the shown story went, or its index clamped;
    // true when a jump to `index` is due (run it, then `jumped`).
    bool sync(const Json &items);
    void jumped(int generation);
    // A page the view reports: true when it becomes the shown story.
    bool pageChanged(const Json &items, int page);
};
QString storyItemId(const Json &item);

// The author's current stories: those of the feed's group of that "_id"
// (none when it left); the opened group itself without an author id.
Json storyAuthorItems(const Json &visibleFeed, const Json &openedGroup);

// The menu's entries for the shown story ("support", "hide", "stats",
// "delete", "delete_all"), in that order.
QStringList storyMenuValues(bool official, bool own, bool hasAuthor);

} // namespace velmina
