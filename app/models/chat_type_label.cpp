/*
 * Chooses the translated label for a chat by a chain of tests in which the first match wins. The
 * chat's id is tested first, then its type, then whether it is a bot conversation, and last
 * whether a business account takes part. A chat that passes none of them is labelled as a personal
 * chat.
 */
#include "models/chat_type_label.h"

#include "l10n/tr.h"
#include "models/chat.h"

namespace velmina {

bool hasBusinessPeer(const Chat &chat, const QString &userId)
{
    for (const UserPtr &participant : chat.participants)
        if (participant && participant->id != userId && participant->isBusiness())
            return true;
    return false;
}

QString typeLabel(const Chat &chat, const QString &userId)
{
    if (chat.id == QLatin1String("local_notes"))
        return l10n::tr(QStringLiteral("Заметки"));
    if (chat.type == QLatin1String("group"))
        return l10n::tr(QStringLiteral("Группа"));
    if (chat.type == QLatin1String("channel"))
        return l10n::tr(QStringLiteral("Канал"));
    if (chat.type == QLatin1String("support"))
        return l10n::tr(QStringLiteral("Поддержка"));
    if (chat.type == QLatin1String("velmina_system"))
        return l10n::tr(QStringLiteral("Системный чат"));
    if (chat.type == QLatin1String("velmina_ai"))
        return l10n::tr(QStringLiteral("Орвен AI"));
    if (chat.isBotConversation())
        return l10n::tr(QStringLiteral("Бот"));
    // Comes after the type tests, so a group with a business member is still labelled a group.
    if (hasBusinessPeer(chat, userId))
        return l10n::tr(QStringLiteral("Бизнес-аккаунт"));
    return l10n::tr(QStringLiteral("Личный чат"));
}

} // namespace velmina
