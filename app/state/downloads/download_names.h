#pragma once

// The names a file from a chat is saved under: a safe base name made from
// what the server or the sender wrote (never a path, a device or a
// direction trick), and a free name in the folder it goes to.

#include <QtCore/QString>
#include <cstdint>

namespace velmina {

// The given name (or the URL's last segment when it is blank), decoded,
// cut to its last segment, with the characters Windows forbids, control
// and bidi characters made "_", trailing dots and blanks dropped, the URL's
// extension added when it has none, a device name prefixed with "_", at
// most 180 characters (the stem is cut, the extension kept); "velmina_" and
// `nowMillis` when nothing usable is left.
QString safeDownloadFileName(const QString &name, const QString &url, std::int64_t nowMillis);

// The name as it stands with the characters Windows forbids, control and
// bidi characters made "_", blanks around and trailing dots cut and a
// device name prefixed with "_"; empty when nothing is left. No segment is
// taken off: a separator becomes "_" too.
QString safeBaseName(const QString &name);

// The path itself when no file is there, else "<stem>_<n><ext>" for the
// first n from 1 at which none is.
QString uniqueFilePath(const QString &path);

// "<stem>_<n><ext>" of a path (n = 0: the path itself).
QString numberedFilePath(const QString &path, int n);

} // namespace velmina
