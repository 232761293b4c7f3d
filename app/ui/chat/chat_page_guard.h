#pragma once

// What a wait on the chat page notes before it starts, so that it goes on
// afterwards only on the same state, account and chat.

#include <QtCore/QString>
#include <memory>

namespace velmina {

class AppState;

struct ChatPageGuard {
    QString chatId;
    QString userId;
    std::weak_ptr<bool> stateAlive;

    static ChatPageGuard note(AppState &state, const QString &chatId);
    // The state lives on with the same account signed in.
    bool sameStateAndUser(AppState &state) const;
    // Also the page shows the same chat.
    bool holds(AppState &state, const QString &shownChatId) const
    {
        return shownChatId == chatId && sameStateAndUser(state);
    }
};

} // namespace velmina
