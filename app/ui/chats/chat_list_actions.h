#pragma once

// What can be done to chats from the list: the action menu for one chat or
// a selection (which entries it offers and what each runs), the shorter
// menu of an archived chat, and the undo offers whose snack bars stay until
// dismissed. The runs go chat by chat and stop when the account changes
// under them, so nothing meant for one account reaches another.

#include "models/chat.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtCore/QPointer>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChatStates;
class OverlayHost;
struct VelminaColors;

// What the menu's labels and entries depend on.
struct ChatMenuFacts {
    bool allPinned = false;
    bool allMuted = false;
    bool allDeletable = false;
    bool anyUnread = false; // among the chats other than the notes
    int realChats = 0;      // the chats other than the notes
};

// A private chat of two, or a group or channel the user owns or administers.
bool allowsDeleteForEveryone(const Chat &chat, const QString &userId);
ChatMenuFacts chatMenuFacts(const std::vector<ChatPtr> &chats, const QString &userId, const ChatStates &states);
QList<VelminaActionSheetItem> chatMenuItems(const ChatMenuFacts &facts, int count, const VelminaColors &colors);
// The archived chat's menu: restore, read state, notifications.
QList<VelminaActionSheetItem> archivedChatMenuItems(const Chat &chat, const ChatStates &states,
                                                    const VelminaColors &colors);

// An operation on one chat: none on success, else the text to show.
using ChatOperation = std::function<QCoro::Task<std::optional<QString>>(ChatPtr)>;
struct ChatRunResult {
    std::optional<QString> error; // the first one met
    bool stopped = false;         // the account changed: nothing is shown
};
// Runs the operation on each chat in turn, awaiting each; every chat is
// attempted while the account stays the one the run began in.
QCoro::Task<ChatRunResult> runForChats(AppState &state, std::vector<ChatPtr> chats, ChatOperation operation);

// Shows the snack bar with "Вернуть" until dismissed. It goes when the
// account changes, and a press checks the account again before undoing.
void offerUndo(OverlayHost &host, AppState &state, const QString &text, std::function<void()> undo);

// Shows the chat menu for the chats (at `at`, global, or at the last press)
// and runs the choice; `afterAction` runs after any chosen action while
// `view` lives.
QCoro::Task<> showChatActions(QPointer<QWidget> view, AppState *state, std::vector<ChatPtr> chats,
                              std::optional<QPoint> at, std::function<void()> afterAction);
QCoro::Task<> showArchivedChatActions(QPointer<QWidget> view, AppState *state, ChatPtr chat, std::optional<QPoint> at);

} // namespace velmina
