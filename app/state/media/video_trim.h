#pragma once

// Cutting a range out of a picked video before it is sent: whether a range
// needs a cut at all, how long a cut may take, the cut file's name, and
// the cut itself (FFmpeg, the streams copied as they are, on a worker).
// Cut files go into the app's temporary folder ("velmina_video_edits"),
// each under a name created there exclusively; a cut that runs past its
// limit is stopped and its late output deleted.

#include "state/wait_guard.h"
#include "utils/clock.h"

#include <QtCore/QString>
#include <atomic>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

namespace channel {
class BinaryMessenger;
}

// A cut of at most 650 ms at either end sends the video as it is.
bool videoNeedsTrim(std::optional<qint64> durationMs, double endMs, double startMs);
// Four times the video, but 60 to 180 s (60 s when its length is unknown).
Duration videoExportLimit(std::optional<qint64> durationMs);
// "edited_" + the name's stem made safe + "_" + the time + ".mp4".
QString editedVideoName(const QString &path, qint64 nowMs);

class VideoTrimmer {
public:
    static constexpr const char *kFolder = "velmina_video_edits";

    // `host`: the Windows build cuts over the host's trimming channel (it
    // has no FFmpeg); without one there, nothing is cut.
    VideoTrimmer(QString tempDir, Clock &clock, channel::BinaryMessenger *host = nullptr);
    ~VideoTrimmer();
    // The cut's path; none when it failed, ran past `limit` or nothing in
    // this build can cut.
    QCoro::Task<std::optional<QString>> save(QString source, QString name, qint64 startMs, qint64 endMs,
                                             Duration limit);
    // The blocking cut: true when `target` holds the MP4; false leaves it
    // empty. `stop` ends it early.
    static bool cutToMp4(const QString &source, const QString &target, qint64 startMs, qint64 endMs,
                         const std::atomic_bool *stop = nullptr);

private:
    QString m_tempDir;
    Clock &m_clock;
    channel::BinaryMessenger *m_host = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
