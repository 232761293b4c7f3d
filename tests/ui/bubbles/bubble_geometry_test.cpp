/*
 * Pins the numbers that give a message bubble its shape. The early tests read the style table, the
 * tail path and the padding rules directly. The corner test then runs whole records through
 * `BubbleFacts::derive`, where style, chat kind, grouping and content kind meet and one can
 * overrule another. Much of it is tables of cases whose failure output names the style or message
 * kind, so a changed number points at its row. The last test checks the day label in two interface
 * languages.
 */
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/message_bubble_style.h"
#include "ui/bubbles/message_layout_geometry.h"
#include "ui/bubbles/bubble_layouter.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

using Id = MessageBubbleStyle::Id;

// The lookup is exact: "asymmetry" is found, while "Outline" with a capital and " card" with a
// leading space are not, and both land on tailed just as a missing id does.
TEST(MessageBubbleStyle, FromIdFallsBackOnTailed)
{
    EXPECT_EQ(MessageBubbleStyle::fromId(QStringLiteral("asymmetry")).id, Id::asymmetry);
    for (const auto &id : {std::optional<QString>{}, std::optional<QString>{QString()},
                           std::optional<QString>{QStringLiteral("Outline")}, std::optional<QString>{QStringLiteral(" card")}})
        EXPECT_EQ(MessageBubbleStyle::fromId(id).id, Id::tailed);
    // Adding or removing a style has to change this count, and a new style with extra vertical
    // padding fails the loop below unless it is named there.
    EXPECT_EQ(MessageBubbleStyle::all().size(), 8);
    for (const MessageBubbleStyle &style : MessageBubbleStyle::all())
        EXPECT_EQ(style.extraVerticalPadding, style.id == Id::card ? 3 : 0) << style.key.toStdString();
}

// Corners: {topLeft, topRight, bottomLeft, bottomRight}.
TEST(MessageBubbleStyle, RadiusTable)
{
    // The flags run trailing, previous, next. The narrowed corners stand on the sender's side: a
    // lone trailing tailed bubble gives {20, 20, 20, 4}, and with neighbours on both sides its two
    // right corners become 5. Asymmetry narrows both corners of that side even when alone (12) and
    // further between neighbours (5), while a lone compact bubble keeps 11 all round.
    struct Case {
        Id style;
        bool trailing, previous, next;
        BubbleCorners expected;
    };
    const Case cases[] = {
        {Id::tailed, true, false, false, {20, 20, 20, 4}},
        {Id::tailed, false, false, false, {20, 20, 4, 20}},
        {Id::tailed, true, true, true, {20, 5, 20, 5}},
        {Id::tailed, false, false, true, {20, 20, 5, 20}},
        {Id::asymmetry, false, true, true, {5, 26, 5, 26}},
        {Id::asymmetry, false, false, false, {12, 26, 12, 26}},
        {Id::asymmetry, true, false, false, {26, 12, 26, 12}},
        {Id::rounded, true, true, false, {24, 9, 24, 24}},
        {Id::ribbon, false, false, true, {12, 12, 2, 12}},
        {Id::compact, true, false, false, {11, 11, 11, 11}},
    };
    for (const Case &c : cases) {
        const MessageBubbleStyle &style = MessageBubbleStyle::of(c.style);
        EXPECT_EQ(style.radiusFor(c.trailing, c.previous, c.next), c.expected)
            << style.key.toStdString() << " trailing " << c.trailing << " prev " << c.previous << " next " << c.next;
    }
}

