/*
 * Answers the file viewer's questions as free functions over a FileViewerItems value, with no
 * widget and no stored state besides constant tables. Name, size and message questions go through
 * viewerCurrentUrl and viewerCurrentMessage, which decide what a gallery index refers to. The kind
 * checks feed viewerIsGallery, which gates the download list, and that list in turn decides how
 * the download dialog looks. Key, zoom, toolbar and time rules are plain arithmetic, and
 * forwardToEach is a coroutine that drives a sender supplied by the caller.
 */
#include "ui/widgets/file_viewer_rules.h"

#include "l10n/tr.h"
#include "utils/byte_size.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Gives the extension with its dot, in lower case, or an empty string. With no slash the index is
// -1, so "slash + 1" is the first character of the name: ".profile" has its dot there and counts
// as having no extension, as do "name." and "dir.v2/readme".
QString extensionOf(const QString &name)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= slash + 1 || dot == name.size() - 1)
        return {};
    return name.mid(dot).toLower();
}

// Taking only the path keeps dots in a query string from being read as an extension. An invalid
// URL gives an empty path.
QString urlPathOf(const QString &url)
{
    const QUrl parsed(url);
    return parsed.isValid() ? parsed.path() : QString();
}

bool kindByExtension(const FileViewerItems &items, const QSet<QString> &extensions)
{
    QString extension = extensionOf(items.fileName);
    // The URL is consulted only when the name has no extension at all; a name with an unlisted
    // extension settles the answer as no.
    if (extension.isEmpty())
        extension = extensionOf(urlPathOf(items.url));
    return extensions.contains(extension);
}

// The first two forms are tied only to the start of the stem, so an id followed by more text still
// matches; the digits-only form must fill the whole stem. Built once and shared by later calls.
const QRegularExpression &storageIdName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|^[0-9a-f]{24,}|^\\d+$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<QDateTime> createdAtOf(const std::optional<Json> &message, const QTimeZone &zone)
{
    if (!message || !message->is_object())
        return std::nullopt;
    const std::optional<DateTimeUs> at = readDateTime(*message, {"createdAt"});
    if (!at)
        return std::nullopt;
    // The timestamp is an instant, so it is read as UTC first and only then shown in the requested
    // zone.
    return QDateTime::fromMSecsSinceEpoch(at->millis(), QTimeZone::utc()).toTimeZone(zone);
}

bool inside(int index, qsizetype count) { return index >= 0 && index < count; }

} // namespace

bool viewerShowsImage(const FileViewerItems &items)
{
    if (items.fileType == u"image")
        return true;
    static const QSet<QString> kImages{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                       QStringLiteral(".gif"),  QStringLiteral(".webp"), QStringLiteral(".bmp")};
    // An explicit "video" type overrules an image extension; the video check mirrors this, so no
    // file counts as both.
    return items.fileType != u"video" && kindByExtension(items, kImages);
}

bool viewerShowsVideo(const FileViewerItems &items)
{
    if (items.fileType == u"video")
        return true;
    static const QSet<QString> kVideos{QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".avi"),
                                       QStringLiteral(".mkv"), QStringLiteral(".webm")};
    return items.fileType != u"image" && kindByExtension(items, kVideos);
}

bool viewerIsGallery(const FileViewerItems &items) { return viewerShowsImage(items) && items.galleryUrls.size() >= 2; }

QString viewerCurrentUrl(const FileViewerItems &items, int index)
{
    // An index outside the gallery, including any index into an empty one, falls back to the
    // viewer's own URL.
    return inside(index, items.galleryUrls.size()) ? items.galleryUrls.at(index) : items.url;
}

std::optional<Json> viewerCurrentMessage(const FileViewerItems &items, int index)
{
    // Messages are matched to pictures by position alone, so lists of different lengths cannot be
    // paired and the gallery's messages are then ignored.
    if (!items.galleryMessages.empty() && !items.galleryUrls.isEmpty()
        && qsizetype(items.galleryMessages.size()) == items.galleryUrls.size()
        && inside(index, items.galleryUrls.size()))
        return items.galleryMessages[std::size_t(index)];
    // The comparison is by URL, not by index, so a gallery entry that repeats the viewer's own URL
    // also gets the viewer's own message.
    if (viewerCurrentUrl(items, index) == items.url)
        return items.message;
    return std::nullopt;
}

