/*
 * Ties the download objects together and guards what may be opened or deleted on the disk. The
 * service works on the history and the manager on the service, so they are built in that order.
 * Opening and deleting compare canonical paths with the Downloads folder, so links are resolved
 * before the decision.
 */
#include "state/downloads/downloads_state.h"

#include "platform/file_opener.h"
#include "state/app_state.h"
#include "storage/pending_upload_store.h"
#include "utils/json.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

DownloadsState::DownloadsState(AppState &state)
    : StateArea(state)
    , m_history(state)
    , m_service(state, m_history)
    , m_manager(state, m_service)
    , m_opener(std::make_unique<DesktopFileOpener>())
{
    AppState *owner = &state;
    m_janitor = std::make_unique<MediaCacheJanitor>(
        state.paths(), state.preferences(), state.clock(), [owner]() -> QCoro::Task<QSet<QString>> {
            QSet<QString> paths;
            const QString account = owner->currentUserId();
            // Without a signed-in account there are no uploads to look up, and the janitor gets an
            // empty set.
            if (account.isEmpty())
                co_return paths;
            const WaitGuard noted(*owner);
            auto loading = owner->pendingUploads().load(account);
            const std::vector<Json> jobs = co_await noted.waitFor(std::move(loading));
            for (const Json &job : jobs)
                if (const QString path = readText(job, {"filePath"}); !path.isEmpty())
                    paths.insert(path);
            co_return paths;
        });
}

// Defined here because the header only forward-declares FileOpener, and unique_ptr needs the
// complete type to delete it.
DownloadsState::~DownloadsState() = default;

void DownloadsState::setFileOpener(std::unique_ptr<FileOpener> opener)
{
    m_opener = std::move(opener);
}

bool DownloadsState::insideDownloads(const QString &path) const
{
    const QString root = QFileInfo(state().paths().downloadsDir()).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file counts as
    // outside. The added slash keeps a sibling such as "/d/Downloads2/a" from matching the root
    // "/d/Downloads".
    return !root.isEmpty() && !resolved.isEmpty() && (resolved == root || resolved.startsWith(root + QLatin1Char('/')));
}

bool DownloadsState::openDownloadedFile(const QString &path)
{
    if (path.isEmpty() || !m_opener || !insideDownloads(path) || !QFileInfo(path).isFile())
        return false;
    try {
        return m_opener->open(QFileInfo(path).canonicalFilePath());
    } catch (...) {
        return false;
    }
}

bool DownloadsState::openSavedDownload(const std::optional<QString> &savedPath)
{
    if (!m_opener)
        return false;
    QString folder = state().paths().downloadsDir();
    if (savedPath && !savedPath->isEmpty() && !savedPath->startsWith(u"content://") && insideDownloads(*savedPath))
        folder = QFileInfo(*savedPath).absolutePath();
    // The folder must exist before the next step, or its canonical path would be empty.
    QDir().mkpath(folder);
    try {
        return m_opener->open(QFileInfo(folder).canonicalFilePath());
    } catch (...) {
        return false;
    }
}

bool DownloadsState::deleteDownloadedFile(const QString &path) const
{
    try {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so the link test keeps such a
        // link from being reported as gone.
        if (!info.exists() && !info.isSymLink())
            return true;
        const QString root = QFileInfo(state().paths().downloadsDir()).canonicalFilePath();
        // The parent folder is resolved, not the file. It must equal the root, so a file in a
        // subfolder of Downloads is refused.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (root.isEmpty() || info.isSymLink() || info.isJunction() || !info.isFile())
            return false;
        // Windows paths: letters without regard to case, either slash.
#ifdef Q_OS_WIN
        const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
        const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
        if (QDir::fromNativeSeparators(folder).compare(QDir::fromNativeSeparators(root), cs) != 0)
            return false;
        return QFile::remove(info.absoluteFilePath());
    } catch (...) {
        return false;
    }
}

std::optional<std::pair<QString, QString>> DownloadsState::savedItemDetails(const QString &path) const
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    return std::pair{info.fileName(), info.absolutePath()};
}

QCoro::Task<> DownloadsState::syncActiveDownloads(QString accountId)
{
    const WaitGuard at = guard();
    auto loading = m_history.entriesFor(accountId);
    const DownloadListPtr entries = co_await at.waitFor(std::move(loading));
    if (state().currentUserId() != accountId)
        co_return;
    // The history changes its list in place while this loop waits, so the loop walks a copy whose
    // shared pointers keep the entries alive.
    const DownloadList copy = *entries;
    for (const DownloadEntryPtr &entry : copy) {
        if (entry->state != DownloadState::active || m_history.isRunning(entry))
            continue;
        // Neither an error nor a path is given, which the history records as a failed save with
        // its default text.
        auto completing = m_history.complete(accountId, entry, std::nullopt, std::nullopt);
        co_await at.waitFor(std::move(completing));
    }
}

} // namespace velmina
