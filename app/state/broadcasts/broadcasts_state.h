#pragma once

// Channel broadcasts on the state: the operations the broadcast screens
// call, with the live-session rules around the broadcast service (one live
// thing at a time, one way to end or leave, the phase the screens show),
// the handlers of the broadcast events the state hears first, and the
// snapshot the broadcast screen rebuilds from. The broadcast itself is the
// `ChannelBroadcastService`'s; the live-session record is the calls area's.

#include "models/channel_broadcast.h"
#include "models/user.h"
#include "state/state_area.h"

#include <QtCore/QString>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class ChannelBroadcastService;

// What the broadcast screen rebuilds from when any part differs.
struct BroadcastUiSnapshot {
    std::optional<QString> userId;
    UserPtr currentUser;
    std::vector<UserPtr> contactBookUsers;
    std::vector<UserPtr> blockedUsers;
    std::optional<QString> chatName;
    std::optional<QString> chatType;
    std::optional<QString> chatAvatar;
    bool isChannelAdmin = false;
    bool terminating = false;
    std::optional<ChannelBroadcast> currentBroadcast;
    std::optional<ChannelBroadcastPoll> visiblePoll;
    std::optional<ChannelBroadcastUser> joinRequestUser;
    bool joined = false;
    bool publishing = false;
    bool muted = false;
    bool cameraEnabled = false;
    bool busy = false;
    std::optional<QString> notice;
    QString audioOutput;
    QString connectionQuality;
    std::optional<int> roundTripMs;
    std::optional<double> viewerGrowthPercent;
    std::vector<ChannelBroadcastComment> comments;
    std::vector<ChannelBroadcastReaction> reactions;
    bool commentBanned = false;
    friend bool operator==(const BroadcastUiSnapshot &, const BroadcastUiSnapshot &) = default;
};

class BroadcastsState final : public StateArea {
public:
    explicit BroadcastsState(AppState &state);

    ChannelBroadcastService &service() const;

    // ---- operations; none on success, else the text to show
    QCoro::Task<std::optional<QString>> startChannelBroadcast(QString chatId, QString mediaMode, QString title);
    QCoro::Task<std::optional<QString>> joinChannelBroadcast(QString broadcastId);
    QCoro::Task<std::optional<QString>> endBroadcast(std::optional<QString> broadcastId = std::nullopt);
    QCoro::Task<std::optional<QString>> leaveBroadcastLiveSession(std::optional<QString> broadcastId = std::nullopt);
    QCoro::Task<std::optional<QString>> acceptStageInvite();
    QCoro::Task<std::optional<QString>> setBroadcastMediaMode(QString mediaMode);
    // The channel's live broadcast as its page opens (nothing is shown of a
    // failure).
    QCoro::Task<> broadcastForChat(QString chatId);

    BroadcastUiSnapshot broadcastUiSnapshot(const QString &chatId, const QString &broadcastId) const;

    // ---- the events the state hears first
    // "channel_broadcast:state", ":invited", ":media_changed" and ":ended".
    void applyBroadcastState(const Json &payload);
    void onBroadcastUpdated(const Json &payload);
    void onBroadcastKicked(const Json &payload);
    void onRemovedFromStage(const Json &payload);
};

} // namespace velmina
