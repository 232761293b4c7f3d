#include "ui/notebook/note_text_field.h"

#include "theme/theme_scope.h"

#include <QtCore/QTimer>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QPlainTextDocumentLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

class NoteMarksHighlighter : public QSyntaxHighlighter {
public:
    NoteMarksHighlighter(QTextDocument *document, NoteTextController &controller)
        : QSyntaxHighlighter(document)
        , m_controller(controller)
    {
    }
    // Takes the controller's runs; `everywhere` lays them out again over
    // the whole text (a typed edit only touches the blocks it changed, and
    // the highlighter reformats those by itself).
    void refresh(const NoteMatchColors &match, bool everywhere)
    {
        m_match = match;
        m_marksRevision = m_controller.marksRevision();
        m_active = m_controller.activeRange();
        m_pieces.reset();
        if (everywhere)
            rehighlight();
    }
    bool isCurrent() const
    {
        return m_marksRevision == m_controller.marksRevision() && m_active == m_controller.activeRange();
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const int from = currentBlock().position();
        const int to = from + int(text.size());
        // A block of its own (a keystroke's) takes the pieces over its span
        // alone. A pass over many (the text coming in, the marks changed)
        // takes them from those of the whole text, worked out once for the
        // marks as they stand: each of a long note's thousands of paragraphs
        // going through its thousand marks held the note's opening.
        const bool again = m_lastRevision == m_controller.marksRevision() && m_lastActive == m_controller.activeRange();
        m_lastRevision = m_controller.marksRevision();
        m_lastActive = m_controller.activeRange();
        if (!again && !piecesCurrent()) {
            for (const QTextLayout::FormatRange &piece : m_controller.formats(m_match, false, from, to))
                if (!piece.format.properties().isEmpty())
                    setFormat(piece.start - from, piece.length, piece.format);
            return;
        }
        if (!piecesCurrent()) {
            m_pieces = m_controller.formats(m_match, false);
            m_piecesRevision = m_controller.marksRevision();
            m_piecesActive = m_controller.activeRange();
        }
        auto piece = std::lower_bound(m_pieces->cbegin(), m_pieces->cend(), from,
                                      [](const QTextLayout::FormatRange &one, int at) { return one.start + one.length <= at; });
        for (; piece != m_pieces->cend() && piece->start < to; ++piece) {
            const int start = std::max(piece->start, from);
            const int end = std::min(piece->start + piece->length, to);
            if (start < end && !piece->format.properties().isEmpty())
                setFormat(start - from, end - start, piece->format);
        }
    }

private:
    // A typed edit moves the marks, which counts as their change.
    bool piecesCurrent() const
    {
        return m_pieces && m_piecesRevision == m_controller.marksRevision() && m_piecesActive == m_controller.activeRange();
    }

    NoteTextController &m_controller;
    NoteMatchColors m_match;
    quint64 m_marksRevision = 0;
    std::optional<NoteTextRange> m_active;
    // The marks the last block was styled with, and the whole text's pieces.
    quint64 m_lastRevision = 0;
    std::optional<NoteTextRange> m_lastActive;
    std::optional<QList<QTextLayout::FormatRange>> m_pieces;
    quint64 m_piecesRevision = 0;
    std::optional<NoteTextRange> m_piecesActive;
};

namespace {

NoteMatchColors matchColors(const QWidget *widget)
{
    const ColorScheme &scheme = themeOf(widget).scheme;
    return {scheme.primaryContainer, scheme.onContainer};
}

// A text from this length on comes into the field on the turn after the
// field is first shown, or at its first key if that comes sooner:
// a paragraph is laid out whole, and a note of one paragraph of half a
// million characters laid out while its page was built, at the field's
// width before it was shown and again at its own, held the opening for most
// of a second. On its own turn it is laid out once, at the width it is seen at.
constexpr qsizetype kShownFirst = 64 * 1024;

} // namespace

NoteTextField::NoteTextField(NoteTextController &controller, const QString &hint, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_controller(controller)
    , m_hint(hint)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    // Connected before the highlighter: the controller has moved the marks
    // by the time the highlighter reformats the edited blocks.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) { takeEdit(); });
    m_highlighter = new NoteMarksHighlighter(document(), controller);
    if (controller.text().size() < kShownFirst)
        load();
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &NoteTextField::takeSelection);
    connect(this, &QPlainTextEdit::selectionChanged, this, &NoteTextField::takeSelection);
    connect(&controller, &NoteTextController::changed, this, &NoteTextField::showController);
    // A changed text, or pieces laid out anew at another wrap, measure anew.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { m_measured = -1; });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        m_measured = -1;
        updateGeometry();
    });
}

