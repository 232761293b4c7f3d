#pragma once

// Keys that concern a screen become commands: the screens that are shown
// register handlers while they are current, and the newest handler that
// answers true wins.

#include <QtCore/QHash>
#include <functional>
#include <memory>
#include <vector>

namespace velmina {

enum class DesktopCommand { newChat, globalSearch, chatSearch, attachFile, settings, previousChat, nextChat };

class DesktopCommands {
public:
    using Handler = std::function<bool()>;

    // Appends the handler; the answer removes exactly this handler again.
    std::function<void()> listen(DesktopCommand command, Handler handler);
    // Newest handler first, on a copy of the list, so handlers may register
    // or remove handlers meanwhile.
    bool dispatch(DesktopCommand command) const;

    std::function<void(int)> tabSelector;

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Handler> handler;
    };
    QHash<int, std::vector<Entry>> m_handlers;
    std::uint64_t m_nextId = 0;
};

} // namespace velmina
