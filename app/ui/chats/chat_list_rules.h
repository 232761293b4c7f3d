#pragma once

// The decisions behind the chat list that need no widgets: which chats a
// folder holds, which private chats stay out of the list, the time label of
// a row, the read mark of the user's own last message and the header's
// heights. The chats tab, the archive and the benches share them.

#include "models/chat.h"
#include "models/chat_folder.h"
#include "theme/media_settings.h"

#include <QtCore/QTimeZone>

namespace velmina {

// A chat of type "support", "velmina_system" or "velmina_ai", or one with a
// participant other than `userId` who is a bot or has a bot's role.
bool isBotLikeChat(const Chat &chat, const QString &userId);

// A private chat other than the notes chat with no last message, no unread
// messages, not pinned and without a draft: it stays out of the list.
bool isHiddenEmptyChat(const Chat &chat, bool hasDraft);

// Whether the folder holds the chat, by its kind ("all", "channels",
// "bots", "personal") or, for a custom folder, by its chat ids.
bool chatInFolder(const Chat &chat, const ChatFolder &folder, const QString &userId);

// The folder the list shows: the visible one with the selected id, else the
// first visible one, else the first built-in folder.
ChatFolder shownFolder(const QList<ChatFolder> &visible, const QString &selectedId);

// A row's time: "HH:mm" today, "Вчера" on the calendar day before today,
// "dd.MM" earlier this year, else "dd.MM.yyyy"; "" without a time. Days are
// the zone's calendar days, so a day of 23 or 25 hours is still one day.
QString chatListTimeLabel(const std::optional<DateTimeUs> &createdAt, qint64 nowMicros,
                          const QTimeZone &zone = QTimeZone::systemTimeZone());

// The chat's last message exists, is not a system message and is the user's.
bool lastMessageIsOwn(const Chat &chat, const QString &userId);
// That own message was read: without a readers list its read flag, else
// whether a reader other than the user is listed.
bool lastOwnMessageRead(const Chat &chat, const QString &userId);

// A count as a badge shows it: "99+" from 100 on.
QString unreadBadgeText(qint64 count);

// 72 when the text scale makes a 22 px font larger than 30 px, else 56.
int chatsHeaderHeight(const TextScaler &scaler);
// At least 116: room for the strip's avatars and two lines of names.
int storiesStripHeight(const TextScaler &scaler);

} // namespace velmina
