/*
 * Reduces an HTML page to a flat list of typed text maps, and turns such maps back into blocks.
 * The parser walks the body with an explicit stack: tags and marker classes decide which elements
 * become blocks, and the tag decides how the text is gathered. Each stack walk goes through
 * pushChildren, so the noise filter and the document order hold for block text and table cells
 * too. One table of names serves both directions, so a type written by the parser reads back as
 * the same enumerator. Without gumbo the parser throws, while the conversions still work.
 */
#include "api/legal_document_blocks.h"

#include "utils/storage_errors.h"

#ifdef VELMINA_HAVE_GUMBO
#include <gumbo.h>
#endif

#include <QtCore/QStringList>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace velmina {

namespace {

// Indexed by the enumerator's value and cast back from the index, so the order must match
// DocumentBlockType: listItem is the fifth enumerator, index 4, and the fifth name. A new type
// needs its name at the same position and a larger array size.
constexpr std::array<const char *, 8> kBlockTypeNames{"title",    "heading", "subheading", "paragraph",
                                                      "listItem", "code",    "table",      "label"};

} // namespace

QString documentBlockTypeName(DocumentBlockType type)
{
    return QString::fromLatin1(kBlockTypeNames[static_cast<size_t>(type)]);
}

DocumentBlock DocumentBlock::fromMap(const DocumentBlockMap &map)
{
    DocumentBlock block;
    block.text = map.value(QStringLiteral("text"));
    const auto type = map.find(QStringLiteral("type"));
    if (type == map.end())
        return block;
    for (size_t i = 0; i < kBlockTypeNames.size(); ++i) {
        if (*type == QLatin1String(kBlockTypeNames[i])) {
            block.type = static_cast<DocumentBlockType>(i);
            return block;
        }
    }
    throw FormatError(QStringLiteral("Unknown document block type"));
}

// One unknown type name throws out of the loop, so the caller gets the whole list or nothing.
QList<DocumentBlock> documentBlocksFromMaps(const QList<DocumentBlockMap> &maps)
{
    QList<DocumentBlock> blocks;
    blocks.reserve(maps.size());
    for (const DocumentBlockMap &map : maps)
        blocks.append(DocumentBlock::fromMap(map));
    return blocks;
}

#ifdef VELMINA_HAVE_GUMBO

namespace {

// Compares whole words of the class attribute, case-sensitively: "hdr" is found in "top hdr" but
// not in "hdr-top".
bool hasClass(const GumboElement &element, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, "class");
    if (!attribute)
        return false;
    const size_t length = std::strlen(name);
    const char *at = attribute->value;
    while (*at) {
        while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\f' || *at == '\r')
            ++at;
        const char *start = at;
        while (*at && *at != ' ' && *at != '\t' && *at != '\n' && *at != '\f' && *at != '\r')
            ++at;
        if (size_t(at - start) == length && std::memcmp(start, name, length) == 0)
            return true;
    }
    return false;
}

// Page furniture around the text: menus, headers, banners, buttons.
bool isNoise(const GumboElement &element)
{
    switch (element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_FOOTER:
        return true;
    default:
        break;
    }
    // A match drops the element with all it contains, since pushChildren then leaves it off the
    // stack. The body itself is not tested, only what lies below it.
    for (const char *name : {"nav", "hdr", "sidebar", "doc-header", "overlay", "cookie-banner", "float-btn-wrap",
                             "back-btn", "menu-toggle"})
        if (hasClass(element, name))
            return true;
    return false;
}

// The tags that make a block of their own; whatever lies inside one is
// part of its text.
bool isTakenTag(GumboTag tag)
{
    // H5 and H6 are not taken: they are only walked through, and give a block only by a marker
    // class or a taken tag inside.
    switch (tag) {
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_P:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TABLE:
        return true;
    default:
        return false;
    }
}

bool hasMarkerClass(const GumboElement &element)
{
    for (const char *name : {"upd", "meta-bar", "section-title", "sn", "endpoint", "method-name"})
        if (hasClass(element, name))
            return true;
    return false;
}

