// Our Socket.IO client against the reference one (socket.io-client 4 run by
// node), side by side in one run: the same socket.io 4 server over loopback
// TLS (burst_server.mjs) sends each a burst of "receive_message" events of
// about 400 bytes, then each makes acknowledged round trips one after another.
// Rounds alternate which client goes first; the figures are medians, and the
// load average is printed beside them because a busy machine moves both.
//
// Peak memory is the resident peak of the client's process during its burst:
// ours is this process (its peak is reset before each burst), the reference
// is a fresh node process.
//
// Each client takes a warm-up burst on its link before the measured one, so
// neither is timed while it warms (the reference is a fresh node whose
// compiler still learns the event path; ours has run before in this process).
//
// Pinned runs: the node processes inherit this process's cores unless told
// otherwise, and on our client's core they would take turns with it, so
//   VELMINA_BENCH_SERVER_CPUS=10 VELMINA_BENCH_REFERENCE_CPUS=11 taskset -c 14
//     bench_socketio --benchmark_filter=BurstSideBySide
// gives each client a core of its own, alike, and the server another.

#include "api/socketio/socketio_client.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtNetwork/QSslCertificate>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>

using namespace velmina;
using namespace velmina::socketio;

namespace {

constexpr int kEvents = 100'000;
constexpr int kWarmUpEvents = 20'000;
constexpr int kRoundTrips = 2'000;
constexpr int kRounds = 5;

const QString kBenchDir = QStringLiteral(VELMINA_SOURCE_DIR "/bench/socketio/");

struct Figures {
    double eventsPerSecond = 0;
    double cpuUsPerEvent = 0;
    double peakMb = 0;
    double rttMedianUs = 0;
    double rttP99Us = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

double cpuUs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
         + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The kernel's resident high-water mark of this process, which writing "5"
// to clear_refs starts again from the current size.
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// Starts node with `arguments` on the cores the environment variable names
// ("10", "10-11"), or on this process's own when it names none.
void startNode(QProcess &process, const char *cpusVariable, const QStringList &arguments)
{
    const QString cpus = qEnvironmentVariable(cpusVariable);
    if (cpus.isEmpty())
        process.start(QStringLiteral("node"), arguments);
    else
        process.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cpus, QStringLiteral("node")} + arguments);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

// burst_server.mjs, running while the object lives.
class BurstServer {
public:
    BurstServer()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startNode(m_process, "VELMINA_BENCH_SERVER_CPUS", {kBenchDir + QStringLiteral("burst_server.mjs")});
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(30000))
            line += m_process.readAllStandardOutput();
        const Json json = Json::parse(line.toStdString(), nullptr, false);
        if (!json.is_object())
            throw std::runtime_error("burst_server.mjs did not start");
        origin = QString::fromStdString(json.value("origin", ""));
        caPath = QString::fromStdString(json.value("ca", ""));
    }
    ~BurstServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    QString origin;
    QString caPath;

private:
    QProcess m_process;
};

