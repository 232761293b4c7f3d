#pragma once

// The rules that frame a bubble's content, as pure functions of the facts:
// which content view a message gets (one ordered table), how wide the
// bubble may be, the footer's place and the metadata's colours and
// opacities. The layouter turns them into rectangles.

#include "ui/bubbles/bubble_facts.h"
#include "theme/velmina_icons.h"

namespace velmina {

// The glyphs of the bubble's frame.
namespace bubbleIcons {
inline VelminaIcon edited() { return hugeIcon(0xF4D6); }
inline VelminaIcon views() { return hugeIcon(0xF300); }
inline VelminaIcon imageActions() { return hugeIcon(0xF3C8); }
inline VelminaIcon photo() { return hugeIcon(0xF4C0); }
inline VelminaIcon reload() { return hugeIcon(0xF130); }
inline VelminaIcon business() { return hugeIcon(0xF1E2); }
inline VelminaIcon tester() { return hugeIcon(0xF1DF); }
inline VelminaIcon link() { return hugeIcon(0xF3E4); }
inline VelminaIcon download() { return hugeIcon(0xF2E8); }
} // namespace bubbleIcons

// The content views, in the order the dispatch tests them; the first that
// matches wins.
enum class BubbleContentKind {
    gift,
    animatedEmoji,
    broadcastLifecycle,
    groupCallLifecycle,
    groupEventCard,
    systemPill,
    poll,
    checklist,
    uploadIndicator,
    album,
    audio,
    location,
    sticker,
    audioFile,
    file,
    liveVideo,
    video,
    viewOncePhoto,
    photo,
    pureForward,   // no text of its own: the forward strip shows it
    mediaLayoutText,
    headedText,
    text,
};

BubbleContentKind bubbleContentKind(const BubbleFacts &facts);
// Whether the content view of the kind is drawn here yet; the others show
// their text (`previewText`) in a text bubble until their view lands.
bool isContentViewBuilt(BubbleContentKind kind);
// The kind the layouter draws: the dispatched one when built, else text.
BubbleContentKind shownContentKind(const BubbleFacts &facts);
const char *contentKindName(BubbleContentKind kind);

// Width facts, from the available width of the row.
struct BubbleWidths {
    double available = 0; // less the avatar column
    bool narrow = false;
    double maxBubble = 0;
    double maxMedia = 0;
    double minBubble = 0;
};
BubbleWidths bubbleWidths(const BubbleFacts &facts, const BubbleInputs &inputs, double availableWidth);

inline constexpr double kAvatarColumnAvatar = 32;
inline constexpr double kAvatarColumnGap = 7;

// The footer under the content.
enum class FooterKind {
    none,        // system rows, calls, expired media, group event cards
    inText,      // the time stands in the text's last line or on the media
    row,         // the metadata row at the end
    reactionsInside, // the metadata with the reactions, inside the bubble
};
FooterKind footerKind(const BubbleFacts &facts);
// The footer's top padding: 0 for audio, 2 for a text or a file card, else 6.
double footerTop(const BubbleFacts &facts);

// The metadata's colours and opacities.
struct MetaLook {
    QColor color;
    double timeOpacity = 1;
    double markOpacity = 1; // the delivery mark's default, when its colour is "auto"
    double viewsOpacity = 1;
};
MetaLook metaLook(const BubbleFacts &facts, bool isMine, bool isReadByPeer);

// An own message outside groups and channels, and not a call, shows a mark.
bool showsDeliveryMark(const BubbleFacts &facts, bool isMine, const std::optional<QString> &chatType);
// The mark's colour and shape: the read pair once read, else the delivered
// pair; an "auto" colour takes the meta colour at the mark opacity, a set
// one is kept readable on black over media, else on the outgoing fill.
struct DeliveryMarkLook {
    QColor color;
    QString shape;
};
DeliveryMarkLook deliveryMarkLook(const BubbleFacts &facts, const BubbleEnvironment &environment, bool isMine);

} // namespace velmina
