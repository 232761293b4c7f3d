/*
 * Turns the address in a message into a player that has already reported the length of its video.
 * loadP2pVideo repeats tryOnce, which first resolves the address to a local path and then hands a
 * new player to openVideoWithin, where the player's signals race a timer. Only a server address
 * gets a second open within the same try, after a download. A file written for a "data:" URL
 * travels in the result beside its player, so whoever takes the result also takes over deleting
 * that file.
 */
#include "ui/bubbles/p2p_video.h"

#include "utils/completion.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace velmina {

namespace {

// The limit for the first open of any address. A server video that fails it may use kCachedOpen as
// well, so one try can wait 8 + 18 = 26 seconds on players, plus the time of the fetch.
constexpr auto kFirstOpen = std::chrono::seconds(8);
constexpr auto kCachedOpen = std::chrono::seconds(18);
constexpr auto kBetweenAttempts = std::chrono::milliseconds(700);

// The payload of a "data:" URL in a new file of the temp folder; none
// without a comma or when nothing could be written (then no file is left).
std::optional<QString> writeDataUrl(const QString &url, const QString &tempDir, qint64 nowMs)
{
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // Whatever stands before the comma is ignored: the rest is decoded as Base64 even if the
    // header does not name that encoding.
    const QByteArray bytes = QByteArray::fromBase64(url.mid(comma + 1).toLatin1());
    if (bytes.isEmpty())
        return std::nullopt;
    QDir().mkpath(tempDir);
    const QString stem = tempDir + QStringLiteral("/p2p_video_") + QString::number(nowMs);
    // NewOnly refuses an existing name, so two calls in the same millisecond get "..._5.mp4" and
    // "..._5_1.mp4" instead of sharing a file. A folder that can't be written fails all 100 names
    // and ends in none.
    for (int n = 0; n < 100; ++n) {
        const QString path = stem + (n ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".mp4");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        const bool written = file.write(bytes) == bytes.size();
        file.close();
        if (written)
            return path;
        QFile::remove(path);
        return std::nullopt;
    }
    return std::nullopt;
}

// One try; a failure releases what it opened and deletes its file.
QCoro::Task<std::optional<P2pVideoResult>> tryOnce(P2pVideoSources sources, QString url)
{
    P2pVideoResult result;
    QString local;
    bool remote = false;
    if (url.startsWith(QLatin1String("data:"))) {
        result.tempPath = writeDataUrl(url, sources.tempDir, sources.clock.nowMillis());
        if (!result.tempPath)
            co_return std::nullopt;
        local = *result.tempPath;
    } else if (url.startsWith(QLatin1String("file://"))) {
        const QUrl parsed(url);
        const QString path = parsed.isValid() && parsed.scheme() == u"file" ? parsed.toLocalFile() : QString();
        // Only this app's own copies: a message never opens any other file.
        if (path.isEmpty() || !QFileInfo(path).isFile() || !sources.isOwnFile || !sources.isOwnFile(path))
            co_return std::nullopt;
        local = path;
    } else {
        // The first look asks the cache without a download. A miss leaves `local` empty, which
        // skips the first open and goes straight to the fetch below.
        remote = true;
        if (sources.cacheFile) {
            auto cached = sources.cacheFile(url, false);
            local = (co_await std::move(cached)).value_or(QString());
        }
    }
    if (!local.isEmpty()) {
        result.player = sources.makePlayer();
        auto opening = openVideoWithin(sources.clock, *result.player, local, kFirstOpen);
        if (co_await std::move(opening))
            co_return std::move(result);
        // The failed player is destroyed before its file is deleted or the address is fetched
        // again.
        result.player.reset();
    }
    if (!remote || !sources.cacheFile) {
        deleteP2pTempFile(result.tempPath);
        co_return std::nullopt;
    }
    // The second chance of a server video: the whole file in the cache,
    // opened with more time.
    auto fetching = sources.cacheFile(url, true);
    const std::optional<QString> cached = co_await std::move(fetching);
    if (!cached)
        co_return std::nullopt;
    result.player = sources.makePlayer();
    auto opening = openVideoWithin(sources.clock, *result.player, *cached, kCachedOpen);
    if (co_await std::move(opening))
        co_return std::move(result);
    co_return std::nullopt;
}

} // namespace

void deleteP2pTempFile(const std::optional<QString> &path)
{
    if (path && !path->isEmpty())
        QFile::remove(*path);
}

// The clock and the player are held by reference across the wait, so both must outlive the task;
// tryOnce keeps the player in its own frame for that.
QCoro::Task<bool> openVideoWithin(Clock &clock, VideoPlayer &player, QString path, Duration limit)
{
    // Shared by both slots and the timer, so it stays valid for whichever of them fires late.
    auto ready = std::make_shared<Completion<bool>>(CompletionResume::NextTurn);
    const QMetaObject::Connection opened =
        QObject::connect(&player, &VideoPlayer::durationChanged, [ready](qint64) { ready->complete(true); });
    const QMetaObject::Connection failed =
        QObject::connect(&player, &VideoPlayer::failed, [ready](const QString &) { ready->complete(false); });
    const Timer timeout = clock.singleShot(limit, [ready] { ready->complete(false); });
    // Set only after the slots and the timer are in place, so a player that reports at once is not
    // missed.
    player.setSource(path);
    auto waiting = ready->wait();
    const bool ok = co_await std::move(waiting);
    // The player lives on with the caller, and later length changes must no longer reach this
    // completion.
    QObject::disconnect(opened);
    QObject::disconnect(failed);
    co_return ok;
}

QCoro::Task<std::optional<P2pVideoResult>> loadP2pVideo(P2pVideoSources sources, QString url, int attempts,
                                                        bool muted)
{
    // The platform's player makes no sound of its own, so a muted open is
    // the same open.
    Q_UNUSED(muted);
    // Zero or a negative count still gives one try. Three attempts pause twice, 1.4 seconds in
    // all.
    const int tries = std::max(1, attempts);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            auto pausing = sources.clock.sleep(kBetweenAttempts);
            co_await std::move(pausing);
        }
        auto trying = tryOnce(sources, url);
        std::optional<P2pVideoResult> result = co_await std::move(trying);
        if (result)
            co_return result;
    }
    co_return std::nullopt;
}

} // namespace velmina
