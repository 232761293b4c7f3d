/*
 * Finds names and avatars for bare user ids, first in the state held locally and then by asking
 * for one profile after another. idsToResolve() picks the ids out of a mixed list, and resolve()
 * reports local hits before its first wait, then the rest in order. An id whose profile cannot be
 * read is still reported, under a name made from the id.
 */
#include "ui/bubbles/user_id_resolver.h"

#include "models/chat.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/wait_guard.h"

namespace velmina {

namespace {

QString itemName(const Json &map)
{
    const QString name = readText(map, {"username"});
    return name.isEmpty() ? readText(map, {"name"}) : name;
}

QString itemId(const Json &map)
{
    const QString id = idToString(field(map, "_id"));
    return id.isEmpty() ? idToString(field(map, "id")) : id;
}

// A user with a blank name counts as not found, so the search goes on to other copies of the same
// user that may carry one.
std::optional<ResolvedUser> named(const UserPtr &user)
{
    if (!user)
        return std::nullopt;
    const QString name = user->username.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return ResolvedUser{name, user->avatar};
}

} // namespace

QStringList UserIdResolver::idsToResolve(const Json &items)
{
    QStringList ids;
    if (!items.is_array())
        return ids;
    for (const Json &item : items) {
        QString id;
        if (item.is_string())
            id = textForm(item);
        else if (item.is_object() && itemName(item).isEmpty())
            id = itemId(item);
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QString UserIdResolver::fallbackName(const QString &id)
{
    // Ten characters stay whole, while "12345678901" (eleven) becomes "12345678…".
    return id.size() <= 10 ? id : id.left(8) + QStringLiteral("…");
}

std::optional<ResolvedUser> UserIdResolver::resolveLocally(const QString &id) const
{
    for (const UserPtr &contact : m_state.contacts().list())
        if (contact && contact->id == id)
            if (const auto found = named(contact))
                return found;
    const auto chats = m_state.chats().sortedChats();
    // Without a chat list the contacts are the sole local source.
    if (!chats)
        return std::nullopt;
    for (const ChatPtr &chat : *chats)
        if (chat)
            for (const UserPtr &member : chat->participants)
                if (member && member->id == id)
                    if (const auto found = named(member))
                        return found;
    return std::nullopt;
}

QCoro::Task<> UserIdResolver::resolve(QStringList ids, std::function<bool()> wanted,
                                      std::function<void(const QString &, const ResolvedUser &)> found)
{
    QStringList left;
    for (const QString &id : ids) {
        if (const std::optional<ResolvedUser> local = resolveLocally(id))
            found(id, *local);
        else
            left << id;
    }
    // Made before the first wait, so it stands for the account that asked.
    const WaitGuard guard(m_state);
    for (const QString &id : left) {
        if (!wanted() || !guard.holds())
            co_return;
        ResolvedUser user{fallbackName(id), std::nullopt};
        try {
            QCoro::Task<Json> asking = m_state.contacts().loadUserProfile(id);
            const Json answer = co_await std::move(asking);
            const Json *profile = field(answer, "user");
            const Json *error = field(answer, "error");
            // An "error" that is present but null counts as no error.
            if ((!error || error->is_null()) && profile && profile->is_object()) {
                QString name = itemName(*profile);
                if (name.isEmpty())
                    name = readText(*profile, {"displayName"});
                // A profile without a name gives the full id, unlike a failed request, which keeps
                // the shortened one.
                user.name = name.isEmpty() ? id : name;
                if (const QString avatar = readText(*profile, {"avatar"}); !avatar.isEmpty())
                    user.avatar = avatar;
            }
        } catch (...) {
            // A failed profile keeps the name made from the id.
        }
        // Checked again because the account or the caller's interest may have changed during the
        // wait; the answer is then dropped unreported.
        if (!wanted() || !guard.holds())
            co_return;
        found(id, user);
    }
}

} // namespace velmina
