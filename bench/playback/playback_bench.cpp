// What a position tick of the app-wide player costs while a chat shows many
// voice and audio bubbles: each bubble's builder compares its message's
// playback with what it last built, and only the playing one builds again.
// Budget: 0.1 ms for 1,000 bubbles.

#include "services/call_audio_ownership.h"
#include "services/media_session_service.h"
#include "state/playback/voice_message_playback_builder.h"
#include "state/playback/voice_playback_controller.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// A system player that opens anything at once and stands still.
class StillPlayer final : public NativeAudioPlayer {
public:
    void setVolume(double) override {}
    void setRate(double) override {}
    void setMedia(const QString &) override {}
    // Finishes without suspending, so opening needs no event loop turn of its own; the length it
    // reports is two minutes.
    QCoro::Task<std::optional<qint64>> prepare() override { co_return 120'000; }
    void setState(State) override {}
    qint64 positionMs() const override { return position; }
    // Only a seek moves the position, since setState and setRate do nothing; playback progress has
    // to come from the benchmark's own signal.
    QCoro::Task<> seek(qint64 ms) override
    {
        position = ms;
        co_return;
    }
    void setStateListener(std::function<void(State)>) override {}
    qint64 position = 0;
};

class StillAudio final : public NativeAudio {
public:
    std::unique_ptr<NativeAudioPlayer> createPlayer() override { return std::make_unique<StillPlayer>(); }
    bool hasOutputDevice() const override { return false; }
};

void tickOverWrappedBubbles(benchmark::State &state)
{
    // QCoreApplication keeps a reference to argc, so it must be declared before the app and
    // outlive it.
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    SystemClock clock;
    StillAudio audio;
    CallAudioOwnership calls;
    MediaSessionService session(nullptr);
    VoicePlaybackController controller(
        VoicePlaybackController::Deps{clock, audio, QDir::tempPath() + QStringLiteral("/velmina_bench"), calls, session});
    const int bubbles = static_cast<int>(state.range(0));
    int rebuilt = 0;
    // Declared after the controller and the counter, so the builders, which hold pointers to both,
    // are destroyed first.
    std::vector<std::unique_ptr<VoiceMessagePlaybackBuilder>> wrapped;
    wrapped.reserve(static_cast<std::size_t>(bubbles));
    // The index is padded to four digits, so i = 500 ends in 0500 and matches the item started
    // below: with 1,000 bubbles exactly one is playing.
    for (int i = 0; i < bubbles; ++i)
        wrapped.push_back(std::make_unique<VoiceMessagePlaybackBuilder>(
            &controller, QStringLiteral("65a1b2c3d4e5f6071829%1").arg(i, 4, 10, QLatin1Char('0')), [&rebuilt] { ++rebuilt; }));
    bool started = false;
    // The lambda takes references as parameters instead of captures, because a coroutine resumed
    // after this statement would find the temporary closure gone.
    [](VoicePlaybackController &controller, bool &started) -> QCoro::Task<> {
        co_await controller.startItem(VoicePlaybackItem{.id = QStringLiteral("65a1b2c3d4e5f60718290500"),
                                                        .url = QStringLiteral("data:audio/ogg;base64,T2dnUw=="),
                                                        .isVoice = true});
        started = true;
    }(controller, started);
    while (!started)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qint64 position = 0;
    // Rebuilds caused by starting the item are dropped, so the counter covers ticks alone.
    rebuilt = 0;
    for (auto _ : state) {
        // Each tick carries a new position, so none repeats the one before.
        position += 200;
        Q_EMIT controller.player().positionChanged(position);
    }
    // One callback per tick gives 1; all 1,000 bubbles rebuilding would give 1000.
    state.counters["rebuilt_per_tick"] = double(rebuilt) / double(state.iterations());
}
BENCHMARK(tickOverWrappedBubbles)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
