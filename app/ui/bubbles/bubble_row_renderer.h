#pragma once

// The message list's rows drawn as bubbles. Layouts are cached by the row's
// client id and revision, the width, the text scale, the theme, the bubble
// style and the options, so scrolling only paints; what the user changed
// in a row (revealed spoilers, an unfolded quote) is kept by message id and
// survives rebuilds and reordering.

#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/bubbles/video_sticker_surface.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/animated_emoji.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include "ui/widgets/picture_source.h"
#include <map>
#include <QtGui/QRegion>
#include <functional>
#include <memory>
#include <vector>

namespace velmina {

// The strip above the first unread message.
struct UnreadDividerLayout {
    double height = 0;
    QRectF strip;
    QString text;
    QFont font;
};

UnreadDividerLayout layoutUnreadDivider(int width, const QFont &body, double textScale);
void paintUnreadDivider(QPainter &painter, const UnreadDividerLayout &layout, QPointF at, const VelminaColors &colors);

// The theme's part of the environment for rows shown in the widget: its
// colours, its darkness and its body font.
struct ThemedBubbleLook {
    VelminaColors colors;
    bool isDark = false;
    QFont font;
};
ThemedBubbleLook themedBubbleLook(const QWidget *widget);

class BubbleRowRenderer final : public MessageRowRenderer {
public:
    // The hit target of a day row's pill.
    static constexpr const char *kDateChipTarget = "date-chip";
    // The rows, index for index with the list's rows (newest first).
    void setRows(std::vector<BubbleRow> rows);
    // `count` rows none of which is known yet: each comes by `replaceRow`
    // (the list derives a row when it first needs it).
    void resetRows(std::size_t count);
    // One row in place of the one at `index`, the others kept.
    void replaceRow(int index, BubbleRow row);
    // Forgets the layouts of rows the list no longer holds: `holds` is
    // asked of each row laid out, with where it stood then.
    void retain(const std::function<bool(const QString &key, int index)> &holds);
    // Finds the row of a message not known yet and has it handed over (by
    // `replaceRow`); its index, none when no row shows the message.
    void setRowFinder(std::function<std::optional<int>(const QString &messageId)> find) { m_findRow = std::move(find); }
    int cachedRows() const { return static_cast<int>(m_cache.size()); }
    // How many rows on either side of those in view keep their layouts; a
    // row further away is laid out again when it comes back, so a long
    // history scrolled through holds a window of layouts, not all of them.
    static constexpr int kLayoutsKeptAroundView = 48;
    // What every row shares; a change that alters the look drops the cache.
    void setEnvironment(BubbleEnvironment environment, QFont font, double textScale = 1.0);
    const BubbleEnvironment &environment() const { return m_environment; }
    // Where avatars and photos come from (none: their placeholders).
    void setPictureSource(PictureSource *pictures) { m_pictures = pictures; }
    // The clock failed photos are tried again on (none: only taps retry).
    void setClock(Clock *clock) { m_clock = clock; }
    // The photo of the row with this key loads again now when it failed;
    // false when it had not.
    bool retryMediaNow(const QString &rowKey);
    // The same for one tile of an album.
    bool retryTileNow(const QString &rowKey, int tile);
    // Animated stickers move on the clock while they are painted; `repaint`
    // asks for the next frame (none: they stay on their first).
    void setRepaint(std::function<void()> repaint) { m_repaint = std::move(repaint); }
    // Whether a message's keyboard waits for its bot (none: never).
    void setKeyboardBusy(std::function<bool(const QString &messageId)> busy) { m_keyboardBusy = std::move(busy); }
    // When set, a sticker's next frame repaints only where the stickers were
    // painted (in the painter's coordinates) instead of the whole list.
    void setAreaRepaint(std::function<void(const QRegion &)> repaint) { m_repaintArea = std::move(repaint); }
    // A hold over the list (the action popup's open): pictures stand still.
    void setMediaHeld(bool held);
    bool mediaHeld() const { return m_mediaHeld; }
    // The previews of link cards; own messages' cards ask for theirs when
    // laid out.
    void setLinkCards(LinkCardStore *links) { m_links = links; }
    LinkCardStore *linkCards() const { return m_links.data(); }
    // The shared sticker packs; a pack card asks for its pack when laid out.
    void setStickerPacks(StickerPackCardStore *packs) { m_packs = packs; }
    StickerPackCardStore *stickerPacks() const { return m_packs.data(); }

    // The app-wide player the voice and audio rows show (none: idle).
    void setVoicePlayback(VoicePlayback *playback) { m_playback = playback; }
    VoicePlayback *voicePlayback() const { return m_playback.data(); }
    // Where video tiles get their posters, with the session's token.
    void setVideoPosters(VideoPosterSource *posters, std::function<QString()> accessToken)
    {
        m_posters = posters;
        m_accessToken = std::move(accessToken);
    }
    VideoPosterSource *videoPosters() const { return m_posters.data(); }
    void setScreenWidth(std::optional<double> width) { m_screenWidth = width; }
    // The rows showing a message (its item of the player changed).
    std::vector<int> rowsOfVoiceItem(const QString &messageId) const;
    // The rows whose tile was laid out before their poster's proportions
    // were known.
    std::vector<int> rowsWithNewPosters(const std::vector<MessageListRow> &rows) const;

