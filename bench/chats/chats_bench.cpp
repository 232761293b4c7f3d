// The chat list and the message store on a large account: a chat list
// answer of 10,000 chats merged into a list of the same chats (every
// reconnect and pull-to-refresh does this) must hold the UI thread under
// 10 ms, the first answer after a start, where every chat the cache showed
// has changed, under 30 ms, and
// 10,000 messages stored one by one (a busy account's socket traffic, or a
// resend of a long outbox) under 30 ms, and a sent message's confirmation
// must cost the same with 10,000 echoes waiting as with 10.
//
// A loaded answer is first read (each map's digest, and the changed maps
// into records) and merged with a copy of the list as shown on a worker
// while the window stays free, then lands on the UI thread. The merge
// benches time what holds the window: the copy handed to the worker and the
// landing; BM_ReadChatListAnswer* time the worker's part.

#include "support/signed_in_account.h"

#include "storage/indexed_message_store.h"

#include <benchmark/benchmark.h>

#include <QtCore/QThreadPool>

#include <algorithm>
#include <array>

using namespace velmina;

namespace {

using bench::kMe;
using Account = bench::SignedInAccount;

using bench::isoAt;

Json chatMap(int i)
{
    const std::string id = QStringLiteral("65b0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString();
    const std::string peer = QStringLiteral("65c0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString();
    return Json{{"_id", id},
                {"type", "private"},
                {"participants",
                 Json::array({Json{{"_id", kMe.toStdString()}, {"username", "Анна"}},
                              Json{{"_id", peer}, {"username", "Собеседник"}, {"isOnline", i % 3 == 0}}})},
                {"lastMessage",
                 Json{{"_id", id + "m"},
                      {"chatId", id},
                      {"sender", Json{{"_id", peer}, {"username", "Собеседник"}}},
                      {"content", "Последнее сообщение в этом чате"},
                      {"type", "text"},
                      {"createdAt", isoAt(i)}}},
                {"updatedAt", isoAt(i)},
                {"unreadCount", i % 5}};
}

void BM_MergeChatListAnswer(benchmark::State &run)
{
    Account account;
    Json answer = Json::array();
    for (int i = 0; i < run.range(0); ++i)
        answer.push_back(chatMap(i));
    ChatsState &chats = account.state->chats();
    ChatsStateTestAccess::applyLoaded(chats, answer); // the list as shown before the refresh
    for (auto _ : run) {
        run.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        run.ResumeTiming();
        ChatsStateTestAccess::ListSnapshot snapshot = ChatsStateTestAccess::snapshot(chats);
        run.PauseTiming();
        ChatsStateTestAccess::ListRead read = ChatsStateTestAccess::read(chats, answer, std::move(snapshot));
        run.ResumeTiming();
        ChatsStateTestAccess::merge(chats, answer, std::move(read));
        benchmark::DoNotOptimize(chats.chats().size());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_MergeChatListAnswer)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadChatListAnswer(benchmark::State &run)
{
    Account account;
    Json answer = Json::array();
    for (int i = 0; i < run.range(0); ++i)
        answer.push_back(chatMap(i));
    ChatsState &chats = account.state->chats();
    ChatsStateTestAccess::applyLoaded(chats, answer);
    for (auto _ : run)
        benchmark::DoNotOptimize(ChatsStateTestAccess::read(chats, answer, ChatsStateTestAccess::snapshot(chats)));
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_ReadChatListAnswer)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two answers of `count` chats, each chat with another last message and
// unread count in the second: every merge of one after the other changes
// every chat.
std::array<Json, 2> answersWhereEveryChatChanged(int count)
{
    std::array<Json, 2> answers{Json::array(), Json::array()};
    for (int i = 0; i < count; ++i) {
        Json chat = chatMap(i);
        answers[0].push_back(chat);
        chat["lastMessage"]["_id"] = chat["_id"].get<std::string>() + "n";
        chat["lastMessage"]["content"] = "Новое последнее сообщение";
        chat["lastMessage"]["createdAt"] = isoAt(20'000 + i);
        chat["updatedAt"] = isoAt(20'000 + i);
        chat["unreadCount"] = i % 5 + 1;
        answers[1].push_back(std::move(chat));
    }
    return answers;
}

void BM_MergeChatListAnswerEveryChatChanged(benchmark::State &run)
{
    Account account;
    const std::array<Json, 2> answers = answersWhereEveryChatChanged(static_cast<int>(run.range(0)));
    ChatsState &chats = account.state->chats();
    ChatsStateTestAccess::applyLoaded(chats, answers[0]);
    int next = 1;
    for (auto _ : run) {
        run.PauseTiming();
        // Answers come seconds apart: the last merge's records are freed on
        // the pool by the time the next one comes.
        QThreadPool::globalInstance()->waitForDone();
        run.ResumeTiming();
        ChatsStateTestAccess::ListSnapshot snapshot = ChatsStateTestAccess::snapshot(chats);
        run.PauseTiming();
        ChatsStateTestAccess::ListRead read = ChatsStateTestAccess::read(chats, answers[next], std::move(snapshot));
        run.ResumeTiming();
        ChatsStateTestAccess::merge(chats, answers[next], std::move(read));
        next = 1 - next;
        benchmark::DoNotOptimize(chats.chats().size());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_MergeChatListAnswerEveryChatChanged)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadChatListAnswerEveryChatChanged(benchmark::State &run)
{
    Account account;
    const std::array<Json, 2> answers = answersWhereEveryChatChanged(static_cast<int>(run.range(0)));
    ChatsState &chats = account.state->chats();
    ChatsStateTestAccess::applyLoaded(chats, answers[0]);
    for (auto _ : run)
        benchmark::DoNotOptimize(ChatsStateTestAccess::read(chats, answers[1], ChatsStateTestAccess::snapshot(chats)));
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_ReadChatListAnswerEveryChatChanged)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The account's list loaded with `count` chats.
ChatsState &loadedChats(Account &account, int count)
{
    ChatsState &chats = account.state->chats();
    Json answer = Json::array();
    for (int i = 0; i < count; ++i)
        answer.push_back(chatMap(i));
    ChatsStateTestAccess::applyLoaded(chats, answer);
    return chats;
}

// Times the order asked for after each switch of the list to the other of
// two lists; the switch is not timed.
void timeOrderAfterEachSwitch(benchmark::State &run, ChatsState &chats, const std::array<std::vector<ChatPtr>, 2> &lists)
{
    std::size_t next = 0;
    for (auto _ : run) {
        run.PauseTiming();
        ChatsStateTestAccess::setChats(chats, lists[next]);
        next = 1 - next;
        run.ResumeTiming();
        benchmark::DoNotOptimize(chats.sortedChats());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}

// The list in two shuffled orders of the same 10,000 chats, given in turn:
// each ask finds the list holding other chats at its places and sorts it
// whole (the first answer after a start, or one where every chat moved).
void BM_SortChatList(benchmark::State &run)
{
    const int count = static_cast<int>(run.range(0));
    Account account;
    ChatsState &chats = loadedChats(account, count);
    std::array<std::vector<ChatPtr>, 2> orders;
    for (const int step : {7919, 7907})
        for (int i = 0; i < count; ++i)
            orders[step == 7919 ? 0 : 1].push_back(chats.chats()[std::size_t((i * qint64(step)) % count)]);
    timeOrderAfterEachSwitch(run, chats, orders);
    if (chats.sortedChats()->size() != std::size_t(count))
        run.SkipWithError("the sorted list lost chats");
}
BENCHMARK(BM_SortChatList)->Arg(10'000)->Unit(benchmark::kMillisecond);

// A refresh where `changed` chats of the list came back as new objects that
// sort alike (their unread counts changed, not their times or pins): the
// order is kept and only those objects are swapped in, with no sort.
void BM_RefreshSortedChatListInPlace(benchmark::State &run)
{
    const int count = static_cast<int>(run.range(0));
    const int every = std::max(1, count / static_cast<int>(run.range(1)));
    Account account;
    ChatsState &chats = loadedChats(account, count);
    std::array<std::vector<ChatPtr>, 2> lists{{{}, chats.chats()}};
    for (std::size_t i = 0; i < lists[1].size(); ++i) {
        const ChatPtr &chat = lists[1][i];
        if (i % std::size_t(every) != 0) {
            lists[0].push_back(chat);
            continue;
        }
        auto copy = std::make_shared<Chat>(*chat);
        copy->unreadCount += 1;
        lists[0].push_back(std::move(copy));
    }
    const ChatsState::ChatList first = chats.sortedChats();
    timeOrderAfterEachSwitch(run, chats, lists);
    const ChatsState::ChatList last = chats.sortedChats();
    for (std::size_t i = 0; i < first->size(); ++i)
        if ((*first)[i]->id != (*last)[i]->id) {
            run.SkipWithError("the refresh moved a chat");
            break;
        }
}
BENCHMARK(BM_RefreshSortedChatListInPlace)->Args({10'000, 10'000})->Args({10'000, 1})->Unit(benchmark::kMillisecond);

void BM_StoreMessages(benchmark::State &run)
{
    Account account;
    ChatsState &chats = account.state->chats();
    Json list = Json::array();
    for (int i = 0; i < 100; ++i)
        list.push_back(chatMap(i));
    ChatsStateTestAccess::applyLoaded(chats, list);
    std::vector<MessagePtr> incoming;
    for (int i = 0; i < run.range(0); ++i) {
        const Json &chat = list[std::size_t(i % 100)];
        incoming.push_back(Message::fromJson(Json{{"_id", QStringLiteral("65d0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString()},
                                                  {"chatId", chat["_id"]},
                                                  {"sender", chat["participants"][1]},
                                                  {"content", "Новое сообщение"},
                                                  {"type", "text"},
                                                  {"createdAt", isoAt(1000 + i)}},
                                             account.clock));
    }
    for (auto _ : run) {
        run.PauseTiming();
        chats.replaceMessages({});
        run.ResumeTiming();
        for (const MessagePtr &message : incoming)
            chats.storeMessage(message);
        benchmark::DoNotOptimize(account.state->messageStore().length());
    }
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_StoreMessages)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The server's copy of a sent message replacing its echo, as the list's
// state stores it (the store's lookup by client id, the merge with the echo,
// the chat's last message), with `range(0)` echoes waiting in the chat: a
// long offline outbox must not make each confirmation dearer. Each
// iteration confirms the oldest echo and sends one more, so the count
// waiting stays; the messages are made beforehand.
constexpr int kEchoConfirmations = 2'000;

void BM_ConfirmEchoInChat(benchmark::State &run)
{
    const int waiting = static_cast<int>(run.range(0));
    Account account;
    ChatsState &chats = account.state->chats();
    Json list = Json::array();
    for (int i = 0; i < 100; ++i)
        list.push_back(chatMap(i));
    ChatsStateTestAccess::applyLoaded(chats, list);
    const Json &chat = list[7];
    const Json me{{"_id", kMe.toStdString()}, {"username", "Анна"}};
    const auto sent = [&](int k, bool confirmed) {
        const std::string temp = "temp_" + std::to_string(k);
        return Message::fromJson(Json{{"_id", confirmed ? QStringLiteral("65e0%1").arg(k, 20, 16, QLatin1Char('0')).toStdString() : temp},
                                      {"chatId", chat["_id"]},
                                      {"sender", me},
                                      {"content", "Отправлено без сети"},
                                      {"type", "text"},
                                      {"clientMessageId", "client-" + std::to_string(k)},
                                      {"tempId", temp},
                                      {"createdAt", isoAt(1000 + k)}},
                                 account.clock);
    };
    std::vector<MessagePtr> echoes, confirmations;
    for (int k = 0; k < waiting + kEchoConfirmations; ++k)
        echoes.push_back(sent(k, false));
    for (int k = 0; k < kEchoConfirmations; ++k)
        confirmations.push_back(sent(k, true));
    for (int k = 0; k < waiting; ++k)
        chats.storeMessage(echoes[std::size_t(k)]);
    IndexedMessageStore &store = account.state->messageStore();
    std::size_t next = 0;
    for (auto _ : run) {
        chats.storeMessage(confirmations[next]);
        chats.storeMessage(echoes[std::size_t(waiting) + next]);
        ++next;
    }
    if (store.tempMessagesOf(QString::fromStdString(chat["_id"].get<std::string>())).size() != waiting)
        run.SkipWithError("the echoes waiting did not stay as many");
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_ConfirmEchoInChat)->Arg(10)->Arg(10'000)->Iterations(kEchoConfirmations)->Unit(benchmark::kMicrosecond);

} // namespace
