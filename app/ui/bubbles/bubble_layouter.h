#pragma once

// One message row measured once and then drawn from its measurements: the
// layouter turns the facts into rectangles, text layouts and hit targets,
// the painter only draws what the layout holds. Nothing here is a widget.

#include "ui/bubbles/assistant_cards.h"
#include "ui/bubbles/bubble_attachments.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_frame.h"
#include "ui/bubbles/bubble_heads.h"
#include "ui/bubbles/bubble_media.h"
#include "ui/bubbles/bubble_media_parts.h"
#include "ui/bubbles/checklist_view.h"
#include "ui/bubbles/inline_translation_view.h"
#include "ui/bubbles/poll_view.h"
#include "ui/gifts/gift_views.h"
#include "ui/bubbles/bubble_upload_card.h"
#include "ui/bubbles/message_delivery_mark.h"
#include "ui/bubbles/message_text_layout.h"
#include "ui/bubbles/reaction_row.h"
#include "ui/broadcasts/broadcast_lifecycle_card.h"
#include "ui/group_call/group_call_card.h"
#include "ui/widgets/initials_avatar.h"

#include <QtCore/QDate>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <memory>
#include <vector>

class QPainter;

namespace velmina {

class LinkCardStore;
class PictureSource;
class StickerPackCardStore;
class VideoStickerSurface;

// What of a row the user changed and the list keeps by message id.
struct BubbleRowState {
    QString text; // the text the spoilers were revealed and the code scrolled in
    QSet<QString> revealedSpoilers;
    // How far each code block of the text is scrolled sideways, by block.
    QHash<int, double> codeScroll;
    // A new text hides every spoiler again and puts its code back at the start.
    void followText(const QString &shown);
    QString quoteText; // the quote the flag below belongs to
    bool quoteUnfolded = false;
    // The action cards opened in the text below; a new text closes them.
    QString actionsText;
    QSet<int> openActions;
    QSet<int> openActionsFor(const QString &text) const { return text == actionsText ? openActions : QSet<int>(); }
    void toggleAction(const QString &text, int index);
    // The text selected while the message's text is selectable: [anchor,
    // cursor) in either order, in the text it was made in.
    QString selectionText;
    int selectionAnchor = 0;
    int selectionCursor = 0;
    std::pair<int, int> selection(const QString &shown) const;
    // The photo's retries, on the list's clock; an album's, tile by tile
    // (by the tile's source).
    MediaRetry media;
    QHash<QString, MediaRetry> tileRetries;
    // The reactions' order and counts between builds, and the capsule that
    // is fading out while a changed one comes in.
    ReactionRowMemory reactions;
    QString reactionKey; // of the capsule last laid out
    std::optional<ReactionRowLayout> fadingReactions;
    std::int64_t reactionFadeStartMs = 0;
    double reactionFadeMs = ReactionFade::kInMs; // elapsed, as of the last paint
    // The zoom and pan of a voice note's wave, made at its first gesture.
    std::shared_ptr<VoiceWaveZoom> waveZoom;
    // The checklist items whose tick is on its way (their box shows a ring
    // and a tap on them does nothing).
    QSet<int> pendingChecklistItems;
    // A callback button of the keyboard waits for the bot: the keys show
    // faded with "Отправка боту…" and a tap on them does nothing.
    bool keyboardBusy = false;
    // The translation under the text folded away, for the translated text
    // it was folded for (a new translation shows unfolded).
    QString translationText;
    bool translationFolded = false;
    // While the fold moves: the share of the translated text shown, 0..1.
    std::optional<double> translationShown;
};

struct BubbleLayoutOptions {
    double width = 400;
    double textScale = 1.0;
    QFont font;
    // What is known of shared sticker packs (none: every card is loading).
    const StickerPackCardStore *stickerPacks = nullptr;
    // The reactions as the row's memory orders them (none: a fresh order).
    const ReactionRowContent *reactions = nullptr;
    // The row's reply quote shows all of its text.
    bool quoteUnfolded = false;
    // The assistant's action cards whose details are open, by their order.
    QSet<int> openActions;
    // Wall time in milliseconds: a poll's time left and its expiry.
    qint64 nowMs = 0;
    // The posters known so far: a video tile takes their proportions.
    const VideoPosterSource *posters = nullptr;
    // The screen's width, for a video tile without a width limit.
    std::optional<double> screenWidth;
    // The translation under the text is folded to its header.
    bool translationFolded = false;
    // While the fold moves, the share of its text shown (else by the fold).
    std::optional<double> translationShown;
};

// A part of an assistant's answer, in the order the bubble shows them.
struct AssistantSection {
    enum class Kind { reasoning, action, text, diffSummary };
    Kind kind = Kind::text;
    QString title;
    QString body;
    QRectF rect{};                              // in the bubble's content
    std::shared_ptr<MessageTextLayout> titleLayout{};
    std::shared_ptr<MessageTextLayout> layout{}; // the reasoning, action and summary text
    double bodyTop = 0;                          // of the body under the title, inside the padding
    // An action block's card: the block, its place among the blocks, and
    // whether its details are open.
    std::optional<AiAction> action{};
    int actionIndex = -1;
    bool open = false;
    // The change summary's card: its figures, measured at the section's width.
    std::optional<DiffSummaryCardLook> summary{};
};

// The parts of an answer in their drawing order: reasoning, the actions,
// the text, the change summary, whatever their order in the message.
std::vector<AssistantSection> assistantSections(const AiParsedContent &content, const QSet<int> &openActions = {});

// The metadata row: edited mark, time, delivery status, views; measured
// once, drawn wherever the layout puts it (beside the text, in the footer,
// on the media's capsule).
struct BubbleMetaRow {
    MetaLook look;
    bool edited = false;
    QString time;
    std::optional<DeliveryStatus> delivery;
    bool read = false;
    DeliveryMarkLook mark;
    QColor errorColor;
    QString views;
    QFont font;
    QSizeF size;
    // The time's and the views' widths in `font`, as measured.
    double timeWidth = 0;
    double viewsWidth = 0;
    double markGap = 4; // 2 on a file card
    double trailing = 0; // the viewers' stack after the row, 6 from it

