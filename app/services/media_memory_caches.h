#pragma once

// Three caches in memory that keep media work from being repeated while the
// app runs; none writes to disk. Each joins concurrent requests per key: one
// extraction, load or file check is in flight per key and every waiter gets
// its result; the in-flight record is removed only by the run that made it.
// - `MediaThumbnailCache`: poster frames of videos, extracted once on the
//   passive work queue however many views ask.
// - `AccountMediaCache`: bytes of account-bound media for a short while,
//   dropped when the account or its rights change.
// - `LocalMediaSourceCache`: which local media files still exist, so views
//   choose between the local file and the server copy without touching the
//   disk at every build.

#include "services/passive_media_work.h"
#include "utils/clock.h"
#include "utils/shared_task.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// Request headers in the order they are sent.
using MediaRequestHeaders = std::vector<std::pair<QString, QString>>;

struct MediaThumbnailRequest {
    QString source; // a file of this device, or an https media URL
    bool local = false;
    int maxWidth = 720;
    int quality = 82;
    QString tokenHash; // SHA-256 (hex) of the access token, of "" without one
    MediaRequestHeaders headers;

    // Token hash, source (a remote one without its upload signature, so the
    // re-signed URLs of one upload share it), local flag, width and quality;
    // the headers are not part of it.
    QString cacheKey() const;
    static QString hashToken(const QString &accessToken);
};

struct MediaThumbnail {
    QByteArray bytes;
    int width = 0;
    int height = 0;
    std::optional<qint64> durationMs; // none when the grab reported none
};

class MediaThumbnailCache {
public:
    static constexpr int kMaxEntries = 64;
    static constexpr qint64 kMaxBytes = 8'388'608;
    using Extractor = std::function<QCoro::Task<std::optional<MediaThumbnail>>(MediaThumbnailRequest)>;

    MediaThumbnailCache(PassiveMediaWorkQueue &queue, Extractor extract);

    // None at once when `isWanted` already says no; a cached thumbnail at
    // once (it becomes the most recent); else the extraction of the key,
    // shared with every other asker. The queue drops the job once none of
    // its askers wants it any more.
    QCoro::Task<std::optional<MediaThumbnail>> load(MediaThumbnailRequest request, std::function<bool()> isWanted);
    int length() const { return static_cast<int>(m_entries.size()); }
    qint64 totalBytes() const { return m_bytes; }
    bool contains(const QString &key) const { return m_index.contains(key); }

private:
    using Result = std::optional<MediaThumbnail>;
    struct Flight {
        std::optional<SharedTask<Result>> task;
        std::vector<std::function<bool()>> wanted;
    };
    QCoro::Task<Result> extractAndStore(MediaThumbnailRequest request, QString key,
                                        std::shared_ptr<Flight> flight);
    QCoro::Task<Result> awaitFlight(std::shared_ptr<Flight> flight);
    void store(const QString &key, const MediaThumbnail &thumbnail);

    PassiveMediaWorkQueue &m_queue;
    Extractor m_extract;
    std::list<std::pair<QString, MediaThumbnail>> m_entries; // least recent first
    QHash<QString, std::list<std::pair<QString, MediaThumbnail>>::iterator> m_index;
    qint64 m_bytes = 0;
    QHash<QString, std::shared_ptr<Flight>> m_flights;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class AccountMediaCache {
public:
    static constexpr int kMaxEntries = 64;
    static constexpr qint64 kMaxBytes = 25'165'824;
    static constexpr Duration kReuseFor = std::chrono::seconds(120);
    using Loader = std::function<QCoro::Task<QByteArray>()>;

    explicit AccountMediaCache(const Clock &clock) : m_clock(clock) {}

    // The bytes stored under `key` no more than 120 s ago, else the load in
    // flight, else a new load. A load that ends after the account or its
    // rights changed fails with "Аккаунт или права доступа изменились" and
    // stores nothing.
    QCoro::Task<QByteArray> load(QString key, Loader loader);
    // The signed-in account changed (or its rights did): everything goes.
    void setScope(const QString &scope);
    void clear();
    int length() const { return static_cast<int>(m_entries.size()); }
    qint64 totalBytes() const { return m_bytes; }

private:
    struct Entry {
        QByteArray bytes;
        Duration storedAt;
    };
    QCoro::Task<QByteArray> run(QString key, Loader loader, std::uint64_t generation);
    QCoro::Task<QByteArray> awaitLoad(QString key, SharedTask<QByteArray> task);

    const Clock &m_clock;
    std::list<std::pair<QString, Entry>> m_entries; // oldest first
    qint64 m_bytes = 0;
    QHash<QString, SharedTask<QByteArray>> m_loads;
    QString m_scope;
    std::uint64_t m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class LocalMediaSourceCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 2048;
    static constexpr int kBatch = 16;
    using Probe = std::function<QCoro::Task<bool>(QString path)>;

    // `probe` answers whether a file exists at the path; by default a worker
    // asks the file system.
    explicit LocalMediaSourceCache(Probe probe = {}, QObject *parent = nullptr);
    ~LocalMediaSourceCache() override;

    // Whether the file exists: a check in flight for the path is shared,
    // whatever `refresh` says; without `refresh` a known answer is given.
    QCoro::Task<bool> check(QString path, bool refresh = false);
    // The remembered answer for the trimmed path, without checking.
    bool isAvailable(const QString &path) const;
    // Checks the distinct non-empty paths in groups of 16, each group
    // awaited before the next.
    QCoro::Task<> refresh(QStringList paths, bool refresh = false);
    // The path when a file exists there now (always checked anew); none for
    // an empty path, without touching the disk.
    QCoro::Task<std::optional<QString>> existingPath(QString path);
    // No more checks, answers or notifications; everything known goes.
    void dispose();
    int length() const { return static_cast<int>(m_entries.size()); }
    bool knows(const QString &path) const { return m_index.contains(path.trimmed()); }

Q_SIGNALS:
    // An answer differs from the one known before (a first answer counts).
    void changed();

private:
    QCoro::Task<bool> runCheck(QString path);
    QCoro::Task<bool> awaitCheck(QString path, SharedTask<bool> task);

    Probe m_probe;
    std::list<std::pair<QString, bool>> m_entries; // oldest first
    QHash<QString, std::list<std::pair<QString, bool>>::iterator> m_index;
    QHash<QString, SharedTask<bool>> m_checks;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
