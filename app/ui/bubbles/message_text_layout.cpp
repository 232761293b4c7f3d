/*
 * Shapes a message's blocks into positioned lines and paints them, with hidden spoilers, animated
 * emoji, a selection and code that scrolls sideways. The constructor prepares texts, formats and
 * paddings; layout() then places the lines for a width, and measuring, hit testing and painting
 * read what it left, so it has to run before them and again when the width changes. Character
 * positions run across the blocks with one extra place between neighbours, the same in cursorAt(),
 * draw() and shownText(). AdaptiveMetadata uses the measurements to set a metadata box beside the
 * last line or under it.
 */
#include "ui/bubbles/message_text_layout.h"

#include "l10n/tr.h"
#include "models/animated_emoji.h"
#include "theme/color_utils.h"
#include "theme/text_style.h"
#include "ui/bubbles/bubble_facts.h"

#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QTextLine>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Wide enough to stand for no limit, yet finite, so it can be compared and calculated with like
// another width.
constexpr double kUnbounded = 1e7;
// The sideways thumb of a code block: its thickness and its distance from
// the block's bottom.
constexpr double kCodeThumb = 3;
constexpr double kCodeThumbInset = 3;

// Includes the joiners below. Plain digits are not listed, so in a keycap sequence the digit keeps
// the text font and the signs after it start no run.
bool isEmojiCodePoint(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF)
        || (c >= 0x2300 && c <= 0x23FF) || c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F)
        || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || c == 0x2139
        || (c >= 0x2194 && c <= 0x21AA) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

// Characters that join an emoji run but never start one.
bool isEmojiJoiner(char32_t c) { return c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F); }

// A line's width without its trailing blanks.
double visibleWidth(const QTextLine &line, const QString &text)
{
    // Wrapped lines keep the blanks they broke at, and counting them would make the text look
    // wider than what is seen. The absolute value covers right-to-left lines, whose end lies left
    // of their start.
    int end = line.textStart() + line.textLength();
    while (end > line.textStart() && text.at(end - 1).isSpace())
        --end;
    return std::abs(line.cursorToX(end) - line.cursorToX(line.textStart()));
}

// The kinds that targets() reports as places to tap; code and the plain text styles are not among
// them.
bool isActive(MessageInlineKind kind)
{
    return kind == MessageInlineKind::link || kind == MessageInlineKind::mention || kind == MessageInlineKind::command
        || kind == MessageInlineKind::story || kind == MessageInlineKind::spoiler;
}

QColor linkColorOf(bool isMine, const VelminaColors &colors)
{
    // An incoming bubble uses the accent, adjusted against that bubble's colour; an own one uses
    // its normal text colour, so there links stand out by weight and underline.
    return isMine ? colors.textMsgOut : ensureContrastOn(colors.accent, colors.msgIn);
}

} // namespace

MessageTextStyle messageTextStyle(const QFont &family, const QColor &color, double size)
{
    QFont font = family;
    // Qt takes whole pixel sizes above 0, so the font is rounded while the returned size keeps its
    // fraction: 15.5 gives a 16 px font, but line distances are computed from 15.5.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
    return {font, color, size, 1.3};
}