TEST(MessageBubbleStyle, OnlyOutlineHasBorderAndPaleFill)
{
    const QColor accent(0, 120, 255), background(255, 255, 255);
    for (const MessageBubbleStyle &style : MessageBubbleStyle::all()) {
        const auto border = style.borderFor(accent);
        EXPECT_EQ(border.has_value(), style.id == Id::outline);
        if (style.id != Id::outline) {
            EXPECT_EQ(style.fillFor(accent, background), accent);
        }
    }
    const MessageBubbleStyle &outline = MessageBubbleStyle::of(Id::outline);
    // An alpha of 0.42 kept in eight bits reads back as 107/255, about 0.4196, so the tolerance
    // has to leave room for rounding.
    EXPECT_NEAR(outline.borderFor(accent)->color.alphaF(), 0.42, 0.003);
    const QColor fill = outline.fillFor(accent, background);
    // The accent has red 0 and the background red 255, so red alone shows the mix: the fill lies
    // nearer the background when its red is 128 or more.
    EXPECT_LT(std::abs(fill.red() - 255), std::abs(fill.red() - 0));
}

// The tail: 6 beyond the outer edge, 12 up the side, mirrored for leading.
TEST(BubbleTail, ReachesBeyondTheSenderSide)
{
    // The right edge is 300 and the bottom 110, so the trailing tail must reach 306 and start at
    // 98, and the leading one must reach 94. `QRectF::right()` is left plus width, without the
    // one-pixel offset of `QRect`.
    const QRectF bubble(100, 50, 200, 60);
    const QRectF trailing = bubbleTailPath(bubble, true).boundingRect();
    EXPECT_NEAR(trailing.right(), bubble.right() + 6, 0.01);
    EXPECT_NEAR(trailing.top(), bubble.bottom() - 12, 0.01);
    // The tail starts about 5 inside the bubble's edge, so the two shapes overlap instead of
    // merely touching.
    EXPECT_LE(trailing.left(), bubble.right() - 4.99);
    const QRectF leading = bubbleTailPath(bubble, false).boundingRect();
    EXPECT_NEAR(leading.left(), bubble.left() - 6, 0.01);
}

