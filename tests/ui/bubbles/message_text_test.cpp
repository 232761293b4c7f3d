#include "theme/color_utils.h"
#include "ui/bubbles/message_text_layout.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

MessageTextStyle baseStyle(const QColor &color = Qt::black)
{
    return messageTextStyle(QFont(QStringLiteral("DejaVu Sans")), color, 16);
}

std::unique_ptr<MessageTextLayout> textLayoutOf(const QString &text, bool isMine = false,
                                                const VelminaColors &colors = VelminaColors::fallback())
{
    return std::make_unique<MessageTextLayout>(MessageMarkup::parseBlocks(text), baseStyle(), isMine, colors);
}

} // namespace

TEST(AdaptiveMetadata, OneShortLineTakesTheTimeBeside)
{
    auto text = textLayoutOf(QStringLiteral("Привет"));
    const double lineWidth = text->naturalWidth();
    ASSERT_GT(lineWidth, 10);
    const QSizeF meta(40, 14);
    const auto placed = AdaptiveMetadata::place(*text, meta, 1000);
    EXPECT_TRUE(placed.beside);
    EXPECT_EQ(placed.size.width(), std::ceil(lineWidth + 8 + 40 + 6));
    // The metadata's bottom on the text's bottom, its right edge on the layout's.
    EXPECT_DOUBLE_EQ(placed.metaTopLeft.y() + meta.height(), text->size().height());
    EXPECT_DOUBLE_EQ(placed.metaTopLeft.x() + meta.width(), placed.size.width());
    EXPECT_EQ(placed.size.height(), text->size().height());
}

TEST(AdaptiveMetadata, WrappedLastLineWithoutRoomPutsTheTimeUnder)
{
    auto text = textLayoutOf(QStringLiteral("слово слово слово слово слово слово слово слово слово длинноеслово"));
    const QSizeF meta(40, 14);
    const double width = 200;
    const auto placed = AdaptiveMetadata::place(*text, meta, width);
    ASSERT_GT(text->lineCount(), 1);
    const double last = text->lastLineWidth();
    EXPECT_EQ(placed.beside, last + 8 + 40 + 6 <= width);
    if (!placed.beside) {
        EXPECT_DOUBLE_EQ(placed.metaTopLeft.y(), text->size().height() + 2);
        EXPECT_DOUBLE_EQ(placed.size.height(), text->size().height() + 2 + 14);
        EXPECT_DOUBLE_EQ(placed.metaTopLeft.x(), width - 40);
    }
    // Narrow enough that the last word fills its line: the time goes under.
    auto full = textLayoutOf(QStringLiteral("ааааааааааааааааааааа ббббббббббббббббббббб"));
    const double lineOne = textLayoutOf(QStringLiteral("ббббббббббббббббббббб"))->naturalWidth();
    const auto under = AdaptiveMetadata::place(*full, meta, lineOne + 20);
    EXPECT_FALSE(under.beside);
    EXPECT_EQ(under.size.height(), full->size().height() + 2 + 14);
}

TEST(AdaptiveMetadata, ShortLastLineAfterALongOne)
{
    auto text = textLayoutOf(QStringLiteral("Это довольно длинная первая строка текста\nок"));
    const double longLine = textLayoutOf(QStringLiteral("Это довольно длинная первая строка текста"))->naturalWidth();
    const auto placed = AdaptiveMetadata::place(*text, QSizeF(40, 14), 2000);
    EXPECT_TRUE(placed.beside);
    EXPECT_EQ(placed.size.width(), std::ceil(longLine));
}

TEST(AdaptiveMetadata, FitTestEdges)
{
    EXPECT_FALSE(AdaptiveMetadata::fitsBeside(0, 0, 0, 6));
    EXPECT_FALSE(AdaptiveMetadata::fitsBeside(-10, 0, 0, 6));
    EXPECT_FALSE(AdaptiveMetadata::fitsBeside(std::numeric_limits<double>::infinity(), 0, 0, 6));
    EXPECT_TRUE(AdaptiveMetadata::fitsBeside(100, 46, 40, 6));
    EXPECT_FALSE(AdaptiveMetadata::fitsBeside(100, 46.5, 40, 6));
    EXPECT_EQ(AdaptiveMetadata::slack(1), 6);
    EXPECT_EQ(AdaptiveMetadata::slack(3), 7.5);

    // Unbounded: the preferred width; zero width: never beside.
    auto text = textLayoutOf(QStringLiteral("Привет"));
    const double preferred = AdaptiveMetadata::preferredWidth(*text, 40, 6);
    EXPECT_EQ(AdaptiveMetadata::place(*text, QSizeF(40, 14), std::numeric_limits<double>::infinity()).size.width(),
              preferred);
    EXPECT_FALSE(AdaptiveMetadata::place(*text, QSizeF(40, 14), 0).beside);
    // No text at all: the metadata's own width.
    auto empty = textLayoutOf(QString());
    EXPECT_EQ(AdaptiveMetadata::preferredWidth(*empty, 40, 6), 40);
    EXPECT_EQ(empty->layout(300), QSizeF(0, 0));
}

