// A media send killed in the middle of its chunks (the whole process, as a
// crash or a power cut would) is resumed after the restart from its job:
// the server session's chunks are not sent again, and the server ends with
// exactly one message. An item cut by an account switch waits for its
// owner; a resumed item whose chat is not listed yet waits for the list;
// a page of history that shows the item sent adopts its job.

#include "media_test_support.h"

#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "storage/indexed_message_store.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace velmina::testing {
namespace {

using std::chrono::seconds;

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

// The photo is one the app made itself: once its durable copy exists the
// source is gone, so that copy and the job are all that is left of it. Its
// message goes out once, with the item's client message id.
TEST_F(MediaTest, AnItemCutByAnAccountSwitchWaitsForItsOwnerAndIsSentOnceAfterTheSwitchBack)
{
    signIn(kBoris, tokensFor(kBoris));
    connectedAs(kAnna);
    ASSERT_EQ(state->session().savedAccounts().size(), 2u);
    // The upload does its work; its answer waits until Boris is current.
    restFault(Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}});
    const QString source = makeFile(QStringLiteral("vl_image_1.jpg"), 4096, 'v');
    const auto running = startMedia(source, QStringLiteral("image"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload")) == 1; }));
    ASSERT_EQ(tempIds().size(), 1);
    const QString tempId = tempIds().front();
    EXPECT_FALSE(QFileInfo::exists(source));

    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/upload"}});
    ASSERT_TRUE(processEventsUntil([&] { return running->done && !media().isSending(tempId); }));
    EXPECT_TRUE(running->stale);
    EXPECT_EQ(running->result, std::nullopt);
    // Anna's item is kept, untouched by Boris's session.
    clock.advance(seconds(2)); // past any delayed removal of the copy
    QCoreApplication::processEvents();
    std::vector<Json> kept = jobs(kAnna);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0], {"id"}), tempId);
    EXPECT_TRUE(QFileInfo::exists(readText(kept[0], {"filePath"})));
    EXPECT_EQ(pendingFiles().size(), 1);
    EXPECT_TRUE(jobs(kBoris).empty());
    EXPECT_FALSE(messages().byId(tempId));
    EXPECT_EQ(eventsReceived("send_message") + requestsTo(QStringLiteral("POST /api/messages")), 0);

    // Back to Anna: her session's start (its socket's timers on the fake
    // clock, which follows the real one here) resumes the item.
    ASSERT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
    QElapsedTimer real;
    real.start();
    qint64 followed = 0;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const qint64 now = real.elapsed();
            clock.advance(std::chrono::milliseconds(now - followed));
            followed = now;
            return !media().isSending(tempId) && jobs().empty();
        },
        30000));
    ASSERT_EQ(serverMessages().size(), 1u);
    const Json message = serverMessages()[0];
    EXPECT_EQ(readText(message, {"clientMessageId"}), tempId);
    EXPECT_EQ(storedSize(readText(message, {"fileUrl"})), 4096);
    const MessagePtr stored = messages().byId(readText(message, {"_id"}));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->localFilePath);
    EXPECT_TRUE(media().isSentMediaCachePath(*stored->localFilePath));
    // Nothing more goes later.
    clock.advance(seconds(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(serverMessages().size(), 1u);
    EXPECT_EQ(eventsReceived("send_message") + requestsTo(QStringLiteral("POST /api/messages")), 1);
}

// The upload's answer comes in Boris's session: nothing of Anna's item
// reaches his session, not even the peers' "upload done" on his socket,
// and the upload gives back what it held (the activity count). The job and
// its copy stay Anna's.
TEST_F(MediaTest, AnUploadAnsweredAfterASwitchTellsTheNewSessionNothing)
{
    signIn(kBoris, tokensFor(kBoris));
    connectedAs(kAnna);
    restFault(Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}});
    const auto running = startMedia(makeFile(QStringLiteral("vl_image_2.jpg"), 4096, 'w'), QStringLiteral("image"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload")) == 1; }));
    ASSERT_EQ(tempIds().size(), 1);
    const QString tempId = tempIds().front();
    ASSERT_EQ(media().activeUploadCount(), 1);
    const int doneBefore = eventsReceived("upload_done");

    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    // Boris's socket is up: a word sent on it would reach the server.
    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "POST /api/upload"}});
    ASSERT_TRUE(processEventsUntil([&] { return running->done && !media().isSending(tempId); }));
    EXPECT_TRUE(running->stale);
    QCoreApplication::processEvents();

    EXPECT_FALSE(media().uploadProgressOf(tempId));
    EXPECT_FALSE(messages().byId(tempId));
    EXPECT_EQ(eventsReceived("upload_done"), doneBefore);
    EXPECT_EQ(media().activeUploadCount(), 0);
    EXPECT_TRUE(jobs(kBoris).empty());
    const std::vector<Json> kept = jobs(kAnna);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0], {"id"}), tempId);
    EXPECT_TRUE(QFileInfo::exists(readText(kept[0], {"filePath"})));
}

