// A 256 MiB file sent to the test server over loopback TLS: as one
// multipart request streamed from disk, and in 8 MiB chunks read at their
// offsets, against a plain copy of the same file on the same disk. The
// chunked road pays one request per chunk and the server's assembly; both
// should stay within a small factor of the copy. The CPU column is this
// process's own, every thread of it (the app's part of an upload), and
// "server_cpu_ms" what the server (one Node process decrypting, gathering
// and joining the chunks) spent on the same upload.
//
// The test server's part of the wall time is not the app's, so the chunked
// road is also sent to a sink of this bench's own (BM_ChunkedUploadToSink):
// a thread that takes the TLS connection, reads each body and throws it
// away, and answers each step at once. Its thread's CPU time is
// "sink_cpu_ms"; "app_cpu_ms" is this process's own without it, of it the
// UI loop's thread "ui_cpu_ms", and "ui_gap_ms" the loop's longest pause. With
// `VELMINA_BENCH_SINK_CPUS=<core>` the sink runs on that core, so that the
// app keeps the one it was pinned to.
//
// The chat's own preparations beside them: a 4000 x 3000 JPEG made ready to
// send (recompressed to 1920 px on a worker), and a 200 MiB picked file
// copied into the upload cache, each with the longest pause of the UI loop
// while it ran ("ui_gap_ms": the loop must keep turning under 16 ms).

#include "support/loop_wait.h"
#include "support/test_server.h"

#include "support/signed_in_account.h"

#include "api/upload_support.h"
#include "api/velmina_api.h"
#include "state/media/media_preparation.h"
#include "state/media/picked_files.h"
#include "state/wait_guard.h"
#include "config/endpoint_manager.h"
#include "utils/async.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <unistd.h>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

constexpr qint64 kSize = 256LL * 1024 * 1024;

using bench::waitInLoop;

struct Upload {
    Upload()
    {
        velmina::testing::TestServer &server = velmina::testing::TestServer::instance();
        if (!server.ensureStarted())
            throw std::runtime_error("the test server did not start");
        transport = std::make_unique<HttpTransport>(clock, server.sslConfiguration());
        endpoints = std::make_unique<EndpointManager>(server.origin(), *transport, nullptr);
        api = std::make_unique<VelminaApi>(VelminaApi::Callbacks{}, *endpoints, *transport);
        const Json answer = control(QStringLiteral("/__test/token"), Json{{"userId", "6650a1f0c0ffee0000000001"}});
        api->setTokens(readText(answer, {"token"}), readText(answer, {"refreshToken"}));
        path = folder.path() + QStringLiteral("/big.bin");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'v');
        for (qint64 written = 0; written < kSize; written += block.size())
            file.write(block);
    }
    Json control(const QString &route, const Json &body)
    {
        return bench::postJson(*transport, velmina::testing::TestServer::instance().origin(), route, body);
    }
    // The server forgets what it stored, so memory does not grow per run.
    void forget() { control(QStringLiteral("/__test/reset"), Json{{"store", true}}); }

    SystemClock clock;
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<VelminaApi> api;
    QTemporaryDir folder;
    QString path;
};

Upload &upload()
{
    static Upload shared;
    return shared;
}

