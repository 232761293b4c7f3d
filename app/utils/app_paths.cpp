/*
 * Settles where the app's folders are and decides whether a given path lies inside them. The two
 * factories feed one constructor, which fills in folders left empty. The containment checks
 * resolve both the path and the folder through canonicalOrClean before comparing text, so links
 * and ".." in existing paths do not affect the match.
 */
#include "utils/app_paths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QFile>

namespace velmina {

namespace {

QString appFolderUnder(const QString &base)
{
    return QDir(base).filePath(QStringLiteral("ru.velmina/Velmina"));
}

QString canonicalOrClean(const QString &path)
{
    const QFileInfo info(path);
    // Empty when nothing exists at the path, which is what leads to the fallbacks below.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not there yet: resolve the parent that exists and append the rest.
    const QFileInfo parent(info.absolutePath());
    // If /var/link points to /data, a missing /var/link/new.txt becomes /data/new.txt, comparable
    // with a resolved folder.
    const QString parentCanonical = parent.canonicalFilePath();
    if (!parentCanonical.isEmpty())
        return QDir(parentCanonical).filePath(info.fileName());
    // With the parent missing too, the path is only made absolute and tidied as text.
    return QDir::cleanPath(info.absoluteFilePath());
}

// Expects a path already resolved by canonicalOrClean; only the folder is resolved here. An unset
// folder contains nothing.
bool isInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = canonicalOrClean(folder);
    // The added slash keeps /data/app2 from counting as inside /data/app; the folder itself does
    // count.
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

// The parameters end with temp, cache, downloads, which is not the member order, so take care when
// passing them by position.
AppPaths::AppPaths(QString dataDir, QString logDir, QString documentsDir, QString tempDir, QString cacheDir,
                   QString downloadsDir)
    : m_dataDir(std::move(dataDir))
    , m_logDir(std::move(logDir))
    , m_documentsDir(std::move(documentsDir))
    , m_downloadsDir(std::move(downloadsDir))
    , m_tempDir(std::move(tempDir))
    , m_cacheDir(std::move(cacheDir))
{
    // Without a data folder these stay empty rather than becoming paths relative to the working
    // directory.
    if (m_tempDir.isEmpty() && !m_dataDir.isEmpty())
        m_tempDir = QDir(m_dataDir).filePath(QStringLiteral("tmp"));
    if (m_cacheDir.isEmpty() && !m_dataDir.isEmpty())
        m_cacheDir = QDir(m_dataDir).filePath(QStringLiteral("cache"));
    if (m_downloadsDir.isEmpty())
        m_downloadsDir = m_documentsDir;
}

AppPaths AppPaths::standard()
{
    // The variable is read on every platform and wins whenever it is set; the Qt location is the
    // fallback.
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString data = appFolderUnder(base);
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString cacheBase = qEnvironmentVariable("LOCALAPPDATA");
    if (cacheBase.isEmpty())
        cacheBase = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // The empty argument is the temp folder, which the constructor turns into "tmp" inside the
    // data folder.
    return AppPaths(data, QDir(data).filePath(QStringLiteral("logs")), docs, {}, appFolderUnder(cacheBase),
                    QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

AppPaths AppPaths::under(const QString &root)
{
    const QDir dir(root);
    return AppPaths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("logs")),
                    dir.filePath(QStringLiteral("documents")), dir.filePath(QStringLiteral("tmp")),
                    dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("downloads")));
}

QString AppPaths::pictureCacheDir() const
{
    return m_cacheDir.isEmpty() ? QString() : QDir(m_cacheDir).filePath(QStringLiteral("media_images"));
}

QString AppPaths::tempDir() const
{
    // Permissions are narrowed only when the folder was missing, after mkpath since they need
    // something to apply to. An existing folder keeps its own.
    if (!m_tempDir.isEmpty() && !QFileInfo::exists(m_tempDir)) {
        QDir().mkpath(m_tempDir);
        QFile::setPermissions(m_tempDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return m_tempDir;
}

QString AppPaths::dataFile(const QString &name) const
{
    // An absolute name comes back unchanged, as filePath joins only relative ones.
    return QDir(m_dataDir).filePath(name);
}

bool AppPaths::isInsideAppFolders(const QString &path) const
{
    // Resolved once for all four comparisons. Documents and downloads are not among them, as they
    // hold the user's own files.
    const QString resolved = canonicalOrClean(path);
    return isInside(resolved, m_dataDir) || isInside(resolved, m_logDir) || isInside(resolved, m_tempDir)
        || isInside(resolved, m_cacheDir);
}

} // namespace velmina

namespace velmina {

bool AppPaths::isInsideMediaFolders(const QString &path) const
{
    if (path.trimmed().isEmpty())
        return false;
    const QString resolved = canonicalOrClean(path);
    // Narrower than isInsideAppFolders: being in the data folder is not enough, so
    // preferences.json directly inside it does not match.
    if (isInside(resolved, dataFile(QStringLiteral("pending_uploads"))) ||
        isInside(resolved, dataFile(QStringLiteral("sent_media_cache"))) || isInside(resolved, m_tempDir))
        return true;
    // <documents>/local_notes_accounts/<account>/media/...
    const QString notes = canonicalOrClean(m_documentsDir + QStringLiteral("/local_notes_accounts"));
    // With no documents folder, the notes path above would start at the file system root, so it is
    // discarded here.
    if (m_documentsDir.isEmpty() || !resolved.startsWith(notes + QLatin1Char('/')))
        return false;
    // "acc/media/a.jpg" splits into three parts and passes; "acc/media" has only two and fails.
    // The size test must come before rest[1] is read.
    const QStringList rest = resolved.mid(notes.size() + 1).split(QLatin1Char('/'));
    return rest.size() > 2 && rest[1] == QLatin1String("media");
}

} // namespace velmina