QTextCharFormat inlineTokenFormat(const MessageTextStyle &base, bool isMine, MessageInlineKind kind,
                                  const VelminaColors &colors)
{
    QTextCharFormat format;
    // Set first as the default; the code and link kinds replace it below.
    format.setForeground(base.color);
    switch (kind) {
    case MessageInlineKind::text:
        break;
    case MessageInlineKind::bold:
        format.setFontWeight(800);
        break;
    case MessageInlineKind::italic:
        format.setFontItalic(true);
        break;
    case MessageInlineKind::boldItalic:
        format.setFontItalic(true);
        format.setFontWeight(800);
        break;
    case MessageInlineKind::strikethrough:
        format.setFontStrikeOut(true);
        break;
    case MessageInlineKind::code:
        format.setFontFamilies({QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")});
        format.setFontFixedPitch(true);
        format.setFontWeight(600);
        format.setForeground(linkColorOf(isMine, colors));
        format.setBackground(isMine ? withOpacity(Qt::black, 0.13) : withOpacity(colors.accent, 0.10));
        break;
    case MessageInlineKind::spoiler:
        // This faint tint belongs to the text format and so remains after the spoiler is revealed;
        // the bar that hides it is painted by draw().
        format.setBackground(withOpacity(base.color, 0.12));
        break;
    case MessageInlineKind::link:
    case MessageInlineKind::mention:
    case MessageInlineKind::command:
    case MessageInlineKind::story: {
        const QColor link = linkColorOf(isMine, colors);
        format.setForeground(link);
        format.setFontWeight(600);
        format.setFontUnderline(true);
        format.setUnderlineColor(withOpacity(link, 0.5));
        break;
    }
    }
    return format;
}

// Finds the stretches that need an emoji font, as [start, end) in UTF-16 units. In "a👍b" the emoji
// takes units 1 and 2, so the run is {1, 3}.
std::vector<std::pair<int, int>> emojiRuns(const QString &text)
{
    std::vector<std::pair<int, int>> runs;
    int runStart = -1;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is read as one code point and stepped over as two units. The bound
        // check keeps a high surrogate at the very end from reading past the text.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                             ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                             : text.at(i).unicode();
        const int width = c > 0xFFFF ? 2 : 1;
        // A joiner extends an open run but opens none, so a stray variation selector after a
        // letter keeps the letter's font.
        const bool emoji = isEmojiCodePoint(c) && (runStart >= 0 || !isEmojiJoiner(c));
        if (emoji && runStart < 0)
            runStart = i;
        else if (!emoji && runStart >= 0) {
            runs.emplace_back(runStart, i);
            runStart = -1;
        }
        i += width;
    }
    // A run that reaches the end of the text has no following character to close it, so it is
    // closed here.
    if (runStart >= 0)
        runs.emplace_back(runStart, static_cast<int>(text.size()));
    return runs;
}

// One laid-out block. The constructor fills in the text, the formats, the paddings and the margins
// once; layoutBlock() sets the line positions, height, widths and line count for each new width,
// and layout() sets `top`. A spacer is the exception: its height comes from the constructor and it
// never gets lines.
struct MessageTextLayout::Block {
    MessageMarkupBlock source;
    QList<MessageInlineToken> tokens;
    // Runs parallel to `tokens`, index for index. Lengths are those of the laid-out text, which
    // can be longer than the token's own text.
    std::vector<std::pair<int, int>> ranges; // [start, length) of each token
    QTextLayout layout;
    QString marker;        // list items
    QString language;      // code blocks
    double size = 16;      // the block's font size
    double lineHeight = 0; // distance between lines
    double top = 0;        // within the text
    double height = 0;
    double indent = 0;     // where the text starts
    double padRight = 0;
    double padTop = 0;
    double padBottom = 0;
    double marginTop = 0;
    double marginBottom = 0;
    // Measured from the block's left edge, so it includes the indent and the right padding.
    double width = 0;      // the block's widest extent
    double contentWidth = 0; // the same before a code block is cut to the width
    bool wraps = true;
    int lines = 0;
    // The block's animated emoji: [start, end) in its text and their keys.
    struct Animated {
        int start, end;
        QString key;
    };
    std::vector<Animated> animated;

    // How far lines that do not wrap move sideways before their end shows.
    double maxScroll() const { return wraps ? 0.0 : std::max(0.0, contentWidth - width); }
    // Where those lines show: inside the block's side paddings.
    QRectF lineView() const { return QRectF(indent, 0, std::max(0.0, width - indent - padRight), height); }
    // The thumb's track under the lines, and the thumb's length on it: the
    // share of the lines in view, never too short to take hold of.
    QRectF thumbTrack() const
    {
        const QRectF view = lineView();
        return QRectF(view.left(), view.bottom() - kCodeThumbInset - kCodeThumb, view.width(), kCodeThumb);
    }
    double thumbLength() const
    {
        const double track = lineView().width();
        // With a track of 200 and 200 more to scroll the thumb is 200 × 200 / 400 = 100 long. With
        // 3800 more it would be 10 and is raised to 24; a track shorter than 24 limits it to the
        // track.
        return std::min(track, std::max(24.0, track * track / (track + maxScroll())));
    }
};

namespace {

// Whether the block's character at `at` lies in a spoiler still hidden.
template <typename B>
bool hiddenSpoilerAt(const B &block, int at, const QSet<QString> &revealed)
{
    // Revealed spoilers are known by their text, so two spoilers with the same words open
    // together. Code blocks have no ranges and answer false.
    for (std::size_t i = 0; i < block.ranges.size(); ++i) {
        const MessageInlineToken &token = block.tokens[static_cast<qsizetype>(i)];
        const auto [start, count] = block.ranges[i];
        if (token.kind == MessageInlineKind::spoiler && at >= start && at < start + count)
            return !revealed.contains(token.text);
    }
    return false;
}

} // namespace

// Prepares what does not depend on the width; no line exists until layout() runs. With `markup`
// false, a block's inline text becomes a single plain token, so its signs show as typed.
MessageTextLayout::MessageTextLayout(const QList<MessageMarkupBlock> &blocks, const MessageTextStyle &base,
                                     bool isMine, const VelminaColors &colors, bool markup)
    : m_base(base), m_isMine(isMine), m_colors(colors)
{
    using Kind = MessageMarkupBlockKind;
    for (const MessageMarkupBlock &source : blocks) {
        auto block = std::make_unique<Block>();
        block->source = source;
        QFont font = base.font;
        block->size = base.size;
        block->lineHeight = base.size * base.lineHeight;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        MessageTextStyle style = base;
        switch (source.kind) {
        case Kind::heading: {
            const double factor = source.level == 1 ? 1.3 : source.level == 2 ? 1.2 : source.level == 3 ? 1.12 : 1.05;
            block->size = base.size * factor;
            font.setPixelSize(static_cast<int>(std::lround(block->size)));
            font.setWeight(QFont::Weight(800));
            block->lineHeight = block->size * 1.25;
            block->padTop = 2;
            block->padBottom = 3;
            break;
        }
        case Kind::unorderedListItem:
        case Kind::orderedListItem:
            block->marker = source.prefix.value_or(QStringLiteral("•"));
            block->indent = source.kind == Kind::orderedListItem ? 28 : 18;
            block->padBottom = 2;
            break;
        case Kind::quote:
            font.setItalic(true);
            block->indent = 10;
            block->padTop = 3;
            block->padBottom = 3;
            block->marginTop = 3;
            block->marginBottom = 3;
            break;
        case Kind::code:
            block->size = base.size * 0.88;
            font.setFamilies({QStringLiteral("monospace"), QStringLiteral("DejaVu Sans Mono")});
            font.setPixelSize(static_cast<int>(std::lround(block->size)));
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            block->lineHeight = block->size * 1.35;
            block->language = source.language.value_or(QString());
            block->indent = 10;
            block->padRight = 10;
            // Makes room for the language label: at size 16 that is 10 + 14.976 + 5 = 29.976.
            // draw() places the label 10 down with the same height formula, so the two have to
            // change together.
            block->padTop = 10 + (block->language.isEmpty() ? 0 : base.size * 0.72 * 1.3 + 5);
            block->padBottom = 10;
            block->marginTop = 4;
            block->marginBottom = 4;
            // Code keeps its own lines; what does not fit is reached by scrolling sideways instead
            // of by wrapping.
            block->wraps = false;
            break;
        case Kind::spacer:
            // layoutBlock() leaves a spacer early, so this height is the final one.
            block->height = base.size * 0.68;
            break;
        case Kind::paragraph:
            break;
        }
        style.font = font;
        if (source.kind == Kind::code) {
            text = source.text;
            // QTextLayout breaks a line at the Unicode line separator, not at "\n". Both are one
            // unit long, so positions do not shift, and shownText() can turn them back.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        } else if (source.kind != Kind::spacer) {
            block->tokens = markup ? MessageMarkup::tokenizeInline(source.text)
                                   : QList<MessageInlineToken>{{MessageInlineKind::text, source.text, std::nullopt}};
            // An empty paragraph holds no token, which also keeps `tokens` and `ranges` equally
            // long.
            if (source.text.isEmpty())
                block->tokens.clear();
            for (const MessageInlineToken &token : block->tokens) {
                const int start = static_cast<int>(text.size());
                QString piece = token.text;
                piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
                // A command is one word: a line may break before its slash,
                // never after it.
                if (token.kind == MessageInlineKind::command && piece.size() > 1 && piece.startsWith(QLatin1Char('/')))
                    piece.insert(1, QChar(0x2060));
                text += piece;
                // The length is taken after the word joiner went in, so "/help" covers 6
                // positions, not 5. With the token's own length, the formats and tap areas of a
                // command would stop one character short.
                block->ranges.emplace_back(start, static_cast<int>(piece.size()));
                QTextLayout::FormatRange range;
                range.start = start;
                range.length = static_cast<int>(piece.size());
                range.format = inlineTokenFormat(style, isMine, token.kind, colors);
                formats << range;
            }
        }
        // Added over the token formats and carrying only font families, so an emoji inside a link
        // or bold text keeps that token's other formatting.
        for (const auto &[start, end] : emojiRuns(text)) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setFontFamilies(emojiFallbackFamilies());
            formats << range;
        }
        // Searched in the text as laid out, separators and joiners included, so the positions can
        // be used directly on its lines. Emoji in code stay ordinary glyphs.
        if (block->wraps)
            for (const AnimatedEmojiTextSegment &segment : parseAnimatedEmojiSegments(text))
                if (segment.emoji)
                    block->animated.push_back({int(segment.start), int(segment.end), *segment.emoji});
        block->layout.setText(text);
        block->layout.setFont(font);
        QTextOption option;
        option.setWrapMode(block->wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        block->layout.setTextOption(option);
        block->layout.setFormats(formats);
        m_blocks.push_back(std::move(block));
    }
}

MessageTextLayout::~MessageTextLayout() = default;

// Makes one paragraph per line and turns markup off. The `false` for an own message has no visible
// effect here, as the side only colours links, code and quotes.
std::unique_ptr<MessageTextLayout> MessageTextLayout::plain(const QString &text, const MessageTextStyle &base,
                                                            const VelminaColors &colors)
{
    QList<MessageMarkupBlock> blocks;
    for (const QString &line : text.split(QLatin1Char('\n')))
        blocks << MessageMarkupBlock{MessageMarkupBlockKind::paragraph, line};
    return std::make_unique<MessageTextLayout>(blocks, base, false, colors, false);
}

void MessageTextLayout::layoutBlock(Block &b, double width)
{
    // Keeps the height from the constructor and adds nothing to the text's width.
    if (b.source.kind == MessageMarkupBlockKind::spacer) {
        b.width = 0;
        return;
    }
    // An ordered item at width 320 has 320 - 28 = 292 for its lines. The floor of 1 keeps the line
    // width positive when the paddings take up all the room.
    const double lineWidth = b.wraps ? std::max(1.0, width - b.indent - b.padRight) : kUnbounded;
    b.layout.beginLayout();
    double y = b.padTop;
    double widest = 0;
    b.lines = 0;
    for (QTextLine line = b.layout.createLine(); line.isValid(); line = b.layout.createLine()) {
        line.setLineWidth(lineWidth);
        // A forced strut: every line takes the same height whatever its fonts.
        line.setPosition(QPointF(b.indent, y + (b.lineHeight - line.height()) / 2));
        // Line i therefore starts at padTop + i × lineHeight. cursorAt() and tokenRects() compute
        // with this rule instead of asking the lines, so uneven spacing here would break both.
        y += b.lineHeight;
        widest = std::max(widest, visibleWidth(line, b.layout.text()));
        ++b.lines;
    }
    b.layout.endLayout();
    b.height = y + b.padBottom;
    b.width = b.indent + widest + b.padRight;
    // Keeps the full extent before the cut below: code 500 wide in a width of 320 ends up with
    // `width` 320 and maxScroll() 180.
    b.contentWidth = b.width;
    if (!b.wraps)
        b.width = std::min(b.width, std::max(width, 0.0));
}

// Places all blocks for a width and returns the rounded-up size of the whole text. The result
// stays in the blocks, so a later call with another width replaces the positions that painting and
// hit testing use.
QSizeF MessageTextLayout::layout(double width)
{
    // An infinite or NaN width means no limit; zero or less becomes 1, so the lines still get a
    // usable width.
    if (!std::isfinite(width) || width <= 0)
        width = std::isfinite(width) ? 1.0 : kUnbounded;
    // Asking again for the same width costs nothing, which place() relies on when it lays out
    // twice.
    if (width == m_laidOutAt)
        return m_size;
    double y = 0;
    double widest = 0;
    for (const auto &block : m_blocks) {
        layoutBlock(*block, width);
        // Margins add up rather than collapse: two quotes in a row stand 3 + 3 = 6 apart. `top`
        // lies below the upper margin, so the painted background starts after it.
        y += block->marginTop;
        block->top = y;
        y += block->height + block->marginBottom;
        widest = std::max(widest, block->width);
    }
    m_size = QSizeF(std::ceil(widest), std::ceil(y));
    m_laidOutAt = width;
    return m_size;
}

bool MessageTextLayout::wrapped() const
{
    // A text not yet laid out counts as wrapped, so naturalWidth() measures it instead of trusting
    // sizes that do not exist.
    if (m_laidOutAt <= 0)
        return true;
    for (const auto &block : m_blocks) {
        if (block->source.kind == MessageMarkupBlockKind::spacer)
            continue;
        // Code counts as wrapped when it was cut to the width. Other blocks compare their lines
        // with the hard ones: text with one separator has 2, so a third line means a break was
        // added.
        if (!block->wraps ? block->contentWidth > block->width
                          : block->lines > block->layout.text().count(QChar::LineSeparator) + 1)
            return true;
    }
    return false;
}

double MessageTextLayout::naturalWidth()
{
    // Laid out with no line broken or cut, the lines are the text's own:
    // their sizes are those of an unbounded layout, and shaping the text
    // again (the dearest part of a layout) would only find them again.
    if (!m_natural && !wrapped()) {
        m_natural = m_size.width();
        m_naturalLast = lastLineWidth();
    }
    if (!m_natural) {
        // Otherwise the text is laid out without a limit and then put back at the width it had, so
        // a caller's line positions survive the question. Without an earlier width it stays laid
        // out unbounded. The answer is kept, so this happens once.
        const double at = m_laidOutAt;
        m_natural = layout(kUnbounded).width();
        m_naturalLast = lastLineWidth();
        if (at > 0 && at != kUnbounded)
            layout(at);
    }
    return *m_natural;
}

double MessageTextLayout::naturalLastLineWidth()
{
    // Called for its side effect: it fills in the last line's width together with the natural one.
    naturalWidth();
    return m_naturalLast;
}

double MessageTextLayout::lastLineWidth() const
{
    // Goes back past blocks without lines, such as a spacer at the end. The result includes the
    // indent, as it says how far from the text's left edge the last line reaches.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        const QTextLayout &layout = (*it)->layout;
        if (layout.lineCount() > 0) {
            const QTextLine line = layout.lineAt(layout.lineCount() - 1);
            return (*it)->indent + visibleWidth(line, layout.text());
        }
    }
    return 0;
}

