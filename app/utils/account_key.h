#pragma once

#include <QtCore/QString>

namespace velmina {

// A per-account key: the prefix followed by the account id encoded as a URI
// component, so that any id gives one well-formed key and no id can reach
// into another account's key.
QString accountScopedKey(const QString &prefix, const QString &accountId);

} // namespace velmina
