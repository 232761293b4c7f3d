#pragma once

#include "utils/completion.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class FileWriteQueue;

// The preferences store: one JSON object of key-value pairs in the data
// folder. Values are read from memory, so a value read after a set is the
// new one. The changes of one turn of the event loop are written together,
// crash-safely, by the file write queue's thread, in the order they were
// made; the store's end writes what is left. Secrets never go here (they
// live in the vault).
class Preferences : public QObject {
    Q_OBJECT
public:
    // Without a writer, the process's shared one.
    explicit Preferences(QString filePath, QObject *parent = nullptr, FileWriteQueue *writer = nullptr);
    ~Preferences() override;

    // Reads the file (after any write of it still queued); a missing or
    // unreadable file gives an empty store.
    void load();
    bool isLoaded() const { return m_loaded; }

    std::optional<Json> value(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Each answers the error text of the last write that failed, until one
    // succeeds (a disk that refuses the file keeps refusing it); the new
    // value is kept in memory either way and written at the end of the turn.
    std::optional<QString> setString(const QString &key, const QString &value);
    std::optional<QString> setBool(const QString &key, bool value);
    std::optional<QString> setInt(const QString &key, qint64 value);
    std::optional<QString> setDouble(const QString &key, double value);
    std::optional<QString> setStringList(const QString &key, const QStringList &value);
    std::optional<QString> setValue(const QString &key, Json value);
    std::optional<QString> remove(const QString &key);

    const QString &filePath() const { return m_filePath; }

    // Ends once every change made so far is on the disk (or newer ones
    // are): what a caller awaits before it reports a value as kept. Answers
    // the write's error text.
    QCoro::Task<std::optional<QString>> flushed();
    // Writes what is queued and waits for the disk: the exit.
    void flushNow();

Q_SIGNALS:
    void changed(const QString &key);

private:
    void scheduleSave();
    void save();
    void written(quint64 through, const std::optional<QString> &error);

    QString m_filePath;
    FileWriteQueue &m_writer;
    Json m_values = Json::object();
    bool m_loaded = false;
    bool m_saveQueued = false;
    quint64 m_submitted = 0;
    quint64 m_written = 0;
    std::optional<QString> m_writeError;
    std::vector<std::pair<quint64, std::shared_ptr<Completion<std::optional<QString>>>>> m_flushWaiters;
};

// Repairs the preferences file before anything reads it: a file that decodes
// as a JSON object is copied over its ".bak"; else a good ".bak" is copied
// back; else the file is renamed with ".damaged". Never fails; problems are
// logged as "Settings check failed: ...".
void checkSettingsFile(const QString &filePath);

} // namespace velmina
