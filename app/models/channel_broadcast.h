#pragma once

// A channel's live broadcast as the server describes it, with its nested
// records, and the single comment and reaction events that stream in while
// it runs. The broadcast service rebuilds the whole record on each update.
//
// Every reader takes any JSON value: a map is read, anything else reads as
// an empty map, so a reader never fails and always gives a record. Counts
// are read from their text form as integers (0 when that fails, so 12.5
// gives 0).

#include "utils/json.h"

#include <optional>
#include <vector>

namespace velmina {

class Clock;

// A participant as the broadcast shows it.
struct ChannelBroadcastUser {
    QString id{};
    QString name{}; // trimmed; "Участник" when blank
    std::optional<QString> avatar{};

    static ChannelBroadcastUser fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastUser &, const ChannelBroadcastUser &) = default;
};

// What a guest or speaker may send.
struct ChannelBroadcastMediaPermissions {
    bool microphone = true; // allowed unless explicitly false
    bool camera = false;
    bool screen = false;

    static ChannelBroadcastMediaPermissions fromJson(const Json &value);
    // "microphone", "camera", "screen": sent back when the host changes them.
    Json toJson() const;
    // The set with the given fields replaced and the others kept: every
    // change a host makes goes out as a whole set built this way.
    ChannelBroadcastMediaPermissions copyWith(std::optional<bool> microphone, std::optional<bool> camera = {},
                                              std::optional<bool> screen = {}) const
    {
        return {microphone.value_or(this->microphone), camera.value_or(this->camera), screen.value_or(this->screen)};
    }
    friend bool operator==(const ChannelBroadcastMediaPermissions &, const ChannelBroadcastMediaPermissions &) = default;
};

struct ChannelBroadcastSpeaker {
    QString userId{};
    QString status = QStringLiteral("invited");
    bool muted = false;
    ChannelBroadcastUser user{};
    QString role = QStringLiteral("speaker");
    QString mediaMode = QStringLiteral("audio");
    ChannelBroadcastMediaPermissions permissions{};

    static ChannelBroadcastSpeaker fromJson(const Json &value);
    bool isActive() const { return status == QLatin1String("active"); }
    friend bool operator==(const ChannelBroadcastSpeaker &, const ChannelBroadcastSpeaker &) = default;
};

struct ChannelBroadcastPollOption {
    QString id{};
    QString text{};
    qint64 votes = 0;
    bool votedByMe = false;

    static ChannelBroadcastPollOption fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastPollOption &, const ChannelBroadcastPollOption &) = default;
};

struct ChannelBroadcastPoll {
    QString id{};
    QString question{};
    std::vector<ChannelBroadcastPollOption> options{}; // those with an id
    bool closed = false;
    std::optional<DateTimeUs> closedAt{};

    static ChannelBroadcastPoll fromJson(const Json &value);
    qint64 totalVotes() const;
    friend bool operator==(const ChannelBroadcastPoll &, const ChannelBroadcastPoll &) = default;
};

// A viewer's question to the host.
struct ChannelBroadcastQuestion {
    QString id{};
    QString text{};
    qint64 votes = 0;
    bool votedByMe = false;
    bool answered = false;
    ChannelBroadcastUser user{};

    static ChannelBroadcastQuestion fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastQuestion &, const ChannelBroadcastQuestion &) = default;
};

// A user banned from commenting.
struct ChannelBroadcastCommentBan {
    QString userId{};
    ChannelBroadcastUser user{};

    static ChannelBroadcastCommentBan fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastCommentBan &, const ChannelBroadcastCommentBan &) = default;
};

// A comment or question pinned over the video.
struct ChannelBroadcastPinnedOverlay {
    QString sourceType = QStringLiteral("comment");
    QString text{};
    ChannelBroadcastUser user{};

    static ChannelBroadcastPinnedOverlay fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastPinnedOverlay &, const ChannelBroadcastPinnedOverlay &) = default;
};

struct ChannelBroadcast {
    QString id{};
    QString chatId{};
    QString hostId{};
    QString title{}; // trimmed; "Прямой эфир" when blank
    QString mediaMode = QStringLiteral("video");
    QString status = QStringLiteral("live");
    DateTimeUs startedAt{}; // local now when missing or unreadable
    qint64 viewerCount = 0;
    ChannelBroadcastUser host{};
    std::vector<ChannelBroadcastSpeaker> speakers{};
    bool commentsEnabled = true;
    QString joinRequestMode = QStringLiteral("popup"); // "popup", "menu" or "off"
    bool commentBanned = false;
    bool paused = false;
    bool videoHidden = false;
    bool audioMuted = false;
    std::vector<ChannelBroadcastQuestion> questions{};      // those with an id
    std::optional<ChannelBroadcastPoll> activePoll{};
    std::vector<ChannelBroadcastCommentBan> commentBans{};  // those with a user id
    ChannelBroadcastMediaPermissions guestPermissions{};
    std::optional<ChannelBroadcastPinnedOverlay> pinnedOverlay{};

    static ChannelBroadcast fromJson(const Json &value, const Clock &clock);
    bool isLive() const { return status == QLatin1String("live"); }
    // Whether that user may not comment: everyone's comments are off for
    // the reader ("commentBanned"), or the user is on the ban list.
    bool isUserCommentBanned(const QString &userId) const;
    friend bool operator==(const ChannelBroadcast &, const ChannelBroadcast &) = default;
};

// One comment event.
struct ChannelBroadcastComment {
    QString id{};
    QString broadcastId{};
    QString text{}; // trimmed
    ChannelBroadcastUser user{};

    static ChannelBroadcastComment fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastComment &, const ChannelBroadcastComment &) = default;
};

// One reaction event.
struct ChannelBroadcastReaction {
    QString id{};
    QString broadcastId{};
    QString emoji{};

    static ChannelBroadcastReaction fromJson(const Json &value);
    friend bool operator==(const ChannelBroadcastReaction &, const ChannelBroadcastReaction &) = default;
};

} // namespace velmina