    // The players of the page's round video messages (none: their circles
    // at rest); the list's visible fractions reach them by message.
    void setRoundVideos(RoundVideoPlayers *players) { m_roundVideos = players; }
    RoundVideoPlayers *roundVideos() const { return m_roundVideos.data(); }
    // The surfaces of the page's video stickers, by message (none: their
    // placeholders); they follow the list's fractions and the hold.
    void setVideoStickers(VideoStickerSurfaces *surfaces);
    VideoStickerSurfaces *videoStickers() const { return m_videoStickers.data(); }
    // Also drops the layouts of rows far from those in view.
    void visibleFractions(const std::vector<std::pair<int, double>> &rows) override;

    double measure(int index, const MessageListRow &row, int width) override;
    void paint(QPainter &painter, int index, const MessageListRow &row, const QRectF &rect) override;
    std::vector<MessageRowHitTarget> hitTargets(int index, const MessageListRow &row, const QRectF &rect) override;
    // The sender, the text (hidden spoilers only named) and the time.
    QString accessibleText(int index, const MessageListRow &row, int width) override;
    // The translation's header: "Свернуть перевод" or "Показать перевод".
    std::vector<MessageRowAccessiblePart> accessibleParts(int index, const MessageListRow &row,
                                                          const QRectF &rect) override;

    // The laid-out bubble of a message row (none for a date row).
    std::shared_ptr<const BubbleRowLayout> layoutAt(int index, const MessageListRow &row, int width);
    const BubbleRow *rowAt(int index) const;
    const BubbleRow *rowOfMessage(const QString &messageId) const;
    BubbleRowState &stateOf(const QString &messageId) { return m_states[messageId]; }
    bool keyboardBusy(const QString &messageId) const { return m_keyboardBusy && m_keyboardBusy(messageId); }
    // Reveals or hides every spoiler of the message with this text; the
    // message's text tells a later edit apart.
    void toggleSpoiler(const QString &messageId, const QString &messageText, const QString &text);
    // Unfolds or folds the message's reply quote showing this text.
    void toggleAiAction(const QString &messageId, const QString &messageText, int index);
    void toggleQuote(const QString &messageId, const QString &quoteText);
    // Folds or unfolds the translation shown under the message's text.
    void toggleTranslation(const QString &messageId, const QString &translation);
    // The share of the translated text shown while its fold moves; none
    // once it rests folded or open.
    void setTranslationShown(const QString &messageId, std::optional<double> shown);
    // Moves a code block of the message sideways by `by` px, within
    // [0, maxOffset]; true when it moved.
    bool scrollCode(const QString &messageId, const QString &messageText, int block, double by, double maxOffset);
    int layoutsMade() const { return m_layoutsMade; }
    // Paints one row again (its key); a reactions fade asks for it once a
    // frame on the clock while it runs.
    void setRowRepaint(std::function<void(const QString &rowKey)> repaint) { m_repaintRow = std::move(repaint); }
    // Whether motion effects may run (the performance settings allow them
    // and the platform asks for no reduced motion): the assistant's running
    // blocks pulse only then.
    void setMotionEffects(bool allowed) { m_motionEffects = allowed; }
    bool motionEffects() const { return m_motionEffects; }
    // The rows painted again on the clock by their own motion (a pulse, a
    // limit card's countdown), by key.
    bool repaintsOnClock(const QString &rowKey) const { return m_rowFrames.count(rowKey) > 0; }
    // Emoji-only messages play big, one player per row, fed the rows'
    // shares in view, the app's foreground and the motion gate's answer
    // for the list. Without services their emoji stand still.
    void setAnimatedEmoji(AnimatedEmojiServices services);
    void setEmojiMotion(bool allowed);
    void setForeground(bool resumed);
    // False while the list's page lies covered by another page: every
    // emoji of the rows rests where it is until the page is uncovered.
    void setAnimationsAllowed(bool allowed);
    AnimatedEmojiMessage *emojiPlayerOf(const QString &rowKey) const;
    // The full reaction row's emoji replay on a new count or a tap of
    // their button; the compact row's stay still.
    void reactionTapped(const QString &rowKey, const QString &emoji);
    AnimatedReactionEmoji *reactionPlayerOf(const QString &rowKey, const QString &emoji) const;
    // An animated emoji inside a row's text plays in place, by the key
    // its text gives it (MessageTextLayout::InlineEmoji::key).
    AnimatedEmojiMessage *inlineEmojiPlayerOf(const QString &rowKey, const QString &key) const;

