#pragma once

// The rules behind the members page and the administration card, worked out
// without a window: who owns and administers a chat and what the viewer may
// do to each member, when the list is only part of the chat, how pages and
// search answers join the list, the add dialog's value, slow mode's delay,
// a join request's row, and what the edit sheets send.

#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace velmina {

// The owner (a bare id or a map) and the admins: the owner and each
// "admins" entry when that is a list; no empty ids.
struct ChatRoles {
    QString ownerId;
    QSet<QString> adminIds;
    bool manages(const QString &me) const { return !me.isEmpty() && adminIds.contains(me); }
};
ChatRoles chatRolesOf(const Json &chat);

// The member menu's values in order ("promote" or "demote", then "remove");
// empty where the viewer may do nothing to that member.
QStringList memberMenuValues(const ChatRoles &roles, const QString &me, const QString &memberId);
// "владелец", "админ" or empty.
QString memberRoleChip(const ChatRoles &roles, const QString &memberId);

// The first load lists at most this many; more come a page at a time.
inline constexpr qint64 kMembersFirstLoad = 1000;
// At least a first load's worth listed, yet fewer than the chat has.
bool membersListPartial(const Json &chat, qint64 memberCount);
// The chat with the members its list lacks appended in page order (one per
// id); none when the page brings nobody new.
std::optional<Json> mergeChatMembers(const Json &chat, const std::vector<Json> &members);

// The add dialog's value: trimmed, one leading "@" or "#" dropped, trimmed
// again.
QString addParticipantValue(const QString &text);

// Slow mode: 300 s when the server says exactly that, else 30 s.
int slowModeDelayOf(const Json &chat);
bool slowModeEnabledOf(const Json &chat);

// One pending join request as its row shows it; an empty id draws nothing.
struct JoinRequestRow {
    QString userId;
    QString handle;
    QString fallbackName; // before the state's own name for the id
    QString numericId;
    std::optional<QString> avatar;
    // "@handle · ID 12", or "ID " and the user id when neither is known.
    QString secondLine() const;
};
JoinRequestRow joinRequestRowOf(const Json &request);

// What the group or channel sheet sends: each text only when its trimmed
// form differs from the start, a picture only when it has bytes.
struct ChatEditChanges {
    std::optional<QString> name;
    std::optional<QString> description;
    bool picture = false;
    bool any() const { return name || description || picture; }
};
ChatEditChanges chatEditChanges(const QString &initialName, const QString &initialDescription, const QString &name,
                                const QString &description, const std::optional<QByteArray> &pictureBytes);
// The name a picked picture is sent under: the file's own name without its
// folders ("avatar.jpg" when the path names none).
QString pickedPictureName(const QString &path);

} // namespace velmina
