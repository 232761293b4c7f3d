#pragma once

// The app never decodes a video itself to show a still: it asks the host
// for one frame ("frame" on "velmina/video", answered on a thread of the
// host's own). At most two grabs are at the host at once, the others wait
// in arrival order; a grab is given up after 15 s on the state's clock, and
// a host that has no frame grabber (Windows today) gives none. On top sit
// the posters of video stickers, the small posters of pinned messages and
// the frames of the trimming view.

#include "services/media_memory_caches.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/shared_task.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

namespace channel {
class MethodChannel;
}

struct VideoPosterFrame {
    QByteArray bytes; // encoded (JPEG, or PNG when asked), never empty
    int width = 0;
    int height = 0;
    qint64 durationMs = 0; // 0: the host gave none
};

struct VideoPosterOptions {
    MediaRequestHeaders headers{};
    int maxHeight = 0;
    bool png = false;
    int quality = 75;
    qint64 timeMs = 0;
};

class VideoPoster {
public:
    static constexpr int kMaxInFlight = 2;
    static constexpr Duration kTimeLimit = std::chrono::seconds(15);
    static constexpr int kStickerPosterEntries = 32;

    using Options = VideoPosterOptions;

    // `channel`: the app's end of "velmina/video"; none: every grab gives none.
    VideoPoster(Clock &clock, channel::MethodChannel *channel);
    ~VideoPoster();

    // One frame of a local file or an https media URL; none on a time-out,
    // an error answer, a host without the method or an answer without bytes.
    QCoro::Task<std::optional<VideoPosterFrame>> capture(int maxWidth, QString source, Options options = {});

    // A video sticker's poster: a 256 px PNG at 500 ms, else at 0 ms (a clip
    // shorter than half a second); kept among the last 32 under `key`.
    QCoro::Task<std::optional<QByteArray>> loadVideoStickerPoster(QString key, QString file);
    // What a video sticker shows: the poster kept under `key` (now the most
    // recent), else the capture already running for it, else a new one.
    QCoro::Task<std::optional<QByteArray>> videoStickerPoster(QString key, QString file);
    // A pinned message's poster, 160 px at quality 70. `source` is a file
    // of this device ("file" URIs are turned into paths) or a resolved URL.
    QCoro::Task<std::optional<QByteArray>> videoPosterThumbnail(QString source, bool local);
    // The trimming view's frame; throws std::runtime_error "No frame at
    // <time> ms" when there is none.
    QCoro::Task<QByteArray> trimmerFrame(QString source, int maxWidth, int maxHeight, qint64 timeMs, int quality);
    // The thumbnail job of the thumbnail cache.
    QCoro::Task<std::optional<MediaThumbnail>> extractThumbnail(MediaThumbnailRequest request);

    int inFlight() const { return m_inFlight; }
    int waiting() const { return static_cast<int>(m_waiting.size()); }
    std::optional<QByteArray> stickerPosterOf(const QString &key) const;

    // "Name: value\r\n" for each header in order.
    static QString headerLines(const MediaRequestHeaders &headers);

private:
    QCoro::Task<> admit();
    void leave();

    Clock &m_clock;
    channel::MethodChannel *m_channel;
    int m_inFlight = 0;
    std::deque<std::shared_ptr<Completion<>>> m_waiting;
    std::list<std::pair<QString, QByteArray>> m_stickerPosters; // oldest first
    std::map<QString, SharedTask<std::optional<QByteArray>>> m_stickerCaptures;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
