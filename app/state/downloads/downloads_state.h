#pragma once

// The downloads of the shared state: the history, the download service with
// its playback cache, the manager of saves from chats, and opening what was
// saved (only inside the Downloads folder); the media cache's janitor with
// the paths the app still needs (uploads waiting to go).

#include "state/downloads/download_history.h"
#include "state/downloads/file_download_service.h"
#include "state/downloads/global_download_manager.h"
#include "services/media_cache_janitor.h"
#include "state/state_area.h"

#include <memory>

namespace velmina {

class FileOpener;

class DownloadsState : private StateArea {
public:
    explicit DownloadsState(AppState &state);
    ~DownloadsState() override;

    DownloadHistory &history() { return m_history; }
    FileDownloadService &service() { return m_service; }
    GlobalDownloadManager &manager() { return m_manager; }
    MediaCacheJanitor &janitor() { return *m_janitor; }

    // A saved copy deleted from the disk: true when it is gone (also when
    // it was gone already); only a plain file whose folder is the Downloads
    // folder itself, never through a link.
    bool deleteDownloadedFile(const QString &path) const;
    // The copy's shown name and folder while it exists.
    std::optional<std::pair<QString, QString>> savedItemDetails(const QString &path) const;
    // Active entries of the account that no save of this run is making:
    // the platform has no download service to ask, so each fails with
    // "Загрузка прервана". Nothing when another account is signed in by then.
    QCoro::Task<> syncActiveDownloads(QString accountId);

    // Tests record what would be opened.
    void setFileOpener(std::unique_ptr<FileOpener> opener);

    // A saved file with its default application; false for an empty path,
    // one outside Downloads, or when the system refused it.
    bool openDownloadedFile(const QString &path);
    // The folder holding a saved file, else the Downloads folder.
    bool openSavedDownload(const std::optional<QString> &savedPath);

private:
    bool insideDownloads(const QString &path) const;

    DownloadHistory m_history;
    FileDownloadService m_service;
    GlobalDownloadManager m_manager;
    std::unique_ptr<FileOpener> m_opener;
    std::unique_ptr<MediaCacheJanitor> m_janitor;
};

} // namespace velmina
