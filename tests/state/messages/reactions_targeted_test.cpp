// The user's reaction against the test server (one per user; the present
// emoji again takes it off): taps folded into one worker per message, a
// refusal falling back to the server's state; and one message brought into
// the store, by paging back at most ten times or after a push the socket
// did not answer in time.

#include "state/chats/chats_test_support.h"

#include "state/messages/messages_state.h"
#include "state/session/session_state.h"

#include <QtCore/QUrlQuery>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;


// Messages start on the server alone and a toggle runs detached, so a test can look at the state
// between a tap and its answer. Whoever needs the end waits on the handle that tap() returns.
class MessageLoadTest : public ChatsTest {
protected:
    void SetUp() override
    {
        connectedOnSeededServer();
    }
    MessagesState &area() { return state->messages(); }
    // Puts messages by Boris on the server and not into the local store, so a test that needs them
    // stored has to sync the chat or page to them. The ids come back oldest first.
    QStringList post(int count)
    {
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", kServerChat.toStdString()}, {"senderId", kBoris.toStdString()},
                                              {"count", count}});
        return readTextList(answer, {"ids"});
    }
    // The emoji of each reaction request, in order.
    QStringList reactionRequests()
    {
        QUrlQuery query;
        // The route's text holds a space and slashes, so it travels as a fully encoded query value
        // and not as part of the path.
        query.addQueryItem(QStringLiteral("route"), QStringLiteral("POST /api/messages/:id/reactions"));
        const Json answer = control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
        QStringList emoji;
        for (const Json &request : answer["requests"])
            emoji << readText(request["body"], {"emoji"});
        return emoji;
    }
    // Two fields because an empty `result` is also what success looks like: `done` tells a
    // finished toggle from a running one. A refusal leaves its text in `result`.
    struct Toggle {
        bool done = false;
        std::optional<QString> result;
    };
    // The handle is shared with the detached coroutine, so a test may drop it, as some taps below
    // do, and the coroutine still has somewhere to write.
    std::shared_ptr<Toggle> tap(const QString &messageId, const QString &emoji)
    {
        auto toggle = std::make_shared<Toggle>();
        spawnDetached(runToggle(area().toggleReaction(messageId, emoji), toggle));
        return toggle;
    }
    // Static and with its parameters by value: the coroutine's frame owns the task and the handle
    // and needs neither the fixture nor the caller's locals after its first suspension.
    static QCoro::Task<> runToggle(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Toggle> into)
    {
        // The result is stored before `done` is set, so a waiter that sees `done` can read the
        // result.
        into->result = co_await std::move(task);
        into->done = true;
    }
    // Reads the stored message without the pending reaction laid over it, unlike ownReactionOf().
    // The message must be in the store, because the pointer is used unchecked.
    std::optional<QString> serverEmoji(const QString &messageId)
    {
        return MessagesState::reactionEmojiOf(messages().byId(messageId)->reactions, kAnna);
    }
};

TEST_F(MessageLoadTest, ASecondEmojiDuringTheFirstRequestIsSentAfterItWithOneResult)
{
    const QString id = post(1).front();
    runTask(area().syncChatMessages(kServerChat));
    const auto a = tap(id, QStringLiteral("👍"));
    const auto b = tap(id, QStringLiteral("🔥"));
    // No events have run since the taps, so this is the emoji wanted last, shown ahead of any
    // answer.
    EXPECT_EQ(area().ownReactionOf(id), QStringLiteral("🔥"));
    ASSERT_TRUE(processEventsUntil([&] { return a->done; }));
    EXPECT_TRUE(b->done) << "both taps share one completion";
    EXPECT_EQ(a->result, std::nullopt);
    // The second tap does not replace the first request: 👍 goes out and then 🔥, in tap order, and
    // the completion comes after the second.
    EXPECT_EQ(reactionRequests(), (QStringList{QStringLiteral("👍"), QStringLiteral("🔥")}));
    EXPECT_EQ(serverEmoji(id), QStringLiteral("🔥"));
    EXPECT_FALSE(area().hasPendingReaction(id));
}

