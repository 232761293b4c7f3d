#pragma once

// What the profile screen and the profile editor work out before they draw:
// whose profile it is and how far the viewer may act on it, the name, the
// line under it, the rating, the last visit, the profile's link, the counts,
// and the editor's nickname rule and change test. Plain functions over the
// profile's map, so the rules are tested without a window.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

namespace velmina {

// The own profile: no id asked for, the signed-in user's id asked for, or an
// answer whose "_id" is the signed-in user's.
bool isOwnProfile(const std::optional<QString> &requestedId, const QString &me, const Json *profile);
// Another user the service has held back for now ("securityRestricted", or
// an active "securityBan").
bool isTemporarilyBlocked(const Json &profile, bool own);
// Another user either side has blocked.
bool isInteractionBlocked(const Json &profile, bool own);

QString profileDisplayName(const Json &profile);
// "@handle • id1042", either part alone, or the name as the server has it.
QString profileSubtitle(const Json &profile);
// A business's description (or its short one), else the bio.
QString profileAboutText(const Json &profile);
// A finite number from 0 to 100, rounded half up; none for anything else.
std::optional<int> profileSecurityRating(const Json &profile);
// The rating is good from 80 on.
inline bool isGoodSecurityRating(int rating) { return rating >= 80; }
// "только что", minutes, hours, days, then the date as d.M.yyyy.
QString profileLastSeenLabel(const QDateTime &lastSeen, const QDateTime &now);
// The key of the profile's link: the numeric id, else the handle without its
// "@"s, else the shown id.
QString profileLinkKey(const Json &profile, const QString &shownId);
// The site's "/profile/" address with the key as one encoded segment.
QString profileLinkFor(const QString &key);
// A count: whole numbers as they are, real ones truncated, else 0.
qint64 profileCount(const Json *value);

// The editor's nickname: what would be sent, whether it differs from the
// stored one (case and one leading "@" aside), and whether a changed one
// keeps the rule (3 to 30 of a-z, 0-9, "_" and ".", no "__" or "..").
struct NicknameCheck {
    QString next;
    bool changed = false;
    bool valid = true;
};
NicknameCheck checkNickname(const QString &typed, const QString &stored);
// The editor's texts as filled: one leading "@" cut from a handle.
QString nicknameFieldText(const QString &handle);

} // namespace velmina
