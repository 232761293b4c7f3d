/*
 * Turns a chat's JSON and a few plain inputs into the answers the members page draws and acts on,
 * keeping no state between calls. Roles are read once from the chat, and the menu and chip rules
 * then work from that result instead of the JSON. Fields that are missing or of the wrong type
 * lead to empty or default results, so a half-filled chat still gives a usable answer.
 */
#include "ui/chat_info/chat_members_rules.h"

#include "l10n/tr.h"
#include "models/chat.h"

#include <QtCore/QFileInfo>

namespace velmina {

ChatRoles chatRolesOf(const Json &chat)
{
    ChatRoles roles;
    if (!chat.is_object())
        return roles;
    roles.ownerId = idToString(field(chat, "owner"));
    // The owner joins the admin set even when "admins" leaves them out, so manages() answers for
    // both with one lookup.
    if (!roles.ownerId.isEmpty())
        roles.adminIds.insert(roles.ownerId);
    if (const Json *admins = field(chat, "admins"); admins && admins->is_array())
        for (const Json &admin : *admins)
            if (const QString id = idToString(admin); !id.isEmpty())
                roles.adminIds.insert(id);
    return roles;
}

// The viewer must be an admin or the owner, and neither their own row nor the owner's gets a menu.
// One admin may therefore demote or remove another: with owner 1 and admins 2 and 3, viewer 2 gets
// "demote" and "remove" on 3, and nothing on 1 or 2.
QStringList memberMenuValues(const ChatRoles &roles, const QString &me, const QString &memberId)
{
    if (!roles.manages(me) || memberId == me || memberId.isEmpty() || memberId == roles.ownerId)
        return {};
    const bool admin = roles.adminIds.contains(memberId);
    return {admin ? QStringLiteral("demote") : QStringLiteral("promote"), QStringLiteral("remove")};
}

QString memberRoleChip(const ChatRoles &roles, const QString &memberId)
{
    if (memberId.isEmpty())
        return {};
    // The owner is also in adminIds, so this test has to come before the admin one.
    if (memberId == roles.ownerId)
        return l10n::tr(QStringLiteral("владелец"));
    if (roles.adminIds.contains(memberId))
        return l10n::tr(QStringLiteral("админ"));
    return {};
}

bool membersListPartial(const Json &chat, qint64 memberCount)
{
    const Json *list = chat.is_object() ? field(chat, "participants") : nullptr;
    const qint64 listed = list && list->is_array() ? static_cast<qint64>(list->size()) : 0;
    // 1000 listed of 1500 is partial; 1000 of 1000 is complete, and so is 40 of 50, because a list
    // shorter than a first load was not cut by its limit.
    return listed >= kMembersFirstLoad && listed < memberCount;
}

// Works on a copy, so the caller's chat stays as it was until it takes the result. With 1 and 2
// listed, a page of 2, 3, 3 gives 1, 2, 3.
std::optional<Json> mergeChatMembers(const Json &chat, const std::vector<Json> &members)
{
    QSet<QString> known;
    const Json *list = chat.is_object() ? field(chat, "participants") : nullptr;
    Json merged = list && list->is_array() ? *list : Json::array();
    for (const Json &member : merged)
        known.insert(idToString(member.is_object() ? field(member, {"_id", "id"}) : &member));
    bool taken = false;
    for (const Json &member : members) {
        const QString id = idToString(member.is_object() ? field(member, {"_id", "id"}) : &member);
        if (id.isEmpty() || known.contains(id))
            continue;
        // Noted at once, so a second entry with the same id in this page is skipped too.
        known.insert(id);
        merged.push_back(member);
        taken = true;
    }
    if (!taken)
        return std::nullopt;
    Json copy = chat.is_object() ? chat : Json::object();
    copy["participants"] = std::move(merged);
    return copy;
}

QString addParticipantValue(const QString &text)
{
    QString value = text.trimmed();
    if (value.startsWith(u'@') || value.startsWith(u'#'))
        value.remove(0, 1);
    // The second trim matters for "@ ann", which is " ann" once the sign is gone. A lone "@" ends
    // up empty, and "@@ann" keeps one sign.
    return value.trimmed();
}

int slowModeDelayOf(const Json &chat)
{
    const Json *mode = chat.is_object() ? field(chat, "slowMode") : nullptr;
    const Json *delay = mode && mode->is_object() ? field(*mode, "delay") : nullptr;
    // Compared as a double, so 300 and 300.0 both match; 60 or the text "300" gives 30.
    if (delay && delay->is_number() && delay->get<double>() == 300)
        return 300;
    return 30;
}

bool slowModeEnabledOf(const Json &chat)
{
    const Json *mode = chat.is_object() ? field(chat, "slowMode") : nullptr;
    const Json *enabled = mode && mode->is_object() ? field(*mode, "enabled") : nullptr;
    return enabled && enabled->is_boolean() && enabled->get<bool>();
}

QString JoinRequestRow::secondLine() const
{
    QStringList parts;
    if (!handle.isEmpty())
        parts << QStringLiteral("@") + handle;
    if (!numericId.isEmpty())
        parts << QStringLiteral("ID ") + numericId;
    if (parts.isEmpty())
        return QStringLiteral("ID ") + userId;
    return parts.join(QStringLiteral(" · "));
}

namespace {

QString requestText(const Json &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const Json *value = field(map, key);
        if (value && value->is_string() && !value->get<std::string>().empty())
            return QString::fromStdString(value->get<std::string>()).trimmed();
        if (value && value->is_number())
            return idToString(value);
    }
    return {};
}

} // namespace

JoinRequestRow joinRequestRowOf(const Json &request)
{
    JoinRequestRow row;
    if (!request.is_object())
        return row;
    const Json *user = field(request, "user");
    // "requester" is looked at only when "user" is absent or null.
    if (!user || user->is_null())
        user = field(request, "requester");
    if (user && user->is_object()) {
        row.userId = idToString(field(*user, {"_id", "id"}));
        row.handle = requestText(*user, {"username"});
        row.fallbackName = requestText(*user, {"displayName", "name"});
        if (row.fallbackName.isEmpty())
            row.fallbackName = row.handle;
        row.numericId = requestText(*user, {"numericId", "idNumber"});
        if (const QString avatar = requestText(*user, {"avatar", "avatarUrl"}); !avatar.isEmpty())
            row.avatar = avatar;
    } else if (user && (user->is_string() || user->is_number())) {
        row.userId = idToString(user);
    }
    // Last resort when the user part gave no id: the request's own fields.
    if (row.userId.isEmpty())
        row.userId = idToString(field(request, {"userId", "_id"}));
    return row;
}

// A text that was emptied counts as a change and is held as an empty string, which differs from no
// value. From "Team", the input " Team " changes nothing, while "" sets the name to "".
ChatEditChanges chatEditChanges(const QString &initialName, const QString &initialDescription, const QString &name,
                                const QString &description, const std::optional<QByteArray> &pictureBytes)
{
    ChatEditChanges changes;
    if (const QString trimmed = name.trimmed(); trimmed != initialName)
        changes.name = trimmed;
    if (const QString trimmed = description.trimmed(); trimmed != initialDescription)
        changes.description = trimmed;
    changes.picture = pictureBytes && !pictureBytes->isEmpty();
    return changes;
}

QString pickedPictureName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has no file name, so it takes the default.
    return name.trimmed().isEmpty() ? QStringLiteral("avatar.jpg") : name;
}

} // namespace velmina
