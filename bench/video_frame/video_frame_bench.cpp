// A decoded video frame made into the picture the screens draw: the
// players' CPU conversion of a 4:2:0 frame, planar (I420) and interleaved
// (NV12), at 720p and 1080p. It runs on the UI thread once a frame, so
// the UI thread's own time (the CPU column) within 8 ms at 1080p, a
// quarter of a frame's time at 30 frames a second, with nothing set up at
// the first frame.

#include "platform/yuv_image.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace velmina;

namespace {

void BM_Yuv420FrameToImage(benchmark::State &state)
{
    const int height = int(state.range(0));
    const int width = height * 16 / 9;
    const bool interleaved = state.range(1) != 0;
    const int chromaWidth = (width + 1) / 2;
    const int chromaRows = (height + 1) / 2;
    std::vector<uchar> luma(size_t(width * height)), u(size_t(chromaWidth * chromaRows)), v(u.size()),
        pairs(u.size() * 2);
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = uchar(16 + (i * 7) % 220);
    for (size_t i = 0; i < u.size(); ++i) {
        u[i] = uchar(64 + (i * 3) % 128);
        v[i] = uchar(200 - (i * 5) % 128);
        pairs[2 * i] = u[i];
        pairs[2 * i + 1] = v[i];
    }
    YuvPlanes planes = interleaved ? YuvPlanes{luma.data(), width, pairs.data(), chromaWidth * 2}
                                   : YuvPlanes{luma.data(), width, u.data(), chromaWidth, v.data(), chromaWidth};
    planes.interleaved = interleaved;
    for (auto _ : state) {
        QImage image = imageFromYuv420(QSize(width, height), planes);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_Yuv420FrameToImage)->Args({720, 0})->Args({720, 1})->Args({1080, 0})->Args({1080, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
