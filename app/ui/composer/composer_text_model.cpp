/*
 * Keeps text, caret and selection as one state and emits changed() only for a real difference. The
 * insert methods compute a new text and caret and go through setText, while the emoji segments are
 * parsed on demand and cached per text.
 */
#include "ui/composer/composer_text_model.h"

#include <algorithm>

namespace velmina {

void AnimatedEmojiTextEditingController::setText(const QString &text) { setText(text, text.size()); }

void AnimatedEmojiTextEditingController::setText(const QString &text, std::optional<qsizetype> cursor)
{
    // Clamped before the comparison, so an out-of-range caret that lands on the present place
    // emits nothing.
    if (cursor)
        cursor = std::clamp<qsizetype>(*cursor, 0, text.size());
    // The anchor is compared too: setting the same text and caret while something is selected
    // drops the selection and counts as a change.
    if (text == m_text && cursor == m_cursor && cursor == m_anchor)
        return;
    m_text = text;
    m_cursor = cursor;
    m_anchor = cursor;
    Q_EMIT changed();
}

void AnimatedEmojiTextEditingController::setSelection(qsizetype anchor, qsizetype cursor)
{
    anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    cursor = std::clamp<qsizetype>(cursor, 0, m_text.size());
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    Q_EMIT changed();
}

void AnimatedEmojiTextEditingController::insert(const QString &inserted)
{
    if (m_text.isEmpty()) {
        setText(inserted);
    } else if (!m_cursor) {
        const bool blank = m_text.back().isSpace();
        setText(m_text + (blank ? QString() : QStringLiteral(" ")) + inserted);
    } else {
        const qsizetype at = std::clamp<qsizetype>(*m_cursor, 0, m_text.size());
        // "abcd" with the caret at 2 and "X" becomes "abXcd" with the caret at 3; a selection is
        // not replaced here.
        setText(m_text.left(at) + inserted + m_text.mid(at), at + inserted.size());
    }
}

void AnimatedEmojiTextEditingController::insertEmoji(const QString &emoji)
{
    if (emoji.isEmpty())
        return;
    qsizetype from = m_text.size();
    qsizetype to = m_text.size();
    if (m_cursor && m_anchor) {
        // A backwards selection has its anchor after the cursor, so the two are put in order
        // first.
        const auto [low, high] = std::minmax(*m_anchor, *m_cursor);
        from = std::clamp<qsizetype>(low, 0, m_text.size());
        to = std::clamp<qsizetype>(high, from, m_text.size());
    }
    setText(m_text.left(from) + emoji + m_text.mid(to), from + emoji.size());
}

void AnimatedEmojiTextEditingController::refreshSegments() const
{
    // m_parsedText starts unset, which differs even from an empty text, so the first call always
    // parses.
    if (m_parsedText == m_text)
        return;
    m_parsedText = m_text;
    m_segments = parseAnimatedEmojiSegments(m_text);
    m_emojiSegments.clear();
    for (const AnimatedEmojiTextSegment &segment : std::as_const(m_segments))
        if (segment.emoji)
            m_emojiSegments.append(segment);
}

const QList<AnimatedEmojiTextSegment> &AnimatedEmojiTextEditingController::segments() const
{
    refreshSegments();
    return m_segments;
}

const QList<AnimatedEmojiTextSegment> &AnimatedEmojiTextEditingController::emojiSegments() const
{
    refreshSegments();
    return m_emojiSegments;
}

} // namespace velmina