TEST_F(MessageLoadTest, TheSameEmojiThreeTimesIsOneRequestAndTheOwnEmojiAgainTakesItOff)
{
    const QString id = post(1).front();
    runTask(area().syncChatMessages(kServerChat));
    const auto first = tap(id, QStringLiteral("👍"));
    // Three taps alternate on, off, on. The last wish equals what the first request already asks
    // for, so the worker has nothing more to send.
    tap(id, QStringLiteral("👍"));
    EXPECT_EQ(area().ownReactionOf(id), std::nullopt);
    tap(id, QStringLiteral("👍"));
    ASSERT_TRUE(processEventsUntil([&] { return first->done; }));
    EXPECT_EQ(first->result, std::nullopt);
    EXPECT_EQ(reactionRequests(), QStringList{QStringLiteral("👍")});
    EXPECT_EQ(area().ownReactionOf(id), QStringLiteral("👍"));

    // A tap on the own emoji sends it again, which the server takes off.
    const auto off = tap(id, QStringLiteral("👍"));
    ASSERT_TRUE(processEventsUntil([&] { return off->done; }));
    // Two in total: the one request of the three folded taps and the one that takes the emoji off.
    EXPECT_EQ(reactionRequests().size(), 2);
    // The stored message and the view with pending reactions have to agree once the worker is
    // through; one could be right while the other lagged.
    EXPECT_EQ(serverEmoji(id), std::nullopt);
    EXPECT_EQ(area().ownReactionOf(id), std::nullopt);
}

TEST_F(MessageLoadTest, ARefusalDropsThePendingReactionAndShowsTheServersState)
{
    const QString id = post(1).front();
    runTask(area().syncChatMessages(kServerChat));
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/messages/:id/reactions"}, {"status", 403},
                      {"body", Json{{"success", false}, {"error", "Реакции отключены"}}}});
    const auto refused = tap(id, QStringLiteral("👍"));
    // Until the refusal arrives the tap shows as if it had succeeded: the message has no reactions
    // of its own, so the pending view holds exactly one.
    EXPECT_EQ(area().ownReactionOf(id), QStringLiteral("👍"));
    EXPECT_EQ(area().withPendingReaction(messages().byId(id))->reactions->size(), 1u);
    ASSERT_TRUE(processEventsUntil([&] { return refused->done; }));
    EXPECT_EQ(refused->result, QStringLiteral("Реакции отключены"));
    EXPECT_FALSE(area().hasPendingReaction(id));
    EXPECT_EQ(area().ownReactionOf(id), std::nullopt);
    // Compares pointers: with nothing pending the stored object itself comes back, not an equal
    // copy, so a caller that compares objects sees no change.
    EXPECT_EQ(area().withPendingReaction(messages().byId(id)), messages().byId(id));
}

TEST_F(MessageLoadTest, ATapOnAMessageNotStoredGoesStraightToTheServerAndChangesNothingHere)
{
    const QString id = post(1).front(); // on the server, never loaded
    ASSERT_FALSE(messages().byId(id));
    // Taken before the tap, so that the equal values further down prove that neither the tap nor
    // the server's event touched the message list.
    const qint64 version = chats().messagesVersion();
    const auto tapped = tap(id, QStringLiteral("👍"));
    // There is no stored message to lay a reaction over, so none is recorded as pending, even
    // while the request is on its way.
    EXPECT_FALSE(area().hasPendingReaction(id));
    EXPECT_EQ(area().ownReactionOf(id), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return tapped->done; }));
    EXPECT_EQ(tapped->result, std::nullopt);
    EXPECT_EQ(reactionRequests(), QStringList{QStringLiteral("👍")});
    // The server's "reaction_update" has come and gone: still nothing here.
    barrier();
    EXPECT_FALSE(messages().byId(id));
    EXPECT_EQ(chats().messagesVersion(), version);

    // An id the server does not know either: its refusal, nothing else.
    const QString unknown = QStringLiteral("ffffffffffffffffffffffff");
    const auto refused = tap(unknown, QStringLiteral("🔥"));
    ASSERT_TRUE(processEventsUntil([&] { return refused->done; }));
    ASSERT_TRUE(refused->result.has_value());
    // The wording is the server's own, so the test asks just for some text.
    EXPECT_FALSE(refused->result->isEmpty());
    EXPECT_FALSE(area().hasPendingReaction(unknown));
    EXPECT_FALSE(messages().byId(unknown));
    EXPECT_EQ(chats().messagesVersion(), version);
}

TEST_F(MessageLoadTest, ReactionEventsReplaceTheStoredStateAndKeepVideoReactionsUnlessSent)
{
    const QString id = post(1).front();
    runTask(area().syncChatMessages(kServerChat));
    const Json boris{{"emoji", "😀"}, {"users", Json::array({userMap(kBoris)})}, {"count", 1}};
    const Json video = Json::array({Json{{"user", kBoris.toStdString()}}});
    ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("reaction_update"),
                             Json::array({Json{{"messageId", id.toStdString()}, {"reactions", Json::array({boris})},
                                               {"videoReactions", video}}})),
              1);
    // Waiting for the video reactions shows that the first event was applied; the second event
    // must find them there for the last check to mean anything.
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(id)->videoReactions.has_value(); }));
    // This event names the message by "_id" instead of "messageId" and carries neither list. The
    // absent "reactions" empties the stored ones, while the absent "videoReactions" leaves those
    // as they were.
    ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("message_reaction_update"),
                             Json::array({Json{{"_id", id.toStdString()}}})),
              1);
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(id)->reactions->empty(); }));
    EXPECT_EQ(messages().byId(id)->videoReactions, video);
}

