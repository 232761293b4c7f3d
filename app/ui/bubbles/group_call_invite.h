#pragma once

// Joining a group call from its invitation in the chat: the group is joined
// first when the user is not a member, then the group's call is asked for
// afresh and, when it is still the invited one and active, its screen opens.
// What it needs of the state and the call service comes in as hooks, so the
// call's refresh can be whichever service serves it.

#include "utils/json.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct GroupCallJoinHooks {
    // Whether the chat list holds the chat, and the chat's info loaded.
    std::function<bool(const QString &chatId)> chatKnown;
    std::function<QCoro::Task<bool>(QString chatId)> loadChatInfo;
    std::function<bool(const QString &chatId)> isMember;
    struct Joined {
        std::optional<QString> error;
        bool pendingApproval = false;
    };
    std::function<QCoro::Task<Joined>(QString chatId)> joinChat;
    // The group's call asked for again: an error text or none.
    std::function<QCoro::Task<std::optional<QString>>(QString chatId)> refreshChatCall;
    // The service's active call ({"id", "status"}), none without one.
    std::function<std::optional<Json>()> activeCall;
    std::function<QCoro::Task<>(QString chatId, QString callId)> openCallScreen;
    // A notice: a picture (or none), its title and text.
    std::function<QCoro::Task<>(QString picture, QString title, QString text)> notice;
    // The invitation is still on screen (checked after every wait).
    std::function<bool()> stillShown;
};

// An ended call's invitation offers no join.
bool offersGroupCallJoin(const QString &systemAction);

// The call is "groupCallId" of the invitation's meta; the group its
// "groupId", else the chat the invitation stands in.
QCoro::Task<> joinGroupCallFromInvite(Json systemMeta, QString bubbleChatId, GroupCallJoinHooks hooks);

} // namespace velmina
