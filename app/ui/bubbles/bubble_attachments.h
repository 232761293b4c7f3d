#pragma once

// The bubble contents of voice notes, audio files, videos, files and shared
// locations. Pure rules and layouts, laid out with the row and painted from
// that layout; what plays comes from the app-wide player (`VoicePlayback`)
// and is read when the row is painted, so a tick repaints one row only.

#include "services/voice_playback.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_frame.h"
#include "ui/bubbles/voice_waveform.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

class VideoPosterSource;

// ---- times and sizes

// "m:ss" into milliseconds. A voice note needs both parts whole numbers, an
// audio file reads a part that is not one as 0; none without one colon.
std::optional<qint64> voiceLabelDurationMs(const QString &label, bool lenient);
// Minutes padded to two digits and not wrapped into hours, seconds padded;
// whole seconds within 0..86 400.
QString formatVoiceClock(qint64 ms);
// Minutes unpadded, seconds padded; whole seconds within 0..359 999.
QString formatDurationMinSec(qint64 ms);
// Under an hour "m:ss", else "h:mm:ss".
QString formatVideoLength(qint64 ms);
// The tile's length badge: none under one second.
std::optional<QString> videoLengthBadge(qint64 ms);
// Under an hour "mm:ss", else "h:mm:ss".
QString formatPlayerTime(qint64 ms);
QString formatAttachmentSize(qint64 bytes);
// "1×", "1.25×", "1.5×", "1.75×", "2×".
QString voiceSpeedLabel(int index);

// What a player shows of its item, from the player's state and the label.
struct PlayerTimes {
    bool current = false;
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0; // 0: unknown
    double progress = 0;
    QString text;
};
PlayerTimes voicePlayerTimes(const VoiceItemState &state, const QString &label);
PlayerTimes audioPlayerTimes(const VoiceItemState &state, const QString &label);

// An audio file's title and artist from its name.
struct AudioTitle {
    QString title;
    QString artist;
};
AudioTitle audioTitleOf(const QString &fileName);

// What a tap on the wave of a note that may not be current does: starts it
// when it is not, then (once current) moves it to `fraction` of the
// duration shown when the row was painted.
QCoro::Task<std::optional<QString>> seekVoiceItem(VoicePlayback &playback, BubbleVoiceItem item, double fraction,
                                                  qint64 shownDurationMs);

// ---- file names

// A name as shown: without bidirectional controls and other control or
// format characters (so "\u202Efdp.exe" cannot pass for a PDF), and with a
// zero-width space after each "_" so it can break there.
QString displayedFileName(const QString &name);

// ---- locations

// A coordinate as the message holds it: a finite plain decimal (no nan,
// inf, hex or exponent), read from a number or a text; an absent one is 0.
struct LocationCoordinate {
    QString text; // the text as held, for the map query
    double value = 0;
    bool given = false;
};
std::optional<LocationCoordinate> readLocationCoordinate(const Json *value);

struct LocationLook {
    LocationCoordinate latitude;
    LocationCoordinate longitude;
    QString address;
    QString coordinates; // both with five decimals, joined by ", "
    std::optional<QUrl> mapUrl; // only when both were given
};
// None when a coordinate is not a finite decimal: the card is not shown.
std::optional<LocationLook> locationLook(const Json *location);
// The web map's search for a place; the query is encoded, never pasted in.
QUrl mapSearchUrl(const QString &latitude, const QString &longitude);
inline constexpr const char *kMapSearchHost = "www.google.com";

// ---- the video tile

// The tile's size from the width the bubble offers (none: unbounded, then
// from the screen's width) and the poster's proportions.
QSizeF videoTileSize(std::optional<double> offered, double screenWidth, int posterWidth, int posterHeight);

// ---- what a row holds of them

enum class AttachmentKind { none, voice, audio, video, file, location };

