/*
 * Works on names, paths and the first bytes of media files to decide what a file is called, what
 * type it has and whether it may be saved or recompressed. Names for upload pass through a chain:
 * disallowed characters are replaced first, then stems that look machine-made give way to a date
 * and time. Image types are read from signatures, video types only from extensions. Apart from the
 * file check in smallerOutputFile, the functions depend on their arguments, the local time zone
 * and the current translation. The regular expressions and lists are built once, on first use.
 */
#include "state/media/media_names.h"

#include "l10n/tr.h"
#include "utils/json.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace velmina {

namespace {

const QRegularExpression &imagePattern()
{
    // Lowercase only, so callers lower the text first. The extension must be followed by ?, #,
    // white space or the end: "a.jpg?x=1" matches, "a.jpg.txt" does not.
    static const QRegularExpression pattern(QStringLiteral(R"(\.(jpe?g|png|gif|webp|bmp|heic)(\?|#|\s|$))"));
    return pattern;
}

const QRegularExpression &videoPattern()
{
    // Lists the same extensions as isVideoExtension; a change to one belongs in the other too.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\.(mp4|mov|webm|mkv|avi|wmv|3gp|3gpp|3g2|m4v|ts|m2ts|mpg|mpeg|ogv)(\?|#|\s|$))"));
    return pattern;
}

bool allowedNameChar(QChar c)
{
    // ASCII only: letters of other alphabets, though valid in file names, count as disallowed.
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '-';
}

QString replaceDisallowed(QString text)
{
    // Works per UTF-16 unit and keeps the length, so an emoji made of two units turns into two
    // underscores.
    for (QChar &c : text)
        if (!allowedNameChar(c))
            c = QLatin1Char('_');
    return text;
}

// The dot that starts the extension; -1 without one (a leading dot is none).
qsizetype extensionDot(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives 5, while ".profile" gives -1 because its only dot is at 0.
    return dot > 0 ? dot : -1;
}

bool machineMadeStem(const QString &stem)
{
    // Matches stems of 1 to 12 digits, 24 or more hex digits and dashes (as in a UUID), and the
    // scaled_ and picked_ forms. "1000012345" matches, "summer" does not.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:[0-9]{1,12}|[0-9a-fA-F-]{24,}|scaled_\w+|picked_[0-9]+_[0-9]+)$)"));
    return pattern.match(stem).hasMatch();
}

} // namespace

bool looksLikeImageFile(const QString &text) { return imagePattern().match(text.toLower()).hasMatch(); }

bool looksLikeVideoFile(const QString &text) { return videoPattern().match(text.toLower()).hasMatch(); }

QString fileNameFromPath(const QString &path)
{
    // Cuts at both kinds of separator, whatever the platform: "C:\a/b.jpg" gives "b.jpg". A path
    // ending in a separator gives an empty name.
    return path.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
}

QString cleanFileName(const QString &name, const QString &fallback)
{
    const QString trimmed = name.trimmed();
    QString safe = replaceDisallowed(trimmed.isEmpty() ? fallback : trimmed);
    if (safe.isEmpty())
        safe = replaceDisallowed(fallback);
    // Never a name that climbs out of the folder.
    if (safe == u"." || safe == u"..")
        safe = QStringLiteral("file");
    // Windows reserves these names even with an extension, so "con.txt" becomes "_con.txt".
    if (isWindowsDeviceName(safe))
        safe.prepend(QLatin1Char('_'));
    return safe;
}

