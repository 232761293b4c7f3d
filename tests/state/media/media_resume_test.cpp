// A media send killed in the middle of its chunks (the whole process, as a
// crash or a power cut would) is resumed after the restart from its job:
// the server session's chunks are not sent again, and the server ends with
// exactly one message.

#include "media_test_support.h"

#include <QtCore/QProcess>

namespace velmina::testing {
namespace {

TEST_F(MediaTest, AKilledChunkedSendResumesAfterTheRestartWithOnlyTheMissingChunksAndOneMessage)
{
    // Four chunks, the last of one byte.
    const qint64 size = 3 * VelminaApi::kUploadChunkSize + 1;
    const QString path = makeFile(QStringLiteral("archive.zip"), size, 'z');
    const Tokens tokens = tokensFor(kAnna);
    state.reset();
    uploadSwitch(Json{{"slowMs", 300}});

    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(QStringLiteral(VELMINA_MEDIA_SENDER),
                 {TestServer::instance().origin(), TestServer::instance().caPath(), dataDir.path(), kAnna, tokens.access,
                  tokens.refresh, kServerChat, path});
    ASSERT_TRUE(sender.waitForStarted());
    // Killed once the server holds two chunks: the third is then at most in
    // the server's slow hands, and the fourth not yet sent.
    QString uploadId;
    const auto heldChunks = [&] {
        if (uploadId.isEmpty()) {
            const std::vector<Json> inits = bodiesOf(QStringLiteral("POST /api/upload/init"));
            if (inits.empty())
                return 0;
            uploadId = readText(inits[0], {"uploadId"});
        }
        const Json session = control.get(QStringLiteral("/__test/uploads/sessions/") + uploadId);
        return session.contains("chunks") ? static_cast<int>(session["chunks"].size()) : 0;
    };
    ASSERT_TRUE(processEventsUntil([&] { return heldChunks() >= 2; }, 60000));
    sender.kill();
    ASSERT_TRUE(sender.waitForFinished());
    uploadSwitch(Json::object());
    // A chunk that had arrived when the sender died is still stored.
    const int chunksBefore = requestsTo(QStringLiteral("POST /api/upload/chunk"));
    ASSERT_TRUE(processEventsUntil([&] { return heldChunks() == chunksBefore; }));
    const int held = heldChunks();
    ASSERT_LT(held, 4);

    // The restart: the same device, the same account.
    preferences.load();
    make(TestServer::instance().origin());
    signIn(kAnna, tokens);
    runTask(chats().refreshChats());
    ASSERT_EQ(jobs().size(), 1u);
    media().resumePendingUploadsNow();
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1; }, 60000));
    ASSERT_TRUE(processEventsUntil([&] { return jobs().empty(); }));

    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/chunk")) - chunksBefore, 4 - held);
    const std::vector<Json> inits = bodiesOf(QStringLiteral("POST /api/upload/init"));
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(readText(inits[1], {"uploadId"}), uploadId);
    const Json message = serverMessages()[0];
    EXPECT_EQ(storedSize(readText(message, {"fileUrl"})), size);
    EXPECT_TRUE(readText(message, {"clientMessageId"}).startsWith(MediaSendState::kUploadPrefix));
}

} // namespace
} // namespace velmina::testing
