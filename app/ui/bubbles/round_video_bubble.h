#pragma once

// A round video message in its bubble: the circle the row paints (the
// player's last frame, or a glyph until one came, with its play, loading and
// failed marks) or, while the clip is still on its way, the pending card.
// The players live in `RoundVideoPlayers`, one per message on the page, and
// learn how much of their row is on screen from the message list.

#include "ui/bubbles/live_video_players.h"
#include "ui/bubbles/pending_video_card.h"
#include "models/message.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <map>
#include <memory>
#include <optional>

class QPainter;

namespace velmina {

struct BubbleFacts;
struct VelminaColors;

struct RoundVideoPart {
    static constexpr double kBox = 164;
    QRectF box;    // the square the circle grows in
    QRectF circle; // 146 across at rest, centred in the box
    QRectF expand; // the open-viewer button, 34 across at the box's top right
    // The clip is not on the server yet: the pending card instead.
    bool pending = false;
    PendingVideoUploadLook pendingLook;
    PendingVideoUploadLayout pendingLayout;
    void translate(QPointF by);
};

// The address a round video plays from: a "data:" clip as it came (the
// player writes it into a file of its own), else the message's media
// source with its rules for local and foreign addresses.
QString roundVideoSource(const Message &message);

// `uploadEntry`: the message's upload record, if any.
RoundVideoPart layoutRoundVideo(const BubbleFacts &facts, const Json *uploadEntry);

// What the message's player shows at the moment of painting.
struct RoundVideoLook {
    QImage frame;
    bool playing = false;
    bool loading = false;
    bool failed = false;
    bool hasPlayer = false; // the open-viewer button shows with a player
    double side = 146; // the player's circle
};

// What a message's video reaction chip shows now.
struct ReactionChipLook {
    QImage frame;
    bool failed = false;
};

// The chip's frame in the reaction row's mark (its resting ring and play
// sign stay under it until a frame came), the error sign once it failed.
void paintReactionChip(QPainter &painter, const QRectF &mark, const ReactionChipLook &look, const QColor &accent,
                       const QColor &danger);

// The circle around the box's centre at the player's side; `spinMs` turns
// the loading ring and the pending card's.
void paintRoundVideo(QPainter &painter, const RoundVideoPart &part, const RoundVideoLook &look,
                     const VelminaColors &colors, qint64 spinMs);

class RoundVideoPlayers : public QObject {
    Q_OBJECT
public:
    explicit RoundVideoPlayers(LiveVideoServices services, QObject *parent = nullptr);
    ~RoundVideoPlayers() override;

    // The message's player, made on first ask; a new address moves it on.
    P2pVideoMessagePlayerState &playerFor(const QString &messageId, const QString &url);
    P2pVideoMessagePlayerState *find(const QString &messageId) const;
    RoundVideoLook lookOf(const QString &messageId) const;
    // The message's video reaction chip, made on first ask; a newer
    // reaction moves it on.
    LiveVideoReactionChipState &chipFor(const QString &messageId, const QString &url);
    LiveVideoReactionChipState *findChip(const QString &messageId) const;
    ReactionChipLook chipLookOf(const QString &messageId) const;
    int chipCount() const { return static_cast<int>(m_chips.size()); }
    // The fractions of the rows the list shows, by message; a player not
    // named is off screen. Only changes reach the players.
    void setVisibleFractions(const QHash<QString, double> &byMessage);
    double visibleFraction(const QString &messageId) const { return m_fractions.value(messageId, 0.0); }
    int count() const { return static_cast<int>(m_players.size()); }
    // Whether the app is in the foreground: the chips play only then (now
    // and those made later).
    void setAppResumed(bool resumed);
    bool appResumed() const { return m_appResumed; }
    const LiveVideoServices &services() const { return m_services; }

Q_SIGNALS:
    void changed(const QString &messageId);

private:
    LiveVideoServices m_services;
    std::map<QString, std::unique_ptr<P2pVideoMessagePlayerState>> m_players;
    std::map<QString, std::unique_ptr<LiveVideoReactionChipState>> m_chips;
    QHash<QString, double> m_fractions;
    bool m_appResumed = true;
};

} // namespace velmina