TEST(AdaptiveMetadata, TrailingBlanksDoNotCount)
{
    auto plain = textLayoutOf(QStringLiteral("слово"));
    auto blanks = std::make_unique<MessageTextLayout>(
        QList<MessageMarkupBlock>{{MessageMarkupBlockKind::paragraph, QStringLiteral("слово    ")}}, baseStyle(), false,
        VelminaColors::fallback());
    blanks->layout(1000);
    plain->layout(1000);
    EXPECT_DOUBLE_EQ(blanks->lastLineWidth(), plain->lastLineWidth());
}

TEST(MessageTextStyles, TokenFormats)
{
    const VelminaColors &colors = VelminaColors::fallback();
    const MessageTextStyle base = baseStyle();
    EXPECT_EQ(inlineTokenFormat(base, true, MessageInlineKind::bold, colors).fontWeight(), 800);
    const QTextCharFormat ownCode = inlineTokenFormat(base, true, MessageInlineKind::code, colors);
    EXPECT_EQ(ownCode.fontFamilies().toStringList().value(0), QStringLiteral("monospace"));
    EXPECT_EQ(ownCode.fontWeight(), 600);
    EXPECT_EQ(ownCode.background().color(), withOpacity(Qt::black, 0.13));
    EXPECT_EQ(inlineTokenFormat(base, false, MessageInlineKind::code, colors).background().color(),
              withOpacity(colors.accent, 0.10));
    const QTextCharFormat link = inlineTokenFormat(base, false, MessageInlineKind::link, colors);
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.fontWeight(), 600);
    EXPECT_TRUE(inlineTokenFormat(base, false, MessageInlineKind::italic, colors).fontItalic());
    EXPECT_TRUE(inlineTokenFormat(base, false, MessageInlineKind::strikethrough, colors).fontStrikeOut());
}

// Headings: size × 1.3 (level 1) … × 1.05 (level 4 and above), lines
// 1.25 apart, 2 above and 3 below; paragraphs 1.3 × size per line.
TEST(MessageTextStyles, HeadingAndParagraphHeights)
{
    struct Case {
        const char *text;
        double height;
    };
    const Case cases[] = {
        {"абв", std::ceil(16 * 1.3)},
        {"# абв", std::ceil(std::lround(16 * 1.3) * 1.25 + 5)},
        {"#### абв", std::ceil(std::lround(16 * 1.05) * 1.25 + 5)},
        {"##### абв", std::ceil(std::lround(16 * 1.05) * 1.25 + 5)},
    };
    for (const Case &c : cases) {
        auto text = textLayoutOf(QString::fromUtf8(c.text));
        EXPECT_NEAR(text->layout(400).height(), c.height, 1.0) << c.text;
    }
    // A code block keeps one line per source line however narrow.
    auto code = textLayoutOf(QStringLiteral("```\nfirst line of code that is long\nsecond\n```"));
    code->layout(60);
    EXPECT_EQ(code->lineCount(), 2);
    EXPECT_LE(code->size().width(), 60);
}

