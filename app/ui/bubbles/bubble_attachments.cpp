/*
 * Measures, paints and names the clickable parts of the attachment inside a message bubble: a
 * voice note, an audio file, a video tile, a file card or a location card. layoutAttachment fills
 * one AttachmentLayout with fonts, texts and rectangles counted from the origin; translate then
 * moves them to their place, and after that appendAttachmentTargets and paintAttachment read them.
 * Painting repeats some of the line heights used in measuring, so the two have to change together.
 * The voice and video painters also keep a drawn image behind a pointer in the layout, and write
 * to it although the layout is const. Playback state is read at paint time and turned into times
 * and progress by the player-time helpers.
 */
#include "ui/bubbles/bubble_attachments.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/text_lines.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/message_bubble_style.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/widgets/pinned_message_media_preview.h"
#include "utils/byte_size.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon playGlyph() { return hugeIcon(0xF5E8); }
VelminaIcon pauseGlyph() { return hugeIcon(0xF5EA); }
VelminaIcon videoGlyph() { return hugeIcon(0xF6D0); }
VelminaIcon downloadGlyph() { return hugeIcon(0xF7B8); }
VelminaIcon locationPinGlyph() { return {0xE0C8, IconFamily::materialRounded}; }

// Pads to at least two digits and cuts nothing: 5 gives "05" and 125 gives "125", which the minute
// counts below depend on.
QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Rounded up to a whole pixel. Layout and painting both take their line height from here, so lines
// land where they were measured.
double lineOf(const QFont &font) { return std::ceil(QFontMetricsF(font).height()); }

// Draws text that layout has already wrapped and joined with line breaks. Nothing is wrapped again
// here: a line wider than the rectangle is cut with an ellipsis, and the number of lines is not
// checked against the rectangle's height.
void drawLines(QPainter &painter, const QRectF &rect, const QString &joined, const QFont &font, const QColor &color,
               double lineHeight)
{
    painter.setFont(font);
    painter.setPen(color);
    const QStringList lines = joined.split(u'\n');
    const QFontMetricsF metrics(font);
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line(rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lines[i], Qt::ElideRight, rect.width()));
    }
}

void drawIconIn(QPainter &painter, const QRectF &box, double size, const VelminaIcon &icon, const QColor &color)
{
    VelminaIcons::paint(painter, QRectF(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size)), icon, color);
}

// Accepts plain decimals such as "5", "5.", ".5" and "-1.2e3", and refuses an empty text, "nan",
// "inf" and a comma as the decimal sign. The static is compiled once, on first use.
const QRegularExpression &decimalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return pattern;
}

} // namespace

// ---- times and sizes

std::optional<qint64> voiceLabelDurationMs(const QString &label, bool lenient)
{
    // Reads "minutes:seconds": "1:05" gives 65000. Exactly two parts are needed, so "1:02:03" and
    // a label without a colon give nothing, in lenient mode too.
    const QStringList parts = label.trimmed().split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool minutesOk = false;
    bool secondsOk = false;
    const qint64 minutes = parts[0].trimmed().toLongLong(&minutesOk);
    const qint64 seconds = parts[1].trimmed().toLongLong(&secondsOk);
    // Strict reading refuses the label if either part is not a number. Lenient reading counts the
    // bad part as 0, so "x:30" becomes 30000.
    if (!lenient && (!minutesOk || !secondsOk))
        return std::nullopt;
    return ((minutesOk ? minutes : 0) * 60 + (secondsOk ? seconds : 0)) * 1000;
}

