/*
 * Serves thumbnails, account-bound bytes and file-existence answers from stored entries or from a
 * run already in flight for the key, and starts a new run otherwise. The run itself stores the
 * result, while the askers only await its shared task. Entries sit in lists whose front is evicted
 * first; the thumbnail and path caches also index their list nodes by key, so both structures must
 * change together. Code that resumes after a wait locks a weak pointer to `m_alive` before it
 * touches members again, because the cache may have been destroyed meanwhile.
 */
#include "services/media_memory_caches.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFileInfo>
#include <stdexcept>

namespace velmina {

// ---- thumbnails

QString MediaThumbnailRequest::hashToken(const QString &accessToken)
{
    // An empty token is hashed like any other, so the key part has 64 hex digits either way and
    // the token itself never enters a key.
    return QString::fromLatin1(QCryptographicHash::hash(accessToken.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString MediaThumbnailRequest::cacheKey() const
{
    // A local path is taken as it stands. With the default sizes, a local file gives
    // `<tokenHash>|<path>|1|720|82`.
    const QString shown = local ? source : stripUploadSignature(source);
    return tokenHash + QLatin1Char('|') + shown + QLatin1Char('|') + (local ? QLatin1Char('1') : QLatin1Char('0')) +
           QLatin1Char('|') + QString::number(maxWidth) + QLatin1Char('|') + QString::number(quality);
}

MediaThumbnailCache::MediaThumbnailCache(PassiveMediaWorkQueue &queue, Extractor extract)
    : m_queue(queue)
    , m_extract(std::move(extract))
{
}

QCoro::Task<std::optional<MediaThumbnail>> MediaThumbnailCache::load(MediaThumbnailRequest request,
                                                                     std::function<bool()> isWanted)
{
    // This comes before the lookup, so an asker that has lost interest gets none even for a cached
    // thumbnail. An empty `isWanted` counts as wanted.
    if (isWanted && !isWanted())
        co_return std::nullopt;
    const QString key = request.cacheKey();
    if (const auto hit = m_index.find(key); hit != m_index.end()) {
        // Splicing moves the node without invalidating its iterator, so `m_index` needs no update.
        m_entries.splice(m_entries.end(), m_entries, hit.value());
        co_return copyOf(m_entries.back().second);
    }
    std::shared_ptr<Flight> flight = m_flights.value(key);
    if (flight) {
        flight->wanted.push_back(isWanted ? std::move(isWanted) : [] { return true; });
    } else {
        flight = std::make_shared<Flight>();
        flight->wanted.push_back(isWanted ? std::move(isWanted) : [] { return true; });
        // The flight is recorded before its task is created: a QCoro task runs at once up to its
        // first suspension, and a run that finished there could not remove a record inserted
        // afterwards.
        m_flights.insert(key, flight);
        flight->task.emplace(extractAndStore(std::move(request), key, flight));
    }
    auto waiting = awaitFlight(flight);
    co_return co_await std::move(waiting);
}

QCoro::Task<MediaThumbnailCache::Result> MediaThumbnailCache::awaitFlight(std::shared_ptr<Flight> flight)
{
    const SharedTask<Result> task = *flight->task;
    auto waiting = task.result();
    co_return co_await std::move(waiting);
}

QCoro::Task<MediaThumbnailCache::Result> MediaThumbnailCache::extractAndStore(MediaThumbnailRequest request, QString key,
                                                                             std::shared_ptr<Flight> flight)
{
    const std::weak_ptr<bool> alive = m_alive;
    // Held weakly, so the test does not prolong the flight; once the flight is gone the job counts
    // as unwanted.
    const std::weak_ptr<Flight> weakFlight = flight;
    // The job is wanted while any of its askers wants it.
    auto stillWanted = [weakFlight] {
        const auto known = weakFlight.lock();
        return known && std::any_of(known->wanted.begin(), known->wanted.end(), [](const auto &test) { return test(); });
    };
    Extractor extract = m_extract;
    auto job = [extract, request]() -> QCoro::Task<Result> {
        try {
            auto grab = extract(request);
            co_return co_await std::move(grab);
        } catch (...) {
            co_return std::nullopt; // a failed extraction is no thumbnail
        }
    };
    // The flight holds this coroutine's task, so a strong reference kept here would tie the two
    // together in a cycle.
    flight.reset(); // only the map and the askers keep it
    Result result;
    try {
        auto queued = m_queue.run<Result>(job, stillWanted);
        std::optional<Result> ran = co_await std::move(queued);
        if (ran)
            result = std::move(*ran);
    } catch (...) {
    }
    if (!alive.lock())
        co_return std::nullopt;
    if (const auto recorded = m_flights.value(key); recorded && recorded == weakFlight.lock())
        m_flights.remove(key);
    // Failures, dropped jobs and empty pictures are not remembered, so the next `load` of the key
    // extracts again.
    if (!result || result->bytes.isEmpty())
        co_return std::nullopt;
    // A thumbnail above 8 MiB still reaches its askers, but storing it would evict every other
    // entry and then itself.
    if (result->bytes.size() <= kMaxBytes)
        store(key, *result);
    co_return result;
}

void MediaThumbnailCache::store(const QString &key, const MediaThumbnail &thumbnail)
{
    // An entry being replaced gives back its bytes first, or `m_bytes` would count the key twice.
    if (const auto old = m_index.find(key); old != m_index.end()) {
        m_bytes -= old.value()->second.bytes.size();
        m_entries.erase(old.value());
        m_index.erase(old);
    }
    m_entries.emplace_back(key, thumbnail);
    m_index.insert(key, std::prev(m_entries.end()));
    m_bytes += thumbnail.bytes.size();
    // Trims after inserting, so the newest entry goes last: a 65th thumbnail pushes out the one at
    // the front.
    while (!m_entries.empty() && (static_cast<int>(m_entries.size()) > kMaxEntries || m_bytes > kMaxBytes)) {
        m_bytes -= m_entries.front().second.bytes.size();
        m_index.remove(m_entries.front().first);
        m_entries.pop_front();
    }
}

// ---- account media

QCoro::Task<QByteArray> AccountMediaCache::load(QString key, Loader loader)
{
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
    if (entry != m_entries.end()) {
        // A hit changes the eviction order but not `storedAt`, so use does not extend the life of
        // the bytes: stored at 0 s and read at 100 s, they are loaded anew at 121 s.
        if (m_clock.monotonic() - entry->second.storedAt <= kReuseFor) {
            m_entries.splice(m_entries.end(), m_entries, entry);
            co_return copyOf(m_entries.back().second.bytes);
        }
        m_bytes -= entry->second.bytes.size();
        m_entries.erase(entry);
    }
    if (const auto flight = m_loads.find(key); flight != m_loads.end()) {
        auto waiting = awaitLoad(key, flight.value());
        co_return co_await std::move(waiting);
    }
    // The generation is passed by value at the start, so `run` can tell whether `clear` was called
    // while it waited.
    const SharedTask<QByteArray> task(run(key, std::move(loader), m_generation));
    m_loads.insert(key, task);
    auto waiting = awaitLoad(key, task);
    co_return co_await std::move(waiting);
}

QCoro::Task<QByteArray> AccountMediaCache::awaitLoad(QString key, SharedTask<QByteArray> task)
{
    const std::weak_ptr<bool> alive = m_alive;
    QByteArray bytes;
    try {
        auto waiting = task.result();
        bytes = co_await std::move(waiting);
    } catch (...) {
        // A failed load leaves the map too, so the next request tries again. `sameRun` spares a
        // newer load that was recorded under the key after a `clear`.
        if (alive.lock())
            if (const auto recorded = m_loads.find(key); recorded != m_loads.end() && recorded->sameRun(task))
                m_loads.erase(recorded);
        throw;
    }
    if (alive.lock())
        if (const auto recorded = m_loads.find(key); recorded != m_loads.end() && recorded->sameRun(task))
            m_loads.erase(recorded);
    co_return bytes;
}

QCoro::Task<QByteArray> AccountMediaCache::run(QString key, Loader loader, std::uint64_t generation)
{
    const std::weak_ptr<bool> alive = m_alive;
    auto loading = loader();
    QByteArray bytes = co_await std::move(loading);
    // The lifetime test must come first, since `m_generation` is a member. The exception reaches
    // all waiters of this load through the shared task.
    if (!alive.lock() || generation != m_generation)
        throw std::runtime_error(l10n::tr(QStringLiteral("Аккаунт или права доступа изменились")).toStdString());
    if (bytes.size() > kMaxBytes)
        co_return bytes;
    // Makes room before inserting, hence `>=`: with 64 entries one goes, and the new one brings
    // the count back to 64.
    while (!m_entries.empty() &&
           (m_bytes + bytes.size() > kMaxBytes || static_cast<int>(m_entries.size()) >= kMaxEntries)) {
        m_bytes -= m_entries.front().second.bytes.size();
        m_entries.pop_front();
    }
    m_entries.emplace_back(key, Entry{bytes, m_clock.monotonic()});
    m_bytes += bytes.size();
    co_return bytes;
}

void AccountMediaCache::setScope(const QString &scope)
{
    // Setting the same scope again keeps the cache and the loads in flight.
    if (scope == m_scope)
        return;
    m_scope = scope;
    clear();
}

void AccountMediaCache::clear()
{
    // Loads in flight are not stopped; the new generation makes them fail when they end. Emptying
    // `m_loads` lets a request made from now on start its own load instead of joining one of
    // those.
    ++m_generation;
    m_entries.clear();
    m_bytes = 0;
    m_loads.clear();
}

// ---- local files

LocalMediaSourceCache::LocalMediaSourceCache(Probe probe, QObject *parent)
    : QObject(parent)
    , m_probe(std::move(probe))
{
    // `isFile` is false for a directory, so a path that names one counts as missing.
    if (!m_probe)
        m_probe = [](QString path) { return runOnWorker<bool>([path] { return QFileInfo(path).isFile(); }); };
}

LocalMediaSourceCache::~LocalMediaSourceCache() { *m_alive = false; }

bool LocalMediaSourceCache::isAvailable(const QString &path) const
{
    // False means either known to be missing or not checked yet; `knows` tells the two apart.
    const auto known = m_index.find(path.trimmed());
    return known != m_index.end() && known.value()->second;
}

QCoro::Task<bool> LocalMediaSourceCache::check(QString path, bool refresh)
{
    if (m_disposed)
        co_return false;
    // The flight is looked up before the stored answer, so a caller without `refresh` also waits
    // for a newer answer under way.
    if (const auto flight = m_checks.find(path); flight != m_checks.end()) {
        auto waiting = awaitCheck(path, flight.value());
        co_return co_await std::move(waiting);
    }
    if (!refresh)
        if (const auto known = m_index.find(path); known != m_index.end())
            co_return known.value()->second;
    const SharedTask<bool> task(runCheck(path));
    m_checks.insert(path, task);
    auto waiting = awaitCheck(path, task);
    co_return co_await std::move(waiting);
}

QCoro::Task<bool> LocalMediaSourceCache::awaitCheck(QString path, SharedTask<bool> task)
{
    const std::weak_ptr<bool> alive = m_alive;
    auto waiting = task.result();
    const bool exists = co_await std::move(waiting);
    if (alive.lock())
        if (const auto recorded = m_checks.find(path); recorded != m_checks.end() && recorded->sameRun(task))
            m_checks.erase(recorded);
    co_return exists;
}

QCoro::Task<bool> LocalMediaSourceCache::runCheck(QString path)
{
    const std::weak_ptr<bool> alive = m_alive;
    bool exists = false;
    try {
        auto probing = m_probe(path);
        exists = co_await std::move(probing);
    } catch (...) {
        exists = false; // a probe that fails counts as a missing file
    }
    // After `dispose` the waiters still get the probe's answer, but nothing is stored or
    // signalled.
    if (!alive.lock() || m_disposed)
        co_return exists;
    std::optional<bool> before;
    if (const auto known = m_index.find(path); known != m_index.end()) {
        before = known.value()->second;
        m_entries.erase(known.value());
        m_index.erase(known);
    }
    // A checked path moves to the end, while reading an answer moves nothing, so the path checked
    // longest ago is evicted first.
    m_entries.emplace_back(path, exists);
    m_index.insert(path, std::prev(m_entries.end()));
    while (static_cast<int>(m_entries.size()) > kMaxEntries) {
        m_index.remove(m_entries.front().first);
        m_entries.pop_front();
    }
    // An empty `before` differs from both true and false, so a first answer signals as well. The
    // answer is stored by now, so a slot that calls `isAvailable` sees it.
    if (before != exists)
        Q_EMIT changed();
    co_return exists;
}

QCoro::Task<> LocalMediaSourceCache::refresh(QStringList paths, bool refresh)
{
    QStringList distinct;
    for (const QString &raw : paths) {
        const QString path = raw.trimmed();
        if (!path.isEmpty() && !distinct.contains(path))
            distinct.append(path);
    }
    const std::weak_ptr<bool> alive = m_alive;
    std::vector<QCoro::Task<>> batch;
    const auto checked = [](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); };
    for (const QString &path : distinct) {
        // Tested for each path, since the cache may be destroyed or disposed while a group is
        // awaited.
        if (!alive.lock() || m_disposed)
            break;
        batch.push_back(checked(check(path, refresh)));
        // Checks start as they are created, so a group runs together: 40 paths make groups of 16,
        // 16 and 8.
        if (static_cast<int>(batch.size()) == kBatch) {
            auto all = whenAll(std::exchange(batch, {}));
            co_await std::move(all);
        }
    }
    if (!batch.empty()) {
        auto all = whenAll(std::move(batch));
        co_await std::move(all);
    }
}

QCoro::Task<std::optional<QString>> LocalMediaSourceCache::existingPath(QString path)
{
    if (path.isEmpty())
        co_return std::nullopt;
    auto checking = check(path, true);
    const bool exists = co_await std::move(checking);
    co_return exists ? std::optional<QString>(path) : std::nullopt;
}

void LocalMediaSourceCache::dispose()
{
    // The flag is never reset, so disposal is final.
    m_disposed = true;
    m_entries.clear();
    m_index.clear();
    disconnect(this, &LocalMediaSourceCache::changed, nullptr, nullptr);
}

} // namespace velmina
