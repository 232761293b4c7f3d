#include "models/workshop_pack.h"

#include "l10n/tr.h"
#include "models/record_json.h"

namespace velmina {

namespace {

QString textOf(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return {};
    return optionalText(field(object, key)).value_or(QString());
}

} // namespace

WorkshopSticker WorkshopSticker::fromJson(const Json &item)
{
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
    for (const Json &item : *items)
        if (item.is_object())
            stickers.append(WorkshopSticker::fromJson(item));
    return stickers;
}

QString WorkshopPack::reviewStatus() const
{
    const Json *status = m_data.is_object() ? field(m_data, "reviewStatus") : nullptr;
    return optionalText(status).value_or(QStringLiteral("draft"));
}

qint64 WorkshopPack::revision() const
{
    const Json *value = m_data.is_object() ? field(m_data, "revision") : nullptr;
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
    static const std::pair<const char *, const char *> labels[] = {
        {"draft", "Черновик"},
        {"pending", "На проверке"},
        {"approved", "Одобрен"},
        {"rejected", "Нужна доработка"},
    };
    for (const auto &[key, label] : labels)
        if (status == QLatin1String(key))
            return l10n::tr(QString::fromUtf8(label));
    return status;
}

} // namespace velmina
