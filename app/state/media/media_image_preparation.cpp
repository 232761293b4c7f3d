// Photo preparation before sending: the name's extension from the content,
// then a clean copy, a smaller JPEG or the file as it is. Files are written
// only into the app's own temporary folder, each under a new name (never
// over an existing file).

#include "state/media/media_preparation.h"
#include "state/media/photo_privacy.h"
#include "state/wait_guard.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <chrono>
#include <cstring>

namespace velmina {

namespace {

// Decimal microseconds since the Unix epoch, used to tell temporary names apart. The stamp alone
// is no guarantee of uniqueness: if two names still collide, the NewOnly open in the writers fails
// instead of overwriting.
QString stampMicros()
{
    using namespace std::chrono;
    return QString::number(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// The first frame, upright; none when it cannot be read. `frames` gets the
// number of frames the reader sees.
std::optional<QImage> decodeUpright(const QString &source, int &frames)
{
    // The format comes from the bytes, so a PNG named .jpg still decodes. The frame count is asked
    // for before read(); the caller tests only for more than 1, so a reader that gives 0 or -1 for
    // a format without animation still counts as a still picture.
    QImageReader reader(source);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // the stored orientation goes into the pixels
    frames = reader.imageCount();
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QImage fitted(const QImage &image, int maxSide)
{
    // Never enlarges. The longer side becomes maxSide and the other follows in proportion: with
    // maxSide 2000, 4000x3000 becomes 2000x1500 and 3000x4000 becomes 1500x2000.
    if (std::max(image.width(), image.height()) <= maxSide)
        return image;
    return image.width() >= image.height() ? image.scaledToWidth(maxSide, Qt::FastTransformation)
                                           : image.scaledToHeight(maxSide, Qt::FastTransformation);
}

// A new image holding the pixels and nothing else of the source.
QImage pixelsOnly(const QImage &image)
{
    // Conversion alone would keep text entries, resolution and colour profile attached to the
    // image, so its result is only a source of rows. Both formats use 32 bits per pixel, and the
    // two images share size and format, which makes the row lengths in the memcpy below equal.
    const QImage converted =
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage fresh(converted.size(), converted.format());
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(fresh.scanLine(y), converted.constScanLine(y), size_t(converted.bytesPerLine()));
    return fresh;
}

// Writes into a file that did not exist before; a partly written file is
// removed.
bool writeNew(const QString &target, const QImage &image, const char *format, int quality)
{
    QFile file(target);
    // NewOnly makes the open fail when the target exists. This early return removes nothing, so a
    // file that was already there survives.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    // The flush belongs to the success test because buffered data may fail to reach the disk, for
    // example when it is full, after the writer has reported success.
    const bool written = writer.write(image) && file.flush();
    file.close();
    if (!written)
        file.remove();
    return written;
}

} // namespace

// Runs on the worker. An empty result covers an unreadable source, an animation and a failed write
// alike; prepareImage then falls back to the original file.
std::optional<QString> MediaPreparationService::runImageCompression(const QString &source, const QString &target,
                                                                    ImagePreparationPolicy policy)
{
    int frames = 0;
    const std::optional<QImage> image = decodeUpright(source, frames);
    // More than one frame means an animation, and a JPEG would keep only its first picture.
    if (!image || frames > 1)
        return std::nullopt;
    if (!writeNew(target, fitted(*image, policy.maxSide), "jpeg", policy.quality))
        return std::nullopt;
    return target;
}

// Runs on the worker and returns just the extension, since PNG or JPEG is decided only after
// decoding; the caller joins it to the same basePath. Unlike runImageCompression it throws on each
// failure, so a photo that could not be cleaned is not replaced by its original.
QString MediaPreparationService::writePrivatePhotoCopy(const QString &source, const QString &basePath,
                                                       const QString &name, int maxSide, int quality,
                                                       const std::optional<QList<PhotoData>> &removal)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw std::runtime_error("photo unreadable");
    // The whole file is held in memory because the same bytes serve three steps: decoding, the
    // check for a JPEG cut short, and reading the EXIF data that may be put back.
    const QByteArray bytes = input.readAll();
    input.close();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true); // the stored orientation goes into the pixels
    if (!reader.canRead())
        throw PhotoCopyError("Unsupported still photo", false);
    // The flag in PhotoCopyError is true for this case alone, so a catcher can tell an animation
    // from a photo that cannot be read or written.
    if (reader.imageCount() > 1)
        throw PhotoCopyError("Unsupported still photo", true);
    const bool jpegSource = reader.format() == "jpeg";
    QImage image = reader.read();
    // Qt fills a JPEG cut short with grey and reports success; a copy of
    // half a photo is no copy of it.
    if (image.isNull() || (jpegSource && !photo_privacy::jpegLooksWhole(bytes)))
        throw PhotoCopyError("Unreadable photo", false);
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.width() > image.height() ? image.scaledToWidth(maxSide, Qt::SmoothTransformation)
                                               : image.scaledToHeight(maxSide, Qt::SmoothTransformation);
    const QImage clean = pixelsOnly(image);
    // JPEG has no transparency, so an image with an alpha channel becomes PNG whatever its name
    // says. An opaque one stays PNG only if its name ends in .png: an opaque "a.webp" becomes jpg,
    // a transparent one png.
    const bool png = clean.hasAlphaChannel() || name.toLower().endsWith(u".png");
    const QString extension = png ? QStringLiteral("png") : QStringLiteral("jpg");

    QByteArray encoded;
    {
        // The buffer writes straight into `encoded`. The inner block ends writer and buffer before
        // `encoded` is reassigned below.
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, png ? "png" : "jpeg");
        // -1 leaves the PNG writer at its default; the quality number applies to JPEG only.
        writer.setQuality(png ? -1 : quality);
        if (!writer.write(clean))
            throw PhotoCopyError("Photo copy not written", false);
    }
    // No list given means that all kinds are removed. With fewer than four entries something may
    // stay, so the remaining metadata is taken from the original bytes, as the encoded copy holds
    // only pixels, and inserted in the form its container needs.
    const QList<PhotoData> removed = removal.value_or(photo_privacy::allKinds());
    if (removed.size() < 4) {
        const QByteArray payload =
            photo_privacy::exifPayload(photo_privacy::copyPhotoMetadata(photo_privacy::readJpegExif(bytes), removed));
        encoded = png ? photo_privacy::pngWithExif(encoded, payload) : photo_privacy::jpegWithExif(encoded, payload);
    }
    QFile target(basePath + QLatin1Char('.') + extension);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("photo copy not created");
    // A short write counts as failure, and the partial file is deleted before the throw so that no
    // broken copy stays in the folder.
    const bool written = target.write(encoded) == encoded.size() && target.flush();
    target.close();
    if (!written) {
        target.remove();
        throw std::runtime_error("photo copy not written");
    }
    return extension;
}

QCoro::Task<PreparedMedia> MediaPreparationService::makePrivatePhotoCopy(QString path, QString correctedName,
                                                                         std::optional<QList<PhotoData>> removal)
{
    QDir().mkpath(m_tempDir);
    const QString stem = safeFileStem(correctedName, QStringLiteral("photo"));
    const QString basePath = m_tempDir + QStringLiteral("/vl_image_private_") + stampMicros() + QLatin1Char('_') + stem;
    // Names ending in .gif, .webp, .heic or .heif are not shrunk: a limit of 1 << 30 lies above
    // real image sides, so the scaling step is skipped. The pixels are still encoded anew, with
    // the other quality value.
    const bool recompress = ImagePreparationPolicy::forPath(correctedName).recompress;
    const int maxSide = recompress ? ImagePreparationPolicy::kMaxSide : (1 << 30);
    const int quality = recompress ? kPrivateCopyQuality : kPrivateCopyQualityKept;
    // Captures copies and not `this`, so the work can finish on the worker even after the service
    // has been destroyed.
    auto work = [path, basePath, correctedName, maxSide, quality, removal] {
        return writePrivatePhotoCopy(path, basePath, correctedName, maxSide, quality, removal);
    };
    const WaitGuard noted(m_alive);
    auto runOnWorkerTask = runOnWorker<QString>(std::move(work));
    QString extension;
    try {
        extension = co_await noted.waitFor(std::move(runOnWorkerTask));
    } catch (const StaleAnswer &) {
        // The service went while the copy was written: nobody deletes it later.
        QFile::remove(basePath + QStringLiteral(".png"));
        // The extension never arrived, so both possible names are tried; removing a file that does
        // not exist merely returns false.
        QFile::remove(basePath + QStringLiteral(".jpg"));
        throw;
    }
    const QString written = basePath + QLatin1Char('.') + extension;
    // The first flag is true when the path is a newly written file and false when it is the source
    // itself; the second is true only for the recompressed JPEG from prepareImage.
    co_return PreparedMedia{written, stem + QLatin1Char('.') + extension, QFileInfo(written).size(), true, false};
}

QCoro::Task<PreparedMedia> MediaPreparationService::prepareImage(QString path, QString fileName, bool stripMetadata,
                                                                 std::optional<QList<PhotoData>> removal)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw std::runtime_error("photo size unreadable");
    const qint64 size = info.size();
    QString name = fileName;
    // The first 32 bytes cover the signatures that correctImageExtension compares. If the file
    // cannot be opened, the given name stays.
    if (QFile file(path); file.open(QIODevice::ReadOnly))
        name = correctImageExtension(file.read(32), fileName);
    const WaitGuard noted(m_alive);
    // With stripMetadata set there is no way back to `plain`: an error from the copy reaches the
    // caller, and the original with its metadata is not returned.
    if (stripMetadata) {
        auto copying = makePrivatePhotoCopy(path, name, removal);
        co_return co_await noted.waitFor(std::move(copying));
    }