TEST(MessageLayoutGeometry, PaddingTable)
{
    using K = MessageLayoutGeometry::Kind;
    // Margins run left, top, right, bottom. Flags that a case does not name keep their defaults,
    // and the poll names none, so it shows the fallback padding. The file card is also in the
    // assistant chat and still gets zeros, so that flag outranks the chat's 18, 14, 18, 12.
    struct Case {
        const char *name;
        K kind;
        QMarginsF expected;
    };
    const Case cases[] = {
        {"sticker", {.isText = false, .zero = true}, {0, 0, 0, 0}},
        {"file card", {.isAssistantChat = true, .isFileCard = true}, {0, 0, 0, 0}},
        {"assistant", {.isAssistantChat = true, .isText = true}, {18, 14, 18, 12}},
        {"bare photo", {.isMediaLayout = true, .overlaysMetadata = true}, {0, 0, 0, 0}},
        {"captioned photo", {.isMediaLayout = true, .hasCaption = true, .overlaysMetadata = true}, {0, 0, 0, 6}},
        {"headed text", {.isText = true, .isHeadedText = true}, {5, 5, 5, 6}},
        {"voice", {.isAudioLike = true}, {8, 6, 10, 4}},
        {"text", {.isText = true}, {10, 6, 10, 6}},
        {"poll", {}, {12, 8, 12, 8}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageLayoutGeometry::forMessage(c.kind).contentPadding, c.expected) << c.name;

    const MessageLayoutGeometry text = MessageLayoutGeometry::forMessage({.isText = true});
    // The text's own padding is 10, 6, 10, 6; with these arguments the sides stay and the top and
    // bottom drop to 0.
    EXPECT_EQ(text.contentInsets(true, false), QMarginsF(10, 0, 10, 0));
    EXPECT_EQ(text.headerInsets(true), QMarginsF(10, 6, 10, 5));
    EXPECT_EQ(MessageLayoutGeometry::forMessage({.isMediaLayout = true}).headerInsets(false), QMarginsF(10, 6, 10, 6));
}

TEST(MessageLayoutGeometry, CornerRadiusRules)
{
    const Json text{{"_id", "m"}, {"type", "text"}, {"content", "x"}};
    BubbleEnvironment rounded;
    rounded.bubbleStyle = QStringLiteral("rounded");
    // The assistant chat sets its own uniform radius for this style: a trailing rounded bubble
    // after a grouped one has 9 at the top right in the style table, yet here every corner is 25.
    // Compact likewise gives 14 instead of the table's 11.
    EXPECT_EQ(BubbleFacts::derive({.message = record(text), .groupedWithPrevious = true, .isAssistantChat = true}, rounded)
                  .cornerRadius,
              BubbleCorners::uniform(25));
    BubbleEnvironment compact;
    compact.bubbleStyle = QStringLiteral("compact");
    EXPECT_EQ(BubbleFacts::derive({.message = record(text), .isAssistantChat = true}, compact).cornerRadius,
              BubbleCorners::uniform(14));
    // The tailed style in the assistant chat follows its own corners.
    EXPECT_EQ(BubbleFacts::derive({.message = record(text), .isMine = true, .isAssistantChat = true}, {}).cornerRadius,
              BubbleCorners({20, 20, 20, 4}));

    const Json sticker{{"_id", "s"}, {"type", "sticker"}, {"fileUrl", "/s.webp"}};
    // The default environment means the tailed style, and a lone own text would have a tail there;
    // a sticker gets neither the tail nor the narrow corner.
    const BubbleFacts s = BubbleFacts::derive({.message = record(sticker), .isMine = true}, {});
    EXPECT_EQ(s.cornerRadius, BubbleCorners::uniform(18));
    EXPECT_FALSE(s.hasTail);

    // A captioned photo: square bottom media corners, top ones 3 smaller.
    const Json photo{{"_id", "p"}, {"type", "image"}, {"fileUrl", "/p.jpg"}, {"content", "подпись"}};
    const BubbleFacts p = BubbleFacts::derive({.message = record(photo), .isMine = true}, {});
    // 17 is the bubble's 20 less 3; the bottom corners are 0 because the caption continues below
    // the picture.
    EXPECT_EQ(p.mediaRadius, BubbleCorners({17, 17, 0, 0}));
    EXPECT_EQ(p.geometry.contentPadding.bottom(), 6);
    EXPECT_TRUE(p.headerTight);

    // Tailed, followed by a grouped message: no tail, bottom corner 5.
    const BubbleFacts grouped = BubbleFacts::derive({.message = record(text), .isMine = true, .groupedWithNext = true}, {});
    EXPECT_FALSE(grouped.hasTail);
    EXPECT_EQ(grouped.cornerRadius.bottomRight, 5);
    EXPECT_TRUE(BubbleFacts::derive({.message = record(text), .isMine = true}, {}).hasTail);
}

TEST(MessageLayoutGeometry, ShrinkRadiusNeverNegative)
{
    // 2 less 3 would be -1, and the result stops at 0.
    EXPECT_EQ(shrinkRadius(2, 3), 0);
    EXPECT_EQ(shrinkRadius(20, 3), 17);
    EXPECT_EQ(mediaInnerRadius(BubbleCorners::uniform(20), 3, false), BubbleCorners::uniform(17));
}

// The date row between days speaks the interface's language.
TEST(DateRow, NamesTheDayInTheInterfaceLanguage)
{
    const QDate day(2026, 3, 7);
    EXPECT_EQ(BubbleLayouter::layoutDate(day, {}).label, QStringLiteral("7 марта 2026"));
    // The interface language changes once this object exists, so the Russian label has to be read
    // before it is made.
    const velmina::testing::EnglishInterface english;
    EXPECT_EQ(BubbleLayouter::layoutDate(day, {}).label, QStringLiteral("7 March 2026"));
    EXPECT_EQ(BubbleLayouter::layoutDate(QDate(2025, 12, 31), {}).label, QStringLiteral("31 December 2025"));
}
