/*
 * Measures the app's folders and clears its caches. A request built from the paths is scanned
 * folder by folder into totals, bytes by kind and a short list of the heaviest files, with prefix
 * tests on paths to keep nested folders from being counted twice. Clearing walks the cache roots
 * and leaves entries in use alone. The scanning and deleting functions block, and the coroutines
 * run them on a worker with their own copies of the arguments.
 */
#include "services/storage_statistics.h"

#include "config/preferences.h"
#include "services/media_cache_janitor.h"
#include "utils/app_paths.h"
#include "utils/json.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <map>

namespace velmina {

namespace {

const QString kNativeIndexKey = QStringLiteral("velmina_native_media_cache_index_v1");

// The slash in the prefix keeps siblings apart: /a/cache2 is not inside /a/cache. Only the folder
// is cleaned here, so the path must already be in clean form. An empty folder contains nothing.
bool insideFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString base = QDir::cleanPath(folder);
    return path == base || path.startsWith(base + u'/');
}

// Removes the entry (a folder with its contents); what the app uses stays.
bool removeEntry(const QFileInfo &info, const QSet<QString> &inUse)
{
    // Must come before the isDir test, which follows a link to a folder: going on would empty the
    // link's target.
    if (info.isSymLink() || info.isJunction())
        return QFile::remove(info.absoluteFilePath());
    if (info.isDir()) {
        bool complete = true;
        bool kept = false;
        QDir dir(info.absoluteFilePath());
        for (const QFileInfo &child :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (inUse.contains(child.absoluteFilePath())) {
                kept = true;
                continue;
            }
            // The call stands left of && so that the remaining children are still tried after one
            // has failed.
            complete = removeEntry(child, inUse) && complete;
        }
        if (!kept && complete)
            complete = QDir().rmdir(info.absoluteFilePath());
        return complete;
    }
    return QFile::remove(info.absoluteFilePath());
}

} // namespace

const QStringList &cacheKinds()
{
    // cacheKindOf picks its labels by position in this list, so a new order here needs new indexes
    // there.
    static const QStringList kinds{QStringLiteral("Фото"),      QStringLiteral("Видео"),
                                   QStringLiteral("Файлы"),     QStringLiteral("Голосовые"),
                                   QStringLiteral("Видеокружки"), QStringLiteral("Стикеры и прочее")};
    return kinds;
}

// Goes from the narrow tests to the broad ones. The words are looked for in the whole lower-cased
// path, folders included, and the extension is asked only afterwards: /tmp/video_note_1.mp4 is
// index 4 by its name, while /tmp/1.mp4 falls through to index 1.
QString cacheKindOf(const QString &path)
{
    const QString lower = path.toLower();
    const auto any = [&](std::initializer_list<const char *> parts) {
        return std::any_of(parts.begin(), parts.end(), [&](const char *part) { return lower.contains(QLatin1String(part)); });
    };
    const QString suffix = QFileInfo(lower).suffix();
    const auto ext = [&](std::initializer_list<const char *> list) {
        return std::any_of(list.begin(), list.end(), [&](const char *e) { return suffix == QLatin1String(e); });
    };
    // The fetched pictures go by the digest of their address, no extension.
    if (any({"/media_images/"}))
        return cacheKinds()[0];
    if (any({"p2p_video", "video_note", "circle"}))
        return cacheKinds()[4];
    if (any({"voice", "audio", "m4a", "ogg"}))
        return cacheKinds()[3];
    if (ext({"jpg", "jpeg", "png", "webp", "gif", "bmp", "heic"}))
        return cacheKinds()[0];
    if (ext({"mp4", "mov", "mkv", "webm", "avi", "m4v"}))
        return cacheKinds()[1];
    if (ext({"mp3", "aac", "wav", "oga", "opus", "m4a"}))
        return cacheKinds()[3];
    if (ext({"json", "txt", "pdf", "doc", "docx", "xls", "xlsx", "zip", "rar"}))
        return cacheKinds()[2];
    // Unknown or missing extensions end up in the last kind, so every file has one.
    return cacheKinds()[5];
}

QString formatStorageSize(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int divisions = 0;
    // Stops at TB, the last unit; larger values just get a longer number.
    while (value >= 1024 && divisions < 4) {
        value /= 1024;
        ++divisions;
    }
    // One decimal only below 10 and never for plain bytes: 1536 is divided once to 1.5 and gives
    // 1.5 KB, 15360 gives 15 KB. The unit is chosen before rounding, so 1048575 gives 1024 KB.
    const QString number = value < 10 && divisions > 0 ? QString::number(value, 'f', 1) : QString::number(value, 'f', 0);
    return number + u' ' + QLatin1String(units[divisions]);
}

