// The chat-list cache of a large account (10,000 chats, a record of some
// forty megabytes) shown again at a start and at a switch back to the
// account. What is measured is the time the UI thread itself spends on it
// (its own CPU time, from asking for the cache until the cached list is
// shown): the read of the record and its parse run on a worker meanwhile
// and must not hold the window. The target is at most 2 ms.
//
// The reported time is that UI-thread time (manual time); "CPU" also counts
// each iteration's own set-up (a new state for a start). "wall_ms" is how
// long until the cached list is shown, the worker's read and parse
// included; "record_mb" the record's size. Build with -O2 and
// -DVELMINA_BUILD_BENCH=ON.

#include "support/signed_in_account.h"

#include "storage/record_files.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThreadPool>

#include <ctime>

using namespace velmina;

namespace {

using bench::isoAt;
using bench::kMe;

constexpr int kChats = 10'000;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string idOf(const char *prefix, int i)
{
    return (QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 20, 16, QLatin1Char('0'))).toStdString();
}

// A group chat as the list shows it, with a few members and a long last
// message: about three kilobytes as the cache keeps it.
Json chatMap(int i)
{
    const std::string id = idOf("65b0", i);
    Json members = Json::array({Json{{"_id", kMe.toStdString()}, {"username", "Анна"}}});
    for (int m = 0; m < 2; ++m)
        members.push_back(Json{{"_id", idOf("65c", i * 8 + m)},
                               {"username", "Участник беседы номер " + std::to_string(m)},
                               {"avatar", "/uploads/avatars/" + idOf("a", i * 8 + m) + ".jpg"},
                               {"bio", "Немного о себе: люблю длинные разговоры и короткие сообщения"},
                               {"isOnline", (i + m) % 3 == 0},
                               {"lastSeen", isoAt(i + m)}});
    std::string content;
    while (content.size() < 250)
        content += "Последнее сообщение этой беседы, довольно длинное. ";
    return Json{{"_id", id},
                {"type", "group"},
                {"name", "Беседа " + std::to_string(i)},
                {"description", "Описание беседы, которое показывается в её профиле"},
                {"participants", std::move(members)},
                {"lastMessage",
                 Json{{"_id", id + "m"},
                      {"chatId", id},
                      {"sender", Json{{"_id", idOf("65c", i * 8)}, {"username", "Участник беседы номер 0"}}},
                      {"content", content},
                      {"type", "text"},
                      {"createdAt", isoAt(i)}}},
                {"updatedAt", isoAt(i)},
                {"unreadCount", i % 5}};
}

// A device whose data folder outlives its states: a start is a new state
// over the records an earlier one wrote.
struct Device : bench::AccountGround {
    std::unique_ptr<AppState> state;

    // A state signed in as `userId`. With `keepCache` the start does not
    // read the cache itself (the list is not empty), so that the caller can.
    void start(const QString &userId, bool keepCache)
    {
        state.reset();
        QThreadPool::globalInstance()->waitForDone();
        state = newState();
        if (keepCache)
            ChatsStateTestAccess::setChats(state->chats(), {Chat::make({.id = QStringLiteral("placeholder")})});
        activate(userId);
        settle();
    }
    // What the start left running (its other restores) ends before anything
    // is measured.
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    void activate(const QString &userId)
    {
        bench::spin(state->session().activateAccount(User::make({.id = userId}), bench::tokenFor(userId),
                                                     QStringLiteral("r")));
    }
    ChatsState &chats() { return state->chats(); }
};

// Writes the account's cache of `count` chats to the device's records.
void writeCache(Device &device, int count)
{
    device.start(kMe, false);
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(chatMap(i));
    ChatsStateTestAccess::applyLoaded(device.chats(), list);
    device.chats().saveChatsCache();
    device.state->records()->flushNow();
    QThreadPool::globalInstance()->waitForDone();
}

// Asks for the cache with the list empty and waits, without spinning, until
// the cached list is shown. Gives the UI thread's CPU time and the wall time.
std::pair<double, double> restoreAndWait(Device &device)
{
    ChatsState &chats = device.chats();
    ChatsStateTestAccess::setChats(chats, {});
    Device::settle();
    QEventLoop loop;
    const QMetaObject::Connection shown = QObject::connect(device.state.get(), &AppState::changed, &loop, [&] {
        if (chats.chats().size() > 1)
            loop.quit();
    });
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = threadCpuSeconds();
    chats.restoreCachedChats();
    if (chats.chats().size() <= 1)
        loop.exec();
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.nsecsElapsed()) * 1e-9;
    QObject::disconnect(shown);
    if (chats.chats().size() < std::size_t(kChats))
        throw std::runtime_error("the cached list was not shown");
    return {cpu, elapsed};
}

double recordMegabytes(Device &device)
{
    const QString key = QStringLiteral("cached_chats_v2_") + kMe;
    return double(QFileInfo(device.state->records()->filePathOf(key)).size()) / (1024.0 * 1024.0);
}

// A start: a new state whose records have not been read yet.
void BM_CachedChatsAtStart(benchmark::State &run)
{
    Device device;
    writeCache(device, kChats);
    double wallTotal = 0;
    for (auto _ : run) {
        device.start(kMe, true);
        const auto [cpu, wall] = restoreAndWait(device);
        run.SetIterationTime(cpu);
        wallTotal += wall;
    }
    run.counters["wall_ms"] = benchmark::Counter(wallTotal * 1e3 / double(run.iterations()));
    run.counters["record_mb"] = recordMegabytes(device);
}
BENCHMARK(BM_CachedChatsAtStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A switch back: the account's record was read before and is in memory.
void BM_CachedChatsAtSwitchBack(benchmark::State &run)
{
    Device device;
    writeCache(device, kChats);
    device.start(kMe, true);
    restoreAndWait(device);
    double wallTotal = 0;
    for (auto _ : run) {
        run.PauseTiming();
        ChatsStateTestAccess::setChats(device.chats(), {}); // the other account's list was shown
        QThreadPool::globalInstance()->waitForDone();
        run.ResumeTiming();
        const auto [cpu, wall] = restoreAndWait(device);
        run.SetIterationTime(cpu);
        wallTotal += wall;
    }
    run.counters["wall_ms"] = benchmark::Counter(wallTotal * 1e3 / double(run.iterations()));
    run.counters["record_mb"] = recordMegabytes(device);
}
BENCHMARK(BM_CachedChatsAtSwitchBack)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
