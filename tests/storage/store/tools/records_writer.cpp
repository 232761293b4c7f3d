// Saves in bursts for the crash test, which kills it at random moments:
// records_writer <data folder>. Each burst sets the chat-list record to
// {"n": <n>, ...} and the preferences "p<n>" and "last" to n, a turn of the
// event loop apart; once the burst is on the disk it prints its last n.
// Each n also changes a second record: {"k": "c<n % 7>", "v": n} appended
// beside it, and every third n the record is written whole as its changes
// made it ({"c0": ..., "c6": ..., "n": n}, with a filler).

#include "config/preferences.h"
#include "storage/record_files.h"
#include "utils/json.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <cstdio>

#include <qcoro/qcorotimer.h>

using namespace velmina;

namespace {

const QString kRecord = QStringLiteral("cached_chats_v2_u1");
const QString kChanged = QStringLiteral("changed_record");

QCoro::Task<> saveForever(Preferences &preferences, RecordFiles &records)
{
    // A record of about a megabyte keeps each write busy long enough for
    // kills to land in it.
    const std::string filler(1 << 20, 'x');
    Json changed = Json{{"filler", std::string(1 << 18, 'y')}};
    for (qint64 n = 1;; ++n) {
        records.setString(kRecord, QString::fromStdString(dumpJson(Json{{"n", n}, {"chats", filler}})));
        const std::string key = "c" + std::to_string(n % 7);
        records.appendChange(kChanged, QByteArray::fromStdString(dumpJson(Json{{"k", key}, {"v", n}})));
        changed[key] = n;
        changed["n"] = n;
        if (n % 3 == 0)
            records.setString(kChanged, QString::fromStdString(dumpJson(changed)));
        preferences.setInt(QStringLiteral("p%1").arg(n), n);
        preferences.setInt(QStringLiteral("last"), n);
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        if (n % 4 != 0)
            continue;
        QCoro::Task<std::optional<QString>> recordsWritten = records.flushed();
        const std::optional<QString> recordsError = co_await std::move(recordsWritten);
        QCoro::Task<std::optional<QString>> preferencesWritten = preferences.flushed();
        const std::optional<QString> preferencesError = co_await std::move(preferencesWritten);
        if (recordsError || preferencesError) {
            std::fprintf(stderr, "save failed\n");
            std::exit(3);
        }
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    Preferences preferences(folder + QStringLiteral("/preferences.json"));
    preferences.load();
    RecordFiles records(folder + QStringLiteral("/records"), &preferences);
    auto running = saveForever(preferences, records);
    return app.exec();
}
