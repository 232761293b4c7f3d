// Runs outbox operations in a loop for the crash test, which kills it at
// random moments: outbox_writer <root folder> <account id>. After each
// operation has completed it prints the number of completed operations.

#include "storage/message_outbox_store.h"
#include "outbox_writer_ops.h"

#include <QtCore/QCoreApplication>
#include <cstdio>

using namespace velmina;

namespace {

QCoro::Task<> writeForever(MessageOutboxStore &store, QString account)
{
    // Large records make each write long enough to be cut by the kill.
    const std::string content(4096, 'x');
    for (int k = 0; k < 100000; ++k) {
        // Named tasks and callables: g++ 12 may destroy temporaries of a
        // co_await expression twice.
        const outbox_writer::Op op = outbox_writer::opAt(k);
        QCoro::Task<> step;
        if (op.remove) {
            const std::string id = toStd(op.tempId);
            std::function<bool(const Json &)> picked = [id](const Json &record) {
                const auto tempId = record.find("tempId");
                return tempId != record.end() && *tempId == id;
            };
            step = store.remove(account, std::move(picked));
        } else {
            Json record = Json::object();
            record["accountId"] = toStd(account);
            record["tempId"] = toStd(op.tempId);
            record["chatId"] = "c1";
            record["content"] = content;
            step = store.upsert(account, std::move(record));
        }
        co_await std::move(step);
        std::printf("%d\n", k + 1);
        std::fflush(stdout);
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    MessageOutboxStore store(AppPaths::under(QString::fromLocal8Bit(argv[1])));
    auto task = writeForever(store, QString::fromLocal8Bit(argv[2]));
    return app.exec();
}
