/*
 * Serves decoded pictures from memory, else from a file on disk, else from the network. status()
 * answers at once and starts a load for a picture it does not hold; the load downloads if needed,
 * decodes on a worker, fills the memory cache and emits changed(), after which a view asks again.
 * Loaded and loading pictures are told apart by size and framing, failures by cacheKey alone, so
 * one failure stops new loads at every size until retry(). fetchOnce() passes all this by and
 * stores nothing.
 */
#include "services/media_image_cache.h"

#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QImageReader>
#include <cmath>
#include <limits>
#include <utility>

namespace velmina {

namespace {

// One picture has an entry per box and mode: key k at 320 by 200 gives "k@320x200", as a cover
// "k@320c200", with no height "k@320", and "+frames" follows when all frames are wanted.
QString memoryKeyOf(const MediaImageRequest &request)
{
    return request.cacheKey + QLatin1Char('@') + QString::number(request.decodeWidth) +
           (request.decodeHeight > 0 ? QLatin1Char(request.cover ? 'c' : 'x') + QString::number(request.decodeHeight)
                                     : QString()) +
           (request.allFrames ? QStringLiteral("+frames") : QString());
}

// An animation keeps at most this many frames.
constexpr int kMaxFrames = 200;

struct DecodedFile {
    QImage image;
    std::shared_ptr<const MediaImageFrames> animation;
};

struct DecodeBox {
    int width = 0;
    int height = 0; // 0: as tall as the width makes it
    bool cover = false;
};

// The size the picture is decoded at and the part of it kept (null: all),
// both as the picture is stored (before its EXIF turn). A cover cuts the
// middle of the picture scaled to cover the box; a sideways picture swaps
// the box, and the middle is the middle whichever way it is turned.
std::pair<QSize, QRect> decodeGeometry(QSize stored, bool sideways, DecodeBox box, qint64 maxBytes)
{
    // Worked out as the viewer sees the picture and turned back at the end. A 4000x3000 picture
    // covering 400x400 gets the factor 0.1333, is scaled to 533x400 and keeps the 400x400 starting
    // at x 66.
    const QSize shown = sideways ? stored.transposed() : stored;
    QSize scaled = shown;
    QSize kept = shown;
    if (box.height > 0 && box.cover) {
        // The larger ratio makes both sides reach the box; the cap at 1 keeps a small picture from
        // being enlarged.
        const double factor =
            std::min(1.0, std::max(double(box.width) / shown.width(), double(box.height) / shown.height()));
        scaled = QSize(std::max(1, int(std::lround(shown.width() * factor))),
                       std::max(1, int(std::lround(shown.height() * factor))));
        kept = scaled.boundedTo(QSize(box.width, box.height));
    } else {
        // With no height only the width binds: 4000x3000 at width 400 becomes 400x300.
        const QSize bound(box.width, box.height > 0 ? box.height : std::numeric_limits<int>::max());
        if (shown.width() > bound.width() || shown.height() > bound.height())
            scaled = shown.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        kept = scaled;
    }
    // Four bytes a pixel. The factor applies to both sides, hence the square root: a picture
    // needing four times the budget has each side halved.
    const double bytes = 4.0 * double(kept.width()) * double(kept.height());
    if (bytes > double(maxBytes)) {
        const double factor = std::sqrt(double(maxBytes) / bytes);
        const auto shrink = [factor](QSize s) {
            return QSize(std::max(1, int(s.width() * factor)), std::max(1, int(s.height() * factor)));
        };
        scaled = shrink(scaled);
        kept = shrink(kept).boundedTo(scaled);
    }
    QRect clip;
    if (kept != scaled)
        clip = QRect(QPoint((scaled.width() - kept.width()) / 2, (scaled.height() - kept.height()) / 2), kept);
    // Back to the stored axes, where a clip at (66, 0) becomes one at (0, 66) with its width and
    // height swapped.
    if (sideways)
        return {scaled.transposed(), clip.isNull() ? clip : QRect(clip.y(), clip.x(), clip.height(), clip.width())};
    return {scaled, clip};
}

// Upright (EXIF orientation applied), no larger than `box` and, all its
// frames together, no larger than `maxBytes`: a picture over the memory
// budget would be decoded again at every paint, never kept. Only a
// sticker's frames beyond the first are read.
DecodedFile decodePicture(QImageReader &reader, DecodeBox box, qint64 maxBytes, bool allFrames)
{
    reader.setAutoTransform(true);
    // A sticker's frames share the bound, so they are made smaller rather
    // than the animation cut short.
    const int count = allFrames && reader.supportsAnimation() ? std::min(reader.imageCount(), kMaxFrames) : 1;
    // Some formats report 0 or a negative count, so the divisor is held at 1 or more. A budget of
    // 8000000 bytes over 40 frames leaves 200000 each, about 223x223 pixels.
    const qint64 frameBytes = maxBytes / std::max(count, 1);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // An animation gets the width alone, so its frames are scaled whole and never cut to a
        // cover. Scale and clip must be set before read() to take effect.
        const auto [scaled, clip] = decodeGeometry(size, sideways, count > 1 ? DecodeBox{box.width} : box, frameBytes);
        if (scaled != size)
            reader.setScaledSize(scaled);
        if (!clip.isNull())
            reader.setScaledClipRect(clip);
    }
    DecodedFile out;
    out.image = reader.read();
    // Only a count of exactly 1 rules an animation out here; an unknown count goes on to the loop,
    // which finds out by reading.
    if (out.image.isNull() || !allFrames || !reader.supportsAnimation() || reader.imageCount() == 1)
        return out;
    auto frames = std::make_shared<MediaImageFrames>();
    QImage frame = out.image;
    qint64 bytes = 0;
    while (!frame.isNull() && static_cast<int>(frames->images.size()) < kMaxFrames &&
           bytes + frame.sizeInBytes() <= maxBytes) {
        // Browsers show a frame of no stated delay for a tenth of a second.
        const int delay = reader.nextImageDelay() > 10 ? reader.nextImageDelay() : 100;
        bytes += frame.sizeInBytes();
        frames->images.push_back(frame);
        frames->delaysMs.push_back(delay);
        frames->loopMs += delay;
        if (!reader.canRead())
            break;
        frame = reader.read();
    }
    // A single frame is no animation; the still image already holds it.
    if (frames->images.size() > 1)
        out.animation = std::move(frames);
    return out;
}

DecodedFile decodeFile(const QString &path, DecodeBox box, qint64 maxBytes, bool allFrames)
{
    QImageReader reader(path);
    return decodePicture(reader, box, maxBytes, allFrames);
}

DecodeBox boxOf(const MediaImageRequest &request)
{
    // A height of 0 goes round the clamp and keeps its meaning of following the width.
    return {std::clamp(request.decodeWidth, MediaImageCache::kMinDecodeWidth, MediaImageCache::kMaxDecodeWidth),
            request.decodeHeight > 0 ? std::clamp(request.decodeHeight, MediaImageCache::kMinDecodeWidth,
                                                  MediaImageCache::kMaxDecodeHeight)
                                     : 0,
            request.cover};
}

} // namespace