    // The answer whenever compression is not wanted, fails or gains nothing: the source path and
    // size with the corrected name.
    const PreparedMedia plain{path, name, size, false, false};
    const ImagePreparationPolicy policy = ImagePreparationPolicy::forPath(name);
    if (!policy.recompress || size == 0)
        co_return plain;
    QDir().mkpath(m_tempDir);
    const QString stem = safeFileStem(name, QStringLiteral("photo"));
    const QString target = m_tempDir + QStringLiteral("/vl_image_") + stampMicros() + QLatin1Char('_') + stem +
                           QStringLiteral(".jpg");
    auto work = [path, target, policy] { return runImageCompression(path, target, policy); };
    auto runOnWorkerTask = runOnWorker<std::optional<QString>>(std::move(work));
    std::optional<QString> output;
    try {
        output = co_await noted.waitFor(std::move(runOnWorkerTask));
    } catch (const StaleAnswer &) {
        // Deletion is allowed only for a path other than the source, so the user's own photo
        // cannot be removed here.
        if (target != path)
            QFile::remove(target); // the service went: nobody deletes it later
        throw;
    }
    // Accepts the JPEG only if it is strictly smaller than the source. Otherwise the temporary
    // file is deleted and the original is sent.
    const auto smaller = smallerOutputFile(output, path, size);
    if (!smaller) {
        if (target != path)
            QFile::remove(target);
        co_return plain;
    }
    const bool copied = smaller->first != path;
    co_return PreparedMedia{smaller->first, stem + QStringLiteral(".jpg"), smaller->second, copied, copied};
}

} // namespace velmina
