// Durable copies and jobs of unfinished media sends, and the resume passes
// that send them again after a restart, a sign-in, a return of the network
// or the foreground, a retry, and 8 s after a passing failure.
//
// A path counts as one of our folders only when its folder is that folder
// of this app's data: a user's own file in some other "pending_uploads"
// folder is never moved or deleted.

#include "state/media/media_state.h"
#include "state/media/media_names.h"
#include "state/session/session_state.h"

#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "storage/pending_upload_store.h"
#include "utils/async.h"
#include "utils/file_copy.h"
#include "utils/windows_log.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QMetaObject>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

namespace {

QString folderOf(const QString &path)
{
    const QFileInfo info(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absolutePath()) : canonical;
}

bool liesDirectlyIn(const QString &path, const QString &folder)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return folderOf(path) == (canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
}

} // namespace

QString MediaSendState::pendingUploadsDir() const
{
    return state().paths().dataFile(QStringLiteral("pending_uploads"));
}

QString MediaSendState::shareInboxDir() const
{
    return state().paths().dataFile(QStringLiteral("share_inbox"));
}

bool MediaSendState::isPendingUploadPath(const QString &path) const
{
    return liesDirectlyIn(path, pendingUploadsDir());
}

bool MediaSendState::isShareInboxPath(const QString &path) const
{
    return liesDirectlyIn(path, shareInboxDir());
}

QString MediaSendState::safeUploadFileName(const QString &name, const QString &fallback)
{
    return cleanFileName(name, fallback);
}

QCoro::Task<QString> MediaSendState::moveToPendingUploads(QString path, QString fileName, QString tempId,
                                                          bool moveSharedSource, std::function<void(double)> copied)
{
    if (isPendingUploadPath(path))
        co_return path;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0)
        co_return path;
    const QString folder = pendingUploadsDir();
    if (!QDir().mkpath(folder))
        co_return path;
    const QString target = folder + QLatin1Char('/') + safeUploadFileName(tempId, QStringLiteral("upload")) +
                           QLatin1Char('_') + QString::number(clock().nowMicros()) + QLatin1Char('_') +
                           safeUploadFileName(fileName, MediaSendState::lastPathSegment(path));
    // A video of gigabytes takes seconds to copy: the loop goes on meanwhile,
    // and hears of each whole percent copied. The bell lives here, on this
    // thread, until the copy has ended; the copy rings it with the newest
    // percent, and what it rings after that is dropped.
    struct Progress {
        explicit Progress(WorkerBell *bell)
            : line(bell)
        {
        }
        WorkerLine line;
        int newest = -1; // under the line's lock
        int rung = -1;   // the worker's own
    };
    WorkerBell bell;
    const auto progress = std::make_shared<Progress>(&bell);
    const WorkerLine::HangUp hangUp(progress->line);
    if (copied) {
        QObject::connect(&bell, &WorkerBell::rung, &bell, [progress, copied, told = -1]() mutable {
            int percent = -1;
            {
                const std::unique_lock<std::mutex> held = progress->line.hold();
                percent = progress->newest;
            }
            if (percent == told)
                return;
            told = percent;
            copied(percent / 100.0);
        });
    }
    const auto tell = [progress, listened = bool(copied)](qint64 done, qint64 total) {
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
        if (!listened || percent == progress->rung)
            return;
        progress->rung = percent;
        progress->line.ringAfter([&] { progress->newest = percent; });
    };
    auto place = [source = path, target, rename = moveSharedSource && isShareInboxPath(path), tell,
                  copy = m_copyFile] {
        bool placed = rename && QFile::rename(source, target);
        if (!placed)
            placed = copy ? copy(source, target, tell) : copyFileInPieces(source, target, tell);
        return placed && QFileInfo(target).size() > 0;
    };
    const WaitGuard noted = guard();
    QCoro::Task<bool> placing = runOnWorker<bool>(std::move(place));
    // Where the copy went is the caller's to record (or to set aside for
    // its owner), whatever changed meanwhile.
    const bool placed = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(placing));
    if (placed)
        co_return target;
    co_return path;
}

