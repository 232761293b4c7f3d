#pragma once

// Turns the bare user ids of a list (who reacted, who voted) into names and
// avatars: first what this device knows (the synced contact book, then the
// members of the chats in their order), then the service's profile of each
// id left, one request at a time. The answers belong to the account that
// asked: after an account switch nothing more is asked or reported.

#include "utils/json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

struct ResolvedUser {
    QString name;
    std::optional<QString> avatar;
};

class UserIdResolver {
public:
    explicit UserIdResolver(AppState &state) : m_state(state) {}

    // The ids among `items` that name nobody by themselves, each once, in
    // the order met: a non-empty text, or the "_id" ("id") of a map with no
    // "username" or "name".
    static QStringList idsToResolve(const Json &items);
    // The name of an id nobody could resolve: the id itself up to 10
    // characters, else its first 8 and "…".
    static QString fallbackName(const QString &id);

    // A known user with that id and a name: the contact book first, then the
    // chats' members.
    std::optional<ResolvedUser> resolveLocally(const QString &id) const;
    // Every id, reported as it is resolved; the server is asked only while
    // `wanted` holds and the account is the one that asked.
    QCoro::Task<> resolve(QStringList ids, std::function<bool()> wanted,
                          std::function<void(const QString &, const ResolvedUser &)> found);

private:
    AppState &m_state;
};

} // namespace velmina