const GumboNode *child(const GumboNode *node, unsigned index)
{
    return static_cast<const GumboNode *>(node->v.element.children.data[index]);
}

// Pushes the children so that they pop in document order. Template
// contents are not part of the document's tree, and noise is left out.
void pushChildren(std::vector<const GumboNode *> &stack, const GumboNode *node)
{
    const GumboVector &children = node->v.element.children;
    // Counting from length down to 1 and using i - 1 keeps the unsigned index from wrapping, also
    // with no children. Children A, B, C go in as C, B, A, so A is popped first.
    for (unsigned i = children.length; i > 0; --i) {
        const GumboNode *next = child(node, i - 1);
        if (next->type == GUMBO_NODE_ELEMENT && isNoise(next->v.element))
            continue;
        stack.push_back(next);
    }
}

// Every text inside, in document order; a line break element is a line
// feed when `breaks` is set. Walked with a stack of our own, so a deep
// document never exhausts the call stack.
QString textContent(const GumboNode *root, bool breaks)
{
    QByteArray text;
    std::vector<const GumboNode *> stack;
    pushChildren(stack, root);
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text.append(node->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
            if (breaks && node->v.element.tag == GUMBO_TAG_BR)
                text.append('\n');
            else
                pushChildren(stack, node);
            break;
        default:
            break;
        }
    }
    return QString::fromUtf8(text);
}

