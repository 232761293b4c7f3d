#pragma once

// What the app keeps on disk, for "Память и кэш": the folders and their
// sizes, the bytes by kind of media, the heaviest files, and the cache's
// clearing. Scans and deletions run on a worker thread. Only the app's own
// folders are counted (its temporary folder, its data folder, its own
// subfolder of Documents, the cache folders), and only files inside the
// cache folders (the janitor's roots) are ever deleted.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppPaths;
class Preferences;

// The untranslated kind label of a file ("Фото", "Видео", "Файлы",
// "Голосовые", "Видеокружки", "Стикеры и прочее"), from its path.
QString cacheKindOf(const QString &path);
// The six kind labels in their fixed order.
const QStringList &cacheKinds();

// "0 B", "1000 B", "1.5 KB", "15 KB", "2.0 GB" …
QString formatStorageSize(qint64 bytes);

enum class StorageBucket { temporary, support, documents };

struct DirectoryStat {
    StorageBucket bucket = StorageBucket::temporary;
    QString path;
    qint64 bytes = 0;
    int files = 0;
};

struct CacheFileInfo {
    QString name;
    QString path;
    qint64 size = 0;
    QString kind;
    qint64 modifiedMs = 0;
    // Inside a cache folder and not used by the app: offered for deletion.
    bool deletable = false;
};

struct MemoryCacheStats {
    qint64 totalBytes = 0;
    qint64 cleanableBytes = 0;
    // Every kind, in cacheKinds() order.
    std::vector<std::pair<QString, qint64>> bytesByKind;
    std::vector<DirectoryStat> folders;
    std::vector<CacheFileInfo> largestFiles;
    int fileCount() const;
};

struct StorageScanRequest {
    QString tempDir;
    QString dataDir;
    QString documentsDir; // the app's own subfolder; empty: none
    QStringList cacheRoots;
    QSet<QString> inUse;
};

inline constexpr int kLargestFilesShown = 12;

StorageScanRequest storageScanRequest(const AppPaths &paths, const QStringList &cacheRoots, QSet<QString> inUse);
// Blocking: workers and benches only.
MemoryCacheStats scanStorage(const StorageScanRequest &request);
QCoro::Task<MemoryCacheStats> loadStorageStatistics(StorageScanRequest request);

// Empties the folder (its sub-folders too; links are removed, never
// followed), keeping the files in use. False when anything could not go.
bool clearCacheFolder(const QString &folder, const QSet<QString> &inUse);

// The native media cache index's local paths; the index is removed.
QStringList takeNativeMediaIndexPaths(Preferences *preferences);

// The temporary folder (the first root) emptied, the native index's files
// inside the cache folders and the other roots removed; false when a file
// of the temporary folder stayed.
QCoro::Task<bool> clearAppCache(QStringList cacheRoots, QStringList indexPaths, QSet<QString> inUse);

// One heavy file deleted, only when it lies in a cache folder and the app
// does not use it.
QCoro::Task<bool> deleteCacheFile(QString path, QStringList cacheRoots, QSet<QString> inUse);

} // namespace velmina
