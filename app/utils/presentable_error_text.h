#pragma once

#include <QtCore/QString>

namespace velmina {

// Whether a server's error text may be shown to the user as it is: one short
// line (1 to 240 characters once trimmed) that carries nothing technical
// (exception or type names, stack traces, web links, database errors, status
// codes, HTML pages).
bool isPresentableErrorText(const QString &text);

} // namespace velmina
