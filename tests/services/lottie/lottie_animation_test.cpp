/*
 * Renders a small composition held in memory and checks pixels whose colour or alpha follows from
 * its geometry. The first test takes the route through a file: the JSON is written to a temporary
 * directory, loaded, asked for its timing and size, then drawn at twice its size at both ends of
 * the slide. The second feeds the loaders input that holds no playable composition and expects an
 * empty pointer. A change to the composition's numbers moves the pixels that the first test may
 * probe.
 */
#include "services/lottie_animation.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmina;
using namespace std::chrono_literals;

namespace {

// A 100 by 100 composition of 30 frames at 30 per second: a red square of
// 60 at the centre, sliding 20 to the right over the second.
const QByteArray kSquare = R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":100,"h":100,"layers":[
 {"ty":4,"ind":1,"ip":0,"op":30,"st":0,
  "ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},
        "p":{"a":1,"k":[{"t":0,"s":[50,50,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":29,"s":[70,50,0]}]}},
  "shapes":[{"ty":"gr","it":[
    {"ty":"rc","p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[60,60]},"r":{"a":0,"k":0}},
    {"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}},
    {"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";

TEST(LottieAnimation, LoadsAFileAndRendersItsFramesOpaqueWhereTheShapeIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("square.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kSquare);
    // Closing flushes the buffered bytes to disk; without it the loader could read an empty or
    // partial file.
    file.close();

    const std::unique_ptr<LottieAnimation> square = LottieAnimation::fromFile(path);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->frameCount(), 30);
    EXPECT_DOUBLE_EQ(square->frameRate(), 30.0);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(square->duration()), 1000ms);
    EXPECT_EQ(square->size(), QSize(100, 100));

    // At twice the composition's size, as on a display of device ratio 2.
    const QImage first = square->renderFrame(0, QSize(200, 200));
    // The square spans 20 to 80 in the composition, so 40 to 160 at this size: x 50 and 100 fall
    // inside it, x 10 outside.
    ASSERT_EQ(first.size(), QSize(200, 200));
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(first.pixelColor(100, 100), QColor(255, 0, 0)) << "the square's centre is opaque red";
    EXPECT_EQ(qAlpha(first.pixel(10, 10)), 0) << "outside the square nothing is drawn";
    EXPECT_EQ(qAlpha(first.pixel(50, 100)), 255) << "the square's left part at the start";

    // Frame 29 carries the last key, with the centre at x 70. The square then spans 40 to 100, or
    // 80 to 200 when doubled, so x 50 is clear and x 185 is covered.
    const QImage last = square->renderFrame(29, QSize(200, 200));
    EXPECT_EQ(qAlpha(last.pixel(50, 100)), 0) << "the square has slid away from there";
    EXPECT_EQ(qAlpha(last.pixel(185, 100)), 255);
    EXPECT_EQ(square->renderFrame(500, QSize(200, 200)), last) << "a frame past the end is the last";
    EXPECT_TRUE(square->renderFrame(0, QSize()).isNull());
}

TEST(LottieAnimation, RefusesWhatIsNoComposition)
{
    EXPECT_FALSE(LottieAnimation::fromData(QByteArray()));
    EXPECT_FALSE(LottieAnimation::fromData("not json"));
    // This one is well-formed JSON, but its out point equals its in point, which leaves no frame
    // to show.
    EXPECT_FALSE(LottieAnimation::fromData(R"({"v":"5.5.2","fr":30,"ip":0,"op":0,"w":10,"h":10,"layers":[]})"));
    EXPECT_FALSE(LottieAnimation::fromFile(QStringLiteral("/nonexistent/emoji.json")));
}

} // namespace