NoteTextField::~NoteTextField() = default;

void NoteTextField::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_syncing = true;
    setPlaceholderText(m_hint);
    // The marks are taken before the text comes in: its blocks are styled
    // as they arrive and laid out once, with their styles.
    m_highlighter->refresh(matchColors(this), false);
    setPlainText(m_controller.text());
    m_syncing = false;
    showController();
}

void NoteTextField::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (!m_loaded)
        QTimer::singleShot(0, this, &NoteTextField::load);
}

bool NoteTextField::event(QEvent *event)
{
    // A key or a composed text before a long text came brings it first:
    // what it types lands in the whole text.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
        load();
    return QPlainTextEdit::event(event);
}

void NoteTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Another width wraps the text anew.
    if (viewport()->width() != m_measuredWidth)
        updateGeometry();
}

void NoteTextField::setMinimumLines(int lines)
{
    m_minimumLines = lines;
    updateGeometry();
}

QSize NoteTextField::sizeHint() const
{
    const int lineHeight = fontMetrics().lineSpacing();
    // The field shows its whole text: as high as the document's own layout
    // at the viewport's width, wrapped lines and marked pieces included,
    // with the one pixel the view keeps under the last line before it
    // scrolls. The document's line count is no measure: a block it has not
    // painted yet counts as one line, and a laid-out line is taller than
    // the rounded line spacing.
    const int height = std::max(contentHeight(), m_minimumLines * lineHeight);
    return {QPlainTextEdit::sizeHint().width(), height + 2};
}

int NoteTextField::contentHeight() const
{
    const int width = viewport()->width();
    if (width == m_measuredWidth && m_measured >= 0)
        return m_measured;
    auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout());
    if (!layout)
        return 0;
    // The first screenfuls are laid out here, as they are painted at once;
    // further down, a block not painted yet counts the lines its length
    // fills at this width, and is measured as it comes into view (laid out
    // for its paint, it changes the document's size, which measures anew).
    // Laying a note of a million characters out whole would hold its
    // opening for a second.
    constexpr int kLaidOutHere = 64 * 1024;
    const QFontMetricsF metrics(font());
    const double perLine = std::max(1.0, double(width) / std::max(1.0, metrics.averageCharWidth()));
    qreal height = 0;
    int passed = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (passed < kLaidOutHere || block.layout()->lineCount() > 0)
            height += layout->blockBoundingRect(block).height();
        else
            height += std::max(1.0, std::ceil(double(block.length() - 1) / perLine)) * metrics.lineSpacing();
        passed += block.length();
    }
    m_measuredWidth = width;
    m_measured = int(std::ceil(height));
    return m_measured;
}

NoteTextRange NoteTextField::cursorRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.anchor(), cursor.position()};
}

void NoteTextField::takeEdit()
{
    // Nothing the empty field of a text still to come holds is the note's.
    if (m_syncing || !m_loaded)
        return;
    QString text = toPlainText();
    if (text == m_controller.text())
        return; // only the formats were laid out again
    m_syncing = true;
    m_controller.setValue({.text = std::move(text), .selection = cursorRange(), .composing = {}});
    m_highlighter->refresh(matchColors(this), false);
    m_syncing = false;
    Q_EMIT edited();
}

void NoteTextField::takeSelection()
{
    if (m_syncing || !m_loaded || m_controller.value().selection == cursorRange())
        return;
    if (toPlainText() != m_controller.text())
        return; // the edit itself arrives next
    m_syncing = true;
    m_controller.setValue({.text = m_controller.text(), .selection = cursorRange(), .composing = {}});
    m_syncing = false;
}

void NoteTextField::showController()
{
    // A text still to come takes the controller as it stands when it comes.
    if (m_syncing || !m_loaded)
        return;
    m_syncing = true;
    if (toPlainText() != m_controller.text()) {
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        all.insertText(m_controller.text());
    }
    const NoteTextRange selection = m_controller.value().selection;
    if (selection.isValid() && selection != cursorRange()) {
        const int length = int(m_controller.text().size());
        QTextCursor cursor(document());
        cursor.setPosition(std::clamp(selection.start, 0, length));
        cursor.setPosition(std::clamp(selection.end, 0, length), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    if (!m_highlighter->isCurrent())
        m_highlighter->refresh(matchColors(this), true);
    m_syncing = false;
}

} // namespace velmina
