#pragma once

// The first message of an empty private chat, offered as one tap: the card
// with a chosen sticker or emoji, the choice itself, and the peer's live
// draft drawn under it as a faint incoming bubble.

#include "models/sticker_shelf.h"
#include "ui/widgets/animated_emoji.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <functional>
#include <memory>

class QRandomGenerator;

namespace velmina {

class AppState;
class PictureSource;
class VideoStickerSurface;
struct VideoStickerServices;

struct EmptyChatGreetingSuggestion {
    // An emoji text when `isAnimatedEmoji`, else a sticker's address.
    QString sticker = QStringLiteral("👋");
    bool isAnimatedEmoji = true;
    bool isVideo = false;
    bool operator==(const EmptyChatGreetingSuggestion &) const = default;

    // A coin decides between an emoji (one of `allAnimatedEmojis`) and a
    // sticker; a sticker comes from one of the packs that hold any (the
    // user's own ones alone on a second coin, when there are some). When no
    // pack holds any, the emoji "👋".
    static EmptyChatGreetingSuggestion pick(QRandomGenerator &random, const QList<StickerPackDefinition> &packs);
    static EmptyChatGreetingSuggestion pick(QRandomGenerator &random);
};

// The three built-in packs a greeting is chosen from.
const QList<StickerPackDefinition> &defaultGreetingPacks();
// Whether the pack's stickers are videos: its extension, in any case and
// cut at a "?", is "mp4", "webm", "mov" or "m4v".
bool isVideoStickerUrl(const StickerPackDefinition &pack);

// The card: "Поздоровайтесь:" over the suggestion in a 124 px square; a tap
// anywhere on it sends the suggestion. An emoji plays at 118 px on its
// player, as an emoji message does; image stickers come from `pictures`;
// a video sticker plays on its own surface once given the services (its
// poster first, unlimited, whatever the autoplay setting); video stickers
// without them and a sticker still loading show the sticker icon faintly,
// one that failed shows it plainly.
class EmptyPrivateChatGreeting : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kStickerSide = 124;

    EmptyPrivateChatGreeting(EmptyChatGreetingSuggestion suggestion,
                             std::function<void(const EmptyChatGreetingSuggestion &)> onSend,
                             PictureSource *pictures, AnimatedEmojiServices emoji = {},
                             QWidget *parent = nullptr);
    ~EmptyPrivateChatGreeting() override;
    // A video suggestion plays through these.
    void setVideoStickerServices(const VideoStickerServices &services);
    VideoStickerSurface *videoSurface() const { return m_video.get(); }
    const EmptyChatGreetingSuggestion &suggestion() const { return m_suggestion; }
    // The emoji's view, over the sticker's square; none for a sticker.
    AnimatedEmojiView *emojiView() const { return m_emojiView; }
    // The sticker's square in the card's coordinates.
    QRect stickerRect() const;
    enum class StickerLook { emoji, picture, placeholder, failed };
    StickerLook stickerLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    EmptyChatGreetingSuggestion m_suggestion;
    std::unique_ptr<VideoStickerSurface> m_video;
    QPointer<PictureSource> m_pictures;
    AnimatedEmojiView *m_emojiView = nullptr;
};

// The peer's live draft under the greeting: "Мысли: …" while the peer
// types and lets it be seen, in italics, at most four lines, at most 0.78
// of the width; nothing (zero height) otherwise. It follows the state on
// its own, drawing again only when its text changes.
class PeerThoughtsBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidthShare = 0.78;
    static constexpr int kMaxLines = 4;

    PeerThoughtsBubble(AppState &state, QString chatId, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    // How often the text changed since the bubble was made.
    int redraws() const { return m_redraws; }
    // The bubble's box in the widget's coordinates; empty when nothing shows.
    QRectF boxRect() const;
    // The lines drawn, the last cut with "…" when the text is longer.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QFont textFont() const;
    QStringList linesFor(double textWidth) const;
    double boxWidthFor(int width) const;

    AppState &m_state;
    QString m_chatId;
    QString m_text;
    int m_redraws = 0;
};

} // namespace velmina