// The CPU time the test server has used so far, in ms (its user and system
// time in /proc); 0 where it cannot be read.
double serverCpuMs()
{
    const qint64 pid = velmina::testing::TestServer::instance().processId();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    // The command name in parentheses may hold spaces: the fields are counted after it.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Adds the server's CPU time during `upload` to `spent`.
template <typename Upload>
void timingServer(double &spent, Upload upload)
{
    const double before = serverCpuMs();
    upload();
    spent += serverCpuMs() - before;
}

void BM_PlainCopy(benchmark::State &run)
{
    Upload &u = upload();
    const QString target = u.folder.path() + QStringLiteral("/copy.bin");
    for (auto _ : run) {
        QFile::remove(target);
        if (!QFile::copy(u.path, target))
            run.SkipWithError("copy failed");
    }
    QFile::remove(target);
    run.SetBytesProcessed(run.iterations() * kSize);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_SingleRequestUpload(benchmark::State &run)
{
    Upload &u = upload();
    double server = 0;
    for (auto _ : run) {
        auto form = std::make_shared<MultipartForm>();
        form->parts.append({"file", "big.bin", "application/octet-stream", {}, u.path});
        ApiRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/upload");
        request.multipart = std::move(form);
        request.sendTimeout = VelminaApi::kUploadSendTimeout;
        request.receiveTimeout = VelminaApi::kUploadReceiveTimeout;
        timingServer(server, [&] {
            const HttpResult result = waitInLoop(u.api->fetch(std::move(request)));
            if (!result.isResponse() || result.response().status != 200)
                run.SkipWithError("upload failed");
        });
        run.PauseTiming();
        u.forget();
        run.ResumeTiming();
    }
    run.SetBytesProcessed(run.iterations() * kSize);
    run.counters["server_cpu_ms"] = benchmark::Counter(server, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SingleRequestUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

void BM_ChunkedUpload(benchmark::State &run)
{
    Upload &u = upload();
    double server = 0;
    for (auto _ : run) {
        timingServer(server, [&] {
            const ResultMap result = waitInLoop(u.api->uploadLargeFile(u.path, nullptr, QStringLiteral("big.bin"), {}));
            if (!result.success())
                run.SkipWithError("upload failed");
        });
        run.PauseTiming();
        u.forget();
        run.ResumeTiming();
    }
    run.SetBytesProcessed(run.iterations() * kSize);
    run.counters["server_cpu_ms"] = benchmark::Counter(server, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChunkedUpload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->MeasureProcessCPUTime();

// The sink: HTTP/1.1 over TLS with the test server's own certificate (which
// the transport trusts), each body read and dropped, every answer at once.
class UploadSink {
public:
    UploadSink()
    {
        m_thread.start();
        QMetaObject::invokeMethod(m_context.get(), [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~UploadSink()
    {
        QMetaObject::invokeMethod(m_context.get(), [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    UploadSink(const UploadSink &) = delete;
    UploadSink &operator=(const UploadSink &) = delete;

    bool listening() const { return m_port != 0; }
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // The sink thread's CPU time so far, in ms.
    double cpuMs() const
    {
        clockid_t id{};
        timespec spent{};
        if (pthread_getcpuclockid(m_native, &id) != 0 || clock_gettime(id, &spent) != 0)
            return 0;
        return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
    }

private:
    struct Connection {
        QByteArray requestLine;
        qint64 length = 0;
        qint64 bodyLeft = -1; // -1: reading the head
    };

    void listen()
    {
        m_native = pthread_self();
        if (const QByteArray cpus = qgetenv("VELMINA_BENCH_SINK_CPUS"); !cpus.isEmpty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (const QByteArray &cpu : cpus.split(','))
                CPU_SET(cpu.trimmed().toInt(), &set);
            pthread_setaffinity_np(m_native, sizeof(set), &set);
        }
        const QString folder = QFileInfo(velmina::testing::TestServer::instance().caPath()).absolutePath();
        QFile cert(folder + QStringLiteral("/server.pem")), key(folder + QStringLiteral("/server.key"));
        cert.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(cert.readAll(), QSsl::Pem));
        config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem)); // the server's key is P-256
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server = std::make_unique<QSslServer>();
        m_server->setSslConfiguration(config);
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(static_cast<QSslSocket *>(socket));
        });
        if (m_server->listen(QHostAddress::LocalHost, 0))
            m_port = m_server->serverPort();
    }

    void serve(QSslSocket *socket)
    {
        auto connection = std::make_shared<Connection>();
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, connection] {
            Connection &c = *connection;
            for (;;) {
                if (c.bodyLeft < 0) {
                    if (!socket->canReadLine())
                        return;
                    const QByteArray line = socket->readLine().trimmed();
                    if (c.requestLine.isEmpty()) {
                        c.requestLine = line;
                        c.length = 0;
                        continue;
                    }
                    if (line.isEmpty()) {
                        c.bodyLeft = c.length;
                    } else if (line.toLower().startsWith("content-length:")) {
                        c.length = line.mid(15).trimmed().toLongLong();
                    }
                    continue;
                }
                while (c.bodyLeft > 0) {
                    const qint64 read = socket->read(m_scratch.data(), std::min<qint64>(c.bodyLeft, m_scratch.size()));
                    if (read <= 0)
                        return;
                    c.bodyLeft -= read;
                }
                socket->write(answerTo(c.requestLine));
                c.requestLine.clear();
                c.bodyLeft = -1;
            }
        });
    }

    static QByteArray answerTo(const QByteArray &requestLine)
    {
        QByteArray body = "{}";
        if (requestLine.contains("/upload/init"))
            body = R"({"uploadId":"sink","uploadedChunks":[],"status":"uploading"})";
        else if (requestLine.contains("/upload/chunk"))
            body = R"({"received":true})";
        else if (requestLine.contains("/upload/complete"))
            body = R"({"url":"/uploads/big.bin","fileName":"big.bin","size":268435456})";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: keep-alive\r\n\r\n" + body;
    }

    QThread m_thread;
    std::unique_ptr<QObject> m_context = [this] {
        auto context = std::make_unique<QObject>();
        context->moveToThread(&m_thread);
        return context;
    }();
    std::unique_ptr<QSslServer> m_server;
    pthread_t m_native{};
    quint16 m_port = 0;
    QByteArray m_scratch = QByteArray(1 << 20, Qt::Uninitialized);
};

// The CPU time of this process so far, every thread of it, in ms.
double processCpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
}

// The CPU time of the calling thread so far (the UI loop's), in ms.
double threadCpuMs()
{
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) / 1e6;
}

void BM_ChunkedUploadToSink(benchmark::State &run)
{
    Upload &u = upload();
    UploadSink sink;
    if (!sink.listening()) {
        run.SkipWithError("the sink did not listen");
        return;
    }
    EndpointManager endpoints(sink.origin(), *u.transport, nullptr);
    VelminaApi api(VelminaApi::Callbacks{}, endpoints, *u.transport);
    api.setTokens(u.api->accessToken().value_or(QString()), QString());
    double sinkCpu = 0, appCpu = 0, uiCpu = 0, gap = 0;
    for (auto _ : run) {
        const double sinkBefore = sink.cpuMs(), processBefore = processCpuMs(), uiBefore = threadCpuMs();
        const ResultMap result = waitInLoop(api.uploadLargeFile(u.path, nullptr, QStringLiteral("big.bin"), {}), &gap);
        const double sinkSpent = sink.cpuMs() - sinkBefore;
        sinkCpu += sinkSpent;
        appCpu += processCpuMs() - processBefore - sinkSpent;
        uiCpu += threadCpuMs() - uiBefore;
        if (!result.success())
            run.SkipWithError("upload failed");
    }
    run.SetBytesProcessed(run.iterations() * kSize);
    run.counters["sink_cpu_ms"] = benchmark::Counter(sinkCpu, benchmark::Counter::kAvgIterations);
    run.counters["app_cpu_ms"] = benchmark::Counter(appCpu, benchmark::Counter::kAvgIterations);
    run.counters["ui_cpu_ms"] = benchmark::Counter(uiCpu, benchmark::Counter::kAvgIterations);
    run.counters["ui_gap_ms"] = gap;
}
BENCHMARK(BM_ChunkedUploadToSink)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PreparePhoto4000x3000(benchmark::State &run)
{
    QTemporaryDir folder;
    QImage image(4000, 3000, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(int(random() % 256), (x / 8) % 256, (y / 8) % 256);
    }
    const QString source = folder.path() + QStringLiteral("/big.jpg");
    image.save(source, "JPEG", 92);
    MediaPreparationService service(folder.path() + QStringLiteral("/temp"));
    double gap = 0;
    for (auto _ : run) {
        const PreparedMedia prepared = waitInLoop(service.prepareImage(source, QStringLiteral("big.jpg")), &gap);
        if (!prepared.reencoded)
            run.SkipWithError("the photo was not recompressed");
        service.deletePendingTempFile(prepared);
    }
    run.counters["ui_gap_ms"] = gap;
}
BENCHMARK(BM_PreparePhoto4000x3000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CopyPicked200MiB(benchmark::State &run)
{
    constexpr qint64 kPicked = 200LL * 1024 * 1024;
    QTemporaryDir folder;
    const QString source = folder.path() + QStringLiteral("/picked.bin");
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'p');
        for (qint64 written = 0; written < kPicked; written += block.size())
            file.write(block);
    }
    const QString cache = folder.path() + QStringLiteral("/pending_uploads");
    double gap = 0;
    qint64 stamp = 0;
    // The page that asks for the copy stays for the whole run.
    const auto caller = std::make_shared<bool>(true);
    const WaitGuard noted(caller);
    for (auto _ : run) {
        const PickedFileRecord copy = waitInLoop(
            copyPickedToUploadCache(noted, {source, QStringLiteral("picked.bin"), kPicked}, QStringLiteral("picked.bin"), cache,
                                    ++stamp),
            &gap);
        QFile::remove(copy.path);
    }
    run.counters["ui_gap_ms"] = gap;
    run.SetBytesProcessed(run.iterations() * kPicked);
}
BENCHMARK(BM_CopyPicked200MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
