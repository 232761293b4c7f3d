#pragma once

// The readable paragraphs of a downloaded HTML document, as plain text:
// headings, paragraphs and list items in document order, each the trimmed
// text of everything inside it, empty ones dropped. Scripts, styles,
// navigation blocks and footers are left out, and so is text that stands
// outside those elements. The markup is only parsed (gumbo), never
// rendered: nothing it names is loaded.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

namespace velmina {

QStringList htmlParagraphs(const QByteArray &utf8);

// False in a build without the HTML parser: documents cannot be shown.
bool htmlParagraphsAvailable();

} // namespace velmina
