// One frame of a learning scene or of a setting's demonstration, built and
// painted at twice the stage's size as a 2x screen paints it (budget 4 ms):
// the player does this on every frame while it plays. The stories being
// watched; the gifts scene; the new group's list opening under its sliding
// panel; the selected messages flying off; the call turned to video; the
// chat scrolled by date; the reaction's burst.
#include "theme/velmina_colors.h"
#include "ui/feature_demo/demo_kit.h"
#include "ui/feature_demo/scenes/feature_demo_scenes.h"
#include "ui/learning/learning_scenes.h"
#include "ui/learning/scenes/learning_scene_builders.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

void paintScene(benchmark::State &state, DemoFrame (*builder)(const DemoKit &), double t, double loop)
{
    QImage target(680, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const DemoKit kit(t, loop, VelminaColors::of(nullptr), QColor(Qt::gray), false, {QStringLiteral("Sans")},
                          {QStringLiteral("Sans")});
        const DemoFrame frame = builder(kit);
        QPainter painter(&target);
        paintDemoFrame(painter, frame, QRectF(0, 0, 680, 600));
        painter.end();
        benchmark::DoNotOptimize(target.bits());
    }
}

// «Просмотр историй» at 6.5 s: the snowy second story under its shade,
// its segments, author row, caption and the chip fading out.
void BM_StoryViewingFrame(benchmark::State &state) { paintScene(state, &storyViewingScene, 6.5, 8); }
BENCHMARK(BM_StoryViewingFrame)->Unit(benchmark::kMillisecond);

// range(0): the moment in hundredths of a second (the sheet open, the card up).
void BM_GiftsFrame(benchmark::State &state) { paintScene(state, &giftsScene, double(state.range(0)) / 100, 9); }
BENCHMARK(BM_GiftsFrame)->Arg(250)->Arg(500)->Arg(690)->Unit(benchmark::kMillisecond);

// «Создание группы» at 7.5 s: the panel sliding out over the list whose new
// row opens, the button fading back.
void BM_NewGroupFrame(benchmark::State &state) { paintScene(state, &newGroupScene, 7.5, 9); }
BENCHMARK(BM_NewGroupFrame)->Unit(benchmark::kMillisecond);

// «Выбор нескольких сообщений» at 6.0 s: three bubbles and their circles
// sliding off under the selection bar.
void BM_SelectedMessagesFrame(benchmark::State &state) { paintScene(state, &selectMessagesScene, 6.0, 8); }
BENCHMARK(BM_SelectedMessagesFrame)->Unit(benchmark::kMillisecond);

// «Голосовой и видеозвонок» at 5.5 s: the peer's picture over the whole
// stage, the caller block shrunk and the four call buttons.
void BM_VideoCallFrame(benchmark::State &state) { paintScene(state, &callScene, 5.5, 8); }
BENCHMARK(BM_VideoCallFrame)->Unit(benchmark::kMillisecond);

// The busiest frames of the settings' demonstrations: «Прокрутка по датам»
// at 3.0 s, the chat half scrolled back with its thumb and date chip, and
// «Анимация реакций» at 2.0 s, the burst's two rings and eighteen sparks.
void BM_DateScrubberFrame(benchmark::State &state) { paintScene(state, &dateScrubberScene, 3.0, 7); }
BENCHMARK(BM_DateScrubberFrame)->Unit(benchmark::kMillisecond);

void BM_EmojiMotionFrame(benchmark::State &state) { paintScene(state, &emojiMotionScene, 2.0, 6); }
BENCHMARK(BM_EmojiMotionFrame)->Unit(benchmark::kMillisecond);

} // namespace
