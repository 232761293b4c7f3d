#include "models/shared_users.h"

namespace velmina {

UserPtr SharedUsers::share(UserPtr user)
{
    if (!user)
        return user;
    const std::lock_guard hold(m_lock);
    const auto held = m_byId.constFind(user->id);
    if (held == m_byId.constEnd()) {
        m_byId.insert(user->id, user);
        return user;
    }
    // Another record of the same id (a changed profile) stays its own.
    return **held == *user ? *held : user;
}

} // namespace velmina
