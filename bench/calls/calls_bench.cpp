// One frame of the other party's 1280×720 video from the decoder's buffer
// to the picture a call view paints: the image of its own, then drawn
// scaled into a 640×360 view. Within 4 ms a frame ("ms_per_frame").

#include "services/video_frame_image.h"
#include "state/calls/call_history_records.h"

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

// The calls tab's work for a history of 5,000 entries when it changed:
// parsed, ordered newest first, split into today and earlier and grouped.
// Within 10 ms ("ms_per_build").
void BM_CallHistoryProjectAndSection(benchmark::State &state)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto history = std::make_shared<Json>(Json::array());
    for (int i = 0; i < 5000; ++i)
        history->push_back(Json{{"_id", "call-" + std::to_string(i)},
                               {"partner", {{"_id", "user-" + std::to_string(i % 40)}, {"username", "Имя"}}},
                               {"chatId", "chat-" + std::to_string(i % 40)},
                               {"callType", i % 7 == 0 ? "missed" : "voice"},
                               {"isOutgoing", i % 3 == 0},
                               {"duration", "01:02"},
                               {"createdAt", now.addSecs(-i * 600).toUTC().toString(Qt::ISODateWithMs).toStdString()}});
    QElapsedTimer timer;
    qint64 builds = 0;
    quint64 listId = 0;
    timer.start();
    for (auto _ : state) {
        CallHistoryProjection projection;
        const ParsedCallHistory parsed = projection.project(++listId, history, QStringLiteral("me"));
        const std::vector<CallHistoryRow> rows = buildCallSections(*parsed, now);
        benchmark::DoNotOptimize(rows.data());
        ++builds;
    }
    state.counters["ms_per_build"] = builds ? double(timer.nsecsElapsed()) / 1e6 / double(builds) : 0.0;
}
BENCHMARK(BM_CallHistoryProjectAndSection)->Unit(benchmark::kMillisecond);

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