QImage MediaImageFrames::frameAt(qint64 ms) const
{
    if (images.empty())
        return {};
    if (loopMs <= 0)
        return images.front();
    // The second modulo brings times before zero into the loop: with a loop of 300 ms, -50 becomes
    // 250.
    qint64 at = ((ms % loopMs) + loopMs) % loopMs;
    // Takes off each frame's delay until the rest falls inside one: with delays of 100 and 200,
    // time 250 leaves 150 and shows the second frame.
    for (std::size_t i = 0; i < images.size(); ++i) {
        if (at < delaysMs[i])
            return images[i];
        at -= delaysMs[i];
    }
    return images.back();
}

qint64 MediaImageFrames::nextChangeAfter(qint64 ms) const
{
    // 0 tells the caller that the picture never changes.
    if (images.size() < 2 || loopMs <= 0)
        return 0;
    qint64 at = ((ms % loopMs) + loopMs) % loopMs;
    // The same walk as in frameAt(), giving the time left in the current frame: delays of 100 and
    // 200 at time 250 give 50.
    for (const int delay : delaysMs) {
        if (at < delay)
            return delay - at;
        at -= delay;
    }
    // Reached only when loopMs is more than the delays add up to; 1 and not 0, which would read as
    // a still picture.
    return 1;
}

