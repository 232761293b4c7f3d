#pragma once

// A copy of a user's file in pieces, saying how far it got after each: a
// video of gigabytes is copied on a worker, and the person waiting sees it
// move. Like QFile::copy, the target must not exist yet; unlike it, a copy
// that fails part-way leaves no target behind.

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <functional>

namespace velmina {

inline constexpr qint64 kFileCopyPieceBytes = qint64(4) << 20;

// `progress` (copied, total) runs on the copying thread after every piece.
bool copyFileInPieces(const QString &source, const QString &target,
                      const std::function<void(qint64 copied, qint64 total)> &progress = {},
                      qint64 pieceBytes = kFileCopyPieceBytes);

} // namespace velmina
