// Queues texts of the account "acc" while another account is signed in, so
// that each is parked when its window ends and kept in the preferences of the
// folder given. Ids count up from the number given. After each of the three
// writes of a text it prints a line, "queued <id>", "dispatched <id>" and
// "parked <id>", so the test can aim its kill at each of them. Runs until
// killed.

#include "config/preferences.h"
#include "offline/undo_send_queue.h"
#include "support/fake_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <cstdio>

using namespace velmina;

namespace {

QCoro::Task<std::optional<QString>> answerOtherAccount(UndoSendItem)
{
    co_return UndoSendQueue::kOtherAccount;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: undo_send_parker <folder> <first id>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    qint64 id = QByteArray(argv[2]).toLongLong();
    Preferences preferences(QDir(folder).filePath(QStringLiteral("preferences.json")));
    preferences.load();
    // A larger file keeps each write busy long enough for kills to land in it.
    if (!preferences.contains(QStringLiteral("filler")))
        preferences.setString(QStringLiteral("filler"), QString(300000, QLatin1Char('x')));

    testing::FakeClock clock;
    UndoSendQueue queue(clock, preferences);
    const auto report = [&id](const char *what) {
        std::printf("%s %lld\n", what, static_cast<long long>(id));
        std::fflush(stdout);
    };
    bool adding = false;
    // Notified after the write that takes the text out of the queue, before
    // it is handed to the send.
    QObject::connect(&queue, &UndoSendQueue::changed, [&] {
        if (!adding)
            report("dispatched");
    });
    for (;; ++id) {
        const QString text = QStringLiteral("text ") + QString::number(id);
        adding = true;
        queue.add({QString::number(id), QStringLiteral("acc"), QStringLiteral("chat-%1").arg(id % 3), text, {text},
                   std::nullopt, std::nullopt},
                  answerOtherAccount);
        adding = false;
        report("queued");
        clock.advance(UndoSendQueue::kWindow);
        // Parked once the preferences say the list is on the disk.
        QCoro::waitFor(preferences.flushed());
        report("parked");
    }
}
