/*
 * Turns a blocked chat, or a bare kind and reason, into the texts of a notice. The chat function
 * only picks the kind and the reason and leaves the wording to administrativeBanNoticeForKind.
 * Title and message are translated when the notice is built, the reason label each time body is
 * called.
 */
#include "models/administrative_ban_notice.h"

#include "l10n/tr.h"
#include "models/user.h"

namespace velmina {

QString AdministrativeBanNotice::body() const
{
    if (m_reason.isEmpty())
        return m_message;
    return l10n::trFormat(QStringLiteral("{0}\n\nПричина: {1}"), {m_message, m_reason});
}

AdministrativeBanNotice administrativeBanNoticeForKind(const QString &kind, const QString &reason)
{
    AdministrativeBanNotice notice;
    notice.m_kind = kind;
    // Trimming here lets body rely on a plain empty test: a reason of spaces adds no reason line.
    notice.m_reason = reason.trimmed();
    if (kind == QLatin1String("channel")) {
        notice.m_title = l10n::tr(QStringLiteral("Канал заблокирован"));
        notice.m_message = l10n::tr(QStringLiteral("Этот канал заблокирован администрацией Velmina и недоступен."));
    } else if (kind == QLatin1String("group")) {
        notice.m_title = l10n::tr(QStringLiteral("Группа заблокирована"));
        notice.m_message = l10n::tr(QStringLiteral("Эта группа заблокирована администрацией Velmina и недоступна."));
    } else if (kind == QLatin1String("bot")) {
        notice.m_title = l10n::tr(QStringLiteral("Бот заблокирован"));
        notice.m_message = l10n::tr(QStringLiteral("Этот бот заблокирован администрацией Velmina и недоступен."));
    } else {
        // Any other kind gets the wording for a person, while m_kind keeps the string as given.
        notice.m_title = l10n::tr(QStringLiteral("Пользователь заблокирован"));
        notice.m_message = l10n::tr(QStringLiteral("Этот человек заблокирован администрацией Velmina и недоступен."));
    }
    return notice;
}

AdministrativeBanNotice administrativeBanNoticeForChat(const Chat &chat, const QString &currentUserId)
{
    const QString type = chat.type.toLower();
    UserPtr peer;
    // Only these types look for a peer, so a group or channel never shows a participant's own
    // reason.
    if (type == QLatin1String("private") || type == QLatin1String("bot")) {
        for (const UserPtr &user : chat.participants) {
            if (user && user->id != currentUserId) {
                peer = user;
                break;
            }
        }
    }
    // A "private" chat whose peer has isBot set becomes "bot"; without a bot peer it stays "user".
    QString kind = QStringLiteral("user");
    if (type == QLatin1String("channel"))
        kind = QStringLiteral("channel");
    else if (type == QLatin1String("group"))
        kind = QStringLiteral("group");
    else if (type == QLatin1String("bot") || (peer && peer->isBot))
        kind = QStringLiteral("bot");
    // The chat's own reason wins; the peer's is used only when that one is absent or blank.
    QString reason = chat.bannedReason.value_or(QString()).trimmed();
    if (reason.isEmpty() && peer)
        reason = peer->bannedReason.value_or(QString()).trimmed();
    return administrativeBanNoticeForKind(kind, reason);
}

} // namespace velmina
