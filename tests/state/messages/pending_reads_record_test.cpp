// The pending reads' record across starts: the whole record as older
// builds wrote it, the reads queued and dropped since beside it.

#include "state/chats/chats_test_support.h"

#include "state/messages/messages_state.h"
#include "storage/record_files.h"

#include <QtCore/QDir>

namespace velmina::testing {
namespace {

class PendingReadsRecordTest : public ChatsTest {
protected:
    MessagesState &area() { return state->messages(); }
    void restart()
    {
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    }
    QStringList changeFiles() const
    {
        return QDir(dataDir.path() + QStringLiteral("/records")).entryList({QStringLiteral("*.changes-*")}, QDir::Files);
    }
    std::map<QString, QString> pending()
    {
        std::map<QString, QString> reads;
        area().pendingReads().forEach([&](const QString &chat, const QString &cursor) { reads[chat] = cursor; });
        return reads;
    }
};

// A start reads the record written whole and then the reads queued and
// dropped since, and writes it whole again: the next start finds the same
// reads in the record alone, another account's reads kept as they were.
TEST_F(PendingReadsRecordTest, AStartReadsTheWholeRecordAndTheChangesSinceAndWritesItWholeAgain)
{
    const QString key = MessagesState::kPendingReadsKey;
    const std::string anna = kAnna.toStdString();
    const Json older = {{"u-other", {{"c9", "t9"}}}, {anna, {{"c1", "t1"}, {"c2", "t2"}}}};
    state->records()->setString(key, QString::fromStdString(older.dump()));
    EXPECT_FALSE(runTask(state->records()->flushed()));
    restart();
    using Reads = std::map<QString, QString>;
    EXPECT_EQ(pending(), (Reads{{QStringLiteral("c1"), QStringLiteral("t1")}, {QStringLiteral("c2"), QStringLiteral("t2")}}));

    area().queuePendingRead(QStringLiteral("c3"), QStringLiteral("t3"));
    area().queuePendingRead(QStringLiteral("c2"), QStringLiteral("t2b"));
    area().dropPendingRead(QStringLiteral("c1"));
    EXPECT_FALSE(runTask(state->records()->flushed()));
    EXPECT_EQ(parseJson(readFile(state->records()->filePathOf(key))), older) << "a read costs a line, not the record";
    restart();
    const Reads now{{QStringLiteral("c2"), QStringLiteral("t2b")}, {QStringLiteral("c3"), QStringLiteral("t3")}};
    EXPECT_EQ(pending(), now);

    EXPECT_FALSE(runTask(state->records()->flushed()));
    ASSERT_TRUE(processEventsUntil([&] { return changeFiles().isEmpty(); }));
    const Json whole = parseJson(readFile(state->records()->filePathOf(key))).value_or(Json());
    ASSERT_TRUE(whole.is_object());
    EXPECT_EQ(whole.size(), 2);
    EXPECT_EQ(whole.value("u-other", Json()), Json({{"c9", "t9"}}));
    const Json annas = whole.value(anna, Json());
    EXPECT_EQ(annas.size(), 2);
    EXPECT_EQ(annas.value("c2", ""), "t2b");
    EXPECT_EQ(annas.value("c3", ""), "t3");
    restart();
    EXPECT_EQ(pending(), now);
}

} // namespace
} // namespace velmina::testing
