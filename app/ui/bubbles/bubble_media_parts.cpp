/*
 * Lays out and paints the media part of a message bubble: albums, photos, stickers, view-once
 * tiles, round videos, upload overlays and the cards that stand in for missing media.
 * layoutMediaBlock clears a BubbleMediaParts, fills the members its content needs in coordinates
 * that start at zero and returns the block's size. translate then moves those rectangles into
 * place, appendMediaTargets names the ones that can be tapped, and paintMediaParts draws them
 * without measuring the layout again, so layout and painting must agree on paddings and fonts. The
 * remaining functions read server answers and upload entries or build the request for the media
 * viewer.
 */
#include "ui/bubbles/bubble_media_parts.h"

#include "l10n/tr.h"
#include "services/media_image_cache.h"
#include "theme/color_utils.h"
#include "theme/text_lines.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/bubble_frame.h"
#include "ui/bubbles/bubble_media.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

namespace velmina {

namespace {

namespace glyphs {
VelminaIcon warning() { return hugeIcon(0xF34C); }
VelminaIcon timer() { return hugeIcon(0xF6C0); }
VelminaIcon chevron() { return hugeIcon(0xF19A); }
VelminaIcon sticker() { return hugeIcon(0xF58D); }
VelminaIcon close() { return hugeIcon(0xF659); }
VelminaIcon play() { return hugeIcon(0xF5E8); }
VelminaIcon pause() { return hugeIcon(0xF5EA); }
VelminaIcon refresh() { return hugeIcon(0xF130); }
VelminaIcon microphone() { return hugeIcon(0xF5A0); }
VelminaIcon video() { return hugeIcon(0xF6D0); }
} // namespace glyphs

// An integer from a JSON integer, a number (truncated) or a text that
// parses as one.
std::optional<qint64> wholeNumber(const Json &answer, std::string_view key)
{
    // For example 12.9 gives 12 and " 15 " gives 15, while "1.5", a boolean or an infinite number
    // gives nothing, which lets the caller go on to its next key.
    const Json *value = field(answer, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        return std::isfinite(number) ? std::optional(static_cast<qint64>(number)) : std::nullopt;
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// Rounds towards positive infinity for a positive `by`: 1001 by 1000 gives 2, and -1500 by 1000
// gives -1, because the negative branch truncates the positive quotient before changing its sign.
qint64 ceilDiv(qint64 value, qint64 by) { return value >= 0 ? (value + by - 1) / by : -((-value) / by); }

// With a value the arc grows clockwise from the top. Without one, a 100° arc makes a full
// clockwise turn every 1000 ms: at 250 ms its start stands at -90°, the bottom of the ring.
void paintRing(QPainter &painter, const QRectF &rect, std::optional<double> value, const QColor &color, double stroke,
               qint64 animationMs)
{
    painter.save();
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the line it follows, so the ring is drawn in by half a stroke to stay
    // inside `rect`.
    const QRectF ring = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (value)
        painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(std::clamp(*value, 0.0, 1.0) * 360 * 16)));
    else
        painter.drawArc(ring, static_cast<int>(-(animationMs % 1000) * 360 * 16 / 1000), 100 * 16);
    painter.restore();
}

// The tint is translucent and expects the tile's backing to be painted already; paintMediaParts
// fills that first.
void paintTileFailure(QPainter &painter, const QPainterPath &shape, const QRectF &rect)
{
    painter.fillPath(shape, QColor(0, 0, 0, 31));
    VelminaIcons::paint(painter, QRectF(rect.center() - QPointF(11, 11), QSizeF(22, 22)), glyphs::warning(),
                        QColor(255, 255, 255, 200));
}

// The picture covering `box` inside `shape` (a sticker: contained in it,
// with its animation's frames), or nothing when it has not arrived; how its
// load stands.
PictureSource::State::Phase paintCover(QPainter &painter, const QRectF &box, const QPainterPath &shape,
                                       const QString &url, PictureSource *pictures, std::optional<qint64> animationMs,
                                       bool sticker, double aspect = 0)
{
    // Without a picture source or an address nothing can be asked for, and the answer is the same
    // as for a refused load, so the caller shows its failure look rather than waiting.
    if (!pictures || url.isEmpty())
        return PictureSource::State::Phase::refused;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Stickers are asked for by width alone; other pictures go through mediaCoverState, which uses
    // the aspect to ask for enough width when the height is what must be covered.
    const PictureSource::State state = sticker ? pictures->stickerState(url, mediaDecodePixels(box.width(), ratio))
                                               : mediaCoverState(*pictures, url, box, ratio, aspect);
    QImage image = state.image;
    // A frame replaces the still only when the caller gives an animation time; without one, an
    // animated picture is shown by its still image.
    if (state.animation && animationMs)
        image = state.animation->frameAt(*animationMs);
    // A load that finished without a drawable image is reported as failed; passing on `loaded`
    // would make the caller believe the picture had been painted and leave the place empty.
    if (image.isNull())
        return state.phase == PictureSource::State::Phase::loaded ? PictureSource::State::Phase::failed : state.phase;
    fillShapeWithImage(painter, shape, box, image, sticker);
    // `loaded` here means that something was drawn, whatever phase the source reported, so an
    // image that comes before the load ends also keeps the placeholder away.
    return PictureSource::State::Phase::loaded;
}

} // namespace

// ---- albums

double albumWidth(std::optional<double> maxWidth, bool wide)
{
    // A missing, infinite or NaN limit gives kAlbumWidth. A wide album takes all of a finite
    // limit, even beyond kAlbumWidth; others stop there.
    const double width = maxWidth && std::isfinite(*maxWidth) ? *maxWidth : kAlbumWidth;
    return wide ? width : std::min(width, kAlbumWidth);
}

// Makes one tile for each of the first four pictures, a null one included, so a tile's index is
// also its index in the album. albumViewerRequest relies on that when a tile is tapped.
std::vector<AlbumTile> layoutAlbumTiles(const std::vector<MessagePtr> &album, double width, const BubbleCorners &radius)
{
    const int count = static_cast<int>(std::min<std::size_t>(album.size(), 4));
    std::vector<AlbumTile> tiles;
    if (count == 0)
        return tiles;
    // One to three pictures stand in a single row, and four make a two by two grid.
    const int columns = count == 3 ? 3 : count == 1 ? 1 : 2;
    const int rows = count == 4 ? 2 : 1;
    // The aspect is width per height of a tile. Two tiles in a width of 300 + kAlbumGap are 150
    // wide and 150 / 0.82, about 183, high.
    const double aspect = count == 1 ? 1.18 : count == 2 ? 0.82 : count == 3 ? 0.68 : 1.0;
    const double tileWidth = (width - (columns - 1) * kAlbumGap) / columns;
    const double tileHeight = tileWidth / aspect;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        AlbumTile tile;
        tile.rect = QRectF(column * (tileWidth + kAlbumGap), row * (tileHeight + kAlbumGap), tileWidth, tileHeight);
        const bool top = row == 0;
        const bool bottom = row == rows - 1;
        const bool left = column == 0;
        const bool right = column == columns - 1;
        // Only corners on the album's outer edge are rounded; where tiles meet the radius is zero.
        // In a row of three, the middle tile has four square corners.
        tile.corners = {top && left ? radius.topLeft : 0, top && right ? radius.topRight : 0,
                        bottom && left ? radius.bottomLeft : 0, bottom && right ? radius.bottomRight : 0};
        // A null picture keeps its place with no source, which paintCover answers as refused, so
        // the tile is drawn as failed and the grid does not shift.
        if (const MessagePtr &picture = album[std::size_t(i)]) {
            tile.source = messageMediaSource(*picture);
            // Both sides must be known and positive before they are divided; otherwise the tile
            // keeps its default aspect.
            if (picture->mediaWidth.value_or(0) > 0 && picture->mediaHeight.value_or(0) > 0)
                tile.aspect = double(*picture->mediaWidth) / double(*picture->mediaHeight);
        }
        // The fourth tile still shows its own picture, and the label counts only those after it:
        // seven pictures give "+3".
        if (i == 3 && album.size() > 4)
            tile.moreLabel = QStringLiteral("+%1").arg(album.size() - 4);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

MediaViewerRequest albumViewerRequest(const std::vector<MessagePtr> &album, int tile)
{
    MediaViewerRequest request;
    request.album = true;
    // An index outside the album or a null message gives a request with nothing but the album flag
    // set, so the caller can tell it by its empty url.
    if (tile < 0 || tile >= static_cast<int>(album.size()) || !album[std::size_t(tile)])
        return request;
    const auto nameOf = [](const Message &m) {
        const QString name = m.fileName.value_or(QString());
        return name.isEmpty() ? l10n::tr(QStringLiteral("Изображение")) : name;
    };
    const Message &tapped = *album[std::size_t(tile)];
    request.url = messageMediaSource(tapped);
    request.title = nameOf(tapped);
    request.size = tapped.size;
    request.message = album[std::size_t(tile)];
    QStringList sources;
    QStringList names;
    for (const MessagePtr &m : album) {
        const QString source = m ? messageMediaSource(*m) : QString();
        // Pictures without a source cannot be paged to and are left out. Sources and names are
        // added together so that they keep the same positions.
        if (source.isEmpty())
            continue;
        sources << source;
        names << nameOf(*m);
    }
    // A gallery needs at least two pictures to page between; with fewer, the request carries only
    // the tapped one.
    if (sources.size() >= 2) {
        request.galleryUrls = sources;
        request.galleryNames = names;
        // Messages are matched to sources by position, so they are passed only if no picture was
        // skipped. With four messages and three sources, the later ones would be attached to the
        // wrong pictures.
        if (sources.size() == static_cast<qsizetype>(album.size()))
            request.galleryMessages = album;
    }
    // The position is looked up among the kept sources, since skipped pictures shift it from
    // `tile`: tapping tile 2 when tile 0 has no source gives index 1. A source that is not found
    // gives 0.
    request.index = std::max<int>(0, static_cast<int>(sources.indexOf(request.url)));
    return request;
}

MediaViewerRequest photoViewerRequest(const MessagePtr &photo, const QStringList &galleryUrls,
                                      const std::vector<MessagePtr> &galleryMessages)
{
    MediaViewerRequest request;
    if (!photo)
        return request;
    request.url = messageMediaSource(*photo);
    const QString name = photo->fileName.value_or(QString());
    request.title = name.isEmpty() ? l10n::tr(QStringLiteral("Изображение")) : name;
    request.size = photo->size;
    request.message = photo;
    // Without an address or a second picture the request stays a single photo, and its gallery
    // lists are left empty.
    if (request.url.isEmpty() || galleryUrls.size() < 2)
        return request;
    request.galleryUrls = galleryUrls;
    // Messages and addresses correspond by position only when the lists are equally long.
    // Otherwise neither messages nor names are passed on, as they could belong to other pictures.
    const bool paired = galleryMessages.size() == static_cast<std::size_t>(galleryUrls.size());
    if (paired)
        request.galleryMessages = galleryMessages;
    for (const MessagePtr &m : galleryMessages)
        request.galleryNames << (m && m->fileName && !m->fileName->isEmpty() ? *m->fileName
                                                                             : l10n::tr(QStringLiteral("Изображение")));
    if (!paired)
        request.galleryNames.clear();
    // The gallery may name the photo by its local copy: found by its message first.
    int index = -1;
    if (paired)
        for (std::size_t i = 0; i < galleryMessages.size(); ++i)
            if (galleryMessages[i] && galleryMessages[i]->id == photo->id) {
                index = static_cast<int>(i);
                break;
            }
    // An unpaired gallery, or one without the photo's id, is searched by address instead; if that
    // fails as well, the viewer is given the first picture.
    if (index < 0)
        index = static_cast<int>(galleryUrls.indexOf(request.url));
    request.index = std::max(0, index);
    return request;
}

// ---- the photo's box

QSizeF knownAspectBoxSize(std::optional<double> aspect, double maxWidth)
{
    // The width is at least 1, so the box never collapses and the height comes from a positive
    // number.
    const double width = std::max(1.0, maxWidth);
    // The negated test also catches NaN, which a plain `<= 0` would let through. With no usable
    // aspect, a width of 400 gives a height of 300 and a width of 600 stops at 380.
    if (!aspect || !(*aspect > 0))
        return {width, std::min(380.0, 0.75 * width)};
    // At width 300 an aspect of 1.5 gives 200. An aspect of 0.5 would give 600 and is held to 380,
    // and an aspect of 5 would give 60 and is raised to 80; the picture then covers the box and is
    // cropped.
    return {width, std::clamp(width / *aspect, 80.0, 380.0)};
}

// ---- view-once

QString viewOnceDurationLabel(qint64 seconds)
{
    if (seconds < 60)
        return l10n::trFormat(QStringLiteral("{0} с"), {seconds});
    // Whole minutes only: 60 gives 1, and 90 gives 1 as well.
    return l10n::trFormat(QStringLiteral("{0} мин"), {seconds / 60});
}

namespace {

// The text in at most two lines of the width: broken at the last space
// that lets the first line fit, the second elided. A card as narrow as a
// bubble on a small window would otherwise cut its title after a word.
QString inTwoLines(const QFontMetricsF &metrics, const QString &text, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The search runs from the last space backwards, so the first line takes as many words as fit.
    // Stopping at position 0 avoids an empty first line and keeps `space - 1` from becoming -1,
    // which lastIndexOf takes as the end of the text.
    for (qsizetype space = text.lastIndexOf(u' '); space > 0; space = text.lastIndexOf(u' ', space - 1)) {
        if (metrics.horizontalAdvance(text.left(space)) <= width)
            return text.left(space) + u'\n' + metrics.elidedText(text.mid(space + 1), Qt::ElideRight, width);
    }
    // Not even the first word fits the width, or there is no space to break at, so the whole text
    // becomes one elided line.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

double linesHeight(const QFontMetricsF &metrics, const QString &text)
{
    // Counts the breaks that inTwoLines put in. Each further line adds the line spacing, which
    // includes the leading, while the first adds only the font's height.
    const qsizetype lines = text.count(u'\n') + 1;
    return std::ceil(metrics.height() + (lines - 1) * metrics.lineSpacing());
}

} // namespace

// Measures the texts unbroken to find the natural width, caps it, then breaks them to the room
// left and takes the height from the result. The order matters: the height depends on whether a
// text needed a second line.
ViewOnceTileLayout layoutViewOnceTile(qint64 seconds, double maxWidth, const QFont &base, double scale)
{
    ViewOnceTileLayout out;
    const QString titleText = l10n::tr(QStringLiteral("Одноразовое изображение"));
    const QString subtitleText =
        l10n::trFormat(QStringLiteral("Доступно {0} после открытия"), {viewOnceDurationLabel(seconds)});
    out.titleFont = pixelFont(base, 14 * scale, QFont::ExtraBold);
    out.subtitleFont = pixelFont(base, 12 * scale, QFont::DemiBold);
    const QFontMetricsF title(out.titleFont);
    const QFontMetricsF subtitle(out.subtitleFont);
    const double textWidth = std::max(title.horizontalAdvance(titleText), subtitle.horizontalAdvance(subtitleText));
    // From left to right: padding 14, badge 44, gap 12, the text with 2 to spare, gap 10, chevron
    // 18, padding 14. A text 150 wide gives 264.
    const double natural = 14 + 44 + 12 + std::ceil(textWidth) + 2 + 10 + 18 + 14;
    const double width = std::min({290.0, std::max(1.0, maxWidth), natural});
    const double left = 14 + 44 + 12;
    // At that width of 264 the room is 152, so the 2 spare pixels keep a text that fits from being
    // broken by rounding. At the cap of 290 the room is 178.
    const double room = std::max(1.0, width - 14 - 18 - 10 - left);
    out.titleText = inTwoLines(title, titleText, room);
    out.subtitleText = inTwoLines(subtitle, subtitleText, room);
    const double titleHeight = linesHeight(title, out.titleText);
    const double subtitleHeight = linesHeight(subtitle, out.subtitleText);
    const double textHeight = titleHeight + 3 + subtitleHeight;
    // The badge sets the least height, so the tile is at least 44 + 28 = 72 high. Badge, chevron
    // and text block are each centred in `inner`.
    const double inner = std::max(44.0, textHeight);
    out.rect = QRectF(0, 0, width, inner + 28);
    out.badge = QRectF(14, 14 + (inner - 44) / 2, 44, 44);
    out.chevron = QRectF(width - 14 - 18, 14 + (inner - 18) / 2, 18, 18);
    const double top = 14 + (inner - textHeight) / 2;
    out.title = QRectF(left, top, room, titleHeight);
    out.subtitle = QRectF(left, out.title.bottom() + 3, room, subtitleHeight);
    return out;
}

// Takes the first form of the remaining time that can be read: milliseconds, then seconds, then a
// moment of expiry compared with `nowMs`. An answer with none of them leaves the full viewing
// time.
qint64 viewOnceRemainingSeconds(const Json &answer, qint64 viewSeconds, qint64 nowMs)
{
    std::optional<qint64> seconds;
    if (const auto ms = wholeNumber(answer, "remainingMs"))
        seconds = ceilDiv(*ms, 1000);
    else if (const auto whole = wholeNumber(answer, "remainingSeconds"))
        seconds = *whole;
    else if (const auto at = readDateTime(answer, {"destroyedAt", "expiresAt"}))
        seconds = ceilDiv(at->millis() - nowMs, 1000);
    if (!seconds)
        return viewSeconds;
    // A moment already past gives 0, and a server clock ahead of this one cannot give more than
    // the message's own viewing time. A negative viewing time is raised to 0 first, since clamp
    // needs its lower bound not to exceed the upper.
    return std::clamp<qint64>(*seconds, 0, std::max<qint64>(0, viewSeconds));
}

QString viewOnceImageUrl(const Json &answer, const QString &messageUrl)
{
    // The keys are tried in order and the first one found decides; the message's own address
    // serves only when the answer has none of them.
    for (const char *key : {"fileUrl", "url", "mediaUrl", "file"})
        if (const Json *value = field(answer, key))
            return textForm(*value);
    return messageUrl;
}

// ---- stickers

bool isVideoStickerSource(const QString &source)
{
    // The query is cut off before the ending is compared, so "A.WEBM?size=2" counts as a video
    // while "a.png?from=b.mp4" does not.
    const QString path = source.trimmed().toLower().section(QLatin1Char('?'), 0, 0);
    for (const char *end : {".mp4", ".webm", ".mov", ".m4v"})
        if (path.endsWith(QLatin1String(end)))
            return true;
    return false;
}

QColor mediaCapsuleColor(bool sticker, const VelminaColors &colors)
{
    // The pale palette is recognised by its exact two bubble colours, so a change to either of
    // them in the theme has to be made here too, or stickers fall back to the translucent black.
    const bool pale = colors.msgIn == QColor(0xF0, 0xF3, 0xF7) && colors.msgOut == QColor(0xE2, 0xED, 0xF7);
    return sticker && pale ? QColor(0x43, 0x57, 0x6B) : QColor(0, 0, 0, 140);
}

// ---- uploads

UploadOverlayLook uploadOverlayLook(const Json &entry, bool cancel, bool pauseResume, bool retry)
{
    // Turns an upload entry into texts and flags without measuring anything. An entry without a
    // status counts as uploading; an unknown status gets the same loading text, but no speed or
    // remaining time.
    UploadOverlayLook look;
    QString status = readText(entry, {"status"});
    if (status.isEmpty())
        status = QStringLiteral("uploading");
    look.progress = std::clamp(readNumber(entry, {"progress"}).value_or(0.0), 0.0, 1.0);
    // Rounded to the nearest percent, so 0.996 already reads 100, unlike the pending card below,
    // which rounds down.
    const qint64 percent = std::llround(look.progress * 100);
    look.failed = status == u"failed";
    look.paused = status == u"paused";
    if (look.failed) {
        const QString error = readText(entry, {"error"});
        look.status = !error.isEmpty() ? error : l10n::tr(QStringLiteral("Не удалось отправить"));
    } else if (status == u"waiting") {
        look.status = l10n::tr(QStringLiteral("Ожидание сети…"));
    } else if (status == u"preparing") {
        look.status = l10n::tr(QStringLiteral("Подготовка"));
    } else if (status == u"sending") {
        look.status = l10n::tr(QStringLiteral("Отправка"));
    } else if (look.paused) {
        look.status = l10n::trFormat(QStringLiteral("Пауза · {0}%"), {percent});
    } else {
        look.status = l10n::trFormat(QStringLiteral("Загрузка {0}%"), {percent});
    }
    if (status == u"uploading") {
        QStringList parts;
        // Only texts that are not empty are joined, so a missing speed leaves no stray separator
        // before the remaining time.
        for (const char *key : {"speed", "eta"})
            if (const Json *value = field(entry, key); value && value->is_string() && !value->get<std::string>().empty())
                parts << QString::fromStdString(value->get<std::string>());
        look.detail = parts.join(QStringLiteral(" · "));
    }
    // A copy being made says how far it got; other preparation does not.
    look.indeterminate = (status == u"preparing" && look.progress <= 0.0) || status == u"waiting";
    look.cancel = cancel;
    look.pauseResume = pauseResume;
    // Retry is offered only after a failure, even if the caller allows it. layoutUploadOverlay
    // then puts the button where the bar would be.
    look.retry = retry && look.failed;
    look.pauseLabel = look.paused ? l10n::tr(QStringLiteral("Продолжить загрузку")) : l10n::tr(QStringLiteral("Пауза"));
    return look;
}

// Stacks the lines from the top of the panel to learn its height, then sets the panel at the
// picture's bottom edge. An element that is not wanted keeps a null rectangle, and painting and
// tapping take that as its absence.
UploadOverlayLayout layoutUploadOverlay(const UploadOverlayLook &look, const QRectF &picture, const QFont &base)
{
    UploadOverlayLayout out;
    out.look = look;
    out.rect = picture;
    out.statusFont = pixelFont(base, 12, QFont::Bold);
    out.detailFont = pixelFont(base, 11, QFont::Normal);
    const QFontMetricsF status(out.statusFont);
    const QFontMetricsF detail(out.detailFont);
    const double width = std::max(1.0, picture.width() - 20);
    // A failure text may wrap to three lines, its count estimated from its unbroken length: 400 in
    // a width of 180 gives 3. Other statuses take one line and are elided when painted.
    const double statusHeight = std::ceil(status.lineSpacing()) * (look.failed ? std::min<int>(3, std::max<int>(1, std::ceil(status.horizontalAdvance(look.status) / width))) : 1);
    // The text starts 22 below the panel's top, leaving the gradient room to darken before the
    // first line.
    double y = 22;
    out.statusLine = QRectF(10, y, width, statusHeight);
    y += statusHeight;
    if (!look.detail.isEmpty()) {
        out.detailLine = QRectF(10, y, width, std::ceil(detail.height()));
        y += out.detailLine.height();
    }
    y += 5;
    if (look.retry) {
        const double label = std::ceil(detail.horizontalAdvance(l10n::tr(QStringLiteral("Повторить"))));
        out.retryButton = QRectF(10, y, 10 + 15 + 4 + label + 10, std::max(15.0, std::ceil(status.height())) + 10);
        y += out.retryButton.height();
    } else {
        out.bar = QRectF(10, y, width, 4);
        y += 4;
    }
    y += 10;
    // On a low picture the panel is cut to the picture's height and so never starts above its top.
    const double panelHeight = std::min(picture.height(), y);
    const QPointF panelAt(picture.left(), picture.bottom() - panelHeight);
    out.panel = QRectF(panelAt, QSizeF(picture.width(), panelHeight));
    // Until here the rectangles were counted from the panel's own corner; now that its height is
    // known they are moved onto the picture.
    for (QRectF *rect : {&out.statusLine, &out.detailLine, &out.retryButton, &out.bar})
        if (!rect->isNull())
            rect->translate(panelAt);
    double right = picture.right() - 8;
    if (look.cancel) {
        out.cancelButton = QRectF(right - 34, picture.top() + 8, 34, 34);
        // A step of 42 is the 34 wide button and a gap of 8. Without a cancel button, the pause
        // button takes the corner itself.
        right -= 42;
    }
    if (look.pauseResume)
        out.pauseButton = QRectF(right - 34, picture.top() + 8, 34, 34);
    return out;
}

// Without an entry the card keeps the label it was given and the default ring. An empty `ring`
// means that the progress is unknown, which paintRing shows as a turning arc.
PendingMediaCardLook pendingMediaCardLook(const Json *entry, const QString &label, bool video)
{
    PendingMediaCardLook look;
    look.video = video;
    look.title = label;
    if (!entry || !entry->is_object())
        return look;
    const QString status = readText(*entry, {"status"});
    const std::optional<double> progress = readNumber(*entry, {"progress"});
    // An entry without progress starts as an empty ring, not a turning one; the states whose
    // length cannot be told clear it below.
    look.ring = progress ? std::optional(std::clamp(*progress, 0.0, 1.0)) : std::optional<double>(0.0);
    if (status == u"preparing") {
        look.title = l10n::tr(QStringLiteral("Подготовка…"));
        // Preparation that reports no progress turns instead of standing at zero. The raw number
        // may be kept, as paintRing clamps it.
        look.ring = progress;
    } else if (status == u"uploading") {
        // Rounded down, so 0.999 reads 99 and the text reaches 100 only when the upload has.
        const qint64 whole = static_cast<qint64>(std::floor(progress.value_or(0) * 100));
        look.title = l10n::trFormat(QStringLiteral("Загрузка {0}%"), {whole});
        QStringList parts;
        for (const char *key : {"size", "speed", "eta"})
            parts << readText(*entry, {key});
        look.detail = parts.join(QStringLiteral(" • "));
    } else if (status == u"assembling") {
        look.title = l10n::tr(QStringLiteral("Сборка видео…"));
        look.ring.reset();
    } else if (status == u"processing") {
        look.title = l10n::tr(QStringLiteral("Обработка на сервере…"));
        look.ring.reset();
    } else if (status == u"failed") {
        look.title = l10n::tr(QStringLiteral("Ошибка загрузки"));
        look.detail = readText(*entry, {"error"});
    }
    return look;
}

MediaCardKind mediaCardKind(const BubbleFacts &f)
{
    // The expired case is tested first, since an expired voice message may have no source either
    // and would otherwise look as if it were still being sent.
    const BubbleContentKind kind = bubbleContentKind(f);
    if ((kind == BubbleContentKind::audio || kind == BubbleContentKind::liveVideo) && f.isExpiredP2p)
        return MediaCardKind::expired;
    if ((kind == BubbleContentKind::audio || kind == BubbleContentKind::video) && f.mediaSource.isEmpty())
        return MediaCardKind::pending;
    return MediaCardKind::none;
}

QString expiredMediaNoticeText(const QString &kind)
{
    return kind == u"p2p_video" ? l10n::tr(QStringLiteral("🎥 Файл больше недоступен"))
                                : l10n::tr(QStringLiteral("🎤 Файл больше недоступен"));
}

MediaCardLayout layoutMediaCard(const BubbleFacts &f, const Json *entry, double maxWidth, const QFont &base, double scale)
{
    MediaCardLayout out;
    out.kind = mediaCardKind(f);
    if (out.kind == MediaCardKind::expired) {
        out.notice = expiredMediaNoticeText(f.kind);
        out.titleFont = pixelFont(base, 13.5 * scale, QFont::DemiBold);
        const QFontMetricsF metrics(out.titleFont);
        // The bubble is at most 236 wide with 12 of padding on each side, which leaves the text no
        // more than 212.
        const double room = std::min(236.0, std::max(1.0, maxWidth)) - 24;
        // Line height is 1.2 of the font's height. paintMediaCard tells two lines from one by
        // comparing the title's height with 1.3 of it: for a font 20 high, 24 is one line and 48
        // is two. Change the two factors together.
        const double line = std::ceil(metrics.height() * 1.2);
        const int lines = metrics.horizontalAdvance(out.notice) > room ? 2 : 1;
        const double textWidth = std::min(room, std::ceil(metrics.horizontalAdvance(out.notice)));
        out.title = QRectF(12, 9, textWidth, lines * line);
        out.rect = QRectF(0, 0, textWidth + 24, out.title.height() + 18);
        return out;
    }
    // With neither card due, only `kind` is set and the rectangles stay null.
    if (out.kind != MediaCardKind::pending)
        return out;
    const bool video = f.kind == u"video";
    out.pending = pendingMediaCardLook(entry, video ? l10n::tr(QStringLiteral("Отправка видео…"))
                                                    : l10n::tr(QStringLiteral("Отправка голосового…")),
                                       video);
    out.titleFont = pixelFont(base, 13 * scale, QFont::DemiBold);
    out.detailFont = pixelFont(base, 11 * scale, QFont::Normal);
    const QFontMetricsF title(out.titleFont);
    const QFontMetricsF detail(out.detailFont);
    const double pad = video ? 8 : 0; // the video's card stands in padding 8
    const double textWidth = std::max(title.horizontalAdvance(out.pending.title),
                                      out.pending.detail.isEmpty() ? 0.0 : detail.horizontalAdvance(out.pending.detail));
    // The fixed parts add up to 78, 2 of them spare for rounding: a text 100 wide gives a card of
    // 178 and a room of 102. A longer text stops the card at 280 and is elided when painted.
    const double cardWidth = std::min({280.0, std::max(1.0, maxWidth - 2 * pad), 12 + 20 + 8 + std::ceil(textWidth) + 2 + 8 + 16 + 12});
    const double textHeight = std::ceil(title.height()) + (out.pending.detail.isEmpty() ? 0 : 2 + std::ceil(detail.height()));
    // The icon sets the least height, so the card is at least 20 + 20 = 40 high; icon, ring and
    // text are centred in it separately.
    const double inner = std::max(20.0, textHeight);
    const QRectF card(pad, pad, cardWidth, inner + 20);
    out.rect = card;
    out.icon = QRectF(card.left() + 12, card.top() + 10 + (inner - 20) / 2, 20, 20);
    out.ring = QRectF(card.right() - 12 - 16, card.top() + 10 + (inner - 16) / 2, 16, 16);
    const double left = out.icon.right() + 8;
    const double room = std::max(1.0, out.ring.left() - 8 - left);
    const double top = card.top() + 10 + (inner - textHeight) / 2;
    out.title = QRectF(left, top, room, std::ceil(title.height()));
    if (!out.pending.detail.isEmpty())
        out.detail = QRectF(left, out.title.bottom() + 2, room, std::ceil(detail.height()));
    return out;
}

// Plain video and audio give false; while they have no source they are drawn as a card, which
// mediaCardKind decides.
bool isMediaBlockKind(BubbleContentKind kind)
{
    switch (kind) {
    case BubbleContentKind::photo:
    case BubbleContentKind::album:
    case BubbleContentKind::viewOncePhoto:
    case BubbleContentKind::sticker:
    case BubbleContentKind::animatedEmoji:
    case BubbleContentKind::liveVideo:
        return true;
    default:
        return false;
    }
}

// Every rectangle made by the layout has to move here, so a new one must be added to its list, or
// it is painted and tapped at its old place. Stickers and animated emoji keep no rectangle:
// stickers are drawn in the one given to paintMediaParts.
void BubbleMediaParts::translate(QPointF by)
{
    for (AlbumTile &tile : tiles)
        tile.rect.translate(by);
    if (viewOnce)
        for (QRectF *rect : {&viewOnce->rect, &viewOnce->badge, &viewOnce->title, &viewOnce->subtitle, &viewOnce->chevron})
            rect->translate(by);
    if (upload)
        for (QRectF *rect : {&upload->rect, &upload->panel, &upload->statusLine, &upload->detailLine, &upload->bar,
                             &upload->retryButton, &upload->cancelButton, &upload->pauseButton})
            if (!rect->isNull())
                rect->translate(by);
    if (card)
        for (QRectF *rect : {&card->rect, &card->icon, &card->title, &card->detail, &card->ring})
            if (!rect->isNull())
                rect->translate(by);
    if (roundVideo)
        roundVideo->translate(by);
}

QSizeF layoutMediaBlock(BubbleMediaParts &parts, const BubbleFacts &f, const BubbleInputs &inputs,
                        BubbleContentKind content, MediaCardKind card, double maxWidth, const QFont &base, double scale)
{
    // Starts from empty parts, because painting picks its branch by which members are set and a
    // leftover from an earlier layout would be drawn in place of the new content.
    parts = {};
    // A card takes precedence over the content kind: expired or unsent media has nothing else to
    // show.
    if (card != MediaCardKind::none) {
        const Json *entry = inputs.uploadEntry && inputs.uploadEntry->is_object() ? inputs.uploadEntry.get() : nullptr;
        parts.card = layoutMediaCard(f, entry, maxWidth, base, scale);
        // The card's left edge is its outer padding, repeated on the far sides. A video card 200
        // wide standing at 8 makes a block 216 wide; an audio card stands at 0 and adds nothing.
        const double pad = parts.card->rect.left();
        return {parts.card->rect.right() + pad, parts.card->rect.bottom() + pad};
    }
    switch (content) {
    case BubbleContentKind::album: {
        const double width = albumWidth(maxWidth, f.isChannelCard);
        parts.tiles = layoutAlbumTiles(inputs.album, width, f.mediaRadius);
        // The height comes from the lowest tile, so an album without pictures has a height of 0.
        double bottom = 0;
        for (const AlbumTile &tile : parts.tiles)
            bottom = std::max(bottom, tile.rect.bottom());
        return {width, bottom};
    }
    case BubbleContentKind::viewOncePhoto:
        parts.viewOnce = layoutViewOnceTile(f.viewOnceSeconds.value_or(0), maxWidth, base, scale);
        return parts.viewOnce->rect.size();
    case BubbleContentKind::sticker:
        parts.sticker = true;
        parts.videoSticker = isVideoStickerSource(f.mediaSource);
        parts.capsuleColor = mediaCapsuleColor(true, f.colors);
        return {kStickerSide, kStickerSide};
    case BubbleContentKind::animatedEmoji:
        parts.animatedEmoji = true;
        parts.capsuleColor = mediaCapsuleColor(true, f.colors);
        return {kAnimatedEmojiSide, kAnimatedEmojiSide};
    case BubbleContentKind::liveVideo: {
        // A missing entry, or one that is not an object, is passed on as null.
        const Json *entry = inputs.uploadEntry && inputs.uploadEntry->is_object() ? inputs.uploadEntry.get() : nullptr;
        parts.roundVideo = layoutRoundVideo(f, entry);
        return parts.roundVideo->box.size();
    }
    default:
        break;
    }
    // Photos, and kinds without a case above, get the box of their known aspect, with an upload
    // overlay on it if an entry exists.
    const QSizeF box = knownAspectBoxSize(f.mediaAspectRatio, maxWidth);
    if (inputs.uploadEntry && inputs.uploadEntry->is_object()) {
        // Photos get no retry: a failed one is sent again from its menu.
        const bool local = f.messageId.startsWith(QLatin1String("temp_"));
        // Cancel is offered only while the message has a temporary id. The overlay is laid on the
        // box at zero, and translate moves it with the rest.
        parts.upload = layoutUploadOverlay(uploadOverlayLook(*inputs.uploadEntry, local, inputs.uploadPausable, false),
                                           QRectF(QPointF(0, 0), box), base);
    }
    return box;
}

// Names each area that can be tapped, in the coordinates the parts have now, so it belongs after
// translate. Buttons go in before the larger area they lie on: a search from the front meets them
// first.
void appendMediaTargets(std::vector<std::pair<QString, QRectF>> &targets, const BubbleMediaParts &parts)
{
    if (parts.upload) {
        if (!parts.upload->cancelButton.isNull())
            targets.emplace_back(QStringLiteral("upload-cancel"), parts.upload->cancelButton);
        if (!parts.upload->pauseButton.isNull())
            targets.emplace_back(QStringLiteral("upload-pause"), parts.upload->pauseButton);
        if (!parts.upload->retryButton.isNull())
            targets.emplace_back(QStringLiteral("upload-retry"), parts.upload->retryButton);
    }
    // The number in the name is the tile's index, the one albumViewerRequest expects.
    for (std::size_t i = 0; i < parts.tiles.size(); ++i)
        targets.emplace_back(QStringLiteral("tile:%1").arg(i), parts.tiles[i].rect);
    if (parts.viewOnce)
        targets.emplace_back(QStringLiteral("view-once"), parts.viewOnce->rect);
    if (parts.roundVideo) {
        if (!parts.roundVideo->pendingLayout.cancel.isEmpty())
            targets.emplace_back(QStringLiteral("upload-cancel"), parts.roundVideo->pendingLayout.cancel);
        // While a round video is pending its circle cannot be tapped to play; only the cancel
        // button, if it has one, is a target.
        if (!parts.roundVideo->pending) {
            if (!parts.roundVideo->expand.isNull())
                targets.emplace_back(QStringLiteral("round-video-expand"), parts.roundVideo->expand);
            targets.emplace_back(QStringLiteral("round-video"), parts.roundVideo->circle);
        }
    }
}

namespace {

void paintViewOnce(QPainter &painter, const ViewOnceTileLayout &tile, const BubbleFacts &f, bool isMine)
{
    const VelminaColors &c = f.colors;
    const QColor fill = isMine ? withOpacity(Qt::white, 0.10) : withOpacity(c.surface, 0.72);
    const QColor border = isMine ? withOpacity(Qt::white, 0.18) : withOpacity(c.border, 0.24);
    const QColor badge = isMine ? withOpacity(Qt::white, 0.16) : withOpacity(c.accent, 0.12);
    const QColor main = isMine ? c.textMsgOut : c.incomingText();
    const QColor second = isMine ? withOpacity(c.textMsgOut, 0.72) : c.textSec;
    // The outline is one pixel wide, so the shape is drawn in by half a pixel to keep the whole
    // line within the tile. Pen, brush and font are left changed; paintMediaParts restores them.
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(roundedBubblePath(tile.rect.adjusted(0.5, 0.5, -0.5, -0.5), f.mediaRadius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(badge);
    painter.drawRoundedRect(tile.badge, 14, 14);
    VelminaIcons::paint(painter, QRectF(tile.badge.center() - QPointF(11.5, 11.5), QSizeF(23, 23)), glyphs::timer(), main);
    painter.setFont(tile.titleFont);
    painter.setPen(main);
    // The layout broke and elided the texts to their rectangles.
    painter.drawText(tile.title, Qt::AlignLeft | Qt::AlignTop, tile.titleText);
    painter.setFont(tile.subtitleFont);
    painter.setPen(second);
    painter.drawText(tile.subtitle, Qt::AlignLeft | Qt::AlignTop, tile.subtitleText);
    VelminaIcons::paint(painter, tile.chevron, glyphs::chevron(), second);
}

void paintUploadOverlay(QPainter &painter, const UploadOverlayLayout &overlay, const BubbleFacts &f,
                        qint64 animationMs)
{
    const UploadOverlayLook &look = overlay.look;
    // The tint and the shade stay while the upload runs (a rounded clip and
    // two fills of the whole picture): they are kept as one image.
    const QRectF &box = overlay.rect;
    // The key holds the picture's size and the panel's offset and height within it, but not its
    // position, so scrolling leaves the key as it is while another height of the panel makes a new
    // one.
    paintKept(painter, box.adjusted(-1, -1, 1, 1),
              qHashMulti(0, box.width(), box.height(), overlay.panel.top() - box.top(), overlay.panel.height()),
              *overlay.keptShade, [&](QPainter &q) {
                  q.save();
                  QPainterPath rounded;
                  rounded.addRoundedRect(box, 16, 16);
                  q.setClipPath(rounded, Qt::IntersectClip);
                  q.fillRect(box, QColor(0, 0, 0, 56));
                  QLinearGradient shade(overlay.panel.topLeft(), overlay.panel.bottomLeft());
                  shade.setColorAt(0, QColor(0, 0, 0, 0));
                  // Full shade is reached at 28% of the panel: in one 80 high that is 22.4 down,
                  // about where the status line begins.
                  shade.setColorAt(0.28, QColor(0, 0, 0, 184));
                  shade.setColorAt(1, QColor(0, 0, 0, 184));
                  q.fillRect(overlay.panel, shade);
                  q.restore();
              });

    painter.setFont(overlay.statusFont);
    painter.setPen(Qt::white);
    const QFontMetricsF status(overlay.statusFont);
    // A failure text is wrapped into the height the layout reserved for it; other texts have a
    // single line and are elided, so a narrow picture does not cut them in mid-letter.
    if (look.failed)
        painter.drawText(overlay.statusLine, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, look.status);
    else
        painter.drawText(overlay.statusLine, Qt::AlignLeft | Qt::AlignVCenter,
                         status.elidedText(look.status, Qt::ElideRight, overlay.statusLine.width()));
    if (!overlay.detailLine.isNull()) {
        painter.setFont(overlay.detailFont);
        painter.drawText(overlay.detailLine, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(overlay.detailFont).elidedText(look.detail, Qt::ElideRight, overlay.detailLine.width()));
    }
    painter.setPen(Qt::NoPen);
    // The layout sets either the retry button or the bar, so only one of them is drawn.
    if (!overlay.retryButton.isNull()) {
        painter.setBrush(QColor(0, 0, 0, 107));
        painter.drawRoundedRect(overlay.retryButton, 8, 8);
        const QColor ink = f.colors.onPrimary();
        const QRectF icon(overlay.retryButton.left() + 10, overlay.retryButton.center().y() - 7.5, 15, 15);
        VelminaIcons::paint(painter, icon, glyphs::refresh(), ink);
        painter.setFont(overlay.detailFont);
        painter.setPen(ink);
        // The insets repeat the widths the layout used for the button: 10 of padding, an icon of
        // 15 and a gap of 4.
        painter.drawText(overlay.retryButton.adjusted(10 + 15 + 4, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         l10n::tr(QStringLiteral("Повторить")));
        painter.setPen(Qt::NoPen);
    } else if (!overlay.bar.isNull()) {
        painter.setBrush(withOpacity(Qt::white, 0.24));
        painter.drawRoundedRect(overlay.bar, 2, 2);
        painter.setBrush(Qt::white);
        if (look.indeterminate) {
            // A third of the track sweeping across it.
            const double span = overlay.bar.width() / 3;
            // One pass takes 1200 ms and starts just outside the left end. On a bar 180 wide the
            // piece is 60 wide and runs from -60 to 180; at 600 ms it stands at 60. The
            // intersection cuts off what sticks out at either end.
            const double phase = double(animationMs % 1200) / 1200.0;
            const double left = overlay.bar.left() + phase * (overlay.bar.width() + span) - span;
            const QRectF moving = QRectF(left, overlay.bar.top(), span, overlay.bar.height()).intersected(overlay.bar);
            if (!moving.isEmpty())
                painter.drawRoundedRect(moving, 2, 2);
        } else if (look.progress > 0) {
            painter.drawRoundedRect(QRectF(overlay.bar.topLeft(), QSizeF(overlay.bar.width() * look.progress, overlay.bar.height())),
                                    2, 2);
        }
    }
    if (!overlay.cancelButton.isNull()) {
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.setPen(QPen(withOpacity(Qt::white, 0.24), 1));
        painter.drawEllipse(overlay.cancelButton.adjusted(0.5, 0.5, -0.5, -0.5));
        VelminaIcons::paint(painter, QRectF(overlay.cancelButton.center() - QPointF(10, 10), QSizeF(20, 20)),
                            glyphs::close(), Qt::white);
    }
    // The icon shows what a tap would do: play while the upload is paused, pause while it runs.
    if (!overlay.pauseButton.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawEllipse(overlay.pauseButton);
        VelminaIcons::paint(painter, QRectF(overlay.pauseButton.center() - QPointF(9, 9), QSizeF(18, 18)),
                            look.paused ? glyphs::play() : glyphs::pause(), Qt::white);
    }
}

void paintMediaCard(QPainter &painter, const MediaCardLayout &card, const BubbleFacts &f, bool isMine,
                    qint64 animationMs)
{
    const VelminaColors &c = f.colors;
    if (card.kind == MediaCardKind::expired) {
        const QColor ink = isMine ? withOpacity(c.textMsgOut, 0.86) : withOpacity(c.incomingText(), 0.86);
        painter.setPen(QPen(isMine ? withOpacity(Qt::white, 0.16) : withOpacity(c.accent, 0.16), 0.8));
        painter.setBrush(isMine ? withOpacity(Qt::white, 0.12) : withOpacity(c.accent, 0.12));
        painter.drawRoundedRect(card.rect.adjusted(0.4, 0.4, -0.4, -0.4), 14, 14);
        painter.setFont(card.titleFont);
        painter.setPen(ink);
        const QFontMetricsF metrics(card.titleFont);
        // A notice laid out on two lines is wrapped as it is; on one line it is elided, so that
        // rounding cannot wrap it into a second line that has no height.
        const QString shown = card.title.height() > metrics.height() * 1.3
                                  ? card.notice
                                  : metrics.elidedText(card.notice, Qt::ElideRight, card.title.width());
        painter.drawText(card.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown);
        return;
    }
    // The pending card takes its colours from the dark or light theme, not from who sent the
    // message, as the expired one does.
    const QColor content = f.isDark ? QColor(Qt::white) : withOpacity(Qt::black, 0.87);
    painter.setPen(QPen(f.isDark ? withOpacity(Qt::white, 0.25) : withOpacity(c.textSec, 0.25), 0.8));
    painter.setBrush(f.isDark ? withOpacity(Qt::white, 0.15) : withOpacity(c.textSec, 0.15));
    painter.drawRoundedRect(card.rect.adjusted(0.4, 0.4, -0.4, -0.4), 14, 14);
    VelminaIcons::paint(painter, card.icon, card.pending.video ? glyphs::video() : glyphs::microphone(),
                        withOpacity(content, 0.92));
    painter.setFont(card.titleFont);
    painter.setPen(withOpacity(content, 0.92));
    painter.drawText(card.title, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(card.titleFont).elidedText(card.pending.title, Qt::ElideRight, card.title.width()));
    if (!card.detail.isNull()) {
        painter.setFont(card.detailFont);
        painter.setPen(withOpacity(content, 0.60));
        painter.drawText(card.detail, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(card.detailFont).elidedText(card.pending.detail, Qt::ElideRight, card.detail.width()));
    }
    // An empty ring value turns with `animationMs`; without an animation time the caller passes 0
    // and the arc stands still.
    paintRing(painter, card.ring, card.pending.ring, withOpacity(content, 0.90), 2, animationMs);
}

} // namespace

// Draws the first kind of part that is set, in the order of the tests, and falls through to a
// plain photo when none is. `media` is the block's place and is used by stickers and photos; the
// other parts carry their own rectangles, which must already have been translated.
void paintMediaParts(QPainter &painter, const BubbleMediaParts &parts, const QRectF &media, const QString &mediaUrl,
                     const MediaPaintContext &context)
{
    const BubbleFacts &f = context.facts;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (parts.card) {
        paintMediaCard(painter, *parts.card, f, context.isMine, context.animationMs.value_or(0));
    } else if (parts.roundVideo) {
        // Without a look from the caller, the round video is painted with a default one.
        paintRoundVideo(painter, *parts.roundVideo, context.roundVideo ? *context.roundVideo : RoundVideoLook{},
                        f.colors, context.animationMs.value_or(0));
    } else if (parts.viewOnce) {
        paintViewOnce(painter, *parts.viewOnce, f, context.isMine);
    } else if (!parts.tiles.empty()) {
        for (const AlbumTile &tile : parts.tiles) {
            const QPainterPath shape = roundedBubblePath(context.shapes, tile.rect, tile.corners);
            // No animation time is passed, so tiles show still pictures. The aspect lets a wide
            // picture in a tall tile be asked for at the width needed to cover its height.
            const auto phase =
                paintCover(painter, tile.rect, shape, tile.source, context.pictures, std::nullopt, false, tile.aspect);
            // Every tile without a picture gets a backing; the failure mark goes on top only when
            // the load has ended badly, so a tile still loading stays plain.
            if (phase != PictureSource::State::Phase::loaded) {
                painter.fillPath(shape, withOpacity(f.colors.sidebar(), 0.45));
                if (phase == PictureSource::State::Phase::failed || phase == PictureSource::State::Phase::refused)
                    paintTileFailure(painter, shape, tile.rect);
            }
            // The count is drawn last, over the picture or its backing, with a tint that keeps the
            // white digits readable.
            if (!tile.moreLabel.isEmpty()) {
                painter.fillPath(shape, QColor(0, 0, 0, 89));
                QFont font = painter.font();
                font.setPixelSize(24);
                font.setWeight(QFont::Normal);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(tile.rect, Qt::AlignCenter, tile.moreLabel);
            }
        }
    } else if (parts.animatedEmoji) {
        // The list's player draws it over the row.
    } else if (parts.sticker) {
        QPainterPath shape;
        shape.addRoundedRect(media, 20, 20);
        const QColor icon = withOpacity(f.colors.textSec, 0.34);
        if (parts.videoSticker) {
            // Handed to the video surface as a callback and called directly when there is no
            // surface, so both cases show the same mark.
            const auto placeholder = [&](QPainter &p, const QRectF &box) {
                p.fillPath(shape, QColor(0, 0, 0, 10));
                VelminaIcons::paint(p, QRectF(box.center() - QPointF(19, 19), QSizeF(38, 38)), glyphs::sticker(), icon);
            };
            if (context.videoSticker)
                context.videoSticker->paint(painter, media, placeholder);
            else
                placeholder(painter, media);
        } else if (paintCover(painter, media, shape, mediaUrl, context.pictures, context.animationMs, true)
                   != PictureSource::State::Phase::loaded) {
            // A picture sticker gets only the mark, with no backing, in every phase before its
            // image can be drawn.
            VelminaIcons::paint(painter, QRectF(media.center() - QPointF(21, 21), QSizeF(42, 42)), glyphs::sticker(), icon);
        }
    } else {
        // The photo's own painter handles progress and failure, so no phase comes back here.
        paintMediaPicture(painter, media, roundedBubblePath(context.shapes, media, f.mediaRadius), mediaUrl,
                          context.pictures, f.colors);
    }
    painter.restore();
    // The overlay lies over the finished picture and so comes last. It runs after the restore,
    // with the render hints the caller had set, not those set above.
    if (parts.upload)
        paintUploadOverlay(painter, *parts.upload, f, context.animationMs.value_or(0));
}

} // namespace velmina
