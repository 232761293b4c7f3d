/*
 * Feeds text, widths and clock steps to the bubble text classes and checks the lines, sections and
 * sizes they give back. Most widths are measured from the font or compared between two layouts, so
 * a check holds a relation such as wider, taller or below. Quotes and running blocks need their
 * calls in order: a quote's fold lives in a row state and is read when the next quote is built,
 * and a block asks for its next frame when it is painted.
 */
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/expandable_quote.h"
#include "ui/bubbles/word_safe_text.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "support/fake_clock.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

namespace {
// One family at a pixel size, not a point size, so measured widths do not depend on the screen's
// DPI.
QFont quoteFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}
} // namespace

// The limit turns on the widest single word: if that word cannot fit the width, a second line
// could not help without breaking it, so one cut line is used.
TEST(WordSafeText, OneLineWhenAWordIsTooWideElseTwo)
{
    const QFont font = quoteFont();
    const QString longWord = QStringLiteral("Сверхдлинноесловобезпробелов");
    // The word's measured advance is the exact boundary; the checks below stand one pixel to
    // either side of it.
    const double wordWidth = QFontMetricsF(font).horizontalAdvance(longWord);
    EXPECT_EQ(wordSafeLineLimit(longWord + QStringLiteral(" и ещё"), font, wordWidth - 1), 1);
    EXPECT_EQ(wordSafeLineLimit(longWord + QStringLiteral(" и ещё"), font, wordWidth + 1), 2);
    // The result is a cap, not the number of lines the text needs: one word in endless room still
    // gives 2.
    EXPECT_EQ(wordSafeLineLimit(longWord, font, std::numeric_limits<double>::infinity()), 2);

    // At half the word's width even the first word does not fit, so a single line is left and must
    // end in the ellipsis, U+2026.
    const QStringList cut = wordSafeLines(longWord + QStringLiteral(" и ещё"), font, wordWidth / 2);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.front().endsWith(QChar(0x2026)));

    // Every word here fits in 90 px but all ten do not fit in two lines, so the cut falls at the
    // end of the second line and the first stays whole.
    const QString shortWords = QStringLiteral("один два три четыре пять шесть семь восемь девять десять");
    const QStringList wrapped = wordSafeLines(shortWords, font, 90);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_TRUE(wrapped.back().endsWith(QChar(0x2026)));
    // No line breaks inside a word.
    for (const QString &line : wrapped)
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(shortWords.contains(QString(word).remove(QChar(0x2026)))) << word.toStdString();

    // The widget must agree with the free function, which needs the same font and the same 90 px;
    // with its default font it could break the lines elsewhere.
    WordSafeText label(shortWords);
    label.setFont(font);
    label.resize(90, 40);
    EXPECT_EQ(label.shownLines(), wrapped);
}

// A quote is a value built for one text, width and fold; opening it means changing the row state
// and building another quote.
TEST(ExpandableQuote, FoldsLongQuotesAndRefoldsOnANewText)
{
    const QFont font = quoteFont();
    // The last argument is the fold, here closed. A text that fits has nothing to open, so its
    // toggle label is empty.
    const ExpandableQuote fits(QStringLiteral("Короткая цитата"), font, 300, false);
    EXPECT_FALSE(fits.overflows());
    EXPECT_TRUE(fits.toggleLabel().isEmpty());

    // Fifteen characters repeated 20 times make 300, far more than two lines of 200 px can hold at
    // 14 px.
    const QString longText = QString(QStringLiteral("длинная цитата ")).repeated(20);
    // A fresh state holds no choice, so expandedFor gives false and the first quote is built
    // folded.
    BubbleRowState state;
    const ExpandableQuote folded(longText, font, 200, ExpandableQuote::expandedFor(state, longText));
    EXPECT_TRUE(folded.overflows());
    EXPECT_EQ(folded.shownLines(), 2);
    EXPECT_EQ(folded.toggleLabel(), QStringLiteral("Развернуть цитату"));

    // The toggle writes to the row state only. The quote already built keeps its two lines, which
    // is why its height can still be compared with the unfolded one below.
    ExpandableQuote::toggle(state, longText);
    const ExpandableQuote unfolded(longText, font, 200, ExpandableQuote::expandedFor(state, longText));
    EXPECT_GT(unfolded.shownLines(), 2);
    EXPECT_EQ(unfolded.toggleLabel(), QStringLiteral("Свернуть цитату"));
    EXPECT_GT(unfolded.size().height(), folded.size().height());

    // Another text: folded again.
    const QString other = longText + QStringLiteral("!");
    // The stored choice belongs to the text it was made for: one added character is enough to make
    // it no longer apply.
    EXPECT_FALSE(ExpandableQuote::expandedFor(state, other));
}

