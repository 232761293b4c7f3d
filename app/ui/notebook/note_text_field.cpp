#include "ui/notebook/note_text_field.h"

#include "theme/theme_scope.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QPlainTextDocumentLayout>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// A paragraph longer than twice this is held as pieces of at most this
// many characters: a key in it lays out its piece alone (a paragraph of
// half a million characters laid out again at every key held each key for
// most of 200 ms).
constexpr qsizetype kPiece = 2048;

// Marks the block break that stands for a cut's space: on the break's own
// character, which Qt keeps through undo and redo (a block's format would
// also go to the block a typed Enter splits off).
constexpr int kCutProperty = QTextFormat::UserProperty + 1;

bool isCut(const QTextBlock &block)
{
    return block.charFormat().boolProperty(kCutProperty);
}

// The spaces the long paragraphs of `text` are cut at: the last space of a
// piece's second half, or, in a word longer than that, the first after it.
std::vector<qsizetype> cutsOf(const QString &text)
{
    std::vector<qsizetype> cuts;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > 2 * kPiece) {
            for (qsizetype from = start; end - from > kPiece;) {
                qsizetype cut = text.lastIndexOf(u' ', from + kPiece);
                if (cut <= from + kPiece / 2)
                    cut = text.indexOf(u' ', from + kPiece);
                if (cut < 0 || cut >= end)
                    break;
                cuts.push_back(cut);
                from = cut + 1;
            }
        }
        start = end + 1;
    }
    return cuts;
}

// How many characters `a` and `b` share from their start; from their end.
// Compared a run at a time: a key in a note of a million characters
// changes one of them.
constexpr qsizetype kComparedRun = 256;

qsizetype sameFromStart(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same + kComparedRun <= shorter && std::memcmp(a.data() + same, b.data() + same, kComparedRun * sizeof(QChar)) == 0)
        same += kComparedRun;
    while (same < shorter && a[same] == b[same])
        ++same;
    return same;
}

qsizetype sameFromEnd(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    qsizetype same = 0;
    while (same + kComparedRun <= shorter &&
           std::memcmp(a.data() + a.size() - same - kComparedRun, b.data() + b.size() - same - kComparedRun, kComparedRun * sizeof(QChar)) == 0)
        same += kComparedRun;
    while (same < shorter && a[a.size() - 1 - same] == b[b.size() - 1 - same])
        ++same;
    return same;
}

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
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &NoteTextField::dropCutFormat);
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
    // In one edit, out of the undo history: the blocks are styled once.
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    insertInPieces(cursor, m_controller.text());
    cursor.endEditBlock();
    document()->setUndoRedoEnabled(true);
    setTextCursor(QTextCursor(document()));
    m_syncing = false;
    showController();
}

void NoteTextField::insertInPieces(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain;
    QTextCharFormat cut;
    cut.setProperty(kCutProperty, true);
    qsizetype from = 0;
    const std::vector<qsizetype> cuts = cutsOf(text);
    if (!cuts.empty() && !m_inPieces) {
        m_inPieces = true;
        // Qt works out the field's scroll range from its last block up
        // until the blocks fill its view; this field stands as tall as its
        // text, so that lays out every piece at every resize. Centred on
        // scroll, Qt counts lines instead. The field never scrolls itself
        // (the page around it does), so its range stays empty.
        setCenterOnScroll(true);
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int most) {
            if (most != 0)
                verticalScrollBar()->setRange(0, 0);
        });
    }
    for (const qsizetype at : cuts) {
        cursor.insertText(text.mid(from, at - from), plain);
        cursor.insertBlock(cursor.blockFormat(), cut);
        from = at + 1;
    }
    cursor.insertText(text.mid(from), plain);
}

QString NoteTextField::storedText() const
{
    QString text = toPlainText();
    if (m_inPieces)
        for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next())
            if (isCut(block))
                text[block.position() - 1] = u' ';
    return text;
}

void NoteTextField::dropCutFormat()
{
    // The cursor in a piece emptied of its text takes the format of the cut
    // before it: what it types, an Enter or a paste, would read as a cut.
    const QTextCursor cursor = textCursor();
    if (!m_inPieces || cursor.hasSelection() || !cursor.charFormat().hasProperty(kCutProperty))
        return;
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(kCutProperty);
    setCurrentCharFormat(format);
}

QMimeData *NoteTextField::createMimeDataFromSelection() const
{
    // A cut is copied as its space.
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(storedText().mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()));
    return data;
}

void NoteTextField::paintEvent(QPaintEvent *event)
{
    // Qt's own paint measures every block down to the field's end, which
    // lays out every piece of a long paragraph: these blocks are painted,
    // and laid out, only down to the part shown.
    if (!m_inPieces || document()->isEmpty()) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const bool showsCursor = !isReadOnly() || textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
    painter.setPen(context.palette.text().color());
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= exposed.bottom(); block = block.next()) {
        const QRectF box = blockBoundingRect(block).translated(offset);
        if (box.bottom() >= exposed.top()) {
            const int start = block.position();
            const int length = block.length();
            QList<QTextLayout::FormatRange> selections;
            for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
                const int from = std::max(selection.cursor.selectionStart() - start, 0);
                const int to = std::min(selection.cursor.selectionEnd() - start, length);
                if (from < to)
                    selections.append({from, to - from, selection.format});
            }
            block.layout()->draw(&painter, offset, selections, exposed);
            if (showsCursor && context.cursorPosition >= start && context.cursorPosition < start + length)
                block.layout()->drawCursor(&painter, offset, context.cursorPosition - start, cursorWidth());
        }
        offset.ry() += box.height();
    }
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
    QString text = storedText();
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
    if (storedText() != m_controller.text())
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
    const QString shown = storedText();
    const QString &text = m_controller.text();
    if (shown != text) {
        // Only what changed is put in again, so only its blocks are laid
        // out anew.
        const qsizetype head = sameFromStart(shown, text);
        const qsizetype tail = sameFromEnd(QStringView(shown).sliced(head), QStringView(text).sliced(head));
        QTextCursor changed(document());
        changed.beginEditBlock();
        changed.setPosition(int(head));
        changed.setPosition(int(shown.size() - tail), QTextCursor::KeepAnchor);
        changed.removeSelectedText();
        insertInPieces(changed, text.mid(head, text.size() - tail - head));
        changed.endEditBlock();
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
