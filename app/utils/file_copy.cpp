#include "utils/file_copy.h"

#include <QtCore/QFile>

#include <algorithm>
#include <vector>

namespace velmina {

bool copyFileInPieces(const QString &source, const QString &target,
                      const std::function<void(qint64, qint64)> &progress, qint64 pieceBytes)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(target);
    // Never over another file: the caller chose a name of its own.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const qint64 total = in.size();
    std::vector<char> piece(static_cast<std::size_t>(std::clamp<qint64>(pieceBytes, 1, kFileCopyPieceBytes)));
    qint64 copied = 0;
    bool ok = true;
    while (ok) {
        const qint64 read = in.read(piece.data(), static_cast<qint64>(piece.size()));
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        ok = out.write(piece.data(), read) == read;
        copied += read;
        if (ok && progress)
            progress(copied, std::max(total, copied));
    }
    ok = ok && out.flush();
    out.close();
    if (!ok)
        QFile::remove(target);
    return ok;
}

} // namespace velmina
