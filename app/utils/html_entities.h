#pragma once

#include <QtCore/QString>

namespace velmina {

// Decodes the character references that the server leaves in names and texts
// ("&amp;", "&quot;", "&apos;", "&lt;", "&gt;", "&nbsp;", "&#…;", "&#x…;"), up to
// six levels of escaping deep. The result is plain text: it is never read as
// markup or HTML again. A text without "&" comes back as it is.
QString decodeHtmlEntities(const QString &text);

} // namespace velmina
