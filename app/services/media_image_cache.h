#pragma once

// The pictures of messages and avatars: fetched once into the cache folder
// under the SHA-256 of their cache key, decoded off the UI loop at the width
// they are shown at, and kept in memory by recent use. Views ask at every
// paint and draw their placeholder until the picture has arrived; the cache
// says `changed()` when one arrives, fails or makes progress.

#include "api/http_transport.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <memory>
#include <vector>

namespace velmina {

struct MediaImageRequest {
    // An https URL to fetch, or a file of this device to read (one of the
    // two; the caller has checked either against its rules).
    QUrl url;
    QString localFile;
    // The picture's key: its failures and retries, at every width.
    QString cacheKey;
    // The key of the bytes fetched, when the address asks the server for a
    // copy of its own (a resized one); empty: `cacheKey`.
    QString fileKey;
    HttpHeaders headers;
    int decodeWidth = 480; // device pixels; never decoded wider than the picture
    // With a height, the box the picture is shown in (`decodeWidth` wide):
    // decoded no larger than it, fitted in it or, for a cover, at the size
    // that covers it and cut to its middle, so a very tall photo in a tile
    // keeps only what the tile shows. None: as tall as the width makes it.
    int decodeHeight = 0;
    bool cover = false;
    // Every frame of an animated picture (a sticker); any other picture is
    // its first frame.
    bool allFrames = false;
};

// The frames of an animated picture (a GIF or WebP sticker) with how long
// each stays; the first is the still image.
struct MediaImageFrames {
    std::vector<QImage> images;
    std::vector<int> delaysMs;
    qint64 loopMs = 0;
    // The frame shown `ms` into the endless loop.
    QImage frameAt(qint64 ms) const;
    // How long after `ms` the frame changes.
    qint64 nextChangeAfter(qint64 ms) const;
};

struct MediaImageStatus {
    enum class Phase { loading, loaded, failed };
    Phase phase = Phase::loading;
    QImage image;
    qint64 received = 0;
    qint64 total = -1; // -1: not announced
    std::shared_ptr<const MediaImageFrames> animation; // only for a picture of several frames
};

class MediaImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinDecodeWidth = 64;
    static constexpr int kMaxDecodeWidth = 1440;
    static constexpr int kMaxDecodeHeight = 4 * kMaxDecodeWidth;

    // `folder`: where fetched files are kept (made on first use). One
    // picture, all its frames, is decoded within a quarter of `memoryBytes`.
    MediaImageCache(HttpTransport &transport, QString folder, qint64 memoryBytes = 96ll << 20,
                    QObject *parent = nullptr);

    // What is known of the picture; a picture neither in memory, nor being
    // loaded, nor failed starts loading.
    MediaImageStatus status(const MediaImageRequest &request);
    // Forgets a failure of the key, so the next `status` loads it again; a
    // copy on disk is read again rather than fetched.
    void retry(const QString &cacheKey);

    // The picture fetched and decoded for one look, kept in no cache and no
    // file (a view-once photo); null when it could not be had.
    QCoro::Task<QImage> fetchOnce(MediaImageRequest request);

    // The file a fetched picture is kept in.
    QString fileFor(const QString &cacheKey) const;
    int loadsStarted() const { return m_loadsStarted; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(MediaImageRequest request, QString memoryKey);

    HttpTransport &m_transport;
    QString m_folder;
    struct Decoded {
        QImage image;
        std::shared_ptr<const MediaImageFrames> animation;
    };
    QCache<QString, Decoded> m_memory; // cost: kilobytes
    QHash<QString, MediaImageStatus> m_loading;
    QSet<QString> m_failed; // cache keys whose last load failed, at any width
    qint64 m_pictureBytes;  // the most one picture's frames may take decoded
    int m_loadsStarted = 0;
};

} // namespace velmina
