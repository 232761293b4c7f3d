#include "ui/posts/post_card_text.h"

#include "services/posts/post_markup.h"
#include "theme/theme_scope.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextLayout>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Where a step of the text from `from` ends: before the last line break in
// it, else after its last space past its middle, else at the step's length
// (never inside a surrogate pair).
qsizetype stepEnd(const QString &text, qsizetype from)
{
    const qsizetype limit = from + PostCardText::kShownStep;
    if (limit >= text.size())
        return text.size();
    const qsizetype lineBreak = text.lastIndexOf(QLatin1Char('\n'), limit);
    if (lineBreak > from)
        return lineBreak;
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '), limit);
    if (space > from + PostCardText::kShownStep / 2)
        return space + 1;
    return text.at(limit - 1).isHighSurrogate() ? limit + 1 : limit;
}

} // namespace

PostCardText::PostCardText(QWidget *surface, QString text, bool alwaysExpanded, PostTextActions actions, bool expanded)
    : PostCardPart(surface)
    , m_text(std::move(text))
    , m_collapsible(!alwaysExpanded && postTextCollapsible(m_text))
    , m_expanded(expanded)
    , m_actions(std::move(actions))
{
    m_shownUpTo = m_collapsible ? stepEnd(m_text, 0) : m_text.size();
}

PostCardText::~PostCardText() = default;

QString PostCardText::shownText() const
{
    if (m_collapsible && !m_expanded)
        return postTextPreview(m_text) + QStringLiteral("…");
    return m_shownUpTo < m_text.size() ? m_text.left(m_shownUpTo) : m_text;
}

void PostCardText::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_shownUpTo = m_collapsible ? stepEnd(m_text, 0) : m_text.size();
    // Built again at the next measure, with no selection of the old text.
    m_document.reset();
    m_anchor = m_position = 0;
}

bool PostCardText::hasMore() const { return m_collapsible && m_expanded && m_shownUpTo < m_text.size(); }