struct VoicePlayerLayout {
    QRectF rect; // 216 wide
    QRectF button;
    QRectF wave;
    QRectF time;
    QRectF unreadDot; // empty when read or incoming
    QRectF speedChip;
    QFont timeFont;
    QFont speedFont;
    std::vector<double> samples; // empty: the default wave
    // The wave as last drawn, reused while the played bars, the window and
    // the colours stay (a playing note changes it a few times a second,
    // scrolling never).
    struct WaveImage {
        QImage image;
        quint64 key = 0;
    };
    std::shared_ptr<WaveImage> drawnWave = std::make_shared<WaveImage>();
};

struct AudioPlayerLayout {
    QRectF rect; // 242 wide
    QRectF button;
    QRectF name;
    QRectF bar;
    QRectF time;
    QString nameText;
    QFont nameFont;
    QFont timeFont;
};

struct VideoTileLayout {
    QRectF rect;
    QSize posterSize; // of the poster the size was taken from (none: 1 : 1)
    // The poster with its shade, as last drawn.
    std::shared_ptr<VoicePlayerLayout::WaveImage> drawnPoster;
    QString sizeText;
    QFont sizeFont;
    QFont lengthFont;
};

struct FileCardLayout {
    QRectF rect;
    QRectF iconTile;
    QRectF name;
    QRectF size;
    QRectF download;
    QRectF divider;
    QRectF caption;
    QString nameText;
    QString sizeText;
    QString captionText;
    VelminaIcon icon;
    QFont nameFont;
    QFont sizeFont;
    QFont captionFont;
};

struct LocationCardLayout {
    QRectF rect; // 236 wide
    QRectF preview;
    QRectF pin;
    QRectF title;
    QRectF address;
    QRectF open;
    LocationLook look;
    QFont titleFont;
    QFont addressFont;
    QFont coordinatesFont;
    QFont openFont;
};

struct AttachmentLayout {
    AttachmentKind kind = AttachmentKind::none;
    QString messageId;
    QString source;
    QString durationLabel;
    QString fileName;
    bool isMine = false;
    VoicePlayerLayout voice;
    AudioPlayerLayout audio;
    VideoTileLayout video;
    FileCardLayout file;
    LocationCardLayout location;
    void translate(QPointF by);
    // The item the app-wide player plays for this row.
    BubbleVoiceItem playbackItem() const;
};

// The attachment kind of a content kind; none for the others.
AttachmentKind attachmentKindOf(BubbleContentKind content);

// Lays out the attachment from its top-left corner in at most `maxWidth`;
// gives its size (none for a location whose coordinates are not numbers).
QSizeF layoutAttachment(AttachmentLayout &out, AttachmentKind kind, const BubbleFacts &facts,
                        const BubbleInputs &inputs, double maxWidth, std::optional<double> screenWidth,
                        const VideoPosterSource *posters, const QFont &base, double scale);
// Its tap targets, most specific first: "voice-play", "voice-wave",
// "voice-speed", "audio-play", "video", "file", "location".
void appendAttachmentTargets(std::vector<std::pair<QString, QRectF>> &targets, const AttachmentLayout &layout);

struct AttachmentPaintContext {
    const BubbleFacts &facts;
    const VoicePlayback *playback = nullptr;
    VideoPosterSource *posters = nullptr;
    const VoiceWaveZoom *zoom = nullptr;
    QString accessToken;
};
void paintAttachment(QPainter &painter, const AttachmentLayout &layout, const AttachmentPaintContext &context);

// Paints what `paint` draws inside `area` (in the painter's coordinates)
// from an image kept in `kept`: drawn again only when `key` or where the
// area falls on the device's pixels changes, so a repaint copies one image
// instead of filling each of its shapes again. Under a turning or skewing
// painter it paints straight through.
void paintKept(QPainter &painter, const QRectF &area, quint64 key, VoicePlayerLayout::WaveImage &kept,
               const std::function<void(QPainter &)> &paint);

} // namespace velmina
