#pragma once

// How any part of the app opens a chat in the main window: it hands a
// selection to the window's `ChatOpenRequests`; the shell switches to the
// chats tab and the chats workspace takes the request once.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

class QWidget;

namespace velmina {

struct ChatSelection {
    QString chatId;
    // Shown until the chat has loaded.
    std::optional<QString> title{};
    // A message to open the chat at.
    std::optional<QString> messageId{};

    bool operator==(const ChatSelection &) const = default;
};

// One per window, attached to its root view, so every window and every test
// has its own.
class ChatOpenRequests : public QObject {
    Q_OBJECT
public:
    explicit ChatOpenRequests(QWidget *root);

    // The requests of the window that holds the widget, or none.
    static ChatOpenRequests *of(const QWidget *widget);

    // Asks the shell to show the chats tab, then places the request; every
    // call notifies, also for the chat requested just before.
    void open(ChatSelection selection);
    // Takes the pending request (none when there is none).
    std::optional<ChatSelection> takePending();
    const std::optional<ChatSelection> &pending() const { return m_pending; }

    int revealChats() const { return m_revealChats; }
    int revealChatList() const { return m_revealChatList; }
    // Asks the chats workspace to close its open chat.
    void requestChatList();

    // Chats workspaces shown that take open requests; callers that may run
    // without a shell (notification taps) open a page themselves at 0.
    int liveRequestHandlers() const { return m_liveRequestHandlers; }
    void addRequestHandler() { ++m_liveRequestHandlers; }
    void removeRequestHandler() { --m_liveRequestHandlers; }

Q_SIGNALS:
    void revealChatsChanged();
    void pendingChanged();
    void revealChatListChanged();

private:
    std::optional<ChatSelection> m_pending;
    int m_revealChats = 0;
    int m_revealChatList = 0;
    int m_liveRequestHandlers = 0;
};

} // namespace velmina