void PostCardText::showMore()
{
    if (!hasMore())
        return;
    const qsizetype from = m_shownUpTo;
    m_shownUpTo = stepEnd(m_text, from);
    if (!m_document)
        return;
    // Written after what is laid out already, in one edit: only the new
    // blocks are laid out.
    const bool newLine = m_text.at(from) == QLatin1Char('\n');
    const QStringList lines = m_text.mid(from + (newLine ? 1 : 0), m_shownUpTo - from - (newLine ? 1 : 0)).split(QLatin1Char('\n'));
    QTextCursor cursor(m_document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (newLine)
        cursor.insertBlock();
    insertPostTextLines(cursor, lines, 0, lines.size(), *m_look);
    cursor.endEditBlock();
}

void PostCardText::restyle()
{
    // Kept when the look is the same: the theme hooks call on every polish.
    if (m_look && *m_look != postTextLook(m_surface, m_actions))
        m_document.reset();
}

const QTextDocument &PostCardText::document() const { return laidOut(m_rect.width()); }

QTextDocument &PostCardText::laidOut(int width) const
{
    if (!m_document) {
        m_look = postTextLook(m_surface, m_actions);
        m_document = std::make_unique<QTextDocument>();
        m_document->setDocumentMargin(0);
        m_document->setUndoRedoEnabled(false);
        // As a text view wraps: at words, and inside a word longer than the line.
        QTextOption option = m_document->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document->setDefaultTextOption(option);
        fillPostTextDocument(*m_document, shownText().split(QLatin1Char('\n')), *m_look);
    }
    // Setting the width lays the text out again even when it is the same.
    if (width > 0 && m_document->textWidth() != width)
        m_document->setTextWidth(width);
    return *m_document;
}

int PostCardText::heightForWidth(int width) const
{
    const QTextDocument &document = laidOut(width);
    qreal trailing = 0;
    const QTextBlock last = document.lastBlock();
    if (const QTextLayout *layout = last.layout(); m_endsBody && layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineAt(layout->lineCount() - 1);
        const qreal textBottom = layout->position().y() + line.y() + line.height() + last.blockFormat().bottomMargin();
        trailing = std::max<qreal>(0, document.size().height() - textBottom);
    }
    return static_cast<int>(std::ceil(document.size().height() - trailing));
}

QSize PostCardText::sizeHint() const
{
    // The column gives the width; the hint's is no text's.
    const int width = m_rect.width() > 0 ? m_rect.width() : 360;
    return {0, heightForWidth(width)};
}

// Never squeezed below its text, as a text view of the text's height was not.
QSize PostCardText::minimumSize() const { return sizeHint(); }

void PostCardText::paint(QPainter &painter) const
{
    QTextDocument &document = laidOut(m_rect.width());
    painter.save();
    painter.translate(m_rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = m_surface->palette();
    context.palette.setColor(QPalette::Text, m_look->text);
    // The lines in the painter's clip only: a text of 200,000 characters
    // is thousands of lines, of which a screenful shows.
    context.clip = QRectF(0, 0, m_rect.width(), m_rect.height());
    if (painter.hasClipping())
        context.clip &= painter.clipBoundingRect();

    if (m_anchor != m_position) {
        QTextCursor cursor(&document);
        cursor.setPosition(m_anchor);
        cursor.setPosition(m_position, QTextCursor::KeepAnchor);
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(m_surface->palette().brush(QPalette::Highlight));
        selection.format.setForeground(m_surface->palette().brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    // Drawn as a text view draws it: unclipped (the context's clip leaves
    // out the lines outside) and without the surface's antialiasing, which
    // the glyphs do not need.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // An empty clip would draw the whole.
    if (!context.clip.isEmpty())
        document.documentLayout()->draw(&painter, context);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintPostTextQuotes(painter, document, QPointF(0, 0), *m_look);
    painter.restore();
}

QString PostCardText::tapAt(const QPoint &point) const
{
    if (!m_rect.contains(point))
        return {};
    return postTextTapAt(laidOut(m_rect.width()), QPointF(point - m_rect.topLeft()));
}

int PostCardText::positionAt(const QPoint &point) const
{
    const QTextDocument &document = laidOut(m_rect.width());
    const int position = document.documentLayout()->hitTest(QPointF(point - m_rect.topLeft()), Qt::FuzzyHit);
    return position < 0 ? document.characterCount() - 1 : position;
}

void PostCardText::repaint() const { m_surface->update(m_rect); }

std::optional<Qt::CursorShape> PostCardText::cursorAt(const QPoint &point) const
{
    if (!m_rect.contains(point))
        return std::nullopt;
    return tapAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor;
}

bool PostCardText::mousePress(const QMouseEvent &event)
{
    const QPoint point = event.position().toPoint();
    if (event.button() != Qt::LeftButton || !m_rect.contains(point))
        return false;
    m_pressedAt = point;
    m_anchor = m_position = positionAt(point);
    // The copy keys reach the card that holds the selection.
    m_surface->setFocus(Qt::MouseFocusReason);
    repaint();
    return true;
}

void PostCardText::mouseMove(const QMouseEvent &event)
{
    if (!m_pressedAt || !(event.buttons() & Qt::LeftButton))
        return;
    const int position = positionAt(event.position().toPoint());
    if (position == m_position)
        return;
    m_position = position;
    repaint();
}

void PostCardText::mouseRelease(const QMouseEvent &event)
{
    const std::optional<QPoint> pressedAt = std::exchange(m_pressedAt, std::nullopt);
    if (!pressedAt || event.button() != Qt::LeftButton)
        return;
    const QPoint point = event.position().toPoint();
    // A press and release in one place is a click; a drag selects.
    if ((point - *pressedAt).manhattanLength() >= QApplication::startDragDistance())
        return;
    m_anchor = m_position;
    repaint();
    // Last: the tap may open a page that rebuilds the card.
    runPostTextTap(m_surface, tapAt(point), m_actions);
}

QString PostCardText::selectedText() const
{
    if (m_anchor == m_position || !m_document)
        return {};
    QTextCursor cursor(m_document.get());
    cursor.setPosition(m_anchor);
    cursor.setPosition(m_position, QTextCursor::KeepAnchor);
    // The paragraph separators as line feeds.
    return cursor.selection().toPlainText();
}

void PostCardText::selectAll()
{
    const QTextDocument &document = laidOut(m_rect.width());
    m_anchor = 0;
    m_position = document.characterCount() - 1;
    repaint();
}

} // namespace velmina
