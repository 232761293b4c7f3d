/*
 * Reads the chat's slow-mode JSON without relying on its shape: a null chat, an absent setting or
 * a non-object means no slow mode and a delay of 0. No state is kept, and the delay ignores the
 * enabled flag and the exemptions, which slowModeApplies checks.
 */
#include "state/sending/slow_mode.h"

#include "l10n/tr.h"

namespace velmina {

bool slowModeApplies(const Chat *chat, const QString &userId)
{
    if (!chat || !chat->slowMode || !chat->slowMode->is_object())
        return false;
    if (!userId.isEmpty()) {
        if (chat->owner && chat->owner->id == userId)
            return false;
        for (const UserPtr &admin : chat->admins)
            if (admin && admin->id == userId)
                return false;
    }
    return readFlag(*chat->slowMode, {"enabled"});
}

qint64 slowModeDelay(const Chat *chat)
{
    if (!chat || !chat->slowMode || !chat->slowMode->is_object())
        return 0;
    const Json *delay = field(*chat->slowMode, "delaySec");
    if (!delay || delay->is_null())
        return 0;
    if (delay->is_number_integer())
        return delay->get<qint64>();
    bool ok = false;
    // A text such as " 45 " gives 45, while "1.5" does not parse and gives 0.
    const qint64 parsed = textForm(*delay).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

QString slowModeNoticeText(qint64 delaySeconds)
{
    return delaySeconds < 300 ? l10n::tr(QStringLiteral("Медленный режим: не чаще одного сообщения каждые 30 с"))
                              : l10n::tr(QStringLiteral("Медленный режим: не чаще одного сообщения каждые 5 минут"));
}

} // namespace velmina
