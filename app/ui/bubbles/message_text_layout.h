#pragma once

// Message text as the bubble draws it: the markup blocks of a text laid out
// with QTextLayout, one layout per block, the inline tokens as format
// ranges. The same layout answers the metrics the adaptive time placement
// needs (widest and last line), draws the text (hidden spoilers as solid
// bars, no glyph showing) and tells which token lies under a point. Message
// text is never taken as rich text: only the markup parser styles it.

#include "models/message_markup.h"
#include "theme/velmina_colors.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

// The base look of message text: the colour and size; weight 400, letter
// spacing −0.15, lines 1.3 × the size apart.
struct MessageTextStyle {
    QFont font;
    QColor color;
    double size = 16;
    double lineHeight = 1.3;
};
MessageTextStyle messageTextStyle(const QFont &family, const QColor &color, double size);

// What a token looks like over the base (bold, code, link …).
QTextCharFormat inlineTokenFormat(const MessageTextStyle &base, bool isMine, MessageInlineKind kind,
                                  const VelminaColors &colors);

// The text's runs of emoji, as [start, end) in UTF-16 units: Qt lays them
// out in the text font otherwise and draws them as monochrome outlines.
std::vector<std::pair<int, int>> emojiRuns(const QString &text);

class MessageTextLayout {
public:
    // An animated emoji of the text as it is drawn: its key ("<block>:<start
    // in the block>"), its catalogue key and its square relative to the
    // origin, as tall as its block's font, centred on its glyph.
    struct InlineEmoji {
        QString key;
        QString emoji;
        QRectF square;
    };
    using InlineEmojiPainter = std::function<void(QPainter &, const InlineEmoji &)>;

    // With `markup` false every block's text is shown as written.
    MessageTextLayout(const QList<MessageMarkupBlock> &blocks, const MessageTextStyle &base, bool isMine,
                      const VelminaColors &colors, bool markup = true);
    // Plain text (no markup), one paragraph a line.
    static std::unique_ptr<MessageTextLayout> plain(const QString &text, const MessageTextStyle &base,
                                                    const VelminaColors &colors);
    ~MessageTextLayout();
    MessageTextLayout(const MessageTextLayout &) = delete;
    MessageTextLayout &operator=(const MessageTextLayout &) = delete;

    // Lays every block out at the width (unbounded when not finite) and
    // returns the size taken: the widest line, not the width given.
    QSizeF layout(double width);
    QSizeF size() const { return m_size; }
    bool isEmpty() const { return m_blocks.empty(); }
    // The last line's width, trailing blanks not counted; 0 without lines.
    double lastLineWidth() const;
    // The widest line at an unbounded width (the text's hard lines), and
    // the last of those lines.
    double naturalWidth();
    // The last layout broke or cut a line the text does not break itself
    // (true before any layout).
    bool wrapped() const;
    double naturalLastLineWidth();
    int lineCount() const;

    // Draws at the origin; spoilers whose text is not in `revealed` are
    // drawn as bars of the base colour at 34 %. A selection [start, end) of
    // the shown text is drawn highlighted. A code block's lines are moved
    // left by its entry in `codeScroll` (by block index, clamped to what
    // it can scroll).
    // With `emoji`, the text's animated emoji (outside hidden spoilers and
    // code) are left out and handed to it in their squares.
    void draw(QPainter &painter, QPointF origin, const QSet<QString> &revealed,
              std::pair<int, int> selection = {0, 0}, const QColor &selectionColor = {},
              const QHash<int, double> &codeScroll = {}, const InlineEmojiPainter *emoji = nullptr) const;
    // Whether any block holds an animated emoji.
    bool hasAnimatedEmoji() const;
    // A code block whose lines run past its box (they never wrap): the
    // block's box, relative to the origin, how far its lines scroll
    // sideways, and the track of the thumb under them with the thumb's
    // length.
    struct CodeScroller {
        int block;
        QRectF view;
        double maxOffset;
        QRectF track;
        double thumb;
    };
    std::vector<CodeScroller> codeScrollers() const;
    // The text as shown, blocks joined by line breaks: for a plain layout,
    // the text it was made of.
    QString shownText() const;
    // The text as a screen reader reads it: a hidden spoiler (its text not
    // in `revealed`) is only named, never read out.
    QString accessibleText(const QSet<QString> &revealed) const;
    // The position in `shownText` nearest to a point relative to the origin.
    int cursorAt(QPointF point) const;
    std::optional<MessageInlineToken> token(int block, int index) const;
    // Where a token's text lies, relative to the origin (one rect a line).
    std::vector<QRectF> tokenRects(int block, int token) const;
    // Every active token (link, mention, command, story, spoiler) with its
    // rectangles, for hit targets.
    struct Target {
        int block;
        int token;
        MessageInlineKind kind;
        QRectF rect;
    };
    std::vector<Target> targets() const;

private:
    struct Block;
    void layoutBlock(Block &block, double width);
    std::vector<std::unique_ptr<Block>> m_blocks;
    MessageTextStyle m_base;
    bool m_isMine;
    VelminaColors m_colors;
    QSizeF m_size;
    double m_laidOutAt = -1;
    std::optional<double> m_natural;
    double m_naturalLast = 0;
};

// The time beside the last line of text when it fits, under it otherwise.
struct AdaptiveMetadata {
    static constexpr double kMetadataGap = 8;
    static constexpr double kLineGap = 2;

    // max(6, 2.5 at the text scale): 6 at ordinary scales.
    static double slack(double textScale) { return std::max(6.0, 2.5 * textScale); }
    // Only a finite, positive width can fit anything.
    static bool fitsBeside(double available, double lastLine, double metaWidth, double slack);
    // The room that puts the metadata beside the last line when nothing wraps.
    static double preferredWidth(MessageTextLayout &text, double metaWidth, double slack);

    struct Placement {
        QSizeF size;
        QPointF metaTopLeft;
        bool beside = false;
    };
    // Lays the text out within [0, maxWidth] and places a metadata box of
    // metaSize; the metadata's right edge meets the layout's right edge.
    static Placement place(MessageTextLayout &text, QSizeF metaSize, double maxWidth, double textScale = 1.0);
};

} // namespace velmina
