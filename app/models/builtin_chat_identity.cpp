/*
 * Supplies ready-made names, descriptions and status lines for two chat kinds, chosen by exact
 * comparison of the kind. Nothing is cached, so each call translates the texts again, and a caller
 * that keeps a result keeps its language too.
 */
#include "models/builtin_chat_identity.h"

#include "l10n/tr.h"

namespace velmina {

BuiltinChatIdentity BuiltinChatIdentity::support()
{
    return {QStringLiteral("support"), l10n::tr(QStringLiteral("Поддержка")),
            l10n::tr(QStringLiteral("Официальный чат поддержки Velmina. Здесь можно получить помощь по работе "
                                    "приложения и аккаунта.")),
            l10n::tr(QStringLiteral("Всегда онлайн"))};
}

BuiltinChatIdentity BuiltinChatIdentity::system()
{
    return {QStringLiteral("velmina_system"), l10n::tr(QStringLiteral("Системные сообщения")),
            l10n::tr(QStringLiteral("Защищённый служебный чат Velmina с уведомлениями о безопасности, входах и "
                                    "важных изменениях аккаунта.")),
            l10n::tr(QStringLiteral("Системный чат"))};
}

std::optional<BuiltinChatIdentity> BuiltinChatIdentity::forId(const std::optional<QString> &kind)
{
    // An absent kind equals neither string and falls through to no identity.
    if (kind == QLatin1String("support"))
        return support();
    if (kind == QLatin1String("velmina_system"))
        return system();
    return std::nullopt;
}

std::optional<BuiltinChatIdentity> builtinChatIdentityFor(const QString &chatId, const std::optional<QString> &kind)
{
    // The chat id is tested before the kind, so a chat with id "local_notes" gets no identity even
    // if its kind says "support".
    if (chatId == QLatin1String("local_notes") || kind == QLatin1String("local_notes"))
        return std::nullopt;
    return BuiltinChatIdentity::forId(kind);
}

} // namespace velmina