    bool isEmpty() const { return size.isEmpty(); }
    void measure();
    void paint(QPainter &painter, const QRectF &rect) const;
    // Where the delivery status is drawn inside a row drawn at `rect`.
    QRectF deliveryRect(const QRectF &rect) const;
};

// The sender's marks, drawn by the account status badge at 12 px.
struct SenderBadges {
    bool verified = false;
    bool tester = false;
    bool business = false;
    int count() const { return int(verified) + int(tester) + int(business); }
};

// A bot's inline button under the bubble.
struct KeyboardButtonLayout {
    int row = 0;
    int column = 0;
    QString label;
    Json button;
    QRectF rect;
};

// The compact card under a message that is one web link.
struct LinkCardLayout {
    QRectF rect;       // 244 wide
    QRectF thumbnail;  // 44 × 40
    QRectF loadButton; // where the load button stands while nothing was asked
    QUrl address;
    QString fallbackTitle;
    QString host;
    bool allowFetch = false; // the user's own message: the card asks by itself
    bool fetchable = false;
};

// The card in place of a message that is a link to a shared sticker pack:
// its title, up to three stickers, the count and author, and the buttons.
struct StickerPackCardLayout {
    enum class Status { loading, failed, loaded };
    QString code;
    Status status = Status::loading;
    int serial = 0; // of the store's entry the card was laid out from
    QString title;
    QString statusText;
    QString openLabel;
    QRectF rect; // 260 wide
    QRectF titleRect;
    std::vector<std::pair<QRectF, QString>> previews; // 64 × 64 tiles and their addresses
    QRectF statusRect;
    QRectF retry; // after a failure
    QRectF open;
    QFont titleFont;
    QFont statusFont;
    QFont buttonFont;
};

struct BubbleRowLayout {
    BubbleFacts facts;
    bool isMine = false;
    BubbleContentKind content = BubbleContentKind::text; // the view drawn
    BubbleWidths widths;
    double height = 0;
    QRectF bubble;
    bool filled = true; // the bubble has its fill (stickers and system rows have none)
    QString senderName;
    QRectF senderRect;
    QFont senderFont;
    SenderBadges senderBadges;
    QRectF senderBadgesRect;
    // The avatar column: the avatar when this row shows it.
    QRectF avatar;
    AvatarLook avatarLook;
    QRectF businessMark; // the business sign at the avatar's corner
    // The photo action button beside the bubble (its place kept in
    // selection mode, where it is hidden).
    QRectF mediaActions;
    bool mediaActionsVisible = false;
    bool mediaActionsOnCard = false; // over a channel card's corner
    bool assistantAnswer = false;    // the assistant's message: a hairline border
    // The assistant's limit notice: its card in `bubble`, painted at the
    // moment of painting (its countdown moves without a new layout).
    std::optional<AiLimitCardLook> aiLimit;
    // A group call's card (started, invited, ended) in `bubble`'s row.
    std::optional<GroupCallLifecycleCardLayout> groupCallCard;
    // A broadcast's card (started, ended) in `bubble`'s row.
    std::optional<ChannelBroadcastLifecycleCardLayout> broadcastCard;
    // A block of the answer still arriving: its icon pulses while painted.
    bool runningAiAction = false;
    // A photo: the picture's box, its source and corners; the capsule
    // carrying the time over it; the caption under it.
    QRectF media;
    QString mediaUrl;
    // An album's tiles, a view-once card, a sticker, an upload's overlay or
    // the card of a voice or video without its file, in `media`.
    BubbleMediaParts mediaParts;
    std::shared_ptr<MessageTextLayout> caption;
    QPointF captionOrigin;
    // A voice message's transcript under its player.
    std::shared_ptr<MessageTextLayout> transcript;
    QPointF transcriptOrigin;
    QRectF capsule;
    BubbleMetaRow meta;
    // The row's outlines and its capsule's fill, as last painted.
    std::shared_ptr<KeptShapes> shapes = std::make_shared<KeptShapes>();
    std::shared_ptr<VoicePlayerLayout::WaveImage> keptCapsule = std::make_shared<VoicePlayerLayout::WaveImage>();
    std::optional<LinkCardLayout> linkCard;
    std::optional<StickerPackCardLayout> stickerPack;
    // The forward strip and the reply quote above the content.
    BubbleHeadsLayout heads;
    // A service message's card or pill, in place of a bubble.
    std::optional<ServiceRowLayout> service;
    // The comments action under a post: a bar under a channel's, else a pill.
    struct CommentsAction {
        bool bar = true;
        QString label;
        QRectF rect; // the tap target
        QRectF divider;
        std::vector<std::pair<QRectF, AvatarLook>> faces; // each with its ring
        QRectF text;
        QRectF icon;
        QFont font;
        QColor textColor;
        QColor lineColor;
        QColor ring;
        QColor fill;
        QColor iconColor;
    };
    std::optional<CommentsAction> comments;
    // A group message's first viewers at the end of the metadata row:
    // faces 16 across, each 10.5 right of the one before, later on top,
    // each in a ring of the bubble's colour.
    struct ViewerStack {
        QRectF rect; // the tap target
        std::vector<std::pair<QRectF, AvatarLook>> faces;
        QColor ring;
    };
    std::optional<ViewerStack> viewers;
    // A voice note, an audio file, a video, a file or a location.
    AttachmentLayout attachment;
    std::optional<PollBlockLayout> poll;
    std::optional<GiftMessageCardLayout> giftCard;
    std::optional<ChecklistBlockLayout> checklist;
    // The message's translation under its text.
    std::optional<InlineTranslationLayout> translation;
    // A file on its way: its progress card.
    std::optional<UploadCardLayout> uploadCard;
    // The bot's inline keyboard, 3 under the bubble on the sender's side.
    std::vector<KeyboardButtonLayout> keyboard;
    QFont keyboardFont;
    std::shared_ptr<MessageTextLayout> text;
    QPointF textOrigin;
    // The text shown as selectable plain text, with its "Готово" button.
    bool selecting = false;
    bool repliesWithFragment = false;
    QRectF selectionDone;
    QFont selectionDoneFont;
    std::vector<AssistantSection> sections;
    QString time;
    QFont metaFont;
    QRectF metaRect; // the metadata row outside the capsule (empty when none)
    bool metaBeside = false;
    // The reactions under, inside or beside the time (none without any).
    std::optional<ReactionRowLayout> reactions;
    // The row's clickable parts in row coordinates, most specific first.
    std::vector<std::pair<QString, QRectF>> targets;
};

// The date separator between days.
struct DateRowLayout {
    QString label;
    QRectF pill;
    QFont font;
    double height = 0;
};

class BubbleLayouter {
public:
    static constexpr double kSidePadding = 14;
    static std::shared_ptr<BubbleRowLayout> layout(const BubbleInputs &inputs, const BubbleEnvironment &environment,
                                                   const BubbleLayoutOptions &options);
    // `label` names the day; empty: its full date.
    static DateRowLayout layoutDate(const QDate &date, const BubbleLayoutOptions &options, const QString &label = {});
    // The widest a bubble may be in a list of this width.
    static BubbleWidths widthsFor(const BubbleFacts &facts, const BubbleInputs &inputs, double rowWidth);
};

// Players read `playback` as they are painted; video tiles ask `posters`
// for theirs.
struct BubblePaintMedia {
    const VoicePlayback *playback = nullptr;
    VideoPosterSource *posters = nullptr;
    QString accessToken;
    // The opacity of running action blocks' icons at this moment (their pulse).
    double aiActionOpacity = 1.0;
    // The local time now, for the limit card's countdown (invalid: the
    // moment of the layout).
    QDateTime now{};
    // A round video message's player as it stands now.
    std::optional<RoundVideoLook> roundVideo{};
    // The message's video reaction chip as it stands now.
    std::optional<ReactionChipLook> reactionChip{};
    // Plays the emoji of the current reactions (none: still glyphs).
    ReactionEmojiPainter reactionEmoji{};
    // Plays the animated emoji inside the message's text (none: glyphs).
    MessageTextLayout::InlineEmojiPainter inlineEmoji{};
    // A video sticker's surface (none: its placeholder).
    const VideoStickerSurface *videoSticker = nullptr;
};

class BubblePainter {
public:
    // Pictures (avatars, photos) come from `pictures` once they have
    // arrived; until then their placeholders are drawn. Animated stickers
    // show the frame at `animationMs` of their loop, their first without.
    static void paint(QPainter &painter, const BubbleRowLayout &layout, QPointF origin, const BubbleRowState &state,
                      PictureSource *pictures = nullptr, const LinkCardStore *links = nullptr,
                      std::optional<qint64> animationMs = std::nullopt, const BubblePaintMedia &media = {});
    static void paintDate(QPainter &painter, const DateRowLayout &layout, QPointF origin,
                          const VelminaColors &colors);
};

// Target names: "token:<block>:<index>" (links, mentions, commands,
// stories), "spoiler:<block>:<index>", "keyboard:<row>:<column>",
// "link-card-load", "link-card", "delivery-failed", "avatar", "media" (a photo),
// "tile:<index>" (an album's), "view-once", "upload-cancel", "upload-pause",
// "upload-retry", "media-actions", "reaction:<index>" (a reaction of the row),
// "reaction-users:<index>" (its reactors' stack), "reaction-add",
// "selectable-text", "selection-done", "sticker-pack-retry",
// "sticker-pack-open", "poll-option:<index>", "poll-voters", "poll-close",
// "checklist-item:<index>", "code:<block>" (a code block that scrolls sideways),
// "forward-source" (the strip's heading), "forward-expand", "forward-strip", "comments",
// "reply-quote", "quote-toggle", "translation-toggle", "translation-text", "viewers", "voice-play",
// "voice-wave", "voice-speed", "audio-play", "video", "file", "location",
// "bubble", "row", "round-video", "group-call-join", "gift-card".
struct BubbleTarget {
    enum class Kind {
        token,
        spoiler,
        keyboard,
        linkCardLoad,
        linkCard,
        deliveryFailed,
        avatar,
        media,
        tile,
        viewOnce,
        uploadCancel,
        uploadPause,
        uploadRetry,
        mediaActions,
        reaction,
        reactionAdd,
        reactionUsers, // a reaction's reactors' stack: who reacted
        selectableText,
        selectionDone,
        stickerPackRetry,
        stickerPackOpen,
        pollOption,
        pollVoters,
        pollClose,
        checklistItem,
        codeBlock,
        forwardSource,
        forwardExpand,
        forwardStrip,
        replyQuote,
        quoteToggle,
        translationToggle,
        translationText,
        aiAction,
        comments,
        viewers,
        voicePlay,
        voiceWave,
        voiceSpeed,
        audioPlay,
        video,
        file,
        location,
        bubble,
        row,
        roundVideo, // a round video message's circle: play or pause
        roundVideoExpand, // its open-viewer button
        reactionVideo, // the video reaction's chip: its viewer
        groupCallJoin, // a group call card's "Вступить"
        giftCard, // a gift's card: the gifts received, or the details of one given
        other
    };
    Kind kind = Kind::other;
    int block = -1;
    int index = -1;
    static BubbleTarget parse(const QString &name);
};

} // namespace velmina
