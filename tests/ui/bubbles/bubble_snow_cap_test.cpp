// Snow caps on message bubbles while the winter look and its caps are on:
// which bubbles wear one, its variety and side, and that the painted row
// shows it over the bubble's top edge (never on a bubble narrower than 56).

#include "ui/bubbles/message_records.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/winter/art/winter_art.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;

namespace {

Json message(const char *id, const char *type, const QString &content)
{
    return Json{{"_id", id}, {"type", type}, {"content", toStd(content)}, {"createdAt", "2026-12-10T10:00:00.000Z"}};
}

const QFont &capFont()
{
    static const QFont font(QStringLiteral("DejaVu Sans"));
    return font;
}

BubbleEnvironment capsOn(bool on = true)
{
    BubbleEnvironment env;
    env.snowCaps = on;
    return env;
}

TEST(BubbleSnowCap, TheFirstBubbleOfARunWearsItsOwnCapOnItsSide)
{
    struct Case {
        const char *name;
        BubbleInputs inputs;
        bool caps;
        bool capped;
        bool mirror;
    };
    const MessagePtr text = record(message("m-cap-1", "text", QStringLiteral("снег идёт")));
    const std::vector<Case> cases{
        {"a message of another", {.message = text, .chatType = "private"}, true, true, false},
        {"an own message", {.message = text, .isMine = true, .chatType = "private"}, true, true, true},
        {"grouped with the one before", {.message = text, .chatType = "private", .groupedWithPrevious = true}, true,
         false, false},
        {"a sticker", {.message = record(message("m-cap-2", "sticker", QString())), .chatType = "private"}, true,
         false, false},
        {"the caps off", {.message = text, .chatType = "private"}, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BubbleFacts facts = BubbleFacts::derive(c.inputs, capsOn(c.caps));
        ASSERT_EQ(facts.snowCap.has_value(), c.capped);
        if (!c.capped)
            continue;
        EXPECT_EQ(facts.snowCap->seed, WinterBubbleCap::seedOf(QStringLiteral("m-cap-1")));
        EXPECT_EQ(facts.snowCap->mirror, c.mirror);
        EXPECT_GT(facts.snowCap->radius, 0);
    }
    // Stable and within 0..1023; ids differ in their caps.
    EXPECT_EQ(WinterBubbleCap::seedOf(QStringLiteral("6650a1f0c0ffee00000000c1")),
              WinterBubbleCap::seedOf(QStringLiteral("6650a1f0c0ffee00000000c1")));
    for (const char *id : {"a", "m-cap-1", "6650a1f0c0ffee00000000c1"}) {
        const int seed = WinterBubbleCap::seedOf(QString::fromLatin1(id));
        EXPECT_GE(seed, 0);
        EXPECT_LE(seed, 1023);
    }
}

// The row painted with and without caps: what differs lies along the
// bubble's top edge.
struct CapPaint {
    QRectF bubble;
    std::optional<SnowCapShape> cap;
    QImage with;
    QImage without;
};

CapPaint paintBoth(const QString &content)
{
    const BubbleInputs inputs{.message = record(message("m-cap-3", "text", content)), .chatType = "private"};
    CapPaint out;
    for (bool caps : {true, false}) {
        const auto layout = BubbleLayouter::layout(inputs, capsOn(caps), {400, 1.0, capFont()});
        QImage image(420, static_cast<int>(layout->height) + 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        BubblePainter::paint(p, *layout, QPointF(0, 20), {});
        p.end();
        out.bubble = layout->bubble.translated(0, 20);
        if (caps && layout->facts.snowCap)
            out.cap = snowCapShape(layout->bubble.size(), layout->facts.snowCap->seed, layout->facts.snowCap->radius);
        (caps ? out.with : out.without) = image;
    }
    return out;
}

TEST(BubbleSnowCap, PaintedOverTheTopEdgeAndNeverOnANarrowBubble)
{
    const CapPaint wide = paintBoth(QStringLiteral("Снег укрыл весь город за одну ночь"));
    ASSERT_GE(wide.bubble.width(), 56);
    ASSERT_TRUE(wide.cap.has_value());
    const double capEnd = wide.bubble.left() + wide.cap->inset + wide.cap->length + 3;
    int differing = 0, outside = 0;
    for (int y = 0; y < wide.with.height(); ++y)
        for (int x = 0; x < wide.with.width(); ++x)
            if (wide.with.pixel(x, y) != wide.without.pixel(x, y)) {
                ++differing;
                // The cap: along the bubble's top edge from its left end
                // (its drips and the corner's curve reach a little down).
                if (y < wide.bubble.top() - 8 || y > wide.bubble.top() + 16 || x > capEnd)
                    ++outside;
            }
    EXPECT_GT(differing, 60);
    EXPECT_EQ(outside, 0);

    // A bubble 55 px wide keeps its edge bare; 56 px gets a cap.
    for (const int width : {55, 56}) {
        QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        WinterBubbleCap{.seed = 0, .radius = 16}.paint(p, QRectF(10, 20, width, 30));
        p.end();
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_EQ(painted, width == 56) << width;
    }
}

} // namespace
