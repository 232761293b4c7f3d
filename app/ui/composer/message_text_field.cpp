/*
 * Keeps the widget's document and the composer's model holding the same text. A user edit arrives
 * at onEdited, which refuses it, turns it into a list continuation or passes it to the model; a
 * change of the model comes back through syncFromModel. m_syncing is set while the code itself
 * rewrites the document, so that those changes are not taken for typing. m_accepted and the cursor
 * stored with it describe the state before the current edit, which is what the edit is judged
 * against. The height follows the wrapped line count, and an overlay plays animated emoji over
 * glyphs made transparent here.
 */
#include "ui/composer/message_text_field.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_shape.h"
#include "ui/composer/animated_emoji_overlay.h"
#include "ui/composer/composer_text_model.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace velmina {

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Draws the committed animated emoji of each line clear, keeping their
// width, so the emoji playing over them line up; an input method's text in
// composition is no part of the document and stays drawn. Formats of a
// highlighter leave the document and its undo history untouched.
class ClearAnimatedEmoji final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override
    {
        // A line's emoji are those of the whole text there: no emoji joins
        // across a line break. A colour glyph ignores the pen, so the emoji
        // is set in the text font alone (no fallback to the colour font),
        // where it has no glyph or a plain one that the clear pen hides,
        // and spaced out to the colour glyph's width.
        const QFont base = document()->defaultFont();
        QFont plain = base;
        plain.setStyleStrategy(QFont::NoFontMerging);
        const QFontMetricsF coloured(base);
        const QFontMetricsF uncoloured(plain);
        for (const AnimatedEmojiTextSegment &segment : parseAnimatedEmojiSegments(text)) {
            if (!segment.emoji)
                continue;
            // Variation selectors only choose how the character before them looks and take no
            // width of their own, so they get no share of the spacing. A heart followed by U+FE0F
            // counts as one glyph.
            int glyphs = 0;
            for (const char32_t unit : segment.text.toUcs4())
                glyphs += unit != 0xFE0E && unit != 0xFE0F;
            QTextCharFormat clear;
            clear.setForeground(Qt::transparent);
            clear.setFontStyleStrategy(QFont::NoFontMerging);
            clear.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // The width difference is spread over the glyphs: if the colour form is 20 wide and
            // the plain one 12, a single glyph gets 8 extra. The result may be negative, which
            // pulls the text together. max() guards the division for a segment made of selectors
            // alone.
            clear.setFontLetterSpacing(
                (coloured.horizontalAdvance(segment.text) - uncoloured.horizontalAdvance(segment.text))
                / std::max(1, glyphs));
            setFormat(int(segment.start), int(segment.end - segment.start), clear);
        }
    }
};

} // namespace

// Works on plain strings, with b as the caret before the edit. For "1. tea\n2. milk" and b = 14
// the line starts at 7, the new marker is "3. " and the returned cursor is 14 + 1 + 3 = 18.
std::optional<ListContinuation> continueNumberedList(const QString &before, int b, bool hadSelection,
                                                     const QString &after, bool composing)
{
    // The edit must be exactly one line break put in at the old caret. Comparing the whole text
    // rules out pastes, deletions and changes elsewhere, and the range check on b comes before it
    // is used as an index.
    if (composing || hadSelection || b < 0 || b > before.size() || after != before.left(b) + u'\n' + before.mid(b))
        return std::nullopt;
    // A break in the middle of an item just splits it; only a caret at the end of its line goes
    // on.
    if (b != before.size() && before.at(b) != u'\n')
        return std::nullopt;
    const int lineStart = int(before.lastIndexOf(u'\n', b - 1)) + 1;
    const QString line = before.mid(lineStart, b - lineStart);
    const QRegularExpressionMatch m = numberedListLinePattern().match(line);
    if (!m.hasMatch())
        return std::nullopt;
    // With "1. tea\n2. " and the caret at 10, the text becomes "1. tea\n" with the caret at 7, so
    // the typed break is dropped as well.
    if (m.captured(5).isEmpty()) {
        // An empty item ends the list: its marker goes, no line is added.
        return ListContinuation{before.left(lineStart) + before.mid(b), lineStart};
    }
    // Only the number changes; the captured text around it is copied, so the new item keeps the
    // style of the one above.
    const QString marker = m.captured(1) + QString::number(m.captured(2).toLongLong() + 1) + m.captured(3) +
                           m.captured(4);
    return ListContinuation{before.left(b) + u'\n' + marker + before.mid(b), b + 1 + int(marker.size())};
}

