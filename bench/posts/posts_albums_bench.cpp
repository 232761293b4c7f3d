// An album page of 200 photos as its answer lands: the page made, its
// grid of 200 tiles laid out at the window's width and its first frame
// painted, within 16 ms.

#include "state/posts/posts_api.h"
#include "support/signed_in_account.h"
#include "ui/posts/posts_albums_screen.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QLayout>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// Builds one album answer and times a page taking it in. Each iteration makes a fresh screen,
// sizes it, hands it the shared answer and renders it into one image reused by all iterations, so
// no iteration starts with tiles already built.
Json albumAnswer()
{
    Json items = Json::array();
    // Every tenth item is a video, so i = 9, 19 and so on give 20 videos among 180 photos; the
    // four-digit padding keeps ids distinct and equally long.
    for (int i = 0; i < 200; ++i)
        items.push_back(Json{{"id", QStringLiteral("6650a1f0c0ffee0000a1%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                             {"kind", i % 10 == 9 ? "video" : "photo"}, {"name", "p.png"}});
    return Json{{"album", Json{{"id", "6650a1f0c0ffee00000a1b01"}, {"title", "Лето"}, {"kind", "photo"}, {"owned", true}}},
                {"items", items}};
}

void BM_AlbumPageFirstFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    const Json profile{{"id", "6650a1f0c0ffee0000000001"}, {"self", true}};
    const Json answer = albumAnswer();
    const QSize size(static_cast<int>(run.range(0)), 800);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        PostAlbumScreen page(api, profile, answer["album"]);
        page.resize(size);
        page.applyAnswer(answer, true);
        // The loop never turns the event loop, so the layout is activated by a direct call.
        page.layout()->activate();
        frame.fill(Qt::white);
        QPainter painter(&frame);
        page.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_AlbumPageFirstFrame)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace
