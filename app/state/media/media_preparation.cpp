/*
 * Makes a video smaller before it is sent, or hands back the source as it stands when that fails
 * or does not pay off. A call waits for its turn, a profile is chosen from the file's size, the
 * compressor runs under a time limit, and a smaller result is moved to a fresh name in the
 * temporary folder. Waits go through guards on a shared alive flag that the destructor clears, so
 * StaleAnswer has to pass through every handler instead of being treated as an encoding failure.
 * Outputs that go unused are deleted on the way out.
 */
#include "state/media/media_preparation.h"

#include "state/media/host_video_media.h"
#include "state/wait_guard.h"

#include "utils/async.h"
#include "utils/shared_task.h"
#include "utils/worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

QString videoPreparationProfileText(VideoPreparationProfile profile)
{
    switch (profile) {
    case VideoPreparationProfile::passthrough:
        return QStringLiteral("VideoPreparationProfile.passthrough");
    case VideoPreparationProfile::hd720:
        return QStringLiteral("VideoPreparationProfile.hd720");
    case VideoPreparationProfile::note540:
        return QStringLiteral("VideoPreparationProfile.note540");
    }
    return {};
}

// Every profile but note540 gets 720 lines at 30 frames, passthrough too; prepareVideo returns
// before it would ask for an encode of that one.
VideoEncodeTarget VideoEncodeTarget::of(VideoPreparationProfile profile)
{
    return profile == VideoPreparationProfile::note540 ? VideoEncodeTarget{540, 24} : VideoEncodeTarget{720, 30};
}

namespace {

// Each encode writes a file of its own in the work folder; a stop flag per
// run lets the time limit end it.
class FfmpegVideoCompressor final : public VideoCompressor {
public:
    explicit FfmpegVideoCompressor(QString workDir) : m_workDir(std::move(workDir)) {}
    ~FfmpegVideoCompressor() override { *m_alive = false; }

    QCoro::Task<std::optional<QString>> compress(QString path, VideoPreparationProfile profile) override
    {
        if (!QDir().mkpath(m_workDir))
            co_return std::nullopt;
        // The run counter sets apart the encodes of this object, the process id those of two
        // processes writing to the same folder.
        const QString target = m_workDir + QStringLiteral("/vl_encode_") + QString::number(++m_runs) +
                               QLatin1Char('_') + QString::number(QCoreApplication::applicationPid()) +
                               QStringLiteral(".mp4");
        // The worker's lambda owns a share of the flag, so the raw pointer given to the transcoder
        // stays valid while it runs. The member is only a weak reference: once the run is over,
        // cancel() finds nothing to set.
        auto stop = std::make_shared<std::atomic_bool>(false);
        m_stop = stop;
        const VideoEncodeTarget aim = VideoEncodeTarget::of(profile);
        auto work = runOnWorker<bool>([path, target, aim, stop] {
            return MediaPreparationService::transcodeToMp4(path, target, aim, stop.get());
        });
        const WaitGuard noted(m_alive);
        bool done = false;
        try {
            done = co_await noted.waitFor(std::move(work));
        } catch (const StaleAnswer &) {
            QFile::remove(target); // nobody is left to take the encode
            throw;
        }
        // The flag is read again because a cancel can come just after the transcode succeeded;
        // that run still answers none and leaves no file.
        if (!done || stop->load()) {
            QFile::remove(target);
            co_return std::nullopt;
        }
        co_return target;
    }

    void cancel() override
    {
        // Only the latest run can be reached here, since each compress() replaces the reference.
        if (const auto stop = m_stop.lock())
            stop->store(true);
    }

private:
    QString m_workDir;
    int m_runs = 0;
    std::weak_ptr<std::atomic_bool> m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The comparison is on cleaned absolute paths, and the closing slash matters: for "/data/tmp",
// "/data/tmp2/a.mp4" is outside, and so is "/data/tmp/../a.mp4", which cleans to "/data/a.mp4".
// Files in subfolders count as inside.
bool insideFolder(const QString &path, const QString &folder)
{
    const QString own = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(own);
}

// Awaits a shared compression into `into`; the wait may be dropped by a
// time limit while the compression runs on.
QCoro::Task<> observeCompression(WaitGuard noted, SharedTask<std::optional<QString>> compression,
                                 std::shared_ptr<std::optional<QString>> into)
{
    auto waiting = compression.result();
    *into = co_await noted.waitFor(std::move(waiting));
}

// A compression that ended after it was given up: its output is not wanted.
QCoro::Task<> deleteLateOutput(WaitGuard noted, SharedTask<std::optional<QString>> compression, QString source,
                               QString folder)
{
    std::optional<QString> output;
    try {
        auto waiting = compression.result();
        // The late output is the service's own temporary file; a compressor
        // that went with it deletes its output itself.
        output = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(waiting));
    } catch (...) {
        // Late or failed: there is no file of ours to remove.
        co_return;
    }
    // Works on its own copies of the source and folder and touches no member, because the service
    // may be gone by the time a late output arrives.
    if (output && *output != source && insideFolder(*output, folder))
        QFile::remove(*output);
}

} // namespace

