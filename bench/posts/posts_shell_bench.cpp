// The posts section's switch between "Лента" and "Подписки", each holding
// 60 cards already loaded: the other page shown and its first frame painted
// at the window's width, within 16 ms.

#include "state/posts/posts_api.h"
#include "support/signed_in_account.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/posts_social_shell.h"
#include "ui/posts/posts_tab.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// 60 posts of a feed with short texts, every fifth with a photo; `feed`
// keeps the two feeds' ids apart.
std::vector<Json> sixtyPosts(int feed)
{
    const Json author{{"id", "6650a1f0c0ffee0000000002"}, {"name", "Boris Petrov"}};
    std::vector<Json> posts;
    for (int i = 0; i < 60; ++i) {
        Json post{{"id", QStringLiteral("shell-%1-%2").arg(feed).arg(i).toStdString()},
                  {"author", author},
                  {"text", QStringLiteral("Пост %1 с **жирным** словом, #тегом и ссылкой https://velmina.ru/%1").arg(i).toStdString()},
                  {"likesCount", i * 7},
                  {"publishedAt", bench::isoAt(i)}};
        if (i % 5 == 0)
            post["media"] = Json::array({Json{{"id", QStringLiteral("6650a1f0c0ffee000000500%1").arg(i % 10).toStdString()},
                                              {"kind", "photo"}, {"name", "p.png"}}});
        posts.push_back(post);
    }
    return posts;
}

void BM_FeedAndFollowingSwitchFirstFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    PostsSocialShell shell(*account.state, true, {}, PostsDeps{});
    shell.resize(static_cast<int>(run.range(0)), 900);
    shell.show();
    // The first loads fail against the silent origin; their ends are not
    // part of a switch.
    for (int i = 0; i < 200 && (shell.feedPage()->loading() || shell.followingPage()->loading()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    shell.feedPage()->column()->setPosts(sixtyPosts(0));
    shell.followingPage()->column()->setPosts(sixtyPosts(1));
    QImage frame(shell.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        shell.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    };
    // Each page shown once before, as a person has seen both feeds.
    shell.selectSection(PostsSocialShell::following);
    paint();
    shell.selectSection(PostsSocialShell::feed);
    paint();
    int turn = 0;
    for (auto _ : run) {
        shell.selectSection(turn++ % 2 == 0 ? PostsSocialShell::following : PostsSocialShell::feed);
        paint();
    }
}
BENCHMARK(BM_FeedAndFollowingSwitchFirstFrame)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace
