/*
 * Turns the raw text of a post into a QTextDocument with one block per line, and lets a reader
 * click, select and copy in it. The look comes from the widget's theme first; each line is then
 * classified and cut into spans, and a tappable span carries its kind and target as properties of
 * its own character format. Hit testing, counting and the quote bars read these properties back,
 * so no separate table of links has to follow an edit. The free functions keep no state;
 * PostRichText adds the look and lines last built, which let it replace only the blocks that
 * changed.
 */
#include "ui/posts/post_rich_text.h"

#include "services/open_link.h"
#include "services/posts/post_markup.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <cmath>

namespace velmina {

namespace {

// Pixels at text scale 1; each use multiplies by the scale. At a scale of 1.5 the base size is
// 22.5, which rounds to 23.
constexpr double kBaseSize = 15;
constexpr double kHeadingSize = 20;
constexpr double kQuoteBar = 3;
constexpr double kQuoteInnerX = 12;
constexpr double kQuoteInnerY = 8;
constexpr double kQuoteOuterY = 6;
constexpr double kEmptyLineHeight = 10.5;
// Which block is a quote (its bar is painted over the text's box).
constexpr int kPostQuoteProperty = QTextFormat::UserProperty + 1;
// Which tap a run of text carries (a PostTextSpan::Tap) and its target.
constexpr int kTapProperty = QTextFormat::UserProperty + 2;
constexpr int kTapTargetProperty = QTextFormat::UserProperty + 3;

} // namespace

// A kind of tag counts as tappable only when its action is set. Both flags are part of the look,
// so they take part in the comparison that decides on a full rebuild.
PostTextLook postTextLook(const QWidget *widget, const PostTextActions &actions)
{
    const VelminaTheme &theme = themeOf(widget);
    const double scale = textScaleOf(widget);
    QFont base = theme.textTheme.bodyMedium.font(scale);
    base.setPixelSize(static_cast<int>(std::lround(kBaseSize * scale)));
    return PostTextLook{.base = base,
                        .text = theme.scheme.onSurface,
                        .tap = theme.scheme.primary,
                        .scale = scale,
                        .hashtags = bool(actions.onHashtagTap),
                        .mentions = bool(actions.onMentionTap)};
}

// The range must lie within `lines`; a count of zero writes nothing. The cursor ends after the
// last character written, and the caller opens the edit block around the call.
void insertPostTextLines(QTextCursor &cursor, const QStringList &lines, qsizetype first, qsizetype count,
                         const PostTextLook &look)
{
    const double scale = look.scale;
    for (qsizetype i = first; i < first + count; ++i) {
        const PostTextLine line = classifyPostLine(lines[i]);
        QTextBlockFormat block;
        block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        QTextCharFormat style;
        style.setFont(look.base);
        switch (line.kind) {
        case PostLineKind::quote:
            block.setProperty(kPostQuoteProperty, true);
            // Room for the bar and the gap after it: 3 + 12 = 15 pixels at scale 1.
            block.setLeftMargin((kQuoteBar + kQuoteInnerX) * scale);
            block.setRightMargin(kQuoteInnerX * scale);
            // Outer and inner space are one margin here, 14 pixels at scale 1. The painted bar
            // later reaches over the inner 8 and leaves the outer 6 empty.
            block.setTopMargin((kQuoteOuterY + kQuoteInnerY) * scale);
            block.setBottomMargin((kQuoteOuterY + kQuoteInnerY) * scale);
            break;
        case PostLineKind::heading:
            block.setTopMargin(10 * scale);
            block.setBottomMargin(6 * scale);
            {
                QFont heading = look.base;
                heading.setPixelSize(static_cast<int>(std::lround(kHeadingSize * scale)));
                heading.setWeight(QFont::DemiBold);
                style.setFont(heading);
            }
            break;
        default:
            break;
        }
        // An empty line, a lone bullet or heading marker: a gap, no sign.
        if (line.kind != PostLineKind::quote && line.content.isEmpty())
            block.setLineHeight(kEmptyLineHeight * scale, QTextBlockFormat::FixedHeight);
        // A document has at least one block, so the first line takes over the one the cursor
        // stands in; inserting a block would leave an empty one before it. The block format is
        // replaced, not merged, so a line that was a quote before loses its bar and margins.
        if (i == first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(style);
        } else {
            cursor.insertBlock(block, style);
        }
        if (line.kind == PostLineKind::bullet && !line.content.isEmpty())
            cursor.insertText(QStringLiteral("• "), style);
        // Each span starts from the line's own style, so a bold run within a heading keeps the
        // heading's size.
        for (const PostTextSpan &span : postTextSpans(line.content, look.hashtags, look.mentions)) {
            QTextCharFormat format = style;
            if (span.style == PostTextSpan::Style::bold)
                format.setFontWeight(QFont::DemiBold);
            else if (span.style == PostTextSpan::Style::italic)
                format.setFontItalic(true);
            if (span.tap != PostTextSpan::Tap::none) {
                // The tap rides in the run's format, so a line built again
                // drops its old taps with its text.
                format.setProperty(kTapProperty, static_cast<int>(span.tap));
                format.setProperty(kTapTargetProperty, span.target);
                // Only tappable runs have a colour of their own; the others follow the palette's
                // text colour, which the painting widget supplies.
                format.setForeground(look.tap);
            }
            cursor.insertText(span.text, format);
        }
    }
}

void fillPostTextDocument(QTextDocument &document, const QStringList &lines, const PostTextLook &look)
{
    document.setDefaultFont(look.base);
    // Clearing leaves one empty block, the one the first line is written into.
    document.clear();
    QTextCursor cursor(&document);
    // One edit: the document is laid out once at its end, not after every
    // insert (a long text took seconds).
    cursor.beginEditBlock();
    insertPostTextLines(cursor, lines, 0, lines.size(), look);
    cursor.endEditBlock();
}

// Counts runs of one format, not targets: a link that is split between two formats counts twice.
int postTextTappableCount(const QTextDocument &document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto run = block.begin(); !run.atEnd(); ++run)
            if (run.fragment().charFormat().intProperty(kTapProperty) > 0)
                ++count;
    return count;
}