int MemoryCacheStats::fileCount() const
{
    int count = 0;
    for (const DirectoryStat &folder : folders)
        count += folder.files;
    return count;
}

StorageScanRequest storageScanRequest(const AppPaths &paths, const QStringList &cacheRoots, QSet<QString> inUse)
{
    StorageScanRequest request;
    // Cleaned so that the prefix tests of the scan can match these paths.
    request.tempDir = QDir::cleanPath(paths.tempDir());
    request.dataDir = paths.dataDir().isEmpty() ? QString() : QDir::cleanPath(paths.dataDir());
    // Only the app's own subfolder of Documents: the rest is the user's.
    if (!paths.documentsDir().isEmpty())
        request.documentsDir = QDir::cleanPath(QDir(paths.documentsDir()).filePath(QStringLiteral("Velmina")));
    request.cacheRoots = cacheRoots;
    request.inUse = std::move(inUse);
    return request;
}

// Scans the temporary folder, then the data folder without it, then cache roots outside both, then
// Documents. With 10 MB temporary, and 50 MB of other data of which 20 MB lie in a cache root, the
// total is 60 MB and the cleanable part 30 MB.
MemoryCacheStats scanStorage(const StorageScanRequest &request)
{
    MemoryCacheStats stats;
    std::map<QString, qint64> byKind;
    std::vector<CacheFileInfo> largest;
    // Keeps the candidates bounded without sorting for each file: the 49th entry triggers a sort
    // and a cut to 12. What is cut already has 12 files at least as large ahead of it, so it could
    // not reach the final list.
    const auto keepLargest = [&](CacheFileInfo info) {
        largest.push_back(std::move(info));
        if (static_cast<int>(largest.size()) > kLargestFilesShown * 4) {
            std::stable_sort(largest.begin(), largest.end(),
                             [](const CacheFileInfo &a, const CacheFileInfo &b) { return a.size > b.size; });
            largest.resize(kLargestFilesShown);
        }
    };
    const auto scan = [&](StorageBucket bucket, const QString &folder, const QString &skip) {
        DirectoryStat stat{.bucket = bucket, .path = folder};
        for (const CacheFile &file : listCacheFiles(folder)) {
            // A temporary folder inside the data folder counts once, under its own bucket.
            if (!skip.isEmpty() && insideFolder(file.path, skip))
                continue;
            stat.bytes += file.size;
            ++stat.files;
            const QString kind = cacheKindOf(file.path);
            byKind[kind] += file.size;
            keepLargest({.name = QFileInfo(file.path).fileName(),
                         .path = file.path,
                         .size = file.size,
                         .kind = kind,
                         .modifiedMs = file.modifiedMs,
                         .deletable = bucket != StorageBucket::documents && !request.inUse.contains(file.path) &&
                                      std::any_of(request.cacheRoots.begin(), request.cacheRoots.end(),
                                                  [&](const QString &root) { return insideFolder(file.path, root); })});
        }
        stats.totalBytes += stat.bytes;
        stats.folders.push_back(stat);
        return stat;
    };
    const DirectoryStat temporary = scan(StorageBucket::temporary, request.tempDir, {});
    stats.cleanableBytes += temporary.bytes;
    if (!request.dataDir.isEmpty())
        scan(StorageBucket::support, request.dataDir, request.tempDir);
    // The other cache folders: inside the data folder they are counted
    // there already, elsewhere (the fetched pictures in the system's cache
    // folder) as folders of their own.
    for (const QString &root : request.cacheRoots) {
        const QString folder = QDir::cleanPath(root);
        // Already cleanable as part of the temporary folder.
        if (insideFolder(folder, request.tempDir))
            continue;
        // The data folder's scan has these bytes in the total, so only the cleanable sum grows
        // here.
        if (insideFolder(folder, request.dataDir)) {
            for (const CacheFile &file : listCacheFiles(folder))
                if (!insideFolder(file.path, request.tempDir))
                    stats.cleanableBytes += file.size;
        } else {
            // A root outside both folders was not seen yet: the scan adds it to the total and
            // lists it as a folder of its own.
            stats.cleanableBytes += scan(StorageBucket::temporary, folder, {}).bytes;
        }
    }
    // Documents inside the data folder were counted with it.
    if (!request.documentsDir.isEmpty() && !insideFolder(request.documentsDir, request.dataDir))
        scan(StorageBucket::documents, request.documentsDir, {});
    // A kind without files is still listed: the map's operator[] creates it with 0.
    for (const QString &kind : cacheKinds())
        stats.bytesByKind.emplace_back(kind, byKind[kind]);
    // Since the last cut up to 36 files may have been appended unsorted, so the list is sorted
    // once more.
    std::stable_sort(largest.begin(), largest.end(),
                     [](const CacheFileInfo &a, const CacheFileInfo &b) { return a.size > b.size; });
    if (static_cast<int>(largest.size()) > kLargestFilesShown)
        largest.resize(kLargestFilesShown);
    stats.largestFiles = std::move(largest);
    return stats;
}

