// Saves "counter" = "<n>:<filler>" to the vault in the folder given, n
// counting up from what is stored, and prints "saved <n>" once each save has
// completed. Runs until killed.

#include "platform/data_protection.h"
#include "storage/windows_vault.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace velmina;

namespace {

QCoro::Task<> saveForever(WindowsVault &vault)
{
    const QString stored = (co_await vault.read(QStringLiteral("counter"))).value_or(QString());
    qint64 n = stored.section(QLatin1Char(':'), 0, 0).toLongLong();
    // A larger file keeps each save busy long enough for kills to land in it.
    const QString filler(200000, QLatin1Char('x'));
    for (;;) {
        ++n;
        try {
            co_await vault.write(QStringLiteral("counter"), QString::number(n) + QLatin1Char(':') + filler);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "save failed: %s\n", error.what());
            std::exit(3);
        }
        std::printf("saved %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vault_saver <data folder>\n");
        return 2;
    }
    const AppPaths paths(QString::fromLocal8Bit(argv[1]), {}, {});
    SystemClock clock;
    auto protection = createDataProtection(paths);
    WindowsVault vault(paths.dataDir(), *protection, clock);
    [[maybe_unused]] auto running = saveForever(vault);
    return app.exec();
}
