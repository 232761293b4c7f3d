// One disposable media object made once however many ask, released when it
// arrives after its holder was disposed, and made anew after a failure.

#include "services/async_media_preparation.h"
#include "support/test_support.h"
#include "utils/completion.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The id is the player's place in the order of creation, so the tests can tell from a released id
// which object was let go.
struct Player {
    int id = 0;
};

// The callbacks it returns capture this, so a factory must outlive the holder and every load still
// running with them.
struct PlayerFactory {
    int created = 0;
    std::vector<int> released;
    std::vector<std::shared_ptr<Completion<bool>>> initialising; // false: the init fails
    std::function<std::shared_ptr<Player>()> create()
    {
        return [this] { return std::make_shared<Player>(Player{++created}); };
    }
    std::function<QCoro::Task<>(std::shared_ptr<Player>)> prepare()
    {
        // The capture is used before the first suspension. After it the coroutine needs just its
        // own locals, because a lambda's captures live in the closure and not in the coroutine
        // frame.
        return [this](std::shared_ptr<Player>) -> QCoro::Task<> {
            auto done = std::make_shared<Completion<bool>>();
            initialising.push_back(done);
            auto waiting = done->wait();
            if (!co_await std::move(waiting))
                throw std::runtime_error("the player could not open the clip");
        };
    }
    AsyncMediaPreparation<Player>::Release release()
    {
        return [this](std::shared_ptr<Player> player) -> QCoro::Task<> {
            released.push_back(player->id);
            co_return;
        };
    }
};

// Copies share the same two slots through the pointers, so what the background coroutine stores
// shows up in the copy the test holds. The outer optional separates a load that has not ended from
// one that ended with a null player.
struct Loaded {
    std::shared_ptr<std::optional<std::shared_ptr<Player>>> player =
        std::make_shared<std::optional<std::shared_ptr<Player>>>();
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    bool done() const { return player->has_value() || *error; }
};

Loaded startLoad(AsyncMediaPreparation<Player> &holder, PlayerFactory &factory)
{
    Loaded into;
    // The lambda captures nothing and takes the task and the slots as parameters, which are kept
    // in the coroutine frame and so survive the return of startLoad.
    [](QCoro::Task<std::shared_ptr<Player>> task, Loaded into) -> QCoro::Task<> {
        try {
            into.player->emplace(co_await std::move(task));
        } catch (...) {
            *into.error = std::current_exception();
        }
    }(holder.load(factory.create(), factory.prepare()), into);
    return into;
}

TEST(AsyncMediaPreparation, TwoLoadsShareOneObjectAndAFailureLetsTheNextTryAgain)
{
    PlayerFactory factory;
    AsyncMediaPreparation<Player> holder(factory.release());
    Loaded first = startLoad(holder, factory);
    Loaded second = startLoad(holder, factory);
    // One preparation for two loads shows that the second joined the first. It has to be an
    // ASSERT, as the next line indexes the vector.
    ASSERT_EQ(factory.initialising.size(), 1u);
    factory.initialising[0]->complete(false);
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }));
    EXPECT_TRUE(*first.error && *second.error);
    EXPECT_EQ(factory.released, std::vector<int>{1}); // the half-made one

    Loaded third = startLoad(holder, factory);
    Loaded fourth = startLoad(holder, factory);
    ASSERT_EQ(factory.initialising.size(), 2u);
    factory.initialising[1]->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return third.done() && fourth.done(); }));
    // Comparing addresses proves that it is one shared object; two players with equal ids would
    // not pass.
    EXPECT_EQ((*third.player)->get(), (*fourth.player)->get());
    EXPECT_EQ((*third.player)->get()->id, 2);
    EXPECT_EQ(factory.created, 2);
    runTask(holder.dispose());
    EXPECT_EQ(factory.released, (std::vector<int>{1, 2}));
    // After disposal a load answers null and does not run the factory, so the count stays at 2.
    EXPECT_EQ(runTask(holder.load(factory.create(), factory.prepare())), nullptr);
    EXPECT_EQ(factory.created, 2);
}

// Once prepared, the object is handed to every later caller and stays held:
// handing it out must not empty the holder, or the next caller would make a
// second player and disposal would release only that one.
TEST(AsyncMediaPreparation, LaterLoadsGetThePreparedObjectAndTheHolderKeepsIt)
{
    PlayerFactory factory;
    AsyncMediaPreparation<Player> holder(factory.release());
    Loaded first = startLoad(holder, factory);
    ASSERT_EQ(factory.initialising.size(), 1u);
    factory.initialising[0]->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return first.done(); }));
    for (int i = 0; i < 3; ++i) {
        const std::shared_ptr<Player> again = runTask(holder.load(factory.create(), factory.prepare()));
        // The load before the loop was the first, hence i + 2 in the message.
        EXPECT_EQ(again.get(), (*first.player)->get()) << "load " << i + 2;
        EXPECT_EQ(holder.value().get(), (*first.player)->get()) << "load " << i + 2;
    }
    EXPECT_EQ(factory.created, 1);
    runTask(holder.dispose());
    EXPECT_EQ(factory.released, std::vector<int>{1});
}

// Disposal comes while the preparation is suspended, and then the holder is destroyed too. The
// pending load must therefore finish without touching the holder, yet still release player 1 and
// answer its caller with null instead of an error. The factory is declared outside the block
// because that release writes to it.
TEST(AsyncMediaPreparation, AnObjectPreparedAfterDisposalIsReleasedAndNeverHandedOut)
{
    PlayerFactory factory;
    Loaded late;
    {
        AsyncMediaPreparation<Player> holder(factory.release());
        late = startLoad(holder, factory);
        runTask(holder.dispose());
        EXPECT_TRUE(factory.released.empty()); // nothing was held yet
    } // the holder itself goes too
    factory.initialising[0]->complete(true);
    ASSERT_TRUE(processEventsUntil([&] { return late.done(); }));
    EXPECT_EQ(late.player->value(), nullptr);
    EXPECT_EQ(factory.released, std::vector<int>{1});
}

} // namespace
} // namespace velmina::testing