std::unique_ptr<VideoCompressor> createVideoCompressor(QString workDir, channel::BinaryMessenger *host)
{
#ifdef _WIN32
    // A null compressor is a valid answer: prepareVideo checks for it and passes the source on.
    if (!host)
        return nullptr;
    return std::make_unique<HostVideoCompressor>(*host, std::move(workDir));
#else
    Q_UNUSED(host);
    return std::make_unique<FfmpegVideoCompressor>(std::move(workDir));
#endif
}

// The compressor works in the same folder the service uses, which deleteFileUnlessSame relies on:
// it removes outputs from there only.
MediaPreparationService::MediaPreparationService(QString tempDir, Clock *clock)
    : MediaPreparationService(tempDir, clock, createVideoCompressor(tempDir))
{
}

// The own clock is declared before the clock pointer in the class and so is built first; swapping
// those members would make the pointer read an unbuilt one.
MediaPreparationService::MediaPreparationService(QString tempDir, Clock *clock,
                                                 std::unique_ptr<VideoCompressor> compressor)
    : m_tempDir(std::move(tempDir))
    , m_ownClock(clock ? nullptr : std::make_unique<SystemClock>())
    , m_clock(clock ? clock : m_ownClock.get())
    , m_compressor(std::move(compressor))
{
}

MediaPreparationService::~MediaPreparationService() { *m_alive = false; }

// A file exactly at its limit still passes. A 5 MiB file is re-encoded as a video note (over 3
// MiB) but passes as an ordinary video (not over 8 MiB).
VideoPreparationProfile MediaPreparationService::profileFor(qint64 size, bool isVideoNote)
{
    if (isVideoNote)
        return size > kVideoNoteLimit ? VideoPreparationProfile::note540 : VideoPreparationProfile::passthrough;
    return size > kVideoLimit ? VideoPreparationProfile::hd720 : VideoPreparationProfile::passthrough;
}

QCoro::Task<PreparedMedia> MediaPreparationService::prepare(QString path, QString fileName, bool isVideoNote)
{
    const WaitGuard noted(m_alive);
    // In call order; the turn lets the next one go however this one ends.
    const AsyncMutex::Guard turn = co_await noted.waitFor(m_turn.turn());
    auto preparing = prepareVideo(std::move(path), std::move(fileName), isVideoNote);
    co_return co_await noted.waitFor(std::move(preparing));
}

// Also holds when the clock steps back: after stamp 500, a clock reading of 498 gives 501.
QString MediaPreparationService::nextTargetPath()
{
    // Strictly increasing, so two encodes within one microsecond never
    // share a name.
    m_lastStamp = std::max(m_lastStamp + 1, m_clock->nowMicros());
    return m_tempDir + QStringLiteral("/vl_video_") + QString::number(m_lastStamp) + QStringLiteral(".mp4");
}