// The memory cache counts in KiB, the unit load() uses for its costs. One picture may take a
// quarter of the budget: 64 MiB gives 65536 units and 16 MiB a picture.
MediaImageCache::MediaImageCache(HttpTransport &transport, QString folder, qint64 memoryBytes, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_folder(std::move(folder))
    , m_memory(static_cast<qsizetype>(memoryBytes / 1024))
    , m_pictureBytes(std::max<qint64>(memoryBytes / 4, 1024))
{
}

QString MediaImageCache::fileFor(const QString &cacheKey) const
{
    // Hashing gives a name of 64 hex digits whatever characters or length the key has, so it is
    // valid as a file name.
    const QByteArray digest = QCryptographicHash::hash(cacheKey.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest);
}

MediaImageStatus MediaImageCache::status(const MediaImageRequest &request)
{
    const QString key = memoryKeyOf(request);
    if (const Decoded *decoded = m_memory.object(key))
        return {MediaImageStatus::Phase::loaded, decoded->image, 0, -1, decoded->animation};
    if (auto it = m_loading.constFind(key); it != m_loading.constEnd())
        return *it;
    if (m_failed.contains(request.cacheKey))
        return {MediaImageStatus::Phase::failed, {}, 0, -1};
    // Entered before the load starts, since the load looks this entry up for its progress.
    // Repeated calls while painting find it and start no second load.
    m_loading.insert(key, {});
    ++m_loadsStarted;
    spawnDetached(load(request, key));
    return {};
}

void MediaImageCache::retry(const QString &cacheKey)
{
    // Clearing the mark loads nothing by itself: changed() makes the views ask again, and that
    // status() call starts the load.
    if (m_failed.remove(cacheKey))
        Q_EMIT changed();
}

QCoro::Task<QImage> MediaImageCache::fetchOnce(MediaImageRequest request)
{
    const DecodeBox box = boxOf(request);
    if (!request.localFile.isEmpty()) {
        // The limit is copied into the closure, so the worker does not reach back into the cache
        // object.
        auto decode = [path = request.localFile, box, limit = m_pictureBytes] {
            return decodeFile(path, box, limit, false).image;
        };
        co_return co_await runOnWorker<QImage>(std::move(decode));
    }
    HttpRequest http;
    http.url = request.url;
    http.headers = request.headers;
    http.rawBody = true;
    http.timeouts = {std::chrono::seconds(15), std::chrono::seconds(15), std::chrono::seconds(30)};
    const HttpResult result = co_await m_transport.send(http);
    if (!result.isResponse() || result.response().status != 200)
        co_return QImage();
    auto decode = [bytes = result.response().raw, box, limit = m_pictureBytes] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        return decodePicture(reader, box, limit, false).image;
    };
    co_return co_await runOnWorker<QImage>(std::move(decode));
}

QCoro::Task<> MediaImageCache::load(MediaImageRequest request, QString memoryKey)
{
    QPointer<MediaImageCache> self(this);
    const DecodeBox box = boxOf(request);
    QString path = request.localFile;
    bool fetched = false;
    if (path.isEmpty()) {
        // Requests with the same fileKey share one file on disk even when their cacheKeys differ.
        path = fileFor(request.fileKey.isEmpty() ? request.cacheKey : request.fileKey);
        if (!QFile::exists(path)) {
            QDir().mkpath(m_folder);
            HttpRequest http;
            http.url = request.url;
            http.headers = request.headers;
            // The final name appears only through the rename below, so the exists check above does
            // not take a download in progress for a finished file.
            http.bodyFile = path + QStringLiteral(".part");
            http.timeouts = {std::chrono::seconds(15), std::chrono::seconds(15), std::chrono::seconds(30)};
            // Progress can arrive after the cache is gone or the load has ended, so both are
            // checked before the entry is touched.
            http.onReceiveProgress = [self, memoryKey](qint64 received, qint64 total) {
                if (!self)
                    return;
                auto it = self->m_loading.find(memoryKey);
                if (it == self->m_loading.end())
                    return;
                it->received = received;
                it->total = total;
                Q_EMIT self->changed();
            };
            const HttpResult result = co_await m_transport.send(http);
            const bool ok = result.isResponse() && result.response().status == 200;
            // QFile::rename() does not overwrite: if the file is there already, the new download
            // is dropped and the present one decoded.
            if (!ok || !QFile::rename(http.bodyFile, path))
                QFile::remove(http.bodyFile);
            fetched = ok;
        }
    }
    DecodedFile decoded;
    // After a failed download there is no file, so the image stays null and the load ends as
    // failed below.
    if (QFile::exists(path)) {
        auto decode = [path, box, limit = m_pictureBytes, allFrames = request.allFrames] {
            return decodeFile(path, box, limit, allFrames);
        };
        decoded = co_await runOnWorker<DecodedFile>(std::move(decode));
    }
    const QImage &image = decoded.image;
    // The cache may have been destroyed while the worker was decoding, and the steps below use its
    // members.
    if (!self)
        co_return;
    // Only a file downloaded by this load is deleted; a local file or one cached earlier stays.
    if (image.isNull() && fetched)
        QFile::remove(path); // not a picture: fetched again on a retry
    // Taken out before changed() is emitted, so a view asking again gets the result and not the
    // old loading state.
    m_loading.remove(memoryKey);
    if (image.isNull()) {
        m_failed.insert(request.cacheKey);
    } else {
        // An animation costs its still image plus all its frames, so the first frame counts twice.
        qsizetype bytes = image.sizeInBytes();
        if (decoded.animation)
            for (const QImage &frame : decoded.animation->images)
                bytes += frame.sizeInBytes();
        // Decoded within the limit it always fits; should it not, it fails
        // rather than being decoded again at every paint.
        if (!m_memory.insert(memoryKey, new Decoded{image, decoded.animation}, std::max<qsizetype>(1, bytes / 1024)))
            m_failed.insert(request.cacheKey);
    }
    Q_EMIT changed();
}

} // namespace velmina
