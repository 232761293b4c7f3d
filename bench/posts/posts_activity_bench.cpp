// The posts activity's "Показать ещё": one more page of 24 notices shown
// below a list that already holds 24, 96 or 192, laid out and painted (the
// budget: 16 ms whatever the list holds; 192 under 50 ms was the issue).

#include "state/posts/posts_api.h"
#include "support/signed_in_account.h"
#include "ui/posts/posts_activity_screen.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// A page of the server's answer: `count` notices from `first` on, every
// third one unread, with a person, a post and a preview as a like has.
Json noticesPage(int first, int count)
{
    Json items = Json::array();
    for (int i = first; i < first + count; ++i) {
        Json notice{{"_id", QStringLiteral("notice-%1").arg(i).toStdString()},
                    {"type", "like"},
                    {"text", QStringLiteral("Борис оценил ваш пост %1").arg(i).toStdString()},
                    {"preview", "Утро в горах"},
                    {"actorInfo", {{"id", "6650a1f0c0ffee0000000002"}, {"name", "Boris Petrov"}}},
                    {"post", "6650a1f0c0ffee0000004001"},
                    {"createdAt", bench::isoAt(-i * 600)}};
        if (i % 3 != 0)
            notice["readAt"] = bench::isoAt(0);
        items.push_back(notice);
    }
    return Json{{"items", items}, {"nextCursor", "more"}, {"unreadCount", count / 3}};
}

void BM_ActivityPageAppended(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    const int held = static_cast<int>(run.range(0));
    QImage frame(400, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        run.PauseTiming();
        auto screen = std::make_unique<PostsActivityScreen>(api);
        screen->resize(400, 900);
        screen->show();
        for (int page = 0; page * 24 < held; ++page)
            screen->takePage(noticesPage(page * 24, 24), page == 0);
        // Every layout the pages asked for settled before the measure.
        for (int settle = 0; settle < 5; ++settle)
            QCoreApplication::processEvents();
        run.ResumeTiming();
        screen->takePage(noticesPage(held, 24), false);
        QCoreApplication::processEvents();
        frame.fill(Qt::white);
        QPainter painter(&frame);
        screen->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
        run.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_ActivityPageAppended)->Arg(24)->Arg(96)->Arg(192)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
