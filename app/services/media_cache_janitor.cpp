/*
 * Deletes cached files that are too old, then the oldest of the rest until the caches fit their
 * size limit. The limits are read once from the preferences; a run copies them, the folders and
 * the paths in use into one request, and the worker decides from that request and the disk alone.
 * Changing a limit and calling ensureRunning() lead to the same shared task, so a call made during
 * a sweep waits for that sweep. Each delete passes the age, in-use and location checks first.
 */
#include "services/media_cache_janitor.h"

#include "config/preferences.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace velmina {

namespace {

const QString kKeepDaysKey = QStringLiteral("media_cache_keep_days_v1");
const QString kMaxBytesKey = QStringLiteral("media_cache_max_bytes_v1");
const QString kLastRunKey = QStringLiteral("media_cache_last_run_v1");
const QString kDeduplicatedKey = QStringLiteral("media_cache_deduplicated_v1");

// The one message the worker gets: plain values only.
struct SweepRequest {
    QStringList directories;
    qint64 nowMs = 0;
    qint64 maxAgeMs = 0;
    qint64 maxBytes = 0;
    // run() leaves this at its default, so a file changed within the last hour stays even when the
    // caches are over their limit.
    qint64 minAgeMs = MediaCacheJanitor::kProtectWindowMs;
    // Absolute paths, the form listCacheFiles() gives, because the lookup compares whole strings.
    QSet<QString> keep;
};

struct SweepEntry {
    CacheFile file;
    // Set once the delete succeeded, so the size pass does not pick the file again.
    bool gone = false;
};

qint64 sweepFolders(const SweepRequest &request)
{
    std::vector<SweepEntry> entries;
    qint64 total = 0;
    for (const QString &folder : request.directories) {
        if (!QFileInfo(folder).isDir())
            continue;
        for (CacheFile &file : listCacheFiles(folder)) {
            // Counted before any check: files that may not be deleted still use up the size limit.
            total += file.size;
            entries.push_back({std::move(file)});
        }
    }
    qint64 freed = 0;
    const auto removable = [&](const SweepEntry &entry) {
        return !entry.gone && request.nowMs - entry.file.modifiedMs >= request.minAgeMs &&
               !request.keep.contains(entry.file.path) && cacheDeleteAllowed(entry.file.path, request.directories);
    };
    const auto remove = [&](SweepEntry &entry) {
        // A file that cannot be deleted stays in the total, so the size pass makes up for it with
        // the next candidate.
        if (!QFile::remove(entry.file.path))
            return;
        entry.gone = true;
        freed += entry.file.size;
        total -= entry.file.size;
    };
    // A limit of 0 switches its pass off. The age pass goes first, so the size pass starts from
    // the total it left behind.
    if (request.maxAgeMs > 0)
        for (SweepEntry &entry : entries)
            if (request.nowMs - entry.file.modifiedMs > request.maxAgeMs && removable(entry))
                remove(entry);
    if (request.maxBytes > 0 && total > request.maxBytes) {
        // Going down to 85 percent leaves room for new files before the limit is reached again: a
        // limit of 1073741824 bytes gives a target of 912680550.
        const qint64 target = static_cast<qint64>(static_cast<long double>(request.maxBytes) * 0.85L);
        // Pointers into `entries`, valid because nothing is added to that vector after the
        // listing.
        std::vector<SweepEntry *> candidates;
        for (SweepEntry &entry : entries)
            if (removable(entry) && QFileInfo::exists(entry.file.path))
                candidates.push_back(&entry);
        std::stable_sort(candidates.begin(), candidates.end(), [](const SweepEntry *a, const SweepEntry *b) {
            return a->file.modifiedMs < b->file.modifiedMs;
        });
        for (SweepEntry *entry : candidates) {
            if (total <= target)
                break;
            remove(*entry);
        }
    }
    return freed;
}

QCoro::Task<> sweepInBackground(MediaCacheJanitor *janitor)
{
    auto sweeping = janitor->ensureRunning();
    co_await std::move(sweeping);
}

template <std::size_t N, typename T>
bool oneOf(const std::array<T, N> &choices, T value)
{
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

} // namespace

std::vector<CacheFile> listCacheFiles(const QString &folder)
{
    std::vector<CacheFile> files;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || info.isJunction() || !info.isFile())
            continue;
        files.push_back({info.absoluteFilePath(), info.size(),
                         info.lastModified().toMSecsSinceEpoch()});
    }
    return files;
}

bool cacheDeleteAllowed(const QString &path, const QStringList &roots)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !info.isFile())
        return false;
    // The parent folder is resolved, so a file reached through a linked folder is judged by where
    // it really lies. A folder that cannot be resolved gives an empty path and refuses the delete.
    const QString real = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const QString &root : roots) {
        const QString base = QFileInfo(root).canonicalFilePath();
        if (base.isEmpty())
            continue;
        const Qt::CaseSensitivity cs =
#ifdef Q_OS_WIN
            Qt::CaseInsensitive;
#else
            Qt::CaseSensitive;
#endif
        // The added slash keeps out neighbours that share a prefix: with the root /data/cache, a
        // file in /data/cache2 is refused.
        if (real.compare(base, cs) == 0 || real.startsWith(base + u'/', cs))
            return true;
    }
    return false;
}

