// Sent files stay on disk in "sent_media_cache" (at most 14 days old and
// 512 MiB in all) as the local file of their message; notes keep their
// media in the account's notes folder.

#include "state/media/media_state.h"

#include "state/sending/sending_state.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <algorithm>

namespace velmina {

namespace {

bool liesIn(const QString &path, const QString &folder)
{
    const QFileInfo info(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        parent = QDir::cleanPath(info.absolutePath());
    QString own = QFileInfo(folder).canonicalFilePath();
    if (own.isEmpty())
        own = QDir::cleanPath(folder);
    return !path.trimmed().isEmpty() && parent == own;
}

} // namespace

QString MediaSendState::sentMediaCacheDir() const
{
    return state().paths().dataFile(QStringLiteral("sent_media_cache"));
}

bool MediaSendState::isSentMediaCachePath(const QString &path) const
{
    return liesIn(path, sentMediaCacheDir());
}

QString MediaSendState::fileUriOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QCoro::Task<QString> MediaSendState::copyToSentMediaCache(QString path, QString fileName, QString messageId)
{
    if (isSentMediaCachePath(path) || !QFileInfo::exists(path))
        co_return path;
    const QString folder = sentMediaCacheDir();
    if (!QDir().mkpath(folder))
        co_return path;
    const QString target = folder + QLatin1Char('/') + safeUploadFileName(messageId, QStringLiteral("message")) +
                           QLatin1Char('_') + QString::number(clock().nowMicros()) + QLatin1Char('_') +
                           safeUploadFileName(fileName, MediaSendState::lastPathSegment(path));
    // On a worker: the sent file may be a video of gigabytes.
    auto place = [source = path, target, move = isPendingUploadPath(path)] {
        if (move) {
            if (!QFile::rename(source, target) && QFile::copy(source, target))
                QFile::remove(source);
        } else {
            QFile::copy(source, target);
        }
        return QFileInfo(target).size() > 0;
    };
    const WaitGuard owner = guard();
    QCoro::Task<bool> placing = runOnWorker<bool>(std::move(place));
    // The kept copy is the caller's to use or not; the trim after it is the
    // cache's own housekeeping, whatever account is current.
    if (!co_await owner.waitRegardless(WaitGoesOn::CallerChecks, std::move(placing)))
        co_return path;
    // The trim runs beside the app and reports nothing. File times are the
    // system's, so the age is measured on the system's clock.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000;
    startOnWorker(*QThreadPool::globalInstance(), [folder, now] { sentMediaCacheWorker(folder, now); });
    co_return target;
}

void MediaSendState::waitForCacheTrims()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void MediaSendState::sentMediaCacheWorker(const QString &folder, std::int64_t nowMicros)
{
    try {
        struct Kept {
            QString path;
            std::int64_t modified = 0;
            qint64 size = 0;
        };
        std::vector<Kept> kept;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const std::int64_t modified = entry.lastModified().toMSecsSinceEpoch() * 1000;
            if (nowMicros - modified > kSentCacheMaxAgeMicros)
                QFile::remove(entry.absoluteFilePath());
            else
                kept.push_back({entry.absoluteFilePath(), 0, 0});
        }
        qint64 total = 0;
        std::vector<Kept> present;
        for (Kept &file : kept) {
            const QFileInfo info(file.path);
            if (!info.exists())
                continue;
            file.modified = info.lastModified().toMSecsSinceEpoch();
            file.size = info.size();
            total += file.size;
            present.push_back(file);
        }
        if (total <= kSentCacheMaxBytes)
            return;
        std::sort(present.begin(), present.end(), [](const Kept &a, const Kept &b) { return a.modified < b.modified; });
        for (const Kept &file : present) {
            if (total <= kSentCacheMaxBytes)
                break;
            QFile::remove(file.path);
            total -= file.size;
        }
    } catch (...) {
        // A trim that fails leaves the rest for the next one.
    }
}

QString MediaSendState::localNotesFileStem(const QString &name)
{
    QString stem = name.trimmed();
    if (stem.isEmpty())
        return QStringLiteral("file");
    for (QChar &c : stem) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          (u >= 0x0400 && u <= 0x04FF) || u == '.' || u == '_' || u == ' ' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return stem;
}

QCoro::Task<std::optional<QString>> MediaSendState::localMediaFileName(QString path, QString fileName)
{
    if (!state().currentUser())
        co_return std::nullopt;
    const WaitGuard at = guard();
    try {
        if (!QFileInfo::exists(path))
            co_return std::nullopt;
        const QString folder = state().sending().localNotesMediaDir(at.userId());
        if (!QDir().mkpath(folder))
            co_return std::nullopt;
        const QString stem = localNotesFileStem(fileName);
        // The extension as path rules give it: from the last "." of the name.
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? stem.mid(dot) : QString();
        QString rest = dot > 0 ? stem.left(dot) : stem;
        if (rest.trimmed().isEmpty())
            rest = QStringLiteral("file");
        const QString target =
            folder + QLatin1Char('/') + QString::number(clock().nowMicros()) + QLatin1Char('_') + rest + extension;
        auto copy = [source = path, target] { return QFile::copy(source, target); };
        QCoro::Task<bool> copying = runOnWorker<bool>(std::move(copy));
        bool copied = false;
        try {
            copied = co_await at.waitFor(std::move(copying));
        } catch (const StaleAnswer &) {
            QFile::remove(target); // the note it was for is no longer being written
            throw;
        }
        if (!copied)
            co_return std::nullopt;
        co_return fileUriOf(target);
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace velmina
