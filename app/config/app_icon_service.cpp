/*
 * Keeps the icon catalogue as a table of UTF-16 literals and answers lookups by id. Each call to
 * options builds a new list in table order, and the other two methods scan such a list, so a
 * design added to the table is at once known to both.
 */
#include "config/app_icon_service.h"

namespace velmina {

QList<AppIconOption> AppIconService::options()
{
    static const char16_t *const table[][2] = {
        {u"free1", u"Лето"},
        {u"free2", u"Градиент"},
        {u"free3", u"Неоновая тёмная"},
        {u"free4", u"Светлое стекло"},
        {u"free5", u"Облака"},
        {u"free6", u"Классика светлая"},
        {u"free7", u"Классика тёмная"},
        {u"pro11", u"Северное сияние"},
        {u"pro1", u"Новогодняя ночь"},
        {u"pro2", u"Жидкий неон"},
        {u"pro3", u"Фиолетовый неон"},
        {u"pro4", u"Зимний уют"},
        {u"pro5", u"Природа"},
        {u"pro6", u"Пицца"},
        {u"pro7", u"Кристалл"},
        {u"pro8", u"Мороженое"},
        {u"pro9", u"Лёд"},
        {u"pro10", u"Новогодняя"},
        {u"pro12", u"Снежная светлая"},
        {u"pro13", u"Зимний лес"},
        {u"pro14", u"Сакура"},
        {u"pro15", u"Неоновая волна"},
        {u"pro16", u"Шоколад"},
        {u"pro17", u"Осень"},
        {u"pro18", u"Воздушная"},
    };
    QList<AppIconOption> list;
    for (const auto &row : table)
        list.append({QString::fromUtf16(row[0]), QString::fromUtf16(row[1])});
    return list;
}

bool AppIconService::isKnownIcon(const QString &id)
{
    for (const AppIconOption &option : options())
        if (option.id == id)
            return true;
    return false;
}

AppIconOption AppIconService::optionFor(const QString &id)
{
    const QList<AppIconOption> all = options();
    for (const AppIconOption &option : all)
        if (option.id == id)
            return option;
    // An unknown id such as "pro99" reaches this second pass, which returns the "free3" entry. The
    // last line serves only if the table loses that id, and it needs a table that is not empty.
    for (const AppIconOption &option : all)
        if (option.id == kDefaultIcon)
            return option;
    return all.front();
}

} // namespace velmina