QCoro::Task<PreparedMedia> MediaPreparationService::prepareVideo(QString path, QString fileName, bool isVideoNote)
{
    const QFileInfo source(path);
    if (!source.isFile())
        throw std::runtime_error("The file to prepare cannot be read");
    const qint64 size = source.size();
    // The fallback for every later failure. It is not marked temporary, so deletePendingTempFile
    // leaves the user's own file alone.
    const PreparedMedia passed{path, preparedVideoName(fileName), size, false, false};
    const VideoPreparationProfile profile = profileFor(size, isVideoNote);
    if (profile == VideoPreparationProfile::passthrough || size == 0 || !m_compressor)
        co_return passed;

    const WaitGuard noted(m_alive);
    std::optional<QString> output;
    try {
        auto compressing = compressBounded(path, profile);
        output = co_await noted.waitFor(std::move(compressing));
    } catch (const StaleAnswer &) {
        // Must come before the catch-all: after StaleAnswer the service is gone, and the code
        // below uses its members.
        throw;
    } catch (...) {
        output.reset();
    }
    // An encode of 11 MiB from a 10 MiB source is refused here, deleted, and the source is sent.
    const std::optional<std::pair<QString, qint64>> usable = smallerOutputFile(output, path, size);
    if (!usable) {
        deleteFileUnlessSame(output, path);
        co_return passed;
    }
    const QString target = nextTargetPath();
    // The copy (when the rename crosses disks) runs on a worker: the
    // prepared video can be of gigabytes.
    auto place = [folder = m_tempDir, from = usable->first, target] {
        // Captures values only, never the service, as it runs on another thread.
        return QDir().mkpath(folder) && (QFile::rename(from, target) || QFile::copy(from, target));
    };
    QCoro::Task<bool> placing = runOnWorker<bool>(std::move(place));
    bool placed = false;
    try {
        placed = co_await noted.waitFor(std::move(placing));
    } catch (const StaleAnswer &) {
        QFile::remove(target); // the service went: nobody sends it
        throw;
    }
    if (!placed) {
        deleteFileUnlessSame(output, path);
        QFile::remove(target);
        co_return passed;
    }
    // After a rename there is nothing left at the old path; after a copy this removes the
    // encoder's original.
    deleteFileUnlessSame(output, path);
    const qint64 written = QFileInfo(target).size();
    if (written <= 0) {
        QFile::remove(target);
        co_return passed;
    }
    // The name is forced to ".mp4" to match the new content, so "clip.mov" becomes "clip.mp4".
    // Marking it temporary leaves the deletion to whoever receives it.
    co_return PreparedMedia{target, preparedVideoName(fileName, true), written, true, true};
}

QCoro::Task<std::optional<QString>> MediaPreparationService::compressBounded(QString path,
                                                                             VideoPreparationProfile profile)
{
    const WaitGuard noted(m_alive);
    // Shared because one compression may be awaited up to three times: within the limit, after the
    // cancel, and by the late clean-up.
    const SharedTask<std::optional<QString>> compression(m_compressor->compress(path, profile));
    // Held by shared pointer so that an observer dropped at the time limit never writes into a
    // finished frame.
    auto answer = std::make_shared<std::optional<QString>>();
    auto bounded = waitAtMost(*m_clock, kCompressionLimit, observeCompression(noted, compression, answer));
    const WaitResult outcome = co_await noted.waitFor(std::move(bounded));
    // An encoder error goes up to prepareVideo, which turns it into sending the source.
    if (outcome.outcome == WaitOutcome::Failed)
        std::rethrow_exception(outcome.error);
    if (outcome.completed())
        co_return *answer;
    // Over time: the encoder is stopped, and its answer is awaited a short
    // while only, so the next preparation is not held up for good. An
    // output that comes after is deleted.
    m_compressor->cancel();
    auto late = std::make_shared<std::optional<QString>>();
    auto stopping = waitAtMost(*m_clock, kCancelLimit, observeCompression(noted, compression, late));
    const WaitResult stopped = co_await noted.waitFor(std::move(stopping));
    // Even a complete file arriving in these 5 s is discarded, as the encode was already given up.
    // A failed wait brings no path, so there is nothing to delete.
    if (stopped.completed())
        deleteFileUnlessSame(*late, path);
    else if (stopped.outcome == WaitOutcome::TimedOut)
        spawnDetached(deleteLateOutput(noted, compression, path, m_tempDir));
    co_return std::nullopt;
}

void MediaPreparationService::deletePendingTempFile(const PreparedMedia &prepared)
{
    if (prepared.isTemporary)
        QFile::remove(prepared.path);
}

void MediaPreparationService::deleteFileUnlessSame(const std::optional<QString> &output, const QString &source) const
{
    // An output that a compressor placed outside the temporary folder is left where it is.
    if (!output || output->isEmpty() || *output == source || !insideFolder(*output, m_tempDir))
        return;
    QFile::remove(*output);
}

} // namespace velmina
