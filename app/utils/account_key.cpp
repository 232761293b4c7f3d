/*
 * Appends the account id, percent-encoded, to an unchanged prefix: "a/b" becomes "a%2Fb".
 */
#include "utils/account_key.h"

#include <QtCore/QUrl>

namespace velmina {

QString accountScopedKey(const QString &prefix, const QString &accountId)
{
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(accountId));
}

} // namespace velmina
