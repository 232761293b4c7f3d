#pragma once

// What a tap, a long press or a double tap on a message row of the chat
// does, decided from the row and the screen alone; the screen then runs it.

#include "models/message.h"
#include "storage/local_chat_options.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

// At most this many messages are chosen at once.
inline constexpr int kMaxSelectedMessages = 50;

struct MessageGestureContext {
    QString chatId;
    QString chatType;
    bool selectionMode = false;
    bool textSelectable = false;
    bool blockedPrivateChat = false; // blocked by either side
    bool systemRow = false;
    bool isMember = true;
    bool canWrite = true;
    bool quickReactionSet = false;
    ChatDoubleTapAction doubleTapAction = ChatDoubleTapAction::reaction;
};

// The double-tap action a row offers, if any.
std::optional<ChatDoubleTapAction> doubleTapActionFor(const Message &message, const MessageGestureContext &context);

enum class RowTapOutcome { nothing, toggleSelection, showActions };
// A primary tap: with a mouse the actions open by the secondary button, so
// a left click opens nothing; a touch tap opens them.
RowTapOutcome rowTapOutcome(const MessageGestureContext &context, bool withMouse);

enum class RowLongPressOutcome { nothing, toggleSelection, startSelection, showActions };
// A long press: in a blocked private chat it starts choosing messages.
RowLongPressOutcome rowLongPressOutcome(const MessageGestureContext &context);

// Adds the item (a message or a whole album) to the chosen ones, or takes
// it out when all of it is chosen; an addition past the limit changes
// nothing. Whether anything changed.
bool toggleSelectedItem(QSet<QString> &selected, const QStringList &itemIds);

// Whether a post offers its comments: a channel's own posts, not thread
// replies, system rows or call records.
bool offersComments(const Message &message, const QString &chatType);

} // namespace velmina