QCoro::Task<> MediaSendState::persistPendingUploadJob(Json job)
{
    QString owner = readText(job, {"accountId"});
    if (owner.isEmpty())
        owner = state().currentUserId();
    if (owner.isEmpty())
        co_return;
    const WaitGuard noted = guard();
    QCoro::Task<> update = state().pendingUploads().update(owner, std::move(job));
    // The job is stored under its own account's id.
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(update));
}

QCoro::Task<> MediaSendState::deletePendingUploadCopy(QString tempId, bool deleteDurableCopy,
                                                      std::optional<QString> ownerId)
{
    const QString owner = ownerId && !ownerId->isEmpty() ? *ownerId : state().currentUserId();
    if (tempId.isEmpty() || owner.isEmpty())
        co_return;
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<Json>> removal = state().pendingUploads().remove(owner, tempId);
    // Its own account's job, and the copy that job kept.
    const std::optional<Json> removed = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(removal));
    if (deleteDurableCopy && removed)
        deleteStagedUploadCopy(readText(*removed, {"filePath"}));
}

void MediaSendState::deleteStagedUploadCopy(const QString &path)
{
    if (m_closing || !isPendingUploadPath(path))
        return;
    spawnDetached(deleteLater(path));
}

QCoro::Task<> MediaSendState::deleteLater(QString path)
{
    const WaitGuard noted = guard();
    QCoro::Task<> wait = clock().sleep(kStagedDeleteDelay);
    // A copy nobody needs any more, in the app's own folder.
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(wait));
    QFile::remove(path);
}

QCoro::Task<std::vector<Json>> MediaSendState::pendingUploadJobs()
{
    const UserPtr user = state().currentUser();
    if (!user || user->id.isEmpty())
        co_return {};
    QSet<QString> legacy;
    for (const MessagePtr &message : state().messageStore())
        if (message->sender && message->sender->id == user->id && isPendingUploadMessage(*message))
            legacy.insert(message->id);
    const bool adopt = state().session().savedAccounts().size() <= 1;
    const WaitGuard noted = guard();
    QCoro::Task<std::vector<Json>> load = state().pendingUploads().load(user->id, adopt, legacy);
    co_return co_await noted.waitFor(std::move(load));
}

QCoro::Task<std::optional<QString>> MediaSendState::restorePendingUploadFiles(QString tempId)
{
    if (tempId.isEmpty() || m_cancelTokens.contains(tempId))
        co_return std::nullopt;
    // Jobs are only ever made under media ids: a text's id needs no look-up.
    if (!tempId.startsWith(kUploadPrefix) && !m_progress.count(tempId))
        co_return std::nullopt;
    if (m_progress.count(tempId)) {
        const MessagePtr stored = state().messageStore().byId(tempId);
        if (!stored || !stored->localFilePath || stored->localFilePath->isEmpty())
            co_return std::nullopt;
        co_return stored->localFilePath;
    }
    const QString userId = state().currentUserId();
    if (userId.isEmpty())
        co_return std::nullopt;
    const WaitGuard noted = guard();
    QCoro::Task<std::vector<Json>> jobs = pendingUploadJobs();
    (void)co_await noted.waitFor(std::move(jobs));
    QCoro::Task<std::optional<Json>> removal = state().pendingUploads().remove(userId, tempId);
    // Once its job is taken, the durable copy goes to the sent cache for
    // the account that sent it; the path is the caller's to show or not.
    const std::optional<Json> job = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(removal));
    std::optional<QString> kept;
    if (job) {
        const QString filePath = readText(*job, {"filePath"});
        if (!filePath.isEmpty()) {
            QString name = readText(*job, {"fileName"});
            if (name.isEmpty())
                name = MediaSendState::lastPathSegment(filePath);
            QCoro::Task<QString> copy = copyToSentMediaCache(filePath, name, tempId);
            // The copy is this upload's own file: its caller awaits the resume through its own guard.
            kept = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(copy));
        }
    }
    clearUploadProgress(tempId);
    co_return kept;
}

