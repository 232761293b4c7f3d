// 20,000 files in the app's temporary folder: the janitor's sweep (every
// file listed and read, none old enough to go) and the storage figures'
// scan, each run as it runs in the app, on a worker while the UI loop turns.
// Budget: 400 ms each.

#include "config/preferences.h"
#include "services/media_cache_janitor.h"
#include "services/storage_statistics.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace velmina;

namespace {

constexpr int kFiles = 20000;

struct Tree {
    Tree()
        : paths(AppPaths::under(root.path()))
        , preferences(paths.preferencesFile())
    {
        preferences.load();
        const QString temp = paths.tempDir();
        for (int i = 0; i < kFiles; ++i) {
            const QString folder = QStringLiteral("%1/chat_%2").arg(temp).arg(i % 40);
            if (i < 40)
                QDir().mkpath(folder);
            QFile file(QStringLiteral("%1/f%2.%3").arg(folder).arg(i).arg(i % 3 ? QStringLiteral("jpg") : QStringLiteral("mp4")));
            file.open(QIODevice::WriteOnly);
            file.write("x", 1);
        }
    }
    QTemporaryDir root;
    AppPaths paths;
    Preferences preferences;
};

Tree &tree()
{
    static Tree made;
    return made;
}

template <typename T>
T spin(QCoro::Task<T> task)
{
    auto result = std::make_shared<std::optional<T>>();
    spawnDetached([](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        *into = co_await std::move(task);
    }(std::move(task), result));
    while (!*result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(**result);
}

void BM_SweepOf20000Files(benchmark::State &run)
{
    Tree &t = tree();
    SystemClock clock;
    // A week and 5 GiB: every file is listed and weighed, none is old enough.
    t.preferences.setInt(QStringLiteral("media_cache_keep_days_v1"), 7);
    t.preferences.setInt(QStringLiteral("media_cache_max_bytes_v1"), 5368709120LL);
    MediaCacheJanitor janitor(t.paths, &t.preferences, clock);
    for (auto _ : run) {
        const qint64 freed = spin(janitor.ensureRunning());
        benchmark::DoNotOptimize(freed);
    }
    run.counters["files"] = kFiles;
}
BENCHMARK(BM_SweepOf20000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StorageScanOf20000Files(benchmark::State &run)
{
    Tree &t = tree();
    SystemClock clock;
    MediaCacheJanitor janitor(t.paths, &t.preferences, clock);
    for (auto _ : run) {
        const MemoryCacheStats stats = spin(loadStorageStatistics(storageScanRequest(t.paths, janitor.cacheRoots(), {})));
        benchmark::DoNotOptimize(stats.totalBytes);
        if (stats.fileCount() < kFiles)
            run.SkipWithError("the scan missed files");
    }
    run.counters["files"] = kFiles;
}
BENCHMARK(BM_StorageScanOf20000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
