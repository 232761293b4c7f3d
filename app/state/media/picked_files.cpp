/*
 * Turns a picked file into a path with a known, non-zero length that an upload can read. Both
 * entry points clean the name first, then hand a worker a closure that owns everything it needs,
 * and wait for it through the caller's guard. One prefers the file where it lies and answers with
 * nothing on failure; the other makes a copy in every case and throws. Success is judged by the
 * length found on disk afterwards, not only by what the copying calls report.
 */
#include "state/media/picked_files.h"

#include "state/media/media_names.h"
#include <QtCore/QDebug>
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <stdexcept>

namespace velmina {

namespace {

constexpr qint64 kChunk = 1 << 20;

QString cacheTarget(const QString &cacheDir, qint64 micros, const QString &cleanName)
{
    return cacheDir + QStringLiteral("/picked_") + QString::number(micros) + QLatin1Char('_') + cleanName;
}

// Gives -1 for a missing path or something other than a file and 0 for an empty file, so a single
// "above 0" test covers all three refusals.
qint64 lengthOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

// Appends the stream's bytes to a new file at `target`; false when it could
// not be opened or read.
bool writeStream(const PickedFile &file, const QString &target)
{
    if (!file.openStream)
        return false;
    // A fresh stream is asked for on each call. It may arrive already open, and is opened only
    // when it is not.
    std::unique_ptr<QIODevice> stream = file.openStream();
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly)))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    bool ok = true;
    while (ok) {
        const QByteArray chunk = stream->read(kChunk);
        if (chunk.isEmpty())
            break;
        // A short write, as on a full disk, ends the loop as a failure.
        ok = out.write(chunk) == chunk.size();
    }
    // The flush comes first in the expression so that it runs even after a failed write; bytes
    // still buffered can fail only here.
    ok = out.flush() && ok;
    out.close();
    return ok;
}

// The source file when it has bytes, else the stream; true when the target
// has bytes afterwards.
bool copyFromSourceOrBytes(const PickedFile &file, const QString &target)
{
    if (!file.path.isEmpty() && lengthOf(file.path) > 0) {
        // QFile::copy never overwrites, and its answer is not used: the target's length decides.
        QFile::copy(file.path, target);
        return lengthOf(target) > 0;
    }
    writeStream(file, target);
    return lengthOf(target) > 0;
}

} // namespace

QCoro::Task<std::optional<PickedFileRecord>> materializePickedFile(WaitGuard noted, PickedFile file, QString cacheDir,
                                                                   qint64 micros)
{
    const QString name = cleanFileName(file.name, QStringLiteral("file"));
    // The name had to be taken from `file` before this line, which moves it into the closure.
    // Captures are by value because the work runs on another thread.
    auto work = [file = std::move(file), cacheDir, micros, name]() -> std::optional<PickedFileRecord> {
        if (!file.path.isEmpty())
            if (const qint64 length = lengthOf(file.path); length > 0)
                return PickedFileRecord{name, file.path, length};
        if (!file.openStream)
            return std::nullopt;
        QDir().mkpath(cacheDir);
        const QString target = cacheTarget(cacheDir, micros, name);
        if (QFileInfo::exists(target))
            return std::nullopt; // never over another file
        const bool read = writeStream(file, target);
        const qint64 length = lengthOf(target);
        if (read && length > 0)
            return PickedFileRecord{name, target, length};
        // Whatever was written before the failure goes, so a partial copy is not left in the cache
        // folder.
        QFile::remove(target);
        if (!read)
            qDebug().noquote() << "Failed to materialize picker stream: unreadable";
        return std::nullopt;
    };
    auto runOnWorkerTask = runOnWorker<std::optional<PickedFileRecord>>(std::move(work));
    // The copy is the caller's to send or delete.
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(runOnWorkerTask));
}

QCoro::Task<PickedFileRecord> copyPickedToUploadCache(WaitGuard noted, PickedFile file, QString name, QString cacheDir,
                                                      qint64 micros)
{
    const QString clean = cleanFileName(name, QStringLiteral("upload.bin"));
    // Failures leave this closure as exceptions, where materializePickedFile answers with an empty
    // optional.
    auto work = [file = std::move(file), cacheDir, micros, clean]() -> PickedFileRecord {
        QDir().mkpath(cacheDir);
        const QString target = cacheTarget(cacheDir, micros, clean);
        if (QFileInfo::exists(target))
            throw std::runtime_error("Picked file was not copied to upload cache");
        if (!copyFromSourceOrBytes(file, target) && lengthOf(target) <= 0)
            QFile::remove(target);
        if (!QFileInfo::exists(target))
            throw std::runtime_error("Picked file was not copied to upload cache");
        qint64 length = lengthOf(target);
        if (length < 1) {
            if (!copyFromSourceOrBytes(file, target)) {
                QFile::remove(target);
                throw std::runtime_error("Picked file is empty after cache copy");
            }
            length = lengthOf(target);
        }
        return PickedFileRecord{clean, target, length};
    };
    auto runOnWorkerTask = runOnWorker<PickedFileRecord>(std::move(work));
    // The copy is the caller's to send or delete.
    co_return co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(runOnWorkerTask));
}

} // namespace velmina
