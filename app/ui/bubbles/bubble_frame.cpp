/*
 * Turns a message's derived facts into the decisions a bubble is drawn by: which content view it
 * gets, how wide it may be, where its time and marks go and how they are coloured. The functions
 * keep no state and read the facts, inputs and environment as given, so those must be derived
 * first. The content kind is picked by bubbleContentKind and then narrowed by shownContentKind to
 * one that can be shown. The delivery mark builds on the same colours and opacities as the time
 * beside it, through metaLook.
 */
#include "ui/bubbles/bubble_frame.h"

#include "theme/color_utils.h"
#include "ui/bubbles/bubble_media_parts.h"
#include "ui/bubbles/message_delivery_mark.h"

#include <algorithm>

namespace velmina {

// The first match wins, so the order of the tests is part of the result: facts that override the
// message's kind come before the kind itself. A gift arrives as a text, for example, and would end
// as plain text if it were tested late.
BubbleContentKind bubbleContentKind(const BubbleFacts &f)
{
    using K = BubbleContentKind;
    const bool hasSource = !f.mediaSource.isEmpty();
    if (f.hasGiftCard)
        return K::gift;
    if (f.isAnimatedEmoji)
        return K::animatedEmoji;
    if (f.isBroadcastLifecycle)
        return K::broadcastLifecycle;
    if (f.isGroupCallLifecycle)
        return K::groupCallLifecycle;
    if (f.isGroupEventCard)
        return K::groupEventCard;
    if (f.kind == QLatin1String("system") || f.kind == QLatin1String("call_log") || f.looksLikeCall)
        return K::systemPill;
    if (f.kind == QLatin1String("poll"))
        return K::poll;
    if (f.kind == QLatin1String("checklist"))
        return K::checklist;
    // Stands before the album and media tests so that a running upload replaces their views. Audio
    // and p2p_video are let through and keep their own views while uploading.
    if (f.showsUploadProgress && f.kind != QLatin1String("p2p_video") && !f.isAudioLike)
        return K::uploadIndicator;
    if (f.isAlbum)
        return K::album;
    if (f.isAudioLike)
        return K::audio;
    if (f.kind == QLatin1String("location"))
        return K::location;
    // Stickers, audio files, files and images need a source here. Without one they match nothing
    // below and end among the text kinds.
    if (f.isSticker && hasSource)
        return K::sticker;
    if (f.isAudioFile && hasSource)
        return K::audioFile;
    if (f.kind == QLatin1String("file") && !f.isSticker && hasSource)
        return K::file;
    if (f.kind == QLatin1String("p2p_video"))
        return K::liveVideo;
    if (f.kind == QLatin1String("video") && !f.isSticker)
        return K::video;
    if (f.kind == QLatin1String("image") && !f.isSticker && hasSource)
        return f.isViewOnceImage ? K::viewOncePhoto : K::photo;
    // Text and every kind without a view of its own (a photo without a
    // source shows "📷 Фото", a sticker without a file its text).
    if (f.kind == QLatin1String("text") && f.isPureForward)
        return K::pureForward;
    if (f.isMediaLayout)
        return K::mediaLayoutText;
    if (f.isHeadedText)
        return K::headedText;
    return K::text;
}

// A kind added to the enum needs a case here too. Until then the default answers false, and
// shownContentKind falls back to text unless the message has a media card.
bool isContentViewBuilt(BubbleContentKind kind)
{
    switch (kind) {
    case BubbleContentKind::gift:
    case BubbleContentKind::poll:
    case BubbleContentKind::checklist:
    case BubbleContentKind::uploadIndicator:
    case BubbleContentKind::album:
    case BubbleContentKind::sticker:
    case BubbleContentKind::animatedEmoji:
    case BubbleContentKind::viewOncePhoto:
    case BubbleContentKind::photo:
    case BubbleContentKind::audio:
    case BubbleContentKind::audioFile:
    case BubbleContentKind::video:
    case BubbleContentKind::liveVideo:
    case BubbleContentKind::file:
    case BubbleContentKind::location:
    case BubbleContentKind::pureForward:
    case BubbleContentKind::groupEventCard:
    case BubbleContentKind::broadcastLifecycle:
    case BubbleContentKind::groupCallLifecycle:
    case BubbleContentKind::systemPill:
    case BubbleContentKind::mediaLayoutText:
    case BubbleContentKind::headedText:
    case BubbleContentKind::text:
        return true;
    default:
        return false;
    }
}

BubbleContentKind shownContentKind(const BubbleFacts &facts)
{
    const BubbleContentKind kind = bubbleContentKind(facts);
    // A voice or video without its file shows its card, an expired one
    // its notice.
    return isContentViewBuilt(kind) || mediaCardKind(facts) != MediaCardKind::none ? kind : BubbleContentKind::text;
}

const char *contentKindName(BubbleContentKind kind)
{
    static const char *const kNames[] = {
        "gift",  "animatedEmoji", "broadcastLifecycle", "groupCallLifecycle", "groupEventCard", "systemPill",
        "poll",  "checklist",     "uploadIndicator",    "album",              "audio",          "location",
        "sticker", "audioFile",   "file",               "liveVideo",          "video",          "viewOncePhoto",
        "photo", "pureForward",   "mediaLayoutText",    "headedText",         "text"};
    // The enum value is the index, so the names must stand in the enum's declaration order, with
    // one entry for each kind.
    return kNames[static_cast<int>(kind)];
}

BubbleWidths bubbleWidths(const BubbleFacts &f, const BubbleInputs &in, double availableWidth)
{
    BubbleWidths out;
    // The assistant's answers keep their share of the whole row beside its
    // avatar.
    const bool assistantAnswer = in.isAssistantChat && !in.isMine;
    // The avatar column is taken off before any share is applied. The floor of 1 keeps the width
    // positive in a row narrower than the column.
    out.available = std::max(
        1.0, availableWidth - (f.hasAvatarColumn && !assistantAnswer ? kAvatarColumnAvatar + kAvatarColumnGap : 0.0));
    const double w = out.available;
    out.narrow = w < 380;
    // An explicit factor beats every other rule but is held to 0.45..0.95, so 1.2 counts as 0.95.
    double share = 0;
    if (in.widthFactor)
        share = std::clamp(*in.widthFactor, 0.45, 0.95);
    else if (in.isAssistantChat)
        share = in.isMine ? 0.73 : 0.78;
    else if (f.isFileCard)
        share = out.narrow ? 0.76 : 0.68;
    else if (f.isMediaLayout)
        share = out.narrow ? 0.88 : (f.kind == QLatin1String("video") ? 0.84 : 0.74);
    else if (f.kind == QLatin1String("text"))
        share = 0.84;
    else
        share = out.narrow ? 0.76 : 0.7;
    // The cap matters in wide rows: a text in 400 gets 0.84 * 400 = 336, while in 600 it would get
    // 504 and is held to 420. Channel cards skip both share and cap.
    out.maxBubble = f.isChannelCard ? w : std::min(share * w, in.isAssistantChat ? 480.0 : 420.0);
    out.maxMedia = out.maxBubble;
    if (!f.isChannelCard && (f.isAlbum || f.kind == QLatin1String("image")))
        out.maxMedia = std::min(out.maxMedia, 250.0);
    out.minBubble = (f.isSticker || f.isAnimatedEmoji || f.fitsContentWidth) ? 0.0 : 48.0;
    return out;
}

// Rows without a footer are ruled out first. Reactions inside the bubble win over inline time, so
// a text with both facts set gets the reactions footer.
FooterKind footerKind(const BubbleFacts &f)
{
    if (f.isSystemLike || f.looksLikeCall || f.isExpiredP2p || f.isGroupEventCard)
        return FooterKind::none;
    if (f.isLiveNote)
        return FooterKind::row;
    if (f.reactionsInside)
        return FooterKind::reactionsInside;
    if (f.textInlineMeta || f.captionInlineMeta || f.overlaysMetadata)
        return FooterKind::inText;
    return FooterKind::row;
}

double footerTop(const BubbleFacts &f)
{
    if (f.isAudioLike)
        return 0;
    if (f.kind == QLatin1String("text") || f.isFileCard)
        return 2;
    return 6;
}

MetaLook metaLook(const BubbleFacts &f, bool isMine, bool read)
{
    MetaLook look;
    const bool bare = f.isSticker || f.isAnimatedEmoji || f.isLiveNote;
    if (f.isFileCard)
        look.color = isMine ? f.colors.textMsgOut : (f.isChannelPost ? f.colors.textSec : f.colors.accent);
    else if (f.overlaysMetadata)
        look.color = Qt::white;
    else if (bare)
        look.color = f.isDark ? QColor(Qt::white) : QColor(Qt::black);
    else
        look.color = isMine ? f.colors.textMsgOut : f.colors.textSec;

    // Opacity is chosen apart from colour and tests bare content first, whereas the colour tests
    // it last. A sticker with overlaid metadata is therefore white but takes the bare opacities.
    if (bare) {
        look.timeOpacity = f.isDark ? 0.9 : 0.7;
        look.markOpacity = read ? 0.95 : 0.75;
        look.viewsOpacity = f.isDark ? 0.85 : 0.65;
    } else if (f.overlaysMetadata) {
        look.timeOpacity = 0.96;
        look.markOpacity = 0.96;
        look.viewsOpacity = isMine ? 0.8 : 1.0;
    } else {
        look.timeOpacity = isMine ? 0.85 : 1.0;
        look.markOpacity = read ? 0.92 : 0.7;
        look.viewsOpacity = isMine ? 0.8 : 1.0;
    }
    return look;
}

bool showsDeliveryMark(const BubbleFacts &f, bool isMine, const std::optional<QString> &chatType)
{
    // An absent chat type, as for a thread root, becomes an empty string and so still allows the
    // mark.
    const QString type = chatType.value_or(QString());
    return isMine && type != QLatin1String("group") && type != QLatin1String("channel") && !f.looksLikeCall;
}

DeliveryMarkLook deliveryMarkLook(const BubbleFacts &f, const BubbleEnvironment &env, bool isMine)
{
    const bool read = f.isReadByPeer;
    DeliveryMarkLook look;
    look.shape = normalizeCheckShape(read ? env.readCheckShape : env.deliveredCheckShape);
    const std::optional<QColor> chosen = parseCheckColor(read ? env.readCheckColor : env.deliveredCheckColor);
    const MetaLook meta = metaLook(f, isMine, read);
    // A chosen colour is drawn without the meta opacity, adjusted to be readable on black over
    // media or else on the outgoing bubble colour. With no chosen colour the mark follows the
    // time's colour, at 0.92 when read and 0.7 before that in an ordinary bubble.
    look.color = chosen ? ensureContrastOn(*chosen, f.overlaysMetadata ? QColor(Qt::black) : f.colors.msgOut)
                        : withOpacity(meta.color, meta.markOpacity);
    return look;
}

} // namespace velmina