MessageTextField::MessageTextField(AnimatedEmojiTextEditingController &model, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("smart-message-editable"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // preferredHeight adds only m_padding to the lines, so a margin of the document's own would
    // make the field too short for its text.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_padding already equals the argument here, but the viewport margins do not yet, so the call
    // still applies them.
    setContentPadding(m_padding);
    whenThemed(this, [](QWidget *w) {
        auto *field = static_cast<MessageTextField *>(w);
        const VelminaColors &colors = VelminaColors::of(w);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, colors.textMain);
        palette.setColor(QPalette::PlaceholderText, colors.textSec);
        palette.setColor(QPalette::Highlight, colors.accent);
        palette.setColor(QPalette::HighlightedText, colors.onPrimary());
        field->setPalette(palette);
        QFont font = themeOf(w).textTheme.bodyLarge.font();
        // Keeps a size set through setTextSize when the theme's font is applied. pixelSize() is -1
        // for a font sized in points, and 16 is used then.
        font.setPixelSize(field->font().pixelSize() > 0 ? field->font().pixelSize() : 16);
        field->setFont(font);
    });
    // The first text is put in before textChanged is connected, so filling the field is not
    // handled as an edit.
    m_accepted = m_model.text();
    setPlainText(m_accepted);
    connect(this, &QPlainTextEdit::textChanged, this, &MessageTextField::onEdited);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // When this signal comes while the document already holds an edit that onEdited has not
        // taken, the text differs from m_accepted and the stored cursor stays as it was before
        // that edit. List continuation depends on that older position.
        if (!m_syncing && toPlainText() == m_accepted)
            rememberCursor();
        if (!m_syncing && toPlainText() == m_model.text())
            m_model.setSelection(textCursor().anchor(), textCursor().position());
    });
    // Needed besides the signal above: a selection can change while the caret stays put, as when a
    // tap collapses it, and then cursorPositionChanged is not sent.
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        if (!m_syncing && toPlainText() == m_accepted)
            rememberCursor();
        if (!m_syncing && toPlainText() == m_model.text())
            m_model.setSelection(textCursor().anchor(), textCursor().position());
    });
    // The document is the highlighter's parent and deletes it.
    new ClearAnimatedEmoji(document());
    m_emojiSeam = std::make_unique<ComposerEmojiSeam>(m_model, this);
    m_emojiOverlay = new AnimatedEmojiInputOverlay(this, *m_emojiSeam, true);
    // This closes a loop with onEdited, which writes to the model. It ends in syncFromModel, which
    // returns at once when the texts already agree.
    connect(&m_model, &AnimatedEmojiTextEditingController::changed, this, &MessageTextField::syncFromModel);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MessageTextField::updateHeight);
}

// Child widgets are deleted by the base class destructor, after the members are gone. Left to
// that, the overlay would outlive m_emojiSeam, to which it was given a reference.
MessageTextField::~MessageTextField()
{
    // The overlay's views are told of the seam's going first.
    delete m_emojiOverlay;
}

void MessageTextField::setHint(const QString &hint)
{
    if (placeholderText() != hint)
        setPlaceholderText(hint);
}

void MessageTextField::setTextSize(double px)
{
    // A pixel size must be above zero, so very small values end at 1.
    const int size = std::max(1, qRound(px));
    if (font().pixelSize() == size)
        return;
    QFont f = font();
    f.setPixelSize(size);
    setFont(f);
    updateHeight();
}

void MessageTextField::setContentPadding(const QMargins &padding)
{
    if (padding == m_padding && viewportMargins() == padding)
        return;
    m_padding = padding;
    setViewportMargins(padding);
    updateHeight();
}

void MessageTextField::syncFromModel()
{
    const QString &text = m_model.text();
    // Equal text means nothing is touched, the caret included. It also spares the undo history,
    // which setPlainText clears.
    if (toPlainText() == text)
        return;
    m_syncing = true;
    setPlainText(text);
    QTextCursor cursor = textCursor();
    // Without a cursor in the model the caret goes to the end; a position outside the new text is
    // brought to its nearest edge.
    cursor.setPosition(static_cast<int>(std::clamp<qsizetype>(m_model.cursor().value_or(text.size()), 0, text.size())));
    setTextCursor(cursor);
    m_accepted = text;
    rememberCursor();
    m_syncing = false;
    updateHeight();
}

