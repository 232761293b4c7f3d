#pragma once

// A signed-in state over the test server (its store afresh) and the helpers
// the chat action tests share: an action that runs beside the test while it
// moves the clock, and the requests and chats the server saw.

#include "state/chats/chats_test_support.h"

#include "api/velmina_api.h"
#include "state/chat_actions/chat_actions.h"

#include <QtCore/QUrlQuery>

namespace velmina::testing {

inline const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");
inline const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");
inline const QString kChatAnnaBoris = QStringLiteral("6650a1f0c0ffee00000000c1");
inline const QString kChatTeam = QStringLiteral("6650a1f0c0ffee00000000c3");

// A task's result once it has ended, or that it ended stale (its answer
// came after the account changed); started with `running(...)`.
template <typename T>
struct Running {
    bool done = false;
    bool stale = false;
    std::optional<T> result;
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Running<T>> into)
{
    try {
        into->result = co_await std::move(task);
    } catch (const StaleAnswer &) {
        into->stale = true;
    }
    into->done = true;
}

template <typename T>
std::shared_ptr<Running<T>> running(QCoro::Task<T> task)
{
    auto into = std::make_shared<Running<T>>();
    spawnDetached(collect(std::move(task), into));
    return into;
}

class ChatActionsTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }
    void signedInAs(const QString &userId = kAnna)
    {
        signIn(userId, tokensFor(userId));
        runTask(chats().refreshChats());
    }
    ChatActions &actions() { return state->chatActions(); }

    Json requests(const QString &route)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("route"), route);
        return control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded))["requests"];
    }
    void restFault(const Json &fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    void socketFault(const Json &fault) { control.post(QStringLiteral("/__test/socket/fault"), fault); }
    // A chat of the server's store made for the test; its id.
    QString serverChat(const Json &chat) { return QString::fromStdString(control.post(QStringLiteral("/__test/chat"), chat)["chatId"].get<std::string>()); }
    // The user's chats as the server lists them now.
    Json serverChats() { return runTask(state->api().getChats())["chats"]; }
    void waitForRequests(const QString &route, int count)
    {
        ASSERT_TRUE(processEventsUntil([&] { return static_cast<int>(requests(route).size()) >= count; }));
    }
    template <typename T>
    void finish(const std::shared_ptr<Running<T>> &task)
    {
        ASSERT_TRUE(processEventsUntil([&] { return task->done; }));
    }
    // Moves the clock a little at a time until the task ends: a wait that
    // starts only once an answer has reached the client (the server logs
    // the request before that) is then passed whenever it starts.
    template <typename T>
    void finishMovingClock(const std::shared_ptr<Running<T>> &task)
    {
        ASSERT_TRUE(processEventsUntil([&] {
            if (!task->done)
                clock.advance(std::chrono::milliseconds(5));
            return task->done;
        }));
    }
};

} // namespace velmina::testing
