// The picture cache's memory: a picture whose full decode would not fit its
// budget (a very tall photo, a long GIF sent as a photo) is downscaled into
// it and decoded once, however often it is painted; a photo shows the first
// frame of an animation, a sticker keeps its frames within the same bound.

#include "services/media_image_cache.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// An animated GIF of flat frames, written without compression (Qt writes
// no GIFs): each frame is one colour of a 128-colour table.
QByteArray framesGif(int width, int height, int frames)
{
    QByteArray gif("GIF89a");
    const auto word = [&gif](int n) {
        gif.append(char(n & 0xff));
        gif.append(char((n >> 8) & 0xff));
    };
    word(width);
    word(height);
    gif.append("\xf6\x00\x00", 3);
    for (int i = 0; i < 128; ++i)
        for (const int channel : {i * 2, 255 - i * 2, i})
            gif.append(char(channel));
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < frames; ++frame) {
        gif.append("\x21\xf9\x04\x00", 4);
        word(10);
        gif.append("\x00\x00", 2);
        gif.append('\x2c');
        word(0);
        word(0);
        word(width);
        word(height);
        gif.append('\x00');
        QByteArray codes;
        for (qint64 p = 0; p < qint64(width) * height; ++p) {
            if (p % 120 == 0)
                codes.append(char(128)); // a clear code keeps every code at 8 bits
            codes.append(char(frame % 128));
        }
        codes.append(char(129));
        gif.append('\x07');
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append('\x00');
    }
    gif.append(';');
    return gif;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return png;
}

class MediaImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = temp.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    static MediaImageRequest local(const QString &path, int width, bool allFrames = false)
    {
        MediaImageRequest request;
        request.localFile = path;
        request.cacheKey = QStringLiteral("file:") + path;
        request.decodeWidth = width;
        request.allFrames = allFrames;
        return request;
    }

    // Painted as a view would: asked again at every turn until it shows,
    // then a few paints more.
    MediaImageStatus paintUntilShown(MediaImageCache &cache, const MediaImageRequest &request)
    {
        MediaImageStatus status;
        EXPECT_TRUE(processEventsUntil([&] {
            status = cache.status(request);
            return status.phase != MediaImageStatus::Phase::loading;
        }));
        for (int paint = 0; paint < 5; ++paint) {
            QCoreApplication::processEvents();
            status = cache.status(request);
        }
        return status;
    }

    QTemporaryDir temp;
    FakeClock clock;
    HttpTransport transport{clock};
    static constexpr qint64 kBudget = 1 << 20;
};

TEST_F(MediaImageCacheTest, APictureOverTheBudgetIsDownscaledAndDecodedOnce)
{
    QImage tall(200, 4000, QImage::Format_RGB32);
    tall.fill(Qt::darkCyan);
    const QByteArray png = pngOf(tall);
    struct Case {
        const char *name;
        QByteArray bytes;
        int width;
        double heightPerWidth;
    };
    for (const Case &c : {Case{"tall.png", png, 200, 20.0}, Case{"long.gif", framesGif(300, 300, 24), 300, 1.0}}) {
        MediaImageCache cache(transport, temp.filePath(QStringLiteral("cache")), kBudget);
        const MediaImageRequest request = local(write(QString::fromLatin1(c.name), c.bytes), c.width);
        const MediaImageStatus status = paintUntilShown(cache, request);
        ASSERT_EQ(status.phase, MediaImageStatus::Phase::loaded) << c.name;
        EXPECT_EQ(cache.loadsStarted(), 1) << c.name << ": decoded again at every paint";
        EXPECT_LE(status.image.sizeInBytes(), kBudget / 4) << c.name;
        EXPECT_NEAR(double(status.image.height()) / status.image.width(), c.heightPerWidth, c.heightPerWidth / 20)
            << c.name << ": downscaled, not cut";
        EXPECT_FALSE(status.animation) << c.name << ": a photo shows its first frame";
    }
}

TEST_F(MediaImageCacheTest, AStickerKeepsItsFramesWithinTheBudget)
{
    MediaImageCache cache(transport, temp.filePath(QStringLiteral("cache")), kBudget);
    const QString path = write(QStringLiteral("sticker.gif"), framesGif(160, 160, 40));
    const MediaImageStatus sticker = paintUntilShown(cache, local(path, 160, true));
    ASSERT_EQ(sticker.phase, MediaImageStatus::Phase::loaded);
    ASSERT_TRUE(sticker.animation);
    qint64 bytes = 0;
    for (const QImage &frame : sticker.animation->images)
        bytes += frame.sizeInBytes();
    EXPECT_EQ(sticker.animation->images.size(), 40u) << "smaller frames, not fewer";
    EXPECT_LE(bytes, kBudget / 4);
    EXPECT_EQ(cache.loadsStarted(), 1);
}

