// A chat-list answer of 10,000 chats, from its bytes as they come off the
// network to the chats tab painted with it, on a list that was empty (a
// first sign-in) and on a list of the same chats (a reconnect). The app
// decodes the bytes and reads the maps on workers; the UI thread merges the
// records and paints. The figure is the whole way; the counters split it:
// decode_ms and read_ms (on workers), merge_ms and paint_ms (the UI
// thread's share, whose budget is the merge's: 30 ms every chat changed,
// 10 ms unchanged). paint_ms is the turn after the landing, in a window
// painted before the answer came and with every repaint its preparation
// asked for landed first (that one had waited on the platform's update
// timer and fell in the answer's turn): timing the first paint of a window made for the run (its
// backing store and fonts new) and then a second paint into an image of its
// own counted two paints and the window's first, none of them the list's.

#include "support/signed_in_account.h"

#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "utils/json_items.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

using bench::isoAt;
using bench::kMe;

QString idOf(const char *prefix, int i)
{
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 20, 16, QLatin1Char('0'));
}

// A chat as the server lists it: its members as people, its newest message
// and the member's own state of it.
Json chatMap(int i)
{
    const std::string id = idOf("67", i).toStdString();
    const std::string peer = idOf("66", i).toStdString();
    const auto person = [](const std::string &who, const char *name) {
        return Json{{"_id", who}, {"id", who},           {"username", name}, {"handle", nullptr},
                    {"avatar", nullptr}, {"status", "offline"}, {"lastSeen", isoAt(0)}};
    };
    return Json{{"id", id},
                {"type", "private"},
                {"name", nullptr},
                {"createdAt", isoAt(i)},
                {"updatedAt", isoAt(i)},
                {"theme", nullptr},
                {"_id", id},
                {"participants", Json::array({person(kMe.toStdString(), "Анна"), person(peer, "Собеседник")})},
                {"lastMessage",
                 Json{{"_id", id + "m"},
                      {"id", id + "m"},
                      {"chatId", id},
                      {"sender", person(peer, "Собеседник")},
                      {"content", "Привет от собеседника"},
                      {"type", "text"},
                      {"createdAt", isoAt(i)},
                      {"readBy", Json::array({peer})},
                      {"reactions", Json::array()}}},
                {"isPinned", false},
                {"mutedUntil", nullptr},
                {"clearedAt", nullptr},
                {"isArchived", false},
                {"markedUnread", false},
                {"autoDelete", Json{{"seconds", 0}}}};
}

QByteArray answerBytes(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(chatMap(i));
    return QByteArray::fromStdString(list.dump());
}

// Counts the paints of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The chats tab of a signed-in account, shown and painted once, as the
// window is on screen when an answer comes.
struct ShownList {
    bench::SignedInAccount account;
    QWidget root;
    LocalChatOptions options{account.preferences};
    ChatsTab *tab = nullptr;
    QImage frame;
    PaintCount rowPaints;

    ShownList()
    {
        new MediaSettings(&root);
        new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        tab = new ChatsTab(*account.state, {}, &options);
        box->addWidget(tab);
        root.resize(900, 800);
        root.show();
        QCoreApplication::processEvents();
        frame = QImage(root.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        root.render(&painter);
        painter.end();
        QCoreApplication::processEvents();
        tab->rowsView()->installEventFilter(&rowPaints);
    }
};

// Runs the event loop until the platform's update timer has fired: a
// repaint the preparation asked for (the scroll bar appearing resizes the
// rows) lands before the answer, not in its turn.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

double msSince(QElapsedTimer &timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

// range(0): chats; range(1): 1 when the list held the same chats before.
void BM_AnswerBytesToPaintedList(benchmark::State &run)
{
    const int count = int(run.range(0));
    const bool again = run.range(1) != 0;
    const QByteArray bytes = answerBytes(count);
    double decode = 0, read = 0, merge = 0, paint = 0, rowsPainted = 0;
    for (auto _ : run) {
        run.PauseTiming();
        auto shown = std::make_unique<ShownList>();
        ChatsState &chats = shown->account.state->chats();
        if (again) {
            const std::optional<Json> before = parseJson(bytes);
            ChatsStateTestAccess::applyLoaded(chats, *before);
            QCoreApplication::processEvents();
        }
        settle();
        run.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const std::optional<Json> list = parseJson(bytes);
        decode += msSince(timer);
        // The copy of the list the worker merges with is taken here, on the UI thread.
        ChatsStateTestAccess::ListSnapshot snapshot = ChatsStateTestAccess::snapshot(chats);
        merge += msSince(timer);
        ChatsStateTestAccess::ListRead maps = ChatsStateTestAccess::read(chats, *list, std::move(snapshot));
        read += msSince(timer);
        ChatsStateTestAccess::merge(chats, *list, std::move(maps));
        merge += msSince(timer);
        // The turn after the landing: what it posted, and the window painted
        // again through its backing store, as on screen.
        const int paintsBefore = shown->rowPaints.paints;
        QCoreApplication::processEvents();
        paint += msSince(timer);
        if (shown->tab->rowsView()->itemCount() < count)
            run.SkipWithError("the list did not show every chat");
        // A first answer paints its rows; the same answer again repaints
        // only the rows it changed (rows_painted says how many).
        const bool painted = shown->rowPaints.paints != paintsBefore;
        rowsPainted += painted ? shown->tab->rowsView()->paintedRows() : 0;
        if (!again && (!painted || shown->tab->rowsView()->paintedRows() == 0))
            run.SkipWithError("the rows were not painted");
        run.PauseTiming();
        shown.reset();
        run.ResumeTiming();
    }
    const double n = double(run.iterations());
    run.counters["decode_ms"] = decode / n;
    run.counters["read_ms"] = read / n;
    run.counters["merge_ms"] = merge / n;
    run.counters["paint_ms"] = paint / n;
    run.counters["rows_painted"] = rowsPainted / n;
    run.counters["answer_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_AnswerBytesToPaintedList)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The answer's text judged whole and its maps' places found, as the app does
// on a worker before any map is read (each is then parsed as it is read).
void BM_SplitChatListAnswer(benchmark::State &run)
{
    const std::size_t count = std::size_t(run.range(0));
    const QByteArray bytes = QByteArray(R"({"success":true,"chats":)") + answerBytes(int(count)) + "}";
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    for (auto _ : run) {
        std::optional<SplitJsonList> split = splitJsonList(text, "chats");
        if (!split || split->items.size() != count)
            run.SkipWithError("the answer was not split into its maps");
        benchmark::DoNotOptimize(split);
    }
    run.counters["answer_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SplitChatListAnswer)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
