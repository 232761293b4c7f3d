/*
 * Decides what a gesture on a message row does, from the message and the gesture context alone.
 * The double tap, tap and long press functions return an outcome for the screen to run and change
 * nothing. Only toggleSelectedItem writes, and only to the set it is given.
 */
#include "ui/chat/message_row_actions.h"

#include "ui/chat/message_row_facts.h"

namespace velmina {

std::optional<ChatDoubleTapAction> doubleTapActionFor(const Message &message, const MessageGestureContext &context)
{
    // A row still without a server id, empty or starting with "temp_", offers no double tap,
    // whatever action is set.
    if (context.selectionMode || context.textSelectable || context.blockedPrivateChat || context.systemRow ||
        !context.isMember || message.id.isEmpty() || message.id.startsWith(QLatin1String("temp_")) ||
        message.deletedForEveryone || message.destroyed)
        return std::nullopt;
    switch (context.doubleTapAction) {
    case ChatDoubleTapAction::copy:
        if (message.content.value_or(QString()).isEmpty())
            return std::nullopt;
        break;
    case ChatDoubleTapAction::reply:
        if (!context.canWrite)
            return std::nullopt;
        break;
    case ChatDoubleTapAction::reaction:
        if (context.chatId == QLatin1String("local_notes") || !context.quickReactionSet)
            return std::nullopt;
        break;
    }
    return context.doubleTapAction;
}

RowTapOutcome rowTapOutcome(const MessageGestureContext &context, bool withMouse)
{
    if (context.textSelectable || context.systemRow || context.blockedPrivateChat)
        return RowTapOutcome::nothing;
    if (context.selectionMode)
        return RowTapOutcome::toggleSelection;
    return withMouse ? RowTapOutcome::nothing : RowTapOutcome::showActions;
}

RowLongPressOutcome rowLongPressOutcome(const MessageGestureContext &context)
{
    if (context.systemRow || context.textSelectable)
        return RowLongPressOutcome::nothing;
    if (context.selectionMode)
        return RowLongPressOutcome::toggleSelection;
    return context.blockedPrivateChat ? RowLongPressOutcome::startSelection : RowLongPressOutcome::showActions;
}

bool toggleSelectedItem(QSet<QString> &selected, const QStringList &itemIds)
{
    if (itemIds.isEmpty())
        return false;
    // An album chosen in part does not count as whole: with 3 of its 4 pictures chosen, the call
    // adds the fourth instead of removing the three.
    const bool whole = std::all_of(itemIds.cbegin(), itemIds.cend(),
                                   [&](const QString &id) { return selected.contains(id); });
    if (whole) {
        for (const QString &id : itemIds)
            selected.remove(id);
        return true;
    }
    // Only ids not chosen yet count towards the limit, each once. With 48 chosen, an album of 3
    // that has one picture chosen adds 2 and just fits in 50; with 49 chosen it is refused, and
    // the set stays as it was because nothing is inserted before the check.
    QSet<QString> added;
    for (const QString &id : itemIds)
        if (!selected.contains(id))
            added.insert(id);
    if (selected.size() + added.size() > kMaxSelectedMessages)
        return false;
    selected.unite(added);
    return true;
}

bool offersComments(const Message &message, const QString &chatType)
{
    return chatType == QLatin1String("channel") && !message.threadRoot && !isSystemOrCallLogMessage(message);
}

} // namespace velmina
