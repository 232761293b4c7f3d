// What one person does to a message reaches the other person's running
// client over its socket: a reaction, and a deletion for everyone.

#include "state/chat_actions/chat_actions_test_support.h"
#include "state/session/second_device.h"

#include "state/messages/messages_state.h"
#include "state/sending/sending_state.h"
#include "storage/indexed_message_store.h"

namespace velmina::testing {
namespace {

using SecondClient = SecondDevice;

// Two full clients run in one test: Anna's from the base fixture and Boris's as a second device on
// the same clock. connectBoth() must come first, since what Anna does reaches Boris over his
// socket. sharedMessage() then gives both stores the same message, so a change can be looked up by
// one id on either side. The tests act only through Anna's state and read only Boris's store.
class SecondClientTest : public ChatActionsTest {
protected:
    void connectBoth(SecondClient &boris)
    {
        signInConnected(kAnna);
        runTask(chats().refreshChats());
        const Tokens t = tokensFor(kBoris);
        runTask(boris.state->session().activateAccount(User::make({.id = kBoris}), t.access, t.refresh));
        // Connecting runs on its own, and the flag is what tells that it is done, so the test
        // waits for that and not for the task.
        spawnDetached(boris.state->session().ensureSocketConnected());
        ASSERT_TRUE(processEventsUntil([&] { return boris.state->session().socketConnectedFlag(); }));
        clock.advance(std::chrono::milliseconds(100));
        // Boris's client needs its own chat list; loading Anna's does nothing for it.
        runTask(boris.state->chats().refreshChats());
    }
    // A message of Anna's the server holds, in both clients' stores.
    QString sharedMessage(SecondClient &boris)
    {
        const ResultMap sent = runTask(state->api().postMessage(kChatAnnaBoris, QStringLiteral("привет"), {}));
        const MessagePtr stored = message(sent["message"]);
        chats().storeMessage(stored);
        // Boris gets the message by loading the history, not by an event, so the setup does not
        // lean on the delivery these tests are about.
        runTask(boris.state->messages().loadChatHistory(kChatAnnaBoris));
        // This function returns an id, so a fatal ASSERT cannot be used here.
        EXPECT_TRUE(processEventsUntil([&] { return boris.state->messageStore().byId(stored->id) != nullptr; }));
        return stored->id;
    }
};

TEST_F(SecondClientTest, AReactionReachesTheOtherClient)
{
    SecondClient boris(clock);
    connectBoth(boris);
    const QString id = sharedMessage(boris);
    EXPECT_EQ(runTask(state->messages().toggleReaction(id, QStringLiteral("🔥"))), std::nullopt);
    // True only when the entry with this emoji names Anna among its users. A missing message, or
    // one without a list of reactions, counts as not seen.
    const auto borisSees = [&](const QString &emoji) {
        const MessagePtr there = boris.state->messageStore().byId(id);
        if (!there || !there->reactions || !there->reactions->is_array())
            return false;
        for (const Json &entry : *there->reactions)
            if (readText(entry, {"emoji"}) == emoji)
                for (const Json &user : entry.value("users", Json::array()))
                    if (idToString(user) == kAnna)
                        return true;
        return false;
    };
    // The reaction must be seen first: otherwise the wait for its absence below would pass without
    // anything having arrived.
    ASSERT_TRUE(processEventsUntil([&] { return borisSees(QStringLiteral("🔥")); }));
    // Taken back, it is gone there too.
    EXPECT_EQ(runTask(state->messages().toggleReaction(id, QStringLiteral("🔥"))), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !borisSees(QStringLiteral("🔥")); }));
}

TEST_F(SecondClientTest, ADeletionForEveryoneReachesTheOtherClient)
{
    SecondClient boris(clock);
    connectBoth(boris);
    const QString id = sharedMessage(boris);
    // A second message that is not deleted, to show that only the chosen one goes.
    const QString kept = sharedMessage(boris);
    EXPECT_EQ(runTask(state->sending().cancelSend(id, kChatAnnaBoris, true)), std::nullopt);
    // A message counts as gone either when it has left the store or when it is still there but
    // marked as deleted for everyone.
    const auto borisHas = [&](const QString &messageId) {
        const MessagePtr there = boris.state->messageStore().byId(messageId);
        return there && !there->deletedForEveryone;
    };
    ASSERT_TRUE(processEventsUntil([&] { return !borisHas(id); }));
    // Looked at after the deletion has reached Boris, when a deletion that took too much would
    // show.
    EXPECT_TRUE(borisHas(kept));
}

} // namespace
} // namespace velmina::testing
