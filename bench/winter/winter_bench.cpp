// The winter look's costs on the UI thread: one frame of a storm over a
// 1920 x 1080 window (the flakes worked out, the region they repaint, the
// one batched draw), the chat pattern at 1200 x 900 recorded into a still
// and copied from it, and the winter clock's timer while the app is hidden
// or nothing winter is on screen; the tree room's crown recorded into its
// still at 335 x 396, and one frame of the tree room's page with 60 toys
// and its lights burning; a frame of the snow post's board with 40 falling items and 9
// sparks, and a frame of the games page's hub scrolled down. Budgets: a
// frame within 2 ms, a record within 20 ms, a copy within 0.5 ms, no timer
// hidden or idle, the crown within 15 ms, a room frame within 4 ms, a snow
// post frame within 2 ms and a scrolled hub frame within 4 ms.

#include "config/preferences.h"
#include "platform/app_lifecycle.h"
#include "state/winter/winter_game.h"
#include "ui/winter_room/games/winter_game_page.h"
#include "ui/winter_room/games/winter_minigames.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_snowfall.h"
#include "ui/winter/winter_stills.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_lights_painter.h"
#include "ui/winter_room/art/tree_room_life_painter.h"
#include "ui/winter_room/art/tree_room_painter.h"
#include "ui/winter_room/art/tree_toy_painter.h"
#include "ui/winter_room/winter_tree_room.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

constexpr QSize kScreen(1920, 1080);

// range(0): 1 dark.
void BM_StormFrame(benchmark::State &state)
{
    const bool dark = state.range(0) != 0;
    QImage window(kScreen, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    const QPixmap &atlas = winterFlakeAtlas(dark);
    double time = 3.0;
    double share = 0;
    for (auto _ : state) {
        const SnowFrame frame =
            snowFrame(QSizeF(kScreen), time, WinterSnow::storm, WinterFlake::mixed, WinterWind::gusts, dark, 1.0);
        const QRegion region = snowFrameRegion(frame);
        QPainter painter(&window);
        painter.setClipRegion(region);
        painter.drawPixmapFragments(frame.fragments.data(), static_cast<int>(frame.fragments.size()), atlas);
        painter.end();
        qint64 area = 0;
        for (const QRect &r : region)
            area += qint64(r.width()) * r.height();
        share = double(area) / (kScreen.width() * kScreen.height());
        time += 0.016;
        benchmark::DoNotOptimize(window.bits());
    }
    state.counters["flakes"] = snowFlakeCount(QSizeF(kScreen), WinterSnow::storm, 1.0);
    // Of the window, what a frame marks for repainting (the flakes' places).
    state.counters["repaint_share"] = share;
}

// The frame's parts alone: range(0) 0 the flakes, 1 their region, 2 the draw.
void BM_StormFramePart(benchmark::State &state)
{
    QImage window(kScreen, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    const SnowFrame frame =
        snowFrame(QSizeF(kScreen), 3.0, WinterSnow::storm, WinterFlake::mixed, WinterWind::gusts, true, 1.0);
    const QPixmap &atlas = winterFlakeAtlas(true);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(
                snowFrame(QSizeF(kScreen), 3.0, WinterSnow::storm, WinterFlake::mixed, WinterWind::gusts, true, 1.0));
            break;
        case 1:
            benchmark::DoNotOptimize(snowFrameRegion(frame));
            break;
        default: {
            QPainter painter(&window);
            painter.drawPixmapFragments(frame.fragments.data(), static_cast<int>(frame.fragments.size()), atlas);
        }
        }
    }
}

const WinterStills::Painter kWallpaper = [](QPainter &p, QSizeF size) {
    paintWinterWallpaper(p, size, WinterWallpaper::village, QColor(0x2F, 0x66, 0x90), false);
};

void BM_WallpaperStillRecord(benchmark::State &state)
{
    WinterStills stills;
    for (auto _ : state) {
        stills.clear();
        benchmark::DoNotOptimize(stills.imageFor(QStringLiteral("wallpaper"), {1200, 900}, kWallpaper, 1).bits());
    }
}

void BM_WallpaperStillCopy(benchmark::State &state)
{
    WinterStills stills;
    QImage window(1200, 900, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&window);
        paintWinterStill(painter, {1200, 900}, stills, QStringLiteral("wallpaper"), kWallpaper, 1, 900);
        painter.end();
        benchmark::DoNotOptimize(window.bits());
    }
    state.counters["recordings"] = stills.recordings();
}

