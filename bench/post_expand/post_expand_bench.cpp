// A post of 200,000 characters (lines of text) in the card column at 400 and
// 1200 px: a tap on its control lays it out and paints the column. /0 the
// first tap ("Показать полностью"), /9 the tenth ("Показать ещё" with nine
// steps shown). Budget: a tap within 50 ms, whatever the length.

#include "state/posts/posts_api.h"
#include "support/signed_in_account.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

Json longPost()
{
    QString text;
    for (int i = 0; text.size() < 200'000; ++i)
        text += QStringLiteral("Строка %1 длинного поста с #тегом и ссылкой https://velmina.ru/%1.\n").arg(i);
    const Json author{{"id", "6650a1f0c0ffee0000000002"}, {"name", "Boris Petrov"}};
    return Json{{"id", "6650a1f0c0ffee00000020b1"}, {"author", author}, {"text", text.left(200'000).toStdString()},
                {"publishedAt", bench::isoAt(0)}};
}

// range(0): width; range(1): the taps before the one measured.
void BM_LongPostTap(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    const Json post = longPost();
    QImage frame(static_cast<int>(run.range(0)), 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        run.PauseTiming();
        auto column = std::make_unique<PostsCardColumn>(api, PostsDeps{}, false);
        column->resize(frame.size());
        column->setPosts({post});
        column->show();
        QCoreApplication::processEvents();
        PostCard *card = column->builtCards().empty() ? nullptr : column->builtCards().front().second;
        if (!card || !card->textToggle()) {
            run.SkipWithError("no card with a control");
            break;
        }
        for (int tap = 0; tap < run.range(1); ++tap) {
            card->textToggle()->click();
            QCoreApplication::processEvents();
        }
        run.ResumeTiming();
        card->textToggle()->click();
        // The column lays the card out again in the turn after the tap.
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        column->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
        run.PauseTiming();
        column.reset();
        QCoreApplication::processEvents();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_LongPostTap)->Args({400, 0})->Args({1200, 0})->Args({400, 9})->Args({1200, 9})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