// One burst and the round trips through our client. `listenerCostUs` makes
// the listener that slow per event, as an app that falls behind.
Figures runOurs(const BurstServer &server, int events, int roundTrips, int listenerCostUs = 0)
{
    SystemClock clock;
    ClientOptions options;
    options.origin = server.origin;
    options.reconnection = false;
    auto roots = options.ssl.caCertificates();
    roots += QSslCertificate::fromPath(server.caPath, QSsl::Pem);
    options.ssl.setCaCertificates(roots);
    SocketIoClient client(options, clock);

    // The burst being taken: the warm-up, then the measured one; each numbers
    // its events from 0.
    int expected = 0;
    int received = 0;
    int faults = 0;
    QElapsedTimer sinceFirst;
    double seconds = 0;
    client.on(QStringLiteral("receive_message"), [&](const Json &args) {
        if (received == 0)
            sinceFirst.start();
        const Json &message = args.at(0);
        if (message.value("seq", -1) != received)
            ++faults;
        if (listenerCostUs > 0) {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < listenerCostUs * 1000LL) {
            }
        }
        if (++received == expected)
            seconds = static_cast<double>(sinceFirst.nsecsElapsed()) / 1e9;
    });
    client.connect();
    while (!client.isConnected())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto burst = [&](int count) {
        expected = count;
        received = 0;
        client.emit(QStringLiteral("burst"), Json::array({Json{{"count", count}}}));
        while (received < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    burst(kWarmUpEvents);

    resetPeakMemory();
    const double cpuStart = cpuUs();
    burst(events);
    const double cpu = cpuUs() - cpuStart;
    Figures figures;
    figures.eventsPerSecond = events / seconds;
    figures.cpuUsPerEvent = cpu / events;
    figures.peakMb = peakMemoryMb();
    if (faults > 0)
        throw std::runtime_error("our client lost or reordered events");

    std::vector<double> rtt;
    for (int i = 0; i < roundTrips; ++i) {
        bool answered = false;
        QElapsedTimer timer;
        timer.start();
        client.emit(QStringLiteral("echo"), Json::array({i}), [&](const Json &) { answered = true; });
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rtt.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
    }
    figures.rttMedianUs = median(rtt);
    figures.rttP99Us = percentile(rtt, 0.99);
    client.disconnect();
    return figures;
}

Figures runReference(const BurstServer &server, int events, int roundTrips)
{
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startNode(node, "VELMINA_BENCH_REFERENCE_CPUS",
              {kBenchDir + QStringLiteral("reference_client.mjs"), server.origin, server.caPath, QString::number(events),
               QString::number(roundTrips), QString::number(kWarmUpEvents)});
    node.waitForFinished(300000);
    const Json json = Json::parse(node.readAllStandardOutput().toStdString(), nullptr, false);
    if (!json.is_object() || json.value("received", 0) != events || json.value("faults", 1) != 0)
        throw std::runtime_error("the reference client failed: " + json.dump());
    Figures figures;
    figures.eventsPerSecond = events / json.value("seconds", 1.0);
    figures.cpuUsPerEvent = json.value("cpuUs", 0.0) / events;
    figures.peakMb = json.value("peakRssKb", 0.0) / 1024.0;
    const auto rtt = json.value("rttUs", std::vector<double>{});
    figures.rttMedianUs = median(rtt);
    figures.rttP99Us = percentile(rtt, 0.99);
    return figures;
}

Figures medians(const std::vector<Figures> &runs)
{
    auto of = [&](double Figures::*field) {
        std::vector<double> v;
        for (const Figures &f : runs)
            v.push_back(f.*field);
        return median(v);
    };
    return {of(&Figures::eventsPerSecond), of(&Figures::cpuUsPerEvent), of(&Figures::peakMb),
            of(&Figures::rttMedianUs), of(&Figures::rttP99Us)};
}

void BM_BurstSideBySide(benchmark::State &state)
{
    BurstServer server;
    std::vector<Figures> ours, reference;
    const QString loadBefore = loadAverage();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                ours.push_back(runOurs(server, kEvents, kRoundTrips));
                reference.push_back(runReference(server, kEvents, kRoundTrips));
            } else {
                reference.push_back(runReference(server, kEvents, kRoundTrips));
                ours.push_back(runOurs(server, kEvents, kRoundTrips));
            }
        }
    }
    const Figures o = medians(ours);
    const Figures r = medians(reference);
    state.counters["events_per_s"] = o.eventsPerSecond;
    state.counters["ref_events_per_s"] = r.eventsPerSecond;
    state.counters["speed_ratio"] = o.eventsPerSecond / r.eventsPerSecond;
    state.counters["cpu_us_per_event"] = o.cpuUsPerEvent;
    state.counters["ref_cpu_us_per_event"] = r.cpuUsPerEvent;
    state.counters["cpu_ratio"] = o.cpuUsPerEvent / r.cpuUsPerEvent;
    state.counters["peak_mb"] = o.peakMb;
    state.counters["ref_peak_mb"] = r.peakMb;
    state.counters["rtt_median_us"] = o.rttMedianUs;
    state.counters["ref_rtt_median_us"] = r.rttMedianUs;
    std::fprintf(stderr,
                 "\n%d events of ~400 bytes, medians of %d rounds, load average %s before / %s after\n"
                 "%-10s %12s %12s %10s %12s %12s\n"
                 "%-10s %12.0f %12.2f %10.1f %12.0f %12.0f\n"
                 "%-10s %12.0f %12.2f %10.1f %12.0f %12.0f\n"
                 "%-10s %12.2f %12.2f %10.2f %12.2f %12.2f\n\n",
                 kEvents, kRounds, qPrintable(loadBefore), qPrintable(loadAverage()), "client", "events/s",
                 "cpu us/ev", "peak MB", "rtt med us", "rtt p99 us", "ours", o.eventsPerSecond, o.cpuUsPerEvent,
                 o.peakMb, o.rttMedianUs, o.rttP99Us, "reference", r.eventsPerSecond, r.cpuUsPerEvent, r.peakMb,
                 r.rttMedianUs, r.rttP99Us, "ours/ref", o.eventsPerSecond / r.eventsPerSecond,
                 o.cpuUsPerEvent / r.cpuUsPerEvent, o.peakMb / r.peakMb, o.rttMedianUs / r.rttMedianUs,
                 o.rttP99Us / r.rttP99Us);
    // Each round's figure beside the medians shows which side moved.
    auto rounds = [](const std::vector<Figures> &runs) {
        QString text;
        for (const Figures &f : runs)
            text += QStringLiteral(" %1").arg(f.cpuUsPerEvent, 0, 'f', 2);
        return text;
    };
    std::fprintf(stderr, "cpu us/ev by round: ours%s, reference%s\n\n", qPrintable(rounds(ours)),
                 qPrintable(rounds(reference)));
}
BENCHMARK(BM_BurstSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Our client's peak memory while its listener takes 20 µs per event, far
// slower than the events come: the backlog has to wait outside the process.
void BM_BurstSlowListener(benchmark::State &state)
{
    BurstServer server;
    Figures figures;
    for (auto _ : state)
        figures = runOurs(server, kEvents, 0, 20);
    state.counters["events_per_s"] = figures.eventsPerSecond;
    state.counters["peak_mb"] = figures.peakMb;
}
BENCHMARK(BM_BurstSlowListener)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
