#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

namespace velmina {

// Writes `bytes` to `path` so that a crash at any instant leaves either the
// old file or the new one: the bytes go to `path + sideSuffix`, are flushed
// to disk, then renamed over `path`. Returns an error text on failure (the
// old file is untouched then).
std::optional<QString> writeFileAtomic(const QString &path, const QByteArray &bytes,
                                       const QString &sideSuffix = QStringLiteral(".tmp"));

// The two halves of writeFileAtomic, for callers that retry the second one:
// writes `bytes` to `path` (replacing its content) and flushes them to disk;
// then moves `from` over `to` in one step, replacing `to`.
std::optional<QString> writeFileSynced(const QString &path, const QByteArray &bytes);
std::optional<QString> replaceFile(const QString &from, const QString &to);

// Reads a whole file; absent when it does not exist or cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

// Copies `from` over `to` crash-safely (through a side file).
std::optional<QString> copyFileOver(const QString &from, const QString &to);

} // namespace velmina
