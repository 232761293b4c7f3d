#pragma once

// What a bubble knows of its message, derived afresh from the shared message
// record, the row's neighbours and the account's options. Pure: the caller
// reads the state once and hands the values in, so the facts can be
// computed, compared and tested without a screen. The record read its map
// defensively when it was made; a kept map (a reply, a keyboard, reactions)
// is read the same way here: a missing or ill-typed value is its default.

#include "models/message.h"
#include "models/message_text_presentation.h"
#include "storage/local_chat_options.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/assistant_answer_rules.h"
#include "ui/bubbles/bubble_heads.h"
#include "ui/bubbles/message_bubble_style.h"
#include "ui/bubbles/service_rows.h"
#include "ui/bubbles/message_layout_geometry.h"
#include "ui/winter/winter_bubble_cap.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

// The row's inputs, fixed for one build.
// One face of a group message's viewers: the name and the avatar address
// the state knows for the user (none: the initials).
struct ViewerFace {
    QString name;
    std::optional<QString> avatarUrl;
    bool operator==(const ViewerFace &) const = default;
};

struct BubbleInputs {
    // The message, and an album's pictures in order; the text presentation
    // is cached on the message. Without one the row is an empty text bubble.
    MessagePtr message{};
    std::vector<MessagePtr> album{};
    bool isMine = false;
    QString senderName{};
    QString chatId{};
    std::optional<QString> chatType{}; // absent for a thread root
    bool selectionMode = false;
    bool textSelecting = false;
    // While selecting: the selection's menu may offer to reply quoting it.
    bool repliesWithFragment = false;
    bool opensComments = false; // the row has an open-comments action
    bool groupedWithPrevious = false;
    bool groupedWithNext = false;
    bool sameSenderDayWithPrevious = false;
    bool sameSenderDayWithNext = false;
    bool isAssistantChat = false;
    std::optional<double> widthFactor{}; // absent in the chat list
    bool mediaActionsEnabled = false;    // not a system row, the chat not blocked
    // The sender's absolute avatar address, as the state knows it.
    std::optional<QString> senderAvatarUrl{};
    // The chat list's preview of the message: the text of a message that
    // has none of its own.
    QString listPreview{};
    // The own message's upload progress entry; replaced, never changed.
    std::shared_ptr<const Json> uploadEntry{};
    // The upload runs or is paused and can be paused or resumed.
    bool uploadPausable = false;
    // The forward strip and the reply quote, as the state resolved them
    // (none: the bubble has no heads).
    BubbleHeads heads{};
    // A service message's sentence, picture and preview, as the state
    // words them (none: its list preview and text).
    std::optional<BubbleServiceText> service{};
    // The first viewers of a group message, as the state names them (in
    // the order of its "readPreviewUsers"; none: the maps' own fields).
    std::vector<ViewerFace> viewers{};
    // In a group chat, each reaction's first reactors (by emoji), as the
    // state names them: shown beside its count.
    QHash<QString, std::vector<ViewerFace>> reactors{};
    // The assistant's limit notice, read by the chat: its card stands in
    // place of the bubble.
    std::optional<AiLimitDetails> aiLimit{};
    // A voice message's transcript, as the run's transcripts hold it (none:
    // nothing under the player).
    std::optional<QString> voiceTranscript{};
    // The translation asked for under the message's text (none: no view).
    std::optional<QString> translation{};
};

// What the account and the theme say, read once by the caller.
struct BubbleEnvironment {
    VelminaColors colors = VelminaColors::fallback();
    bool isDark = false;
    QString bubbleStyle = QStringLiteral("tailed");
    ReactionPlacement reactionPlacement = ReactionPlacement::outside;
    bool compactLinks = true;
    bool animationsOn = true;
    double fontSize = 16;
    QString currentUserId{};
    std::optional<Json> chat{};      // the chat's map, when known
    QString chatTitle{};
    std::optional<QString> chatAvatarUrl{}; // the chat's absolute avatar address
    // The account's delivery marks: colours ("auto" or hex) and shapes.
    QString deliveredCheckColor = QStringLiteral("auto");
    QString readCheckColor = QStringLiteral("#0A84FF");
    QString deliveredCheckShape = QStringLiteral("check");
    QString readCheckShape = QStringLiteral("check");
    QColor avatarBase = QColor(0x48, 0x69, 0x86); // avatarBaseColor of the palette
    QString displayFontFamily{}; // the theme's title family (the change summary's title)
    // The winter look and its snow caps are on (winterSnowCapsShown).
    bool snowCaps = false;
};