void MessageTextField::onEdited()
{
    if (m_syncing)
        return;
    const QString text = toPlainText();
    // Growth is measured from the last accepted text, not from an empty field: with a limit of
    // 8000 and 100 units accepted, 8100 passes and 8101 is refused. Without the hook the guard is
    // not asked at all.
    if (m_hooks.oversizedInsert && !OversizedInsertGuard{m_hooks.maxInsertLength}.allows(m_accepted, text)) {
        // The edit does not reach the field; the owner gets the whole text
        // once this event is over.
        m_syncing = true;
        // The model has not been given the refused text, so its cursor still fits m_accepted.
        const qsizetype cursorAt = m_model.cursor().value_or(m_accepted.size());
        setPlainText(m_accepted);
        QTextCursor cursor = textCursor();
        cursor.setPosition(static_cast<int>(std::clamp<qsizetype>(cursorAt, 0, m_accepted.size())));
        setTextCursor(cursor);
        m_syncing = false;
        // The text and the hook are copied into the call, so a later setHooks does not change who
        // receives it. With this as the context object, the call is dropped if the field is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, text, refused = m_hooks.oversizedInsert] { refused(text); }, Qt::QueuedConnection);
        return;
    }
    if (m_hooks.continueLists) {
        if (const std::optional<ListContinuation> list =
                continueNumberedList(m_accepted, m_acceptedCursor, m_acceptedSelection, text,
                                     textCursor().block().layout() &&
                                         !textCursor().block().layout()->preeditAreaText().isEmpty())) {
            m_syncing = true;
            // The text is replaced through a cursor, not setPlainText, so that undo keeps working.
            // The edit block makes the replacement one step.
            QTextCursor cursor = textCursor();
            cursor.beginEditBlock();
            cursor.select(QTextCursor::Document);
            cursor.insertText(list->text);
            cursor.endEditBlock();
            cursor.setPosition(std::clamp(list->cursor, 0, int(list->text.size())));
            setTextCursor(cursor);
            m_syncing = false;
            m_accepted = list->text;
            rememberCursor();
            m_model.setText(list->text, list->cursor);
            updateHeight();
            return;
        }
    }
    m_accepted = text;
    rememberCursor();
    m_model.setText(text, textCursor().position());
    updateHeight();
}

// Stores what the next edit needs to know about the moment before it; once the document has
// changed, the widget can no longer tell.
void MessageTextField::rememberCursor()
{
    m_acceptedCursor = textCursor().position();
    m_acceptedSelection = textCursor().hasSelection();
}

// The layout of a QPlainTextEdit reports its document height in lines, not pixels, hence the
// multiplication. With a line spacing of 20 and 8 above and below, three lines give 76, while one
// line gives 36 and is raised to 44.
int MessageTextField::preferredHeight() const
{
    const QFontMetrics metrics(font());
    const int lines = std::clamp(qRound(document()->documentLayout()->documentSize().height()), 1, kMaxLines);
    return std::max(44, lines * metrics.lineSpacing() + m_padding.top() + m_padding.bottom());
}

void MessageTextField::updateHeight()
{
    const int height = preferredHeight();
    if (height == m_lastHeight)
        return;
    // Stored before the resize, because setFixedHeight can lead to resizeEvent and back here; the
    // nested call then finds the same height and stops.
    m_lastHeight = height;
    setFixedHeight(height);
    updateGeometry();
    ensureCursorVisible();
    Q_EMIT heightChanged();
}

QSize MessageTextField::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), preferredHeight()}; }

QSize MessageTextField::minimumSizeHint() const { return {40, preferredHeight()}; }

void MessageTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text differently and so may change the number of lines.
    updateHeight();
}

void MessageTextField::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    // Enter does not get to the base class, so it adds no line even when no send hook is set.
    if (isEnter(event->key())) {
        // The inserted break passes through onEdited like typed text, which is how Shift+Enter
        // continues a numbered list.
        if (shift) {
            // A plain line break, never the editor's line separator.
            textCursor().insertText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        // Held Enter sends once: its repeats neither send nor break lines.
        if (!event->isAutoRepeat() && m_hooks.send)
            m_hooks.send();
        event->accept();
        return;
    }
    // The hook stands last in the condition, so it runs only when everything else fits. If it
    // returns false, the key goes on to the base class.
    if (event->key() == Qt::Key_Up && !event->isAutoRepeat() && !shift && !control && toPlainText().isEmpty() &&
        m_hooks.editLastMessage && m_hooks.editLastMessage()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_V && control && !event->isAutoRepeat() && m_hooks.pasteFromClipboard)
        m_hooks.pasteFromClipboard(); // the text paste below happens as well
    QPlainTextEdit::keyPressEvent(event);
}

