#pragma once

// The fixed set of emoji that move, and what decides which emoji of a text
// are drawn animated: the canonical key of a one-emoji text, the animation
// file of a key, and the cutting of a text into plain runs and animated
// emoji. Every table is built once, on first use, and never changes.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace velmina {

// The 67 keys the picker shows and the greeting indexes, in that order.
const QStringList &allAnimatedEmojis();

// The 68 keys animated when they stand alone: the picker's keys and 🩶,
// which is never recognised inside a text.
const QStringList &supportedAnimatedEmojis();

// One form of an emoji that is recognised inside a text, with the key it
// stands for.
struct InlineEmojiForm {
    QString form;
    QString key;
};

// The 135 inline forms, longest first.
const QList<InlineEmojiForm> &inlineEmojiForms();

// The key of a text that is one animated emoji (white space around it
// allowed), else none.
std::optional<QString> animatedEmojiKeyFor(const QString &text);

// The animation file of a text that is one animated emoji, as
// "assets/animated_emoji/<code points>.json"; none when the text is no
// animated emoji or its emoji is drawn procedurally.
std::optional<QString> animatedEmojiAssetFor(const QString &text);

// One piece of a text: its characters as they stand, its range in UTF-16
// code units (end exclusive), and for an animated piece the key it stands
// for.
struct AnimatedEmojiTextSegment {
    QString text;
    qsizetype start = 0;
    qsizetype end = 0;
    std::optional<QString> emoji;

    bool operator==(const AnimatedEmojiTextSegment &) const = default;
};

// The text cut into plain runs and animated emoji, in order and without
// gaps; an empty text has no segment. An emoji joined into a longer
// sequence (by U+200D) stays plain.
QList<AnimatedEmojiTextSegment> parseAnimatedEmojiSegments(const QString &text);

} // namespace velmina
