/*
 * Keeps a list of handlers for each command and offers a dispatched command to them from the
 * newest back until one answers true.
 */
#include "services/desktop_commands.h"

#include <algorithm>

namespace velmina {

std::function<void()> DesktopCommands::listen(DesktopCommand command, Handler handler)
{
    const std::uint64_t id = ++m_nextId;
    const int key = static_cast<int>(command);
    m_handlers[key].push_back(Entry{id, std::make_shared<Handler>(std::move(handler))});
    return [this, key, id] {
        auto it = m_handlers.find(key);
        if (it == m_handlers.end())
            return;
        std::erase_if(*it, [id](const Entry &entry) { return entry.id == id; });
    };
}

bool DesktopCommands::dispatch(DesktopCommand command) const
{
    const auto it = m_handlers.constFind(static_cast<int>(command));
    if (it == m_handlers.constEnd())
        return false;
    // The copied entries share ownership of their handlers, so a handler that removes itself while
    // it runs stays alive until it returns.
    const std::vector<Entry> copy = *it;
    for (auto entry = copy.rbegin(); entry != copy.rend(); ++entry)
        if ((*entry->handler)())
            return true;
    return false;
}

} // namespace velmina