// Reasoning, actions, text, summary: whatever their order in the message.
TEST(AssistantContent, SectionsInDrawingOrder)
{
    // Two streamed deltas and the end mark, one to a line. The doubled backslashes leave an
    // escaped line break inside the JSON string, while the single ones end the stream's own lines;
    // swapping them would split a delta in half.
    const QString transcript =
        QStringLiteral("data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"думаю\"}}]}\n"
                       "data: {\"choices\":[{\"delta\":{\"content\":\"[DiffSummary files=3 added=10 removed=2] Готово "
                       "```action_search запрос\\nрезультат\\n``` и ```action_run ls\\n```\"}}]}\n"
                       "data: [DONE]\n");
    const AiParsedContent content = AiMessageParser::parse(transcript);
    const auto sections = assistantSections(content);
    using K = AssistantSection::Kind;
    // Kinds are collected first so that one comparison covers both the number of sections and
    // their order.
    std::vector<K> kinds;
    for (const AssistantSection &section : sections)
        kinds.push_back(section.kind);
    // The content starts with the summary marker and has text before and between the two action
    // blocks. The text pieces come out as one section after both actions, and the marker's card
    // moves from first to last.
    EXPECT_EQ(kinds, (std::vector<K>{K::reasoning, K::action, K::action, K::text, K::diffSummary}));
    // Index 1 is the first action, after the reasoning; its title is the word that opened the
    // fence.
    EXPECT_EQ(sections[1].title, QStringLiteral("action_search"));
    // The summary is dereferenced next, so its absence has to end the test here.
    ASSERT_TRUE(sections.back().summary);
    EXPECT_EQ(sections.back().summary->files, 3);
    EXPECT_EQ(sections.back().summary->added, 10);
    EXPECT_EQ(sections.back().summary->removed, 2);

    // In a bubble the parts stack top to bottom in that order, and the
    // time goes under them all.
    const Json message{{"_id", "a1"}, {"type", "text"}, {"content", toStd(transcript)},
                       {"createdAt", "2026-03-01T10:00:00.000Z"}};
    const auto layout = BubbleLayouter::layout({.message = record(message), .chatType = QStringLiteral("velmina_ai"),
                                                .isAssistantChat = true},
                                               {}, {500, 1.0, QFont(QStringLiteral("DejaVu Sans"))});
    // The count must hold before the loop and the calls to back(); five is the same number the
    // parser's sections gave.
    ASSERT_EQ(layout->sections.size(), 5u);
    // Starts at 1 because each section is compared with the one before. Half a pixel of overlap is
    // allowed for rounding.
    for (std::size_t i = 1; i < layout->sections.size(); ++i)
        EXPECT_GE(layout->sections[i].rect.top(), layout->sections[i - 1].rect.bottom() - 0.5);
    // With a card as the last section there is no closing text line for the time to share, so it
    // gets its own place below.
    EXPECT_FALSE(layout->facts.textInlineMeta);
    EXPECT_GE(layout->metaRect.top(), layout->sections.back().rect.bottom());
    EXPECT_EQ(layout->facts.cornerRadius, BubbleCorners({20, 20, 4, 20}));
}

