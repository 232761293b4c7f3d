// Fuzzers read bytes, not texts: the texts the app's code names come out as
// written, with their placeholders filled, instead of from the language
// tables, which are not linked here.

#include "l10n/tr.h"

namespace velmina::l10n {

QString tr(const QString &russian) { return russian; }

QString trFormat(const QString &russian, std::initializer_list<QVariant> args)
{
    QString text = russian;
    int index = 0;
    for (const QVariant &arg : args)
        text.replace(QStringLiteral("{%1}").arg(index++), arg.toString());
    return text;
}

} // namespace velmina::l10n
