#pragma once

// A round video recorded in several segments becomes one file before it is
// sent. One segment is moved into place; several are joined by the
// platform's "velmina/video_notes" service, which no host of ours has, so a
// note of several segments fails and its segments stay where they are.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

// A segment or the joined file that is missing or empty; names the path.
class VideoNoteFileError : public std::runtime_error {
public:
    VideoNoteFileError(const std::string &message, QString path)
        : std::runtime_error(message)
        , m_path(std::move(path))
    {
    }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// The platform's join: the segments' absolute paths in order and the output
// path; the joined file's path, none for the output path. Throws its own
// error when it cannot.
using VideoNoteJoiner = std::function<QCoro::Task<std::optional<QString>>(QStringList paths, QString outputPath)>;

// The text of the error a missing join gives.
inline constexpr const char *kVideoNoteJoinMissing = "velmina/video_notes: mergeSegments is not implemented";

// The merged note's path. Throws std::invalid_argument for an empty list,
// VideoNoteFileError for a blank, missing or empty segment (before anything
// is moved or deleted) or an empty result, and the joiner's error (without
// a joiner: std::runtime_error with kVideoNoteJoinMissing) for several.
QCoro::Task<QString> mergeVideoNoteSegments(QStringList segmentPaths, QString outputPath, VideoNoteJoiner joiner = {});

} // namespace velmina
