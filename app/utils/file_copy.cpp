#include "utils/file_copy.h"

#include "utils/thread_pace.h"

#include <QtCore/QFile>

#include <algorithm>
#include <vector>

namespace velmina {

namespace {

// Short enough to end well within ThreadPace's stretch.
constexpr qint64 kStepBytes = qint64(256) << 10;

} // namespace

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
    std::vector<char> buffer(static_cast<std::size_t>(std::min(kStepBytes, std::clamp<qint64>(pieceBytes, 1, kFileCopyPieceBytes))));
    const qint64 piece = std::clamp<qint64>(pieceBytes, 1, kFileCopyPieceBytes);
    // A piece of megabytes is one stretch of the core: the copy steps
    // through it and rests between steps, so that a UI loop sharing the core
    // is not kept waiting for the scheduler's slice.
    ThreadPace pace;
    qint64 copied = 0;
    qint64 toldAt = 0;
    bool ok = true;
    while (ok) {
        const qint64 read = in.read(buffer.data(), std::min<qint64>(static_cast<qint64>(buffer.size()), piece - (copied - toldAt)));
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        ok = out.write(buffer.data(), read) == read;
        copied += read;
        if (ok && progress && copied - toldAt >= piece) {
            progress(copied, std::max(total, copied));
            toldAt = copied;
        }
        pace.breathe();
    }
    if (ok && progress && copied > toldAt)
        progress(copied, std::max(total, copied));
    ok = ok && out.flush();
    out.close();
    if (!ok)
        QFile::remove(target);
    return ok;
}

} // namespace velmina
