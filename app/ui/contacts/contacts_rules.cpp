/*
 * Filters a contact list in one pass and cuts a path down to a file name. Both functions depend on
 * their arguments alone, so the filter can run again on each keystroke.
 */
#include "ui/contacts/contacts_rules.h"

#include "models/search_text.h"

#include <QtCore/QFileInfo>

namespace velmina {

std::vector<UserPtr> visibleContacts(const std::vector<UserPtr> &users, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return users;
    const QStringList tokens = SearchText::tokens(q);
    // For "@Ann" q is "@ann" and bare is "ann", which also finds a handle stored without the sign.
    // A lone "@" leaves bare empty, and the check below skips it, since contains() with an empty
    // string is true for any handle.
    const QString bare = q.startsWith(QLatin1Char('@')) ? q.mid(1) : q;
    std::vector<UserPtr> kept;
    for (const UserPtr &user : users) {
        if (!user)
            continue;
        const auto keeps = [&] {
            if (!user->username.isEmpty()) {
                const QString name = SearchText::normalize(user->username);
                for (const QString &token : tokens)
                    if (name.contains(token))
                        return true;
            }
            const QString handle = user->handle.value_or(QString()).toLower();
            if (user->email.value_or(QString()).toLower().contains(q) || handle.contains(q))
                return true;
            if (!bare.isEmpty() && handle.contains(bare))
                return true;
            return user->numericId && QString::number(*user->numericId).contains(q);
        };
        if (keeps())
            kept.push_back(user);
    }
    return kept;
}

QString contactPhotoFileName(const QString &path)
{
    // Windows paths arrive with either separator; QFileInfo reads both there.
    QString name = QFileInfo(path).fileName();
    // Elsewhere QFileInfo takes a backslash for part of the name: "C:\pics\a.jpg" comes back whole
    // and is cut here to "a.jpg".
    const qsizetype backslash = name.lastIndexOf(QLatin1Char('\\'));
    if (backslash >= 0)
        name = name.mid(backslash + 1);
    return name.trimmed().isEmpty() ? QStringLiteral("contact.jpg") : name;
}

} // namespace velmina
