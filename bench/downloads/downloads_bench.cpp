// A 256 MiB file fetched from the test server over loopback TLS: the bare
// download into a file, and a whole save from a chat into Downloads
// (history entry, ".part" file, rename), against a plain copy of the same
// file on the same disk; with the longest pause of the UI loop while each
// ran ("ui_gap_ms": the loop must keep turning under 16 ms).

#include "support/loop_wait.h"
#include "support/test_server.h"

#include "support/signed_in_account.h"

#include "api/velmina_api.h"
#include "config/endpoint_manager.h"
#include "config/preferences.h"
#include "offline/drafts/drafts_fakes.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/session/session_state.h"
#include "storage/token_storage.h"
#include "support/fake_clock.h"
#include "utils/async.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// 256 × 1,048,576 = 268,435,456 bytes. The source file is written to this size, the save is
// checked against it, and the byte rates are worked out from it.
constexpr qint64 kSize = 256LL * 1024 * 1024;

using bench::waitInLoop;

// The signed-in account and the uploaded file that the benchmarks share. Its constructor runs the
// whole setup in order and throws when the server does not start or the upload gives no address.
struct Account {
    Account()
    {
        velmina::testing::TestServer &server = velmina::testing::TestServer::instance();
        if (!server.ensureStarted())
            throw std::runtime_error("the test server did not start");
        // Set before the first request: control() and the AppState both send through this
        // transport, and the server is reached over TLS.
        transport.setSslConfiguration(server.sslConfiguration());
        endpoints = std::make_unique<EndpointManager>(server.origin(), transport, nullptr);
        preferences.load();
        state = std::make_unique<AppState>(AppStateDeps{.clock = clock,
                                                        .transport = transport,
                                                        .endpoints = *endpoints,
                                                        .socketFactory = {},
                                                        .vault = vault,
                                                        .tokens = tokens,
                                                        .paths = AppPaths::under(dir.path()),
                                                        .preferences = &preferences});
        const Json answer = control(QStringLiteral("/__test/token"), Json{{"userId", "6650a1f0c0ffee0000000001"}});
        // The state and the token come in as parameters, which the coroutine's own frame keeps, so
        // nothing hangs on captures of the temporary lambda. The user id must be the one the token
        // was asked for.
        waitInLoop([](AppState &s, QString token) -> QCoro::Task<bool> {
            co_await s.session().activateAccount(User::make({.id = QStringLiteral("6650a1f0c0ffee0000000001")}), token,
                                                 std::nullopt);
            co_return true;
        }(*state, readText(answer, {"token"})));
        source = dir.path() + QStringLiteral("/big.bin");
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'v');
        // 256 blocks of 1 MiB end exactly at kSize; a size that is not a whole number of blocks
        // would overshoot it and fail the check after a save.
        for (qint64 written = 0; written < kSize; written += block.size())
            file.write(block);
        // Closing flushes what QFile still buffers, so the upload reads the full file.
        file.close();
        const ResultMap stored = waitInLoop(state->api().uploadLargeFile(source, nullptr, QStringLiteral("big.bin"), {}));
        url = readText(stored.json(), {"url", "fileUrl"});
        if (!stored.success() || url.isEmpty())
            throw std::runtime_error("the file did not reach the server");
    }
    Json control(const QString &route, const Json &body)
    {
        return bench::postJson(transport, velmina::testing::TestServer::instance().origin(), route, body);
    }
    // Removes the folder with all it holds, so the next save does not meet the file of the one
    // before.
    void clearDownloads() { QDir(state->paths().downloadsDir()).removeRecursively(); }

    // Declaration order matters: preferences needs dir, tokens needs the vault, preferences and
    // clock, and the transport needs the clock. Destruction runs backwards, so state goes before
    // everything it was given by reference.
    velmina::testing::FakeClock clock;
    QTemporaryDir dir;
    velmina::testing::MemoryVault vault;
    Preferences preferences{dir.path() + QStringLiteral("/preferences.json")};
    TokenStorageContext tokens{vault, &preferences, clock, QString()};
    HttpTransport transport{clock};
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<AppState> state;
    QString source;
    QString url;
};

Account &account()
{
    // Built on the first call, before that benchmark's timed loop, and kept for the later ones, so
    // the file is made and uploaded once.
    static Account shared;
    return shared;
}

void BM_PlainCopy(benchmark::State &run)
{
    Account &a = account();
    const QString target = a.dir.path() + QStringLiteral("/copy.bin");
    for (auto _ : run) {
        // QFile::copy does not overwrite: with the last round's copy still there it would return
        // false.
        QFile::remove(target);
        if (!QFile::copy(a.source, target))
            run.SkipWithError("copy failed");
    }
    QFile::remove(target);
    run.SetBytesProcessed(run.iterations() * kSize);
}
// Wall time, because the CPU time of this thread would leave out waits for the disk. Three rounds
// move 768 MiB.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SaveToDownloads(benchmark::State &run)
{
    Account &a = account();
    double gap = 0;
    for (auto _ : run) {
        const std::optional<QString> saved = waitInLoop(
            a.state->downloads().service().downloadWithHistory(a.url, QStringLiteral("big.bin"), nullptr, {}, {}, std::nullopt),
            &gap);
        // The empty result is tested first, as only a filled one may be dereferenced; a file of
        // another length counts as a failure too.
        if (!saved || QFileInfo(*saved).size() != kSize)
            run.SkipWithError("save failed");
        // Deleting 256 MiB is kept out of the measured time.
        run.PauseTiming();
        a.clearDownloads();
        run.ResumeTiming();
    }
    // One variable is handed to the wait of every round, and what it holds after the last is
    // reported.
    run.counters["ui_gap_ms"] = gap;
    run.SetBytesProcessed(run.iterations() * kSize);
}
BENCHMARK(BM_SaveToDownloads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

namespace {

void BM_DownloadToFile(benchmark::State &run)
{
    Account &a = account();
    double gap = 0;
    const QString target = a.dir.path() + QStringLiteral("/plain.bin");
    for (auto _ : run) {
        // Fetches the same address as the save but straight to a given path, so the difference
        // between the two figures is the cost of the save's extra steps.
        waitInLoop([](Account &a, QString target) -> QCoro::Task<bool> {
            co_await a.state->downloads().service().downloadToFile(a.url, target, {});
            co_return true;
        }(a, target), &gap);
        run.PauseTiming();
        QFile::remove(target);
        run.ResumeTiming();
    }
    run.counters["ui_gap_ms"] = gap;
    run.SetBytesProcessed(run.iterations() * kSize);
}
BENCHMARK(BM_DownloadToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
