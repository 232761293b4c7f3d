/*
 * Keeps a layer of animated emoji views lined up with the text of a QPlainTextEdit. Text, scroll
 * and resize events lead to scheduleMeasure, which folds a burst of them into one measure on the
 * next turn of the event loop. The measure asks the seam for the emoji segments, turns them into
 * squares through the field's cursor rectangles, and matches those squares by id with the views
 * already shown. The overlay holds the seam by reference, so the seam must outlive it.
 */
#include "ui/composer/animated_emoji_overlay.h"

#include "models/animated_emoji.h"
#include "ui/composer/composer_text_model.h"
#include "ui/widgets/animated_emoji.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>

namespace velmina {

std::vector<AnimatedEmojiSegment> ComposerEmojiSeam::segments(const QString &text) const
{
    // The field's text is the controller's but for the moment between an
    // edit and the controller's taking it.
    QList<AnimatedEmojiTextSegment> parsed;
    // A fresh parse is stored in parsed, declared outside the expression, so the reference stays
    // valid through the loop.
    const QList<AnimatedEmojiTextSegment> &all =
        text == m_controller.text() ? m_controller.emojiSegments() : (parsed = parseAnimatedEmojiSegments(text));
    std::vector<AnimatedEmojiSegment> out;
    for (const AnimatedEmojiTextSegment &segment : all)
        if (segment.emoji)
            out.push_back({int(segment.start), int(segment.end), *segment.emoji});
    return out;
}

QWidget *ComposerEmojiSeam::createView(const QString &emoji, double size, bool animationsEnabled)
{
    // The view starts without a parent, so its services are looked up from the field; measure()
    // then parents it to the overlay.
    return new AnimatedEmojiView(animatedEmojiServicesOf(m_field), emoji, size, animationsEnabled);
}

std::vector<AnimatedEmojiPlacement> animatedEmojiPlacements(const QPlainTextEdit &field,
                                                            const std::vector<AnimatedEmojiSegment> &segments,
                                                            double size)
{
    std::vector<AnimatedEmojiPlacement> out;
    // characterCount() counts the closing paragraph separator too, so an empty document gives 1
    // and a length of 0.
    const int length = field.document()->characterCount() - 1;
    const QFontMetricsF metrics(field.font());
    for (const AnimatedEmojiSegment &segment : segments) {
        // Empty, reversed or out-of-range segments are skipped, since the cursor cannot be placed
        // at their ends.
        if (segment.start < 0 || segment.end <= segment.start || segment.end > length)
            continue;
        QTextCursor cursor(field.document());
        cursor.setPosition(segment.start);
        const QRect from = field.cursorRect(cursor);
        cursor.setPosition(segment.end);
        const QRect to = field.cursorRect(cursor);
        // The emoji's box on its line; a break right after it puts the end
        // on the next line, where its own advance stands in.
        const double right = to.top() == from.top() ? to.left() : from.left() + metrics.horizontalAdvance(segment.emoji);
        // QRect::bottom() is top + height - 1, hence the + 1: a line at top 10 with height 20 has
        // bottom 29 and its middle at 20. With size 16 the square's top is then 12.
        const QPointF centre((from.left() + right) / 2.0, (from.top() + from.bottom() + 1) / 2.0);
        // The start is part of the id, so typing after an emoji keeps its view, while typing
        // before it gives a new id and a new view.
        out.push_back({.id = QStringLiteral("composer-inline-%1-%2").arg(segment.start).arg(segment.emoji),
                       .emoji = segment.emoji,
                       .left = centre.x() - size / 2,
                       .top = centre.y() - size / 2,
                       .size = size});
    }
    return out;
}

AnimatedEmojiInputOverlay::AnimatedEmojiInputOverlay(QPlainTextEdit *field, AnimatedEmojiSeam &seam,
                                                     bool animationsEnabled)
    : QWidget(field->viewport())
    , m_field(field)
    , m_seam(seam)
    , m_animationsEnabled(animationsEnabled)
{
    setObjectName(QStringLiteral("animated-emoji-input-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(field->viewport()->rect());
    // As a child of the viewport the overlay does not follow its size by itself; eventFilter
    // copies it over.
    field->viewport()->installEventFilter(this);
    connect(field, &QPlainTextEdit::textChanged, this, &AnimatedEmojiInputOverlay::onTextChanged);
    connect(field->verticalScrollBar(), &QScrollBar::valueChanged, this, &AnimatedEmojiInputOverlay::scheduleMeasure);
    show();
    scheduleMeasure();
}

// Placements still on show count as well: deleting the last emoji leaves no segments, yet its view
// has to be removed.
void AnimatedEmojiInputOverlay::onTextChanged()
{
    // Without emoji only the segments are looked at.
    if (!m_field || (m_placements.empty() && m_seam.segments(m_field->toPlainText()).empty()))
        return;
    scheduleMeasure();
}

void AnimatedEmojiInputOverlay::scheduleMeasure()
{
    // One measurement per frame, after the field's layout.
    if (m_measureScheduled)
        return;
    m_measureScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before measuring, so a change that arrives during the measure can schedule
        // another.
        m_measureScheduled = false;
        measure();
    });
}

void AnimatedEmojiInputOverlay::measure()
{
    if (!m_field)
        return;
    // pixelSize() is -1 when the font was set in points; 16 is used then.
    const double size = m_field->font().pixelSize() > 0 ? m_field->font().pixelSize() : 16;
    std::vector<AnimatedEmojiPlacement> next =
        animatedEmojiPlacements(*m_field, m_seam.segments(m_field->toPlainText()), size);
    if (next == m_placements)
        return;
    m_placements = std::move(next);
    ++m_rebuilds;
    QHash<QString, QWidget *> kept;
    for (const AnimatedEmojiPlacement &placement : m_placements) {
        // take() moves reused views out of m_views, so what is left there after the loop has no
        // placement any more and is deleted.
        QWidget *view = m_views.take(placement.id);
        if (!view) {
            view = m_seam.createView(placement.emoji, placement.size, m_animationsEnabled);
            view->setParent(this);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        view->setGeometry(QRectF(placement.left, placement.top, placement.size, placement.size).toRect());
        view->show();
        kept.insert(placement.id, view);
    }
    for (QWidget *gone : std::as_const(m_views))
        delete gone;
    m_views = std::move(kept);
}

bool AnimatedEmojiInputOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (m_field && watched == m_field->viewport() && event->type() == QEvent::Resize) {
        setGeometry(m_field->viewport()->rect());
        scheduleMeasure();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
