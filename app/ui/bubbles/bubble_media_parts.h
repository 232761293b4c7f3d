#pragma once

// The media views of a bubble besides the single photo: an album's tiles,
// the closed card of a view-once photo, a sticker, the overlay over a photo
// on its way to the server, and the cards of voice and video messages that
// have no file yet or whose file is gone. Pure rules and layouts here; the
// layouter places them and the painter draws what they hold.

#include "ui/bubbles/bubble_attachments.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_frame.h"
#include "ui/bubbles/round_video_bubble.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

class PictureSource;
class VideoStickerSurface;

// ---- albums

inline constexpr double kAlbumGap = 3;
inline constexpr double kAlbumWidth = 250;

struct AlbumTile {
    QRectF rect;
    BubbleCorners corners;
    QString source;    // empty: the tile shows its failure view
    QString moreLabel; // "+N" on the fourth tile of a larger album
    double aspect = 0; // the picture's width over its height as sent; 0: not given
};

// The album's width: the bounded width (else 250), never more than 250
// unless it is a channel post's.
double albumWidth(std::optional<double> maxWidth, bool wide);
// At most four tiles from the block's top-left corner; only the block's
// outer corners are rounded.
std::vector<AlbumTile> layoutAlbumTiles(const std::vector<MessagePtr> &album, double width, const BubbleCorners &radius);

// What a tap on a picture opens in the file viewer.
struct MediaViewerRequest {
    QString url;
    QString title;
    std::optional<qint64> size;
    QStringList galleryUrls;  // two or more, else none
    QStringList galleryNames;
    std::vector<MessagePtr> galleryMessages; // only when every picture has a source
    MessagePtr message;
    bool album = false;
    int index = 0;
    // A view-once photo: the seconds it may be looked at, then `finished`.
    std::optional<qint64> countdownSeconds;
};
// The viewer for the album's tile `tile`.
MediaViewerRequest albumViewerRequest(const std::vector<MessagePtr> &album, int tile);
// The viewer for a single photo, in the chat's gallery (its pictures'
// addresses and their messages, item by item): passed when it holds two
// or more, starting at the photo.
MediaViewerRequest photoViewerRequest(const MessagePtr &photo, const QStringList &galleryUrls,
                                      const std::vector<MessagePtr> &galleryMessages);

// ---- a photo's box before it has loaded

// The box of a picture of known aspect (width ÷ height): the whole width,
// 80..380 high; without one, the width and a placeholder's 3 : 4, at most
// 380 high.
QSizeF knownAspectBoxSize(std::optional<double> aspect, double maxWidth);

// ---- view-once photos

// "{0} с" under a minute, else "{0} мин" with the whole minutes.
QString viewOnceDurationLabel(qint64 seconds);

struct ViewOnceTileLayout {
    QRectF rect; // at most 290 wide
    QRectF badge;
    QRectF title;
    QRectF subtitle;
    QRectF chevron;
    QString titleText; // broken into at most two lines, the second elided
    QString subtitleText; // the same
    QFont titleFont;
    QFont subtitleFont;
};
ViewOnceTileLayout layoutViewOnceTile(qint64 seconds, double maxWidth, const QFont &base, double scale);

// The seconds a view-once photo may be shown, from the server's answer to
// opening it: "remainingMs" (rounded up), "remainingSeconds", the time
// until "destroyedAt" or "expiresAt", all capped to 0..`viewSeconds`;
// without any of them `viewSeconds`.
qint64 viewOnceRemainingSeconds(const Json &answer, qint64 viewSeconds, qint64 nowMs);
// The image address of an opened view-once photo: the answer's first of
// "fileUrl", "url", "mediaUrl", "file", else the message's.
QString viewOnceImageUrl(const Json &answer, const QString &messageUrl);

// ---- stickers

inline constexpr double kStickerSide = 140;
inline constexpr double kAnimatedEmojiSide = 104;
// A video sticker: the source without its query ends in .mp4, .webm, .mov
// or .m4v, in any case.
bool isVideoStickerSource(const QString &source);
// The capsule's fill: #43576B on a sticker in the built-in light palette,
// else black at 55 %.
QColor mediaCapsuleColor(bool sticker, const VelminaColors &colors);

// ---- uploads

