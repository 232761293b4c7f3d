#pragma once

// The composer's text and selection, without a widget: the chat screen's
// state changes it (drafts, forwards, insertions) and the message field
// mirrors it. Both listen to `changed()`; the state connects first, so it
// has handled a change before the field shows it. It also knows which of
// its characters are animated emoji, cut once per distinct text however
// often the field lays out and paints: the field draws those characters
// clear and the emoji play over them.

#include "models/animated_emoji.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

class AnimatedEmojiTextEditingController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    // None: the field has no cursor (never focused).
    std::optional<qsizetype> cursor() const { return m_cursor; }
    // Where the selection began; the cursor's place when nothing is
    // selected. A selection made backwards has it after the cursor.
    std::optional<qsizetype> anchor() const { return m_anchor; }
    // Sets the text with the cursor after its last character.
    void setText(const QString &text);
    // Sets the text with a caret (none: no cursor).
    void setText(const QString &text, std::optional<qsizetype> cursor);
    // The selection from `anchor` to `cursor` over the same text.
    void setSelection(qsizetype anchor, qsizetype cursor);
    // Text from elsewhere in the app: the whole text of an empty composer;
    // appended (after a blank) without a cursor; else at the cursor, which
    // then follows it.
    void insert(const QString &inserted);
    // A picked emoji in place of the selection (at the end without one),
    // the caret after it.
    void insertEmoji(const QString &emoji);

    // The text cut into plain runs and animated emoji, and the emoji alone.
    const QList<AnimatedEmojiTextSegment> &segments() const;
    const QList<AnimatedEmojiTextSegment> &emojiSegments() const;

Q_SIGNALS:
    // Told of every change.
    void changed();

private:
    void refreshSegments() const;

    QString m_text;
    std::optional<qsizetype> m_cursor;
    std::optional<qsizetype> m_anchor;
    mutable std::optional<QString> m_parsedText;
    mutable QList<AnimatedEmojiTextSegment> m_segments;
    mutable QList<AnimatedEmojiTextSegment> m_emojiSegments;
};

} // namespace velmina
