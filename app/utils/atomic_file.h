#pragma once

#include "utils/text_sink.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

class QFile;

namespace velmina {

class ThreadPace;

// The system calls behind the crash-safe writes, one virtual each so that a
// test can record their order or make one fail.
class FileLayer {
public:
    virtual ~FileLayer() = default;
    // Flushes an open file's bytes to the disk.
    virtual bool syncFile(QFile &file);
    // Moves `from` over `to` in one step, replacing `to`. On Windows a
    // program that holds `to` open for a moment (a reader, a virus scanner,
    // the search indexer) makes the replacement fail; it is tried again a
    // few times before the write counts as failed.
    virtual bool rename(const QString &from, const QString &to);
    // The pause before the next of those attempts (`attempt` counts from 0).
    virtual void waitBeforeRetry(int attempt);
    // Flushes a folder's entries (the name a rename changed) to the disk.
    virtual bool syncFolder(const QString &folder);

    static FileLayer &system();
};

// Writes `bytes` to `path` so that a crash at any instant leaves either the
// old file or the new one: the bytes go to `path + sideSuffix`, are flushed
// to disk, renamed over `path`, and the folder is flushed so that the rename
// itself survives a power cut. Returns an error text on failure (the old
// file is untouched when the failure came before the rename).
std::optional<QString> writeFileAtomic(const QString &path, const QByteArray &bytes,
                                       const QString &sideSuffix = QStringLiteral(".tmp"),
                                       FileLayer &layer = FileLayer::system());

// As writeFileAtomic, for a text made a piece at a time: the pieces go to
// the side file as they come, a few hundred kilobytes per system call, and
// `pace` breathes between every step, so that no stretch of making or
// writing a long text holds the thread's core for long. The whole text is
// never in memory at once.
std::optional<QString> writeFileAtomic(const QString &path, const MakeText &make, const QString &sideSuffix,
                                       FileLayer &layer, ThreadPace &pace);

// The two halves of writeFileAtomic, for callers that retry the second one:
// writes `bytes` to `path` (replacing its content) and flushes them to disk;
// then moves `from` over `to` in one step, replacing `to`, and flushes the
// folder of `to`.
std::optional<QString> writeFileSynced(const QString &path, const QByteArray &bytes,
                                       FileLayer &layer = FileLayer::system());
std::optional<QString> replaceFile(const QString &from, const QString &to, FileLayer &layer = FileLayer::system());

// Appends `bytes` to `path` (made when missing) and flushes them, and a new
// file's name, to the disk. A crash can leave only a prefix of `bytes`.
std::optional<QString> appendFileSynced(const QString &path, const QByteArray &bytes,
                                        FileLayer &layer = FileLayer::system());

// Reads a whole file; absent when it does not exist or cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

// Copies `from` over `to` crash-safely (through a side file).
std::optional<QString> copyFileOver(const QString &from, const QString &to);

} // namespace velmina