    // A layout of the row for another width (the action popup's), made
    // without caching or moving the row's memory on.
    std::shared_ptr<const BubbleRowLayout> layoutForWidth(const BubbleRow &row, int width) const;

private:
    struct Entry {
        int index = -1; // where the row stood when it was last laid out or drawn
        quint64 revision = 0;
        int width = -1;
        quint64 environment = 0;
        std::shared_ptr<const BubbleRowLayout> layout;
        std::shared_ptr<const DateRowLayout> date;
        std::shared_ptr<const UnreadDividerLayout> divider;
        bool quoteUnfolded = false;
        QString actionsText;
        QSet<int> openActions;
    };
    Entry &entryFor(int index, const MessageListRow &row, int width);
    const BubbleRowState &stateFor(const BubbleRowLayout &layout) const;
    bool posterCurrent(const BubbleRowLayout &layout) const;
    // Follows the photo's load: a failure sets its next retry.
    void followMedia(const BubbleRowLayout &layout, double devicePixelRatio);
    void followTiles(const BubbleRowLayout &layout, double devicePixelRatio);
    void followReactionFade(const BubbleRowLayout &layout, const QString &rowKey);
    // The paint-time look of the assistant's rows: the pulse's opacity and
    // the moment of the limit card, with the row's next frame asked for.
    void followAssistantMotion(const BubbleRowLayout &layout, const QString &rowKey, BubblePaintMedia &media);
    // The animation clock for an animated picture painted now, and a
    // repaint set for its next frame; none for a still one.
    std::optional<qint64> followAnimation(const QString &url, double width, double devicePixelRatio);
    // A round video's loading ring, or its pending card's spinning one:
    // the clock's time for the painter and the row's next frame.
    void followRoundVideoRing(const BubbleRowLayout &layout, const QString &rowKey, const BubblePaintMedia &media,
                              std::optional<qint64> &animationMs);

    // A row not known yet is null.
    std::vector<std::unique_ptr<BubbleRow>> m_rows;
    std::function<std::optional<int>(const QString &)> m_findRow;
    BubbleEnvironment m_environment;
    QFont m_font;
    double m_textScale = 1.0;
    quint64 m_environmentKey = 0;
    QHash<QString, Entry> m_cache;
    QHash<QString, BubbleRowState> m_states;
    int m_layoutsMade = 0;
    QPointer<PictureSource> m_pictures;
    Clock *m_clock = nullptr;
    QPointer<LinkCardStore> m_links;
    QPointer<StickerPackCardStore> m_packs;
    QPointer<VoicePlayback> m_playback;
    QPointer<VideoPosterSource> m_posters;
    QPointer<RoundVideoPlayers> m_roundVideos;
    QPointer<VideoStickerSurfaces> m_videoStickers;
    std::function<QString()> m_accessToken;
    std::optional<double> m_screenWidth;
    std::function<void(const QString &)> m_repaintRow;
    std::map<QString, Timer> m_fadeFrames; // the next frame of each fading row
    std::map<QString, Timer> m_rowFrames;  // the next frame of each pulsing or counting-down row
    QHash<QString, Duration> m_pulseStarts; // by message: when its pulse began
    bool m_motionEffects = true;
    std::function<void()> m_repaint;
    std::function<void(const QRegion &)> m_repaintArea;
    QRegion m_animatedArea; // where animated stickers were painted since their last frame
    bool m_mediaHeld = false;
    Timer m_frameTimer; // the next frame of the animations painted last
    std::function<bool(const QString &)> m_keyboardBusy;
    // A player's frames repaint its row.
    void repaintRowOnFrames(EmojiPlayer &player, const QString &rowKey);
    std::unique_ptr<AnimatedEmojiMessage> messageEmojiPlayer(const QString &rowKey, const QString &emoji, double size,
                                                             bool enabled);
    AnimatedEmojiMessage &emojiPlayerFor(const BubbleRowLayout &layout, const QString &rowKey);
    // The big, the reaction and the inline emoji's players alike.
    void forEachEmojiPlayer(const std::function<void(EmojiPlayer &)> &apply);
    AnimatedEmojiServices m_emojiServices;
    bool m_emojiMotion = true;
    bool m_foreground = true;
    bool m_animationsAllowed = true;
    std::map<QString, std::unique_ptr<AnimatedEmojiMessage>> m_emojiPlayers; // by row key
    AnimatedReactionEmoji &reactionPlayerFor(const QString &rowKey, const BubbleRowLayout &layout,
                                             const ReactionButtonLayout &button);
    // By row key and emoji.
    std::map<std::pair<QString, QString>, std::unique_ptr<AnimatedReactionEmoji>> m_reactionPlayers;
    QHash<QString, int> m_reactionTaps; // by row key and emoji, joined
    AnimatedEmojiMessage &inlineEmojiPlayerFor(const QString &rowKey, const BubbleRowLayout &layout,
                                               const MessageTextLayout::InlineEmoji &emoji);
    // By row key and the emoji's key in its text.
    std::map<std::pair<QString, QString>, std::unique_ptr<AnimatedEmojiMessage>> m_inlinePlayers;
};

} // namespace velmina