void MediaSendState::scheduleUploadResume(Duration delay)
{
    if (!state().sessionToken() || !state().currentUser() || state().isDisposed())
        return;
    m_resumeTimer = clock().singleShot(delay, [this] {
        m_resumeTimer.reset();
        resumePendingUploadsNow();
    });
}

void MediaSendState::resumePendingUploadsNow()
{
    // Nothing goes while the account is restricted or its restriction is
    // being asked; the uploads go on when the answer allows it.
    if (!state().sessionToken() || state().isDisposed() || state().session().sendsHeld())
        return;
    if (!state().currentUser() || m_resumingUploads)
        return;
    spawnDetached(resumePass(guard()));
}

QCoro::Task<> MediaSendState::resumePass(WaitGuard owner)
{
    // The state itself, not the session: the pass gives its busy flag back
    // after a switch too.
    const WaitGuard present(state().aliveToken());
    m_resumingUploads = true;
    try {
        QCoro::Task<std::vector<Json>> load = pendingUploadJobs();
        const std::vector<Json> jobs = co_await owner.waitFor(std::move(load));
        for (const Json &job : jobs) {
            const QString id = readText(job, {"id"});
            const QString chatId = readText(job, {"chatId"});
            const QString filePath = readText(job, {"filePath"});
            if (id.isEmpty() || chatId.isEmpty() || filePath.isEmpty() || m_cancelTokens.contains(id))
                continue;
            if (const std::optional<Json> entry = uploadProgressOf(id)) {
                const QString status = readText(*entry, {"status"});
                if (status == u"failed" || status == u"preparing" || status == u"uploading" || status == u"assembling" ||
                    status == u"sending")
                    continue;
            }
            if (!QFileInfo::exists(filePath)) {
                QCoro::Task<> drop = deletePendingUploadCopy(id, false, owner.userId());
                co_await owner.waitFor(std::move(drop));
                continue;
            }
            Options options;
            if (const std::optional<qint64> size = readInt(job, {"fileSizeBytes"}))
                options.fileSizeBytes = size;
            if (const std::optional<QString> reply = readOptionalText(job, {"replyToId"}))
                options.replyToId = reply;
            options.viewDuration = readInt(job, {"viewDuration"});
            options.mediaGroupId = readOptionalText(job, {"mediaGroupId"});
            options.mediaGroupIndex = readInt(job, {"mediaGroupIndex"});
            options.duration = readOptionalText(job, {"duration"});
            if (const Json *levels = field(job, "waveform"); levels && levels->is_array()) {
                std::vector<double> waveform;
                for (const Json &level : *levels)
                    if (level.is_number())
                        waveform.push_back(level.get<double>());
                options.waveform = waveform;
            }
            options.resumeTempId = id;
            if (const std::optional<DateTimeUs> created = parseIsoDateTime(readText(job, {"createdAt"}).toStdString()))
                options.createdAtOverride = created;
            options.persistUploadJob = false;
            options.prepareRegularVideo = readFlag(job, {"prepareRegularVideo"});
            QString type = readText(job, {"messageType"});
            if (type.isEmpty())
                type = QStringLiteral("file");
            spawnDetached(runOwned([this, owner, chatId, caption = readText(job, {"caption"}),
                                    name = readText(job, {"fileName"}), filePath, type, options]() -> QCoro::Task<> {
                QCoro::Task<std::optional<QString>> send = sendMediaMessage(chatId, caption, name, filePath, type, options);
                (void)co_await owner.waitFor(std::move(send));
            }));
        }
    } catch (const StaleAnswer &) {
        // The account changed under the pass: the new one's is asked for below.
    } catch (const std::exception &e) {
        qDebug().noquote() << "Pending upload queue could not be resumed:" << e.what();
    }
    if (!present.holds())
        co_return;
    m_resumingUploads = false;
    if (!state().isDisposed() && state().currentUser() && state().currentUserId() != owner.userId())
        scheduleUploadResume(Duration::zero());
}

} // namespace velmina
