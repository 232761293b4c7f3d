/*
 * Cuts a video to a chosen range in a temporary file and decides whether a cut is needed, how long
 * it may take and what the result is called. save() first claims a free name by creating an empty
 * file, then starts the cut and waits for it under a time limit. The cut is a shared task, so
 * after a timeout a detached follow-up can wait for the same cut and remove its file. The
 * trimmer's alive flag guards the waits, and an atomic flag tells a worker's cut to stop.
 */
#include "state/media/video_trim.h"

#include "state/media/host_video_media.h"

#include "utils/async.h"
#include "utils/shared_task.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <algorithm>

namespace velmina {

namespace {

constexpr qint64 kUntrimmedSlackMs = 650;

// The answer goes into a shared bool because the bounded wait reports only how it ended, and this
// task may still hold the bool after save() has returned.
QCoro::Task<> observeCut(WaitGuard noted, SharedTask<bool> cut, std::shared_ptr<bool> into)
{
    auto waiting = cut.result();
    *into = co_await noted.waitFor(std::move(waiting));
}

// A cut given up on: whatever it writes after is not wanted.
QCoro::Task<> deleteLateCut(WaitGuard noted, SharedTask<bool> cut, QString target)
{
    try {
        auto waiting = cut.result();
        // The late file is removed below however the wait ends.
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(waiting));
    } catch (...) {
        // Late or failed, the half-written cut is ours to remove.
    }
    // Removal waits for the cut to end, since a cut still running could go on writing its output.
    QFile::remove(target);
}

QCoro::Task<bool> runCut(WaitGuard noted, QString source, QString target, qint64 startMs, qint64 endMs,
                         std::shared_ptr<std::atomic_bool> stop)
{
    // The closure shares ownership of `stop`, so the flag outlives save() for as long as the
    // worker reads it.
    auto work = [source, target, startMs, endMs, stop] {
        return VideoTrimmer::cutToMp4(source, target, startMs, endMs, stop.get());
    };
    auto running = runOnWorker<bool>(std::move(work));
    // Only the outcome goes back: save() judges it through its own guard.
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(running));
}

} // namespace

bool videoNeedsTrim(std::optional<qint64> durationMs, double endMs, double startMs)
{
    if (!durationMs || *durationMs <= 0 || endMs <= 0)
        return false;
    // Near-full ranges count as untrimmed. For 10000 ms, an end of 9400 with a start of 600 needs
    // no cut, while an end of 9300 or a start of 700 does.
    return !(endMs >= double(*durationMs - kUntrimmedSlackMs) && startMs <= double(kUntrimmedSlackMs));
}

Duration videoExportLimit(std::optional<qint64> durationMs)
{
    using namespace std::chrono;
    if (!durationMs || *durationMs <= 0)
        return seconds(60);
    // Four times the length, held between one and three minutes: 5 s gives 60, 30 s gives 120 and
    // 60 s gives 180.
    return std::clamp<Duration>(milliseconds(*durationMs * 4), seconds(60), seconds(180));
}

QString editedVideoName(const QString &path, qint64 nowMs)
{
    QString stem = QFileInfo(path).completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("video");
    stem = stem.toLower();
    // A pattern, not shown.
    static const QRegularExpression others(QStringLiteral("[^a-z0-9а-яё_-]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    // "My Clip (1).MOV" is "my clip (1)" by now, becomes "my_clip_1_" here and loses the last
    // underscore below. With 1700000000000 as the time the name is
    // "edited_my_clip_1_1700000000000.mp4". A stem of signs alone, like "!!!", ends up empty and
    // falls back to "video".
    stem.replace(others, QStringLiteral("_"));
    stem.replace(underscores, QStringLiteral("_"));
    while (stem.startsWith(QLatin1Char('_')))
        stem.remove(0, 1);
    while (stem.endsWith(QLatin1Char('_')))
        stem.chop(1);
    if (stem.isEmpty())
        stem = QStringLiteral("video");
    return QStringLiteral("edited_") + stem + QLatin1Char('_') + QString::number(nowMs) + QStringLiteral(".mp4");
}

VideoTrimmer::VideoTrimmer(QString tempDir, Clock &clock, channel::BinaryMessenger *host)
    : m_tempDir(std::move(tempDir))
    , m_clock(clock)
    , m_host(host)
{
}

// Guards made from this flag stop holding, so a save() still waiting gets StaleAnswer and clears
// its file.
VideoTrimmer::~VideoTrimmer() { *m_alive = false; }

QCoro::Task<std::optional<QString>> VideoTrimmer::save(QString source, QString name, qint64 startMs, qint64 endMs,
                                                       Duration limit)
{
    const QString folder = m_tempDir + QLatin1Char('/') + QLatin1String(kFolder);
    if (!QDir().mkpath(folder))
        co_return std::nullopt;
    // The name is the file's own: created here, never an existing one.
    const QString safe = QFileInfo(name).fileName();
    QString target;
    // NewOnly makes the open fail on an existing file, so checking and claiming a name are one
    // step. "clip.mp4" is tried first, then "clip_1.mp4" up to "clip_99.mp4".
    for (int attempt = 0; attempt < 100 && target.isEmpty(); ++attempt) {
        const QString candidate =
            folder + QLatin1Char('/') +
            (attempt ? QFileInfo(safe).completeBaseName() + QLatin1Char('_') + QString::number(attempt) +
                           QStringLiteral(".mp4")
                     : safe);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            target = candidate;
    }
    if (target.isEmpty())
        co_return std::nullopt;
    auto stop = std::make_shared<std::atomic_bool>(false);
    const WaitGuard noted(m_alive);
#ifdef _WIN32
    const SharedTask<bool> cut(m_host ? hostTrimVideo(noted, *m_host, source, target, startMs, endMs)
                                      : runCut(noted, source, target, startMs, endMs, stop));
#else
    const SharedTask<bool> cut(runCut(noted, source, target, startMs, endMs, stop));
#endif
    auto written = std::make_shared<bool>(false);
    auto bounded = waitAtMost(m_clock, limit, observeCut(noted, cut, written));
    WaitResult outcome;
    try {
        outcome = co_await noted.waitFor(std::move(bounded));
    } catch (const StaleAnswer &) {
        // The trimmer went during the cut: nobody takes its file.
        stop->store(true);
        QFile::remove(target);
        throw;
    }
    // The size is checked too, because the file has existed, empty, since its name was claimed.
    if (outcome.completed() && *written && QFileInfo(target).size() > 0)
        co_return target;
    // After a timeout the cut may still be writing, so its file is left to the detached task. In
    // the other cases it is removed at once.
    if (outcome.outcome == WaitOutcome::TimedOut) {
        stop->store(true);
        spawnDetached(deleteLateCut(noted, cut, target));
    } else {
        QFile::remove(target);
    }
    co_return std::nullopt;
}

} // namespace velmina
