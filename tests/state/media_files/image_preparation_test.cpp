// Photos before sending: recompressed only when that pays off, animations
// and kept formats sent as they are, clean copies with nothing but pixels;
// picked files copied into the upload cache only when they cannot be read
// where they are.

#include "state/media/media_preparation.h"
#include "state/media/picked_files.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <gtest/gtest.h>
#include <random>

namespace velmina::testing {
namespace {

// Noise, so that a JPEG of it stays large.
QImage noise(int width, int height, bool alpha = false)
{
    // Only ARGB32 keeps the alpha of 120 written below; RGB32 is opaque.
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so the file size comparisons do not vary.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one at a time through scanLine, and the cast to QRgb holds because both
        // formats use 32 bits per pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgba(int(random() % 256), int(random() % 256), int(random() % 256), alpha ? 120 : 255);
    }
    return image;
}

QString write(const QImage &image, const QString &path, const char *format, int quality = 95,
              const QString &text = {})
{
    // The format argument decides the encoding, whatever the suffix of the path says.
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!text.isEmpty())
        writer.setText(QStringLiteral("Description"), text);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// A two-frame GIF by hand: Qt writes no animations.
QByteArray animatedGif()
{
    // The length is passed explicitly because the data contains zero bytes; without it QByteArray
    // would stop at the first one.
    QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                   "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00",
                   6 + 7 + 6 + 19);
    const QByteArray frame("\x21\xf9\x04\x00\x0a\x00\x00\x00"
                           "\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00"
                           "\x02\x02\x44\x01\x00",
                           8 + 10 + 5);
    // The same frame is added twice: a second frame is what makes this an animation rather than a
    // still GIF.
    return gif + frame + frame + QByteArray(";");
}

// Members are built in the order declared, so dir must stay before temp and temp before service,
// each needing the one above it.
class ImagePreparationTest : public ::testing::Test {
protected:
    TempDir dir;
    QString temp = dir.file(QStringLiteral("temp"));
    MediaPreparationService service{temp};

    // A folder that does not exist lists as empty, so the checks for leftovers also pass when the
    // service never created it.
    QStringList tempFiles() const { return QDir(temp).entryList(QDir::Files); }
};

TEST_F(ImagePreparationTest, LargePhotoIsRecompressedTo1920OnTheLongerSide)
{
    const QString source = write(noise(4000, 3000), dir.file(QStringLiteral("big.png")), "png");
    const PreparedMedia prepared = runTask(service.prepareImage(source, QStringLiteral("big.png")));
    EXPECT_TRUE(prepared.isTemporary);
    EXPECT_TRUE(prepared.reencoded);
    // The suffix follows the new encoding, so the receiver is not given JPEG data named .png.
    EXPECT_EQ(prepared.fileName, QStringLiteral("big.jpg"));
    EXPECT_TRUE(QFileInfo(prepared.path).fileName().startsWith(u"vl_image_"));
    EXPECT_TRUE(prepared.path.startsWith(temp));
    const QImage out(prepared.path);
    // The longer side sets the scale: 4000 becomes 1920, and 3000 * 1920 / 4000 gives 1440.
    EXPECT_EQ(out.size(), QSize(1920, 1440));
    EXPECT_LT(prepared.size, QFileInfo(source).size());
}

TEST_F(ImagePreparationTest, LargerRecompressionIsDroppedAndTheSourceSent)
{
    // A tiny, already small JPEG: the re-encode at quality 76 is not smaller.
    const QString source = write(QImage(8, 8, QImage::Format_RGB32), dir.file(QStringLiteral("small.jpg")), "jpeg", 1);
    const PreparedMedia prepared = runTask(service.prepareImage(source, QStringLiteral("small.jpg")));
    EXPECT_EQ(prepared.path, source);
    EXPECT_FALSE(prepared.isTemporary);
    EXPECT_FALSE(prepared.reencoded);
    // Falling back to the source is not enough: the rejected encode must not stay behind in the
    // temp folder.
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
}

