#pragma once

// The bar over a chat: back, the avatar, the title and a live subtitle, the
// chat's calls and broadcast, the chat's menu, and one row under the bar
// for the voice player's strip or the pinned messages. It lies over the
// top of the message list as a layer of the page; the page hands it plain
// values, and the subtitle alone follows the state's frequent changes.

#include "models/chat.h"
#include "ui/bubbles/bubble_attachments.h" // voiceSpeedLabel, shared with the bubbles' players
#include "ui/widgets/velmina_action_menu.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QToolButton;

namespace velmina {

class AppState;
class AccountStatusBadge;
class ChatHeaderSurface;
class VoicePlaybackStrip;
struct VelminaColors;

// Which pinned entry the pinned bar shows; noted for one account and chat.
struct PinnedBarCursor {
    std::optional<QString> account;
    QString chat;
    QString message;
    bool operator==(const PinnedBarCursor &) const = default;
};

// ---- the subtitle

struct ChatHeaderSubtitleViewModel {
    std::optional<QString> activity;
    std::optional<QString> connection;
    QString subtitle;
    bool operator==(const ChatHeaderSubtitleViewModel &) const = default;
};
ChatHeaderSubtitleViewModel chatHeaderSubtitleViewModel(const AppState &state, const QString &chatId,
                                                        const QString &fallback);

enum class SubtitleLook { plain, activity, online };
struct ShownSubtitle {
    QString text; // empty: nothing shown
    SubtitleLook look = SubtitleLook::plain;
    bool operator==(const ShownSubtitle &) const = default;
};
// The connection first, then what someone is doing, then the chat's line.
ShownSubtitle shownSubtitle(const ChatHeaderSubtitleViewModel &model);

// Recomputed whenever the state notifies; drawn again only when what it
// shows changed.
class ChatHeaderSubtitle : public QLabel {
    Q_OBJECT
public:
    ChatHeaderSubtitle(AppState &state, QWidget *parent = nullptr);
    void setChat(const QString &chatId, const QString &fallback);
    const ShownSubtitle &shown() const { return m_shown; }
    // How many times the text or its look changed.
    int redraws() const { return m_redraws; }

private:
    void refresh();
    void applyLook();
    AppState &m_state;
    QString m_chatId;
    QString m_fallback;
    ShownSubtitle m_shown;
    int m_redraws = 0;
};

// ---- the pinned bar

// Which of at most four segments the position bar draws, and which one is lit.
struct PinnedSegments {
    int visible = 0;
    int start = 0;
    int lit = -1; // -1: none
};
PinnedSegments pinnedSegments(int count, int index);

class PinnedPositionBar : public QWidget {
    Q_OBJECT
public:
    explicit PinnedPositionBar(QWidget *parent = nullptr);
    void setPosition(int count, int index);
    int count() const { return m_count; }
    int index() const { return m_index; }
    QSize sizeHint() const override { return {3, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
    int m_index = 0;
};

// The pinned entries newest-pinned first, and the one the cursor names for
// this account and chat (else the first).
struct PinnedBarEntry {
    QString messageId;
    Json entry;
};
std::vector<PinnedBarEntry> pinnedBarOrder(const Json &pinnedMessages);
int pinnedBarIndex(const std::vector<PinnedBarEntry> &order, const std::optional<PinnedBarCursor> &cursor,
                   const QString &userId, const QString &chatId);

// ---- the voice strip

// "m:ss" of the position, with " / " and the duration once it is known.
QString voiceStripTime(qint64 positionMs, qint64 durationMs);
// 0..1; 0 while the duration is under a millisecond.
double voiceStripProgress(qint64 positionMs, qint64 durationMs);


// ---- the menu

struct ChatHeaderMenuFacts {
    bool chatKnown = false;
    QString type;
    bool channelAdmin = false;
    bool giftPossible = false;
    // The auto-delete item's second line; none: no item.
    std::optional<QString> autoDeleteLine;
};
QList<VelminaActionSheetItem> chatHeaderMenuItems(const ChatHeaderMenuFacts &facts, const VelminaColors &colors);
// The member of a private chat a gift goes to: not the user, with an id,
// not a bot.
UserPtr giftRecipientOf(const Chat *chat, const QString &userId);

// ---- the header

struct ChatHeaderInputs {
    QString chatId;
    ChatPtr chat;
    QString title;
    QString subtitle; // the fallback line
    std::optional<QString> avatarUrl;
    bool blocked = false;
    bool disabled = false;
    bool showBack = false;
    bool peerIsAdmin = false;
    Json pinnedMessages = Json::array();
    std::optional<PinnedBarCursor> pinnedCursor;
    bool operator==(const ChatHeaderInputs &) const = default;
};

struct ChatHeaderActions {
    std::function<void()> back;
    std::function<void()> openInfo;
    std::function<void()> jumpToBeginning;
    std::function<QCoro::Task<bool>(QString)> showMessage;
    std::function<void(PinnedBarCursor)> setPinnedCursor;
    std::function<void(QString)> snack;
};

class ChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 60;
    static constexpr int kSlotHeight = 42;
    enum class Slot { disabled, voice, pinned, empty };

    ChatHeader(AppState &state, ChatHeaderActions actions, QWidget *parent = nullptr);
    ~ChatHeader() override;
    // Nothing is redone for the same inputs.
    void setInputs(ChatHeaderInputs inputs);
    const ChatHeaderInputs &inputs() const { return m_inputs; }
    void setVoicePlayback(VoicePlaybackStrip *player);
    VoicePlaybackStrip *voicePlayback() const { return m_player; }
    Slot slot() const { return m_slot; }
    // The row under the bar holds something (the voice strip or the pins).
    bool hasSlotRow() const { return m_slot == Slot::voice || m_slot == Slot::pinned; }
    // Without its bar only the row under it shows (a page that wears a
    // header of its own over the bar's place keeps the voice strip).
    void setBarShown(bool shown);
    // How many times the bar's content was set up again.
    int barRevision() const { return m_barRevision; }

    QToolButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    ChatHeaderSubtitle *subtitle() const { return m_subtitle; }
    QWidget *infoArea() const { return m_infoArea; }
    QWidget *businessMark() const { return m_businessMark; }
    QLabel *adminBadge() const { return m_adminBadge; }
    // The account's status marks before the title; hidden without any.
    QWidget *statusBadges() const { return m_statusBox; }
    QToolButton *callButton() const { return m_call; }
    QToolButton *broadcastButton() const { return m_broadcast; }
    QToolButton *groupCallButton() const { return m_groupCall; }
    QToolButton *menuButton() const { return m_menu; }
    QWidget *pinnedBar() const { return m_pinnedBar; }
    PinnedPositionBar *positionBar() const { return m_position; }
    QLabel *pinnedText() const { return m_pinnedText; }
    // The pinned message's media thumbnail, left of its text.
    QWidget *pinnedMedia() const;
    QToolButton *pinnedCountChip() const { return m_pinnedCount; }
    QToolButton *pinnedActionsButton() const { return m_pinnedActions; }
    QWidget *voiceStrip() const { return m_voiceStrip; }
    // The shown pinned entry's place in the bar's order.
    int pinnedIndex() const { return m_pinnedIndex; }

    // The header's actions, as its buttons run them.
    QCoro::Task<> tapPinnedBar();
    QCoro::Task<> showChatMenu();
    QCoro::Task<> showPinnedActions();
    QCoro::Task<> chooseMenuItem(QString value);

Q_SIGNALS:
    // The height of the row under the bar changed.
    void slotChanged();
    void datesRequested();
    void searchRequested();
    void pinnedListRequested();
    void autoDeleteRequested();
    void scheduledListRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyBar();
    void applySlot();
    void applyPinnedBar();
    void applyVoiceStrip();
    void applyColours();
    // Starts the group's call unless one runs, then opens its screen.
    void openGroupCall();
    // A live broadcast opens; a channel without one is set up and started first.
    void openBroadcast();
    QCoro::Task<> setUpBroadcast();
    void openLiveBroadcast();
    QCoro::Task<> clearHistory();

    AppState &m_state;
    ChatHeaderActions m_actions;
    ChatHeaderInputs m_inputs;
    bool m_applied = false;
    int m_barRevision = 0;
    Slot m_slot = Slot::empty;
    QPointer<VoicePlaybackStrip> m_player;
    std::vector<PinnedBarEntry> m_pinnedOrder;
    int m_pinnedIndex = 0;
    bool m_menuOpen = false;

    ChatHeaderSurface *m_surface;
    QWidget *m_infoArea;
    QToolButton *m_back;
    QWidget *m_avatarSlot;
    QWidget *m_avatar = nullptr;
    QWidget *m_businessMark;
    QLabel *m_adminBadge;
    QWidget *m_statusBox = nullptr;
    AccountStatusBadge *m_statusBadge = nullptr;
    QLabel *m_title;
    ChatHeaderSubtitle *m_subtitle;
    QToolButton *m_call;
    QToolButton *m_broadcast;
    QToolButton *m_groupCall;
    QToolButton *m_menu;
    QWidget *m_slotRow;
    QWidget *m_bar = nullptr;
    QWidget *m_pinnedBar;
    PinnedPositionBar *m_position;
    QLabel *m_pinIcon;
    class PinnedMessageMediaPreview *m_pinnedMedia = nullptr;
    QLabel *m_pinnedText;
    QToolButton *m_pinnedCount;
    QToolButton *m_pinnedActions;
    QWidget *m_voiceStrip;
    QToolButton *m_voicePlay;
    QLabel *m_voiceTitle;
    QLabel *m_voiceTime;
    QWidget *m_voiceProgress;
    QToolButton *m_voiceSpeed;
    QToolButton *m_voiceClose;
};

} // namespace velmina