// The overlay over a photo or video on its way: status, detail, bar and
// its buttons, as the entry says.
struct UploadOverlayLook {
    QString status;
    QString detail;
    double progress = 0;
    bool indeterminate = false; // the bar moves without a value
    bool failed = false;
    bool paused = false;
    bool cancel = false;
    bool pauseResume = false;
    bool retry = false;
    QString pauseLabel; // the pause button's accessible label
};
UploadOverlayLook uploadOverlayLook(const Json &entry, bool cancel, bool pauseResume, bool retry);

struct UploadOverlayLayout {
    UploadOverlayLook look;
    QRectF rect;  // the picture
    QRectF panel; // along the bottom
    QRectF statusLine;
    QRectF detailLine;
    QRectF bar;
    QRectF retryButton;
    QRectF cancelButton;
    QRectF pauseButton;
    QFont statusFont;
    QFont detailFont;
    // The tint and the panel's shade, as last painted.
    std::shared_ptr<VoicePlayerLayout::WaveImage> keptShade = std::make_shared<VoicePlayerLayout::WaveImage>();
};
UploadOverlayLayout layoutUploadOverlay(const UploadOverlayLook &look, const QRectF &picture, const QFont &base);

// The compact card of a voice or video message whose file is not on the
// server yet.
struct PendingMediaCardLook {
    QString title;
    QString detail;
    std::optional<double> ring; // none: the ring moves without a value
    bool video = false;
};
PendingMediaCardLook pendingMediaCardLook(const Json *entry, const QString &label, bool video);

// What stands in the bubble instead of a voice or video: the card while its
// file is on its way, the notice once it is gone.
enum class MediaCardKind { none, pending, expired };
MediaCardKind mediaCardKind(const BubbleFacts &facts);
QString expiredMediaNoticeText(const QString &kind);

struct MediaCardLayout {
    MediaCardKind kind = MediaCardKind::none;
    PendingMediaCardLook pending;
    QString notice;
    QRectF rect;
    QRectF icon;
    QRectF title;
    QRectF detail;
    QRectF ring;
    QFont titleFont;
    QFont detailFont;
};
MediaCardLayout layoutMediaCard(const BubbleFacts &facts, const Json *entry, double maxWidth, const QFont &base,
                                double scale);

// Whether a kind is drawn by the parts above (or the photo's box).
bool isMediaBlockKind(BubbleContentKind kind);

// ---- what a row holds of them, and their painting

struct BubbleMediaParts {
    std::vector<AlbumTile> tiles;
    std::optional<ViewOnceTileLayout> viewOnce;
    bool sticker = false;
    bool videoSticker = false;
    // An emoji-only message: its square, drawn by the list's player.
    bool animatedEmoji = false;
    std::optional<UploadOverlayLayout> upload;
    std::optional<MediaCardLayout> card;
    // A round video message, or its card while it is on its way.
    std::optional<RoundVideoPart> roundVideo;
    QColor capsuleColor = QColor(0, 0, 0, 140);
    void translate(QPointF by);
};

// Lays out the media block of `content` (or of the card) in at most
// `maxWidth`, from the block's top-left corner; gives its size.
QSizeF layoutMediaBlock(BubbleMediaParts &parts, const BubbleFacts &facts, const BubbleInputs &inputs,
                        BubbleContentKind content, MediaCardKind card, double maxWidth, const QFont &base, double scale);
// The block's tap targets, most specific first.
void appendMediaTargets(std::vector<std::pair<QString, QRectF>> &targets, const BubbleMediaParts &parts);

struct MediaPaintContext {
    const BubbleFacts &facts;
    bool isMine = false;
    PictureSource *pictures = nullptr;
    // The animation clock of the row's pictures, in milliseconds; frames
    // stay still when absent (off screen, under a hold).
    std::optional<qint64> animationMs;
    // What a round video's player shows now (none: its resting look).
    const RoundVideoLook *roundVideo = nullptr;
    // The row's kept outlines (none: built at each paint).
    KeptShapes *shapes = nullptr;
    // A video sticker's poster or clip (none: its placeholder).
    const VideoStickerSurface *videoSticker = nullptr;
};
// The album, view-once card, sticker or card in `media`, then the upload
// overlay over it.
void paintMediaParts(QPainter &painter, const BubbleMediaParts &parts, const QRectF &media, const QString &mediaUrl,
                     const MediaPaintContext &context);

} // namespace velmina