// Not a timing: whether the clock keeps a timer while hidden or unused.
void BM_HiddenAndIdleKeepNoTimer(benchmark::State &state)
{
    SystemClock clock;
    EventLoopFrameScheduler frames(clock, [] { return Duration(std::chrono::milliseconds(16)); });
    ManualAppLifecycle lifecycle(LifecycleState::resumed);
    WinterClock winter({.clock = clock, .frames = frames, .lifecycle = &lifecycle});
    int timers = 0;
    for (auto _ : state) {
        timers += winter.ticking(); // idle: nothing listens
        {
            const auto listening = winter.fast().listen([](double) {});
            if (!winter.ticking())
                state.SkipWithError("a listener in front started no timer");
            lifecycle.set(LifecycleState::hidden);
            timers += winter.ticking();
            lifecycle.set(LifecycleState::resumed);
        }
        timers += winter.ticking();
    }
    state.counters["timers_hidden_or_idle"] = timers;
}

void BM_TreeCrownRecord(benchmark::State &state)
{
    WinterStills stills;
    const WinterStills::Painter crown = [](QPainter &p, QSizeF size) {
        TreeCrownPainter(TreeBranches::snowy, TreeTopper::star).paint(p, size);
    };
    for (auto _ : state) {
        stills.clear();
        benchmark::DoNotOptimize(stills.imageFor(QStringLiteral("crown"), QSizeF(335, 396), crown, 1.0, 48).bits());
    }
}