// The change summary's card: its figures share a row from 300 px on at the
// default text scale and stack below that (or with larger text).
TEST(AssistantContent, TheSummaryCardStacksBelow300PxOrWithLargeText)
{
    const QFont font(QStringLiteral("DejaVu Sans"));
    // The widths differ by one pixel, 299 and 300, so the two cards hold the limit from both sides
    // with the same figures.
    const DiffSummaryCardLook narrow = layoutDiffSummaryCard(3, 0, 0, 299, font, {}, 1.0);
    const DiffSummaryCardLook wide = layoutDiffSummaryCard(3, 0, 0, 300, font, {}, 1.0);
    // At 400 px the width alone would allow one row, so only the 1.5 text scale can cause the
    // stacking.
    const DiffSummaryCardLook large = layoutDiffSummaryCard(3, 0, 0, 400, font, {}, 1.5);
    EXPECT_FALSE(narrow.oneRow);
    EXPECT_TRUE(wide.oneRow);
    EXPECT_FALSE(large.oneRow);
    EXPECT_GT(narrow.height, wide.height + 40) << "three stacked figures take their rows";

    // In a bubble: the card as wide as the answer may be, the time under it.
    const Json message{{"_id", "a1"}, {"type", "text"}, {"content", "Готово [DiffSummary files=2 added=0 removed=0]"},
                       {"createdAt", "2026-03-01T10:00:00.000Z"}};
    // The bubble decides how much of the 360 or 1200 px the card gets, so the expected arrangement
    // is worked out from the card's own rect and not from the width passed in.
    for (const double width : {360.0, 1200.0}) {
        const auto layout = BubbleLayouter::layout(
            {.message = record(message), .chatType = QStringLiteral("velmina_ai"), .isAssistantChat = true}, {},
            {width, 1.0, font});
        ASSERT_EQ(layout->sections.size(), 2u);
        const AssistantSection &summary = layout->sections.back();
        ASSERT_TRUE(summary.summary);
        // The look was laid out for exactly the rect the section reserves; a difference would draw
        // the card past its place or leave a gap.
        EXPECT_DOUBLE_EQ(summary.summary->width, summary.rect.width());
        EXPECT_DOUBLE_EQ(summary.summary->height, summary.rect.height());
        EXPECT_EQ(summary.summary->oneRow, summary.rect.width() >= 300);
        EXPECT_GE(layout->metaRect.top(), summary.rect.bottom());
        // The cast cuts the fraction off, so one row is added: a height of 210.6 gives 211 and the
        // last part of a pixel still has a place.
        QImage image(int(width), int(layout->height) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Declared after the image, the painter is destroyed before it, as Qt requires. No pixel
        // is checked here; the card only has to paint at both widths.
        QPainter painter(&image);
        BubblePainter::paint(painter, *layout, {}, {});
    }
}

// A block still arriving pulses its icon, asking for its next frame, only
// while motion effects may run (not under the battery saver).
TEST(AssistantContent, ARunningBlockPulsesOnlyWhileEffectsMayRun)
{
    // The clock is declared before the renderer that receives its address, so it is destroyed
    // after it.
    FakeClock clock;
    BubbleRowRenderer renderer;
    renderer.setClock(&clock);
    int repaints = 0;
    renderer.setRowRepaint([&](const QString &) { ++repaints; });
    renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
    // The fence is opened and never closed, which is what marks the action as still arriving.
    const Json running{{"_id", "a1"}, {"type", "text"}, {"content", "Смотрю\n```action_file_read отчёт.txt\nстрока"},
                       {"sender", Json{{"_id", "ai"}}}, {"createdAt", "2026-03-01T10:00:00.000Z"}};
    BubbleInputs inputs{.message = record(running), .chatType = QStringLiteral("velmina_ai"), .isAssistantChat = true};
    renderer.setRows({{false, {}, inputs}});
    const MessageListRow row{QStringLiteral("a1"), 1};
    QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
    // The painter ends with each call, so the next call can open another one on the same image.
    const auto paintOnce = [&] {
        QPainter painter(&frame);
        renderer.paint(painter, 0, row, QRectF(0, 0, 400, 300));
    };
    ASSERT_TRUE(renderer.layoutAt(0, row, 400)->runningAiAction);
    // Painting is what asks for the next frame; the layout alone shows that the block runs but the
    // row waits on the clock only after this.
    paintOnce();
    EXPECT_TRUE(renderer.repaintsOnClock(row.key));
    // One paint earns one request. The row is not painted again in these 40 ms, so the count is
    // exactly 1.
    clock.advance(std::chrono::milliseconds(40));
    EXPECT_EQ(repaints, 1);
    EXPECT_NEAR(aiActionPulseOpacity(std::chrono::milliseconds(750), true), 0.7, 0.01);

    // The row is painted once more with effects off, and after that paint it no longer waits on
    // the clock.
    renderer.setMotionEffects(false);
    paintOnce();
    EXPECT_FALSE(renderer.repaintsOnClock(row.key));
    clock.advance(std::chrono::seconds(2));
    // The count is still the 1 from before: two seconds passed without another request.
    EXPECT_EQ(repaints, 1) << "a still block asked for frames";

    // Complete: it stops whatever the settings.
    renderer.setMotionEffects(true);
    // The same message with its closing fence added, which ends the running state although effects
    // are on again.
    Json done = running;
    done["content"] = "Смотрю\n```action_file_read отчёт.txt\nстрока\n```";
    inputs.message = record(done);
    renderer.setRows({{false, {}, inputs}});
    // Same key with revision 2 in place of 1, so the row is laid out from the new content.
    const MessageListRow doneRow{QStringLiteral("a1"), 2};
    EXPECT_FALSE(renderer.layoutAt(0, doneRow, 400)->runningAiAction);
}

// A text laid out at its bound without a line broken gives the sizes an
// unbounded layout gives, without shaping it again; one that wraps is
// told so.
TEST(MessageTextLayoutNatural, TheBoundedLayoutGivesTheNaturalSizesWhenNothingWraps)
{
    const MessageTextStyle style = messageTextStyle(QFont(QStringLiteral("DejaVu Sans")), Qt::black, 15);
    const VelminaColors &colors = VelminaColors::fallback();
    // A markup text and the width it is laid out at.
    struct Case {
        const char *text;
        double width;
    };
    // Between them: a short line, written line breaks, an emoji of several code points with an
    // empty line, a text too long for 120 px, code that does not wrap, and nothing at all.
    const Case cases[] = {
        {"Коротко", 400},
        {"Две строки\nвторая длиннее первой", 400},
        {"Эмодзи 👍🏽 и текст\n\nпосле пустой", 300},
        {"Очень длинная строка, которая не помещается в узкий пузырь и переносится", 120},
        {"```\nкод, который не переносится никогда и уходит вбок\n```", 100},
        {"", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QList<MessageMarkupBlock> blocks = MessageMarkup::parseBlocks(QString::fromUtf8(c.text));
        // Never given a width, so its figures are the reference. The bounded layout is a second
        // object, which has not been measured without a bound before.
        MessageTextLayout fresh(blocks, style, false, colors);
        const double natural = fresh.naturalWidth();
        const double naturalLast = fresh.naturalLastLineWidth();
        MessageTextLayout bounded(blocks, style, false, colors);
        bounded.layout(c.width);
        // A wrap may be reported only where the natural width reaches the bound, give or take a
        // pixel: at 120 it must exceed 119. A short text with a written line break that claimed to
        // wrap would fail here. Wrapped texts skip the comparison of sizes.
        if (bounded.wrapped()) {
            EXPECT_GT(natural, c.width - 1);
            continue;
        }
        EXPECT_DOUBLE_EQ(bounded.naturalWidth(), natural);
        EXPECT_DOUBLE_EQ(bounded.naturalLastLineWidth(), naturalLast);
    }
    // The width the time's placement takes is the one the unbounded
    // layout's sizes give.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QList<MessageMarkupBlock> blocks = MessageMarkup::parseBlocks(QString::fromUtf8(c.text));
        MessageTextLayout reference(blocks, style, false, colors);
        // The preferred width for a time 40 px wide, cut to the room there is: a preference of 250
        // in 400 stays 250, while 500 would become 400.
        const double expected =
            std::min(c.width, AdaptiveMetadata::preferredWidth(reference, 40, AdaptiveMetadata::slack(1.0)));
        // Placement starts from a text not laid out yet, so it has to find the width by itself.
        MessageTextLayout text(blocks, style, false, colors);
        EXPECT_DOUBLE_EQ(AdaptiveMetadata::place(text, QSizeF(40, 16), c.width, 1.0).size.width(), expected);
    }
}
