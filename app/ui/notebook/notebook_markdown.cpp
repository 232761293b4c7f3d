/*
 * Turns marked-up note text into a read-only rich text document that stands as tall as its
 * content. setMarkdown takes the blocks MessageMarkup parses, gives each a block format and a base
 * character format, and splits the text of all but spacers and code into inline tokens styled on
 * top of that base. Text colours are stored in the document as it is built, while the accent
 * beside quotes is painted afterwards from a property left on their blocks.
 */
#include "ui/notebook/notebook_markdown.h"

#include "models/message_markup.h"
#include "theme/velmina_colors.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>

namespace velmina {
namespace {

// Marks a quote's block, whose accent line is painted beside it.
constexpr int kQuoteProperty = QTextFormat::UserProperty + 1;

// Takes `base` by value and changes only what the kind needs, so a bold token inside a heading
// keeps the heading's size and colour. Kinds not listed come out as plain base text.
QTextCharFormat inlineFormat(MessageInlineKind kind, QTextCharFormat base, const VelminaColors &colors)
{
    switch (kind) {
    case MessageInlineKind::bold: base.setFontWeight(QFont::Bold); break;
    case MessageInlineKind::italic: base.setFontItalic(true); break;
    case MessageInlineKind::boldItalic:
        base.setFontWeight(QFont::Bold);
        base.setFontItalic(true);
        break;
    case MessageInlineKind::strikethrough: base.setFontStrikeOut(true); break;
    case MessageInlineKind::code:
        base.setFontFamilies({QStringLiteral("monospace")});
        base.setBackground(colors.subtle());
        break;
    default: break;
    }
    return base;
}

void insertInline(QTextCursor &cursor, const QString &text, const QTextCharFormat &base, const VelminaColors &colors)
{
    for (const MessageInlineToken &token : MessageMarkup::tokenizeInline(text))
        cursor.insertText(token.text, inlineFormat(token.kind, base, colors));
}

} // namespace

NotebookMarkdown::NotebookMarkdown(int baseSize, QWidget *parent)
    : QTextEdit(parent)
    , m_baseSize(baseSize)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a fixed vertical policy the layout takes the height from sizeHint, so the widget has to
    // announce each change of the document's height: a narrower width wraps more lines, and the
    // connection below then has the hint read again.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

QSize NotebookMarkdown::sizeHint() const
{
    // The cast drops the fraction and the 2 makes up for it: a document 120.7 high asks for 122.
    return {QTextEdit::sizeHint().width(), int(document()->size().height()) + 2};
}

void NotebookMarkdown::setMarkdown(const QString &text)
{
    const VelminaColors &colors = VelminaColors::of(this);
    document()->clear();
    QTextCursor cursor(document());
    QTextCharFormat base;
    QFont font = this->font();
    font.setPixelSize(m_baseSize);
    base.setFont(font);
    base.setForeground(colors.textMain);
    bool first = true;
    for (const MessageMarkupBlock &block : MessageMarkup::parseBlocks(text)) {
        QTextBlockFormat format;
        format.setLineHeight(158, QTextBlockFormat::ProportionalHeight);
        QTextCharFormat chars = base;
        switch (block.kind) {
        case MessageMarkupBlockKind::spacer:
            format.setLineHeight(8, QTextBlockFormat::FixedHeight);
            break;
        case MessageMarkupBlockKind::code:
            format.setBackground(colors.subtle());
            format.setLeftMargin(12);
            format.setRightMargin(12);
            format.setTopMargin(5);
            format.setBottomMargin(5);
            format.setNonBreakableLines(true);
            chars.setFontFamilies({QStringLiteral("monospace")});
            break;
        case MessageMarkupBlockKind::heading: {
            QFont heading = font;
            // With a base size of 16, a level 1 heading is 25 pixels and any other level 20.
            heading.setPixelSize(m_baseSize + (block.level == 1 ? 9 : 4));
            heading.setBold(true);
            chars.setFont(heading);
            break;
        }
        case MessageMarkupBlockKind::quote:
            format.setLeftMargin(12);
            format.setRightMargin(4);
            format.setTopMargin(5);
            format.setBottomMargin(5);
            format.setProperty(kQuoteProperty, true);
            break;
        default: break;
        }
        // A cleared document still holds one empty block. The first parsed block formats that one;
        // inserting instead would leave a blank line on top.
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
        // The spacer's block stays empty; its fixed line height of 8 is the whole gap.
        if (block.kind == MessageMarkupBlockKind::spacer)
            continue;
        // Code skips the inline tokens, so marks inside it show as typed.
        if (block.kind == MessageMarkupBlockKind::code) {
            // A code block's lines stay lines of one block.
            cursor.insertText(QString(block.text).replace(QLatin1Char('\n'), QChar::LineSeparator), chars);
            continue;
        }
        if (block.prefix) {
            QTextCharFormat prefix = base;
            prefix.setForeground(colors.textSec);
            cursor.insertText(*block.prefix + QStringLiteral(" "), prefix);
        }
        // insertText would start a new block at a newline, repeating the margins; with the
        // separator a two-line quote remains one block and gets one unbroken accent line.
        insertInline(cursor, QString(block.text).replace(QLatin1Char('\n'), QChar::LineSeparator), chars, colors);
    }
    updateGeometry();
}

void NotebookMarkdown::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    const QColor accent = VelminaColors::of(this).accent;
    const int scrolled = verticalScrollBar()->value();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().boolProperty(kQuoteProperty))
            continue;
        // The layout answers in document coordinates, so the scroll offset is taken off to reach
        // the viewport's.
        const QRectF box = document()->documentLayout()->blockBoundingRect(block).translated(0, -scrolled);
        // Three pixels wide and 5 short of the box at either end: a box 40 high gets a line of 30.
        painter.fillRect(QRectF(box.left(), box.top() + 5, 3, box.height() - 10), accent);
    }
}

} // namespace velmina