int MessageTextLayout::lineCount() const
{
    int count = 0;
    for (const auto &block : m_blocks)
        count += block->lines;
    return count;
}

// The text whose positions match cursorAt() and the selection in draw(): separators stay one
// character long, and the joining "\n" is the extra place between blocks. List markers and
// language labels are not in it.
QString MessageTextLayout::shownText() const
{
    QStringList parts;
    for (const auto &block : m_blocks) {
        QString text = block->layout.text();
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        parts << text;
    }
    return parts.join(QLatin1Char('\n'));
}

// The text to be read aloud: a hidden spoiler is replaced by a fixed phrase and list markers are
// put in front. Its positions therefore do not match those of shownText().
QString MessageTextLayout::accessibleText(const QSet<QString> &revealed) const
{
    QStringList parts;
    for (const auto &block : m_blocks) {
        // Code, spacers and empty paragraphs have no tokens, so their laid-out text is used.
        if (block->tokens.isEmpty()) {
            QString text = block->layout.text();
            parts << text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            continue;
        }
        QString text;
        for (const MessageInlineToken &token : block->tokens)
            text += token.kind == MessageInlineKind::spoiler && !revealed.contains(token.text)
                      ? l10n::tr(QStringLiteral("Скрытый текст"))
                      : token.text;
        if (!block->marker.isEmpty())
            text.prepend(block->marker + QLatin1Char(' '));
        parts << text;
    }
    return parts.join(QLatin1Char('\n'));
}

