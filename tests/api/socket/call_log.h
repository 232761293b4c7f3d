/*
 * Turns what a socket reports into one ordered list of names and JSON arguments that a test can
 * count, search and wait on. callbacks() covers the connection signals, and
 * bindApplicationEvents() puts a reader between each application event and the list, so a payload
 * its reader turns down leaves no entry; one event is recorded without a reader. Both sets of
 * handlers keep the log's address, so the log must outlive them and must not be moved or copied in
 * the meantime. A test binds the events, lets waitFor() run the event loop, then checks the
 * arguments with last().
 */
#pragma once

// Records every callback of a VelminaSocket and every application event
// read by the socket's readers, as its name and its arguments (texts as
// JSON strings, absent values as null, times as ISO text).

#include "api/velmina_socket.h"
#include "api/velmina_socket_events.h"
#include "support/test_support.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velmina::testing {

inline std::string str(const QString &text) { return text.toStdString(); }
// An absent text becomes null and an empty one stays "", so the two can be told apart in an
// expected list.
inline Json opt(const std::optional<QString> &text) { return text ? Json(str(*text)) : Json(); }

// A parsed message as its id, chat id and content.
inline Json messageArgs(const Message &m) { return Json::array({str(m.id), str(m.chatId), opt(m.content)}); }

// Every callback and read event, recorded as its name and its arguments.
struct CallLog {
    // In order of arrival. Nothing in this struct clears it, so counts run over the log's whole
    // life.
    std::vector<std::pair<std::string, Json>> calls;

    void add(const char *name, Json args) { calls.emplace_back(name, std::move(args)); }

    VelminaSocketCallbacks callbacks()
    {
        VelminaSocketCallbacks cb;
        cb.onConnect = [this] { add("onConnect", Json::array()); };
        cb.onDisconnect = [this] { add("onDisconnect", Json::array()); };
        // The error is wrapped in a list of its own, so it stays a single argument even when it is
        // itself an array.
        cb.onError = [this](const Json &e) { add("onError", Json::array({e})); };
        cb.onForceLogout = [this] { add("onForceLogout", Json::array()); };
        return cb;
    }