// Both parts have two digits and minutes do not roll over into hours: 65000 gives "01:05".
// Negative times show as "00:00", and the cap of 86400 seconds shows as "1440:00".
QString formatVoiceClock(qint64 ms)
{
    const qint64 seconds = std::clamp<qint64>(ms / 1000, 0, 86'400);
    return twoDigits(seconds / 60) + u':' + twoDigits(seconds % 60);
}

// Like formatVoiceClock but without a leading zero on the minutes: 65000 gives "1:05". The cap of
// 359999 seconds shows as "5999:59".
QString formatDurationMinSec(qint64 ms)
{
    const qint64 seconds = std::clamp<qint64>(ms / 1000, 0, 359'999);
    return QString::number(seconds / 60) + u':' + twoDigits(seconds % 60);
}

// Hours appear from 3600 seconds on, and the minutes are padded only then: 65000 gives "1:05" and
// 3725000 gives "1:02:05". There is no upper cap.
QString formatVideoLength(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    if (seconds < 3600)
        return QString::number(seconds / 60) + u':' + twoDigits(seconds % 60);
    return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

// Lengths under one second give no badge. This also covers the 0 that paintVideo passes while it
// has no poster to take a length from.
std::optional<QString> videoLengthBadge(qint64 ms)
{
    return ms >= 1000 ? std::optional<QString>(formatVideoLength(ms)) : std::nullopt;
}

// Differs from formatVideoLength only below one hour, where the minutes are padded as well: 65000
// gives "01:05".
QString formatPlayerTime(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    if (seconds < 3600)
        return twoDigits(seconds / 60) + u':' + twoDigits(seconds % 60);
    return QString::number(seconds / 3600) + u':' + twoDigits(seconds / 60 % 60) + u':' + twoDigits(seconds % 60);
}

QString formatAttachmentSize(qint64 bytes) { return formatByteSize(bytes); }

// Index 0 and any index outside 1 to 4 read as normal speed.
QString voiceSpeedLabel(int index)
{
    switch (index) {
    case 1: return QStringLiteral("1.25×");
    case 2: return QStringLiteral("1.5×");
    case 3: return QStringLiteral("1.75×");
    case 4: return QStringLiteral("2×");
    default: return QStringLiteral("1×");
    }
}

namespace {

// The part shared by voice notes and audio files. The position and length in the state count only
// when this item is the current one; otherwise the position is 0 and the length comes from the
// message's label.
PlayerTimes playerTimes(const VoiceItemState &state, const QString &label, bool lenient)
{
    PlayerTimes t;
    t.current = state.current;
    t.playing = state.current && state.playing;
    t.positionMs = state.current ? std::max<qint64>(0, state.positionMs) : 0;
    t.durationMs = state.current ? state.durationMs : 0;
    // The current item can also be without a length of its own, and then the label stands in. A
    // label that cannot be read leaves 0, which means unknown.
    if (t.durationMs <= 0)
        t.durationMs = voiceLabelDurationMs(label, lenient).value_or(0);
    t.durationMs = std::max<qint64>(0, t.durationMs);
    // The check keeps an unknown length from being divided by. The clamp is needed because the
    // label holds whole seconds and the position may run past it. At 15000 of 60000 the progress
    // is 0.25.
    t.progress = t.durationMs >= 1 ? std::clamp(double(t.positionMs) / double(t.durationMs), 0.0, 1.0) : 0.0;
    return t;
}

} // namespace

// Reads the label strictly, so a malformed one gives no length and no progress instead of a wrong
// one. An item that has been started shows "00:15 / 01:00"; one at rest shows its label as
// written, or a dash if the label is blank.
PlayerTimes voicePlayerTimes(const VoiceItemState &state, const QString &label)
{
    PlayerTimes t = playerTimes(state, label, false);
    // Being current is not enough: an item that is neither playing nor paused and stands at 0
    // still shows its label.
    if (t.current && (state.playing || state.paused || t.positionMs > 0)) {
        t.text = formatVoiceClock(t.positionMs);
        if (t.durationMs >= 1)
            t.text += QStringLiteral(" / ") + formatVoiceClock(t.durationMs);
    } else {
        t.text = label.trimmed().isEmpty() ? QStringLiteral("—") : label.trimmed();
    }
    return t;
}

// Reads the label leniently and shows the clock at rest too, for example "0:00 / 3:20". With an
// unknown length only the position is shown.
PlayerTimes audioPlayerTimes(const VoiceItemState &state, const QString &label)
{
    PlayerTimes t = playerTimes(state, label, true);
    t.text = formatDurationMinSec(t.positionMs);
    if (t.durationMs > 0)
        t.text += QStringLiteral(" / ") + formatDurationMinSec(t.durationMs);
    return t;
}

// Splits at the first " - ": "A - B - C.mp3" gives the artist "A" and the title "B - C". Without
// that separator the whole name is the title and the artist is empty.
AudioTitle audioTitleOf(const QString &fileName)
{
    QString name = fileName.trimmed();
    const QString lower = name.toLower();
    // The ending is compared in lower case, but it is cut from the name as written. Only one is
    // removed: "x.mp3.ogg" becomes "x.mp3".
    for (const char *ending : {".mp3", ".m4a", ".aac", ".ogg", ".wav", ".flac"}) {
        if (lower.endsWith(QLatin1String(ending))) {
            name.chop(static_cast<int>(qstrlen(ending)));
            break;
        }
    }
    // The spaces belong to the separator, so a plain hyphen, as in "lo-fi", does not split the
    // name.
    const QString separator = QStringLiteral(" - ");
    if (name.contains(separator)) {
        QStringList parts = name.split(separator);
        const QString artist = parts.takeFirst().trimmed();
        return {parts.join(separator).trimmed(), artist};
    }
    // A name that consisted of nothing but the ending, such as ".mp3", is empty by now and takes
    // the general title.
    return {name.isEmpty() ? l10n::tr(QStringLiteral("Аудиозапись")) : name, {}};
}

QCoro::Task<std::optional<QString>> seekVoiceItem(VoicePlayback &playback, BubbleVoiceItem item, double fraction,
                                                  qint64 shownDurationMs)
{
    // The player may be destroyed while playItem is awaited. After the wait it is reached through
    // this guarded pointer and no longer through the reference.
    QPointer<VoicePlayback> alive(&playback);
    // Copied now because the item is moved into playItem below, and its id is needed again after
    // the wait.
    const QString id = item.id;
    if (!playback.itemState(id).current) {
        std::optional<QString> error = co_await playback.playItem(std::move(item));
        if (error)
            co_return error;
    }
    // Another item may have become current during the wait, and seeking then would move the wrong
    // one, so the seek is dropped. The fraction is applied to the length the user saw: 0.25 of
    // 60000 seeks to 15000. An empty result therefore means that starting gave no error, not that
    // a seek took place.
    if (alive && alive->itemState(id).current)
        alive->seek(std::llround(std::clamp(fraction, 0.0, 1.0) * double(shownDurationMs)));
    co_return std::nullopt;
}

// ---- file names

QString displayedFileName(const QString &name)
{
    // The result is for display only. It differs from the real name in the characters removed and
    // added, so saving and playback work from the raw name.
    QString out;
    out.reserve(name.size() + 8);
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        // Format characters include the marks that reverse text direction, which could make a name
        // read with a different ending than it has. Control characters include line breaks, so the
        // only breaks in a wrapped name are those put in by the wrapping.
        if (category == QChar::Other_Format || category == QChar::Other_Control
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            continue;
        out += c;
        // A zero-width space lets a long name joined with underscores wrap after each of them. It
        // is itself a format character, so running a shown name through here again removes it and
        // puts it back instead of doubling it.
        if (c == u'_')
            out += QChar(0x200B);
    }
    return out;
}

// ---- locations

std::optional<LocationCoordinate> readLocationCoordinate(const Json *value)
{
    // Three results are possible: a missing or null value gives 0 with `given` left unset, a
    // usable value gives its number and text, and a malformed one gives nothing. The text goes
    // into the map link, while the number is for the shown coordinates.
    LocationCoordinate out;
    if (!value || value->is_null()) {
        out.text = QStringLiteral("0");
        return out;
    }
    out.given = true;
    if (value->is_number_integer()) {
        out.value = value->get<double>();
        out.text = QString::number(value->get<qint64>());
        return out;
    }
    if (value->is_number_float()) {
        out.value = value->get<double>();
        if (!std::isfinite(out.value))
            return std::nullopt;
        // The shortest text that reads back as the same number, so 55.75 stays "55.75" and gains
        // no digits from its binary form.
        out.text = QString::number(out.value, 'g', QLocale::FloatingPointShortest);
        return out;
    }
    if (!value->is_string())
        return std::nullopt;
    out.text = QString::fromStdString(value->get<std::string>()).trimmed();
    if (!decimalPattern().match(out.text).hasMatch())
        return std::nullopt;
    bool ok = false;
    out.value = out.text.toDouble(&ok);
    // A text can match the pattern and still be too large for a double, such as "1e999".
    if (!ok || !std::isfinite(out.value))
        return std::nullopt;
    return out;
}

// Takes the coordinates as text, so the link carries the digits the message had and not the five
// decimals shown on the card.
QUrl mapSearchUrl(const QString &latitude, const QString &longitude)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(kMapSearchHost));
    url.setPath(QStringLiteral("/maps/search/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("query"), latitude + u',' + longitude);
    url.setQuery(query);
    return url;
}

// Gives nothing only if a coordinate is present but malformed. A missing location, or one that is
// not an object, is read as an empty object and still yields a card, with zero coordinates, the
// general address text and no map link.
std::optional<LocationLook> locationLook(const Json *location)
{
    const Json empty = Json::object();
    // Both sides are const lvalues of one type, so this binds without a copy. The pointers
    // returned by `field` therefore stay valid while `location` and `empty` live.
    const Json &map = location && location->is_object() ? *location : empty;
    const auto field = [&](const char *key) -> const Json * {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &*it;
    };
    const std::optional<LocationCoordinate> lat = readLocationCoordinate(field("lat"));
    const std::optional<LocationCoordinate> lng = readLocationCoordinate(field("lng"));
    if (!lat || !lng)
        return std::nullopt;
    LocationLook look;
    look.latitude = *lat;
    look.longitude = *lng;
    const Json *address = field("address");
    look.address = address && address->is_string() ? QString::fromStdString(address->get<std::string>()) : QString();
    if (look.address.isEmpty())
        look.address = l10n::tr(QStringLiteral("Неизвестный адрес"));
    // Five decimals are about a metre on the ground. 55.7558 is shown as "55.75580".
    look.coordinates = QString::number(lat->value, 'f', 5) + QStringLiteral(", ") + QString::number(lng->value, 'f', 5);
    // A coordinate that was filled in as 0 must not lead to a map, so both have to come from the
    // message. appendAttachmentTargets makes the card clickable only if this link exists.
    if (lat->given && lng->given)
        look.mapUrl = mapSearchUrl(lat->text, lng->text);
    return look;
}

// ---- the video tile

QSizeF videoTileSize(std::optional<double> offered, double screenWidth, int posterWidth, int posterHeight)
{
    // Without usable poster dimensions the tile is square. The limits keep very tall and very wide
    // videos from making a sliver: 1000 by 4000 counts as 0.56, not 0.25.
    const double aspect = posterHeight >= 1 && posterWidth > 0
                            ? std::clamp(double(posterWidth) / double(posterHeight), 0.56, 1.8)
                            : 1.0;
    // With no width offered, 84 percent of the screen less 8 is taken: a screen of 400 gives 328.
    const double offer = offered ? *offered : 0.84 * screenWidth - 8;
    double width = std::clamp(offer, 220.0, 420.0);
    // The clamp may have raised a narrow offer to 220, and the tile must not be wider than what it
    // was offered: 180 stays 180.
    if (offered)
        width = std::min(width, *offered);
    // For narrow tiles the lower limit shrinks with the width, so a square tile of 150 stays 150
    // high. An offer of 300 with a 1920 by 1080 poster works out at 168.75 high and is raised to
    // 176.
    const double smallest = std::min(width, 176.0);
    const double largest = offer >= 390 ? 360.0 : 320.0;
    return {width, std::clamp(width / aspect, smallest, largest)};
}

// ---- layouts

AttachmentKind attachmentKindOf(BubbleContentKind content)
{
    switch (content) {
    // The names cross here: `audio` content is a voice note, while `audioFile` is the one shown
    // with the audio player.
    case BubbleContentKind::audio: return AttachmentKind::voice;
    case BubbleContentKind::audioFile: return AttachmentKind::audio;
    case BubbleContentKind::video: return AttachmentKind::video;
    case BubbleContentKind::file: return AttachmentKind::file;
    case BubbleContentKind::location: return AttachmentKind::location;
    default: return AttachmentKind::none;
    }
}

// Moves a finished layout from the origin to its place in the bubble. A rectangle added to any of
// the layouts has to join this list, or it stays behind at the origin while the rest moves. Null
// rectangles, which belong to other kinds or to parts left out, are skipped.
void AttachmentLayout::translate(QPointF by)
{
    for (QRectF *r : {&voice.rect, &voice.button, &voice.wave, &voice.time, &voice.unreadDot, &voice.speedChip,
                      &audio.rect, &audio.button, &audio.name, &audio.bar, &audio.time, &video.rect, &file.rect,
                      &file.iconTile, &file.name, &file.size, &file.download, &file.divider, &file.caption,
                      &location.rect, &location.preview, &location.pin, &location.title, &location.address,
                      &location.open})
        if (!r->isNull())
            r->translate(by);
}

// Builds the item the player is given from what layout stored. For audio it uses the raw file
// name, not the displayed one with its zero-width spaces. That name may be empty here, and
// audioTitleOf then supplies the title.
BubbleVoiceItem AttachmentLayout::playbackItem() const
{
    BubbleVoiceItem item;
    item.id = messageId;
    item.source = source;
    item.durationLabel = durationLabel;
    if (kind == AttachmentKind::voice) {
        item.title = l10n::tr(QStringLiteral("Голосовое сообщение"));
        item.wave = voice.samples;
        item.voice = true;
    } else {
        const AudioTitle title = audioTitleOf(fileName);
        item.title = title.title;
        item.artist = title.artist;
        item.voice = false;
    }
    return item;
}

// Returns the size taken, with the rectangles starting at (0, 0). It fills in fields but clears
// none: an unread dot or a size text is set when needed and otherwise left alone, so it has to be
// given a fresh layout. The kind stored in `out` can differ from the one asked for, as the
// location case shows.
QSizeF layoutAttachment(AttachmentLayout &out, AttachmentKind kind, const BubbleFacts &f, const BubbleInputs &inputs,
                        double maxWidth, std::optional<double> screenWidth, const VideoPosterSource *posters,
                        const QFont &base, double scale)
{
    out.kind = kind;
    out.messageId = f.messageId;
    out.source = f.mediaSource;
    out.isMine = inputs.isMine;
    // Borrowed from `inputs` for this call and possibly null, hence the checks at each use.
    const Message *m = inputs.message.get();
    out.durationLabel = m && m->duration ? *m->duration : QString();
    switch (kind) {
    case AttachmentKind::voice: {
        VoicePlayerLayout &v = out.voice;
        const double width = std::min(216.0, maxWidth);
        v.timeFont = pixelFont(base, 12 * scale, QFont::Medium);
        v.speedFont = pixelFont(base, 12 * scale, QFont::Bold);
        if (m && m->waveform)
            v.samples = *m->waveform;
        // The button's width and the gap after it; the wave and the time both start at this x.
        const double column = 34 + 7;
        const double timeLine = lineOf(v.timeFont);
        const double chipHeight = lineOf(v.speedFont) + 2;
        // The time and the speed chip share the row under the wave. With text lines of 15 the chip
        // is 17 high, so the row is 17 and the player is 18 + 1 + 17 = 36. With lines of 12 the
        // content is 33, and the button's 34 decides.
        const double row = std::max(timeLine, chipHeight);
        const double height = std::max(34.0, 18 + 1 + row);
        v.rect = QRectF(0, 0, width, height);
        v.button = QRectF(0, (height - 34) / 2, 34, 34);
        const double top = (height - (18 + 1 + row)) / 2;
        v.wave = QRectF(column, top, width - column, 18);
        // Measured with one fixed long label and not with the current speed, so the chip keeps its
        // width when the speed changes and the time beside it does not shift.
        const QString widest = voiceSpeedLabel(1);
        const double chipWidth = std::ceil(QFontMetricsF(v.speedFont).horizontalAdvance(widest)) + 12;
        v.speedChip = QRectF(width - chipWidth, top + 19 + (row - chipHeight) / 2, chipWidth, chipHeight);
        // The dot marks the user's own notes that the other side has not read. It takes its room
        // from the time: with a width of 216 and a chip of 40 the time would end at 172, the dot
        // fills 166 to 172, and the time then ends at 160.
        const bool unread = inputs.isMine && !f.isReadByPeer;
        double timeRight = v.speedChip.left() - 4;
        if (unread) {
            v.unreadDot = QRectF(timeRight - 6, top + 19 + (row - 6) / 2, 6, 6);
            timeRight = v.unreadDot.left() - 6;
        }
        // Keeps the width positive when the bubble is too narrow for its parts.
        v.time = QRectF(column, top + 19, std::max(1.0, timeRight - column), row);
        return v.rect.size();
    }
    case AttachmentKind::audio: {
        AudioPlayerLayout &a = out.audio;
        const double width = std::min(242.0, maxWidth);
        a.nameFont = pixelFont(base, 13.5 * scale, QFont::DemiBold);
        a.timeFont = pixelFont(base, 11.5 * scale, QFont::Medium);
        // The raw name is kept for playbackItem, even if empty; only `nameText` is cleaned and
        // given a fallback for display.
        out.fileName = f.fileName;
        a.nameText = f.fileName.isEmpty() ? l10n::tr(QStringLiteral("Аудио")) : displayedFileName(f.fileName);
        const double nameLine = lineOf(a.nameFont);
        const double timeLine = lineOf(a.timeFont);
        // The name, a gap of 6, the bar of 3, a gap of 4 and the time. With lines of 17 and 14
        // this is 44, higher than the button's 42, so the button moves down by 1 to stay centred
        // and the player is 11 + 44 + 9 = 64 high.
        const double column = nameLine + 6 + 3 + 4 + timeLine;
        const double inner = std::max(42.0, column);
        a.rect = QRectF(0, 0, width, 11 + inner + 9);
        a.button = QRectF(12, 11 + (inner - 42) / 2, 42, 42);
        const double x = 12 + 42 + 10;
        const double w = std::max(1.0, width - x - 12);
        const double top = 11 + (inner - column) / 2;
        a.name = QRectF(x, top, w, nameLine);
        a.bar = QRectF(x, a.name.bottom() + 6, w, 3);
        a.time = QRectF(x, a.bar.bottom() + 4, w, timeLine);
        return a.rect.size();
    }
    case AttachmentKind::video: {
        VideoTileLayout &v = out.video;
        // Uses only what is known of the poster at this moment. With none, the tile is square and
        // keeps that shape until it is laid out again.
        const std::optional<VideoPosterSource::Poster> poster = posters ? posters->known(f.mediaSource) : std::nullopt;
        const QSizeF size = videoTileSize(maxWidth, screenWidth.value_or(1000), poster ? poster->width : 0,
                                          poster ? poster->height : 0);
        v.rect = QRectF(QPointF(0, 0), size);
        if (poster)
            v.posterSize = QSize(poster->width, poster->height);
        // Starts empty and is filled by the first paint that has a cover. Copies of the layout
        // share it through the pointer, so they do not draw the picture again.
        v.drawnPoster = std::make_shared<VoicePlayerLayout::WaveImage>();
        v.lengthFont = pixelFont(base, 12 * scale, QFont::DemiBold);
        v.sizeFont = pixelFont(base, 11 * scale, QFont::Normal);
        if (f.fileSize && *f.fileSize > 0)
            v.sizeText = formatAttachmentSize(*f.fileSize);
        out.fileName = f.fileName.isEmpty() ? l10n::tr(QStringLiteral("Видео")) : f.fileName;
        return size;
    }
    case AttachmentKind::file: {
        FileCardLayout &c = out.file;
        const double width = std::min(240.0, maxWidth);
        out.fileName = f.fileName.isEmpty() ? l10n::tr(QStringLiteral("Файл")) : f.fileName;
        c.icon = fileTypeIcon(out.fileName);
        c.nameFont = pixelFont(base, 13.5 * scale, QFont::DemiBold);
        c.sizeFont = pixelFont(base, 12 * scale, QFont::Normal);
        c.captionFont = pixelFont(base, f.fontSize * scale, QFont::Normal);
        c.captionFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
        const double nameX = 12 + 40 + 10;
        // What is left between the icon and the download mark: at the full width of 240 it is 240
        // - 62 - 8 - 20 - 12 = 138.
        const double nameWidth = std::max(1.0, width - nameX - 8 - 20 - 12);
        c.nameText = wrappedLines(displayedFileName(out.fileName), c.nameFont, nameWidth, 2).join(u'\n');
        // Counting the breaks is enough, since displayedFileName has removed any that the name
        // itself contained.
        const int nameLines = static_cast<int>(c.nameText.count(u'\n')) + 1;
        const double nameLine = lineOf(c.nameFont);
        if (f.fileSize && *f.fileSize > 0)
            c.sizeText = formatAttachmentSize(*f.fileSize);
        // Includes the gap of 2 above the size, which is taken off again where the rectangle is
        // made. Without a known size both the line and its gap vanish.
        const double sizeLine = c.sizeText.isEmpty() ? 0 : 2 + lineOf(c.sizeFont);
        const double textHeight = nameLines * nameLine + sizeLine;
        // The icon tile sets the least height. Two name lines of 17 and a size line of 14 give 34
        // + 16 = 50, so the tile moves down by 5 and the card without a caption is 11 + 50 + 11 =
        // 72 high.
        const double row = std::max(40.0, textHeight);
        c.iconTile = QRectF(12, 11 + (row - 40) / 2, 40, 40);
        c.name = QRectF(nameX, 11 + (row - textHeight) / 2, nameWidth, nameLines * nameLine);
        if (!c.sizeText.isEmpty())
            c.size = QRectF(nameX, c.name.bottom() + 2, nameWidth, sizeLine - 2);
        c.download = QRectF(width - 12 - 20, 11 + (row - 20) / 2, 20, 20);
        double y = 11 + row;
        const QString caption = m && m->content ? m->content->trimmed() : QString();
        if (!caption.isEmpty() && f.hasCaption) {
            c.divider = QRectF(12, y + 7, width - 24, 1);
            // paintFile works out the same line height from the same font. If one of them changes
            // alone, the lines drift out of the rectangle measured here. A font of 15 px gives
            // 19.5, rounded up to 20.
            const double lineHeight = std::ceil(c.captionFont.pixelSize() * 1.3);
            c.captionText = wrappedLines(caption, c.captionFont, width - 24, 4).join(u'\n');
            const int lines = static_cast<int>(c.captionText.count(u'\n')) + 1;
            c.caption = QRectF(12, c.divider.bottom() + 6, width - 24, lines * lineHeight);
            y = c.caption.bottom();
        }
        c.rect = QRectF(0, 0, width, y + 11);
        return c.rect.size();
    }
    case AttachmentKind::location: {
        LocationCardLayout &l = out.location;
        const std::optional<LocationLook> look = locationLook(m && m->location ? &*m->location : nullptr);
        // Malformed coordinates turn the attachment into `none` with an empty size, so painting
        // and the click targets skip it as well.
        if (!look) {
            out.kind = AttachmentKind::none;
            return {};
        }
        l.look = *look;
        const double width = std::min(236.0, maxWidth);
        l.titleFont = pixelFont(base, 14 * scale, QFont::DemiBold);
        l.addressFont = pixelFont(base, 11.5 * scale, QFont::Normal);
        l.coordinatesFont = pixelFont(base, 12 * scale, QFont::Normal);
        l.openFont = pixelFont(base, 13 * scale, QFont::DemiBold);
        l.preview = QRectF(5, 5, width - 10, 112);
        const double titleLine = lineOf(l.titleFont);
        const double addressLine = lineOf(l.addressFont);
        const double column = titleLine + 2 + addressLine;
        const double row = std::max(34.0, column);
        const double rowTop = l.preview.bottom() + 8;
        // At the full width of 236 the pin spans 10 to 44, the texts start at 53 and are 236 - 10
        // - 53 = 173 wide. The pin and the two text lines are each centred in the row, whichever
        // of them is taller.
        l.pin = QRectF(5 + 5, rowTop + (row - 34) / 2, 34, 34);
        const double textX = l.pin.right() + 9;
        const double textWidth = std::max(1.0, width - 5 - 5 - textX);
        l.title = QRectF(textX, rowTop + (row - column) / 2, textWidth, titleLine);
        l.address = QRectF(textX, l.title.bottom() + 2, textWidth, addressLine);
        const double openLine = lineOf(l.openFont);
        l.open = QRectF(5 + 3, rowTop + row + 8, width - 10 - 6, 8 + openLine + 8);
        l.rect = QRectF(0, 0, width, l.open.bottom() + 5);
        return l.rect.size();
    }
    case AttachmentKind::none: break;
    }
    return {};
}

// Copies the rectangles as they are, so it has to run after translate. A voice note has three
// separate targets, while the other kinds respond over their whole area.
void appendAttachmentTargets(std::vector<std::pair<QString, QRectF>> &targets, const AttachmentLayout &a)
{
    switch (a.kind) {
    case AttachmentKind::voice:
        targets.emplace_back(QStringLiteral("voice-play"), a.voice.button);
        targets.emplace_back(QStringLiteral("voice-speed"), a.voice.speedChip);
        targets.emplace_back(QStringLiteral("voice-wave"), a.voice.wave);
        break;
    case AttachmentKind::audio:
        targets.emplace_back(QStringLiteral("audio-play"), a.audio.rect);
        break;
    case AttachmentKind::video: targets.emplace_back(QStringLiteral("video"), a.video.rect); break;
    case AttachmentKind::file: targets.emplace_back(QStringLiteral("file"), a.file.rect); break;
    case AttachmentKind::location:
        if (a.location.look.mapUrl)
            targets.emplace_back(QStringLiteral("location"), a.location.rect);
        break;
    case AttachmentKind::none: break;
    }
}

// ---- painting

namespace {

// The accent colour adjusted until it reads on an incoming bubble; the painters take it when the
// message is not the user's own.
QColor legibleAccent(const VelminaColors &c) { return ensureContrastOn(c.accent, c.msgIn); }

void paintVoice(QPainter &p, const AttachmentLayout &a, const AttachmentPaintContext &ctx)
{
    const VoicePlayerLayout &v = a.voice;
    const VelminaColors &c = ctx.facts.colors;
    const bool mine = a.isMine;
    // Without a player the default state is used, and the note is drawn at rest with its label.
    const VoiceItemState state = ctx.playback ? ctx.playback->itemState(a.messageId) : VoiceItemState{};
    const PlayerTimes t = voicePlayerTimes(state, a.durationLabel);
    const QColor ink = mine ? c.textMsgOut : legibleAccent(c);
    const QColor fill = mine ? withOpacity(c.textMsgOut, 0.2) : withOpacity(c.accent, 0.1);
    const QColor played = mine ? c.textMsgOut : withOpacity(legibleAccent(c), 0.96);
    const QColor unplayed = mine ? withOpacity(c.textMsgOut, 0.42) : withOpacity(c.accent, 0.34);
    // Zooming narrows the samples to a stretch of the wave and gives the progress within that
    // stretch; without zoom the whole wave is used.
    const VoiceWaveWindow window = ctx.zoom ? ctx.zoom->window(v.samples, t.progress)
                                            : VoiceWaveWindow{v.samples, t.progress, 0};
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int bars = static_cast<int>(std::floor(v.wave.width() / kWaveBarPitch));
    // The key below holds this whole number and not the progress itself, so the image is redrawn
    // when another bar is reached and not on every tick. With 30 bars, 0.50 and 0.51 both give 15.
    const int playedBars = static_cast<int>(std::lround(bars * std::clamp(window.progress, 0.0, 1.0)));
    // Measured against the outgoing bubble because layout gives the dot to the user's own notes
    // only.
    const QColor dot = ensureContrastOn(c.accent, c.msgOut);
    // The shapes (the button, the wave, the unread dot, the speed chip)
    // change a few times a second while the note plays and never while the
    // list scrolls: they are kept as one image. The texts are drawn over it.
    const quint64 key = qHashMulti(0, t.playing, playedBars, window.samples.size(), window.offset,
                                   ctx.zoom ? ctx.zoom->zoom() : 1.0, played.rgba(), unplayed.rgba(), ink.rgba(),
                                   fill.rgba(), v.unreadDot.isNull() ? 0u : dot.rgba(), ratio);
    // A null dot adds nothing to the union. The extra pixel on each side leaves room for the
    // softened edges, which the image's border would otherwise cut off.
    const QRectF area = v.button.united(v.wave).united(v.speedChip).united(v.unreadDot).adjusted(-1, -1, 1, 1);
    // A colour or a state newly read inside this function has to join the key above, or the old
    // image goes on being shown.
    paintKept(p, area, key, *v.drawnWave, [&](QPainter &q) {
        q.setPen(Qt::NoPen);
        q.setBrush(fill);
        q.drawEllipse(v.button);
        drawIconIn(q, v.button, 20, t.playing ? pauseGlyph() : playGlyph(), ink);
        paintVoiceWave(q, v.wave, window.samples, window.progress, played, unplayed);
        if (!v.unreadDot.isNull()) {
            q.setPen(Qt::NoPen);
            q.setBrush(dot);
            q.drawEllipse(v.unreadDot);
        }
        // Set again because drawing the icon, the wave and the dot may have left another pen and
        // brush.
        q.setPen(Qt::NoPen);
        q.setBrush(fill);
        q.drawRoundedRect(v.speedChip, 10, 10);
    });
    p.setFont(v.timeFont);
    p.setPen(mine ? withOpacity(c.textMsgOut, 0.7) : c.textSec);
    p.drawText(v.time, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(v.timeFont).elidedText(t.text, Qt::ElideRight, v.time.width()));
    p.setFont(v.speedFont);
    p.setPen(ink);
    p.drawText(v.speedChip, Qt::AlignCenter, voiceSpeedLabel(ctx.playback ? ctx.playback->speedIndex() : 0));
}

void paintAudio(QPainter &p, const AttachmentLayout &a, const AttachmentPaintContext &ctx)
{
    const AudioPlayerLayout &l = a.audio;
    const VelminaColors &c = ctx.facts.colors;
    const bool mine = a.isMine;
    const VoiceItemState state = ctx.playback ? ctx.playback->itemState(a.messageId) : VoiceItemState{};
    const PlayerTimes t = audioPlayerTimes(state, a.durationLabel);
    const QColor ink = mine ? c.textMsgOut : legibleAccent(c);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, mine ? 0.18 : 0.12));
    p.drawEllipse(l.button);
    drawIconIn(p, l.button, 21, t.playing ? pauseGlyph() : playGlyph(), ink);
    p.setFont(l.nameFont);
    p.setPen(mine ? c.textMsgOut : c.incomingText());
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(l.nameFont).elidedText(l.nameText, Qt::ElideRight, l.name.width()));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, 0.22));
    p.drawRoundedRect(l.bar, 3, 3);
    // At 0 nothing is filled, so no rounded stub shows at the start. A bar of 166 at 0.25 is
    // filled for 41.5.
    if (t.progress > 0) {
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(l.bar.topLeft(), QSizeF(l.bar.width() * t.progress, l.bar.height())), 3, 3);
    }
    p.setFont(l.timeFont);
    p.setPen(mine ? withOpacity(c.textMsgOut, 0.72) : c.textSec);
    p.drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, t.text);
}

