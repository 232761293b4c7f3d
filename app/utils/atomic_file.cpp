#include "utils/atomic_file.h"

#include "utils/thread_pace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmina {

bool FileLayer::syncFile(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool FileLayer::rename(const QString &from, const QString &to)
{
    // QFile::rename refuses an existing target; the system calls replace it
    // in one step.
#ifdef Q_OS_WIN
    // About a fifth of a second in all: longer than anyone reads a small
    // file, short enough not to be felt when the target truly cannot go.
    constexpr int kRetries = 10;
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()), reinterpret_cast<const wchar_t *>(to.utf16()),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED && error != ERROR_LOCK_VIOLATION) ||
            attempt + 1 >= kRetries)
            return false;
        waitBeforeRetry(attempt);
    }
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

void FileLayer::waitBeforeRetry(int attempt)
{
#ifdef Q_OS_WIN
    Sleep(static_cast<DWORD>(10 + 2 * attempt));
#else
    Q_UNUSED(attempt);
#endif
}

bool FileLayer::syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    // MOVEFILE_WRITE_THROUGH has already put the rename on the disk.
    Q_UNUSED(folder);
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file system that cannot sync a folder says EINVAL: there is nothing more to do.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
#endif
}

FileLayer &FileLayer::system()
{
    static FileLayer layer;
    return layer;
}

std::optional<QString> replaceFile(const QString &from, const QString &to, FileLayer &layer)
{
    if (!layer.rename(from, to))
        return QStringLiteral("cannot replace %1").arg(to);
    // Until the folder is on the disk, a power cut can bring the old name back.
    if (!layer.syncFolder(QFileInfo(to).absolutePath()))
        return QStringLiteral("cannot sync the folder of %1").arg(to);
    return std::nullopt;
}

namespace {

// One write call's worth: the kernel's copy of it into the page cache is a
// small part of a stretch.
constexpr std::size_t kWritePiece = std::size_t(128) << 10;

// Writes what it is handed in pieces of kWritePiece, breathing after each
// piece handed and each write.
class FileSink final : public TextSink {
public:
    FileSink(QFile &file, ThreadPace &pace)
        : m_file(file)
        , m_pace(pace)
    {
    }
    using TextSink::add;
    void add(std::string_view piece) override
    {
        while (!piece.empty() && m_ok) {
            if (m_buffer.empty() && piece.size() >= kWritePiece) {
                writeOut(piece.substr(0, kWritePiece)); // a long piece goes out as it is
                piece.remove_prefix(kWritePiece);
                continue;
            }
            const std::size_t taken = std::min(piece.size(), kWritePiece - m_buffer.size());
            m_buffer.append(piece.substr(0, taken));
            piece.remove_prefix(taken);
            if (m_buffer.size() >= kWritePiece)
                writeBuffer();
        }
        m_pace.breathe();
    }
    bool finish()
    {
        if (!m_buffer.empty() && m_ok)
            writeBuffer();
        return m_ok;
    }

private:
    void writeBuffer()
    {
        writeOut(m_buffer);
        m_buffer.clear(); // keeps its room for the next piece
    }
    void writeOut(std::string_view bytes)
    {
        const qint64 at = m_file.pos();
        m_ok = m_file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
#ifdef Q_OS_LINUX
        // The piece starts on its way to the disk now: the sync at the end
        // would otherwise hand the kernel every page at once, a stretch of
        // milliseconds before it sleeps.
        if (m_ok)
            ::sync_file_range(m_file.handle(), at, off_t(bytes.size()), SYNC_FILE_RANGE_WRITE);
#else
        Q_UNUSED(at);
#endif
        m_pace.breathe();
    }

    QFile &m_file;
    ThreadPace &m_pace;
    std::string m_buffer;
    bool m_ok = true;
};

// The file a rename replaces is freed in that call, and its cached pages
// with it: for a long record, milliseconds of the kernel's time in one
// stretch. Dropped from the cache beforehand, a megabyte at a time, they
// cost the rename nothing. The file's contents are untouched (a reader
// reads them from the disk instead).
void dropCachedPages(const QString &path, ThreadPace &pace)
{
#ifdef Q_OS_LINUX
    constexpr off_t kStep = off_t(1) << 20;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat file {};
    if (::fstat(fd, &file) == 0)
        for (off_t at = 0; at < file.st_size; at += kStep) {
            ::posix_fadvise(fd, at, kStep, POSIX_FADV_DONTNEED);
            pace.breathe();
        }
    ::close(fd);
#else
    Q_UNUSED(path);
    Q_UNUSED(pace);
#endif
}

// Writes the text to `path` (replacing its content) and flushes it to the
// disk; the file is removed when that fails.
std::optional<QString> writeSynced(const QString &path, const MakeText &make, FileLayer &layer, ThreadPace &pace)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Unbuffered: each piece is one write call, not many small ones.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    FileSink sink(file, pace);
    try {
        make(sink);
    } catch (...) {
        file.close();
        QFile::remove(path);
        throw;
    }
    if (!sink.finish() || !layer.syncFile(file)) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    }
    pace.rested(); // the sync waited for the disk
    return std::nullopt;
}

MakeText onePiece(const QByteArray &bytes)
{
    return [&bytes](TextSink &sink) { sink.add(bytes); };
}

} // namespace

// The bytes go out as one piece: a write shorter than a stretch (every
// small one) never rests, and the early start to the disk and the dropped
// pages of the replaced file cost it a few system calls.
std::optional<QString> writeFileSynced(const QString &path, const QByteArray &bytes, FileLayer &layer)
{
    ThreadPace pace;
    return writeSynced(path, onePiece(bytes), layer, pace);
}

std::optional<QString> writeFileAtomic(const QString &path, const QByteArray &bytes, const QString &sideSuffix,
                                       FileLayer &layer)
{
    ThreadPace pace;
    return writeFileAtomic(path, onePiece(bytes), sideSuffix, layer, pace);
}

std::optional<QString> writeFileAtomic(const QString &path, const MakeText &make, const QString &sideSuffix,
                                       FileLayer &layer, ThreadPace &pace)
{
    const QString side = path + sideSuffix;
    if (auto error = writeSynced(side, make, layer, pace))
        return error;
    dropCachedPages(path, pace);
    if (auto error = replaceFile(side, path, layer)) {
        QFile::remove(side);
        return error;
    }
    return std::nullopt;
}

std::optional<QString> appendFileSynced(const QString &path, const QByteArray &bytes, FileLayer &layer)
{
    const bool made = !QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !layer.syncFile(file))
        return QStringLiteral("cannot append to %1: %2").arg(path, file.errorString());
    if (made && !layer.syncFolder(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot sync the folder of %1").arg(path);
    return std::nullopt;
}

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QString> copyFileOver(const QString &from, const QString &to)
{
    auto bytes = readWholeFile(from);
    if (!bytes)
        return QStringLiteral("cannot read %1").arg(from);
    return writeFileAtomic(to, *bytes);
}

} // namespace velmina
