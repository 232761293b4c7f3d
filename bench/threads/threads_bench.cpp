// The comments screen merges every refresh into what it shows and filters
// the whole list on every keystroke of its search: with 5,000 comments each
// must stay under 10 ms.

#include "ui/chat/thread/thread_comments.h"

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace velmina;

namespace {

// Frees kept by the allocator from the unmeasured part are merged there, not
// charged to the next measured free of a large block.
void settleAllocator()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

Json threadComment(int i)
{
    const int minutes = i / 60;
    const std::string at = QStringLiteral("2026-01-%1T%2:%3:%4Z")
                               .arg(1 + minutes / 1440, 2, 10, QLatin1Char('0'))
                               .arg((minutes / 60) % 24, 2, 10, QLatin1Char('0'))
                               .arg(minutes % 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0'))
                               .toStdString();
    return Json{{"_id", QStringLiteral("65c0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString()},
                {"content", QStringLiteral("Комментарий номер %1 о новостях канала").arg(i).toStdString()},
                {"type", "text"},
                {"createdAt", at},
                {"sender", {{"_id", QStringLiteral("65d0%1").arg(i % 40, 20, 16, QLatin1Char('0')).toStdString()},
                            {"username", QStringLiteral("Читатель %1").arg(i % 40).toStdString()}}},
                {"reactions", Json::array({{{"emoji", "👍"}, {"users", {"a", "b"}}}})}};
}

// A refresh of the whole thread over the same comments shown, in reverse
// order so the sort has work to do.
void BM_MergeRefresh(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    Json loaded = Json::array();
    std::vector<Json> shown;
    for (int i = count - 1; i >= 0; --i)
        loaded.push_back(threadComment(i));
    for (int i = 0; i < count; i += 2)
        shown.push_back(threadComment(i));
    for (auto _ : state) {
        // The screen hands its answer and its list over; copies of them are
        // made outside the measured part.
        state.PauseTiming();
        Json answer = loaded;
        std::vector<Json> list = shown;
        settleAllocator();
        state.ResumeTiming();
        std::vector<Json> merged = mergeThreadComments(answer, list);
        benchmark::DoNotOptimize(merged);
        // The screen keeps the list and drops the rest: freeing is no part
        // of the merge.
        state.PauseTiming();
        merged = {};
        answer = Json();
        list = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MergeRefresh)->Arg(5'000)->Unit(benchmark::kMillisecond);

// A search over the whole list that matches by name for some and by text
// for none: every comment's text and name are looked at.
void BM_FilterSearch(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<Json> comments;
    for (int i = 0; i < count; ++i)
        comments.push_back(threadComment(i));
    for (auto _ : state) {
        std::vector<int> shown = filterThreadComments(comments, QStringLiteral("  читатель 7 "));
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_FilterSearch)->Arg(5'000)->Unit(benchmark::kMillisecond);

} // namespace