void MessageTextField::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position().toPoint();
    m_multiClick = false;
    QPlainTextEdit::mousePressEvent(event);
}

void MessageTextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event. The flag keeps its release
    // from counting as a tap, so the selected word stays selected.
    m_multiClick = true;
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void MessageTextField::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes its own selection work first; otherwise it could still change the
    // cursor after the collapse below.
    QPlainTextEdit::mouseReleaseEvent(event);
    // A tap never leaves a range selected: it collapses to its extent.
    const bool tap = event->button() == Qt::LeftButton && m_pressAt && !m_multiClick &&
                     (event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance();
    // Cleared on every release, so a press position serves one release only.
    m_pressAt.reset();
    if (!tap)
        return;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    setFocus(Qt::MouseFocusReason);
}

void MessageTextField::focusInEvent(QFocusEvent *event) { QPlainTextEdit::focusInEvent(event); }

void MessageTextField::focusOutEvent(QFocusEvent *event) { QPlainTextEdit::focusOutEvent(event); }

// The values returned here are the keys runContextMenuEntry compares with, so both must change
// together. An empty field with nothing to paste gives no entries, and then no menu opens.
QList<QPair<QString, QString>> MessageTextField::contextMenuEntries() const
{
    const bool selected = textCursor().hasSelection();
    QList<QPair<QString, QString>> entries;
    if (selected && !isReadOnly())
        entries.append({QStringLiteral("cut"), l10n::tr(QStringLiteral("Вырезать"))});
    if (selected)
        entries.append({QStringLiteral("copy"), l10n::tr(QStringLiteral("Копировать"))});
    if (!isReadOnly() && canPaste())
        entries.append({QStringLiteral("paste"), m_hooks.plainPasteLabel
                                                     ? l10n::tr(QStringLiteral("Вставить без оформления"))
                                                     : l10n::tr(QStringLiteral("Вставить"))});
    if (!toPlainText().isEmpty())
        entries.append({QStringLiteral("selectAll"), l10n::tr(QStringLiteral("Выделить всё"))});
    if (selected && !isReadOnly())
        entries.append({QStringLiteral("hide"), l10n::tr(QStringLiteral("Скрыть текст"))});
    return entries;
}

void MessageTextField::runContextMenuEntry(const QString &value)
{
    if (value == u"cut")
        cut();
    else if (value == u"copy")
        copy();
    else if (value == u"paste")
        paste(); // plain text only: the field holds no formatting
    else if (value == u"selectAll")
        selectAll();
    else if (value == u"hide")
        hideSelectedText();
}

void MessageTextField::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    QList<VelminaActionSheetItem> items;
    for (const auto &[value, label] : contextMenuEntries())
        items.append({.value = value, .label = label});
    if (items.isEmpty())
        return;
    // The selection is read when the entry runs; the layer menu keeps it.
    spawnDetached([](QPointer<MessageTextField> self, QList<VelminaActionSheetItem> items) -> QCoro::Task<> {
        // The lambda captures nothing and takes its data as parameters, which live in the
        // coroutine's frame; captures would be gone with the temporary lambda after the first
        // suspension. The field may be destroyed while the menu is open, so the QPointer is tested
        // after the wait.
        QCoro::Task<std::optional<QString>> shown =
            showActionMenuAtPointer(self, std::move(items), l10n::tr(QStringLiteral("Текст")));
        const std::optional<QString> chosen = co_await std::move(shown);
        if (self && chosen)
            self->runContextMenuEntry(*chosen);
    }(this, std::move(items)));
}

void MessageTextField::hideSelectedText()
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QString marks = QStringLiteral("||");
    // One edit block gives one undo step and lets the guard judge both pairs of marks together.
    // The closing pair goes in first, so that start is still right for the opening one: "a secret
    // b" with 2 to 8 selected becomes "a ||secret|| b".
    cursor.beginEditBlock();
    cursor.clearSelection();
    cursor.setPosition(end);
    cursor.insertText(marks);
    cursor.setPosition(start);
    cursor.insertText(marks);
    cursor.endEditBlock();
    // The caret right after the closing marks; a refused edit leaves it be.
    if (toPlainText() == m_accepted && m_accepted.size() >= end + 4) {
        // Both pairs lie before the caret, which adds four to the old end: 8 becomes 12 in that
        // example.
        cursor.setPosition(end + 4);
        setTextCursor(cursor);
    }
    setFocus(Qt::OtherFocusReason);
}

} // namespace velmina
