/*
 * Checks the texts of the sign-up fields without keeping state: each method treats a missing text
 * as empty and returns the message of the first rule broken, so the order of the tests decides
 * what the user reads.
 */
#include "ui/auth/auth_limits.h"

#include "l10n/tr.h"

#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

// Built on first use and kept.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@.]+(?:\.[^\s@.]+)*\.[^\s@.]{2,}$)"));
    return pattern;
}

} // namespace

std::optional<QString> AuthLimits::validateName(const std::optional<QString> &text)
{
    const QString name = text.value_or(QString()).trimmed();
    if (name.isEmpty())
        return l10n::tr(QStringLiteral("Введите имя"));
    if (name.size() < 2)
        return l10n::tr(QStringLiteral("Минимум 2 символа"));
    if (name.size() > kNameMax)
        return l10n::trFormat(QStringLiteral("Не больше {0} символов"), {kNameMax});
    return std::nullopt;
}

std::optional<QString> AuthLimits::validateEmail(const std::optional<QString> &text)
{
    const QString email = text.value_or(QString()).trimmed();
    if (email.isEmpty())
        return l10n::tr(QStringLiteral("Введите email"));
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    // The index of the @ equals the length of the part before it, so 64 characters pass and 65
    // fail.
    if (email.size() <= kEmailMax && at >= 0 && at <= kEmailLocalMax && emailPattern().match(email).hasMatch())
        return std::nullopt;
    return l10n::tr(QStringLiteral("Неверный email"));
}

std::optional<QString> AuthLimits::validatePassword(const std::optional<QString> &text)
{
    const QString password = text.value_or(QString());
    if (password.isEmpty())
        return l10n::tr(QStringLiteral("Введите пароль"));
    // Trimmed only for this test: spaces around a password count towards its length.
    if (password.trimmed().isEmpty())
        return l10n::tr(QStringLiteral("Пароль не может состоять из пробелов"));
    if (password.size() < kPasswordMin)
        return l10n::tr(QStringLiteral("Минимум 8 символов"));
    return std::nullopt;
}

} // namespace velmina
