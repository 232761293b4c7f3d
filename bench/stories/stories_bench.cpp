// The stories strip and viewer of a busy feed: one frame of a 200-ring
// strip at the start of the row and scrolled to its middle (the budget:
// 4 ms), and the viewer's page change to the next 1080 × 1920 picture with
// the frame that shows it (the budget: 8 ms). Pictures come decoded at the
// size asked for, as the memory cache holds them. A ring's name of 2,000
// or 5,000 characters cut into its two lines (the budget: 1 ms), and a
// caption of 120,000 characters repainted once laid out (the budget: 8 ms).
// An official story's reaction burst: one frame of its nine copies half way
// up (the budget: 4 ms, a quarter of a 60 Hz frame).

#include "support/fake_clock.h"
#include "support/signed_in_account.h"

#include "state/stories/stories_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/stories/official_story_actions.h"
#include "ui/stories/stories_strip.h"
#include "ui/stories/story_faces.h"
#include "ui/stories/story_rules.h"
#include "ui/stories/story_viewer.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

#include <map>

namespace velmina {

// The feed as a load leaves it, without a server.
class AppStateTestAccess {
public:
    static void setStoriesFeed(AppState &state, Json feed)
    {
        StoriesState &stories = state.stories();
        stories.setFeed(std::move(feed));
        stories.m_feedLoaded = true;
        state.notifyListeners();
    }
};

} // namespace velmina

using namespace velmina;