bool isWindowsDeviceName(const QString &name)
{
    // The device name must be the whole name or stand before the first dot: "nul" and "COM1.txt"
    // match, "console.txt" does not.
    static const QRegularExpression device(QStringLiteral(R"(^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\.|$))"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

bool isNetworkOrDevicePath(const QString &path)
{
    // Windows takes either slash, so all four pairs of leading separators count as a network or
    // device path.
    return path.startsWith(u"\\\\") || path.startsWith(u"//") || path.startsWith(u"\\/") ||
           path.startsWith(u"/\\");
}

QString safeFileStem(const QString &name, const QString &fallback)
{
    const qsizetype dot = extensionDot(name);
    // Dots inside the stem stay: "a b.tar.gz" gives "a_b.tar". The fallback is used only for an
    // empty stem; a name made wholly of disallowed characters becomes underscores instead.
    const QString stem = replaceDisallowed(dot < 0 ? name : name.left(dot));
    return stem.isEmpty() ? fallback : stem;
}

QString safeUploadFileName(const QString &name, const QString &fallback, const QDateTime &at)
{
    // Cleaning comes first, so the stem test sees the name as it would be uploaded.
    return friendlyMediaFileName(cleanFileName(name, fallback), at);
}

QString friendlyMediaFileName(const QString &name, const QDateTime &at)
{
    const qsizetype dot = extensionDot(name);
    if (dot < 0)
        return name;
    const QString stem = name.left(dot);
    const QString extension = name.mid(dot).toLower();
    static const QStringList photos{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                    QStringLiteral(".webp"), QStringLiteral(".heic"), QStringLiteral(".heif"),
                                    QStringLiteral(".gif")};
    static const QStringList videos{QStringLiteral(".mp4"),  QStringLiteral(".mov"), QStringLiteral(".m4v"),
                                    QStringLiteral(".webm"), QStringLiteral(".3gp"), QStringLiteral(".mkv")};
    const bool photo = photos.contains(extension);
    // Renames only if the extension is a listed photo or video type and the stem looks
    // machine-made. "12345.JPG" at local time 2024-05-01 12:30:00 becomes
    // "photo_2024-05-01_12-30-00.jpg"; "summer.JPG" is returned unchanged, capitals included.
    if ((!photo && !videos.contains(extension)) || !machineMadeStem(stem))
        return name;
    return timedMediaFileName(!photo, extension, at);
}

QString timedMediaFileName(bool video, const QString &extension, const QDateTime &at)
{
    // The time uses dashes because Windows forbids colons in file names. `extension` must bring
    // its own dot.
    return (video ? QStringLiteral("video_") : QStringLiteral("photo_")) +
           at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + extension;
}

std::optional<MediaSaveRequest> mediaSaveRequest(const QString &type, const QString &fileName, const QString &fileUrl,
                                                 const QString &createdAt)
{
    const QString url = fileUrl.trimmed();
    // Recognises "C:", "C:\x" and "c:/x", but not "a:b", where no separator follows the colon.
    const bool driveLetter = url.size() >= 2 && url[1] == u':' && url[0].isLetter() &&
                             (url.size() == 2 || url[2] == u'\\' || url[2] == u'/');
    // A URL that names something local or on a network share gives no request, nor does an empty
    // one or one containing a backslash.
    if (url.isEmpty() || url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || driveLetter ||
        url.contains(u'\\') || isNetworkOrDevicePath(url))
        return std::nullopt;
    QString name = fileName.trimmed();
    if (name.isEmpty())
        name = type == u"video" ? QStringLiteral("video.mp4") : QStringLiteral("photo.jpg");
    // A date that cannot be parsed leaves the name alone. Microseconds are divided by 1000 for
    // Qt's milliseconds.
    if (const std::optional<DateTimeUs> at = parseIsoDateTime(createdAt))
        name = friendlyMediaFileName(name, QDateTime::fromMSecsSinceEpoch(at->micros / 1000, Qt::UTC));
    return MediaSaveRequest{name, url};
}

StickerPackLookup stickerPackLookup(const QString &fileUrl, const QString &stickerPackId, const QString &stickerPackIdOfSticker)
{
    StickerPackLookup out;
    const QUrl url(fileUrl);
    const QString path = url.isValid() ? url.path() : QString();
    static const QRegularExpression workshop(QStringLiteral("^/api/sticker-workshop/media/([a-f0-9-]{36})/"));
    // A workshop URL settles the matter: only the media id is filled in and the pack ids are
    // ignored. The match uses the path alone, so host and query play no part.
    if (const QRegularExpressionMatch m = workshop.match(path); m.hasMatch()) {
        out.workshopMediaId = m.captured(1);
        return out;
    }
    out.packId = !stickerPackId.isEmpty() ? stickerPackId : stickerPackIdOfSticker;
    // Last resort, when neither id is known: the pack is guessed from the decoded file name, as
    // the text before the number. "Cats12.webp" gives "cats"; "cats.webp" has no number and leaves
    // the pack id empty.
    if (out.packId.isEmpty() && fileUrl.contains(QLatin1String("/stickers/"))) {
        const QString last = QUrl::fromPercentEncoding(fileUrl.section(u'/', -1).toUtf8());
        static const QRegularExpression fileName(QStringLiteral("^(.+?)\\d+\\."));
        if (const QRegularExpressionMatch m = fileName.match(last); m.hasMatch())
            out.packId = m.captured(1).toLower();
    }
    return out;
}

QString pathExtension(const QString &path)
{
    QString name = fileNameFromPath(path);
    name = name.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The result includes the dot and is lowercase. "clip." gives nothing, but a dot at the start
    // is accepted here, unlike in extensionDot: ".mp4" gives ".mp4".
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot).toLower();
}

bool isVideoExtension(const QString &extension)
{
    // Entries carry the dot, so "mp4" without it is not recognised.
    static const QStringList known{
        QStringLiteral(".mp4"), QStringLiteral(".mov"),  QStringLiteral(".webm"), QStringLiteral(".mkv"),
        QStringLiteral(".avi"), QStringLiteral(".wmv"),  QStringLiteral(".3gp"),  QStringLiteral(".3gpp"),
        QStringLiteral(".3g2"), QStringLiteral(".m4v"),  QStringLiteral(".ts"),   QStringLiteral(".m2ts"),
        QStringLiteral(".mpg"), QStringLiteral(".mpeg"), QStringLiteral(".ogv")};
    return known.contains(extension.toLower());
}

QString preparedVideoName(const QString &name, bool forceMp4)
{
    const QString stem = safeFileStem(name, QStringLiteral("video"));
    if (forceMp4)
        return stem + QStringLiteral(".mp4");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    // A known video extension is kept in lowercase and others become .mp4: "a.MOV" gives "a.mov",
    // "a.txt" gives "a.mp4".
    return stem + (isVideoExtension(extension) ? extension : QStringLiteral(".mp4"));
}

QString videoUploadFileName(const QString &name, const QString &path, const QDateTime &at)
{
    QString chosen = name.trimmed();
    if (chosen.isEmpty())
        chosen = fileNameFromPath(path).trimmed();
    if (chosen.isEmpty())
        chosen = QStringLiteral("video");
    // The extension is added, not swapped: "clip" with a path ending in .mov becomes "clip.mov",
    // and "notes.txt" with no video extension in the path becomes "notes.txt.mp4".
    if (!isVideoExtension(pathExtension(chosen))) {
        const QString fromPath = pathExtension(path);
        chosen += isVideoExtension(fromPath) ? fromPath : QStringLiteral(".mp4");
    }
    return safeUploadFileName(chosen, QStringLiteral("video.mp4"), at);
}

CaptureNames cameraCaptureNames(bool video, const QString &path, const QDateTime &at)
{
    const QString own = pathExtension(path);
    static const QStringList photos{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                    QStringLiteral(".heic")};
    // The file's own extension is kept only if it suits the kind of capture; otherwise .mp4 or
    // .jpg is used.
    const QString extension = (video ? isVideoExtension(own) : photos.contains(own)) ? own
                              : video                                                 ? QStringLiteral(".mp4")
                                                                                      : QStringLiteral(".jpg");
    // The first name has a translated word, a space and a colon in the time; the second is plain
    // ASCII and has no colon.
    return {(video ? l10n::tr(QStringLiteral("Видео")) : l10n::tr(QStringLiteral("Фото"))) + QLatin1Char(' ') +
                at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + extension,
            timedMediaFileName(video, extension, at)};
}

std::optional<QString> detectedImageType(const QByteArray &head)
{
    const auto starts = [&](const char *bytes, qsizetype length, qsizetype at = 0) {
        // The length test makes a head that is too short simply not match, so an empty file has no
        // detected type.
        return head.size() >= at + length && head.mid(at, length) == QByteArray(bytes, length);
    };
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return QStringLiteral("gif");
    // Bytes 4 to 7 of a RIFF file hold its size, hence the second comparison at offset 8.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8))
        return QStringLiteral("webp");
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return QStringLiteral("png");
    if (starts("\xff\xd8\xff", 3))
        return QStringLiteral("jpg");
    if (starts("BM", 2))
        return QStringLiteral("bmp");
    return std::nullopt;
}

QString correctImageExtension(const QByteArray &head, const QString &name)
{
    // Unknown content keeps the name, so a HEIC photo is not renamed. JPEG content under "a.png"
    // gives "a.jpg", while "a.jpeg" stays because both spellings mean the same type.
    const std::optional<QString> detected = detectedImageType(head.left(32));
    if (!detected)
        return name;
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    const QString current = lastDot < 0 ? QString() : name.mid(lastDot + 1).toLower();
    if (current == *detected || (*detected == u"jpg" && current == u"jpeg"))
        return name;
    // A leading dot does not start an extension here, so PNG content named ".jpg" becomes
    // ".jpg.png".
    const qsizetype dot = extensionDot(name);
    QString stem = dot < 0 ? name : name.left(dot);
    if (stem.isEmpty())
        stem = QStringLiteral("image");
    return stem + QLatin1Char('.') + *detected;
}

ImagePreparationPolicy ImagePreparationPolicy::forPath(const QString &name)
{
    const QString lower = name.trimmed().toLower();
    ImagePreparationPolicy policy;
    // Decided by the end of the name alone, so callers should pass a name already corrected from
    // the content.
    policy.recompress = !(lower.endsWith(u".gif") || lower.endsWith(u".webp") || lower.endsWith(u".heic") ||
                          lower.endsWith(u".heif"));
    return policy;
}

std::optional<std::pair<QString, qint64>> smallerOutputFile(const std::optional<QString> &output,
                                                            const QString &sourcePath, qint64 sourceSize)
{
    if (!output || output->trimmed().isEmpty() || *output == sourcePath)
        return std::nullopt;
    const QFileInfo info(*output);
    // Equal size is refused too: for a source of 500000 bytes, an output of 499999 is accepted and
    // one of 500000 is not. An empty file counts as a failed output.
    if (!info.isFile() || info.size() <= 0 || info.size() >= sourceSize)
        return std::nullopt;
    return std::pair{*output, info.size()};
}

} // namespace velmina