QString viewerMessageId(const Json &message)
{
    if (!message.is_object())
        return {};
    QString id = readText(message, {"_id"});
    if (id.isEmpty())
        id = readText(message, {"id"});
    return id;
}

// Sources are tried in order: the message's file name, the gallery name at this index, then the
// URL's last path segment or the viewer's own file name. Names that are blank after trimming are
// passed over.
QString viewerDisplayFileName(const FileViewerItems &items, int index)
{
    if (const std::optional<Json> message = viewerCurrentMessage(items, index); message && message->is_object()) {
        if (const Json *name = field(*message, "fileName")) {
            const QString text = textForm(*name).trimmed();
            if (!text.isEmpty())
                return text;
        }
    }
    if (inside(index, items.galleryNames.size())) {
        const QString name = items.galleryNames.at(index).trimmed();
        if (!name.isEmpty())
            return name;
    }
    const QString path = urlPathOf(viewerCurrentUrl(items, index));
    QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    // Without a gallery the viewer's file name beats the URL segment: "cat.jpg" wins over
    // ".../a1b2.jpg". With one, the segment is preferred, since the file name belongs to the
    // viewer and not to the picture at this index.
    if (items.galleryUrls.isEmpty() || segment.isEmpty()) {
        if (!items.fileName.trimmed().isEmpty())
            segment = items.fileName;
        else if (segment.isEmpty())
            segment = QStringLiteral("file");
    }
    return segment.trimmed();
}

