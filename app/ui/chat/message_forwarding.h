#pragma once

// Forwarding from the chat page: "Переслать" in a message's menu (the
// message, or its album) and in the selection header (at most 10 chosen
// messages, oldest first). Both go through the forward picker; the same
// chat takes them as its forward draft, another chat's page opens with them
// and the comment waiting to be sent.

#include "models/message.h"
#include "ui/composer/forward_chat_picker.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChatDetailScreenState;

inline constexpr int kForwardLimit = 10;

// The menu's list: the message, or, when it is a picture of an album, the
// loaded pictures of that album by the same sender in their group order,
// the first 10 of them.
std::vector<MessagePtr> forwardedFromMenu(const MessagePtr &message, const std::vector<MessagePtr> &loaded);

// The selection's list by "createdAt", or the text that refuses it: more
// than 10 chosen, or some of them not loaded.
struct SelectionForward {
    std::optional<QString> refusal;
    std::vector<MessagePtr> messages;
};
SelectionForward forwardedFromSelection(const QSet<QString> &ids, const std::vector<MessagePtr> &loaded);

class MessageForwarding : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString &text)> snack;
        // The picker for the source chat and the count (none: the sheet).
        std::function<QCoro::Task<std::optional<ForwardSelection>>(QString sourceChatId, int count)> pick{};
        // Opens another chat's page with the messages and the comment.
        std::function<void(const QString &chatId, const QString &title, std::vector<MessagePtr> messages,
                           const QString &comment)>
            openChat;
    };
    MessageForwarding(AppState &state, ChatDetailScreenState &screen, QWidget *view, Hooks hooks);

    QCoro::Task<> forwardFromMenu(MessagePtr message);
    QCoro::Task<> forwardSelected();
    // The common road: the picker, then the draft here or the other page.
    QCoro::Task<> forward(std::vector<MessagePtr> messages);

private:
    std::vector<MessagePtr> loaded() const;

    AppState &m_state;
    ChatDetailScreenState &m_screen;
    QPointer<QWidget> m_view;
    Hooks m_hooks;
};

} // namespace velmina
