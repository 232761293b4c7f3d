#pragma once

// What the message list decides about one row of the chat before the bubble
// is laid out: its key, its neighbours, the space under it, and the marks
// the screen puts on it (unseen, selected, highlighted, the jump anchor,
// the unread divider above it). Pure, so that a build costs no widgets.

#include "ui/chat/message_list_items.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace velmina {

// A system notice or a call record, told apart from what people wrote.
bool isSystemOrCallLogMessage(const Message &message);
// Which side the bubble sits on: every post of a channel on the leading
// side; elsewhere the user's own on the trailing side.
enum class BubbleSide { leading, trailing };
BubbleSide messageBubbleSide(const Message &message, const QString &userId, bool channel);
// The key that stays with a row from the echo to the server's copy: the
// client message id, else the temporary id, else the server id.
QString stableMessageKey(const Message &message);

struct MessageRowContext {
    QString userId;
    bool channel = false;
    qint64 nowMicros = 0;
    QSet<QString> initialUnreadIds{};
    std::optional<QString> firstUnreadId{};
    std::optional<QString> highlightedMessageId{};
    std::optional<QString> jumpTargetId{};
    bool selectionMode = false;
    QSet<QString> selectedIds{};
};

struct MessageRowFacts {
    QString messageId;
    QString stableKey;
    QStringList itemIds; // the message and the rest of its album
    bool isMine = false;
    bool systemRow = false;
    bool sameSenderDayAsOlder = false;
    bool sameSenderDayAsNewer = false;
    bool groupedWithOlder = false;
    bool groupedWithNewer = false;
    int bottomGap = 4; // the space under the row, towards the newer one
    bool unseen = false;
    bool highlighted = false;
    bool selected = false;
    bool jumpAnchor = false;
    bool unreadDividerAbove = false;
};

// The message and the rest of its album (the album's first picture is the
// message itself), empty ids dropped: what choosing the row chooses.
QStringList messageItemIds(const Message &message, const std::vector<MessagePtr> &album);

// The facts of the message item at `index` of `items` (oldest first).
MessageRowFacts messageRowFacts(const std::vector<MessageListItem> &items, std::size_t index,
                                const MessageRowContext &context);

// Whether a message that comes into view may play its entrance: made after
// the chat opened, or, once the opening has settled (0.9 s), made less than
// two minutes before it.
bool entranceTimeQualifies(const Message &message, qint64 openedAtMicros, qint64 nowMicros);
// Whether it may ever qualify, whatever the time: not made before the
// look-back from the opening.
bool entranceMayQualify(const Message &message, qint64 openedAtMicros);

} // namespace velmina
