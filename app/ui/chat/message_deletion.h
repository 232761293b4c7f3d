#pragma once

// Deleting messages from the chat page: the choice of everyone or only the
// user, then, with the undo option on, five seconds in which the messages
// are hidden behind a toast with "Вернуть" before anything reaches the
// server. One deletion at a time per page.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class ChatDetailScreenState;
class LocalChatOptions;
struct ChatSnack;

class MessageDeletion : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kUndoWindow = std::chrono::seconds(5);

    struct Hooks {
        std::function<void(const ChatSnack &snack)> snack;
        std::function<void()> hideSnack;
        std::function<void()> rebuild;
    };

    MessageDeletion(AppState &state, ChatDetailScreenState &screen, QWidget *view, LocalChatOptions *options,
                    Hooks hooks);

    // The menu's "Удалить" / "Удалить у меня": the user's own message and a
    // message of a chat the user manages ask first; another's is deleted
    // for the user alone.
    QCoro::Task<> deleteFromMenu(Json message, bool own, bool manager);
    // The selection header's "Удалить у меня": the chosen messages go for
    // the user alone.
    QCoro::Task<> deleteSelectedForMe();
    // The selection's menu: the choice of everyone or only the user first.
    QCoro::Task<> deleteSelectedWithChoice();
    // The common routine; `single` is the menu's one message.
    QCoro::Task<> deleteWithUndo(QStringList ids, bool forEveryone, bool single);
    // The undo window's toast is showing "Вернуть" for this deletion.
    bool waiting() const { return m_waiting; }
    // Presses "Вернуть" of the shown toast.
    void undo();

private:
    // The choice sheet's answer: "all", "me" or none.
    QCoro::Task<std::optional<QString>> askChoice(bool offerEveryone);

    AppState &m_state;
    ChatDetailScreenState &m_screen;
    QWidget *m_view;
    LocalChatOptions *m_options;
    Hooks m_hooks;
    bool m_waiting = false;
    std::function<void()> m_undo;
};

} // namespace velmina