// Turns a point in the text's coordinates into a position in shownText(). No sideways scroll is
// passed in, so for a scrolled code block the point has to be given as if the lines had not moved.
int MessageTextLayout::cursorAt(QPointF point) const
{
    int offset = 0;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block &b = *m_blocks[i];
        const int length = static_cast<int>(b.layout.text().size());
        const bool last = i + 1 == m_blocks.size();
        // Above the block's bottom (or the last block): the point is in it.
        if (point.y() < b.top + b.height || last) {
            // A spacer has no line to search, so its start is the answer.
            if (b.layout.lineCount() == 0)
                return offset;
            const int lineIndex =
                std::clamp(static_cast<int>(std::floor((point.y() - b.top - b.padTop) / b.lineHeight)), 0,
                           b.layout.lineCount() - 1);
            // In the margin above a block the position is that block's start.
            if (point.y() < b.top)
                return offset;
            // Below the text or past a line's end: the end, blanks included.
            if (last && point.y() >= b.top + b.height)
                return offset + length;
            const QTextLine line = b.layout.lineAt(lineIndex);
            if (point.x() >= line.x() + line.naturalTextWidth())
                return offset + line.textStart() + line.textLength();
            return offset + std::clamp(line.xToCursor(point.x()), 0, length);
        }
        // The extra 1 stands for the line break between two blocks.
        offset += length + 1;
    }
    return offset;
}

