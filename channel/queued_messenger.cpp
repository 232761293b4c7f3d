#include "channel/queued_messenger.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace velmina::channel {

namespace {

enum Side { HostSide = 0, AppSide = 1 };

struct Delivery {
    bool isReply = false;
    Side target = HostSide;           // message only: whose handler receives it
    std::string channel;              // message only
    std::vector<std::uint8_t> bytes;
    BinaryReply callback;             // message: the sender's onReply; reply: what to call
};

} // namespace

struct QueuedMessenger::State {
    mutable std::mutex mutex;
    std::deque<Delivery> queue;
    std::map<std::string, std::shared_ptr<BinaryMessageHandler>, std::less<>> handlers[2];
    std::shared_ptr<std::function<void()>> wakeUp;
    bool pumping = false;

    void post(Delivery delivery)
    {
        std::shared_ptr<std::function<void()>> wake;
        {
            std::lock_guard lock(mutex);
            if (queue.empty())
                wake = wakeUp;
            queue.push_back(std::move(delivery));
        }
        if (wake && *wake)
            (*wake)();
    }
};

// Shared by every copy of the reply function handed to a handler: lets the
// first call through, and answers "not implemented" when the last copy dies
// unanswered.
class QueuedMessenger::ReplyOnce {
public:
    ReplyOnce(std::weak_ptr<State> state, BinaryReply onReply)
        : state_(std::move(state)), onReply_(std::move(onReply))
    {
    }
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;
    ~ReplyOnce() { answer({}); }

    void answer(std::vector<std::uint8_t> bytes)
    {
        if (answered_.exchange(true) || !onReply_)
            return;
        if (auto state = state_.lock()) {
            Delivery reply;
            reply.isReply = true;
            reply.bytes = std::move(bytes);
            reply.callback = std::move(onReply_);
            state->post(std::move(reply));
            return;
        }
        // The messenger is gone: the sender's callback goes now, unanswered,
        // which tells the sender's channel that no reply will come.
        onReply_ = nullptr;
    }

private:
    std::weak_ptr<State> state_;
    BinaryReply onReply_;
    std::atomic<bool> answered_{false};
};

class QueuedMessenger::Endpoint : public BinaryMessenger {
public:
    Endpoint(std::shared_ptr<State> state, Side side) : state_(std::move(state)), side_(side) {}

    void send(std::string channel, std::vector<std::uint8_t> message, BinaryReply onReply) override
    {
        Delivery delivery;
        delivery.target = side_ == HostSide ? AppSide : HostSide;
        delivery.channel = std::move(channel);
        delivery.bytes = std::move(message);
        delivery.callback = std::move(onReply);
        state_->post(std::move(delivery));
    }

    void setHandler(std::string channel, BinaryMessageHandler handler) override
    {
        std::shared_ptr<BinaryMessageHandler> previous; // destroyed after unlocking
        std::lock_guard lock(state_->mutex);
        auto& handlers = state_->handlers[side_];
        auto it = handlers.find(channel);
        if (it != handlers.end()) {
            previous = std::move(it->second);
            handlers.erase(it);
        }
        if (handler)
            handlers.emplace(std::move(channel),
                             std::make_shared<BinaryMessageHandler>(std::move(handler)));
    }

private:
    std::shared_ptr<State> state_;
    Side side_;
};

QueuedMessenger::QueuedMessenger()
    : state_(std::make_shared<State>()),
      host_(std::make_unique<Endpoint>(state_, HostSide)),
      app_(std::make_unique<Endpoint>(state_, AppSide))
{
}

QueuedMessenger::~QueuedMessenger()
{
    // User callbacks may post while they are destroyed: take them out of the
    // state under the lock, destroy them outside it.
    std::deque<Delivery> queue;
    std::map<std::string, std::shared_ptr<BinaryMessageHandler>, std::less<>> handlers[2];
    {
        std::lock_guard lock(state_->mutex);
        queue.swap(state_->queue);
        handlers[0].swap(state_->handlers[0]);
        handlers[1].swap(state_->handlers[1]);
        state_->wakeUp.reset();
    }
}

BinaryMessenger& QueuedMessenger::host()
{
    return *host_;
}

BinaryMessenger& QueuedMessenger::app()
{
    return *app_;
}

std::size_t QueuedMessenger::pump()
{
    std::deque<Delivery> batch;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->pumping)
            return 0;
        state_->pumping = true;
        batch.swap(state_->queue);
    }
    // On the way out (normally or by an exception) hand back what did not run,
    // ahead of anything queued meanwhile, and allow the next pump.
    struct Finish {
        State& state;
        std::deque<Delivery>& batch;
        ~Finish()
        {
            std::lock_guard lock(state.mutex);
            state.queue.insert(state.queue.begin(), std::make_move_iterator(batch.begin()),
                               std::make_move_iterator(batch.end()));
            state.pumping = false;
        }
    } finish{*state_, batch};

    std::size_t ran = 0;
    while (!batch.empty()) {
        Delivery delivery = std::move(batch.front());
        batch.pop_front();
        ++ran;
        if (delivery.isReply) {
            delivery.callback(std::move(delivery.bytes));
            continue;
        }
        std::shared_ptr<BinaryMessageHandler> handler;
        {
            std::lock_guard lock(state_->mutex);
            const auto& handlers = state_->handlers[delivery.target];
            if (auto it = handlers.find(delivery.channel); it != handlers.end())
                handler = it->second;
        }
        auto once = std::make_shared<ReplyOnce>(state_, std::move(delivery.callback));
        BinaryReply reply = [once](std::vector<std::uint8_t> bytes) { once->answer(std::move(bytes)); };
        if (handler)
            (*handler)(delivery.bytes, std::move(reply));
        // Without a handler the reply dies unanswered here: "not implemented".
    }
    return ran;
}

std::size_t QueuedMessenger::runPending()
{
    std::size_t total = 0;
    while (const std::size_t ran = pump())
        total += ran;
    return total;
}

bool QueuedMessenger::hasPending() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->queue.empty();
}

void QueuedMessenger::setWakeUp(std::function<void()> wakeUp)
{
    auto shared = std::make_shared<std::function<void()>>(std::move(wakeUp));
    std::lock_guard lock(state_->mutex);
    state_->wakeUp = std::move(shared);
}

} // namespace velmina::channel
