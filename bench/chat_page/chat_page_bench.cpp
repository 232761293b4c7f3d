// Opening a chat must not cost more with 10,000 messages than with 10: the
// page lays out only the rows in view. Budgets: 50 ms from opening a
// 10,000-message chat to its first painted frame, 4 ms for one frame while
// the history scrolls, 30 ms for a jump to the oldest of 10,000 messages
// until its frame is painted.

#include "support/signed_in_account.h"

#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat_look/chat_look.h"
#include "utils/async.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>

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
    const Json peer{{"_id", kPeer}, {"username", "Собеседник"}};
    ChatsStateTestAccess::applyLoaded(
        chats, Json::array({Json{{"_id", kChat},
                                 {"type", "private"},
                                 {"participants", Json::array({Json{{"_id", kMe.toStdString()}, {"username", "Анна"}},
                                                               peer})},
                                 {"updatedAt", isoAt(count)}}}));
    std::vector<MessagePtr> history;
    history.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string id = QStringLiteral("65d0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString();
        history.push_back(Message::fromJson(
            Json{{"_id", id},
                 {"chatId", kChat},
                 {"sender", i % 3 ? peer : Json{{"_id", kMe.toStdString()}, {"username", "Анна"}}},
                 {"content", i % 5 ? "Короткое сообщение истории" :
                                     "Сообщение подлиннее, чтобы строка переносилась на узком окне и занимала "
                                     "несколько строк в пузыре"},
                 {"createdAt", isoAt(i * 60)}},
            account->clock));
    }
    chats.replaceMessages(history);
    return account;
}

void paint(QWidget &widget, QImage &frame)
{
    QPainter painter(&frame);
    widget.render(&painter);
}

// The chat's page open in a window of 900 × 700 with its first frame
// painted, and a frame of the list's size to paint the next ones into.
struct ShownPage {
    explicit ShownPage(Account &account)
        : page(*account.state, {.chatId = QString::fromStdString(kChat), .title = QStringLiteral("Чат")}, true, [] {})
    {
        page.resize(900, 700);
        page.show();
        list = page.list();
        frame = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        paint(*list->viewport(), frame);
    }
    ChatDetailScreen page;
    MessageListView *list = nullptr;
    QImage frame;
};

// Each page opens in `window` (null: as a window of its own) and its first
// frame is painted.
void openToFirstPaint(benchmark::State &run, QWidget *window)
{
    const auto account = accountWithHistory(int(run.range(0)));
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : run) {
        ChatDetailScreen page(*account->state, {.chatId = QString::fromStdString(kChat), .title = QStringLiteral("Чат")},
                              true, [] {}, window);
        page.resize(frame.size());
        page.show();
        paint(page, frame);
        benchmark::DoNotOptimize(page.list()->rows().size());
        run.PauseTiming();
        page.hide();
        run.ResumeTiming();
    }
    run.SetItemsProcessed(run.iterations());
}

// As the app opens a chat: in its window, whose chat look (the wallpaper's
// rendered pattern among it) outlives the pages opened in it.
void BM_OpenChatToFirstPaint(benchmark::State &run)
{
    QWidget window;
    new ChatLook(&window);
    window.resize(900, 700);
    window.show();
    openToFirstPaint(run, &window);
}
BENCHMARK(BM_OpenChatToFirstPaint)->Arg(10)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The page as a window of its own, which the app never opens: each one
// makes its own chat look and renders the wallpaper's pattern again, on a
// worker that shares the core. Kept to compare with the figures measured
// this way before.
void BM_OpenChatInItsOwnWindowToFirstPaint(benchmark::State &run) { openToFirstPaint(run, nullptr); }
BENCHMARK(BM_OpenChatInItsOwnWindowToFirstPaint)->Arg(10)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_PaintScrolledFrame(benchmark::State &run)
{
    const auto account = accountWithHistory(int(run.range(0)));
    ShownPage shown(*account);
    MessageListView *list = shown.list;
    QImage &frame = shown.frame;
    double offset = 0;
    for (auto _ : run) {
        // One wheel step further into the history each frame.
        offset += 120;
        list->jumpTo(offset);
        paint(*list->viewport(), frame);
    }
    benchmark::DoNotOptimize(list->rows().size());
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_PaintScrolledFrame)->Arg(10'000)->Unit(benchmark::kMicrosecond);

QCoro::Task<> noteJump(QCoro::Task<bool> jump, std::optional<bool> &result)
{
    result = co_await std::move(jump);
}

void BM_JumpToOldestMessage(benchmark::State &run)
{
    const auto account = accountWithHistory(int(run.range(0)));
    const QString oldest = QStringLiteral("65d0%1").arg(0, 20, 16, QLatin1Char('0'));
    ShownPage shown(*account);
    ChatDetailScreen &page = shown.page;
    MessageListView *list = shown.list;
    QImage &frame = shown.frame;
    for (auto _ : run) {
        std::optional<bool> jumped;
        spawnDetached(noteJump(page.screenState().history().bringMessageIntoView(oldest), jumped));
        // The layouts of the attempts, and the scroll's time on the clock.
        while (!jumped) {
            QCoreApplication::processEvents();
            account->clock.advance(ChatPageHistory::kJumpScroll);
        }
        // The build that shows the flash, then its frame.
        QCoreApplication::processEvents();
        paint(*list->viewport(), frame);
        if (!*jumped)
            run.SkipWithError("the jump did not reach the oldest message");
        run.PauseTiming();
        list->jumpTo(0);
        QCoreApplication::processEvents();
        run.ResumeTiming();
    }
    benchmark::DoNotOptimize(list->rows().size());
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_JumpToOldestMessage)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
