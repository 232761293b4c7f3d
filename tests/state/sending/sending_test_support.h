#pragma once

// A signed-in state over the test server with its chats loaded, and the
// helpers the send tests share: a send that runs beside the test, the
// server's copy of the chat, the account's outbox on disk.

#include "state/chats/chats_test_support.h"

#include "api/velmina_api.h"
#include "state/sending/sending_state.h"
#include "storage/message_outbox_store.h"

namespace velmina::testing {

// Anna's waiting text in the seeded chat as the outbox stores it, made the
// given seconds after the chats' epoch.
inline Json outboxRecord(const QString &tempId, const char *content, qint64 seconds)
{
    return Json{{"chatId", kServerChat.toStdString()}, {"content", content},
                {"tempId", tempId.toStdString()},     {"accountId", kAnna.toStdString()},
                {"createdAt", at(seconds)}};
}

class SendingTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }
    void connectedAs(const QString &userId)
    {
        signInConnected(userId);
        runTask(chats().refreshChats());
    }
    SendingState &sending() { return state->sending(); }

    // A send running beside the test; `done` once it returned.
    struct Running {
        bool done = false;
        std::optional<QString> result;
    };
    std::shared_ptr<Running> start(const QString &text, const QString &chatId = kServerChat)
    {
        auto running = std::make_shared<Running>();
        spawnDetached(runSend(sending().sendMessage(chatId, text, {}), running));
        return running;
    }
    static QCoro::Task<> runSend(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Running> into)
    {
        into->result = co_await std::move(task);
        into->done = true;
    }
    void finish(const std::shared_ptr<Running> &running)
    {
        ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    }
    std::optional<QString> send(const QString &text, const QString &chatId = kServerChat)
    {
        const auto running = start(text, chatId);
        finish(running);
        return running->result;
    }

    Json serverMessages(const QString &chatId = kServerChat)
    {
        return runTask(state->api().getChatMessages(chatId))["messages"];
    }
    std::vector<Json> outbox(const QString &userId = kAnna) { return runTask(state->outboxStore().load(userId)); }
    QStringList storedIds(const QString &chatId = kServerChat)
    {
        QStringList ids;
        for (const MessagePtr &m : messages())
            if (m->chatId == chatId)
                ids << m->id;
        return ids;
    }
    void socketFault(const Json &fault) { control.post(QStringLiteral("/__test/socket/fault"), fault); }
    void restFault(const Json &fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    void waitForSocketSends(int count)
    {
        ASSERT_TRUE(processEventsUntil([&] { return eventsReceived("send_message") >= count; }));
    }
};

} // namespace velmina::testing
