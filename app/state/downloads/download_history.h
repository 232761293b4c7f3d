#pragma once

// Per account, every file the user saved from a chat into Downloads: what
// still runs, what finished and where it lies, what failed and why. Kept in
// the preferences under "download_history_v1_<account>", newest first;
// loaded once per account and then changed in place; listeners hear every
// change.

#include "state/state_area.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class DownloadState { active, complete, failed };

// Chat id and the chat's title at the time of the save.
using DownloadOrigin = std::pair<QString, QString>;

struct DownloadEntry {
    QString name;
    std::optional<DownloadOrigin> chat;
    std::optional<QString> savedId;
    DownloadState state = DownloadState::active;
    std::optional<QString> workId;
    std::optional<QString> path;
    std::optional<QString> error;
    // Not stored: the progress of a running save.
    qint64 received = 0;
    qint64 total = -1;

    Json toJson() const;
    // None for an object that is not a record (a missing or non-text name,
    // a field of the wrong kind). A state that is not one of the three reads
    // as failed: such a save did not leave a file this history knows of.
    static std::optional<DownloadEntry> fromJson(const Json &object);
};

using DownloadEntryPtr = std::shared_ptr<DownloadEntry>;
using DownloadList = std::vector<DownloadEntryPtr>;
using DownloadListPtr = std::shared_ptr<DownloadList>;

QString downloadStateName(DownloadState state);

class DownloadHistory : public QObject, private StateArea {
    Q_OBJECT
public:
    explicit DownloadHistory(AppState &state);

    static QString keyFor(const QString &accountId);

    // The account's list: the same list object for every caller, read once
    // (concurrent callers share the one read). A stored text that does not
    // parse is kept under "<key>.damaged" before the history starts empty;
    // a record that does not read is skipped, the rest kept.
    QCoro::Task<DownloadListPtr> entriesFor(QString accountId);

    // A running save: a new active entry at the front, in the running set,
    // written.
    QCoro::Task<DownloadEntryPtr> add(QString accountId, QString name, std::optional<DownloadOrigin> chat,
                                      std::optional<QString> savedId);
    // With a path: complete (no error); without: failed with the error or
    // "Загрузка прервана".
    QCoro::Task<> complete(QString accountId, DownloadEntryPtr entry, std::optional<QString> error,
                           std::optional<QString> path);
    // A file saved already: added complete unless an entry of that path and
    // chat is complete.
    QCoro::Task<> recordSaved(QString accountId, QString name, std::optional<DownloadOrigin> chat, QString path,
                              std::optional<QString> savedId);
    // Removes finished entries given, or whose path was deleted; active ones
    // stay. Writes only when something went.
    QCoro::Task<> removeEntries(QString accountId, std::vector<DownloadEntryPtr> entries, QSet<QString> deletedPaths);

    // Writes the list as it is now and notifies.
    void persist(const QString &accountId, const DownloadList &entries);
    // A progress change of an entry (not stored): listeners redraw.
    void notifyProgress() { Q_EMIT changed(); }

    bool isRunning(const DownloadEntryPtr &entry) const { return m_running.count(entry.get()) > 0; }

    // The lowercase hex SHA-256 of "<user>|<canonical URL>" while a user and
    // a token are known for media, else none.
    std::optional<QString> downloadSavedId(const QString &url) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<DownloadListPtr> load(QString accountId);

    std::map<QString, SharedTask<DownloadListPtr>> m_loads;
    std::set<const DownloadEntry *> m_running;
};

} // namespace velmina
