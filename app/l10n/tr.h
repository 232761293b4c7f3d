#pragma once

// Every user-facing text is written in Russian where it is used and passes
// through l10n::tr when shown. Always call these qualified: inside a QObject
// an unqualified tr() is Qt's own.

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <initializer_list>

namespace velmina::l10n {

// The English text while English is active and the text is in the table;
// the text itself otherwise (an exact match only).
QString tr(const QString &russian);

// tr() of the text, then "{0}", "{1}", … replaced in index order by the
// arguments' text forms (numbers in their shortest plain form, lists as
// their items joined by ", ", none as nothing); placeholders without an
// argument stay visible.
QString trFormat(const QString &russian, std::initializer_list<QVariant> args);
QString trFormat(const QString &russian, const QVariantList &args);

// The number with `decimals` digits after the language's decimal mark:
// "1,5" in Russian, "1.5" in English.
QString decimalText(double value, int decimals);

// "строка" / "строки" / "строк" agreeing with the count, through tr().
QString lineCountWord(qint64 count);

// The month (1 to 12) as a date names it, in the genitive ("марта" in
// "7 марта"), through tr(); empty outside 1..12.
QString monthOfDate(int month);

// "7 марта 2024": the day, the month through tr() and the year.
QString dayMonthYear(const QDate &date);

// The English text for a key, if the built-in table has it (tests, tools).
const QString *englishFor(const QString &russian);
qsizetype englishTableSize();

} // namespace velmina::l10n
