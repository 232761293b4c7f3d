// The sticker as painted and saved: the checker under the canvas, eraser
// strokes that clear picture pixels only (the canvas's kept outlines clear
// what a fresh paint clears, and forget an undone stroke), the caption's
// place, and the mapping between frame and picture space.

#include "ui/stickers/workshop/sticker_painter.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <cmath>

namespace velmina::testing {
namespace {

QImage flat(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

StickerScene sceneOf(QImage image)
{
    StickerScene scene;
    scene.image = std::move(image);
    return scene;
}

TEST(StickerChecker, SquaresOfTwelveStartDarkAtTheTopLeft)
{
    QImage canvas = flat({60, 36}, Qt::red);
    QPainter painter(&canvas);
    paintChecker(painter, QRectF(0, 0, 60, 36));
    painter.end();
    const QRgb dark = kCheckerDark, light = 0xFFFFFFFF;
    const struct {
        QPoint at;
        QRgb colour;
    } probes[] = {{{0, 0}, dark}, {{11, 11}, dark}, {{12, 0}, light}, {{0, 12}, light}, {{12, 12}, dark},
                  {{24, 0}, dark}, {{59, 35}, dark}, {{47, 35}, light}};
    for (const auto &probe : probes)
        EXPECT_EQ(canvas.pixel(probe.at), probe.colour) << probe.at.x() << "," << probe.at.y();
}

TEST(StickerPainter, APictureIsContainedAndTheFrameMapsBothWays)
{
    StickerScene scene = sceneOf(flat({200, 100}, Qt::blue));
    EXPECT_EQ(stickerPictureRect(scene.image), QRectF(-256, -128, 512, 256));
    const QImage out = renderSticker(scene);
    EXPECT_EQ(qAlpha(out.pixel(256, 100)), 0) << "above a wide picture the frame stays clear";
    EXPECT_EQ(out.pixel(256, 256), QColor(Qt::blue).rgb());

    scene.offset = {30, -12};
    scene.scale = 2;
    scene.rotation = M_PI / 2;
    const QPointF picture(17, -40);
    const QPointF back = frameToPicture(scene, pictureToFrame(scene, picture));
    EXPECT_NEAR(back.x(), picture.x(), 1e-9);
    EXPECT_NEAR(back.y(), picture.y(), 1e-9);
    EXPECT_NEAR(frameToPicture(scene, {286, 244}).x(), 0, 1e-9) << "the picture's centre follows the offset";
}

TEST(StickerPainter, ASingleTouchClearsACircleOfItsWidthInPictureSpace)
{
    StickerScene scene = sceneOf(flat({512, 512}, Qt::green));
    scene.scale = 2;
    scene.eraseStrokes = {EraseStroke{{QPointF(0, 0)}, 16}};
    scene.caption = QStringLiteral("Мяу");
    scene.textColor = Qt::black;
    const QImage out = renderSticker(scene);
    EXPECT_EQ(qAlpha(out.pixel(256, 256)), 0);
    EXPECT_EQ(qAlpha(out.pixel(256 + 14, 256)), 0) << "16 picture units are 32 frame units at scale 2";
    EXPECT_EQ(qAlpha(out.pixel(256 + 18, 256)), 255);
}

TEST(StickerPainter, ErasingEverythingLeavesTheCaptionAlone)
{
    StickerScene scene = sceneOf(flat({512, 512}, Qt::green));
    scene.eraseStrokes = {EraseStroke{{QPointF(-300, 0), QPointF(300, 0)}, 700}};
    QImage out = renderSticker(scene);
    bool anyVisible = false;
    for (int y = 0; y < out.height() && !anyVisible; ++y)
        for (int x = 0; x < out.width() && !anyVisible; ++x)
            anyVisible = qAlpha(out.pixel(x, y)) != 0;
    EXPECT_FALSE(anyVisible);

    scene.caption = QStringLiteral("Мяу");
    out = renderSticker(scene);
    int lowest = -1;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(out.pixel(x, y)) != 0)
                lowest = std::max(lowest, y);
    // The caption's block ends 20 units above the lower edge; its outline
    // may reach half its width below that.
    EXPECT_GT(lowest, 440);
    EXPECT_LE(lowest, 512 - int(kCaptionBottomGap) + 4);
}

TEST(StickerPainter, TheCanvasPaintsTheFrameAtItsOwnWidth)
{
    StickerScene scene = sceneOf(flat({512, 512}, Qt::blue));
    scene.eraseStrokes = {EraseStroke{{QPointF(-256, -256)}, 128}};
    QImage canvas = flat({256, 256}, Qt::red);
    QPainter painter(&canvas);
    paintSticker(painter, scene, 256);
    painter.end();
    EXPECT_EQ(canvas.pixel(128, 128), QColor(Qt::blue).rgb());
    EXPECT_EQ(canvas.pixel(2, 2), QColor(Qt::red).rgb()) << "an erased corner shows what lies under the canvas";
}

// What a paint clears, read as the alpha of each pixel.
QImage painted(const StickerScene &scene, EraseOutlines *outlines)
{
    QImage out(256, 256, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paintSticker(painter, scene, 256, outlines);
    painter.end();
    return out;
}

// The pixels whose alpha differs by more than `by`. The kept outlines are
// made simple, which draws their round ends as fine polygons: an edge pixel
// may take a little more or less, never a pixel inside or outside a stroke.
int alphaDifferences(const QImage &a, const QImage &b, int by = 127)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differ += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > by;
    return differ;
}

TEST(StickerPainter, KeptOutlinesClearWhatAFreshPaintClearsAndForgetAnUndoneStroke)
{
    StickerScene scene = sceneOf(flat({512, 512}, Qt::green));
    scene.rotation = 0.4;
    for (int i = 0; i < 6; ++i)
        scene.eraseStrokes.append(EraseStroke{{QPointF(-200 + 60 * i, -120), QPointF(-150 + 60 * i, 40), QPointF(-190 + 60 * i, 150)}, 30});
    scene.eraseStrokes.append(EraseStroke{{QPointF(150, -200)}, 40});
    EraseOutlines outlines;
    // The first paint outlines, the second fills the simplified outlines.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(alphaDifferences(painted(scene, &outlines), painted(scene, nullptr)), 0) << "frame " << frame;

    // A pan and a stroke that grows.
    scene.offset = {25, -10};
    scene.eraseStrokes[5].points.append(QPointF(100, 200));
    EXPECT_EQ(alphaDifferences(painted(scene, &outlines), painted(scene, nullptr)), 0);

    // The dot undone and another stroke in its place: nothing of the dot stays.
    scene.eraseStrokes.removeLast();
    EXPECT_EQ(alphaDifferences(painted(scene, &outlines), painted(scene, nullptr)), 0);
    scene.eraseStrokes.append(EraseStroke{{QPointF(-240, 230), QPointF(-200, 230)}, 10});
    const QImage kept = painted(scene, &outlines);
    EXPECT_EQ(alphaDifferences(kept, painted(scene, nullptr)), 0);
    const QPointF dot = pictureToFrame(scene, QPointF(150, -200)) / 2;
    EXPECT_EQ(qAlpha(kept.pixel(dot.toPoint())), 255) << "the undone dot clears nothing";
}

} // namespace
} // namespace velmina::testing
