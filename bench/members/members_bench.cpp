// A keystroke in the members page's search of a 1,500-member group: the
// index is built once per list, then every keystroke searches it. It must
// stay under 5 ms.

#include "models/chat_member_search_index.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

Json members(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"_id", "6650a1f0c0ffee" + std::to_string(1000000000 + i)},
                            {"username", "Участник " + std::to_string(i)},
                            {"displayName", "Member " + std::to_string(i)},
                            {"handle", "member" + std::to_string(i)},
                            {"numericId", 100000 + i}});
    return list;
}

void keystrokeInTheSearch(benchmark::State &state)
{
    const Json list = members(static_cast<int>(state.range(0)));
    ChatMemberSearchIndex index;
    const std::vector<UserPtr> none;
    const char *queries[] = {"m", "me", "mem", "memb", "member1", "member14", "@member149", "участ"};
    size_t at = 0;
    for (auto _ : state) {
        // Unchanged inputs: the rebuild keeps what it built.
        index.rebuild(QStringLiteral("c-big"), none, list);
        benchmark::DoNotOptimize(index.search(QString::fromUtf8(queries[at++ % std::size(queries)])));
    }
}
BENCHMARK(keystrokeInTheSearch)->Arg(1500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