bool MessageTextLayout::hasAnimatedEmoji() const
{
    return std::any_of(m_blocks.begin(), m_blocks.end(), [](const auto &block) { return !block->animated.empty(); });
}

namespace {

// What of the text the painter can show, in its own coordinates: the
// device it paints on, within its clip. The layouts skip the lines outside
// it, so that a text of thousands of lines costs a paint only the lines in
// view. None (no line skipped) on a device that has no fixed size.
QRectF shownArea(const QPainter &painter)
{
    // The empty rectangle returned here and below means that no line is skipped.
    const QPaintDevice *device = painter.device();
    if (!device || device->devType() == QInternal::Picture || device->width() <= 0 || device->height() <= 0)
        return {};
    bool invertible = false;
    // The device's rectangle is known in device pixels while the lines are placed in the painter's
    // coordinates, so it is taken back through the transform. One that cannot be inverted gives no
    // area to compare with.
    const QTransform back = painter.worldTransform().inverted(&invertible);
    if (!invertible)
        return {};
    QRectF shown = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        shown = shown.intersected(painter.clipBoundingRect());
    // Empty but valid: nothing of the text is in view.
    return shown.isValid() ? shown : QRectF(shown.topLeft(), QSizeF(0.001, 0.001));
}

} // namespace

// Paints block by block: background, bar or marker first, then the spoiler bars, the text with its
// selection, and last the animated emoji. `selection` is [first, second) in the positions of
// cursorAt(), and `codeScroll` is keyed by block index, as codeScrollers() reports it.
void MessageTextLayout::draw(QPainter &painter, QPointF origin, const QSet<QString> &revealed,
                             std::pair<int, int> selection, const QColor &selectionColor,
                             const QHash<int, double> &codeScroll, const InlineEmojiPainter *emoji) const
{
    // Taken before the loop sets clips of its own, so it describes the caller's view for all
    // blocks.
    const QRectF shown = shownArea(painter);
    int blockStart = 0;
    using Kind = MessageMarkupBlockKind;
    const QColor baseColor = m_base.color;
    painter.save();
    for (std::size_t index = 0; index < m_blocks.size(); ++index) {
        const auto &block = m_blocks[index];
        const QPointF at = origin + QPointF(0, block->top);
        switch (block->source.kind) {
        case Kind::quote: {
            const QColor bar = withOpacity(m_isMine ? m_colors.textMsgOut : m_colors.accent, 0.75);
            painter.fillRect(QRectF(at.x(), at.y(), 3, block->height), bar);
            break;
        }
        case Kind::code: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(baseColor, m_isMine ? 0.14 : 0.07));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawRoundedRect(QRectF(at.x(), at.y(), block->width, block->height), 10, 10);
            if (!block->language.isEmpty()) {
                QFont label = m_base.font;
                label.setPixelSize(static_cast<int>(std::lround(m_base.size * 0.72)));
                label.setWeight(QFont::Bold);
                painter.setFont(label);
                painter.setPen(withOpacity(baseColor, 0.62));
                painter.drawText(QRectF(at.x() + 10, at.y() + 10, block->width - 20, m_base.size * 0.72 * 1.3),
                                 Qt::AlignLeft | Qt::AlignVCenter, block->language);
            }
            break;
        }
        case Kind::unorderedListItem:
        case Kind::orderedListItem: {
            QFont marker = m_base.font;
            marker.setWeight(QFont::Bold);
            painter.setFont(marker);
            painter.setPen(baseColor);
            // The marker stands in the indent column, as high as the first line, so it lines up
            // with that line when the item wraps.
            painter.drawText(QRectF(at.x(), at.y(), block->indent, block->lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             block->marker);
            break;
        }
        default:
            break;
        }
        // Hidden spoilers: a bar in place of the glyphs. The glyphs are cut
        // out rather than made transparent, as colour glyphs (emoji) ignore
        // the text colour.
        QRegion hiddenArea;
        const QColor bar = withOpacity(baseColor, 0.34);
        for (std::size_t i = 0; i < block->ranges.size(); ++i) {
            const MessageInlineToken &token = block->tokens[static_cast<qsizetype>(i)];
            if (token.kind != MessageInlineKind::spoiler || revealed.contains(token.text))
                continue;
            const auto [start, count] = block->ranges[i];
            // A spoiler that wraps gets one bar per line, each limited to the part of the token on
            // that line.
            for (int l = 0; l < block->layout.lineCount(); ++l) {
                const QTextLine line = block->layout.lineAt(l);
                const int lineEnd = line.textStart() + line.textLength();
                if (start + count <= line.textStart() || start >= lineEnd)
                    continue;
                const double x1 = line.cursorToX(std::max(start, line.textStart()));
                const double x2 = line.cursorToX(std::min(start + count, lineEnd));
                const QRectF area(at.x() + std::min(x1, x2), at.y() + line.y(), std::abs(x2 - x1), line.height());
                painter.fillRect(area, bar);
                // Rounded outwards to whole pixels, so no edge of a glyph is left showing beside
                // the bar.
                hiddenArea += area.toAlignedRect();
            }
        }
        // Animated emoji: their glyphs cut out as well, their players drawn
        // over the gaps once the block's text is.
        std::vector<InlineEmoji> players;
        if (emoji && *emoji)
            for (const Block::Animated &one : block->animated) {
                // A player is drawn on top of everything else, so one inside a hidden spoiler
                // would give it away.
                if (hiddenSpoilerAt(*block, one.start, revealed))
                    continue;
                for (int l = 0; l < block->layout.lineCount(); ++l) {
                    const QTextLine line = block->layout.lineAt(l);
                    if (one.start < line.textStart() || one.start >= line.textStart() + line.textLength())
                        continue;
                    const double x1 = line.cursorToX(one.start);
                    const double x2 = line.cursorToX(one.end);
                    const QRectF glyph(at.x() + std::min(x1, x2), at.y() + line.y(), std::abs(x2 - x1), line.height());
                    hiddenArea += glyph.toAlignedRect();
                    const double side = block->size;
                    // The id joins block index and start, such as "2:5", which tells two copies of
                    // one emoji apart and stays the same when the width changes. The player's
                    // square has the block's font size and is centred on the glyph's space.
                    players.push_back({QString::number(index) + u':' + QString::number(one.start), one.key,
                                       QRectF(glyph.center() - QPointF(side, side) / 2, QSizeF(side, side))});
                    // An emoji belongs to the line it starts on, so the search ends there.
                    break;
                }
            }
        QList<QTextLayout::FormatRange> selected;
        const int length = static_cast<int>(block->layout.text().size());
        // Cuts the selection to this block and makes it relative to it. With blocks "abc" and
        // "de", a selection of [2, 5) gives [2, 3) in the first and, as the second starts at 4,
        // [0, 1) there: "c" and "d".
        const int from = std::max(selection.first, blockStart) - blockStart;
        const int to = std::min(selection.second, blockStart + length) - blockStart;
        // False for a block outside the selection and for an empty selection.
        if (to > from) {
            QTextLayout::FormatRange range;
            range.start = from;
            range.length = to - from;
            range.format.setBackground(selectionColor);
            selected << range;
        }
        blockStart += length + 1;
        painter.save();
        if (!hiddenArea.isEmpty()) {
            // A painter's clip says where to paint, not where to leave out, so the hidden parts
            // are subtracted from a very large square. Intersecting keeps the clip the caller had
            // set.
            const QRegion everywhere(QRect(-(1 << 20), -(1 << 20), 1 << 21, 1 << 21));
            painter.setClipRegion(everywhere.subtracted(hiddenArea), Qt::IntersectClip);
        }
        painter.setPen(baseColor);
        if (block->wraps) {
            block->layout.draw(&painter, at, selected, shown);
        } else {
            // Lines that do not wrap show inside the side paddings, moved
            // by the block's sideways scroll; a thumb under them says how
            // much more there is.
            const double most = block->maxScroll();
            // Clamped because a stored scroll can be larger than what is left to scroll once the
            // block became wider.
            const double offset = std::clamp(codeScroll.value(static_cast<int>(index)), 0.0, most);
            painter.setClipRect(block->lineView().translated(at), Qt::IntersectClip);
            block->layout.draw(&painter, at - QPointF(offset, 0), selected);
            if (most > 0) {
                const QRectF track = block->thumbTrack().translated(at);
                const double thumb = block->thumbLength();
                painter.setPen(Qt::NoPen);
                painter.setBrush(withOpacity(baseColor, 0.28));
                painter.setRenderHint(QPainter::Antialiasing);
                // The thumb travels over the track less its own length: with a track of 200, a
                // thumb of 100 and 100 of 200 scrolled, it starts 50 along.
                painter.drawRoundedRect(QRectF(track.left() + (track.width() - thumb) * offset / most, track.top(),
                                               thumb, track.height()),
                                        kCodeThumb / 2, kCodeThumb / 2);
            }
        }
        // Drops the clip first; otherwise the players would be cut out by the very gaps they are
        // to fill.
        painter.restore();
        for (const InlineEmoji &one : players)
            (*emoji)(painter, one);
    }
    painter.restore();
}

