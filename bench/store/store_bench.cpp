// The message store is on the road of every incoming and sent message:
// indexing a whole account's 100,000 loaded messages must take a few tens of
// milliseconds, and replacing a local echo by the server's message must cost
// the same however many messages and echoes the store holds.

#include "storage/indexed_message_store.h"

#include <benchmark/benchmark.h>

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
// store keeps its size: one lookup and two replacements in place. The echoes
// are made beforehand; the server's copy is made shortly before it is stored,
// as the socket's handler makes it from the event (64 at a time, outside the
// timing): a copy made 10,000 replacements before, as the bench took until
// now, is read back from memory at each replacement, which no confirmation
// costs. The figure is the store's own work.
void BM_ReplaceEcho(benchmark::State &state)
{
    const int total = int(state.range(0));
    const int echoes = int(state.range(1));
    const int pool = echoes * 2;
    const QString chat = QStringLiteral("chat7");
    std::vector<MessagePtr> echo;
    QStringList clientIds, temps;
    for (int k = 0; k < pool; ++k) {
        temps << QStringLiteral("temp_%1").arg(k);
        clientIds << QStringLiteral("k%1").arg(k);
        echo.push_back(Message::make({.id = temps[k], .chatId = chat, .clientMessageId = clientIds[k], .tempId = temps[k]}));
    }
    IndexedMessageStore store;
    store.replaceAll(loadedMessages(total - echoes));
    for (int k = 0; k < echoes; ++k)
        store.add(echo[std::size_t(k)]);
    store.ensureIndex();

    constexpr int kArriving = 64;
    std::vector<MessagePtr> confirmed(kArriving);
    qint64 oldest = 0;
    for (auto _ : state) {
        if (oldest % kArriving == 0) {
            state.PauseTiming();
            for (int i = 0; i < kArriving; ++i) {
                const int k = int((oldest + i) % pool);
                confirmed[std::size_t(i)] = Message::make(
                    {.id = serverId(total + k), .chatId = chat, .clientMessageId = clientIds[k], .tempId = temps[k]});
            }
            state.ResumeTiming();
        }
        const int k = int(oldest % pool);
        const qsizetype at = store.lowestIndexOf(chat, {clientIds[k]});
        store.set(at, confirmed[std::size_t(oldest % kArriving)]);
        store.set(at, echo[std::size_t((oldest + echoes) % pool)]);
        ++oldest;
    }
    if (store.indexStale())
        state.SkipWithError("a replacement left the in-place road");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplaceEcho)->Args({1'000, 10})->Args({100'000, 10})->Args({100'000, 10'000});

} // namespace

BENCHMARK_MAIN();
