// What a large account's saves cost the window: the longest time the event
// loop does not turn while the chat list of 10,000 chats is saved, a read is
// queued and confirmed, or the hidden set changes (each within 2 ms), and
// while a 1 GB file moves into the pending uploads (within 5 ms). The
// figures are the counters: "longest_block_ms" the longest time between two
// turns of the loop, "longest_own_ms" the longest time the loop's thread
// ran between two (the first without the machine's other work: on a loaded
// machine the scheduler's slices show in it). The time is that of the whole
// save, the disk included, which the loop does not wait for.

#include "support/signed_in_account.h"

#include "state/media/media_state.h"
#include "state/messages/messages_state.h"
#include "storage/record_files.h"
#include "utils/memory_trim.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace velmina;

namespace {

using bench::isoAt;
using bench::kMe;
using Account = bench::SignedInAccount;

Json chatOf(int i)
{
    const std::string id = QStringLiteral("65b0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString();
    const std::string peer = QStringLiteral("65c0%1").arg(i, 20, 16, QLatin1Char('0')).toStdString();
    return Json{{"_id", id},
                {"type", "private"},
                {"participants",
                 Json::array({Json{{"_id", kMe.toStdString()}, {"username", "Анна"}},
                              Json{{"_id", peer}, {"username", "Собеседник"}, {"isOnline", i % 3 == 0}}})},
                {"lastMessage",
                 Json{{"_id", id + "m"},
                      {"chatId", id},
                      {"sender", Json{{"_id", peer}, {"username", "Собеседник"}}},
                      {"content", "Последнее сообщение в этом чате, достаточно длинное, как в жизни"},
                      {"type", "text"},
                      {"createdAt", isoAt(i)}}},
                {"updatedAt", isoAt(i)},
                {"unreadCount", i % 5}};
}

QString chatIdOf(int i) { return QStringLiteral("65b0%1").arg(i, 20, 16, QLatin1Char('0')); }

// The time this thread has run, in ns: a pause in which it ran is the
// loop's own work, one in which it did not is the machine's scheduler.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct Pauses {
    double wallMs = 0; // the longest time between two turns of the loop
    double ownMs = 0;  // the longest time the loop's thread ran between two turns
};

// Runs `start` inside a turn of the loop, then turns the loop until
// `finished`, and answers the longest pauses between two turns.
Pauses longestBlock(const std::function<void()> &start, const std::function<bool()> &finished)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = threadCpuNs();
    qint64 longest = 0;
    qint64 longestCpu = 0;
    const auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        longest = std::max(longest, now - last);
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    };
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, turn);
    probe.start();
    bool started = false;
    QTimer::singleShot(0, [&] {
        start();
        started = true;
    });
    while (!started || !finished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
    turn();
    return {double(longest) / 1e6, double(longestCpu) / 1e6};
}

void report(benchmark::State &run, const Pauses &pauses)
{
    run.counters["longest_block_ms"] = pauses.wallMs;
    run.counters["longest_own_ms"] = pauses.ownMs;
}

void keepLonger(Pauses &kept, const Pauses &seen)
{
    kept.wallMs = std::max(kept.wallMs, seen.wallMs);
    kept.ownMs = std::max(kept.ownMs, seen.ownMs);
}

