#include "utils/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velmina {

namespace {

bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

std::optional<QString> writeFileSynced(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !syncToDisk(file)) {
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    }
    return std::nullopt;
}

std::optional<QString> replaceFile(const QString &from, const QString &to)
{
    // QFile::rename refuses an existing target; the system calls replace it
    // in one step.
#ifdef Q_OS_WIN
    const bool moved = MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()),
                                   reinterpret_cast<const wchar_t *>(to.utf16()),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    const bool moved = std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
    if (!moved)
        return QStringLiteral("cannot replace %1").arg(to);
    return std::nullopt;
}

std::optional<QString> writeFileAtomic(const QString &path, const QByteArray &bytes, const QString &sideSuffix)
{
    const QString side = path + sideSuffix;
    if (auto error = writeFileSynced(side, bytes))
        return error;
    if (auto error = replaceFile(side, path)) {
        QFile::remove(side);
        return error;
    }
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
