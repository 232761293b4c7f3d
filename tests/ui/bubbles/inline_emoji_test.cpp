// Animated emoji inside a message's text play in place on the renderer's
// players: three times when the row is painted, again when it comes back
// into view, never with the account's message animations off.

#include "models/animated_emoji.h"
#include "models/message.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/widgets/animated_emoji.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

static void loadInlineEmojiFiles() { Q_INIT_RESOURCE(app); }

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

struct InlineEmojiRig {
    InlineEmojiRig() { loadInlineEmojiFiles(); }
    FakeClock clock;
    AnimatedEmojiLibrary library;
    AnimatedEmojiTicker ticker{clock, [] { return 30; }};

    // Boris's "привет ❤️ 🔥🔥" painted once in a renderer of its own.
    std::unique_ptr<BubbleRowRenderer> painted(bool animationsOn)
    {
        auto renderer = std::make_unique<BubbleRowRenderer>();
        BubbleEnvironment environment;
        environment.animationsOn = animationsOn;
        renderer->setEnvironment(environment, QFont(QStringLiteral("DejaVu Sans")));
        BubbleRow row;
        row.inputs.message = record(Json{{"_id", "m1"},
                                         {"type", "text"},
                                         {"content", "привет ❤️ 🔥🔥"},
                                         {"createdAt", "2026-03-01T10:00:00.000Z"}});
        row.inputs.chatType = QStringLiteral("private");
        renderer->setRows({row});
        renderer->setAnimatedEmoji({&library, &ticker});
        paint(*renderer);
        return renderer;
    }
    static void paint(BubbleRowRenderer &renderer)
    {
        QImage image(400, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.paint(painter, 0, {QStringLiteral("m1"), 1}, QRectF(0, 0, 400, 160));
    }
};

TEST(InlineAnimatedEmoji, EachEmojiOfATextPlaysInPlaceAndAgainBackInView)
{
    InlineEmojiRig rig;
    const auto renderer = rig.painted(true);
    const QStringList keys{QStringLiteral("0:7"), QStringLiteral("0:10"), QStringLiteral("0:12")};
    for (const QString &key : keys)
        ASSERT_NE(renderer->inlineEmojiPlayerOf(QStringLiteral("m1"), key), nullptr) << key.toStdString();
    AnimatedEmojiMessage *heart = renderer->inlineEmojiPlayerOf(QStringLiteral("m1"), keys[0]);
    EXPECT_EQ(heart->emoji(), QStringLiteral("❤️"));
    EXPECT_DOUBLE_EQ(heart->size(), 16) << "the text's size";
    ASSERT_TRUE(processEventsUntil([&] { return heart->isPlaying(); })) << "its file loaded, it plays";
    rig.clock.advance(10s);
    EXPECT_FALSE(heart->isPlaying()) << "three cycles, then it rests";
    EXPECT_DOUBLE_EQ(heart->progress(), 1.0);

    renderer->visibleFractions({{0, 0.0}});
    renderer->visibleFractions({{0, 1.0}});
    EXPECT_TRUE(heart->isPlaying()) << "back in view it plays again";
    EXPECT_DOUBLE_EQ(heart->progress(), 0.0);
    renderer->setForeground(false);
    EXPECT_FALSE(heart->isPlaying()) << "in the background it stops";
}

TEST(InlineAnimatedEmoji, WithMessageAnimationsOffTheyRestOnTheirFirstFrame)
{
    InlineEmojiRig rig;
    const auto renderer = rig.painted(false);
    AnimatedEmojiMessage *fire = renderer->inlineEmojiPlayerOf(QStringLiteral("m1"), QStringLiteral("0:10"));
    ASSERT_NE(fire, nullptr);
    const QString asset = *animatedEmojiAssetFor(QStringLiteral("🔥"));
    ASSERT_TRUE(processEventsUntil([&] { return rig.library.load(asset) == AnimatedEmojiLibrary::Load::loaded; }));
    EXPECT_FALSE(fire->isPlaying());
    EXPECT_EQ(fire->drawing(), EmojiPlayer::Drawing::lottie) << "the file's first frame, not the glyph";
    EXPECT_DOUBLE_EQ(fire->progress(), 0.0);
    renderer->setEmojiMotion(false);
    EXPECT_EQ(fire->drawing(), EmojiPlayer::Drawing::still) << "motion off: the font's glyph";
}

} // namespace
} // namespace velmina::testing
