#pragma once

// Records every callback of a VelminaSocket as its name and its arguments
// (texts as JSON strings, absent values as null, times as ISO text).

#include "api/velmina_socket.h"
#include "support/test_support.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velmina::testing {

inline std::string str(const QString &text) { return text.toStdString(); }
inline Json opt(const std::optional<QString> &text) { return text ? Json(str(*text)) : Json(); }

// A parsed message as its id, chat id and content.
inline Json messageArgs(const Message &m) { return Json::array({str(m.id), str(m.chatId), opt(m.content)}); }

// Every callback, recorded as its name and its arguments.
struct CallLog {
    std::vector<std::pair<std::string, Json>> calls;

    VelminaSocketCallbacks callbacks()
    {
        auto add = [this](const char *name, Json args) { calls.emplace_back(name, std::move(args)); };
        VelminaSocketCallbacks cb;
        cb.onConnect = [add] { add("onConnect", Json::array()); };
        cb.onDisconnect = [add] { add("onDisconnect", Json::array()); };
        cb.onError = [add](const Json &e) { add("onError", Json::array({e})); };
        cb.onActionError = [add](const Json &m) { add("onActionError", Json::array({m})); };
        cb.onMessage = [add](const MessagePtr &m) { add("onMessage", messageArgs(*m)); };
        cb.onMessageEdited = [add](const MessagePtr &m) { add("onMessageEdited", messageArgs(*m)); };
        cb.onMessageDeleted = [add](const QString &id, const std::optional<QString> &chat) {
            add("onMessageDeleted", Json::array({str(id), opt(chat)}));
        };
        cb.onPinnedMessages = [add](const QString &chat, const Json &list) { add("onPinnedMessages", Json::array({str(chat), list})); };
        cb.onUserStatus = [add](const QString &user, bool online, const std::optional<DateTimeUs> &seen) {
            add("onUserStatus", Json::array({str(user), online, seen ? Json(str(formatIsoDateTime(*seen))) : Json()}));
        };
        cb.onTyping = [add](const QString &chat, const QString &user, const Json &activity) {
            add("onTyping", Json::array({str(chat), str(user), activity}));
        };
        cb.onTypingPreview = [add](const QString &chat, const QString &user, const QString &content) {
            add("onTypingPreview", Json::array({str(chat), str(user), str(content)}));
        };
        cb.onStoryUpdate = [add](const Story &story) {
            add("onStoryUpdate", Json::array({str(story.id), str(story.userId), str(story.type)}));
        };
        cb.onOfficialStoryUpdate = [add] { add("onOfficialStoryUpdate", Json::array()); };
        cb.onReactionUpdate = [add](const QString &id, const Json &reactions, const std::optional<Json> &video) {
            add("onReactionUpdate", Json::array({str(id), reactions, video ? Json::array({*video}) : Json("absent")}));
        };
        cb.onMessagesRead = [add](const QString &chat, const QString &user, const std::optional<Json> &views,
                                  const std::optional<Json> &viewer, const std::optional<QString> &through) {
            add("onMessagesRead", Json::array({str(chat), str(user), views.value_or(Json()), viewer.value_or(Json()), opt(through)}));
        };
        cb.onThreadEvent = [add](const Json &event) { add("onThreadEvent", Json::array({event})); };
        cb.onChatBlockUpdate = [add](const QString &chat, const QString &by, bool blocked) {
            add("onChatBlockUpdate", Json::array({str(chat), str(by), blocked}));
        };
        cb.onChatDeletedEveryone = [add](const QString &chat) { add("onChatDeletedEveryone", Json::array({str(chat)})); };
        cb.onChatCleared = [add](const QString &chat, const std::optional<QString> &at) {
            add("onChatCleared", Json::array({str(chat), opt(at)}));
        };
        cb.onChatUpdated = [add](const Json &chat) { add("onChatUpdated", Json::array({chat})); };
        return cb;
    }

    int count(const std::string &name) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto &c) { return c.first == name; }));
    }
    Json last(const std::string &name) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == name)
                return it->second;
        return nullptr;
    }
    bool waitFor(const std::string &name, int times = 1) const
    {
        return processEventsUntil([&] { return count(name) >= times; });
    }
};

} // namespace velmina::testing
