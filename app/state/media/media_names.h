#pragma once

// The small pure rules every media send applies to names and paths: which
// kind a file is by its name, the name a file is sent under (characters
// outside a-z, A-Z, 0-9, ".", "_" and "-" become "_", so a name from
// outside never carries a separator or a drive), readable names for
// machine-made ones, the real image type from a file's first bytes, and
// the image recompression policy.

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>
#include <utility>

namespace velmina {

// A name, a path, a URL or several joined by blanks holds an image (jpg,
// jpeg, png, gif, webp, bmp, heic) or a video name anywhere in it.
bool looksLikeImageFile(const QString &text);
bool looksLikeVideoFile(const QString &text);

// The last segment of a path written with either separator.
QString fileNameFromPath(const QString &path);
// The name trimmed (the fallback when blank) with every character outside
// a-z, A-Z, 0-9, ".", "_" and "-" made "_" (separators, control and bidi
// characters among them); never "." or "..", and a Windows device name
// (CON, NUL, COM1 …) gets a "_" in front.
QString cleanFileName(const QString &name, const QString &fallback);
// A Windows device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, any case),
// alone or before a dot ("NUL.txt"): such a file cannot be made or opened.
bool isWindowsDeviceName(const QString &name);
// A network (UNC) or device path, which is never read.
bool isNetworkOrDevicePath(const QString &path);
// The name before its last dot (a leading dot does not count), cleaned;
// the fallback when nothing remains.
QString safeFileStem(const QString &name, const QString &fallback);
// Cleaned (the fallback when blank), then made readable.
QString safeUploadFileName(const QString &name, const QString &fallback, const QDateTime &at);
// A photo or video name whose stem a machine made (digits, a long hex id,
// "scaled_…", "picked_<n>_<n>") becomes "photo_2025-03-05_09-07-03.jpg"
// at `at` (local time); any other name is returned as it is.
QString friendlyMediaFileName(const QString &name, const QDateTime &at);
// "photo_2025-03-05_09-07-03.jpg" or "video_…" with `extension` (its dot
// included) at `at`, local time.
QString timedMediaFileName(bool video, const QString &extension, const QDateTime &at);
// The lower-case extension with its dot of a path's last segment, without
// a query or fragment; "" when there is none.
QString pathExtension(const QString &path);
bool isVideoExtension(const QString &extension);
// The name a prepared video goes under: its safe stem ("video" when none)
// with its own lower-cased video extension, or ".mp4" when it has none, an
// unknown one, or `forceMp4` (the video was re-encoded).
QString preparedVideoName(const QString &name, bool forceMp4 = false);
// The name a video is sent under: always with a video extension.
QString videoUploadFileName(const QString &name, const QString &path, const QDateTime &at);
// A camera capture's names, from when it was taken (the file's own
// extension when it is one of the kind): the one a person reads, "Фото
// 2026-12-28 15:04.jpg" or "Видео 2026-12-28 15:04.mp4", and the one it is
// uploaded under, whose characters upload names allow,
// "photo_2026-12-28_15-04-05.jpg".
struct CaptureNames {
    QString shown;
    QString sent;
};
CaptureNames cameraCaptureNames(bool video, const QString &path, const QDateTime &at);

// What "Сохранить в галерею" saves of a photo or video message: the name
// ("fileName" trimmed, else "video.mp4" for a video and "photo.jpg" for
// anything else, a machine-made one made readable at "createdAt") and the
// address. None without an address, or for one that names a file of this
// device or of a share ("file:", a drive, a UNC or backslash path): the
// wire never chooses a local file to copy.
struct MediaSaveRequest {
    QString name;
    QString url;
};
std::optional<MediaSaveRequest> mediaSaveRequest(const QString &type, const QString &fileName, const QString &fileUrl,
                                                 const QString &createdAt);

// Where a sticker message's pack is found: a sticker made in the sticker
// workshop names its media id in its address's path
// ("/api/sticker-workshop/media/<36 hex digits or hyphens>/…"); any other
// gives the pack id it carries ("stickerPackId", else the sticker's
// "packId"), else, for an address under "/stickers/", the lower-cased part
// of its file name before the digits ahead of its dot ("Cats12.webp" →
// "cats"). Empty fields when nothing names one.
struct StickerPackLookup {
    QString workshopMediaId;
    QString packId;
};
StickerPackLookup stickerPackLookup(const QString &fileUrl, const QString &stickerPackId, const QString &stickerPackIdOfSticker);

// The image type the first bytes show ("gif", "webp", "png", "jpg", "bmp"),
// or none.
std::optional<QString> detectedImageType(const QByteArray &head);
// The name with the extension of the detected type; unchanged when none is
// detected or the extension already matches.
QString correctImageExtension(const QByteArray &head, const QString &name);

// How a photo is recompressed before sending.
struct ImagePreparationPolicy {
    static constexpr int kMaxSide = 1920;
    static constexpr int kQuality = 76;
    bool recompress = true; // false for gif, webp, heic and heif: sent as they are
    int maxSide = kMaxSide;
    int quality = kQuality;
    static ImagePreparationPolicy forPath(const QString &name);
};

// The output (path, size) when it exists, is not the source and is smaller
// than it; else none.
std::optional<std::pair<QString, qint64>> smallerOutputFile(const std::optional<QString> &output,
                                                            const QString &sourcePath, qint64 sourceSize);

} // namespace velmina
