#pragma once

// The floating banners that lead back into a live session: one for the
// channel broadcast the user has joined (or the open channel's live one),
// one for the group call the user is in (or the open chat's active one).
// Each lies over every page, under the call overlays, and gives way while
// its own screen is shown. What they show follows the two services and the
// open chat; where they sit follows the window's size and the header of the
// page in front (LiveSessionMiniBannerPlacement).

#include "models/channel_broadcast.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QMarginsF>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChannelBroadcastService;
class GroupCallService;
class LiveSessionMiniBannerPlacement;
class VelminaGlassSurface;

// ---- what a banner shows

struct ChannelBroadcastMiniBannerContent {
    ChannelBroadcast broadcast;
    QString actionLabel; // "Вернуться" or "Войти"
    // The speaker's video to preview (joined to a video or screen
    // broadcast with a feed); none shows the broadcast's icon.
    std::function<QImage()> preview;
};
// The broadcast the user is in, unless in a group call the open channel's
// live one; none while the broadcast screen is shown.
std::optional<ChannelBroadcastMiniBannerContent> broadcastMiniBannerContent(const ChannelBroadcastService &broadcasts,
                                                                            const GroupCallService &calls,
                                                                            const std::optional<QString> &openChatId);

struct GroupCallMiniBannerContent {
    QString chatId;
    QString callId;
    QString title;
    qint64 participantCount = 0;
    QString actionLabel; // "Вернуться" or "Войти"
};
// The call whose room the user is in, unless in a broadcast the open chat's
// active one; none while the group call screen is shown. `chatTitle` names
// a known chat, none for one the list does not hold.
std::optional<GroupCallMiniBannerContent> groupCallMiniBannerContent(
    const ChannelBroadcastService &broadcasts, const GroupCallService &calls, const std::optional<QString> &openChatId,
    const std::function<std::optional<QString>(const QString &chatId)> &chatTitle);

// ---- where a banner sits

inline constexpr double kLiveSessionMiniBannerHeight = 52;
inline constexpr std::chrono::milliseconds kLiveSessionMiniBannerMove{240};

// Two panes: 360 wide, 20 from the right and from the bottom, or 20 above
// what the page keeps at the bottom; one pane: 12 from the sides, its top
// at the top inset plus the header offset.
QRectF liveSessionMiniBannerRect(QSizeF window, const QMarginsF &insets, double headerOffset, double bottomReserve = 0);

// ---- the bar

class LiveSessionMiniBanner : public QWidget {
    Q_OBJECT
public:
    enum class Kind { broadcast, groupCall };
    struct Look {
        QString title;
        QString subtitle;
        QString actionLabel;
        std::function<QImage()> preview; // the broadcast's video, else its icon
    };
    LiveSessionMiniBanner(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    void setLook(Look look);
    const Look &look() const { return m_look; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind m_kind;
    Look m_look;
    VelminaGlassSurface *m_surface = nullptr;
    QWidget *m_content = nullptr;
    bool m_pressed = false;
};

// The broadcast's screen for the banner, pushed on the window's root page
// stack; nothing before that stack exists.
QCoro::Task<> openBroadcastFromMiniBanner(const QWidget *context, AppState &state, QString chatId, QString broadcastId);

// ---- the overlay: one banner kept over the root view

class LiveSessionMiniBannerOverlay : public QObject {
    Q_OBJECT
public:
    struct Deps {
        ChannelBroadcastService &broadcasts;
        GroupCallService &calls;
        Clock &clock;
        // The chat open in the chat view (the owner calls rebuild() when it
        // changes), and the title of a chat the list knows.
        std::function<std::optional<QString>()> openChatId = {};
        std::function<std::optional<QString>(const QString &chatId)> chatTitle = {};
        // The broadcast screen, or the group call screen, for the session.
        std::function<void(const ChannelBroadcast &broadcast)> openBroadcast = {};
        std::function<void(const QString &chatId, const QString &callId)> openGroupCall = {};
    };
    // The banner becomes a child of `root`; the placement is the root's.
    LiveSessionMiniBannerOverlay(LiveSessionMiniBanner::Kind kind, Deps deps, QWidget *root);
    ~LiveSessionMiniBannerOverlay() override;

    LiveSessionMiniBanner *banner() const { return m_banner; }
    // Where the banner is headed (it is there once the move has run).
    QRectF targetRect() const { return m_target; }
    // Reads the services and the open chat again (each service's change
    // does it by itself).
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(bool animate);
    bool twoPanes() const;
    void step();
    void tap();

    LiveSessionMiniBanner::Kind m_kind;
    Deps m_deps;
    QPointer<QWidget> m_root;
    QPointer<LiveSessionMiniBannerPlacement> m_placement;
    LiveSessionMiniBanner *m_banner = nullptr;
    std::optional<ChannelBroadcastMiniBannerContent> m_broadcast;
    std::optional<GroupCallMiniBannerContent> m_call;
    QRectF m_target;
    bool m_twoPanes = false;
    QRectF m_from;
    Duration m_moveStart{};
    Duration m_moveLength{};
    Timer m_ticks;
};

} // namespace velmina
