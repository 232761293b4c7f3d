#pragma once

// Video preparation before an upload: a round video note over 3 MiB or a
// regular video over 8 MiB is re-encoded to H.264/AAC MP4 on a worker
// thread, one preparation at a time across the app; anything else, and a
// video the encoder cannot read, passes through unchanged.

#include "utils/async_mutex.h"

#include <QtCore/QString>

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

private:
    QString m_tempDir;
    AsyncMutex m_turn;
};

} // namespace velmina
