// A 10,000-chat list from the socket's bytes to its decoded answer: the
// test server's large account (10,000 chats, 10.8 MB of JSON) asked for its
// chats over loopback TLS, the answer read off the socket, decoded and its
// names made plain, as the API hands it to the chats state. The figure is
// the whole wait; the counters are the UI thread's: its longest single
// delivery while the answer came ("longest_turn_ms", by the thread's own
// clock) and how many deliveries took over 2 ms ("turns_over_2ms"). Budget:
// no delivery over 2 ms. The test server runs on any core, as a server
// would; the bench's own threads on the core they are given.

#include "support/test_server.h"

#include "support/run_benchmarks.h"
#include "support/signed_in_account.h"

#include "api/velmina_api.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace velmina;

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Every delivery of the UI thread timed by that thread's own clock: a turn
// that holds it, whatever else shares the core.
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || m_depth > 0) {
            ++m_depth;
            const bool result = QCoreApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        ++m_depth;
        const qint64 start = threadCpuNs();
        const bool result = QCoreApplication::notify(receiver, event);
        const double ms = double(threadCpuNs() - start) / 1e6;
        --m_depth;
        longestMs = std::max(longestMs, ms);
        overBudget += ms > 2.0 ? 1 : 0;
        return result;
    }
    void restart()
    {
        longestMs = 0;
        overBudget = 0;
    }
    double longestMs = 0;
    int overBudget = 0;

private:
    int m_depth = 0;
};

TimedApplication *timed() { return static_cast<TimedApplication *>(QCoreApplication::instance()); }

template <typename T>
T valueOf(QCoro::Task<T> task)
{
    std::optional<T> value;
    bench::spin([](QCoro::Task<T> task, std::optional<T> &into) -> QCoro::Task<> {
        into = co_await std::move(task);
    }(std::move(task), value));
    return std::move(*value);
}

velmina::testing::TestServer &startedServer()
{
    velmina::testing::TestServer &server = velmina::testing::TestServer::instance();
    if (!server.ensureStarted())
        throw std::runtime_error("the test server did not start");
    return server;
}

// The server's large account, signed in.
struct LargeAccount : bench::AccountGround {
    std::unique_ptr<AppState> state;

    LargeAccount()
        : bench::AccountGround(startedServer().origin(), startedServer().sslConfiguration())
        , state(newState())
    {
        const Json volume = control(QStringLiteral("/__test/volume"), Json{{"chats", 10000}, {"messages", 1}});
        const QString userId = readText(volume, {"userId"});
        const Json answer = control(QStringLiteral("/__test/token"), Json{{"userId", userId.toStdString()}});
        bench::spin(state->session().activateAccount(User::make({.id = userId}), readText(answer, {"token"}),
                                                     std::nullopt));
    }
    Json control(const QString &route, const Json &body)
    {
        return bench::postJson(transport, velmina::testing::TestServer::instance().origin(), route, body);
    }
};

void BM_ChatListFromTheSocket(benchmark::State &run)
{
    // Made once and left to the program's end: its transport's connections
    // are not taken down between runs.
    static LargeAccount &account = *new LargeAccount;
    double longest = 0;
    int over = 0;
    std::size_t chats = 0;
    for (auto _ : run) {
        timed()->restart();
        const ResultMap list = valueOf(account.state->api().getChats());
        longest = std::max(longest, timed()->longestMs);
        over += timed()->overBudget;
        if (!list.success())
            run.SkipWithError("the list did not come");
        const Json &body = list.json();
        chats = body.is_array() ? body.size() : (body.contains("chats") ? body["chats"].size() : 0);
    }
    run.counters["longest_turn_ms"] = longest;
    run.counters["turns_over_2ms"] = double(over) / double(run.iterations());
    run.counters["chats"] = double(chats);
}
BENCHMARK(BM_ChatListFromTheSocket)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
