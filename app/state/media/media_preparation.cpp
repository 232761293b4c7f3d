#include "state/media/media_preparation.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <qcoro/qcorofuture.h>

namespace velmina {

QCoro::Task<PreparedMedia> MediaPreparationService::prepare(QString path, QString fileName, bool isVideoNote)
{
    const AsyncMutex::Guard turn = co_await m_turn.lock();
    const qint64 size = QFileInfo(path).size();
    PreparedMedia passed{path, fileName, size, false, false};
    if (size <= (isVideoNote ? kVideoNoteLimit : kVideoLimit))
        co_return passed;
    QDir().mkpath(m_tempDir);
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString target = m_tempDir + QStringLiteral("/vl_video_") + stamp + QStringLiteral(".mp4");
    QFuture<bool> work = QtConcurrent::run([path, target, isVideoNote] { return transcodeToMp4(path, target, isVideoNote); });
    const bool done = co_await std::move(work);
    if (!done || QFileInfo(target).size() <= 0) {
        QFile::remove(target);
        co_return passed; // a failed re-encode sends the original
    }
    QString name = QFileInfo(fileName).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("video");
    co_return PreparedMedia{target, name + QStringLiteral(".mp4"), QFileInfo(target).size(), true, true};
}

void MediaPreparationService::deletePendingTempFile(const PreparedMedia &prepared) const
{
    if (prepared.isTemporary)
        QFile::remove(prepared.path);
}

} // namespace velmina
