#pragma once

#include <QtCore/QString>

namespace velmina {

// Decodes the HTML character references the server leaves in names and texts
// it escaped: &amp; &quot; &apos; &lt; &gt; &nbsp; and numeric references
// (decimal, or hexadecimal after "x"/"X"). Up to six passes, so text escaped
// several times over comes back plain; anything else stays as written.
QString decodeHtmlEntities(const QString &text);

} // namespace velmina