QString viewerStorageFileName(const QString &name, bool video, const std::optional<Json> &message,
                              const QDateTime &now, const QTimeZone &zone)
{
    const QString extension = extensionOf(name);
    const QString stem = extension.isEmpty() ? name : name.left(name.size() - extension.size());
    if (!storageIdName().match(stem).hasMatch())
        return name;
    // The given current time stands in when the message has no readable creation time.
    const QDateTime at = createdAtOf(message, zone).value_or(now.toTimeZone(zone));
    // The extension as the name had it (not lower-cased).
    const QString own = extension.isEmpty() ? QString() : name.right(extension.size());
    // For example, "12345.PNG" that is not a video becomes "photo_", date and time, then ".PNG".
    // Hyphens separate the time parts because Windows forbids colons in file names.
    return (video ? QStringLiteral("video") : QStringLiteral("photo")) + at.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss"))
           + (own.isEmpty() ? (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg")) : own);
}

std::optional<qint64> viewerCurrentFileSize(const FileViewerItems &items, int index)
{
    // A zero or negative size in the message counts as unknown and falls through to the viewer's
    // own size.
    if (const std::optional<Json> message = viewerCurrentMessage(items, index); message && message->is_object())
        if (const std::optional<qint64> size = readInt(*message, {"size"}); size && *size > 0)
            return size;
    if (viewerCurrentUrl(items, index) == items.url)
        return items.fileSize;
    return std::nullopt;
}

ViewerCaption viewerCaption(const std::optional<Json> &message, const QTimeZone &zone)
{
    ViewerCaption caption;
    if (!message || !message->is_object())
        return caption;
    const QString text = readText(*message, {"content"}).trimmed();
    // Both sides are trimmed before comparing, so a caption differing from the file name only in
    // outer spaces is still dropped.
    if (!text.isEmpty() && text != readText(*message, {"fileName"}).trimmed())
        caption.text = text;
    QStringList meta;
    if (const Json *sender = field(*message, "sender"); sender && sender->is_object()) {
        const QString username = readText(*sender, {"username"}).trimmed();
        if (!username.isEmpty())
            meta << username;
    }
    if (const std::optional<QDateTime> at = createdAtOf(message, zone))
        meta << at->toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    caption.meta = meta.join(QStringLiteral(" · "));
    return caption;
}

std::vector<ViewerDownloadItem> viewerDownloadItems(const FileViewerItems &items)
{
    std::vector<ViewerDownloadItem> out;
    if (!viewerIsGallery(items) || !items.isAlbum)
        return out;
    QSet<QString> taken;
    for (qsizetype i = 0; i < items.galleryUrls.size(); ++i) {
        const QString url = items.galleryUrls.at(i);
        // The first entry with a given URL wins and keeps its name; later repeats are skipped.
        if (url.trimmed().isEmpty() || taken.contains(url))
            continue;
        taken.insert(url);
        // The names list may be shorter than the URL list; entries beyond its end get an empty
        // name.
        out.push_back({i < items.galleryNames.size() ? items.galleryNames.at(i) : QString(), url});
    }
    return out;
}

ViewerDownloadDialogLook viewerDownloadDialogLook(const FileViewerItems &items, int index)
{
    ViewerDownloadDialogLook look;
    const qsizetype count = qsizetype(viewerDownloadItems(items).size());
    // The count is taken after repeats are removed, so an album of two identical URLs counts 1 and
    // gets the single-file look, with allLabel left empty.
    if (count >= 2) {
        look.subtitle = l10n::tr(QStringLiteral("Выберите фотографии для скачивания"));
        look.primaryLabel = l10n::tr(QStringLiteral("Скачать это фото"));
        look.allLabel = l10n::trFormat(QStringLiteral("Скачать все {0} фото"), {count});
        return look;
    }
    if (const std::optional<qint64> size = viewerCurrentFileSize(items, index))
        look.subtitle = formatByteSize(*size);
    else
        look.subtitle = viewerShowsImage(items) ? l10n::tr(QStringLiteral("Фото"))
                                                : l10n::tr(QStringLiteral("Размер неизвестен"));
    look.primaryLabel = l10n::tr(QStringLiteral("Скачать"));
    return look;
}

// The growth is held to 48 pixels: 22 gives 56, 32 gives 56 + 1.2 * 10 = 68, and 70 or more gives
// 113.6.
double viewerToolbarHeight(double scaled22) { return 56 + 1.2 * std::clamp(scaled22 - 22, 0.0, 48.0); }

GalleryKeyAnswer galleryKey(bool gallery, int count, int index, int key, KeyPhase phase)
{
    if (!gallery || phase != KeyPhase::down || (key != Qt::Key_Left && key != Qt::Key_Right))
        return {false, index};
    // At either end the index stays put but the key is still reported as handled: Right at index 2
    // of 3 answers 2. The inner max keeps the upper bound from falling below the lower one when
    // count is 0.
    const int target = std::clamp(index + (key == Qt::Key_Right ? 1 : -1), 0, std::max(0, count - 1));
    return {true, target};
}

// Parameters are taken by value so that the coroutine owns them across its suspensions. Each send
// is awaited before the next starts, so after a failure the earlier chats already have the message
// and the later ones are not tried. An empty list succeeds at once.
QCoro::Task<std::optional<QString>> forwardToEach(QStringList chatIds, QString comment, ForwardOne forwardOne)
{
    for (qsizetype i = 0; i < chatIds.size(); ++i) {
        auto sending = forwardOne(i == 0 ? comment : QString(), chatIds.at(i));
        if (std::optional<QString> failure = co_await std::move(sending))
            co_return failure;
    }
    co_return std::nullopt;
}

QString viewerPlaybackTime(qint64 positionMs, qint64 durationMs)
{
    const auto one = [](qint64 ms) {
        // Part seconds are cut and negative times become 0. For 3723000 ms that is 3723 s: 1 hour,
        // 62 % 60 = 2 minutes and 3 seconds, shown as "1:02:03".
        const qint64 seconds = std::max<qint64>(0, ms / 1000);
        const qint64 h = seconds / 3600;
        const qint64 m = seconds / 60 % 60;
        const qint64 s = seconds % 60;
        if (h > 0)
            return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    };
    return one(positionMs) + QStringLiteral(" / ") + one(durationMs);
}

double pictureWheelZoom(double zoom, int wheelDeltaY, QSizeF picture, QSizeF area)
{
    double maxZoom = 3;
    if (!picture.isEmpty()) {
        const QSizeF contained = picture.scaled(area, Qt::KeepAspectRatio);
        const QSizeF covered = picture.scaled(area, Qt::KeepAspectRatioByExpanding);
        // Zoom is measured from the contained size, so the limit is scaled by how much wider the
        // covering size is. A 400x200 picture in a 200x200 area is 200 wide contained and 400
        // covered, so the limit is 3 * 400 / 200 = 6. An empty picture keeps the limit of 3.
        maxZoom = std::max(1.0, 3 * covered.width() / std::max(1.0, contained.width()));
    }
    const double step = wheelDeltaY > 0 ? 1.25 : 0.8;
    return std::clamp(zoom * step, 1.0, maxZoom);
}

} // namespace velmina
