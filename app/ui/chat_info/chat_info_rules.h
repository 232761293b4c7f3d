#pragma once

// The rules behind the information page's actions, worked out without a
// window: which quick actions a chat has, which entries its actions menu
// offers for the user's role, the mute durations, the statistics card's
// figures and bars, and the block picker's candidates and search.

#include "models/chat.h"
#include "ui/widgets/velmina_action_menu.h"
#include "utils/json.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>
#include <vector>

namespace velmina {

// ---- quick actions

enum class ChatQuickAction { call, video, broadcast, media, backToChat, notifications };

// The row for a chat type: a private chat calls with voice and video, a
// channel goes on the air, a group calls; every chat has its media, and the
// last button leads back to the chat (the notes, or a chat the list lacks)
// or switches its notifications.
std::vector<ChatQuickAction> quickActionsFor(const QString &type, bool backToChat);

struct MuteChoice {
    int minutes = 0; // 0: until unmuted
    QString label;   // translated
};
// The rows of the mute sheet, in order.
std::vector<MuteChoice> muteChoices();

// ---- roles

// A group or channel whose owner (a map with "_id" or a bare id) is `me`.
bool isChatOwnerMap(const Json &chat, const QString &me);
// A group or channel that `me` owns or administers; owners and admins count
// whether the server sends them as maps or as bare ids.
bool isChatAdminMap(const Json &chat, const QString &me);
// "Покинуть канал" for a channel, else "Выйти из группы".
QString leaveChatLabel(const QString &type);

// ---- the actions menu

struct ChatActionFacts {
    QString type;            // the loaded chat's, empty before a load
    bool localNotes = false; // the notes chat of this device
    QString peerId;          // private chats: the peer, empty when unknown
    bool peerIsBot = false;
    bool isContact = false;
    bool isBlocked = false;
    bool isAdmin = false;
    bool isOwner = false;
    bool isMember = false;
    // The auto-delete entry's line when the chat has one.
    std::optional<QString> autoDeleteSubtitle{};
};

struct ChatActionColors {
    QColor accent, danger, success, error;
};

// The entries in their order. A private chat without a known peer offers
// neither the contact, the gift nor the block entry: they would act on no one.
QList<VelminaActionSheetItem> chatActionMenuItems(const ChatActionFacts &facts, const ChatActionColors &colors);

// ---- statistics

// A day's "count" as a whole number (digits in text count too); 0 otherwise.
qint64 statsDayCount(const Json &day);
// The seven days' sum as text: "—" when the value is not a list, else the
// sum over its maps (0 for none).
QString statsDaySum(const Json *days);
// A figure of the answer as text; "—" when absent.
QString statsFigureText(const Json &stats, const char *key);

struct StatsDayBar {
    QString label;
    qint64 count = 0;
    double fill = 0; // count / the largest count (at least 1), within 0..1
};
// One bar per day map, in the list's order.
std::vector<StatsDayBar> statsDayBars(const Json *days);

// ---- blocked users and the block picker

// The name a blocked user is listed under: "Пользователь" when blank.
QString blockedUserName(const User &user);

struct BlockCandidate {
    QString id;
    QString name;
    std::optional<QString> avatarUrl{};
    std::optional<qint64> numericId{};
    std::optional<QString> handle{};
    bool isBot = false;
};

// The search text as the picker compares it: trimmed, lower case, one
// leading "@" or "#" dropped.
QString blockPickerQuery(const QString &text);
// An empty query matches all; else the name, the handle or the numeric id
// in decimal holding it.
bool blockCandidateMatches(const BlockCandidate &candidate, const QString &query);
// The people and bots of the private, bot and assistant chats (not the notes
// chat), without the user and those already blocked, one entry per id (the
// last chat's wins), sorted by lower-case name code by code.
std::vector<BlockCandidate> blockCandidates(const std::vector<ChatPtr> &chats, const QString &me,
                                            const QSet<QString> &blocked);
// The line under a candidate's name: "Бот", the handle with "@", "ID: " and
// the number, or "Собеседник".
QString blockCandidateLine(const BlockCandidate &candidate);

} // namespace velmina