TEST_F(MediaTest, AResumedItemWhoseChatIsNotListedYetWaitsForTheList)
{
    connectedAs(kAnna);
    restFault(Json{{"route", "POST /api/upload"}, {"status", 503}});
    EXPECT_EQ(sendMedia(makeFile(QStringLiteral("plan.pdf"), 3000, 'p'), QStringLiteral("file")), std::nullopt);
    ASSERT_EQ(jobs().size(), 1u);
    const QString tempId = readText(jobs()[0], {"id"});

    // A new start of the same account whose chat list has not come yet.
    const Tokens tokens = tokensFor(kAnna);
    make(TestServer::instance().origin());
    signIn(kAnna, tokens);
    ASSERT_FALSE(chats().lastLoadAt());
    media().resumePendingUploadsNow();
    ASSERT_TRUE(processEventsUntil([&] { return statusOf(tempId) == u"waiting"; }));
    EXPECT_EQ(jobs().size(), 1u);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 1);

    runTask(chats().refreshChats());
    clock.advance(seconds(8));
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1 && jobs().empty(); }));
    EXPECT_EQ(readText(serverMessages()[0], {"clientMessageId"}), tempId);
}

// The message reached the server but its answer never came back here; the
// next run finds it in the chat's history, which takes the job over (its
// file kept for the message) instead of uploading and sending it again.
TEST_F(MediaTest, AHistoryPageThatHoldsTheItemAdoptsItsJobAndNothingIsUploadedAgain)
{
    connectedAs(kAnna);
    restFault(Json{{"route", "POST /api/upload"}, {"status", 503}});
    EXPECT_EQ(sendMedia(makeFile(QStringLiteral("map.png"), 2500, 'm'), QStringLiteral("image")), std::nullopt);
    ASSERT_EQ(jobs().size(), 1u);
    const QString tempId = readText(jobs()[0], {"id"});
    const ResultMap made = runTask(state->api().postMessage(
        kServerChat, QString(),
        OutgoingMessage{.fileUrl = QStringLiteral("/uploads/map.png"), .type = QStringLiteral("image"),
                        .clientMessageId = tempId}));
    ASSERT_TRUE(made.success());

    // As in a later run, the item has no progress entry (and its retry is
    // not due yet) when the chat's history comes.
    media().clearUploadProgress(tempId);
    runTask(state->messages().mergeRemoteHistoryPage(kServerChat, std::nullopt, std::nullopt));
    EXPECT_TRUE(jobs().empty());
    ASSERT_EQ(serverMessages().size(), 1u);
    const MessagePtr stored = messages().byId(readText(serverMessages()[0], {"_id"}));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->localFilePath);
    EXPECT_TRUE(media().isSentMediaCachePath(*stored->localFilePath));
    media().resumePendingUploadsNow();
    clock.advance(seconds(10));
    QCoreApplication::processEvents();
    EXPECT_FALSE(media().isSending(tempId));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 1);
    EXPECT_EQ(serverMessages().size(), 1u);
}

} // namespace
} // namespace velmina::testing
