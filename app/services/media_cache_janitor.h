#pragma once

// Keeps the media the app put on disk (its own temporary folder,
// <data>/offline_media and the fetched pictures' folder) within the two
// limits the user picks: how long a file may stay and how large the caches
// may grow. A sweep starts only when a limit changes; it lists and deletes
// on a worker thread, joins a sweep already running, and never touches a
// file changed within the last hour, a link, anything outside those folders
// or a file the app's own records still point at.

#include "utils/clock.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppPaths;
class Preferences;

// One regular file of a cache folder.
struct CacheFile {
    QString path;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

// Every regular file under the folder, its sub-folders included; links are
// neither followed nor listed; a missing folder lists nothing. Blocking:
// workers only.
std::vector<CacheFile> listCacheFiles(const QString &folder);

// The folder a cache delete may act in holds the path: the path is a plain
// file (no link) whose real location lies inside one of the roots.
bool cacheDeleteAllowed(const QString &path, const QStringList &roots);

class MediaCacheJanitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultKeepDays = 7;
    static constexpr qint64 kDefaultMaxBytes = 2147483648LL;
    static constexpr std::array<int, 4> kKeepDayChoices{3, 7, 30, 0};
    static constexpr std::array<qint64, 4> kByteChoices{1073741824LL, 2147483648LL, 5368709120LL, 0};
    static constexpr qint64 kProtectWindowMs = 3'600'000;
    static constexpr qint64 kDayMs = 86'400'000;

    // The paths the app's records still point at (uploads waiting to go,
    // files being written): a sweep and a clear leave them.
    using InUse = std::function<QCoro::Task<QSet<QString>>()>;

    MediaCacheJanitor(const AppPaths &paths, Preferences *preferences, Clock &clock, InUse inUse = {},
                      QObject *parent = nullptr);
    ~MediaCacheJanitor() override;

    int keepDays() const { return m_keepDays; }
    qint64 maxBytes() const { return m_maxBytes; }
    bool settingsLoaded() const { return m_loaded; }
    // Runs started in this process (tests: two quick changes, one sweep).
    int runsStarted() const { return m_runs; }

    // The folders the janitor and a cache clear may act in: the temporary
    // folder, then <data>/offline_media.
    QStringList cacheRoots() const;
    QString offlineMediaDir() const;

    // Reads the stored limits once; a value outside its choices leaves the
    // default.
    void loadSettings();

    // A value among the choices and different from the current one: kept,
    // listeners told, stored, a sweep requested (not awaited).
    void setKeepDays(int days);
    void setMaxBytes(qint64 bytes);

    // The running sweep, or a new one; bytes freed, 0 on any failure.
    QCoro::Task<qint64> ensureRunning();

    QCoro::Task<QSet<QString>> pathsInUse() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<qint64> run();

    const AppPaths &m_paths;
    Preferences *m_preferences;
    Clock &m_clock;
    InUse m_inUse;
    int m_keepDays = kDefaultKeepDays;
    qint64 m_maxBytes = kDefaultMaxBytes;
    bool m_loaded = false;
    int m_runs = 0;
    std::optional<SharedTask<qint64>> m_running;
};

} // namespace velmina
