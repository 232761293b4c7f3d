#pragma once

// A signed-in state over the test server, a list the test scrolls and lays
// out by hand, and the chat screen's state over both.

#include "state/chats/chats_test_support.h"

#include "state/media/media_state.h"
#include "state/messages/messages_state.h"
#include "storage/local_chat_options.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/message_list/chat_viewport.h"
#include "utils/chat_scroll_memory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <map>

namespace velmina::testing {

inline const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");

// Keeps a jump's answer when it comes.
inline QCoro::Task<> captureJump(QCoro::Task<bool> task, std::optional<bool> &result)
{
    result = co_await std::move(task);
}

class FakeViewport final : public ChatViewport {
public:
    bool positioned = true;
    double at = 0;
    double max = 5000;
    bool scrolling = false;
    std::vector<double> jumps;
    std::vector<double> animations;
    int anchorsCaptured = 0;
    // The rows the list holds, by key; a row not here is not in the list.
    std::map<QString, RowPlacement> placements;

    bool hasPosition() const override { return positioned; }
    double offset() const override { return at; }
    double maxOffset() const override { return max; }
    bool userScrolling() const override { return scrolling; }
    void jumpTo(double offset) override
    {
        jumps.push_back(offset);
        at = offset;
    }
    void animateTo(double offset, Duration) override
    {
        animations.push_back(offset);
        at = offset;
    }
    void afterNextLayout(std::function<void()> callback) override { m_pending.push_back(std::move(callback)); }
    void captureReadingAnchor() override { ++anchorsCaptured; }
    std::optional<RowPlacement> placementOf(const QString &key) const override
    {
        const auto found = placements.find(key);
        return found == placements.end() ? std::nullopt : std::optional<RowPlacement>(found->second);
    }
    void setScrollListener(std::function<void()> listener) override { m_listener = std::move(listener); }

    // One layout: the steps waiting for it run (not those they add).
    void layout()
    {
        auto due = std::exchange(m_pending, {});
        for (auto &step : due)
            step();
    }
    // The user scrolls to an offset.
    void scrollTo(double offset)
    {
        at = offset;
        if (m_listener)
            m_listener();
    }
    bool listening() const { return static_cast<bool>(m_listener); }
    std::size_t pending() const { return m_pending.size(); }

private:
    std::vector<std::function<void()>> m_pending;
    std::function<void()> m_listener;
};

class ChatScreenTest : public ChatsTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        runTask(chats().refreshChats());
    }
    // The page suites' start: a fresh server whose list was loaded by Anna
    // signed in with her socket up.
    void signInConnectedWithList()
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    void TearDown() override
    {
        screen.reset();
        // The test's storage work (outbox records, the warm cache, drafts)
        // ends while the state, its vault and its folders still exist:
        // workers finish, then the answers they posted are taken.
        drainStorage();
        state.reset();
        drainStorage();
    }
    static void drainStorage()
    {
        for (int round = 0; round < 4; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    ChatDetailScreenState &openScreen(ChatDetailScreenParams params)
    {
        screen = std::make_unique<ChatDetailScreenState>(
            std::move(params),
            ChatDetailScreenDeps{.state = *state,
                                 .history = {.viewport = viewport, .scrollMemory = memory},
                                 .refreshLocalFiles = [this](const QStringList &paths) { lookedUp << paths; },
                                 .options = &chatOptions,
                                 .attachments = {.openSecurityCheck = [this]() -> QCoro::Task<> {
                                     ++securityChecksOpened;
                                     co_return;
                                 }}});
        return *screen;
    }
    ChatDetailScreenState &openScreen(const QString &chatId = kServerChat)
    {
        return openScreen(ChatDetailScreenParams{.chatId = chatId, .title = QStringLiteral("Чат")});
    }
    // Attaches, lays out once (the opening step starts) and waits for the
    // first load to end.
    void openAndLoad(ChatDetailScreenState &s)
    {
        s.attach();
        viewport.layout();
        ASSERT_TRUE(processEventsUntil([&] { return !s.history().initialLoading(); }));
        ASSERT_TRUE(processEventsUntil([&] { return !state->messages().isHistoryFetching(s.chatId()); }));
    }
    // A chat made on the server (`/__test/chat`); its id.
    QString serverChat(const Json &chat)
    {
        return QString::fromStdString(control.post(QStringLiteral("/__test/chat"), chat)["chatId"].get<std::string>());
    }
    // Messages by Boris straight into the server's history; their ids.
    QStringList post(int count, const QString &chatId = kServerChat)
    {
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", chatId.toStdString()}, {"senderId", kBoris.toStdString()},
                                              {"count", count}});
        return readTextList(answer, {"ids"});
    }
    int historyRequests() { return requestsTo(QStringLiteral("GET /api/chats/:id/messages")); }

    // A message stored here at the fake clock's time plus `seconds`.
    MessagePtr storeAt(const QString &id, const QString &senderId, qint64 seconds, const QString &chatId = kServerChat)
    {
        Json map = messageMap(id, chatId, senderId, 0);
        map["createdAt"] =
            formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() + seconds * 1'000'000)).toStdString();
        MessagePtr m = message(map);
        chats().storeMessage(m);
        return m;
    }

    FakeViewport viewport;
    ChatScrollMemory memory{clock};
    QStringList lookedUp;
    LocalChatOptions chatOptions{preferences};
    int securityChecksOpened = 0;
    std::unique_ptr<ChatDetailScreenState> screen; // goes before the list and the state
};

} // namespace velmina::testing