QString postTextTapAt(const QTextDocument &document, const QPointF &at)
{
    // An exact hit gives -1 where no character lies under the point. A fuzzy one would give the
    // nearest character, and a click in the empty space after a link would follow it.
    const int position = document.documentLayout()->hitTest(at, Qt::ExactHit);
    if (position < 0)
        return {};
    // QTextCursor takes only a mutable document; this cursor moves and reads but changes nothing.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    cursor.setPosition(position);
    // The format of the character after the position, not the one before.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const int kind = cursor.charFormat().intProperty(kTapProperty);
    // Indexed by the number stored from PostTextSpan::Tap, so the order must follow that enum's.
    // Zero is also what intProperty gives for text without a tap, and yields an empty result
    // below.
    static const char *const kinds[] = {"", "link:", "hashtag:", "mention:"};
    if (kind <= 0 || kind >= static_cast<int>(std::size(kinds)))
        return {};
    return QString::fromLatin1(kinds[kind]) + cursor.charFormat().stringProperty(kTapTargetProperty);
}

void paintPostTextQuotes(QPainter &painter, const QTextDocument &document, const QPointF &origin, const PostTextLook &look)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.tap);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().boolProperty(kPostQuoteProperty))
            continue;
        // The block's box is its text's; the bar runs over the inner space too.
        const QRectF box = document.documentLayout()->blockBoundingRect(block).translated(origin);
        // A text box from 100 to 122 at scale 1 gets a bar from 92 to 130: 8 pixels more at each
        // end.
        painter.drawRect(QRectF(box.left(), box.top() - kQuoteInnerY * look.scale, kQuoteBar * look.scale,
                                box.height() + 2 * kQuoteInnerY * look.scale));
    }
    painter.restore();
}

// True means there was a tap, not that something handled it: a hashtag without its action also
// returns true.
bool runPostTextTap(QWidget *context, const QString &tap, const PostTextActions &actions)
{
    if (tap.isEmpty())
        return false;
    // Everything after the first colon, so a target with colons of its own stays whole: "link:x:y"
    // gives "x:y".
    const QString target = tap.section(QLatin1Char(':'), 1);
    if (tap.startsWith(QLatin1String("hashtag:")) && actions.onHashtagTap) {
        actions.onHashtagTap(target);
    } else if (tap.startsWith(QLatin1String("mention:")) && actions.onMentionTap) {
        actions.onMentionTap(target);
    } else if (tap.startsWith(QLatin1String("link:"))) {
        DesktopUrlLauncher desktop;
        // The pointer clears itself when the widget is destroyed, so an error reported after that
        // is dropped.
        QPointer<QWidget> shown(context);
        openLink(LinkContext{.launcher = actions.launcher ? *actions.launcher : desktop,
                             .showError =
                                 [shown](const QString &text) {
                                     if (shown)
                                         if (OverlayHost *host = OverlayHost::of(shown))
                                             host->showSnack(text);
                                 }},
                 QUrl(target));
    }
    return true;
}

