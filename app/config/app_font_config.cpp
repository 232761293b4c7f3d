/*
 * Maps a stored font value, whatever its case or surrounding spaces, onto the fixed list of
 * choices and from there onto font families. Lookups go through normalize and resolveKey, which
 * ends on the default key when nothing matches, and choiceFor turns that key into its entry.
 * familyFor and headingFamilyFor add the exceptions: an unrecognised name passes through as a
 * family of its own, and default headings use another font than the body.
 */
#include "config/app_font_config.h"

#include "l10n/tr.h"

namespace velmina {

namespace {

const QString kDefaultKey = QStringLiteral("velmina_default");

QString normalize(const std::optional<QString> &value)
{
    return value ? value->trimmed().toLower() : QString();
}

bool isLegacyDefault(const QString &normalized)
{
    return normalized == QLatin1String("inter") || normalized == QLatin1String("p052");
}

} // namespace

QList<AppFontChoice> AppFontConfig::choices()
{
    // The default entry has to stay first, because choiceFor falls back on first().
    return {
        {kDefaultKey, QStringLiteral("Manrope"), l10n::tr(QStringLiteral("По умолчанию")),
         l10n::tr(QStringLiteral("Unbounded для заголовков, Manrope для текста"))},
        {QStringLiteral("nunito_sans"), QStringLiteral("Nunito Sans"), QStringLiteral("Nunito Sans"),
         l10n::tr(QStringLiteral("Округлый, дружелюбный"))},
        {QStringLiteral("manrope"), QStringLiteral("Manrope"), QStringLiteral("Manrope"),
         l10n::tr(QStringLiteral("Современный, мягкий"))},
        {QStringLiteral("roboto"), QStringLiteral("Roboto"), QStringLiteral("Roboto"),
         l10n::tr(QStringLiteral("Классический Android"))},
        {QStringLiteral("noto_sans"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans"),
         l10n::tr(QStringLiteral("Спокойный, универсальный"))},
    };
}

QString AppFontConfig::resolveKey(const std::optional<QString> &value)
{
    const QString n = normalize(value);
    if (n.isEmpty() || n == kDefaultKey)
        return kDefaultKey;
    for (const AppFontChoice &choice : choices()) {
        // The default and "manrope" entries share the family Manrope. Leaving the default out of
        // the family test makes a stored "Manrope" resolve to "manrope" and not to the default,
        // whose headings differ.
        if (choice.key == n || (choice.key != kDefaultKey && choice.family.toLower() == n))
            return choice.key;
    }
    return kDefaultKey;
}

bool AppFontConfig::isSupported(const std::optional<QString> &value)
{
    const QString n = normalize(value);
    if (isLegacyDefault(n))
        return true;
    for (const AppFontChoice &choice : choices()) {
        if (choice.key == n || choice.family.toLower() == n)
            return true;
    }
    return false;
}

AppFontChoice AppFontConfig::choiceFor(const std::optional<QString> &value)
{
    const QString key = resolveKey(value);
    for (const AppFontChoice &choice : choices()) {
        if (choice.key == key)
            return choice;
    }
    return choices().first();
}

QString AppFontConfig::familyFor(const std::optional<QString> &value)
{
    const QString trimmed = value ? value->trimmed() : QString();
    // isSupported is false for an empty value, hence the separate test. "Georgia" comes back as it
    // was stored, while "Inter" counts as supported and ends at Manrope.
    if (!trimmed.isEmpty() && !isSupported(trimmed))
        return trimmed;
    return choiceFor(trimmed).family;
}

QString AppFontConfig::headingFamilyFor(const std::optional<QString> &value)
{
    const QString n = normalize(value);
    if (n.isEmpty() || n == kDefaultKey || isLegacyDefault(n))
        return QStringLiteral("Unbounded");
    return familyFor(value);
}

} // namespace velmina
