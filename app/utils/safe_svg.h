#pragma once

// SVG from outside (a server's challenge image) made safe to draw: nothing
// in it may make the renderer reach a file or a URL.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace velmina {

// The document without its external references: scripts, foreign objects
// and frames go with their content; "href" and "xlink:href" stay only as
// "#" fragments; attributes and style sheets pointing with url() anywhere
// but a "#" fragment, "@import" rules, the DTD, entity references and
// processing instructions are dropped. Empty when the text is not
// well-formed XML.
QByteArray svgWithoutExternalReferences(const QString &svg);

} // namespace velmina
