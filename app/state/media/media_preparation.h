#pragma once

// Preparation before an upload. Videos: a round video note over 3 MiB or a
// regular video over 8 MiB is re-encoded to H.264/AAC MP4 on a worker
// thread, one preparation at a time across the app; anything else, and a
// video the encoder cannot read, passes through unchanged. Photos
// (media_image_preparation.cpp): the extension follows the content, then
// either a clean copy holding the pixels alone, or a smaller JPEG when
// recompression pays off, or the file as it is. Decoding and encoding
// always run on a worker.

#include "state/media/media_names.h"
#include "utils/async_mutex.h"

#include <QtCore/QString>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

struct PreparedMedia {
    QString path;
    QString fileName;
    qint64 size = 0;
    bool isTemporary = false; // a copy of ours, deleted after use
    bool reencoded = false;
};

class MediaPreparationService {
public:
    static constexpr qint64 kVideoNoteLimit = 3 * 1024 * 1024;
    static constexpr qint64 kVideoLimit = 8 * 1024 * 1024;

    // Temporary files go into `tempDir` (the app's own).
    explicit MediaPreparationService(QString tempDir) : m_tempDir(std::move(tempDir)) {}

    QCoro::Task<PreparedMedia> prepare(QString path, QString fileName, bool isVideoNote);
    // Deletes the prepared file when it is a temporary copy.
    void deletePendingTempFile(const PreparedMedia &prepared) const;

    // The re-encode itself (blocking; the service runs it on a worker):
    // true when `target` holds the MP4 (the longer side at most 1280 px,
    // 640 for a video note).
    static bool transcodeToMp4(const QString &source, const QString &target, bool isVideoNote);

    // ---- photos (media_image_preparation.cpp)
    static constexpr int kPrivateCopyQuality = 84;
    static constexpr int kPrivateCopyQualityKept = 90;
    // The clean copy could not be made; `animated`: the photo has more than
    // one frame (a still image could not be read at all otherwise).
    struct PhotoCopyError : std::runtime_error {
        PhotoCopyError(const char *what, bool isAnimated) : std::runtime_error(what), animated(isAnimated) {}
        bool animated;
    };
    // Fails when the file's size cannot be read, or (PhotoCopyError) when
    // `stripMetadata` asked for a clean copy that could not be made.
    QCoro::Task<PreparedMedia> prepareImage(QString path, QString fileName, bool stripMetadata = false);
    // The clean copy: decoded, turned upright, scaled, re-encoded from the
    // pixels alone (no EXIF, no text chunks) as PNG or JPEG.
    QCoro::Task<PreparedMedia> makePrivatePhotoCopy(QString path, QString correctedName);
    // Blocking (the service runs them on a worker). The recompression gives
    // the target when it wrote a JPEG there; none for an unreadable image or
    // an animation, leaving no file.
    static std::optional<QString> runImageCompression(const QString &source, const QString &target,
                                                      ImagePreparationPolicy policy);
    // Writes `basePath` + ".png" or ".jpg"; the extension written. Throws
    // PhotoCopyError.
    static QString writePrivatePhotoCopy(const QString &source, const QString &basePath, const QString &name,
                                         int maxSide, int quality);
    const QString &tempDir() const { return m_tempDir; }

private:
    QString m_tempDir;
    AsyncMutex m_turn;
};

} // namespace velmina