// A code line longer than its box keeps to one line and scrolls sideways:
// it shows inside the block's paddings only, its end comes into view at the
// furthest offset, and a block that fits does not scroll at all.
TEST(MessageTextCode, LongLinesScrollSidewaysInsideTheirBox)
{
    EXPECT_TRUE(textLayoutOf(QStringLiteral("```\nshort\n```"))->codeScrollers().empty());
    auto text = textLayoutOf(QStringLiteral("```\nx%1W\n```").arg(QString(90, QLatin1Char(' '))));
    text->layout(200);
    const auto scrollers = text->codeScrollers();
    ASSERT_EQ(scrollers.size(), 1u);
    EXPECT_EQ(scrollers[0].block, 0);
    EXPECT_LE(scrollers[0].view.width(), 200);
    EXPECT_GT(scrollers[0].maxOffset, 200);
    const QRectF view(10, 0, scrollers[0].view.width() - 20, scrollers[0].view.height());
    const auto render = [&](double offset) {
        QImage image(400, int(std::ceil(view.height())) + 4, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        text->draw(painter, QPointF(0, 0), {}, {0, 0}, {}, {{0, offset}});
        return image;
    };
    // Dark (glyph) pixels left of, inside the left and right halves of, and
    // right of the lines' view.
    const auto glyphs = [&](const QImage &image, double from, double to) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = std::max(0, int(from)); x < std::min(image.width(), int(to)); ++x)
                count += qGray(image.pixel(x, y)) < 100;
        return count;
    };
    const double middle = view.center().x();
    const QImage start = render(0);
    EXPECT_GT(glyphs(start, view.left(), middle), 0) << "the line's start shows";
    EXPECT_EQ(glyphs(start, middle, view.right()), 0);
    EXPECT_EQ(glyphs(start, view.right() + 1, 400), 0) << "nothing is drawn past the box";
    const QImage end = render(scrollers[0].maxOffset);
    EXPECT_EQ(glyphs(end, 0, middle), 0) << "the scrolled-away start is not drawn in the padding";
    EXPECT_GT(glyphs(end, middle, view.right() + 1), 0) << "the line's end comes into view";
    EXPECT_EQ(glyphs(end, view.right() + 1, 400), 0);
    // Past the end is the end.
    EXPECT_EQ(render(scrollers[0].maxOffset + 500), end);
}

// A text of thousands of lines drawn where only some of them are in view
// (the painter moved to its middle, with and without a clip): the lines in
// view are drawn from the view's top to its bottom, whatever the text
// skips of the others.
TEST(MessageTextLongText, TheLinesInViewAreDrawnWhereverTheViewIs)
{
    auto text = textLayoutOf(QStringLiteral("строка длинного текста ").repeated(6000));
    const QSizeF size = text->layout(240);
    ASSERT_GT(size.height(), 20000);
    struct Case {
        const char *name;
        double down;
        bool clipped;
    };
    for (const Case &c : {Case{"at the top", 0, false}, Case{"in the middle", size.height() / 2, false},
                          Case{"at the end", size.height() - 120, false},
                          Case{"in the middle, clipped", size.height() / 2, true}}) {
        QImage image(240, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.translate(0, -c.down);
            if (c.clipped)
                painter.setClipRect(QRectF(0, c.down + 10, 240, 100));
            text->draw(painter, QPointF(0, 0), {});
        }
        // Dark pixels in each band of a fifth of the view's height.
        for (int band = c.clipped ? 1 : 0; band < (c.clipped ? 4 : 5); ++band) {
            int dark = 0;
            for (int y = band * 24; y < (band + 1) * 24; ++y)
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 128;
            EXPECT_GT(dark, 0) << c.name << ": nothing drawn in band " << band;
        }
    }
}

TEST(MessageTextStyles, EmojiRunsGetTheirOwnFamilies)
{
    const QString text = QStringLiteral("hi 👍🏽 and 👨‍👩‍👧 ok ❤️");
    const auto runs = emojiRuns(text);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(text.mid(runs[0].first, runs[0].second - runs[0].first), QStringLiteral("👍🏽"));
    EXPECT_EQ(text.mid(runs[1].first, runs[1].second - runs[1].first), QStringLiteral("👨‍👩‍👧"));
    EXPECT_EQ(text.mid(runs[2].first, runs[2].second - runs[2].first), QStringLiteral("❤️"));
    EXPECT_TRUE(emojiRuns(QStringLiteral("просто текст")).empty());
}

// A hidden spoiler shows a bar and no glyph; revealed, its glyphs show.
// Colour glyphs (emoji) keep their own colours whatever the text colour, so
// they are the case that catches a bar that merely fades the text.
TEST(MessageTextSpoilers, HiddenShowsNoGlyphPixels)
{
    const VelminaColors colors = VelminaColors::fallback();
    struct Case {
        QString secret;
        bool colourGlyphs;
    };
    for (const Case &c : {Case{QStringLiteral("секрет"), false}, Case{QStringLiteral("🎉🍓 торт"), true}}) {
        SCOPED_TRACE(c.secret.toStdString());
        auto text = std::make_unique<MessageTextLayout>(
            MessageMarkup::parseBlocks(QStringLiteral("||%1||").arg(c.secret)), baseStyle(Qt::black), false, colors);
        text->layout(400);
        const auto rects = text->tokenRects(0, 0);
        ASSERT_EQ(rects.size(), 1u);
        const auto render = [&](const QSet<QString> &revealed) {
            QImage image(240, 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            text->draw(painter, QPointF(0, 0), revealed);
            return image;
        };
        // Glyph pixels: dark ones, or coloured ones (the bar is grey).
        const auto glyphPixels = [&](const QImage &image) {
            int count = 0;
            const QRect area = rects[0].toAlignedRect() & image.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    count += qGray(pixel.rgb()) < 100 || pixel.hsvSaturation() > 60;
                }
            return count;
        };
        const QImage hidden = render({});
        EXPECT_EQ(glyphPixels(hidden), 0);
        // The bar: the base colour at 34 % over white, everywhere in the token.
        const QColor bar = hidden.pixelColor(rects[0].center().toPoint());
        EXPECT_NEAR(bar.red(), 255 * 0.66, 3);
        const QImage shown = render({c.secret});
        EXPECT_GT(glyphPixels(shown), 20);
        if (c.colourGlyphs) {
            int coloured = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    coloured += shown.pixelColor(x, y).hsvSaturation() > 60;
            EXPECT_GT(coloured, 20) << "the emoji draw in colour once revealed";
        }
    }
}

