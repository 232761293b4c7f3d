#pragma once

// The files a person attaches to posts, comments, albums and the profile:
// read within the section's limits (64 MiB for video, 12 MiB for the rest)
// before any upload, whatever way the picker hands them over.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// A file the person picked: its name, its declared size (negative: not
// declared), and its bytes, or a stream of them, or a path of this device.
struct PostUploadFile {
    struct Stream {
        // The next chunk; none at the end.
        std::function<QCoro::Task<std::optional<QByteArray>>()> next;
        // Lets the stream go (closes what it reads from).
        std::function<void()> release;
    };
    QString name;
    qint64 declaredSize = -1;
    std::optional<QByteArray> bytes;
    std::optional<Stream> stream;
    QString path;
};

constexpr qint64 kPostsVideoLimit = 67'108'864;
constexpr qint64 kPostsFileLimit = 12'582'912;

// ".mp4", ".webm", ".mov" or ".gif" in any letter case.
bool isPostsVideoName(const QString &name);
qint64 postsUploadLimit(const QString &name);
// The file's bytes, or a `PostsError` with the limit's text.
QCoro::Task<QByteArray> readUploadBytes(PostUploadFile file);

} // namespace velmina
