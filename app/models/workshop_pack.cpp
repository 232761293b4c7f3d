/*
 * Gives typed access to a sticker pack that stays stored as the JSON it arrived in. Each getter
 * looks its key up in that JSON at the time of the call and supplies a fallback for missing data,
 * so nothing is cached and a malformed pack reads as an empty draft. The review status stays a raw
 * text until workshopReviewStatusLabel turns it into a label.
 */
#include "models/workshop_pack.h"

#include "l10n/tr.h"
#include "models/record_json.h"

namespace velmina {

namespace {

QString textOf(const Json &object, std::string_view key)
{
    // A pack can be built from any JSON value, so the type is tested before a key is looked up.
    if (!object.is_object())
        return {};
    return optionalText(field(object, key)).value_or(QString());
}

} // namespace

WorkshopSticker WorkshopSticker::fromJson(const Json &item)
{
    // The values fill the members by position, and all three are texts, so a changed order would
    // still compile.
    return WorkshopSticker{textOf(item, "id"), textOf(item, "url"), textOf(item, "label")};
}

QString WorkshopPack::id() const { return textOf(m_data, "id"); }
QString WorkshopPack::title() const { return textOf(m_data, "title"); }
QString WorkshopPack::description() const { return textOf(m_data, "description"); }
QString WorkshopPack::author() const { return textOf(m_data, "author"); }
QString WorkshopPack::reviewReason() const { return textOf(m_data, "reviewReason"); }

QList<WorkshopSticker> WorkshopPack::stickers() const
{
    QList<WorkshopSticker> stickers;
    const Json *items = m_data.is_object() ? field(m_data, "items") : nullptr;
    if (!items || !items->is_array())
        return stickers;
    // Elements that are not objects are skipped, so a position in the result may differ from the
    // one in "items". The list is built anew on each call.
    for (const Json &item : *items)
        if (item.is_object())
            stickers.append(WorkshopSticker::fromJson(item));
    return stickers;
}

QString WorkshopPack::reviewStatus() const
{
    const Json *status = m_data.is_object() ? field(m_data, "reviewStatus") : nullptr;
    // An unknown status is passed on unchanged; only the label treats it as a draft.
    return optionalText(status).value_or(QStringLiteral("draft"));
}

qint64 WorkshopPack::revision() const
{
    const Json *value = m_data.is_object() ? field(m_data, "revision") : nullptr;
    // For example, 3.9 reads as 3.
    return truncatedNumber(value).value_or(1);
}

bool WorkshopPack::owned() const { return m_data.is_object() && readFlag(m_data, {"owned"}); }
bool WorkshopPack::isInstalled() const { return m_data.is_object() && readFlag(m_data, {"installed"}); }

std::optional<QString> WorkshopPack::shareCode() const
{
    if (!m_data.is_object())
        return std::nullopt;
    return optionalText(field(m_data, {"shareCode", "shareToken"}));
}

QString workshopReviewStatusLabel(const QString &status)
{
    if (status == QLatin1String("pending"))
        return l10n::tr(QStringLiteral("На проверке"));
    if (status == QLatin1String("approved"))
        return l10n::tr(QStringLiteral("Одобрен"));
    if (status == QLatin1String("rejected"))
        return l10n::tr(QStringLiteral("Нужна доработка"));
    // "draft", and a status this version does not know: the server's own
    // word is never shown as it stands.
    return l10n::tr(QStringLiteral("Черновик"));
}

} // namespace velmina
