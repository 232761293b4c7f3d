/*
 * Checks the segments in list order, then moves a single one to the output path or awaits the
 * joiner for several and checks the file it produced. Failures leave as exceptions through the
 * returned task; nothing is removed or moved before the segment checks have passed.
 */
#include "services/video_note_segments.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

QCoro::Task<QString> mergeVideoNoteSegments(QStringList segmentPaths, QString outputPath, VideoNoteJoiner joiner)
{
    if (segmentPaths.isEmpty())
        throw std::invalid_argument("segmentPaths: Must not be empty");
    QStringList absolute;
    for (const QString &given : segmentPaths) {
        const QString path = given.trimmed();
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists() || !info.isFile() || info.size() <= 0)
            throw VideoNoteFileError("Video-note segment is missing or empty", path);
        absolute << info.absoluteFilePath();
    }
    const QString output = QFileInfo(outputPath).absoluteFilePath();
    QDir().mkpath(QFileInfo(output).absolutePath());
    if (absolute.size() > 1 && !joiner)
        throw std::runtime_error(kVideoNoteJoinMissing);
    // A leftover file would make the rename fail, as QFile::rename does not overwrite; an output
    // that is itself a segment is kept.
    if (QFileInfo::exists(output) && !absolute.contains(output))
        QFile::remove(output);
    if (absolute.size() == 1) {
        if (absolute.front() != output && !QFile::rename(absolute.front(), output))
            throw VideoNoteFileError("Video-note segment could not be moved", absolute.front());
        co_return output;
    }
    auto joining = joiner(absolute, output);
    const std::optional<QString> answer = co_await std::move(joining);
    // A none or blank answer means the joiner wrote to `output`.
    const QString merged = answer && !answer->trimmed().isEmpty() ? answer->trimmed() : output;
    const QFileInfo result(merged);
    if (!result.exists() || result.size() <= 0)
        throw VideoNoteFileError("Merged video note is empty", merged);
    co_return merged;
}

} // namespace velmina
