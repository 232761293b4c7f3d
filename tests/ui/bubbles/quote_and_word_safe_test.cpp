#include "ui/bubbles/message_records.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/expandable_quote.h"
#include "ui/bubbles/word_safe_text.h"

#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

namespace {
QFont quoteFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}
} // namespace

TEST(WordSafeText, OneLineWhenAWordIsTooWideElseTwo)
{
    const QFont font = quoteFont();
    const QString longWord = QStringLiteral("Сверхдлинноесловобезпробелов");
    const double wordWidth = QFontMetricsF(font).horizontalAdvance(longWord);
    EXPECT_EQ(wordSafeLineLimit(longWord + QStringLiteral(" и ещё"), font, wordWidth - 1), 1);
    EXPECT_EQ(wordSafeLineLimit(longWord + QStringLiteral(" и ещё"), font, wordWidth + 1), 2);
    EXPECT_EQ(wordSafeLineLimit(longWord, font, std::numeric_limits<double>::infinity()), 2);

    const QStringList cut = wordSafeLines(longWord + QStringLiteral(" и ещё"), font, wordWidth / 2);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.front().endsWith(QChar(0x2026)));

    const QString shortWords = QStringLiteral("один два три четыре пять шесть семь восемь девять десять");
    const QStringList wrapped = wordSafeLines(shortWords, font, 90);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_TRUE(wrapped.back().endsWith(QChar(0x2026)));
    // No line breaks inside a word.
    for (const QString &line : wrapped)
        for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(shortWords.contains(QString(word).remove(QChar(0x2026)))) << word.toStdString();

    WordSafeText label(shortWords);
    label.setFont(font);
    label.resize(90, 40);
    EXPECT_EQ(label.shownLines(), wrapped);
}

TEST(ExpandableQuote, FoldsLongQuotesAndRefoldsOnANewText)
{
    const QFont font = quoteFont();
    const ExpandableQuote fits(QStringLiteral("Короткая цитата"), font, 300, false);
    EXPECT_FALSE(fits.overflows());
    EXPECT_TRUE(fits.toggleLabel().isEmpty());

    const QString longText = QString(QStringLiteral("длинная цитата ")).repeated(20);
    BubbleRowState state;
    const ExpandableQuote folded(longText, font, 200, ExpandableQuote::expandedFor(state, longText));
    EXPECT_TRUE(folded.overflows());
    EXPECT_EQ(folded.shownLines(), 2);
    EXPECT_EQ(folded.toggleLabel(), QStringLiteral("Развернуть цитату"));

    ExpandableQuote::toggle(state, longText);
    const ExpandableQuote unfolded(longText, font, 200, ExpandableQuote::expandedFor(state, longText));
    EXPECT_GT(unfolded.shownLines(), 2);
    EXPECT_EQ(unfolded.toggleLabel(), QStringLiteral("Свернуть цитату"));
    EXPECT_GT(unfolded.size().height(), folded.size().height());

    // Another text: folded again.
    const QString other = longText + QStringLiteral("!");
    EXPECT_FALSE(ExpandableQuote::expandedFor(state, other));
}

// Reasoning, actions, text, summary: whatever their order in the message.
TEST(AssistantContent, SectionsInDrawingOrder)
{
    const QString transcript =
        QStringLiteral("data: {\"choices\":[{\"delta\":{\"reasoning_content\":\"думаю\"}}]}\n"
                       "data: {\"choices\":[{\"delta\":{\"content\":\"[DiffSummary files=3 added=10 removed=2] Готово "
                       "```action_search запрос\\nрезультат\\n``` и ```action_run ls\\n```\"}}]}\n"
                       "data: [DONE]\n");
    const AiParsedContent content = AiMessageParser::parse(transcript);
    const auto sections = assistantSections(content);
    using K = AssistantSection::Kind;
    std::vector<K> kinds;
    for (const AssistantSection &section : sections)
        kinds.push_back(section.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::reasoning, K::action, K::action, K::text, K::diffSummary}));
    EXPECT_EQ(sections[1].title, QStringLiteral("action_search"));
    EXPECT_EQ(sections.back().body, QStringLiteral("Файлов: 3 · +10 −2"));

    // In a bubble the parts stack top to bottom in that order, and the
    // time goes under them all.
    const Json message{{"_id", "a1"}, {"type", "text"}, {"content", toStd(transcript)},
                       {"createdAt", "2026-03-01T10:00:00.000Z"}};
    const auto layout = BubbleLayouter::layout({.message = record(message), .chatType = QStringLiteral("velmina_ai"),
                                                .isAssistantChat = true},
                                               {}, {500, 1.0, QFont(QStringLiteral("DejaVu Sans"))});
    ASSERT_EQ(layout->sections.size(), 5u);
    for (std::size_t i = 1; i < layout->sections.size(); ++i)
        EXPECT_GE(layout->sections[i].rect.top(), layout->sections[i - 1].rect.bottom() - 0.5);
    EXPECT_FALSE(layout->facts.textInlineMeta);
    EXPECT_GE(layout->metaRect.top(), layout->sections.back().rect.bottom());
    EXPECT_EQ(layout->facts.cornerRadius, BubbleCorners({20, 20, 4, 20}));
}
