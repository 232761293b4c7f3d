#pragma once

// The downloads of the shared state: the history, the download service with
// its playback cache, the manager of saves from chats, and opening what was
// saved (only inside the Downloads folder).

#include "state/downloads/download_history.h"
#include "state/downloads/file_download_service.h"
#include "state/downloads/global_download_manager.h"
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
};

} // namespace velmina
