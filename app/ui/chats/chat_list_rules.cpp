/*
 * Works out what a chat row and its folder show from the values passed in, keeping nothing between
 * calls except one constant table of role names. The folder test leans on the bot test, and the
 * row's read mark on the last message and its readers list. Missing input such as no time, no
 * message or an empty user id gets an answer too: an empty label or false.
 */
#include "ui/chats/chat_list_rules.h"

#include "l10n/tr.h"

#include <QtCore/QDateTime>
#include <algorithm>
#include <cmath>

namespace velmina {

bool isBotLikeChat(const Chat &chat, const QString &userId)
{
    // These types settle the answer before any participant is read, so such a chat counts as a
    // bot's even with an empty participants list.
    if (chat.type == u"support" || chat.type == u"velmina_system" || chat.type == u"velmina_ai")
        return true;
    static const QString roles[] = {QStringLiteral("bot"), QStringLiteral("velmina_bot"), QStringLiteral("velmina_ai"),
                                    QStringLiteral("system")};
    // The id is compared last: most participants are no bots at all, and
    // this runs over every chat of the list.
    return std::any_of(chat.participants.begin(), chat.participants.end(), [&](const UserPtr &user) {
        if (!user)
            return false;
        const bool botLike =
            user->isBot || (user->role && std::find(std::begin(roles), std::end(roles), *user->role) != std::end(roles));
        return botLike && user->id != userId;
    });
}

bool isHiddenEmptyChat(const Chat &chat, bool hasDraft)
{
    // The record's own fields first: a list's walk asks this of every chat,
    // and most have a last message, which settles it without reading a text.
    return !chat.lastMessage && chat.unreadCount <= 0 && !chat.isPinned && !hasDraft && chat.type == u"private" &&
           chat.id != u"local_notes";
}

bool chatInFolder(const Chat &chat, const ChatFolder &folder, const QString &userId)
{
    if (folder.kind == u"all")
        return true;
    if (folder.kind == u"channels")
        return chat.type == u"channel";
    if (folder.kind == u"bots")
        return isBotLikeChat(chat, userId);
    // The complement of "bots", less the channels. A channel with a bot among its participants is
    // therefore held by both "channels" and "bots", but not by "personal".
    if (folder.kind == u"personal")
        return chat.type != u"channel" && !isBotLikeChat(chat, userId);
    return folder.chatIds.contains(chat.id);
}

ChatFolder shownFolder(const QList<ChatFolder> &visible, const QString &selectedId)
{
    for (const ChatFolder &folder : visible)
        if (folder.folderId == selectedId)
            return folder;
    if (!visible.isEmpty())
        return visible.first();
    return ChatFolder::builtInFolders().first();
}

QString chatListTimeLabel(const std::optional<DateTimeUs> &createdAt, qint64 nowMicros, const QTimeZone &zone)
{
    if (!createdAt)
        return {};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(createdAt->millis(), zone);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMicros / 1000, zone);
    if (!when.isValid() || !now.isValid())
        return {};
    const QDate day = when.date();
    const QDate today = now.date();
    if (day == today)
        return when.toString(QStringLiteral("HH:mm"));
    // The calendar day before, not "now minus 24 hours": on the day clocks
    // go back or forward that lands on the wrong date for an hour.
    if (day == today.addDays(-1))
        return l10n::tr(QStringLiteral("Вчера"));
    // Yesterday is tested first, so on 1 January the 31st of December still reads "Вчера"; on 2
    // January it has another year and gets the long form.
    if (day.year() == today.year())
        return day.toString(QStringLiteral("dd.MM"));
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

bool lastMessageIsOwn(const Chat &chat, const QString &userId)
{
    const MessagePtr &message = chat.lastMessage;
    // Without the check for an empty user id, a sender whose id is empty too would pass as the
    // user.
    return message && !userId.isEmpty() && message->type != u"system" && message->sender &&
           message->sender->id == userId;
}

bool lastOwnMessageRead(const Chat &chat, const QString &userId)
{
    // The sender is not looked at here, so the answer means something only where lastMessageIsOwn
    // holds.
    const MessagePtr &message = chat.lastMessage;
    if (userId.isEmpty() || !message)
        return false;
    // The flag counts only while there are no readers to go by. A list naming just the user gives
    // false, even when isRead is set.
    if (!message->readBy || !message->readBy->is_array() || message->readBy->empty())
        return message->isRead;
    for (const Json &reader : *message->readBy) {
        QString id;
        if (reader.is_object())
            id = readText(reader, {"_id", "id"});
        else
            id = idToString(reader);
        if (!id.isEmpty() && id != userId)
            return true;
    }
    return false;
}

QString unreadBadgeText(qint64 count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

int chatsHeaderHeight(const TextScaler &scaler)
{
    // A scaler that turns 22 into 28.6 keeps 56; one that turns it into 30.8 gives 72.
    return scaler.scale(22) > 30 ? 72 : 56;
}

int storiesStripHeight(const TextScaler &scaler)
{
    // With sizes left at 15 and 13 the sum is 19.5 + 18.2 + 52 = 89.7, so 116 holds; doubled sizes
    // give 127.4, rounded up to 128.
    return static_cast<int>(std::ceil(std::max(116.0, 1.3 * scaler.scale(15) + 1.4 * scaler.scale(13) + 52)));
}

} // namespace velmina