QCoro::Task<MemoryCacheStats> loadStorageStatistics(StorageScanRequest request)
{
    // The lambda owns the request, so the worker reads nothing that belongs to the caller.
    auto work = [request = std::move(request)] { return scanStorage(request); };
    auto scanning = runOnWorker<MemoryCacheStats>(std::move(work));
    co_return co_await std::move(scanning);
}

bool clearCacheFolder(const QString &folder, const QSet<QString> &inUse)
{
    const QFileInfo root(folder);
    // A missing folder has nothing to clear and counts as success. A link is left alone, as
    // listing it would reach into its target.
    if (!root.isDir() || root.isSymLink())
        return true;
    bool complete = true;
    // Without Hidden and System, dot files and the like would be passed over and stay behind.
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // Compared as text, so the set must hold absolute paths in the form QFileInfo gives. A
        // folder named in it is kept whole.
        if (inUse.contains(entry.absoluteFilePath()))
            continue;
        complete = removeEntry(entry, inUse) && complete;
    }
    return complete;
}

QStringList takeNativeMediaIndexPaths(Preferences *preferences)
{
    QStringList paths;
    if (!preferences)
        return paths;
    const std::optional<QString> text = preferences->getString(kNativeIndexKey);
    // Removed before parsing, so a damaged index goes too and a second call returns an empty list.
    preferences->remove(kNativeIndexKey);
    if (!text || text->isEmpty())
        return paths;
    const std::optional<Json> index = parseJson(text->toUtf8());
    if (!index || !index->is_object())
        return paths;
    for (const auto &[key, record] : index->items()) {
        if (!record.is_object())
            continue;
        // Gives an empty string for a missing or non-string field; get on another type would
        // throw.
        const auto textOf = [&](const char *name) {
            const auto found = record.find(name);
            return found != record.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                               : QString();
        };
        // A record counts only with all four fields filled, although just the path is used.
        if (textOf("messageId").isEmpty() || textOf("chatId").isEmpty() || textOf("remoteUrl").isEmpty() ||
            textOf("localPath").isEmpty())
            continue;
        paths << textOf("localPath");
    }
    return paths;
}

// The order of the roots matters: the first is emptied but kept as a folder, and it alone decides
// the result. With no roots there is nothing to do, and the index paths are left untouched as
// well.
QCoro::Task<bool> clearAppCache(QStringList cacheRoots, QStringList indexPaths, QSet<QString> inUse)
{
    auto work = [cacheRoots, indexPaths, inUse] {
        if (cacheRoots.isEmpty())
            return true;
        const bool complete = clearCacheFolder(cacheRoots.front(), inUse);
        // The index's files only where the cache may act: never the vault,
        // the preferences or a file of the user's.
        for (const QString &path : indexPaths)
            if (!inUse.contains(path) && cacheDeleteAllowed(path, cacheRoots))
                QFile::remove(path);
        // The other roots go entirely, but rmdir removes only an empty folder, so one that still
        // holds a file in use remains.
        for (qsizetype i = 1; i < cacheRoots.size(); ++i)
            if (clearCacheFolder(cacheRoots[i], inUse))
                QDir().rmdir(cacheRoots[i]);
        return complete;
    };
    auto clearing = runOnWorker<bool>(std::move(work));
    co_return co_await std::move(clearing);
}

// False when the file is in use, lies where the cache may not delete, or could not be removed, for
// instance because it is already gone.
QCoro::Task<bool> deleteCacheFile(QString path, QStringList cacheRoots, QSet<QString> inUse)
{
    auto work = [path, cacheRoots, inUse] {
        if (inUse.contains(path) || !cacheDeleteAllowed(path, cacheRoots))
            return false;
        return QFile::remove(path);
    };
    auto deleting = runOnWorker<bool>(std::move(work));
    co_return co_await std::move(deleting);
}

} // namespace velmina
