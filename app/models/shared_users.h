#pragma once

// One record for each user met while a list of chats is read: a large
// account's list names the signed-in user in every private chat and most
// last messages' senders again as a member, and each read as a record of
// its own held tens of thousands of copies of a few users (the members
// alone 17 MB of a 10,000-chat list's 55). A user is shared only with an
// equal record, so what is read is what is held; records are immutable,
// and an equal one in its place changes nothing a reader can tell.
//
// Safe to share between the threads of one read.

#include "models/user.h"

#include <QtCore/QHash>
#include <mutex>

namespace velmina {

class SharedUsers {
public:
    // The record held for an equal user, else `user`, held from now on.
    // Null stays null.
    UserPtr share(UserPtr user);

private:
    std::mutex m_lock;
    QHash<QString, UserPtr> m_byId; // the first record read of each id
};

} // namespace velmina
