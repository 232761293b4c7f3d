// Frame grabs and thumbnails. A chat of 200 video rows scrolled past at one
// row per loop turn: thumbnails go through the passive work queue and the
// host's grabber over the channel, and the counters say how many grabs were
// at the host at once ("max_in_flight", at most 2), how many rows still got
// one ("grabbed") and the longest turn of the UI loop meanwhile
// ("ui_gap_ms", within 8 ms). Beside it, one grab of a 1080p clip, at its
// start and one second in (within 150 ms each).

#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "services/media_memory_caches.h"
#include "services/video_poster.h"
#include "support/test_video.h"
#include "utils/clock.h"
#include "video_frames.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

QString clipOf(const QTemporaryDir &dir, const QString &name, int width, int height, int frames)
{
    testing::TestVideoSpec spec;
    spec.container = QStringLiteral("mp4");
    spec.width = width;
    spec.height = height;
    spec.fps = 25;
    spec.minFrames = frames;
    spec.audio = false;
    spec.colour = [](int frame) { return QColor::fromHsv((frame * 7) % 360, 200, 200); };
    const QString path = dir.filePath(name);
    if (!testing::makeTestVideo(path, spec))
        throw std::runtime_error("the test clip could not be made");
    return path;
}

void BM_Grab1080pFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString clip = clipOf(dir, QStringLiteral("full_hd.mp4"), 1920, 1080, 50);
    VideoFrameRequest request;
    request.source = clip;
    request.maxWidth = 720;
    request.quality = 82;
    request.timeMs = state.range(0);
    for (auto _ : state) {
        const VideoFrameAnswer answer = grabVideoFrame(request, {});
        if (answer.bytes.isEmpty())
            state.SkipWithError("no frame");
        benchmark::DoNotOptimize(answer.bytes.data());
    }
}
BENCHMARK(BM_Grab1080pFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ScrollTwoHundredVideoRows(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = clipOf(dir, QStringLiteral("row.mp4"), 640, 360, 10);
    constexpr int kRows = 200;
    constexpr int kVisible = 8;
    QStringList rows;
    for (int i = 0; i < kRows; ++i) {
        const QString row = dir.filePath(QStringLiteral("row_%1.mp4").arg(i));
        QFile::copy(source, row);
        rows << row;
    }
    double longestGapMs = 0;
    int maxInFlight = 0;
    int grabbed = 0;
    for (auto _ : state) {
        SystemClock clock;
        channel::QueuedMessenger messenger;
        MessengerPump pump(messenger);
        VideoFrameService host(messenger.host(), VideoFramePolicy{.isMediaFile = [](const QString &) { return true; }, .origins = {}, .caFile = {}});
        channel::MethodChannel app(messenger.app(), "velmina/video");
        VideoPoster poster(clock, &app);
        PassiveMediaWorkQueue queue([] { return 2; });
        MediaThumbnailCache thumbnails(queue, [&](MediaThumbnailRequest r) { return poster.extractThumbnail(std::move(r)); });
        int top = 0;
        int settled = 0;
        grabbed = 0;
        int asked = 0;
        const auto ask = [&](int row) {
            MediaThumbnailRequest request;
            request.source = rows[row];
            request.local = true;
            request.maxWidth = 480;
            ++asked;
            [](QCoro::Task<std::optional<MediaThumbnail>> load, int *settled, int *grabbed) -> QCoro::Task<> {
                const std::optional<MediaThumbnail> got = co_await std::move(load);
                ++*settled;
                if (got)
                    ++*grabbed;
            }(thumbnails.load(request, [&top, row] { return row >= top && row < top + kVisible; }), &settled, &grabbed);
        };
        for (int row = 0; row < kVisible; ++row)
            ask(row);
        QElapsedTimer turn;
        while (settled < asked || top + kVisible < kRows) {
            if (top + kVisible < kRows) {
                ++top; // one row further each turn
                ask(top + kVisible - 1);
            }
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestGapMs = std::max(longestGapMs, turn.nsecsElapsed() / 1e6);
            maxInFlight = std::max(maxInFlight, poster.inFlight());
        }
    }
    state.counters["ui_gap_ms"] = longestGapMs;
    state.counters["max_in_flight"] = maxInFlight;
    state.counters["grabbed"] = grabbed;
}
BENCHMARK(BM_ScrollTwoHundredVideoRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