// Bands of three colours from the top (or left) edge to the other: a cut
// keeps the middle one alone.
QByteArray bandsPng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    const bool tall = size.height() >= size.width();
    const QRect middle = tall ? QRect(0, size.height() / 3, size.width(), size.height() / 3)
                              : QRect(size.width() / 3, 0, size.width() / 3, size.height());
    painter.fillRect(middle, Qt::green);
    painter.fillRect(tall ? QRect(0, 2 * size.height() / 3, size.width(), size.height())
                          : QRect(2 * size.width() / 3, 0, size.width(), size.height()),
                     Qt::blue);
    painter.end();
    return pngOf(image);
}

TEST_F(MediaImageCacheTest, APictureIsDecodedNoLargerThanTheBoxItIsShownIn)
{
    // A picture, the box it is shown in (a tile covered, the viewer's
    // screen fitted) and what it is decoded at.
    struct Case {
        const char *name;
        QSize picture, box, decoded;
        bool cover;
    };
    const Case cases[] = {
        {"a tall photo in a tile", {360, 4500}, {245, 380}, {245, 380}, true},
        {"a wide photo in a tile", {2000, 500}, {245, 380}, {245, 380}, true},
        {"a small photo is not enlarged", {150, 100}, {245, 380}, {150, 100}, true},
        {"a tall photo in the viewer", {360, 4500}, {960, 540}, {43, 540}, false},
    };
    for (const Case &c : cases) {
        MediaImageCache cache(transport, temp.filePath(QStringLiteral("cache")));
        const QString file = write(QString::fromLatin1(c.name) + QStringLiteral(".png"), bandsPng(c.picture));
        MediaImageRequest request = local(file, c.box.width());
        request.decodeHeight = c.box.height();
        request.cover = c.cover;
        const MediaImageStatus status = paintUntilShown(cache, request);
        ASSERT_EQ(status.phase, MediaImageStatus::Phase::loaded) << c.name;
        EXPECT_EQ(status.image.size(), c.decoded) << c.name;
        const QColor middle = status.image.pixelColor(status.image.rect().center());
        EXPECT_EQ(middle.green(), 255) << c.name << ": the middle of the picture is shown";
        if (c.cover && c.decoded == c.box) {
            const QColor corner = status.image.pixelColor(0, 0);
            EXPECT_EQ(corner.green(), 255) << c.name << ": cut to its middle, not squeezed";
        }
    }
}

TEST_F(MediaImageCacheTest, FiveVeryTallPhotosInTilesAtTwiceTheScaleLoadOnceAndStay)
{
    // Five photos of 1440 x 18000 (about 100 MiB each decoded whole) in
    // tiles of 245 x 380 at a scale of two, painted for ten seconds at
    // twenty frames a second within the default 96 MiB.
    QByteArray png;
    {
        QImage tall(1440, 18000, QImage::Format_RGB32);
        tall.fill(QColor(200, 60, 150));
        png = pngOf(tall);
    }
    MediaImageCache cache(transport, temp.filePath(QStringLiteral("cache")));
    std::vector<MediaImageRequest> tiles;
    for (int i = 0; i < 5; ++i) {
        MediaImageRequest request = local(write(QStringLiteral("tall%1.png").arg(i), png), 490);
        request.decodeHeight = 760;
        request.cover = true;
        tiles.push_back(request);
    }
    const auto paintAll = [&] {
        int shown = 0;
        for (const MediaImageRequest &tile : tiles) {
            const MediaImageStatus status = cache.status(tile);
            if (status.phase == MediaImageStatus::Phase::loaded && status.image.size() == QSize(490, 760))
                ++shown;
        }
        return shown;
    };
    ASSERT_TRUE(processEventsUntil([&] { return paintAll() == 5; }, 60000)) << "a photo was never shown";
    for (int frame = 0; frame < 200; ++frame) {
        QCoreApplication::processEvents();
        ASSERT_EQ(paintAll(), 5) << "a photo went from its tile at frame " << frame;
    }
    EXPECT_EQ(cache.loadsStarted(), 5) << "photos were decoded again as they were painted";
}

} // namespace
} // namespace velmina::testing
