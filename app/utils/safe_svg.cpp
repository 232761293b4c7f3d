/*
 * Copies an SVG token by token from an XML reader to a writer, leaving out what the helpers
 * reject. Two pieces of state steer the copy: the depth inside a dropped element, and the text of
 * the style sheet being collected. The result is handed out only if the whole input was read
 * without an error.
 */
#include "utils/safe_svg.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace velmina {
namespace {

bool isDroppedElement(QStringView name)
{
    static const QStringList dropped{QStringLiteral("script"), QStringLiteral("foreignObject"),
                                     QStringLiteral("iframe"), QStringLiteral("handler"),
                                     QStringLiteral("listener")};
    return dropped.contains(name.toString());
}

// url( followed by anything but a "#" fragment.
bool pointsOutside(QStringView value)
{
    // Found anywhere in the value, so one outside reference among several condemns the whole text;
    // "url(#a)" does not match.
    static const QRegularExpression outside(QStringLiteral(R"(url\s*\(\s*['"]?\s*(?!#))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return outside.match(value).hasMatch();
}

bool isReferenceAttribute(const QXmlStreamAttribute &attribute)
{
    // name() is the local name without its prefix, so "href" and "xlink:href" both match.
    return attribute.name() == u"href";
}

} // namespace

QByteArray svgWithoutExternalReferences(const QString &svg)
{
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipDepth = 0; // inside a dropped element
    bool inStyle = false;
    QString styleText;
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            if (skipDepth > 0 || isDroppedElement(reader.name())) {
                // Counts nested elements too, so that the right end tag ends the skipping: a
                // script holding one child goes 1, 2, 1, 0. The writer sees neither the starts nor
                // the ends, which keeps its own open elements in step.
                ++skipDepth;
                break;
            }
            if (reader.name() == u"style") {
                inStyle = true;
                styleText.clear();
            }
            // Names as written, so the output reads like the input.
            writer.writeStartElement(reader.qualifiedName().toString());
            // The writer gets qualified names as plain text and knows nothing of their namespaces,
            // so the declarations must be copied by hand or the prefixes would be unbound.
            for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
                const QString prefix = declaration.prefix().toString();
                writer.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                      declaration.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QStringView value = attribute.value();
                // An empty reference is dropped as well, since it does not start with "#".
                if (isReferenceAttribute(attribute) && !value.trimmed().startsWith(u'#'))
                    continue;
                if (attribute.name().startsWith(u"on") || pointsOutside(value))
                    continue;
                writer.writeAttribute(attribute.qualifiedName().toString(), value.toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (skipDepth > 0) {
                --skipDepth;
                break;
            }
            // The sheet can be judged only now, when its text is complete. The start tag is
            // already written, so a rejected sheet leaves an empty style element.
            if (inStyle) {
                inStyle = false;
                // A style sheet that reaches outside goes whole.
                if (!styleText.contains(QStringLiteral("@import"), Qt::CaseInsensitive) && !pointsOutside(styleText))
                    writer.writeCharacters(styleText);
            }
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (skipDepth > 0)
                break;
            // A comment or CDATA section can split the text into several tokens; joining them lets
            // the checks find a word that spans two.
            if (inStyle)
                styleText += reader.text();
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        default:
            // DTD, entity references, processing instructions, comments.
            break;
        }
    }
    // An error may show only near the end, when much is already written, so the partial output is
    // discarded.
    if (reader.hasError())
        return {};
    return out;
}

} // namespace velmina
