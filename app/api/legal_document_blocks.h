#pragma once

// A public document of the service's site (about, privacy, terms, docs) as
// a flat list of typed plain-text blocks. The HTML is only parsed (gumbo)
// and walked, never rendered: nothing it names is loaded, and only text
// comes out. The parse runs on a worker, so its result crosses as plain
// maps ("type", "text") and becomes blocks again on the UI side.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace velmina {

enum class DocumentBlockType { title, heading, subheading, paragraph, listItem, code, table, label };

QString documentBlockTypeName(DocumentBlockType type);

using DocumentBlockMap = QMap<QString, QString>;

struct DocumentBlock {
    DocumentBlockType type = DocumentBlockType::paragraph;
    QString text;

    // A missing "type" is a paragraph, a missing "text" empty; a type name
    // outside the eight fails with FormatError.
    static DocumentBlock fromMap(const DocumentBlockMap &map);
    bool operator==(const DocumentBlock &) const = default;
};

// The largest document parsed: the site's pages are read up to this size,
// and the bound keeps the tree's depth (and gumbo's recursive free of it)
// within the parse worker's stack.
inline constexpr qsizetype kMaxDocumentBytes = 1048576;

// The document's blocks in document order. Fails with FormatError for a
// document over kMaxDocumentBytes or a build without the HTML parser.
QList<DocumentBlockMap> parseNativeDocument(const QByteArray &utf8);

// The maps back as blocks, in order; fails as fromMap does.
QList<DocumentBlock> documentBlocksFromMaps(const QList<DocumentBlockMap> &maps);

} // namespace velmina