TEST_F(MessageLoadTest, ThePendingViewIsWorkedOutOncePerMessageObject)
{
    const QString id = post(1).front();
    runTask(area().syncChatMessages(kServerChat));
    tap(id, QStringLiteral("👍"));
    const MessagePtr stored = messages().byId(id);
    const MessagePtr shown = area().withPendingReaction(stored);
    EXPECT_NE(shown, stored);
    // The same object as a moment ago: the view is kept for the stored object it was made from, so
    // repeated calls give views nothing new to draw.
    EXPECT_EQ(area().withPendingReaction(stored), shown);
    // copyWith makes a new object under the same id, so a view remembered by id alone would
    // wrongly show the old content here.
    const MessagePtr changed = stored->copyWith({.content = QStringLiteral("другое")});
    EXPECT_NE(area().withPendingReaction(changed), shown);
    // The tap's handle was dropped, so the end of the pending state is the sign that the worker is
    // through before the test ends.
    ASSERT_TRUE(processEventsUntil([&] { return !area().hasPendingReaction(id); }));
}

TEST_F(MessageLoadTest, AJumpPagesBackAtMostTenTimesThenLoadsThePageAroundTheTarget)
{
    const QStringList ids = post(1000);
    runTask(area().syncChatMessages(kServerChat));
    // Counted after the sync, so the newest page is not part of the difference below.
    const int before = requestsTo(QStringLiteral("GET /api/chats/:id/messages"));
    EXPECT_TRUE(runTask(area().ensureMessageLoaded(kServerChat, ids.front())));
    // With pages of 50, the sync and ten older pages hold 550 of the 1000 messages, and the oldest
    // is still out of reach. The eleventh request is the one for the page around it.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")) - before, 11);
    EXPECT_TRUE(messages().byId(ids.front()));

    // Already there: no request at all.
    const int loaded = requestsTo(QStringLiteral("GET /api/chats/:id/messages"));
    EXPECT_TRUE(runTask(area().ensureMessageLoaded(kServerChat, ids.front())));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")), loaded);
}

TEST_F(MessageLoadTest, ATargetDeletedOnTheServerIsReportedMissing)
{
    const QStringList ids = post(60);
    runTask(area().syncChatMessages(kServerChat));
    // The sync holds 50 of the 60 messages, and the next page brings the last 10. A page below 50
    // ends the paging, and the target is in neither.
    EXPECT_FALSE(runTask(area().ensureMessageLoaded(kServerChat, QStringLiteral("ffffffffffffffffffffffff"))));
    // The short history ended the paging early.
    EXPECT_FALSE(area().hasMoreHistory(kServerChat));
    EXPECT_TRUE(messages().byId(ids.front()));
}

TEST_F(MessageLoadTest, APushedMessageTheSocketDeliversInTimeCostsNoRequest)
{
    const QString id = post(1).front();
    const int before = requestsTo(QStringLiteral("GET /api/chats/:id/messages"));
    state->session().schedulePushedMessageSync(kServerChat, id);
    // Timers run on the test clock, so it stands at 500 ms, short of the 900 ms fallback, however
    // long the socket's delivery really takes.
    clock.advance(milliseconds(500));
    Json delivered = messageMap(id, kServerChat, kBoris, 1);
    ASSERT_EQ(control.emitTo(kAnna, QStringLiteral("receive_message"), Json::array({delivered})), 1);
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(id) != nullptr; }));
    // Takes the clock to 1500 ms, past the point where the fallback would have fetched, so an
    // unchanged request count means that the delivery called it off.
    clock.advance(milliseconds(1000));
    EXPECT_EQ(state->session().pendingPushedSyncs(), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")), before);

    // One the socket never brings is fetched after 900 ms.
    const QString missed = post(1).front();
    state->session().schedulePushedMessageSync(kServerChat, missed);
    // One millisecond short and then the last one pins the delay exactly: no request at 899 ms,
    // one at 900 ms.
    clock.advance(milliseconds(899));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")), before);
    clock.advance(milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return messages().byId(missed) != nullptr; }));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats/:id/messages")), before + 1);
}

} // namespace
} // namespace velmina::testing