TEST_F(ImagePreparationTest, GifNamedJpgIsSentUnchangedAsGif)
{
    const QString source = dir.file(QStringLiteral("anim.jpg"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(animatedGif());
    file.close();
    // The content decides, not the name: the bytes are GIF, so the name sent is corrected to .gif
    // while the path still points at the untouched source.
    const PreparedMedia prepared = runTask(service.prepareImage(source, QStringLiteral("anim.jpg")));
    EXPECT_EQ(prepared.path, source);
    EXPECT_EQ(prepared.fileName, QStringLiteral("anim.gif"));
    EXPECT_FALSE(prepared.reencoded);
    // Removal asked for: an animation cannot be made clean.
    try {
        // The third argument asks for a copy without metadata. Sending the source instead would
        // break that request, so the service throws where the ordinary call above falls back.
        runTask(service.prepareImage(source, QStringLiteral("anim.jpg"), true));
        ADD_FAILURE() << "an animation has no clean copy";
    } catch (const MediaPreparationService::PhotoCopyError &error) {
        EXPECT_TRUE(error.animated);
    }
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(ImagePreparationTest, CleanCopyKeepsOnlyPixelsUprightAndPngForAlpha)
{
    // Orientation 6 (turn right) as the JPEG writer stores it.
    QImage wide = noise(400, 200);
    const QString source = dir.file(QStringLiteral("turned.jpg"));
    {
        // The inner scope destroys the writer, which closes the file before the service reads it.
        QImageWriter writer(source, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        writer.setText(QStringLiteral("Description"), QStringLiteral("GPS 55.75 37.61"));
        ASSERT_TRUE(writer.write(wide));
    }
    const PreparedMedia clean = runTask(service.prepareImage(source, QStringLiteral("turned.jpg"), true));
    EXPECT_TRUE(QFileInfo(clean.path).fileName().startsWith(u"vl_image_private_"));
    EXPECT_EQ(clean.fileName, QStringLiteral("turned.jpg"));
    QImageReader reader(clean.path);
    // With automatic turning off, the reader reports the stored pixels. A copy that kept the
    // source's 400x200 pixels plus an orientation tag would show 400x200 here and fail.
    reader.setAutoTransform(false);
    const QImage pixels = reader.read();
    EXPECT_EQ(pixels.size(), QSize(200, 400)) << "the turn is in the pixels, with no tag to apply";
    EXPECT_TRUE(pixels.textKeys().isEmpty());
    QFile out(clean.path);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Searching the raw bytes also catches a description left somewhere that textKeys does not
    // report.
    EXPECT_FALSE(out.readAll().contains("GPS 55.75"));

    // JPEG has no alpha channel, so a translucent picture has to stay PNG even when it is
    // rewritten.
    const QString alpha = write(noise(50, 50, true), dir.file(QStringLiteral("glass.png")), "png");
    const PreparedMedia transparent = runTask(service.prepareImage(alpha, QStringLiteral("glass.png"), true));
    EXPECT_TRUE(transparent.path.endsWith(u".png"));
    EXPECT_EQ(transparent.fileName, QStringLiteral("glass.png"));
}

TEST_F(ImagePreparationTest, UndecodablePhotoHasNoCleanCopyAndNoLeftovers)
{
    const QString source = dir.file(QStringLiteral("IMG_1.HEIC"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literal is split so that the "f" is not read as part of the hex escape, and the length
    // of 23 (4 + 19) keeps the leading zero bytes.
    file.write("\0\0\0\x18" "ftypheic not really", 23);
    file.close();
    try {
        runTask(service.prepareImage(source, QStringLiteral("IMG_1.HEIC"), true));
        ADD_FAILURE() << "an undecodable photo has no clean copy";
    } catch (const MediaPreparationService::PhotoCopyError &error) {
        // The flag lets a caller tell a photo that could not be decoded from an animation that was
        // refused.
        EXPECT_FALSE(error.animated);
    }
    EXPECT_TRUE(tempFiles().isEmpty());
    // Even without asking for a clean copy, a missing source throws, as there is no file to fall
    // back to.
    EXPECT_THROW(runTask(service.prepareImage(dir.file(QStringLiteral("gone.jpg")), QStringLiteral("gone.jpg"))),
                 std::runtime_error);
}

TEST(PickedFiles, ReadableFilesStayStreamsAreCopiedEmptyStreamsLeaveNothing)
{
    TempDir dir;
    // The caller that asks; it stays for the whole test.
    const auto caller = std::make_shared<bool>(true);
    const WaitGuard noted(caller);
    const QString cache = dir.file(QStringLiteral("pending_uploads"));
    const QString readable = dir.file(QStringLiteral("doc.pdf"));
    QFile file(readable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PDF");
    file.close();
    const auto direct = runTask(materializePickedFile(noted, {readable, QStringLiteral("doc.pdf"), 3}, cache, 1));
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->path, readable);
    // A file readable in place must not even cause the cache folder to be created.
    EXPECT_FALSE(QDir(cache).exists());

    // Builds a factory rather than a device: the bytes are captured by value, and each call hands
    // over a new, unopened buffer that the receiver owns.
    const auto stream = [](QByteArray bytes) {
        return [bytes] {
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(bytes);
            return std::unique_ptr<QIODevice>(std::move(buffer));
        };
    };
    const auto copied =
        runTask(materializePickedFile(noted, {{}, QStringLiteral("../отчёт.txt"), 0, stream("hello")}, cache, 42));
    ASSERT_TRUE(copied);
    // The slash and the five Cyrillic letters become six underscores. With the slash gone, the
    // dots that remain cannot lead out of the cache folder; 42 is the number passed in.
    EXPECT_EQ(copied->path, cache + QStringLiteral("/picked_42_..______.txt"));
    // The record declared a size of 0, so the 5 comes from the bytes actually copied.
    EXPECT_EQ(copied->size, 5);

    // An empty stream, and below it a record with neither path nor stream, give an empty result
    // rather than an exception.
    EXPECT_FALSE(runTask(materializePickedFile(noted, {{}, QStringLiteral("empty.txt"), 0, stream({})}, cache, 43)));
    EXPECT_FALSE(runTask(materializePickedFile(noted, {{}, QStringLiteral("nothing.txt"), 0}, cache, 44)));
    EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 1);

    // A cache copy of an empty video fails and leaves nothing.
    const QString empty = dir.file(QStringLiteral("clip.mp4"));
    // The temporary QFile creates a file of zero bytes and closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_THROW(runTask(copyPickedToUploadCache(noted, {empty, QStringLiteral("clip.mp4"), 0}, QStringLiteral("clip.mp4"),
                                                 cache, 45)),
                 std::runtime_error);
    EXPECT_EQ(QDir(cache).entryList(QDir::Files).size(), 1);
    // Unlike materializePickedFile, which returned this same readable file in place, this call
    // makes a copy in the cache.
    const PickedFileRecord copy =
        runTask(copyPickedToUploadCache(noted, {readable, QStringLiteral("doc.pdf"), 3}, QStringLiteral("doc.pdf"), cache, 46));
    EXPECT_EQ(copy.path, cache + QStringLiteral("/picked_46_doc.pdf"));
    EXPECT_EQ(copy.size, 3);
}

} // namespace
} // namespace velmina::testing
