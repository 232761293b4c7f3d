// The message road's local work. A send before anything goes on the wire
// (the echo stored and shown, the outbox record written to disk and flushed)
// and after the server's answer (the echo replaced, the record removed) is
// what the user waits for between Enter and the bubble; it must stay well
// under a frame apart from the disk's flush. A burst of 1,000 incoming
// messages (a reconnect after a busy hour, a bot's flood) through the
// socket's handler must stay under 50 ms.

#include "support/signed_in_account.h"

#include "storage/indexed_message_store.h"
#include "storage/message_outbox_store.h"
#include "utils/local_id_source.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

using bench::kMe;
const QString kPeer = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The signed-in account with one private chat listed.
struct Account : bench::SignedInAccount {
    Account()
    {
        const Json chat{{"_id", kChat.toStdString()},
                        {"type", "private"},
                        {"participants", Json::array({Json{{"_id", kMe.toStdString()}}, Json{{"_id", kPeer.toStdString()}}})}};
        ChatsStateTestAccess::applyLoaded(state->chats(), Json::array({chat}));
    }
};

void BM_SendLocalWork(benchmark::State &run)
{
    Account account;
    ChatsState &chats = account.state->chats();
    MessageOutboxStore &outbox = account.state->outboxStore();
    LocalIdSource ids(account.clock);
    const UserPtr me = User::make({.id = kMe});
    qint64 n = 0;
    for (auto _ : run) {
        const QString tempId = ids.nextTempId();
        const DateTimeUs now = DateTimeUs::fromMicros(account.clock.nowMicros());
        chats.storeMessage(Message::make({.id = tempId, .chatId = kChat, .sender = me,
                                          .content = QStringLiteral("Привет! Как дела?"), .createdAt = now,
                                          .tempId = tempId}));
        bench::spin(outbox.upsert(kMe, Json{{"chatId", kChat.toStdString()}, {"content", "Привет! Как дела?"},
                                     {"tempId", tempId.toStdString()}, {"accountId", kMe.toStdString()},
                                     {"createdAt", formatIsoDateTime(now).toStdString()}}));
        const QString serverId = QStringLiteral("65d0%1").arg(++n, 20, 16, QLatin1Char('0'));
        chats.storeMessage(Message::make({.id = serverId, .chatId = kChat, .sender = me,
                                          .content = QStringLiteral("Привет! Как дела?"), .createdAt = now,
                                          .clientMessageId = tempId, .tempId = tempId}),
                           {.replaceTempId = tempId});
        bench::spin(outbox.remove(kMe, [tempId](const Json &r) { return readText(r, {"tempId"}) == tempId; }));
        if (account.state->messageStore().length() > 5000) {
            run.PauseTiming();
            chats.replaceMessages({});
            run.ResumeTiming();
        }
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_SendLocalWork)->Unit(benchmark::kMicrosecond);

void BM_ReceiveBurst(benchmark::State &run)
{
    Account account;
    ChatsState &chats = account.state->chats();
    std::vector<MessagePtr> burst;
    for (int i = 0; i < run.range(0); ++i)
        burst.push_back(Message::fromJson(
            Json{{"_id", QStringLiteral("65e0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString()},
                 {"chatId", kChat.toStdString()},
                 {"sender", Json{{"_id", kPeer.toStdString()}, {"username", "Борис"}}},
                 {"content", "Сообщение из потока"},
                 {"type", "text"},
                 {"createdAt", formatIsoDateTime(DateTimeUs::fromMicros(1'767'000'000'000'000 + i * 1000)).toStdString()}},
            account.clock));
    for (auto _ : run) {
        run.PauseTiming();
        chats.replaceMessages({});
        run.ResumeTiming();
        for (const MessagePtr &message : burst)
            chats.applyIncomingMessage(message);
        benchmark::DoNotOptimize(account.state->messageStore().length());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_ReceiveBurst)->Arg(1'000)->Unit(benchmark::kMillisecond);

} // namespace
