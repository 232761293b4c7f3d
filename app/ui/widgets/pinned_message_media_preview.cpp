/*
 * Turns a message into a kind, a source and a file name, and paints the result as a small square.
 * Control enters at setMessage, which rebuilds the descriptor, sizes the widget (zero when there
 * is nothing to show) and starts a detached poster load for videos; paintEvent then works from the
 * stored descriptor, poster and colours, and asks the picture source for photos. A generation
 * counter ties each poster load to the message it was started for. The free functions for names
 * and extensions work on the text alone and do not touch the file.
 */
#include "ui/widgets/pinned_message_media_preview.h"

#include "l10n/tr.h"
#include "ui/widgets/picture_source.h"
#include "utils/async.h"

#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// The part of the text the extension and the name are taken from: an
// address's path, or the text itself. A drive-letter path ("C:\\a\\b.mov",
// "C:/a") and one with a backslash are paths: a URI parser would read the
// drive as a scheme and escape the backslashes.
QString mediaPathPart(const QString &text)
{
    // A bare "C:" counts too, so the third character is looked at only when there is one; "a:b" is
    // no drive and goes on to the URL parser.
    const bool driveLetter = text.size() >= 2 && text[1] == u':' && text[0].isLetter() &&
                             (text.size() == 2 || text[2] == u'\\' || text[2] == u'/');
    if (driveLetter || text.contains(u'\\'))
        return text;
    // Taking the path keeps a query or fragment out of the name: "/a/b.mov?v=1.2" gives
    // "/a/b.mov". Text the parser rejects comes back unchanged.
    const QUrl url(text);
    return url.isValid() ? url.path() : text;
}

} // namespace

QString fileExtensionOf(const QString &pathOrUrl)
{
    const QString path = mediaPathPart(pathOrUrl);
    const qsizetype dot = path.lastIndexOf(u'.');
    // The second test covers a trailing dot: in "clip." the dot is at 4 and the size is 5, so
    // nothing follows it.
    if (dot < 0 || dot + 1 >= path.size())
        return {};
    return path.mid(dot + 1).toLower();
}