namespace {

// Every picture decoded to fit the size asked for, once per size.
class ReadyPictures final : public PictureSource {
public:
    explicit ReadyPictures(QSize full) : m_full(full) {}
    QImage picture(const QString &, int pixels) override
    {
        QImage &image = m_bySize[pixels];
        if (image.isNull()) {
            image = QImage(m_full.scaled(pixels, pixels, Qt::KeepAspectRatio), QImage::Format_RGB32);
            image.fill(QColor(70, 120, 190));
        }
        return image;
    }

private:
    QSize m_full;
    std::map<int, QImage> m_bySize;
};

std::string storyId(int author, int story)
{
    return QStringLiteral("66%1%2").arg(author, 14, 10, QLatin1Char('0')).arg(story, 8, 10, QLatin1Char('0')).toStdString();
}

Json authorGroup(int author, int stories)
{
    Json items = Json::array();
    for (int s = 0; s < stories; ++s)
        items.push_back({{"_id", storyId(author, s)},
                         {"url", "/uploads/story-" + storyId(author, s) + ".jpg"},
                         {"type", "image"},
                         {"desc", s == 0 ? "Утро в горах, вид с перевала" : ""},
                         {"likes", Json::array()}});
    const std::string id = QStringLiteral("65%1").arg(author, 22, 10, QLatin1Char('0')).toStdString();
    return {{"user", {{"_id", id}, {"username", "автор " + std::to_string(author)}, {"avatar", "/uploads/a" + id + ".jpg"}}},
            {"items", items},
            {"hasNew", author % 3 != 0}};
}

struct Window {
    QWidget root;
    Window()
    {
        new MediaSettings(&root);
        new ThemeController(&root);
    }
};

// range(0): rings; range(1): 0 the row's start, 1 scrolled to its middle.
void BM_PaintStoriesStripFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    const int rings = int(run.range(0));
    Json feed = Json::array();
    for (int i = 0; i < rings; ++i)
        feed.push_back(authorGroup(i, 2));
    AppStateTestAccess::setStoriesFeed(*account.state, std::move(feed));
    Window window;
    auto *box = new QVBoxLayout(&window.root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *strip = new StoriesFeedHorizontalList(*account.state, {}, {});
    ReadyPictures avatars(QSize(400, 400));
    strip->setPictureSource(&avatars);
    strip->setFixedHeight(116);
    box->addWidget(strip);
    window.root.resize(1200, 116);
    window.root.show();
    QCoreApplication::processEvents();
    if (run.range(1)) {
        // The wheel half way along the row.
        const int steps = (strip->entryRect(strip->entryCount() - 1).right() - strip->width()) / 2 / 60;
        for (int i = 0; i < steps; ++i) {
            QWheelEvent wheel(QPointF(100, 50), QPointF(100, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(strip, &wheel);
        }
    }
    // The strip's own paint: the window's background under it is the chat
    // list's, whose fill the raster engine splits over its threads.
    QImage frame(strip->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    for (auto _ : run) {
        QPainter painter(&frame);
        strip->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
    run.counters["first_ring_x"] = strip->entryRect(1).x();
}
BENCHMARK(BM_PaintStoriesStripFrame)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

// One iteration: a tap's page change (on to the last story, then back to
// the first) and the frame that shows its 1080 × 1920 picture.
void BM_StoryPageChangeToPicture(benchmark::State &run)
{
    bench::SignedInAccount account;
    const Json group = authorGroup(1, 4);
    AppStateTestAccess::setStoriesFeed(*account.state, Json::array({group}));
    Window window;
    auto *viewer = new StoryRingViewer(*account.state, group, QStringLiteral("автор 1"), 0, &window.root);
    ReadyPictures pictures(QSize(1080, 1920));
    viewer->setPictureSource(&pictures);
    window.root.resize(720, 1000);
    viewer->setGeometry(window.root.rect());
    window.root.show();
    QCoreApplication::processEvents();
    QImage frame(window.root.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        window.root.render(&painter); // the pictures at this size, decoded once
    }
    bool forward = true;
    for (auto _ : run) {
        if (viewer->paging().index == 3)
            forward = false;
        else if (viewer->paging().index == 0)
            forward = true;
        if (forward)
            viewer->next();
        else
            viewer->previous();
        QPainter painter(&frame);
        window.root.render(&painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
    run.counters["shown_picture"] = viewer->showsPicture();
}
BENCHMARK(BM_StoryPageChangeToPicture)->Unit(benchmark::kMillisecond);

void BM_RingNameCutIntoTwoLines(benchmark::State &run)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const QString name = QStringLiteral("Анна Смирнова ").repeated(int(run.range(0)) / 14 + 1).left(run.range(0));
    for (auto _ : run)
        benchmark::DoNotOptimize(twoLines(metrics, name, 74));
}
BENCHMARK(BM_RingNameCutIntoTwoLines)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LongCaptionRepainted(benchmark::State &run)
{
    QFont font;
    font.setPixelSize(14);
    const QString caption = QStringLiteral("Утро в горах, снег и солнце. ").repeated(120000 / 29 + 1).left(120000);
    KeptStoryCaption kept;
    QImage frame(1000, 400, QImage::Format_ARGB32_Premultiplied);
    kept.lines(caption, font, 944, 20);
    for (auto _ : run) {
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.setClipRect(QRect(16, 16, 968, 368));
        kept.lines(caption, font, 944, 20).draw(painter, QPointF(28, 24));
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_LongCaptionRepainted)->Unit(benchmark::kMillisecond);

void BM_ReactionBurstFrame(benchmark::State &run)
{
    using namespace std::chrono_literals;
    testing::FakeClock clock;
    Window window;
    window.root.resize(400, 700);
    auto *actions = new OfficialStoryActions(
        clock, {QStringLiteral("🔥"), QStringLiteral("👍")}, std::nullopt,
        [](std::optional<QString> emoji) -> QCoro::Task<StoryReactionResult> {
            co_return StoryReactionResult{emoji, std::nullopt};
        },
        [] {}, nullptr, &window.root);
    actions->setGeometry(16, 500, 368, 120);
    window.root.show();
    actions->reactionButton(QStringLiteral("🔥"))->click();
    clock.advance(550ms);
    QWidget *burst = actions->burstLayer();
    QImage frame(burst->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        burst->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_ReactionBurstFrame)->Unit(benchmark::kMicrosecond);

} // namespace
