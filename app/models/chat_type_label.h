#pragma once

// What kind of chat a chat is, as the user reads it: the label under
// chat-list avatars and in search results.

#include <QtCore/QString>

namespace velmina {

struct Chat;

// A participant other than `userId` is a business account.
bool hasBusinessPeer(const Chat &chat, const QString &userId);
// The translated name of the chat's kind ("Группа", "Бот", "Личный чат" …)
// for the signed-in user `userId`.
QString typeLabel(const Chat &chat, const QString &userId);

} // namespace velmina
