#pragma once

// Preparation before an upload, one at a time across the app in the order
// of the calls (a failed one never blocks the next). Videos: a round video
// note over 3 MiB is re-encoded at 540 lines and 24 frames per second, any
// other video over 8 MiB at 720 lines and 30; the encode is used only when
// it came out smaller, else the source goes as it is, and an encode that
// runs past 120 s is stopped. Photos (media_image_preparation.cpp): the
// extension follows the content, then either a clean copy holding the
// pixels alone, or a smaller JPEG when recompression pays off, or the file
// as it is. Decoding and encoding always run on a worker.

#include "state/media/media_names.h"
#include "storage/local_chat_options.h"
#include "utils/async_mutex.h"
#include "utils/clock.h"

#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class VideoPreparationProfile { passthrough, hd720, note540 };
// "VideoPreparationProfile." and the value's name.
QString videoPreparationProfileText(VideoPreparationProfile profile);

// What an encode of a profile aims at: the shorter side at most `lines`
// and at most `fps` frames per second (a smaller or slower source is kept
// as it is, never blown up).
struct VideoEncodeTarget {
    int lines = 720;
    int fps = 30;
    // The part of the source kept, in its own time: from the first frame at
    // or after `startMs` to before `endMs` (none: to its end).
    qint64 startMs = 0;
    std::optional<qint64> endMs{};
    static VideoEncodeTarget of(VideoPreparationProfile profile);
};

// The encoder behind the preparation. One compression at a time (the
// preparation never asks for a second while one runs).
class VideoCompressor {
public:
    virtual ~VideoCompressor() = default;
    // The path of the compressed file; none when none could be made.
    virtual QCoro::Task<std::optional<QString>> compress(QString path, VideoPreparationProfile profile) = 0;
    // Stops the compression in hand: its `compress` answers none soon after.
    virtual void cancel() = 0;
};

namespace channel {
class BinaryMessenger;
}

// The FFmpeg encoder (H.264/AAC in MP4) on a worker, writing into
// `workDir`. The Windows build has no FFmpeg: there the host encodes over
// its compression channel (`host`), and without a host the videos go as
// they are.
std::unique_ptr<VideoCompressor> createVideoCompressor(QString workDir, channel::BinaryMessenger *host = nullptr);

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
    static constexpr Duration kCompressionLimit = std::chrono::seconds(120);
    static constexpr Duration kCancelLimit = std::chrono::seconds(5);

    // Temporary files go into `tempDir` (the app's own). `clock` bounds the
    // encode (none: the system's); `compressor` defaults to the FFmpeg one.
    explicit MediaPreparationService(QString tempDir, Clock *clock = nullptr);
    MediaPreparationService(QString tempDir, Clock *clock, std::unique_ptr<VideoCompressor> compressor);
    ~MediaPreparationService();

    // Fails only when the file's size cannot be read (it does not exist);
    // every later failure sends the source under its video name.
    QCoro::Task<PreparedMedia> prepare(QString path, QString fileName, bool isVideoNote);
    static VideoPreparationProfile profileFor(qint64 size, bool isVideoNote);
    // Deletes the prepared file when it is a temporary copy (needs no
    // service: a run whose screen went still cleans up after itself).
    static void deletePendingTempFile(const PreparedMedia &prepared);
    // Deletes `output` quietly unless it is the source or lies outside the
    // app's temporary folder.
    void deleteFileUnlessSame(const std::optional<QString> &output, const QString &source) const;

    // The re-encode itself (blocking; the compressor runs it on a worker):
    // true when `target` holds the MP4. `stop`, when set, ends it early
    // (false, no file).
    static bool transcodeToMp4(const QString &source, const QString &target, VideoEncodeTarget aim,
                               const std::atomic_bool *stop = nullptr);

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
    // `removal`: the kinds of photo data the clean copy leaves out (all
    // four when absent).
    QCoro::Task<PreparedMedia> prepareImage(QString path, QString fileName, bool stripMetadata = false,
                                            std::optional<QList<PhotoData>> removal = std::nullopt);
    // The clean copy: decoded, turned upright, scaled, re-encoded from the
    // pixels alone (no text chunks) as PNG or JPEG, with only the EXIF of
    // the kinds not in `removal` (none at all when all four are).
    QCoro::Task<PreparedMedia> makePrivatePhotoCopy(QString path, QString correctedName, std::optional<QList<PhotoData>> removal = std::nullopt);
    // Blocking (the service runs them on a worker). The recompression gives
    // the target when it wrote a JPEG there; none for an unreadable image or
    // an animation, leaving no file.
    static std::optional<QString> runImageCompression(const QString &source, const QString &target,
                                                      ImagePreparationPolicy policy);
    // Writes `basePath` + ".png" or ".jpg" (a new file, never over one);
    // the extension written. Throws PhotoCopyError ("Unreadable photo",
    // "Unsupported still photo") or, for a file error, std::runtime_error;
    // a failed write leaves no file.
    static QString writePrivatePhotoCopy(const QString &source, const QString &basePath, const QString &name,
                                         int maxSide, int quality, const std::optional<QList<PhotoData>> &removal = std::nullopt);
    const QString &tempDir() const { return m_tempDir; }

private:
    QCoro::Task<PreparedMedia> prepareVideo(QString path, QString fileName, bool isVideoNote);
    QCoro::Task<std::optional<QString>> compressBounded(QString path, VideoPreparationProfile profile);
    QString nextTargetPath();

    QString m_tempDir;
    std::unique_ptr<Clock> m_ownClock;
    Clock *m_clock;
    std::unique_ptr<VideoCompressor> m_compressor;
    std::int64_t m_lastStamp = 0;
    AsyncMutex m_turn;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
