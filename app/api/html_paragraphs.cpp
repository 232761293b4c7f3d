#include "api/html_paragraphs.h"

#ifdef VELMINA_HAVE_GUMBO
#include <gumbo.h>
#endif

#include <vector>

namespace velmina {

#ifdef VELMINA_HAVE_GUMBO

namespace {

bool isLeftOut(GumboTag tag)
{
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NAV || tag == GUMBO_TAG_FOOTER;
}

bool isParagraph(GumboTag tag)
{
    return tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_P || tag == GUMBO_TAG_LI;
}

// The text of every descendant, skipping the left-out blocks. Walked with a
// stack of our own: a deeply nested document must not exhaust the call stack.
QString textInside(const GumboNode *root)
{
    QByteArray text;
    std::vector<const GumboNode *> stack{root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            text.append(node->v.text.text);
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (node != root && isLeftOut(node->v.element.tag))
            continue;
        const GumboVector &children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
    }
    return QString::fromUtf8(text).trimmed();
}

} // namespace

QStringList htmlParagraphs(const QByteArray &utf8)
{
    // Only the service's own documents come here, accepted by their digest:
    // gumbo's recursive free of the tree never meets a hostile nesting depth.
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput *output = gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));
    QStringList paragraphs;
    // Document order: a paragraph's own paragraphs (a list inside an item)
    // come after it, as a pre-order walk meets them.
    std::vector<const GumboNode *> stack{output->root};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboTag tag = node->v.element.tag;
        if (isLeftOut(tag))
            continue;
        if (isParagraph(tag)) {
            const QString text = textInside(node);
            if (!text.isEmpty())
                paragraphs.append(text);
        }
        const GumboVector &children = node->v.element.children;
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
    }
    gumbo_destroy_output(&options, output);
    return paragraphs;
}

bool htmlParagraphsAvailable() { return true; }

#else

QStringList htmlParagraphs(const QByteArray &) { return {}; }

bool htmlParagraphsAvailable() { return false; }

#endif

} // namespace velmina
