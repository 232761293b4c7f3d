// What the chat list and the chat screen ask on every keystroke and rebuild:
// the local search over 10,000 chats (titles, handles, numbers, last
// messages, drafts) must keep up with typing, and the message maps of a
// 10,000-message chat after one message changed must cost one conversion,
// not ten thousand.

#include "support/signed_in_account.h"

#include "state/message_view/chat_message_view.h"
#include "state/search/chat_search.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

using bench::kMe;
using Account = bench::SignedInAccount;

using bench::isoAt;

// Pads the index to 20 hex digits, so a four-character prefix gives a 24-character id: index 255
// ends in "ff" after 18 zeros. Different prefixes keep chat, peer and message ids apart at the
// same index.
std::string idOf(const char *prefix, int i)
{
    return (QLatin1String(prefix) + QStringLiteral("%1").arg(i, 20, 16, QLatin1Char('0'))).toStdString();
}

// Every value follows from the index, so repeated calls give equal maps. Index 4 is a channel;
// index 5 is a group with handle community_5 and numericId 100005. The last message's sender is
// not among the participants.
Json chatMap(int i)
{
    const std::string id = idOf("65b0", i);
    const std::string peer = idOf("65c0", i);
    return Json{{"_id", id},
                {"type", i % 4 == 0 ? "channel" : "group"},
                {"name", QStringLiteral("Сообщество номер %1").arg(i).toStdString()},
                {"handle", "community_" + std::to_string(i)},
                {"numericId", 100000 + i},
                {"participants", Json::array({Json{{"_id", kMe.toStdString()}, {"username", "Анна"}}})},
                {"lastMessage",
                 Json{{"_id", id + "m"},
                      {"chatId", id},
                      {"sender", Json{{"_id", peer}, {"username", "Собеседник"}}},
                      {"content", "Последнее **сообщение** в этом чате"},
                      {"type", "text"},
                      {"createdAt", isoAt(i)}}},
                {"updatedAt", isoAt(i)}};
}

void BM_SearchChats(benchmark::State &run)
{
    Account account;
    Json answer = Json::array();
    for (int i = 0; i < run.range(0); ++i)
        answer.push_back(chatMap(i));
    ChatsStateTestAccess::applyLoaded(account.state->chats(), answer);
    const ChatSearch &search = account.state->search();
    // A query that finds few titles, so every chat is looked at in full.
    const QString query = QStringLiteral("ghbdtn");
    for (auto _ : run)
        benchmark::DoNotOptimize(search.searchChats(query));
    // Counts chats looked through, not searches, so the reported rate is chats per second.
    run.SetItemsProcessed(run.iterations() * run.range(0));
}
BENCHMARK(BM_SearchChats)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_MessageMapsAfterOneChange(benchmark::State &run)
{
    Account account;
    ChatsState &chats = account.state->chats();
    // Has to match the id that chatMap(1) produces, since the messages below refer to their chat
    // by it.
    const std::string chatId = idOf("65b0", 1);
    ChatsStateTestAccess::applyLoaded(chats, Json::array({chatMap(1)}));
    const Json sender{{"_id", idOf("65c0", 1)}, {"username", "Собеседник"}};
    // The id and time depend only on the index, so a second call with the same index makes a new
    // version of that message, differing just in content.
    const auto messageAt = [&](int i, const char *content) {
        return Message::fromJson(Json{{"_id", idOf("65d0", i)},
                                      {"chatId", chatId},
                                      {"sender", sender},
                                      {"content", content},
                                      {"createdAt", isoAt(i)}},
                                 account.clock);
    };
    std::vector<MessagePtr> history;
    for (int i = 0; i < run.range(0); ++i)
        history.push_back(messageAt(i, "Сообщение истории"));
    chats.replaceMessages(history);
    const QString chat = QString::fromStdString(chatId);
    ChatMessageView &view = account.state->messageView();
    // Asked once before the loop, so building the maps for the whole history for the first time is
    // not part of the measured passes.
    benchmark::DoNotOptimize(view.chatMessageMaps(chat));
    int edit = 0;
    for (auto _ : run) {
        run.PauseTiming();
        // Edits the same middle message each pass, index 5000 of 10,000. The counter goes up
        // before the parity test, so pass 1 writes one text and pass 2 the other; each update
        // therefore really changes the content. Making and storing the edit stays untimed.
        chats.onMessageUpdated(messageAt(static_cast<int>(run.range(0) / 2), ++edit % 2 ? "правка" : "ещё правка"));
        run.ResumeTiming();
        benchmark::DoNotOptimize(view.chatMessageMaps(chat));
    }
    // One item is one refresh of the maps after an edit, whatever the length of the history.
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_MessageMapsAfterOneChange)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
