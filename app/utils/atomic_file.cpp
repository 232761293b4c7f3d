#include "utils/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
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

std::optional<QString> writeFileSynced(const QString &path, const QByteArray &bytes, FileLayer &layer)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !layer.syncFile(file)) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    }
    return std::nullopt;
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

std::optional<QString> writeFileAtomic(const QString &path, const QByteArray &bytes, const QString &sideSuffix,
                                       FileLayer &layer)
{
    const QString side = path + sideSuffix;
    if (auto error = writeFileSynced(side, bytes, layer))
        return error;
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
