// A chat's shared media as the media page takes it: 10,000 items of mixed
// kinds sorted into their kinds, and the photos' grid laid out at a wide
// window. Within 5 ms together ("ms_per_pass").

#include "ui/widgets/media_gallery_panels.h"

#include <QtCore/QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

std::vector<Json> mixedMedia(int count)
{
    static const char *kTypes[] = {"image", "video", "voice", "file", "document", "sticker", "video_note", "audio"};
    std::vector<Json> items;
    items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        items.push_back(Json{{"_id", "m" + std::to_string(i)},
                             {"type", kTypes[i % 8]},
                             {"fileUrl", "/uploads/f" + std::to_string(i) + ".bin"},
                             {"fileName", "f" + std::to_string(i) + ".bin"}});
    return items;
}

void BM_GroupAndLayOutTenThousandItems(benchmark::State &state)
{
    const std::vector<Json> items = mixedMedia(10'000);
    double totalMs = 0;
    qint64 passes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto groups = groupMediaByKind(items);
        const auto cells = layoutMediaGrid(qsizetype(groups.at(QStringLiteral("photo")).size()), 1104, 1,
                                           QStringLiteral("photo"));
        benchmark::DoNotOptimize(cells.data());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        ++passes;
    }
    state.counters["ms_per_pass"] = totalMs / double(passes);
}
BENCHMARK(BM_GroupAndLayOutTenThousandItems)->Unit(benchmark::kMillisecond);

} // namespace