// One frame of the tree room as the page paints it at 390 × 600 with 60
// toys and the lights burning: the room's life repaints the whole room on
// every beat, so the still room and crown are copied, the life and the
// lights drawn and every toy view painted over them.
void BM_TreeRoomFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    prefs.load();
    SystemClock clock;
    WinterThemePreferences winter({.preferences = prefs, .clock = clock});
    winter.init(nullptr, {});
    EventLoopFrameScheduler frames(clock, [] { return Duration(std::chrono::milliseconds(16)); });
    WinterClock winterClock({.clock = clock, .frames = frames});
    QWidget root;
    new WinterThemeScope(&root, {.preferences = winter, .clock = winterClock});
    auto *page = new WinterTreeRoom({.preferences = prefs,
                                     .clock = clock,
                                     .accountId = QStringLiteral("u1"),
                                     .documentsFolder = [&dir] { return dir.path(); }},
                                    &root);
    // The room takes what the panel leaves: 390 × 600 in this page.
    root.resize(414, 806);
    page->resize(414, 806);
    root.show();
    for (int i = 0; i < 200 && !page->editor().ready(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QStringList arts{QStringLiteral("ball_red"), QStringLiteral("bell"), QStringLiteral("cone"),
                           QStringLiteral("globe"), QStringLiteral("ginger"), QStringLiteral("lantern")};
    page->editor().clearToys();
    for (int i = 0; i < 60; ++i)
        page->editor().add(TreeToyKind::art, arts[i % arts.size()]);
    page->editor().select(std::nullopt);
    // The toys' drops and the toolbar's fade run their course.
    for (int i = 0; i < 80; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QWidget *room = page->room();
    QImage frame(room->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        room->render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["toys"] = double(page->toyViews().size());
    state.counters["lit"] = page->editor().tree().lights ? 1 : 0;
    state.counters["room_height"] = room->height();
}

// The room frame's parts alone: range(0) 0 the two stills copied, 1 the
// room's life, 2 the lights, 3 the 60 toys.
void BM_TreeRoomFramePart(benchmark::State &state)
{
    const int part = int(state.range(0));
    const QSizeF roomSize(390, 600);
    const TreeRoomLayout layout(roomSize);
    WinterStills stills;
    QImage frame(roomSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    const QStringList arts{QStringLiteral("ball_red"), QStringLiteral("bell"), QStringLiteral("cone"),
                           QStringLiteral("globe"), QStringLiteral("ginger"), QStringLiteral("lantern")};
    const TreeRoomLifePainter life(QStringLiteral("train,cat"), TreeMood::night, true, true,
                                   WinterGarlandPalette::festive);
    double time = 1.0;
    for (auto _ : state) {
        QPainter p(&frame);
        if (part == 0) {
            paintWinterStill(p, roomSize, stills, QStringLiteral("room"), [](QPainter &q, QSizeF size) {
                TreeRoomPainter(QStringLiteral("train,cat"), TreeMood::night, true, 6).paint(q, size);
            }, 1.0);
        }
        if (part == 1)
            life.paint(p, roomSize, time);
        p.translate(layout.tree.topLeft());
        if (part == 0) {
            paintWinterStill(p, layout.tree.size(), stills, QStringLiteral("crown"), [](QPainter &q, QSizeF size) {
                TreeCrownPainter(TreeBranches::green, TreeTopper::star).paint(q, size);
            }, 1.0, 0, 48);
        }
        if (part == 2) {
            const TreeLightsShape lights = treeLightsShape(layout.tree.size(), WinterGarlandMotion::twinkle, time);
            for (const TreeLightBulb &bulb : lights.bulbs)
                drawGarlandBulb(p, bulb.centre, Qt::yellow, lights.radius, bulb.glow);
        }
        if (part == 3) {
            const double d = 0.135 * layout.tree.width();
            for (int i = 0; i < 60; ++i) {
                p.save();
                p.translate(layout.tree.width() * (0.2 + 0.6 * ((i * 7) % 10) / 10.0),
                            layout.tree.height() * (0.25 + 0.6 * ((i * 3) % 10) / 10.0));
                TreeToyPainter(arts[i % arts.size()]).paint(p, QSizeF(d, d));
                p.restore();
            }
        }
        p.end();
        time += 0.016;
        benchmark::DoNotOptimize(frame.bits());
    }
}

// The board as a running game shows it: 40 items in the game's mix (24
// gifts, 6 flakes, 7 coals, 3 bonuses), a burst of 9 sparks, the magnet's
// halo and a streak label.
void BM_SnowPostFrame(benchmark::State &state)
{
    const QSizeF board(400, 640);
    SnowPostWorld world(std::make_unique<Mt19937Random>(5));
    QList<PostFall> kinds;
    for (const auto &[kind, n] : {std::pair{PostFall::gift, 24}, std::pair{PostFall::flake, 6},
                                  std::pair{PostFall::coal, 7}, std::pair{PostFall::magnet, 1},
                                  std::pair{PostFall::slow, 1}, std::pair{PostFall::heart, 1}})
        for (int i = 0; i < n; ++i)
            kinds << kind;
    const QStringList toys{QStringLiteral("ball_red"), QStringLiteral("bell"), QStringLiteral("star"),
                           QStringLiteral("mitten")};
    for (int i = 0; i < 40; ++i)
        world.items.append(PostItem{.kind = kinds[i], .toy = toys[i % toys.size()], .x = 30.0 + (i * 37) % 340,
                                    .y = double((i * 53) % 560), .angle = i * 0.3,
                                    .size = kinds[i] == PostFall::flake ? 26.0 : 44.0});
    for (int i = 0; i < 9; ++i)
        world.sparks.append(PostSpark{.x = 200.0 + i, .y = 560, .age = 0.1 * i, .vx = 10, .vy = -20,
                                      .color = QColor(255, 217, 138)});
    world.magnet = 3;
    world.streak = 7;
    QImage frame(board.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        SnowPostBoard::paintWorld(p, world, board);
        p.end();
        world.time += 0.016;
        benchmark::DoNotOptimize(frame.bits());
    }
}

// The games page's hub at 400 × 800 scrolled to its workshop, painted whole.
void BM_GameHubScrolledFrame(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    prefs.load();
    prefs.setString(WinterGame::stateKey(QStringLiteral("u1")), QStringLiteral("{\"season\":2026,\"flakes\":130}"));
    SystemClock clock;
    WinterGame game({.preferences = prefs, .clock = clock});
    WinterGamePage page({.game = game, .clock = clock, .accountId = QStringLiteral("u1")});
    page.resize(400, 800);
    page.show();
    for (int i = 0; i < 200 && page.view() != WinterGamePage::View::hub; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    page.hubScroll()->verticalScrollBar()->setValue(page.hubScroll()->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&frame);
        page.render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    // 1 when the hub was painted (the local date lies in a season).
    state.counters["hub"] = page.view() == WinterGamePage::View::hub ? 1 : 0;
}

BENCHMARK(BM_TreeCrownRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnowPostFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameHubScrolledFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeRoomFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeRoomFramePart)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StormFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StormFramePart)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WallpaperStillRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WallpaperStillCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HiddenAndIdleKeepNoTimer)->Iterations(100);

} // namespace