void paintVideo(QPainter &p, const AttachmentLayout &a, const AttachmentPaintContext &ctx)
{
    const VideoTileLayout &v = a.video;
    const BubbleCorners &r = ctx.facts.mediaRadius;
    p.save();
    const std::optional<VideoPosterSource::Poster> poster =
        ctx.posters ? ctx.posters->poster(a.source, ctx.accessToken) : std::nullopt;
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Asked for in device pixels, so it stays sharp: a tile of 300 by 176 at a ratio of 2 needs
    // 600 by 352.
    const QImage cover = poster && ctx.posters
                           ? ctx.posters->coverImage(a.source, (v.rect.size() * ratio).toSize())
                           : QImage();
    const auto shadeOver = [](QPainter &painter, const QRectF &rect) {
        QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 115));
        painter.fillRect(rect, shade);
    };
    // What lies over the picture: the play badge, the length and the size.
    const auto overlay = [&](QPainter &q) {
        const QRectF badge(v.rect.center() - QPointF(28, 28), QSizeF(56, 56));
        q.setBrush(QColor(0, 0, 0, 140));
        q.setPen(QPen(QColor(255, 255, 255, 204), 2));
        // Drawn one pixel further in, so the ring, 2 wide, stays within the badge's 56.
        q.drawEllipse(badge.adjusted(1, 1, -1, -1));
        drawIconIn(q, badge, 34, playGlyph(), Qt::white);
        // Inside this block `badge` is the length's text and hides the rectangle of the same name
        // above.
        if (const std::optional<QString> badge = videoLengthBadge(poster ? poster->durationMs : 0)) {
            const QString &text = *badge;
            const QFontMetricsF metrics(v.lengthFont);
            const QRectF chip(v.rect.right() - 8 - (metrics.horizontalAdvance(text) + 12), v.rect.top() + 8,
                              std::ceil(metrics.horizontalAdvance(text)) + 12, std::ceil(metrics.height()) + 6);
            q.setPen(Qt::NoPen);
            q.setBrush(QColor(0, 0, 0, 153));
            q.drawRoundedRect(chip, 6, 6);
            q.setFont(v.lengthFont);
            q.setPen(Qt::white);
            q.drawText(chip, Qt::AlignCenter, text);
        }
        if (!v.sizeText.isEmpty()) {
            const QFontMetricsF metrics(v.sizeFont);
            const QRectF line(v.rect.left() + 10, v.rect.bottom() - 8 - std::ceil(metrics.height()), v.rect.width() - 20,
                              std::ceil(metrics.height()));
            q.setFont(v.sizeFont);
            q.setPen(QColor(0, 0, 0, 138));
            // A dark copy one pixel lower goes first, so the light text stays readable over a
            // bright picture.
            q.drawText(line.translated(0, 1), Qt::AlignRight | Qt::AlignVCenter, v.sizeText);
            q.setPen(QColor(255, 255, 255, 178));
            q.drawText(line, Qt::AlignRight | Qt::AlignVCenter, v.sizeText);
        }
    };
    if (!cover.isNull() && v.drawnPoster) {
        // The rounded shape and the shade are drawn into the poster once; a
        // paint only copies it (a textured path fill costs several times
        // more, every frame).
        VoicePlayerLayout::WaveImage &drawn = *v.drawnPoster;
        // The cache key identifies the cover's contents, so another cover leads to a new drawing.
        // The play badge, the length and the size are drawn in too, so whatever is added to the
        // overlay must not change while the cover and the layout stay the same.
        if (drawn.image.isNull() || drawn.key != quint64(cover.cacheKey())) {
            // The tile's rounded shape is filled, never clipped to: a clip
            // path would mask every layer drawn over it.
            const QPainterPath shape = roundedBubblePath(v.rect, r);
            drawn.image = QImage(cover.size(), QImage::Format_ARGB32_Premultiplied);
            drawn.image.fill(Qt::transparent);
            QPainter baked(&drawn.image);
            baked.setRenderHint(QPainter::Antialiasing);
            // Lets the drawing below use the tile's own coordinates. At a ratio of 2 with the tile
            // at (100, 40), the point (110, 50) is moved to (10, 10) and lands on pixel (20, 20).
            baked.scale(ratio, ratio);
            baked.translate(-v.rect.topLeft());
            QBrush brush(cover);
            // The reverse way for the texture, so each cover pixel meets one image pixel: with the
            // same numbers, cover pixel (20, 20) is laid at (110, 50).
            brush.setTransform(QTransform::fromTranslate(v.rect.left(), v.rect.top()).scale(1 / ratio, 1 / ratio));
            baked.fillPath(shape, brush);
            // Paints only where the picture already has covered pixels, so the rectangular shade
            // leaves the rounded corners transparent. The normal mode has to return before the
            // overlay is drawn.
            baked.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            shadeOver(baked, v.rect);
            baked.setCompositionMode(QPainter::CompositionMode_SourceOver);
            overlay(baked);
            baked.end();
            // Set only after drawing has ended. Set earlier, the painter would apply the ratio by
            // itself, on top of the scale given above.
            drawn.image.setDevicePixelRatio(ratio);
            drawn.key = quint64(cover.cacheKey());
        }
        p.drawImage(v.rect.topLeft(), drawn.image);
    } else {
        // Without a cover the same shape and shade are drawn over a dark ground with a video mark,
        // directly on each paint and without being kept.
        const QPainterPath shape = roundedBubblePath(v.rect, r);
        p.fillPath(shape, QColor(0, 0, 0, 178));
        drawIconIn(p, v.rect, 48, videoGlyph(), QColor(255, 255, 255, 97));
        QLinearGradient shade(v.rect.topLeft(), v.rect.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 115));
        p.fillPath(shape, shade);
        overlay(p);
    }
    p.restore();
}