struct LargeAccount : Account {
    LargeAccount()
    {
        Json answer = Json::array();
        for (int i = 0; i < 10'000; ++i)
            answer.push_back(chatOf(i));
        ChatsStateTestAccess::applyLoaded(state->chats(), answer);
        settle();
    }
    void settle()
    {
        bool done = false;
        bench::spin([](RecordFiles &records, Preferences &preferences, bool &flag) -> QCoro::Task<> {
            co_await records.flushed();
            co_await preferences.flushed();
            flag = true;
        }(*state->records(), preferences, done));
    }
    // Done once the records and the preferences are on the disk.
    std::function<bool()> written()
    {
        auto done = std::make_shared<bool>(false);
        spawnDetached([](RecordFiles &records, Preferences &preferences, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await records.flushed();
            co_await preferences.flushed();
            *flag = true;
        }(*state->records(), preferences, done));
        return [done] { return *done; };
    }
};

template <typename Start>
void measure(benchmark::State &run, LargeAccount &account, Start start)
{
    Pauses longest;
    for (auto _ : run) {
        std::function<bool()> finished;
        keepLonger(longest, longestBlock(
                                [&] {
                                    start();
                                    finished = account.written();
                                },
                                [&] { return finished && finished(); }));
    }
    report(run, longest);
}

// The floor: the loop's longest pause on this machine while nothing is
// saved, over about as long as a chat-list save takes, for reading the
// figures below.
void BM_IdleBlock(benchmark::State &run)
{
    LargeAccount account;
    Pauses longest;
    for (auto _ : run) {
        QElapsedTimer clock;
        clock.start();
        keepLonger(longest, longestBlock([] {}, [&] { return clock.elapsed() >= 500; }));
    }
    report(run, longest);
}
BENCHMARK(BM_IdleBlock)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SaveChatListBlock(benchmark::State &run)
{
    LargeAccount account;
    // The setup's answer of ten thousand chats, made and freed in the loop,
    // leaves its small chunks in the heap's free lists: the loop's first
    // large request after it walked them all, 17-31 ms of its own time in
    // the first turn of the first save (as in BM_QueueAndConfirmReadBlock
    // below). The figure is of the saves, not of the setup.
    returnFreedMemory();
    measure(run, account, [&] { account.state->chats().saveChatsCache(); });
}
BENCHMARK(BM_SaveChatListBlock)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QueueAndConfirmReadBlock(benchmark::State &run)
{
    LargeAccount account;
    MessagesState &messages = account.state->messages();
    // A while offline: the chats read meanwhile wait for their reads.
    const int waiting = int(run.range(0));
    for (int i = 0; i < waiting; ++i)
        messages.queuePendingRead(chatIdOf(i), QString::fromStdString(isoAt(i)));
    account.settle();
    // One read queued and confirmed before the measured ones: the first read
    // after the setup's ten thousand saves paid 1.5-6 ms of the loop's own
    // time once (in the C library's frames, not the reads' code), every read
    // after it 0.1-0.2 ms; the figure is of the reads, not of the setup.
    messages.queuePendingRead(chatIdOf(0), QString::fromStdString(isoAt(19'999)));
    messages.confirmReadCursor(chatIdOf(0), QString::fromStdString(isoAt(19'999)));
    account.settle();
    // The setup's ten thousand saves in one turn leave thousands of small
    // freed chunks (the superseded writes' waiters among them): the heap's
    // next large request walked them all (the C library consolidating its
    // free chunks, up to 6 ms of the loop's own time), in the first measured
    // read as often as in the warm-up's. The app queues its reads one at a
    // time; the setup's leftovers are consolidated before the measure.
    returnFreedMemory();
    int n = 0;
    measure(run, account, [&] {
        const QString chat = chatIdOf(n++ % 10'000);
        messages.queuePendingRead(chat, QString::fromStdString(isoAt(20'000 + n)));
        messages.confirmReadCursor(chat, QString::fromStdString(isoAt(20'000 + n)));
    });
}
// 100 reads waiting, and the worst case of every chat's read waiting: the
// cursors are shared with the writer, and a change while it still holds
// them copies them in the loop.
BENCHMARK(BM_QueueAndConfirmReadBlock)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HideMessageBlock(benchmark::State &run)
{
    LargeAccount account;
    ChatsState &chats = account.state->chats();
    for (int i = 0; i < 10'000; ++i)
        chats.hideMessageIds(chatIdOf(i), {QStringLiteral("h%1a").arg(i), QStringLiteral("h%1b").arg(i),
                                           QStringLiteral("h%1c").arg(i)});
    chats.saveHiddenMessages();
    account.settle();
    int n = 0;
    measure(run, account, [&] {
        chats.hideMessageIds(chatIdOf(n % 10'000), {QStringLiteral("new%1").arg(n)});
        ++n;
        chats.saveHiddenMessages();
    });
}
BENCHMARK(BM_HideMessageBlock)->Unit(benchmark::kMillisecond)->Iterations(20);

// The file is written whole, as a recorded video is: a sparse one's holes
// are made up by the kernel in the reading thread, zeroed pages of read-ahead
// in one system call (20 ms stretches of the copy's thread that no pace can
// break, the loop waiting for the core meanwhile), which no file the app is
// handed costs.
void BM_MoveLargeFileToPendingUploadsBlock(benchmark::State &run)
{
    LargeAccount account;
    const QString source = account.dir.path() + QStringLiteral("/video.mp4");
    {
        QFile file(source);
        const QByteArray block(1 << 20, 'v');
        bool written = file.open(QIODevice::WriteOnly);
        for (int i = 0; written && i < 1024; ++i)
            written = file.write(block) == block.size();
        if (!written || !file.flush()) {
            run.SkipWithError("cannot write the file");
            return;
        }
    }
    // As in the saves above: the setup's freed answer of ten thousand chats
    // is the heap's to walk at the first large request after it, which fell
    // in the move's first turn (10-20 ms of the loop's own time, in
    // `cleanFileName`'s first allocation), though the move's own work there
    // is a fraction of a millisecond.
    returnFreedMemory();
    Pauses longest;
    int n = 0;
    for (auto _ : run) {
        auto moved = std::make_shared<std::optional<QString>>();
        keepLonger(longest, longestBlock(
                                        [&] {
                                            spawnDetached([](MediaSendState &media, QString path, QString id,
                                                             std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
                                                QCoro::Task<QString> move = media.moveToPendingUploads(path, QStringLiteral("video.mp4"), id);
                                                *into = co_await std::move(move);
                                            }(account.state->media(), source, QStringLiteral("upload_%1").arg(n++), moved));
                                        },
                                        [&] { return moved->has_value(); }));
        run.PauseTiming();
        if (**moved == source)
            run.SkipWithError("the file was not moved");
        QFile::remove(**moved);
        run.ResumeTiming();
    }
    report(run, longest);
}
BENCHMARK(BM_MoveLargeFileToPendingUploadsBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