    // Binds the application events on the socket as the state's table does,
    // each read by its reader; call it after every connect().
    void bindApplicationEvents(VelminaSocket &socket, const Clock &clock)
    {
        using namespace socket_events;
        // `socket` is held by reference only while binding; the handler stored on the socket is
        // moved in and does not depend on this lambda.
        const auto bind = [&socket](const char *event, SocketHandlerFn fn) {
            socket.on(QString::fromLatin1(event), makeSocketHandler(std::move(fn)));
        };
        for (const char *event : {"receive_message", "message"}) {
            // `event` is copied and points at a literal, so it stays valid after the loop. `clock`
            // is kept by reference and must live as long as the binding. Both events are recorded
            // as "onMessage", so the log does not show which one arrived.
            bind(event, [this, &clock, event](const Json &p) {
                if (const MessagePtr m = incomingMessage(p, clock, event))
                    add("onMessage", messageArgs(*m));
            });
        }
        bind("message_edited", [this, &clock](const Json &p) {
            if (const MessagePtr m = editedMessage(p, clock))
                add("onMessageEdited", messageArgs(*m));
        });
        for (const char *event : {"message_deleted", "message_deleted_for_me"}) {
            bind(event, [this](const Json &p) {
                if (const auto d = deletedMessage(p))
                    add("onMessageDeleted", Json::array({str(d->messageId), opt(d->chatId)}));
            });
        }
        bind("chat_pinned_update", [this](const Json &p) {
            if (const auto pinned = pinnedMessages(p))
                add("onPinnedMessages", Json::array({str(pinned->chatId), pinned->entries}));
        });
        bind("chat_updated", [this](const Json &p) {
            if (const auto chat = updatedChat(p))
                add("onChatUpdated", Json::array({*chat}));
        });
        // Three events share one recorded name and differ by the kind given to the reader. `kind =
        // kind` makes a copy, because a structured binding cannot be captured by name in C++17.
        for (const auto &[event, kind] : {std::pair{"user_status_change", Presence::StatusChange},
                                          std::pair{"user_online", Presence::Online},
                                          std::pair{"user_offline", Presence::Offline}}) {
            bind(event, [this, &clock, kind = kind](const Json &p) {
                if (const auto s = userStatus(p, kind, clock))
                    add("onUserStatus", Json::array({str(s->userId), s->online,
                                                     s->lastSeen ? Json(str(formatIsoDateTime(*s->lastSeen))) : Json()}));
            });
        }
        bind("action_error", [this](const Json &p) {
            if (const auto m = actionError(p))
                add("onActionError", Json::array({*m}));
        });
        // Typing and upload events meet in one recorded name. "user_stopped_typing" and
        // "peer_upload_done" are both read as Stopped, so the end of either looks alike to the
        // reader.
        for (const auto &[event, kind] : {std::pair{"user_typing", Activity::Typing},
                                          std::pair{"user_stopped_typing", Activity::Stopped},
                                          std::pair{"peer_uploading", Activity::Uploading},
                                          std::pair{"peer_upload_done", Activity::Stopped},
                                          std::pair{"chat:activity", Activity::ChatActivity}}) {
            bind(event, [this, kind = kind](const Json &p) {
                if (const auto a = peerActivity(p, kind))
                    add("onTyping", Json::array({str(a->chatId), str(a->userId), a->activity}));
            });
        }
        bind("chat_deleted_everyone", [this](const Json &p) {
            if (const auto chatId = deletedForEveryone(p))
                add("onChatDeletedEveryone", Json::array({str(*chatId)}));
        });
        for (const char *event : {"user_typing_preview", "chat:thoughts:update"}) {
            bind(event, [this](const Json &p) {
                if (const auto t = typingPreview(p))
                    add("onTypingPreview", Json::array({str(t->chatId), str(t->userId), str(t->content)}));
            });
        }
        bind("chat_block_update", [this](const Json &p) {
            if (const auto b = chatBlock(p))
                add("onChatBlockUpdate", Json::array({str(b->chatId), str(b->blockedBy), b->blocked}));
        });
        // The payload is ignored, so an entry is added whatever it holds.
        bind("official_story_update", [this](const Json &) { add("onOfficialStoryUpdate", Json::array()); });
        bind("story_update", [this, &clock](const Json &p) {
            if (const auto s = story(p, clock))
                add("onStoryUpdate", Json::array({str(s->id), str(s->userId), str(s->type)}));
        });
        // A value that is present is wrapped in a list and a missing one is written as "absent". A
        // present null thus appears as [null] and is not mistaken for a missing value.
        for (const char *event : {"reaction_update", "message_reaction_update"}) {
            bind(event, [this](const Json &p) {
                if (const auto r = reactionUpdate(p))
                    add("onReactionUpdate", Json::array({str(r->messageId), r->reactions,
                                                         r->videoReactions ? Json::array({*r->videoReactions}) : Json("absent")}));
            });
        }
        // Here a missing views map or viewer is written as null, so the log does not tell it from
        // one that was sent as null.
        bind("messages_read_update", [this](const Json &p) {
            if (const auto r = messagesRead(p))
                add("onMessagesRead", Json::array({str(r->chatId), str(r->userId), r->viewsMap.value_or(Json()),
                                                   r->viewer.value_or(Json()), opt(r->readThroughMessageId)}));
        });
        for (const ThreadEventName &thread : kThreadEvents) {
            // `type` is copied into the handler, which runs long after the loop variable is gone.
            bind(thread.event, [this, type = thread.type](const Json &p) {
                if (const auto e = threadEvent(p, type))
                    add("onThreadEvent", Json::array({*e}));
            });
        }
        bind("chat_cleared", [this](const Json &p) {
            if (const auto c = chatCleared(p))
                add("onChatCleared", Json::array({str(c->chatId), opt(c->clearedAt)}));
        });
    }

    // Matches the recorded name, not the socket event: "onMessage" counts, "receive_message" finds
    // nothing.
    int count(const std::string &name) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto &c) { return c.first == name; }));
    }
    // Searches from the newest entry back. Null means the name was never recorded, while a
    // callback without arguments gives an empty list.
    Json last(const std::string &name) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == name)
                return it->second;
        return nullptr;
    }
    // Counts entries already in the log, so it can be satisfied at once. To wait for one more
    // after two have arrived, ask for 3. The result must be checked, since the wait may end
    // without the entry.
    bool waitFor(const std::string &name, int times = 1) const
    {
        return processEventsUntil([&] { return count(name) >= times; });
    }
};

} // namespace velmina::testing