void paintFile(QPainter &p, const AttachmentLayout &a, const AttachmentPaintContext &ctx)
{
    const FileCardLayout &l = a.file;
    const VelminaColors &c = ctx.facts.colors;
    const bool mine = a.isMine;
    const QColor name = mine ? c.textMsgOut : c.incomingText();
    const QColor ink = mine ? c.textMsgOut : legibleAccent(c);
    p.setPen(Qt::NoPen);
    p.setBrush(mine ? withOpacity(c.textMsgOut, 0.14) : withOpacity(c.accent, 0.16));
    p.drawRoundedRect(l.iconTile, 11, 11);
    drawIconIn(p, l.iconTile, 22, l.icon, ink);
    drawLines(p, l.name, l.nameText, l.nameFont, name, lineOf(l.nameFont));
    if (!l.sizeText.isEmpty()) {
        p.setFont(l.sizeFont);
        p.setPen(mine ? withOpacity(c.textMsgOut, 0.72) : withOpacity(c.textSec, 0.9));
        p.drawText(l.size, Qt::AlignLeft | Qt::AlignVCenter, l.sizeText);
    }
    drawIconIn(p, l.download, 20, downloadGlyph(), ink);
    if (!l.captionText.isEmpty()) {
        p.fillRect(l.divider, withOpacity(name, 0.12));
        // The line height has to match the one the caption was measured with in layoutAttachment.
        drawLines(p, l.caption, l.captionText, l.captionFont, name, std::ceil(l.captionFont.pixelSize() * 1.3));
    }
}