MediaCacheJanitor::MediaCacheJanitor(const AppPaths &paths, Preferences *preferences, Clock &clock, InUse inUse,
                                     QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_inUse(std::move(inUse))
{
}

MediaCacheJanitor::~MediaCacheJanitor() = default;

QString MediaCacheJanitor::offlineMediaDir() const
{
    // Without a data folder the result stays empty; joining the name to an empty folder would
    // point into the working directory.
    return m_paths.dataDir().isEmpty() ? QString() : QDir(m_paths.dataDir()).filePath(QStringLiteral("offline_media"));
}

QStringList MediaCacheJanitor::cacheRoots() const
{
    QStringList roots{m_paths.tempDir()};
    if (const QString offline = offlineMediaDir(); !offline.isEmpty())
        roots << offline;
    if (const QString pictures = m_paths.pictureCacheDir(); !pictures.isEmpty())
        roots << pictures;
    return roots;
}

void MediaCacheJanitor::loadSettings()
{
    if (m_loaded)
        return;
    // Set before the preferences are looked at, so without them the defaults stand and later calls
    // return at once.
    m_loaded = true;
    if (!m_preferences)
        return;
    // The last comparison catches numbers that only look like a choice once cut to an int:
    // 4294967303 would become 7.
    if (const std::optional<qint64> days = m_preferences->getInt(kKeepDaysKey);
        days && oneOf(kKeepDayChoices, static_cast<int>(*days)) && *days == static_cast<int>(*days))
        m_keepDays = static_cast<int>(*days);
    if (const std::optional<qint64> bytes = m_preferences->getInt(kMaxBytesKey); bytes && oneOf(kByteChoices, *bytes))
        m_maxBytes = *bytes;
}

void MediaCacheJanitor::setKeepDays(int days)
{
    // Loading first means the new value is compared with the stored one, and a later load cannot
    // overwrite it.
    loadSettings();
    if (!oneOf(kKeepDayChoices, days) || days == m_keepDays)
        return;
    m_keepDays = days;
    Q_EMIT changed();
    if (m_preferences)
        m_preferences->setInt(kKeepDaysKey, days);
    spawnDetached(sweepInBackground(this));
}

void MediaCacheJanitor::setMaxBytes(qint64 bytes)
{
    loadSettings();
    if (!oneOf(kByteChoices, bytes) || bytes == m_maxBytes)
        return;
    m_maxBytes = bytes;
    Q_EMIT changed();
    if (m_preferences)
        m_preferences->setInt(kMaxBytesKey, bytes);
    spawnDetached(sweepInBackground(this));
}

QCoro::Task<qint64> MediaCacheJanitor::ensureRunning()
{
    // A finished task is replaced by a new run; one still going is shared, and all its callers get
    // the same byte count.
    if (!m_running || m_running->isDone()) {
        ++m_runs;
        m_running.emplace(run());
    }
    auto waiting = m_running->result();
    co_return co_await std::move(waiting);
}

QCoro::Task<QSet<QString>> MediaCacheJanitor::pathsInUse() const
{
    QSet<QString> paths;
    if (m_inUse) {
        auto asking = m_inUse();
        for (const QString &path : co_await std::move(asking))
            paths.insert(QFileInfo(path).absoluteFilePath());
    }
    co_return paths;
}

QCoro::Task<qint64> MediaCacheJanitor::run()
{
    loadSettings();
    try {
        if (m_preferences && m_preferences->getBool(kDeduplicatedKey) != true)
            // The fetched pictures have one folder only (a root of the
            // sweep below): the one-time clean-up has no second copy to
            // empty.
            m_preferences->setBool(kDeduplicatedKey, true);
        const qint64 now = m_clock.nowMillis();
        // Noted even when both limits are off and the run ends on the next check.
        if (m_preferences)
            m_preferences->setInt(kLastRunKey, now);
        if (m_keepDays == 0 && m_maxBytes == 0)
            co_return 0;
        SweepRequest request{.directories = cacheRoots(),
                             .nowMs = now,
                             .maxAgeMs = static_cast<qint64>(m_keepDays) * kDayMs,
                             .maxBytes = m_maxBytes};
        // Asked before any work is handed over: if this throws, the catch below ends the run with
        // nothing deleted.
        auto asking = pathsInUse();
        request.keep = co_await std::move(asking);
        // The request moves into the closure, so the worker reads its own copy and no member of
        // the janitor.
        auto work = [request = std::move(request)] { return sweepFolders(request); };
        auto sweeping = runOnWorker<qint64>(std::move(work));
        co_return co_await std::move(sweeping);
    } catch (...) {
        co_return 0;
    }
}

} // namespace velmina
