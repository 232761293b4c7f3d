#pragma once

#include "utils/completion.h"
#include "utils/text_sink.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class FileWriteQueue;
class Preferences;

// The large records of an account (the chat-list cache, the hidden and
// cleared messages, the pending reads), each in a file of its own under
// <data>/records, named by its key in base64url. Reads come from memory once
// a record was read or set, except that a record of a megabyte or more is
// read from its file again once the file holds it; writes go to the file
// write queue, so a burst of saves of one record costs one write and none
// holds the UI loop.
//
// A record can also take small changes, each appended to a change file
// beside it, so that a change costs its own few bytes on the disk and not
// the whole record's: its owner reads the record and then the changes made
// since, and folds them into a whole write now and then. A whole write
// starts a new change file and removes the older ones once it is on the
// disk; a crash before that leaves changes the record already holds, read
// again in order, which changes nothing.
//
// Older installs kept these records as preferences values under the same
// keys: the first read of a key without a file takes the value over, and
// the preferences lose it only once the file is on the disk.
class RecordFiles : public QObject {
    Q_OBJECT
public:
    using Produce = std::function<QByteArray()>;

    // An empty folder keeps the records in memory only. Without a writer,
    // the process's shared one.
    RecordFiles(QString folder, Preferences *legacy, QObject *parent = nullptr, FileWriteQueue *writer = nullptr);
    // Writes what is queued and waits for the disk.
    ~RecordFiles() override;

    std::optional<QString> getString(const QString &key);
    std::optional<QByteArray> getBytes(const QString &key);
    // The record's text, read by whoever calls the reader, on any thread: a
    // record of tens of megabytes is read from the disk (or made, when its
    // save is pending) off the loop. What the loop must do itself (find the
    // record, take over an older install's value) is done here.
    using Reader = std::function<std::optional<QByteArray>()>;
    Reader readerOf(const QString &key);
    void setString(const QString &key, const QString &text);
    // The record's text is made on the writer's thread: `produce` reads only
    // what it owns. A read before it ran makes the text there and then. A
    // long text is best made a piece at a time (`make`): the writer writes
    // it as it comes and, past a megabyte, never holds it whole.
    void setLater(const QString &key, Produce produce);
    void setLater(const QString &key, MakeText make);
    void remove(const QString &key);

    // A change to the record, one line of text without a line break: on
    // the disk after every change and write queued before it.
    void appendChange(const QString &key, const QByteArray &line);
    // Every change made since the record's text was set, or, for a text
    // read from its file, every change whole on the disk, then those made
    // since; in the order they were made.
    const std::vector<QByteArray> &changesOf(const QString &key);

    // Ends once every change made so far is on the disk; answers the error
    // text of a write that failed.
    QCoro::Task<std::optional<QString>> flushed();
    void flushNow();

    QString filePathOf(const QString &key) const;

private:
    struct Text;
    struct Entry {
        bool known = false; // false: not read yet
        std::shared_ptr<Text> text; // null: no record
        bool changesKnown = false; // false: the change files not looked for yet
        std::vector<QByteArray> changes; // since the text
        std::vector<quint64> changeFiles; // numbers of those that may be on the disk, oldest first
        quint64 nextChangeFile = 1; // the file new changes go to
    };

    Entry &entryOf(const QString &key);
    Entry &changesEntryOf(const QString &key);
    QString changeFilePathOf(const QString &key, quint64 number) const;
    void queueWrite(const QString &key, std::shared_ptr<Text> text, std::shared_ptr<Text> older);
    void removeChangeFiles(const QString &key, const std::vector<quint64> &numbers);
    // A long text its file now holds is let go of, unless set again since.
    void releaseWritten(const QString &key, std::shared_ptr<Text> text);
    void written(quint64 number, const std::optional<QString> &error);

    QString m_folder;
    Preferences *m_legacy;
    FileWriteQueue &m_writer;
    QHash<QString, Entry> m_entries;
    bool m_folderMade = false;
    quint64 m_submitted = 0;
    quint64 m_written = 0;
    std::set<quint64> m_unwritten;
    std::optional<QString> m_writeError;
    std::vector<std::pair<quint64, std::shared_ptr<Completion<std::optional<QString>>>>> m_flushWaiters;
};

} // namespace velmina