PostRichText::PostRichText(const QString &text, PostTextActions actions, QWidget *parent)
    : PageTextView(QStringLiteral("PostRichText"))
    , m_text(text)
    , m_actions(std::move(actions))
{
    setParent(parent);
    document()->setDocumentMargin(0);
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // appear on hover.
    viewport()->setMouseTracking(true);
    whenThemed(this, [](QWidget *widget) { static_cast<PostRichText *>(widget)->rebuild(); });
}

PostRichText::~PostRichText() = default;

void PostRichText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    rebuild();
}

// Runs from the theme hook and from setText, and does nothing to the document when neither look
// nor lines changed. The partial path relies on a block's number being its line's index in
// m_lines.
void PostRichText::rebuild()
{
    const PostTextLook look = postTextLook(this, m_actions);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, look.text);
    colours.setColor(QPalette::Base, Qt::transparent);
    // Set before the early return below. A palette change can call the theme hook and so this
    // method again; the comparison keeps the repeated call from building twice.
    setPalette(colours);

    // An empty text still splits into one empty line, so the list has at least one entry.
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    if (look == m_builtLook && lines == m_lines)
        return;
    if (look != m_builtLook) {
        m_builtLook = look;
        m_lines = lines;
        fillPostTextDocument(*document(), m_lines, look);
    } else {
        // Only the lines between the unchanged start and end are built
        // again, always at least one of the old and one of the new: the
        // edit then has a block to write into.
        const qsizetype shorter = std::min(lines.size(), m_lines.size());
        // From "a, b" to "a, b, c" the head stops at 1, though "b" is equal too: old block 1 is
        // then replaced by the two lines "b" and "c".
        qsizetype head = 0;
        while (head < shorter - 1 && lines[head] == m_lines[head])
            ++head;
        // Counted only within what the head left of the shorter list, so the two never overlap.
        // From "a, b, c, d" to "a, x, c, d" the head is 1 and the tail 2, and one block is
        // rewritten.
        qsizetype tail = 0;
        while (tail < shorter - head - 1 && lines[lines.size() - 1 - tail] == m_lines[m_lines.size() - 1 - tail])
            ++tail;
        const QTextBlock first = document()->findBlockByNumber(static_cast<int>(head));
        const QTextBlock last = document()->findBlockByNumber(static_cast<int>(m_lines.size() - 1 - tail));
        // The old lines are needed up to here, as their count located the last old block.
        m_lines = lines;
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(first.position());
        // A block's length includes its separator; stopping one short keeps the block after it
        // apart. Removing the selection joins the old blocks into the single one the new lines
        // start in.
        cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        insertPostTextLines(cursor, m_lines, head, lines.size() - head - tail, look);
        cursor.endEditBlock();
    }
    fitToText();
    viewport()->update();
}

int PostRichText::tappableCount() const { return postTextTappableCount(*document()); }

QString PostRichText::tapAt(const QPoint &viewportPoint) const
{
    // Viewport points become document points by adding the scroll offset; paintEvent subtracts the
    // same offset for the bars.
    return postTextTapAt(*document(),
                         viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

bool PostRichText::runTapAt(const QPoint &viewportPoint) { return runPostTextTap(this, tapAt(viewportPoint), m_actions); }

void PostRichText::paintEvent(QPaintEvent *event)
{
    // The base class paints the text and finishes with the viewport before a second painter is
    // opened on it.
    PageTextView::paintEvent(event);
    if (!m_builtLook)
        return;
    QPainter painter(viewport());
    paintPostTextQuotes(painter, *document(), QPointF(-horizontalScrollBar()->value(), -verticalScrollBar()->value()),
                        *m_builtLook);
}

void PostRichText::mousePressEvent(QMouseEvent *event)
{
    m_pressedAt = event->position().toPoint();
    PageTextView::mousePressEvent(event);
}

void PostRichText::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(tapAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    PageTextView::mouseMoveEvent(event);
}

void PostRichText::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first, so the selection is settled when it is asked about below. The
    // release of a double click, which has selected a word, therefore follows no link.
    PageTextView::mouseReleaseEvent(event);
    // A press and release in one place is a click; a drag selects.
    if (event->button() == Qt::LeftButton
        && (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance()
        && !textCursor().hasSelection())
        runTapAt(event->position().toPoint());
}

QMimeData *PostRichText::createMimeDataFromSelection() const
{
    // Qt takes ownership of the returned object. It carries plain text alone: a bullet's sign is
    // copied as a character, while fonts, taps and quote bars are not.
    auto *data = new QMimeData;
    // The selection's text with the paragraph separators as line feeds.
    data->setText(textCursor().selection().toPlainText());
    return data;
}

} // namespace velmina
