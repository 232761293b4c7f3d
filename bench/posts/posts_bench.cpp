// One scrolled frame of the posts card column: three cards (five photos, a
// poll, texts of 2,000 characters with markup) moved by a wheel's step and
// painted whole at the window's width, within 8 ms. And a feed's page: 12
// new cards put in the feed's centred band, laid out and painted, within
// 8 ms. And a post's 500 loaded comments (answers, photos, markup) moved by
// a wheel's step and painted, within 8 ms.

#include "state/posts/posts_api.h"
#include "support/signed_in_account.h"
#include "services/posts/post_comments.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_comments_screen.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

QString longText(int seed)
{
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral("Строка %1 с **жирным**, _курсивом_, #тегом и ссылкой https://velmina.ru/%1.\n").arg(seed++);
    return text.left(2000);
}

std::vector<Json> threeCards()
{
    Json photos = Json::array();
    for (int i = 0; i < 5; ++i)
        photos.push_back(Json{{"id", QStringLiteral("6650a1f0c0ffee00000010%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                              {"kind", "photo"}, {"name", "p.png"}});
    const Json author{{"id", "6650a1f0c0ffee0000000002"}, {"name", "Boris Petrov"}, {"verified", true}};
    return {
        Json{{"id", "6650a1f0c0ffee00000020a1"}, {"author", author}, {"text", longText(0).toStdString()}, {"media", photos},
             {"likesCount", 1234}, {"viewsCount", 56789}, {"publishedAt", bench::isoAt(0)}},
        Json{{"id", "6650a1f0c0ffee00000020a2"}, {"author", author}, {"text", longText(100).toStdString()},
             {"poll", Json{{"question", "Куда дальше?"}, {"options", {"В горы", "К морю", "Домой"}}, {"results", {3, 5, 1}},
                           {"choices", {1}}}}},
        Json{{"id", "6650a1f0c0ffee00000020a3"}, {"author", author}, {"text", longText(200).toStdString()}, {"media", photos}},
    };
}

void BM_ScrolledCardFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    PostsCardColumn column(api, PostsDeps{}, false);
    column.resize(static_cast<int>(run.range(0)), 900);
    column.setPosts(threeCards());
    column.show();
    QCoreApplication::processEvents();
    QImage frame(column.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = column.verticalScrollBar();
    int step = 0;
    for (auto _ : run) {
        // A wheel's step down, and back up at the end.
        bar->setValue((step++ * 120) % std::max(1, bar->maximum()));
        frame.fill(Qt::white);
        QPainter painter(&frame);
        column.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_ScrolledCardFrame)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

// A feed page of 12 posts with short texts, two of them with photos; the
// ids differ from page to page, so that every page is a new set of cards.
std::vector<Json> feedPage(int page)
{
    const Json author{{"id", "6650a1f0c0ffee0000000002"}, {"name", "Boris Petrov"}};
    std::vector<Json> posts;
    for (int i = 0; i < 12; ++i) {
        Json post{{"id", QStringLiteral("feed-%1-%2").arg(page).arg(i).toStdString()},
                  {"author", author},
                  {"text", QStringLiteral("Пост %1 ленты с **жирным** словом и #тегом").arg(i).toStdString()},
                  {"likesCount", i * 3},
                  {"publishedAt", bench::isoAt(i)}};
        if (i % 6 == 0)
            post["media"] = Json::array({Json{{"id", QStringLiteral("6650a1f0c0ffee000000300%1").arg(i % 10).toStdString()},
                                              {"kind", "photo"}, {"name", "p.png"}}});
        posts.push_back(post);
    }
    return posts;
}

void BM_FeedPageLaidOutAndPainted(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    PostsCardColumn column(api, PostsDeps{}, false);
    column.setBand(680, 10, 96);
    column.resize(static_cast<int>(run.range(0)), 900);
    column.show();
    QCoreApplication::processEvents();
    QImage frame(column.size(), QImage::Format_ARGB32_Premultiplied);
    const std::vector<Json> pages[] = {feedPage(0), feedPage(1)};
    int page = 0;
    for (auto _ : run) {
        column.setPosts(pages[page++ % 2]);
        frame.fill(Qt::white);
        QPainter painter(&frame);
        column.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
        // The loop's turn between two pages, where the last page's cards
        // go: not part of the page.
        run.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        run.ResumeTiming();
    }
}
BENCHMARK(BM_FeedPageLaidOutAndPainted)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

// 500 comments of a discussion: every fifth an answer, every seventh with a
// photo, every eleventh deleted.
std::vector<Json> discussion()
{
    const Json author{{"id", "6650a1f0c0ffee0000000003"}, {"name", "Dmitry Volkov"}};
    std::vector<Json> comments;
    for (int i = 0; i < 500; ++i) {
        Json comment{{"id", QStringLiteral("comment-%1").arg(i).toStdString()},
                     {"postId", "6650a1f0c0ffee00000020a1"},
                     {"author", author},
                     {"text", QStringLiteral("Комментарий %1 с **жирным** словом, #тегом и @boris").arg(i).toStdString()},
                     {"likesCount", i},
                     {"revision", 1},
                     {"createdAt", bench::isoAt(i)}};
        if (i % 5 == 4) {
            comment["parentId"] = QStringLiteral("comment-%1").arg(i - 1).toStdString();
            comment["parentInfo"] = Json{{"author", author}, {"text", "Тот, на который ответили"}};
        }
        if (i % 7 == 0)
            comment["media"] = Json::array({Json{{"id", QStringLiteral("6650a1f0c0ffee000000400%1").arg(i % 10).toStdString()},
                                                 {"kind", "photo"}, {"name", "p.png"}}});
        if (i % 11 == 10)
            comment["deleted"] = true;
        comments.push_back(comment);
    }
    return comments;
}

void BM_ScrolledCommentsFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    const Json post{{"id", "6650a1f0c0ffee00000020a1"}, {"owned", true}};
    PostsCardColumn column(
        [&](const Json &comment, QWidget *parent) -> QWidget * {
            return new PostCommentCard(api, comment, post, false, {}, parent);
        },
        commentId);
    column.setBand(680, 10, 12);
    column.resize(static_cast<int>(run.range(0)), 900);
    column.setPosts(discussion());
    column.show();
    QCoreApplication::processEvents();
    QImage frame(column.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = column.verticalScrollBar();
    int step = 0;
    for (auto _ : run) {
        // A wheel's step down the whole discussion, and back to the top.
        bar->setValue((step++ * 120) % std::max(1, bar->maximum()));
        frame.fill(Qt::white);
        QPainter painter(&frame);
        column.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
        run.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run.ResumeTiming();
    }
}
BENCHMARK(BM_ScrolledCommentsFrame)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace
