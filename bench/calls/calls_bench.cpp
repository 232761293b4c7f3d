// One frame of the other party's 1280×720 video from the decoder's buffer
// to the picture a call view paints: the image of its own, then drawn
// scaled into a 640×360 view. Within 4 ms a frame ("ms_per_frame").

#include "services/video_frame_image.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>
#include <vector>

using namespace velmina;

namespace {

void BM_AppsinkFrameToPaintedImage(benchmark::State &state)
{
    constexpr int kWidth = 1280, kHeight = 720, kStride = kWidth * 4;
    std::vector<uchar> buffer(static_cast<std::size_t>(kStride) * kHeight);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uchar>(i * 31 + (i >> 12));
    QImage view(640, 360, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    qint64 frames = 0;
    timer.start();
    for (auto _ : state) {
        const QImage frame = videoFrameImage(buffer.data(), kWidth, kHeight, kStride);
        QPainter painter(&view);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(view.rect(), frame);
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
        ++frames;
    }
    state.counters["ms_per_frame"] = frames ? double(timer.nsecsElapsed()) / 1e6 / double(frames) : 0.0;
}
BENCHMARK(BM_AppsinkFrameToPaintedImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