QString fileNameOfPath(const QString &pathOrUrl)
{
    QString path = mediaPathPart(pathOrUrl);
    // Done after mediaPathPart, which recognises a path by its backslashes.
    path.replace(u'\\', u'/');
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

bool isVideoMedia(const QString &pathOrUrl)
{
    return pinnedMediaKindForExtension(pathOrUrl) == PinnedMessageMediaKind::video;
}

FileTypeIconKind fileTypeIconKind(const QString &nameOrUrl)
{
    using K = FileTypeIconKind;
    // Cut at the first "?" and not parsed as an address: "Report.PDF?x=1" becomes "report.pdf",
    // which gives "pdf".
    const QString name = nameOrUrl.section(u'?', 0, 0).toLower();
    const int dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QString();
    // Built once, on the first call. No extension stands in two rows, so the order of the rows
    // does not matter; a duplicate would go to the earlier row. Entries have to be lower case, as
    // the name was lowered above.
    static const std::vector<std::pair<K, QStringList>> kTable = {
        {K::photo, {"jpg", "jpeg", "png", "gif", "webp", "bmp"}},
        {K::video, {"mp4", "mov", "avi", "mkv", "webm"}},
        {K::music, {"mp3", "m4a", "wav", "aac", "ogg"}},
        {K::document, {"pdf", "doc", "docx", "odt", "rtf"}},
        {K::spreadsheet, {"xls", "xlsx", "ods", "csv"}},
        {K::presentation, {"ppt", "pptx", "odp"}},
        {K::archive, {"zip", "rar", "7z", "tar", "gz"}},
        {K::appPackage, {"apk", "aab", "apks", "xapk"}},
        {K::program, {"exe", "msi", "bat", "cmd", "sh", "appimage", "deb", "rpm", "dmg", "pkg"}},
        {K::text, {"txt", "log", "md"}},
    };
    if (!ext.isEmpty())
        for (const auto &[kind, extensions] : kTable)
            if (extensions.contains(ext))
                return kind;
    return K::generic;
}

VelminaIcon fileTypeGlyph(FileTypeIconKind kind)
{
    // There is no default branch, so a compiler can point out a new kind without a case. The
    // generic kind leaves the switch and takes the glyph below it.
    switch (kind) {
    case FileTypeIconKind::photo: return hugeIcon(0xF4C0);
    case FileTypeIconKind::video: return hugeIcon(0xF6D0);
    case FileTypeIconKind::music: return hugeIcon(0xF7B0);
    case FileTypeIconKind::document: return hugeIcon(0xF7B1);
    case FileTypeIconKind::spreadsheet: return hugeIcon(0xF7B2);
    case FileTypeIconKind::presentation: return hugeIcon(0xF7B3);
    case FileTypeIconKind::archive: return hugeIcon(0xF7B4);
    case FileTypeIconKind::appPackage: return hugeIcon(0xF7B5);
    case FileTypeIconKind::program: return hugeIcon(0xF7B6);
    case FileTypeIconKind::text: return hugeIcon(0xF7B7);
    case FileTypeIconKind::generic: break;
    }
    return hugeIcon(0xF2E0);
}

VelminaIcon fileTypeIcon(const QString &nameOrUrl) { return fileTypeGlyph(fileTypeIconKind(nameOrUrl)); }

PinnedMessageMediaKind pinnedMediaKindForExtension(const QString &source)
{
    const QString ext = fileExtensionOf(source);
    // These lists decide whether a picture or a video frame is shown, while the table in
    // fileTypeIconKind picks a glyph. An extension added to one is not picked up by the other.
    static const QStringList kImages{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic"};
    static const QStringList kVideos{"mp4", "mov", "m4v", "avi", "mkv", "webm"};
    if (kImages.contains(ext))
        return PinnedMessageMediaKind::image;
    if (kVideos.contains(ext))
        return PinnedMessageMediaKind::video;
    return PinnedMessageMediaKind::none;
}

// The declared type decides the kind. The extension is asked only for a sticker, which is a video
// or else an image, and for a type not listed here. Kind none means there is nothing to show.
PinnedMessageMediaDescriptor PinnedMessageMediaDescriptor::fromMessage(const Message *message)
{
    using K = PinnedMessageMediaKind;
    if (!message)
        return {};
    const Message &m = *message;
    const QString type = m.type.toLower();
    // Only the record's own safe source: a peer's local path is never read.
    const QString source = messageMediaSource(m);
    const bool local = source.startsWith(u"file:", Qt::CaseInsensitive);
    const QString given = m.fileName.value_or(QString());
    // The message's own file name wins; without one the last segment of fileUrl is used, and the
    // source stands in only when fileUrl is not set at all.
    const QString fileName = !given.isEmpty() ? given : fileNameOfPath(m.fileUrl.value_or(source));
    K kind = K::none;
    if (type == u"image" || type == u"photo")
        kind = K::image;
    else if (type == u"video")
        kind = K::video;
    else if (type == u"video_note" || type == u"p2p_video")
        kind = K::videoCircle;
    else if (type == u"voice" || type == u"p2p_audio")
        kind = K::voice;
    else if (type == u"audio")
        kind = K::audio;
    else if (type == u"file")
        kind = K::file;
    else if (type == u"sticker")
        kind = pinnedMediaKindForExtension(source) == K::video ? K::video : K::image;
    else
        kind = pinnedMediaKindForExtension(source);
    // Pictures and video frames need something to load. Voice, audio and file stay valid without a
    // source, since they are drawn as icons.
    if ((kind == K::image || kind == K::video || kind == K::videoCircle) && source.isEmpty())
        return {};
    if (kind == K::none)
        return {};
    return {kind, source, fileName, local};
}

QString pinnedMediaLabel(const PinnedMessageMediaDescriptor &d)
{
    switch (d.kind) {
    case PinnedMessageMediaKind::image: return l10n::tr(QStringLiteral("Превью фотографии"));
    case PinnedMessageMediaKind::video: return l10n::tr(QStringLiteral("Первый кадр видео"));
    case PinnedMessageMediaKind::videoCircle: return l10n::tr(QStringLiteral("Первый кадр видеокружка"));
    case PinnedMessageMediaKind::voice: return l10n::tr(QStringLiteral("Голосовое сообщение"));
    case PinnedMessageMediaKind::audio: return l10n::tr(QStringLiteral("Аудиофайл"));
    case PinnedMessageMediaKind::file:
        // The name is put in after translation, so the lookup key is the same for every file and a
        // translation can place the name freely.
        return d.fileName.isEmpty() ? l10n::tr(QStringLiteral("Файл"))
                                    : l10n::tr(QStringLiteral("Файл {0}")).replace(QStringLiteral("{0}"), d.fileName);
    case PinnedMessageMediaKind::none: break;
    }
    return {};
}

// Both arguments may be empty: without pictures a photo shows its icon, and without a loader a
// video does.
PinnedMessageMediaPreview::PinnedMessageMediaPreview(PictureSource *pictures, PosterLoader posters, QWidget *parent)
    : QWidget(parent), m_pictures(pictures), m_posters(std::move(posters))
{
    // Taps reach the pinned bar beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Takes no room until setMessage gives something to show.
    setFixedSize(0, 0);
    if (pictures)
        connect(pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

QSize PinnedMessageMediaPreview::sizeHint() const
{
    return m_descriptor.kind == PinnedMessageMediaKind::none ? QSize() : QSize(kSide, kSide);
}

void PinnedMessageMediaPreview::setColors(const QColor &icon, const QColor &background)
{
    m_icon = icon;
    m_background = background;
    update();
}

void PinnedMessageMediaPreview::setMessage(const Message *message)
{
    const PinnedMessageMediaDescriptor next = PinnedMessageMediaDescriptor::fromMessage(message);
    // The file name does not count, as only kind and source decide what is loaded. Setting the
    // same message again keeps the loaded poster and starts no second load, even when the first
    // one failed.
    const bool same = next.kind == m_descriptor.kind && next.source == m_descriptor.source;
    m_descriptor = next;
    setAccessibleName(pinnedMediaLabel(next));
    const int side = next.kind == PinnedMessageMediaKind::none ? 0 : kSide;
    setFixedSize(side, side);
    if (!same) {
        // Raised for every change, also to a photo or to nothing, so that a load still under way
        // finds another number and drops its result. The old frame is cleared at once, or it would
        // be shown for the new message until a new frame arrived.
        ++m_generation;
        m_poster = QImage();
        const bool video = next.kind == PinnedMessageMediaKind::video || next.kind == PinnedMessageMediaKind::videoCircle;
        if (video && !next.source.isEmpty() && m_posters)
            spawnDetached(loadPoster(next, m_generation));
    }
    update();
}

// Descriptor and generation are passed by value and live in the coroutine, since the members may
// have changed when the bytes arrive. Bytes that are no image give a null poster, and the icon
// stays.
QCoro::Task<> PinnedMessageMediaPreview::loadPoster(PinnedMessageMediaDescriptor descriptor, quint64 generation)
{
    // Tested first after the wait: the widget can be deleted while the load is under way, and
    // m_generation would be gone with it.
    QPointer<PinnedMessageMediaPreview> self(this);
    // The loader gets a plain file path for a local source and the address as it stands otherwise.
    const QString source = descriptor.isLocal ? QUrl(descriptor.source).toLocalFile() : descriptor.source;
    const std::optional<QByteArray> bytes = co_await m_posters(source, descriptor.isLocal);
    // A newer pinned message (or none) owns the box by now.
    if (!self || generation != m_generation || !bytes || bytes->isEmpty())
        co_return;
    m_poster = QImage::fromData(*bytes);
    update();
}

void PinnedMessageMediaPreview::paintEvent(QPaintEvent *)
{
    using K = PinnedMessageMediaKind;
    if (m_descriptor.kind == K::none)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, kSide, kSide);
    QPainterPath clip;
    // 14 is half of the 28 px side, so a video circle is clipped to a full circle.
    const double radius = m_descriptor.kind == K::videoCircle ? 14 : 6;
    clip.addRoundedRect(box, radius, radius);
    // Set before anything is drawn, because cover() paints past the box and counts on the clip.
    painter.setClipPath(clip);
    painter.fillRect(box, m_background);
    auto icon = [&](const VelminaIcon &glyph, double size) {
        VelminaIcons::paint(painter, QRectF(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), glyph,
                            m_icon);
    };
    auto cover = [&](const QImage &image) {
        // Fills the box and overflows on the longer side: a 1920 × 1080 frame becomes about 49.8 ×
        // 28 and starts near x = -10.9, so its middle shows.
        const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
    };
    switch (m_descriptor.kind) {
    case K::image: {
        // The picture is asked for at 56 px times the screen scale: 56 at 1.0, 84 at 1.5 and 224
        // at the cap of 4. The clamp to 16..512 does not take effect within that range.
        const double ratio = std::clamp(devicePixelRatioF(), 1.0, 4.0);
        const int pixels = std::clamp(static_cast<int>(std::ceil(ratio * 56)), 16, 512);
        // Asked for again on each paint. While there is no picture the icon is drawn, and the
        // source's changed signal brings the next paint.
        const QImage image = m_pictures ? m_pictures->picture(m_descriptor.source, pixels) : QImage();
        if (image.isNull())
            icon(hugeIcon(0xF4C0), 16);
        else
            cover(image);
        break;
    }
    case K::video:
    case K::videoCircle:
        if (m_poster.isNull())
            icon(hugeIcon(0xF6D0), 16);
        else
            cover(m_poster);
        break;
    case K::voice: icon(hugeIcon(0xF5A0), 17); break;
    case K::audio: icon(hugeIcon(0xF7B0), 16); break;
    case K::file: icon(fileTypeIcon(m_descriptor.fileName), 17); break;
    case K::none: break;
    }
}

} // namespace velmina
