#include "state/downloads/downloads_state.h"

#include "platform/file_opener.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace velmina {

DownloadsState::DownloadsState(AppState &state)
    : StateArea(state)
    , m_history(state)
    , m_service(state, m_history)
    , m_manager(state, m_service)
    , m_opener(std::make_unique<DesktopFileOpener>())
{
}

DownloadsState::~DownloadsState() = default;

void DownloadsState::setFileOpener(std::unique_ptr<FileOpener> opener)
{
    m_opener = std::move(opener);
}

bool DownloadsState::insideDownloads(const QString &path) const
{
    const QString root = QFileInfo(state().paths().downloadsDir()).canonicalFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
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
    QDir().mkpath(folder);
    try {
        return m_opener->open(QFileInfo(folder).canonicalFilePath());
    } catch (...) {
        return false;
    }
}

} // namespace velmina