void paintLocation(QPainter &p, const AttachmentLayout &a, const AttachmentPaintContext &ctx)
{
    const LocationCardLayout &l = a.location;
    const VelminaColors &c = ctx.facts.colors;
    const bool mine = a.isMine;
    const QColor ink = mine ? c.textMsgOut : legibleAccent(c);
    p.setPen(QPen(mine ? withOpacity(c.textMsgOut, 0.18) : withOpacity(c.border, 0.18), 1));
    p.setBrush(mine ? withOpacity(c.textMsgOut, 0.14) : withOpacity(c.surface, 0.94));
    // Half a pixel inwards, so the border, one pixel wide, fills whole pixels and is not cut at
    // the card's edge.
    p.drawRoundedRect(l.rect.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    QPainterPath preview;
    preview.addRoundedRect(l.preview, 13, 13);
    p.fillPath(preview, c.bgBody);
    const QFontMetricsF coords(l.coordinatesFont);
    const double inner = l.preview.width() - 24;
    const double textHeight = std::ceil(coords.height());
    // Centres the pin, a gap of 6 and the coordinates as one block. In a preview from 5 to 117 the
    // middle is 61; with a text height of 14 the block is 48 high, so it starts at 37 and the text
    // at 37 + 34 = 71.
    const double blockTop = l.preview.center().y() - (28 + 6 + textHeight) / 2;
    VelminaIcons::paint(p, QRectF(l.preview.center().x() - 14, blockTop, 28, 28), locationPinGlyph(), c.accent);
    p.setFont(l.coordinatesFont);
    p.setPen(c.textSec);
    p.drawText(QRectF(l.preview.left() + 12, blockTop + 34, inner, textHeight), Qt::AlignCenter,
               coords.elidedText(l.look.coordinates, Qt::ElideRight, inner));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, 0.16));
    p.drawEllipse(l.pin);
    VelminaIcons::paint(p, QRectF(l.pin.center() - QPointF(8.5, 8.5), QSizeF(17, 17)), locationPinGlyph(), ink);
    p.setFont(l.titleFont);
    p.setPen(mine ? c.textMsgOut : c.incomingText());
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Геопозиция")));
    p.setFont(l.addressFont);
    p.setPen(mine ? withOpacity(c.textMsgOut, 0.72) : c.textSec);
    p.drawText(l.address, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(l.addressFont).elidedText(l.look.address, Qt::ElideRight, l.address.width()));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, 0.12));
    p.drawRoundedRect(l.open, 11, 11);
    p.setFont(l.openFont);
    p.setPen(ink);
    p.drawText(l.open, Qt::AlignCenter, l10n::tr(QStringLiteral("Открыть")));
}

} // namespace

