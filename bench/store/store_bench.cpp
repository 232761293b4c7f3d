// The message store is on the road of every incoming and sent message:
// indexing a whole account's 100,000 loaded messages must take a few tens of
// milliseconds, and replacing a local echo by the server's message must cost
// the same however many messages and echoes the store holds.

#include "storage/indexed_message_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace velmina;

namespace {

QString serverId(int i) { return QStringLiteral("65a1b2c3%1").arg(i, 16, 16, QLatin1Char('0')); }

// Messages spread over 200 chats in runs, as history pages arrive; every
// other one carries the client id it was sent with.
std::vector<MessagePtr> loadedMessages(int count)
{
    std::vector<MessagePtr> messages;
    messages.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QString chat = QStringLiteral("chat%1").arg((i / 50) % 200);
        std::optional<QString> client;
        if (i % 2 == 0)
            client = QStringLiteral("client_%1").arg(i);
        messages.push_back(Message::make({.id = serverId(i), .chatId = chat, .clientMessageId = client}));
    }
    return messages;
}

void BM_IndexAll(benchmark::State &state)
{
    const std::vector<MessagePtr> messages = loadedMessages(int(state.range(0)));
    IndexedMessageStore store;
    for (auto _ : state) {
        store.replaceAll(messages);
        store.ensureIndex();
        benchmark::DoNotOptimize(store.indexOf(serverId(0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexAll)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_AppendIndexed(benchmark::State &state)
{
    const std::vector<MessagePtr> messages = loadedMessages(int(state.range(0)));
    for (auto _ : state) {
        IndexedMessageStore store;
        for (const MessagePtr &message : messages)
            store.add(message);
        benchmark::DoNotOptimize(store.length());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendIndexed)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A store of `range(0)` messages of which `range(1)` are echoes waiting in
// one chat. Each iteration finds the oldest echo by its client id, replaces
// it by the server's message, and puts a new echo in that position, so the
// store keeps its size: one lookup and two replacements in place. As in the
// app, every server's copy comes with an id the store has not seen, and
// every new echo with a client id and a temporary id of its own, each made
// shortly before it is stored (64 at a time, outside the timing), as the
// socket's handler and a send make them. Until this bench did so, the copies
// and the echoes came from a pool of twice the echoes made before the run:
// with ten echoes the same twenty ids and messages were touched over and
// over and stayed in the cache, which no confirmation of a new message
// does, while with 10,000 each was read back from memory. The figure is the
// store's own work.
// Reads a buffer four times a core's own caches (1 MiB of L2 on the
// machine the table was measured on), as the UI thread's other work between
// an echo's send and its confirmation does: the round trip's socket frame
// decoded, the chat repainted. The shared cache is left as it is.
void passThroughOtherWork()
{
    static std::vector<std::uint64_t> other(std::size_t(4) << 20 >> 3, 1);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < other.size(); i += 8) // a line at a time
        sum += other[i];
    benchmark::DoNotOptimize(sum);
}

template <bool AfterOtherWork>
void replaceEcho(benchmark::State &state)
{
    const int total = int(state.range(0));
    const int echoes = int(state.range(1));
    const QString chat = QStringLiteral("chat7");
    // Echo k is the k-th sent; each iteration confirms the oldest waiting.
    const auto clientIdOf = [](qint64 k) { return QStringLiteral("k%1").arg(k); };
    const auto tempIdOf = [](qint64 k) { return QStringLiteral("temp_%1").arg(k); };
    const auto echoOf = [&](qint64 k) {
        const QString temp = tempIdOf(k);
        return Message::make({.id = temp, .chatId = chat, .clientMessageId = clientIdOf(k), .tempId = temp});
    };
    IndexedMessageStore store;
    store.replaceAll(loadedMessages(total - echoes));
    for (int k = 0; k < echoes; ++k)
        store.add(echoOf(k));
    store.ensureIndex();

    constexpr int kArriving = 64;
    std::vector<MessagePtr> confirmed(kArriving), sent(kArriving);
    std::vector<QStringList> lookedFor(kArriving);
    qint64 oldest = 0;
    const auto prepare = [&] {
        for (int j = 0; j < kArriving; ++j) {
            const qint64 k = oldest + j;
            confirmed[std::size_t(j)] = Message::make({.id = serverId(total + int(k)), .chatId = chat,
                                                       .clientMessageId = clientIdOf(k), .tempId = tempIdOf(k)});
            lookedFor[std::size_t(j)] = {clientIdOf(k)};
            sent[std::size_t(j)] = echoOf(echoes + k);
        }
    };
    const auto replace = [&](int i) {
        const qsizetype at = store.lowestIndexOf(chat, lookedFor[std::size_t(i)]);
        store.set(at, confirmed[std::size_t(i)]);
        store.set(at, sent[std::size_t(i)]);
    };
    for (auto _ : state) {
        const int i = int(oldest % kArriving);
        if constexpr (AfterOtherWork) {
            // Timed by hand: the time outside the replacement is not counted.
            if (i == 0)
                prepare();
            passThroughOtherWork();
            const auto start = std::chrono::steady_clock::now();
            replace(i);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        } else {
            if (i == 0) {
                state.PauseTiming();
                prepare();
                state.ResumeTiming();
            }
            replace(i);
        }
        ++oldest;
    }
    if (store.indexStale())
        state.SkipWithError("a replacement left the in-place road");
    state.SetItemsProcessed(state.iterations());
}

void BM_ReplaceEcho(benchmark::State &state) { replaceEcho<false>(state); }
BENCHMARK(BM_ReplaceEcho)->Args({1'000, 10})->Args({100'000, 10})->Args({100'000, 10'000})->Args({100'000, 100'000});

// The same replacement met as the app meets it: the core's own caches
// passed through by other work since the echo was sent, at every size.
void BM_ReplaceEchoAfterOtherWork(benchmark::State &state) { replaceEcho<true>(state); }
BENCHMARK(BM_ReplaceEchoAfterOtherWork)
    ->Args({1'000, 10})
    ->Args({100'000, 10})
    ->Args({100'000, 10'000})
    ->Args({100'000, 100'000})
    ->UseManualTime()
    ->Iterations(20'000);

} // namespace

BENCHMARK_MAIN();