std::vector<MessageTextLayout::CodeScroller> MessageTextLayout::codeScrollers() const
{
    std::vector<CodeScroller> out;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block &b = *m_blocks[i];
        // Only code that was cut to the width is listed. Block rectangles and thumb tracks are
        // both given in the text's coordinates, hence the shift by `top`; the index is the key
        // draw() expects in `codeScroll`.
        if (b.maxScroll() > 0)
            out.push_back({static_cast<int>(i), QRectF(0, b.top, b.width, b.height), b.maxScroll(),
                           b.thumbTrack().translated(0, b.top), b.thumbLength()});
    }
    return out;
}

// Looks up the token behind a Target's indices and returns a copy; indices out of range give none.
std::optional<MessageInlineToken> MessageTextLayout::token(int block, int index) const
{
    if (block < 0 || block >= static_cast<int>(m_blocks.size()))
        return std::nullopt;
    const Block &b = *m_blocks[static_cast<std::size_t>(block)];
    if (index < 0 || index >= b.tokens.size())
        return std::nullopt;
    return b.tokens[index];
}

std::vector<QRectF> MessageTextLayout::tokenRects(int blockIndex, int tokenIndex) const
{
    std::vector<QRectF> rects;
    if (blockIndex < 0 || blockIndex >= static_cast<int>(m_blocks.size()))
        return rects;
    const Block &b = *m_blocks[static_cast<std::size_t>(blockIndex)];
    if (tokenIndex < 0 || tokenIndex >= static_cast<int>(b.ranges.size()))
        return rects;
    const auto [start, length] = b.ranges[static_cast<std::size_t>(tokenIndex)];
    const int end = start + length;
    for (int i = 0; i < b.layout.lineCount(); ++i) {
        const QTextLine line = b.layout.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        // Lines the token does not touch are skipped, so a wrapped token yields one rectangle for
        // each line it covers.
        if (end <= lineStart || start >= lineEnd)
            continue;
        const double x1 = line.cursorToX(std::max(start, lineStart));
        const double x2 = line.cursorToX(std::min(end, lineEnd));
        // Uses the full line distance rather than the glyphs' height, so rectangles on
        // neighbouring lines meet without a gap.
        const double top = b.top + b.padTop + i * b.lineHeight;
        rects.emplace_back(std::min(x1, x2), top, std::abs(x2 - x1), b.lineHeight);
    }
    return rects;
}