// Draws through an image that is kept until the key, the scale or the position within a pixel
// changes. `paint` runs either on the caller's painter or on a new one that has only the render
// hints copied, so it must set its own fonts, pens and brushes. What it draws outside `area` is
// lost in the image.
void paintKept(QPainter &painter, const QRectF &area, quint64 key, VoicePlayerLayout::WaveImage &kept,
               const std::function<void(QPainter &)> &paint)
{
    const QTransform toDevice = painter.deviceTransform();
    const double scale = toDevice.m11();
    // Under rotation, mirroring or uneven scaling a kept image would not match its pixels, so the
    // shapes are drawn directly and `kept` is left untouched. An empty area takes this way too, as
    // no image could be made for it.
    if (toDevice.type() > QTransform::TxScale || scale <= 0 || toDevice.m22() != scale || area.isEmpty()) {
        paint(painter);
        return;
    }
    // The image is drawn at a whole device pixel and what it holds is moved
    // by the rest, so the shapes land on the pixels a paint straight through
    // would fill.
    const QPointF at = toDevice.map(area.topLeft());
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    const QPointF rest = at - whole;
    // The remainder is counted in steps of 1/64 pixel, so rounding noise does not force a new
    // image: 0.25 gives 16. Scrolling by whole device pixels leaves it unchanged, and the image is
    // used again.
    const quint64 placed = qHashMulti(key, qRound(rest.x() * 64), qRound(rest.y() * 64), scale);
    if (kept.image.isNull() || kept.key != placed) {
        // The remainder pushes the content to the right and down, so it needs room as well: a
        // width of 100 at a scale of 1.5 with 0.25 left over takes 150.25, rounded up to 151
        // pixels.
        const QSize pixels(int(std::ceil(area.width() * scale + rest.x())), int(std::ceil(area.height() * scale + rest.y())));
        kept.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        kept.image.setDevicePixelRatio(scale);
        kept.image.fill(Qt::transparent);
        QPainter baked(&kept.image);
        baked.setRenderHints(painter.renderHints());
        // Brings the area's corner to the remainder, divided by the scale because the painter
        // multiplies by it again. With a scale of 1.5 and a remainder of 0.25 the corner lies at
        // 0.167 and lands 0.25 pixels in.
        baked.translate(rest / scale - area.topLeft());
        paint(baked);
        baked.end();
        kept.key = placed;
    }
    painter.save();
    // What is left after the reset is the part of the transform the device adds itself, such as
    // its pixel ratio. Multiplying by its inverse cancels it, so the image goes to the whole pixel
    // found above at one image pixel per device pixel.
    painter.resetTransform();
    const QTransform base = painter.deviceTransform();
    painter.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(whole.x(), whole.y()) *
                         base.inverted());
    painter.drawImage(QPointF(0, 0), kept.image);
    painter.restore();
}

// Expects a layout that already stands at its place. Saving and restoring keeps the fonts, pens
// and hints set by the painters from reaching what the caller draws next.
void paintAttachment(QPainter &painter, const AttachmentLayout &layout, const AttachmentPaintContext &context)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (layout.kind) {
    case AttachmentKind::voice: paintVoice(painter, layout, context); break;
    case AttachmentKind::audio: paintAudio(painter, layout, context); break;
    case AttachmentKind::video: paintVideo(painter, layout, context); break;
    case AttachmentKind::file: paintFile(painter, layout, context); break;
    case AttachmentKind::location: paintLocation(painter, layout, context); break;
    case AttachmentKind::none: break;
    }
    painter.restore();
}

} // namespace velmina
