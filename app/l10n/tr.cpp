/*
 * Turns the Russian texts used as keys into what the user sees, filling in arguments and choosing
 * noun forms. Lookups go through englishFor into one table built from the embedded JSON, and tr
 * falls back to the Russian text when a row is missing. The formatting, plural and date helpers
 * end in tr, so AppLang::code() is read at each call and a text already returned does not change
 * with the language.
 */
#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "l10n/plural.h"

#include "l10n/app_lang.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace velmina::l10n {

namespace {

// One JSON object per area, merged at first use.
const char *const kEnglishTables[] = {
#include "l10n_en_table.inc"
};

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> result;
        // A table that doesn't parse to an object is skipped without losing the others. When a key
        // occurs twice, the later row replaces the earlier one.
        for (const char *text : kEnglishTables) {
            const auto json = parseJson(std::string_view(text));
            if (!json || !json->is_object())
                continue;
            for (const auto &[russian, english] : json->items())
                if (english.is_string())
                    result.insert(toQString(russian), toQString(english.get<std::string>()));
        }
        return result;
    }();
    return map;
}

} // namespace

// The pointer leads into the shared table, which is not changed after it is built; callers must
// not delete it.
const QString *englishFor(const QString &russian)
{
    auto it = table().constFind(russian);
    return it == table().constEnd() ? nullptr : &*it;
}

qsizetype englishTableSize() { return table().size(); }

QString tr(const QString &russian)
{
    // Returns before the lookup, so Russian never causes the table to be built here.
    if (AppLang::code() != QLatin1String("en"))
        return russian;
    const QString *english = englishFor(russian);
    return english ? *english : russian;
}

QString trAt(const QString &russian, const char *place)
{
    if (AppLang::code() != QLatin1String("en"))
        return russian;
    if (const QString *english = englishFor(russian + QLatin1Char('@') + QLatin1String(place)))
        return *english;
    return tr(russian);
}

namespace {

// A value as a text shows it: numbers in their shortest plain form ("3",
// "2.5"), lists as their items' forms joined by ", ", nothing for none.
QString textForm(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QStringList:
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QVariantList: {
        QStringList items;
        // Items go through the same rules, so a nested list is flattened: 1 and a list of 2 and 3
        // give "1, 2, 3". An empty item keeps its place between the commas.
        for (const QVariant &item : value.toList())
            items << textForm(item);
        return items.join(QStringLiteral(", "));
    }
    default:
        return value.toString();
    }
}

} // namespace

QString trFormat(const QString &russian, const QVariantList &args)
{
    // The template is looked up with its placeholders still in it, so the English row may reorder
    // or repeat them.
    QString result = tr(russian);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString text = textForm(args[i]);
        result.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), text);
    }
    return result;
}

QString trFormat(const QString &russian, std::initializer_list<QVariant> args)
{
    return trFormat(russian, QVariantList(args));
}

QString pluralWord(qint64 count, const QString &one, const QString &few, const QString &many)
{
    // English has one form for one and another for every other count: the
    // Russian rule would make 21 or 101 singular there.
    if (AppLang::code() == QLatin1String("en"))
        return tr(count == 1 || count == -1 ? one : many);
    const qint64 r100 = ((count % 100) + 100) % 100;
    const qint64 r10 = ((count % 10) + 10) % 10;
    // Tested before the last digit: 112 leaves 12 here and takes `many`, though its last digit 2
    // would give `few`. 121 leaves 21, passes on and takes `one`.
    if (r100 >= 11 && r100 <= 14)
        return tr(many);
    if (r10 == 1)
        return tr(one);
    if (r10 >= 2 && r10 <= 4)
        return tr(few);
    return tr(many);
}

QString decimalText(double value, int decimals)
{
    const QString plain = QString::number(value, 'f', decimals);
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    if (point < 0)
        return plain;
    // Both parts are passed as strings, so zeros survive: 2.05 with two decimals gives "2" and
    // "05". The mark comes from the template, which tr can swap for the English row.
    return trFormat(QStringLiteral("{0},{1}"), {plain.left(point), plain.mid(point + 1)});
}

QString lineCountWord(qint64 count)
{
    return pluralWord(count, QStringLiteral("строка"), QStringLiteral("строки"), QStringLiteral("строк"));
}

QString monthOfDate(int month)
{
    static const char *const months[] = {"января", "февраля", "марта",    "апреля",  "мая",     "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    // Guards the array index; an invalid QDate reports month 0 and so gets an empty name.
    if (month < 1 || month > 12)
        return {};
    return tr(QString::fromUtf8(months[month - 1]));
}

QString dayMonthYear(const QDate &date)
{
    // Day, month, year is the order in both languages; only the month's name is translated.
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(monthOfDate(date.month())).arg(date.year());
}

} // namespace velmina::l10n
