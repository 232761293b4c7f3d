// Scrolling a long chat as a person does, a wheel step a frame: the gap
// between one painted frame and the next, over 600 frames into a history
// of 10,000 messages (the page lays out the rows coming into view as it
// goes). Budget: the 99th percentile gap within a 60 Hz frame, 17 ms. The
// figure is the mean gap; the counters give the median, p99 and the
// longest.

#include "support/signed_in_account.h"

#include "ui/chat/chat_detail_screen.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace velmina;

namespace {

using Account = bench::SignedInAccount;
using bench::isoAt;
using bench::kMe;

const std::string kChat = "65b000000000000000000001";
const std::string kPeer = "65c000000000000000000001";

// A private chat whose stored history holds `count` messages of a few lines.
std::unique_ptr<Account> accountWithHistory(int count)
{
    auto account = std::make_unique<Account>();
    ChatsState &chats = account->state->chats();
    const Json me{{"_id", kMe.toStdString()}, {"username", "Анна"}};
    const Json peer{{"_id", kPeer}, {"username", "Собеседник"}};
    ChatsStateTestAccess::applyLoaded(chats, Json::array({Json{{"_id", kChat},
                                                               {"type", "private"},
                                                               {"participants", Json::array({me, peer})},
                                                               {"updatedAt", isoAt(count)}}}));
    std::vector<MessagePtr> history;
    history.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string id = QStringLiteral("65d0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString();
        history.push_back(Message::fromJson(
            Json{{"_id", id},
                 {"chatId", kChat},
                 {"sender", i % 3 ? peer : me},
                 {"content", i % 5 ? "Короткое сообщение истории"
                                   : "Сообщение подлиннее, чтобы строка переносилась на узком окне и занимала "
                                     "несколько строк в пузыре"},
                 {"createdAt", isoAt(i * 60)}},
            account->clock));
    }
    chats.replaceMessages(history);
    return account;
}

double percentile(std::vector<double> gaps, double share)
{
    if (gaps.empty())
        return 0;
    std::sort(gaps.begin(), gaps.end());
    return gaps[std::min(gaps.size() - 1, std::size_t(share * double(gaps.size())))];
}

void BM_ScrollFrameGaps(benchmark::State &run)
{
    const auto account = accountWithHistory(int(run.range(0)));
    std::vector<double> gaps;
    for (auto _ : run) {
        run.PauseTiming();
        ChatDetailScreen page(*account->state, {.chatId = QString::fromStdString(kChat), .title = QStringLiteral("Чат")},
                              true, [] {});
        page.resize(900, 700);
        page.show();
        QCoreApplication::processEvents();
        MessageListView *list = page.list();
        QWidget *viewport = list->viewport();
        QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        run.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        for (int step = 0; step < 600; ++step) {
            // A wheel step up, into the older messages, then what the loop
            // does before the next frame, and the frame.
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            QCoreApplication::processEvents();
            QPainter painter(&frame);
            viewport->render(&painter);
            painter.end();
            gaps.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
        }
        benchmark::DoNotOptimize(list->rows().size());
    }
    double total = 0;
    for (double gap : gaps)
        total += gap;
    run.counters["mean_gap_ms"] = gaps.empty() ? 0 : total / double(gaps.size());
    run.counters["p50_gap_ms"] = percentile(gaps, 0.5);
    run.counters["p99_gap_ms"] = percentile(gaps, 0.99);
    run.counters["max_gap_ms"] = percentile(gaps, 1.0);
}
BENCHMARK(BM_ScrollFrameGaps)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
