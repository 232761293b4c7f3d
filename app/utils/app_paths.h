#pragma once

#include <QtCore/QString>

namespace velmina {

// The app's own folders. Everything that touches the disk is handed one of
// these, so tests point the whole app at a temporary folder.
class AppPaths {
public:
    // dataDir: the application-support folder (preferences, vault, caches).
    // logDir: empty means "no log for this run".
    // cacheDir empty: "cache" inside the data folder.
    // downloadsDir empty: the documents folder.
    AppPaths(QString dataDir, QString logDir, QString documentsDir, QString tempDir = {}, QString cacheDir = {},
             QString downloadsDir = {});

    // Windows: %APPDATA%\ru.velmina\Velmina; elsewhere the XDG data home
    // with the same two folders. Logs go to <data>/logs. The cache folder is
    // the same two folders under %LOCALAPPDATA% (not roaming), elsewhere
    // under the XDG cache home.
    static AppPaths standard();
    // All folders inside one root (tests).
    static AppPaths under(const QString &root);

    const QString &dataDir() const { return m_dataDir; }
    const QString &logDir() const { return m_logDir; }
    const QString &documentsDir() const { return m_documentsDir; }
    // Where files saved from chats go: the user's Downloads folder, else
    // the documents folder.
    const QString &downloadsDir() const { return m_downloadsDir; }
    // The application cache folder: data that may be lost (the secure cache).
    const QString &cacheDir() const { return m_cacheDir; }
    // The pictures of messages and avatars fetched to disk: "media_images"
    // of the cache folder, one of the folders the cache's upkeep manages.
    QString pictureCacheDir() const;
    // Owner-only folder for temporary files of this app (never the shared
    // system temp folder). Created on first use.
    QString tempDir() const;

    QString dataFile(const QString &name) const;
    QString preferencesFile() const { return dataFile(QStringLiteral("preferences.json")); }

    // True when `path` resolves to a location inside one of the app's own
    // folders; deletions check this first.
    bool isInsideAppFolders(const QString &path) const;

    // True when `path` lies in a folder where the app keeps copies of media
    // it made itself: pending uploads, sent media, the notes' media of any
    // account and the app's temporary folder. Only such files are read to
    // show a message's picture.
    bool isInsideMediaFolders(const QString &path) const;

private:
    QString m_dataDir;
    QString m_logDir;
    QString m_documentsDir;
    QString m_downloadsDir;
    QString m_tempDir;
    QString m_cacheDir;
};

} // namespace velmina
