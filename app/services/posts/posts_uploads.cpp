/*
 * Brings a picked file into memory as one byte array, whichever of three forms it comes in, and
 * refuses it when empty or over the limit its name sets. Bytes already held are preferred, then a
 * stream, then a path. All three end at the same final check.
 */
#include "services/posts/posts_uploads.h"

#include "l10n/tr.h"
#include "services/posts/posts_values.h"
#include "utils/worker.h"

#include <QtCore/QFile>

namespace velmina {

bool isPostsVideoName(const QString &name)
{
    for (const char *extension : {".mp4", ".webm", ".mov", ".gif"})
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return true;
    return false;
}

qint64 postsUploadLimit(const QString &name)
{
    return isPostsVideoName(name) ? kPostsVideoLimit : kPostsFileLimit;
}

QCoro::Task<QByteArray> readUploadBytes(PostUploadFile file)
{
    const qint64 limit = postsUploadLimit(file.name);
    // An early refusal only: an undeclared size of -1 passes here, and the bytes actually read are
    // measured later.
    if (file.declaredSize > limit) {
        if (isPostsVideoName(file.name))
            throw PostsError(PostsError::Kind::state, l10n::tr(QStringLiteral("Видео — до 64 МБ")));
        throw PostsError(PostsError::Kind::state, l10n::tr(QStringLiteral("Фото и документы — до 12 МБ")));
    }
    QByteArray bytes;
    if (file.bytes) {
        bytes = std::move(*file.bytes);
    } else if (file.stream) {
        PostUploadFile::Stream &stream = *file.stream;
        for (;;) {
            auto reading = stream.next();
            std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!chunk)
                break;
            // Tested before the chunk is added, so the buffer never grows past the limit.
            if (bytes.size() + chunk->size() > limit) {
                if (stream.release)
                    stream.release();
                throw PostsError(PostsError::Kind::state, l10n::tr(QStringLiteral("Файл превышает допустимый размер")));
            }
            bytes += *chunk;
        }
        if (stream.release)
            stream.release();
    } else {
        // A file of any size may lie at the path: its size is asked first,
        // and no more than one byte past the limit is ever read, off the
        // interface's thread.
        auto reading = runOnWorker<QByteArray>([path = file.path, limit] {
            QFile source(path);
            // An oversized or unreadable file comes back as an empty array, which the final check
            // turns into the error.
            if (source.size() > limit + 1 || !source.open(QIODevice::ReadOnly))
                return QByteArray();
            // The extra byte reveals a file that is too long: limit + 1 bytes fail the check
            // below, while exactly the limit passes.
            return source.read(limit + 1);
        });
        bytes = co_await std::move(reading);
    }
    if (bytes.isEmpty() || bytes.size() > limit)
        throw PostsError(PostsError::Kind::state, l10n::tr(QStringLiteral("Файл пуст или превышает допустимый размер")));
    co_return bytes;
}

} // namespace velmina