struct BubbleFacts {
    bool drawsNothing = false; // destroyed or deleted for everyone

    QString messageId;
    QString kind;
    bool isPrivateChat = false;
    bool isAlbum = false;
    QString albumCaption;
    bool isPendingEcho = false;
    bool isFailed = false;
    bool isAudioLike = false;
    bool isAudioFile = false;
    QString mediaSource;
    bool isUploading = false;
    std::optional<QDateTime> createdAt;
    bool isSticker = false;
    bool isFileCard = false;
    bool isSystemLike = false;
    QString displayText;
    QList<MessageInlineToken> compactLinkTokens;
    QString systemAction;
    std::optional<qint64> viewOnceSeconds;
    bool isViewOnceImage = false;
    bool hasCaption = false;
    bool isBareMedia = false;
    bool overlaysMetadata = false;
    bool fitsContentWidth = false;
    bool isReadByPeer = false;
    bool isChannelPost = false;
    bool isMediaLayout = false;
    QString previewText;
    bool isForwarded = false;
    bool isPureForward = false;
    bool hasReply = false;
    bool isAnimatedEmoji = false;
    QString animatedEmoji; // the emoji of such a message, as it was written
    bool hasReactions = false;
    bool isHeadedText = false;
    qint64 viewCount = 0;
    std::vector<Json> viewerPreview;
    bool showViewerAvatars = false;
    bool animationsOn = true;
    double fontSize = 16;
    std::shared_ptr<const MessageTextPresentation> textPresentation;
    QList<MessageMarkupBlock> textBlocks;
    std::vector<Json> inlineKeyboardRows;
    bool isStickerPackLink = false;
    bool isSingleLink = false;
    ReactionPlacement reactionPlacement = ReactionPlacement::outside;
    bool reactionsInside = false;
    bool textInlineMeta = false;
    QList<MessageMarkupBlock> captionBlocks;
    bool captionInlineMeta = false;
    QString senderId;
    bool isTester = false;
    bool isTrailing = false;
    bool isChannelCard = false;
    VelminaColors colors;
    const MessageBubbleStyle *style = nullptr;
    bool isChannelMessage = false;
    bool hasAvatarColumn = false;
    bool showAvatar = false;
    QString avatarName;
    bool isExpiredP2p = false;
    bool isLiveNote = false;
    bool isEdited = false;
    bool isDark = false;
    bool showSenderName = false;
    bool isBroadcastLifecycle = false;
    bool isGroupCallLifecycle = false;
    bool isGroupEventCard = false;
    bool hasGiftCard = false; // a text, not forwarded, whose system data carries a gift
    bool looksLikeCall = false;
    bool isP2pVideoPending = false;
    bool showsUploadProgress = false;
    double uploadPercent = 0;
    QString fileName;
    std::optional<qint64> fileSize;
    std::optional<double> mediaAspectRatio; // width ÷ height, 0.4..2.6
    bool hasBusinessProfile = false;
    bool isVerified = false;
    std::optional<QString> avatarUrl;
    bool mediaActionsEnabled = false;

    // Geometry.
    MessageLayoutGeometry geometry;
    bool headerTight = false;
    BubbleCorners cornerRadius;
    QColor bubbleColor;
    std::optional<BubbleBorder> bubbleBorder;
    double mediaInset = 0;
    BubbleCorners mediaRadius;
    bool hasTail = false;
    // The first bubble of a run of one sender wears it while winter caps
    // are on; stickers, emoji, service rows, channel cards and live notes
    // have no edge to put it on.
    std::optional<WinterBubbleCap> snowCap;

    static BubbleFacts derive(const BubbleInputs &inputs, const BubbleEnvironment &environment);
};

// Own messages sit on the trailing side except in channels, where every
// post is leading.
bool isTrailingBubble(bool isMine, const std::optional<QString> &chatType);

// The theme's colours as one bubble draws them: channel cards on the raised
// surface, others' text on the incoming colours, the outline style's pale
// fills with text kept readable on them.
VelminaColors adjustBubbleColors(const VelminaColors &theme, bool isChannelCard, bool isMine,
                                 const MessageBubbleStyle &style);

// The colour kept as it is when readable on the background, else moved
// until it is.
QColor ensureContrastOn(const QColor &color, const QColor &background);

// The message text without a leading quote block that only repeats a part
// of the replied message's text.
QString withoutReplyQuote(const QString &text, const QString &repliedText);

} // namespace velmina