// Lines kept, each line's white space runs (no-break spaces too) made one
// space and trimmed, empty lines dropped.
QString normalText(const GumboNode *element)
{
    // Line feeds in the source text split lines just as BR does. "  a   b", BR, a blank, BR, "c"
    // gives "a b" and "c" on two lines.
    const QStringList lines = textContent(element, true).split(QLatin1Char('\n'));
    QStringList kept;
    for (const QString &line : lines) {
        QString collapsed;
        collapsed.reserve(line.size());
        bool space = false;
        for (const QChar c : line) {
            if (c.isSpace()) {
                // Only noted here and written before the next visible character, so leading and
                // trailing runs leave nothing behind.
                space = true;
                continue;
            }
            if (space && !collapsed.isEmpty())
                collapsed.append(QLatin1Char(' '));
            space = false;
            collapsed.append(c);
        }
        if (!collapsed.isEmpty())
            kept.append(collapsed);
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

QString withoutTrailingSpace(QString text)
{
    // Used for PRE, where leading indentation must stay; text of white space alone becomes empty
    // and yields no block.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

// Each row's non-empty cells joined by a bar; empty rows dropped.
QString tableText(const GumboNode *table)
{
    QStringList rows;
    std::vector<const GumboNode *> stack;
    pushChildren(stack, table);
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        // Loose text outside a row, such as a caption's, is dropped here.
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        if (node->v.element.tag != GUMBO_TAG_TR) {
            pushChildren(stack, node);
            continue;
        }
        // Rows inside the row (a table in a cell) count as rows of their
        // own too, as a selection of every row of the table would.
        pushChildren(stack, node);
        QStringList cells;
        std::vector<const GumboNode *> inside;
        pushChildren(inside, node);
        while (!inside.empty()) {
            const GumboNode *cell = inside.back();
            inside.pop_back();
            if (cell->type != GUMBO_NODE_ELEMENT)
                continue;
            if (cell->v.element.tag == GUMBO_TAG_TH || cell->v.element.tag == GUMBO_TAG_TD) {
                const QString text = normalText(cell);
                if (!text.isEmpty())
                    cells.append(text);
            }
            // Goes on into the cell, so a nested table's cells count in the outer row as well. A
            // row whose one cell holds a table with the single cell "x" gives "x  |  x", then the
            // nested row gives "x".
            pushChildren(inside, cell);
        }
        const QString joined = cells.join(QStringLiteral("  |  "));
        if (!joined.isEmpty())
            rows.append(joined);
    }
    return rows.join(QLatin1Char('\n'));
}

// Documents and elements keep their children in different union members, so the type is checked
// before either is read. The first direct child with the tag wins; nullptr means there is none.
const GumboNode *elementChild(const GumboNode *node, GumboTag tag)
{
    if (node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *next = static_cast<const GumboNode *>(children.data[i]);
        if (next->type == GUMBO_NODE_ELEMENT && next->v.element.tag == tag)
            return next;
    }
    return nullptr;
}

// PRE and TABLE are handled by the caller before this. The tag goes before the class: a P with
// class "sn" stays a paragraph, while a DIV with it is a label.
DocumentBlockType typeOf(const GumboElement &element)
{
    switch (element.tag) {
    case GUMBO_TAG_H1:
        return DocumentBlockType::title;
    case GUMBO_TAG_H2:
        return DocumentBlockType::heading;
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
        return DocumentBlockType::subheading;
    case GUMBO_TAG_LI:
        return DocumentBlockType::listItem;
    case GUMBO_TAG_P:
        return DocumentBlockType::paragraph;
    default:
        return hasMarkerClass(element) ? DocumentBlockType::label : DocumentBlockType::paragraph;
    }
}

} // namespace

QList<DocumentBlockMap> parseNativeDocument(const QByteArray &utf8)
{
    if (utf8.size() > kMaxDocumentBytes)
        throw FormatError(QStringLiteral("Public document too large"));
    GumboOptions options = kGumboDefaultOptions;
    // No parse errors kept: gumbo copies the stack of open elements into
    // each, and a deeply nested page made gigabytes of them.
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));
    // Frees the tree on every exit, thrown ones included. The deleter refers to options, which
    // must therefore be declared first and outlive it; node pointers are good only as long as this
    // owner.
    const std::unique_ptr<GumboOutput, std::function<void(GumboOutput *)>> owned(
        output, [&options](GumboOutput *o) { gumbo_destroy_output(&options, o); });

    QList<DocumentBlockMap> blocks;
    const GumboNode *html = elementChild(output->document, GUMBO_TAG_HTML);
    const GumboNode *body = html ? elementChild(html, GUMBO_TAG_BODY) : nullptr;
    if (!body)
        return blocks;
    std::vector<const GumboNode *> stack;
    pushChildren(stack, body);
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        // Text directly in the body or in an unmarked container belongs to no block and is
        // dropped.
        if (node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement &element = node->v.element;
        const bool taken = isTakenTag(element.tag);
        // Inside a taken tag everything is that block's text: nothing
        // further down is visited. A marked element's insides still are.
        if (!taken)
            pushChildren(stack, node);
        if (!taken && !hasMarkerClass(element))
            continue;
        DocumentBlockType type;
        QString text;
        if (element.tag == GUMBO_TAG_PRE) {
            type = DocumentBlockType::code;
            text = withoutTrailingSpace(textContent(node, false));
        } else if (element.tag == GUMBO_TAG_TABLE) {
            type = DocumentBlockType::table;
            text = tableText(node);
        } else {
            type = typeOf(element);
            text = normalText(node);
        }
        if (text.isEmpty())
            continue;
        const QString name = documentBlockTypeName(type);
        // Nested marked elements can give the same label twice: a "meta-bar" around only an "upd"
        // with "May" yields label "May" once, the second being dropped. The type counts too, so a
        // marked DIV around a P "May" gives a label and a paragraph. Equal neighbouring list items
        // also merge into one.
        if (!blocks.isEmpty() && blocks.constLast().value(QStringLiteral("type")) == name &&
            blocks.constLast().value(QStringLiteral("text")) == text)
            continue;
        blocks.append({{QStringLiteral("type"), name}, {QStringLiteral("text"), text}});
    }
    return blocks;
}

#else

// Keeps the signature, so callers build alike and meet the absent parser as a FormatError at run
// time.
QList<DocumentBlockMap> parseNativeDocument(const QByteArray &)
{
    throw FormatError(QStringLiteral("No HTML parser in this build"));
}

#endif

} // namespace velmina