// A bot command wraps as one word, whatever the width: its slash never
// stays behind at the end of a line.
TEST(MessageTextStyles, CommandsNeverBreakAfterTheirSlash)
{
    auto text = textLayoutOf(QStringLiteral("команда /start"));
    const QFontMetricsF metrics(baseStyle().font);
    const double before = metrics.horizontalAdvance(QStringLiteral("команда /"));
    for (double width = before - 4; width < before + 30; width += 2) {
        text->layout(width);
        EXPECT_EQ(text->tokenRects(0, 1).size(), 1u) << width;
    }
    EXPECT_EQ(text->token(0, 1)->text, QStringLiteral("/start"));
}

// Animated emoji inside a text are handed to the host in squares of the
// text's size centred on their glyphs, and their glyphs are left out; an
// emoji in a hidden spoiler or a code block stays with the text, and a
// joined sequence is no animated emoji.
TEST(MessageTextEmoji, AnimatedEmojiAreLeftToTheHostInTheirSquares)
{
    const VelminaColors colors = VelminaColors::fallback();
    struct Case {
        QString text;
        QSet<QString> revealed;
        QStringList keys;
        bool animated;
    };
    const Case cases[] = {
        {QStringLiteral("привет ❤️ 🔥🔥"), {}, {"0:7", "0:10", "0:12"}, true},
        {QStringLiteral("просто текст"), {}, {}, false},
        {QStringLiteral("\u2764\u200D\U0001F525 вместе"), {}, {}, false},
        {QStringLiteral("||🔥||"), {}, {}, true},
        {QStringLiteral("||🔥||"), {QStringLiteral("🔥")}, {"0:0"}, true},
        {QStringLiteral("```\n🔥\n```"), {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto text = std::make_unique<MessageTextLayout>(MessageMarkup::parseBlocks(c.text), baseStyle(Qt::black),
                                                        false, colors);
        text->layout(400);
        EXPECT_EQ(text->hasAnimatedEmoji(), c.animated);
        QImage image(420, int(std::ceil(text->size().height())) + 4, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStringList keys;
        std::vector<MessageTextLayout::InlineEmoji> shown;
        const MessageTextLayout::InlineEmojiPainter emoji = [&](QPainter &, const MessageTextLayout::InlineEmoji &one) {
            keys << one.key;
            shown.push_back(one);
        };
        text->draw(painter, QPointF(0, 0), c.revealed, {0, 0}, {}, {}, &emoji);
        painter.end();
        EXPECT_EQ(keys, c.keys);
        for (const MessageTextLayout::InlineEmoji &one : shown) {
            EXPECT_EQ(one.square.size(), QSizeF(16, 16));
            // Nothing of the glyph is left in its square: no coloured pixel.
            int coloured = 0;
            const QRect area = one.square.toAlignedRect() & image.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    coloured += image.pixelColor(x, y).hsvSaturation() > 60;
            EXPECT_EQ(coloured, 0) << one.key.toStdString();
        }
        if (shown.size() == 3) {
            EXPECT_EQ(shown[0].emoji, QStringLiteral("❤️"));
            EXPECT_LT(shown[0].square.right(), shown[1].square.left());
            EXPECT_DOUBLE_EQ(shown[0].square.center().y(), shown[2].square.center().y()) << "one line";
        }
    }
    // Without a host the glyphs are drawn as before.
    auto plain = textLayoutOf(QStringLiteral("🔥"));
    plain->layout(400);
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    plain->draw(painter, QPointF(0, 0), {});
    painter.end();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += image.pixelColor(x, y).hsvSaturation() > 60;
    EXPECT_GT(coloured, 20);
}
