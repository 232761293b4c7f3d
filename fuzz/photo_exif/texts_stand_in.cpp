// The fuzzer reads photos, not texts: the few texts the EXIF scan names come
// from these stand-ins instead of the app's language tables and options.

#include "l10n/tr.h"
#include "storage/local_chat_options.h"

namespace velmina {

namespace l10n {

QString tr(const QString &russian) { return russian; }

QString trFormat(const QString &russian, std::initializer_list<QVariant> args)
{
    QString text = russian;
    int index = 0;
    for (const QVariant &arg : args)
        text.replace(QStringLiteral("{%1}").arg(index++), arg.toString());
    return text;
}

} // namespace l10n

QString photoDataTitle(PhotoData value) { return QString::number(static_cast<int>(value)); }

} // namespace velmina
