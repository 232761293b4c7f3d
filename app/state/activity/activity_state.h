#pragma once

// What other users are doing right now and what this user is doing: the
// peer's activity label, live draft ("thoughts") and upload label in private
// chats, the active members of groups and channels, each expiring 3 s after
// its last event; this user's own typing, upload and draft-preview events
// with the privacy rules that gate them; and the presence of users, applied
// to the contacts and to the participants of listed chats.

#include "models/user.h"
#include "state/activity/presence_interest.h"
#include "state/state_area.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <map>

namespace velmina {

class ActivityState final : public StateArea {
public:
    static constexpr Duration kExpiry = std::chrono::seconds(3);

    explicit ActivityState(AppState &state) : StateArea(state) {}

    // ---- incoming (the socket's typing and presence callbacks)
    // `activity` is false (stopped) or a map {"action", "username"?, "fileName"?}.
    void applyPeerTyping(const QString &chatId, const QString &userId, const Json &activity);
    void applyPeerTypingPreview(const QString &chatId, const QString &userId, const QString &content);
    void onUserStatus(const QString &userId, bool isOnline, const std::optional<DateTimeUs> &lastSeen);

    // ---- this user's own activity (the chat screen, the composer, threads)
    void emitChatActivity(const QString &chatId, bool active, const std::optional<QString> &action = std::nullopt);
    void emitTypingPreview(const QString &chatId, const QString &text);
    void emitUploadStart(const QString &chatId, const QString &action, const QString &fileName);
    void emitUploadDone(const QString &chatId);
    void emitThreadTypingStart(const QString &chatId, const QString &threadRootId);
    void emitThreadTypingStop(const QString &chatId, const QString &threadRootId);
    bool canShareTypingPreview(const QString &chatId) const;

    // ---- what the chat list, the header and the chat screen show
    std::optional<QString> typingText(const QString &chatId) const;
    std::optional<QString> thoughtsPreviewText(const QString &chatId) const;
    bool canShowPeerThoughts(const QString &chatId) const;
    std::optional<QString> uploadActivityText(const QString &chatId) const;
    bool canShowTyping(const QString &chatId) const;
    std::optional<QString> groupActivityText(const QString &chatId) const;

    static QString peerActivityLabel(const std::optional<QString> &action);
    static QString normalizeGroupAction(const QString &action);

    // ---- presence
    PresenceInterest &presenceInterest() { return m_presenceInterest; }
    // The open private chat's peer, as the contacts know it (the open chat's
    // refresh tick).
    void refreshPeerPresence();

    // The presence the socket last told of the user: whether online and the
    // last visit; none when it told nothing.
    std::optional<std::pair<bool, std::optional<DateTimeUs>>> presenceOf(const QString &userId) const
    {
        const auto it = m_presence.constFind(userId);
        if (it == m_presence.cend())
            return std::nullopt;
        return std::make_pair(it->isOnline, it->lastSeen);
    }
    // Presence goes with the account (sign-out, another account).
    void clearPresence() { m_presence.clear(); }
    void dispose();

private:
    struct Presence {
        bool isOnline = false;
        std::optional<DateTimeUs> lastSeen;
        bool operator==(const Presence &) const = default;
    };
    struct PeerEntries {
        std::optional<QString> label, thoughts, upload;
        bool operator==(const PeerEntries &) const = default;
    };

    void startGroupActivity(const QString &chatId, const QString &userId, const QString &name, const QString &action);
    void stopGroupActivity(const QString &chatId, const QString &userId);
    PeerEntries peerEntries(const QString &chatId) const;
    void setPeerEntries(const QString &chatId, const PeerEntries &entries);
    bool isOwnUser(const QString &userId) const;
    // The peer of a listed private chat; null when there is none.
    UserPtr peerOf(const QString &chatId) const;
    void emitActivityPair(const QString &chatId, bool active, const std::optional<QString> &action);
    void bump();

    QHash<QString, QString> m_typingLabels;
    QHash<QString, QString> m_peerThoughts;
    QHash<QString, QString> m_uploadLabels;
    std::map<QString, Timer> m_peerActivityTimers;
    struct MemberActivity {
        QString username;
        QString action;
        qint64 updatedAt = 0;
        qint64 order = 0; // entry order: equal times go to the later entry
    };
    QHash<QString, std::map<QString, MemberActivity>> m_groupActivity;
    std::map<QString, Timer> m_groupActivityTimers;
    qint64 m_memberOrder = 0;
    QHash<QString, Presence> m_presence;
    PresenceInterest m_presenceInterest;
};

} // namespace velmina
