// One frame of the winter look over a window standing still: a 1200 x 800
// window of a header with its garland and a list of 40 rows of text under
// the snow, the winter clock moved on by a frame and every repaint it asked
// for landed. The figure is the UI thread's time a frame; the counters say
// what Qt repainted of the widgets under it ("widgets_painted" a frame) and
// whether the frame went straight into the window ("direct"). /light and
// /storm are the amounts; /repaint:1 also asks Qt to repaint where the
// flakes were and are, as a frame did before the snow kept its own
// backdrop. Budget: light snow and garlands within 2 % of a core at the
// idle frame rate of 33 ms (0.66 ms a frame), no widget repainted.

#include "support/fake_clock.h"

#include "config/preferences.h"
#include "state/winter/winter_theme_preferences.h"
#include "theme/theme_controller.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_header_garland.h"
#include "ui/winter/winter_snowfall.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// Frames when the bench hands them out.
class HandedFrames final : public FrameScheduler {
public:
    void requestFrame(std::function<void(Duration)> onFrame) override { m_pending.push_back(std::move(onFrame)); }
    void deliver(Duration stamp)
    {
        auto pending = std::exchange(m_pending, {});
        for (auto &frame : pending)
            frame(stamp);
    }

private:
    std::vector<std::function<void(Duration)>> m_pending;
};

// Counts the paints of every widget of the window but the snow.
class PaintCount : public QObject {
public:
    QObject *snow = nullptr;
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint && watched != snow && watched->isWidgetType() ? 1 : 0;
        return false;
    }
};

const QTimeZone kZone(3 * 3600);

struct SnowyWindow {
    QTemporaryDir dir;
    Preferences prefs{dir.path() + QStringLiteral("/prefs.json")};
    velmina::testing::FakeClock clock{QDateTime(QDate(2026, 12, 10), QTime(12, 0), kZone).toMSecsSinceEpoch() * 1000};
    HandedFrames frames;
    std::unique_ptr<WinterThemePreferences> winter;
    std::unique_ptr<WinterClock> winterClock;
    QWidget root;
    WinterSnowfall *snow = nullptr;
    PaintCount count;

    explicit SnowyWindow(WinterSnow amount)
    {
        prefs.load();
        new ThemeController(&root);
        winter = std::make_unique<WinterThemePreferences>(
            WinterThemePreferences::Deps{.preferences = prefs, .clock = clock, .zone = kZone});
        winter->init(nullptr, {});
        winter->setSnow(amount);
        winterClock = std::make_unique<WinterClock>(WinterClock::Deps{.clock = clock, .frames = frames});
        new WinterThemeScope(&root, {.preferences = *winter, .clock = *winterClock});
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        auto *header = new QLabel(QStringLiteral("Чаты"));
        header->setFixedHeight(56);
        column->addWidget(header);
        column->addWidget(new WinterHeaderGarland(20));
        for (int row = 0; row < 40; ++row)
            column->addWidget(new QLabel(QStringLiteral("Собеседник %1 · Привет! Как дела, что нового на этой неделе?").arg(row)));
        snow = new WinterSnowfall(&root);
        count.snow = snow;
        root.resize(1200, 800);
        root.show();
        while (!root.windowHandle() || !root.windowHandle()->isExposed())
            QCoreApplication::processEvents();
        for (QWidget *w : root.findChildren<QWidget *>())
            w->installEventFilter(&count);
        // The first frame only starts the clock's count.
        frame();
    }
    ~SnowyWindow()
    {
        while (!root.children().isEmpty())
            delete root.children().last();
    }

    void frame()
    {
        clock.advance(winterClock->interval());
        frames.deliver(clock.monotonic());
        QCoreApplication::processEvents();
    }
};

// range(0): 0 light, 1 storm; range(1): 1 Qt repaints under the flakes too.
void BM_IdleWindowSnowFrame(benchmark::State &state)
{
    SnowyWindow window(state.range(0) ? WinterSnow::storm : WinterSnow::light);
    const bool repaint = state.range(1) != 0;
    int direct = 0;
    window.count.paints = 0;
    QRegion before = window.snow->drawnRegion();
    for (auto _ : state) {
        window.frame();
        if (repaint) {
            const QRegion now = window.snow->drawnRegion();
            window.snow->update(before | now);
            before = now;
            QCoreApplication::processEvents();
        }
        direct += window.snow->lastFrameDirect() ? 1 : 0;
    }
    const double n = double(state.iterations());
    state.counters["widgets_painted"] = window.count.paints / n;
    state.counters["direct"] = direct / n;
}
BENCHMARK(BM_IdleWindowSnowFrame)
    ->ArgNames({"storm", "repaint"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