std::vector<MessageTextLayout::Target> MessageTextLayout::targets() const
{
    std::vector<Target> out;
    for (int bi = 0; bi < static_cast<int>(m_blocks.size()); ++bi) {
        const Block &b = *m_blocks[static_cast<std::size_t>(bi)];
        // A link over two lines gives two targets with the same block and token index, so a tap on
        // either part leads to the same token.
        for (int ti = 0; ti < static_cast<int>(b.tokens.size()); ++ti)
            if (isActive(b.tokens[ti].kind))
                for (const QRectF &rect : tokenRects(bi, ti))
                    out.push_back({bi, ti, b.tokens[ti].kind, rect});
    }
    return out;
}

bool AdaptiveMetadata::fitsBeside(double available, double lastLine, double metaWidth, double slack)
{
    // Filling the width exactly still counts as fitting. An unbounded width answers false, as it
    // has no right edge to set the box against.
    return std::isfinite(available) && available > 0 && lastLine + kMetadataGap + metaWidth + slack <= available;
}

double AdaptiveMetadata::preferredWidth(MessageTextLayout &text, double metaWidth, double slack)
{
    // Asked first because it also makes sure the text is laid out, which the line count below
    // depends on.
    const double natural = text.naturalWidth();
    // Laid out at least once now, so lines exist exactly when text does.
    if (text.lineCount() == 0)
        return metaWidth;
    // The unbounded layout's lines are the hard lines of the text.
    return std::ceil(std::max(natural, text.naturalLastLineWidth() + kMetadataGap + metaWidth + slack));
}

