// The search inside a chat matches the loaded messages on every edit of
// its query, so one pass over 6,000 loaded messages must stay within 5 ms
// once the panel's index has read them:
// a word found nowhere (the whole list walked), a word found often (cut at
// 100 matches) and a site's name (every message's links read).

#include "ui/chat/in_chat_search_panel.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

SearchMessageMaps loaded(int count)
{
    auto list = std::make_shared<std::vector<ChatMessageView::MessageMap>>();
    for (int i = 0; i < count; ++i) {
        std::string text = "Message number " + std::to_string(i) + " about the **plan** for the week, see ";
        text += (i % 50 == 0) ? "https://docs.velmina.example/page" : "https://other.example/x";
        text += " and reply when you can. Ещё немного текста на русском, чтобы строка была длиннее.";
        list->push_back(std::make_shared<const Json>(
            Json{{"_id", std::to_string(i)}, {"type", "text"}, {"content", text}, {"sender", {{"username", "vera"}}}}));
    }
    return list;
}

void localSearch(benchmark::State &state, const char *query)
{
    const SearchMessageMaps messages = loaded(6000);
    const QString q = QString::fromUtf8(query);
    // The panel keeps its index while the person types: the first pass
    // reads the messages, the ones measured compare.
    InChatSearchIndex index;
    index.matches(messages, q);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.matches(messages, q));
}

} // namespace

BENCHMARK_CAPTURE(localSearch, nowhere, "zebra crossing")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(localSearch, often, "plan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(localSearch, site, "velmina.example")->Unit(benchmark::kMillisecond);

// The first query of an opened panel, which reads every message once.
void firstPass(benchmark::State &state)
{
    const SearchMessageMaps messages = loaded(6000);
    for (auto _ : state)
        benchmark::DoNotOptimize(inChatLocalMatches(messages, QStringLiteral("zebra crossing")));
}
BENCHMARK(firstPass)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