// Finds the bubble content's width and where the metadata box goes. The text is left laid out at
// the chosen width, so it can be drawn straight after.
AdaptiveMetadata::Placement AdaptiveMetadata::place(MessageTextLayout &text, QSizeF meta, double maxWidth,
                                                    double textScale)
{
    const double s = slack(textScale);
    const double bounded = std::isfinite(maxWidth) ? std::max(0.0, maxWidth) : 1e7;
    // Laid out at the bound first: a text that wraps there is wider than
    // the bound (so it takes it all) and is shaped once; one that does not
    // gives its natural sizes from this same layout.
    text.layout(bounded);
    // Wrapped text takes the whole bound; shorter text takes just the room it and the box need on
    // one line, but never more than the bound.
    const double width = text.wrapped() ? bounded : std::min(bounded, preferredWidth(text, meta.width(), s));
    const QSizeF textSize = text.layout(width);
    const double last = text.lastLineWidth();
    Placement p;
    // Checked against the final width, since the bound may have cut the preferred one and left no
    // room beside the last line.
    p.beside = fitsBeside(width, last, meta.width(), s);
    const double height = p.beside ? std::max(textSize.height(), meta.height())
                                   : textSize.height() + kLineGap + meta.height();
    p.size = QSizeF(width, height);
    // Beside the text the box sits at the bottom: a text 60 high and a box of 14 put it at 46 and
    // keep the height at 60. A box taller than the text starts at 0 and sets the height itself.
    const double metaTop = p.beside ? std::max(0.0, textSize.height() - meta.height()) : textSize.height() + kLineGap;
    // Flush with the right edge; a box wider than the content starts at 0 instead of left of it.
    p.metaTopLeft = QPointF(std::max(0.0, width - meta.width()), metaTop);
    return p;
}

} // namespace velmina
