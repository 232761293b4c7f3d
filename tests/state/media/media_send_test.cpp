// A media item against the test server: echo, durable copy and job before
// the first byte; one request up to 20 MiB, chunks above; passing trouble
// keeps it waiting and the retry 8 s later sends it once; a refusal marks
// it failed with echo and job kept; a cancel removes all three; a job whose
// file is on the server sends only the message; a pause sends its chunk
// again.

#include "media_test_support.h"

#include "api/upload_support.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "utils/file_copy.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Json lastServerMessage(const Json &messages)
{
    return messages.empty() ? Json::object() : messages.back();
}

TEST_F(MediaTest, EchoDurableCopyAndJobExistBeforeTheFirstByteAndTheServerMessageReplacesThem)
{
    connectedAs(kAnna);
    const QString source = makeFile(QStringLiteral("photo.jpg"), 4096, 'p');
    // What exists at the moment the upload starts.
    bool sawUploading = false;
    bool echoThen = false, jobThen = false, copyThen = false;
    const QObject listening; // the sender outlives the test's locals
    QObject::connect(&media(), &MediaSendState::uploadTicks, &listening, [&] {
        const QStringList ids = tempIds();
        if (sawUploading || ids.isEmpty() || statusOf(ids.front()) != u"uploading")
            return;
        sawUploading = true;
        echoThen = true;
        jobThen = runTask(state->pendingUploads().load(kAnna)).size() == 1;
        copyThen = pendingFiles().size() == 1;
    });
    const std::optional<QString> result = sendMedia(source, QStringLiteral("image"));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(sawUploading);
    EXPECT_TRUE(echoThen);
    EXPECT_TRUE(jobThen);
    EXPECT_TRUE(copyThen);

    const Json server = serverMessages();
    ASSERT_EQ(server.size(), 1u);
    const Json message = server[0];
    EXPECT_EQ(readText(message, {"type"}), u"image");
    EXPECT_EQ(readText(message, {"fileName"}), u"photo.jpg");
    EXPECT_TRUE(readText(message, {"clientMessageId"}).startsWith(MediaSendState::kUploadPrefix));
    EXPECT_EQ(storedSize(readText(message, {"fileUrl"})), 4096);
    // The echo gave way to the server's copy, whose file is kept locally.
    EXPECT_EQ(storedIds(), QStringList{readText(message, {"_id"})});
    const MessagePtr stored = messages().byId(readText(message, {"_id"}));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->localFilePath);
    EXPECT_TRUE(media().isSentMediaCachePath(*stored->localFilePath));
    EXPECT_TRUE(QFileInfo::exists(*stored->localFilePath));
    EXPECT_TRUE(jobs().empty());
    EXPECT_TRUE(pendingFiles().isEmpty());
    // The user's own file stays where it was.
    EXPECT_TRUE(QFileInfo::exists(source));
}

// A file's echo shows before its copy is made, and the copy's progress
// shows on it, piece by piece, before the upload's own.
TEST_F(MediaTest, AFilesEchoShowsHowFarItsCopyGotBeforeTheUploadStarts)
{
    connectedAs(kAnna);
    const QString source = makeFile(QStringLiteral("film.mkv"), 3 * kFileCopyPieceBytes, 'f');
    std::vector<double> preparing;
    bool uploadingBeforeCopied = false;
    // The copy waits after each piece until the loop has shown how far it
    // got: the loop hears only the newest percent, and a worker left to run
    // copies the three pieces before the loop's next turn, one run in four
    // on one core.
    QSemaphore shown;
    media().setFileCopier(
        [&shown](const QString &from, const QString &to, const std::function<void(qint64, qint64)> &told) {
            return copyFileInPieces(from, to, [&](qint64 copied, qint64 total) {
                told(copied, total);
                shown.tryAcquire(1, 10'000);
            });
        });
    const QObject listening;
    QObject::connect(&media(), &MediaSendState::uploadTicks, &listening, [&] {
        const QStringList ids = tempIds();
        if (ids.isEmpty())
            return;
        const std::optional<Json> entry = media().uploadProgressOf(ids.front());
        if (!entry)
            return;
        const double progress = readNumber(*entry, {"progress"}).value_or(-1);
        if (statusOf(ids.front()) == u"preparing" && (preparing.empty() || preparing.back() != progress)) {
            preparing.push_back(progress);
            shown.release();
        }
        if (statusOf(ids.front()) == u"uploading" && (preparing.empty() || preparing.back() < 1.0))
            uploadingBeforeCopied = true;
    });
    EXPECT_EQ(sendMedia(source, QStringLiteral("file")), std::nullopt);
    EXPECT_FALSE(uploadingBeforeCopied);
    ASSERT_FALSE(preparing.empty());
    EXPECT_EQ(preparing.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(preparing.begin(), preparing.end()));
    EXPECT_EQ(preparing.back(), 1.0);
    // Something between: the copy was seen on its way.
    EXPECT_TRUE(std::any_of(preparing.begin(), preparing.end(), [](double p) { return p > 0.0 && p < 1.0; }));
    media().setFileCopier({});
}

TEST_F(MediaTest, TwentyMebibytesGoInOneRequestAndOneByteMoreInChunks)
{
    connectedAs(kAnna);
    struct Case {
        qint64 size;
        int singleRequests;
        int chunkRequests;
    };
    const Case cases[] = {{MediaSendState::kSingleUploadLimit, 1, 0}, {MediaSendState::kSingleUploadLimit + 1, 0, 3}};
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        control.post(QStringLiteral("/__test/reset"));
        const QString path = makeFile(QStringLiteral("big_%1.bin").arg(c.size), c.size);
        EXPECT_EQ(sendMedia(path, QStringLiteral("file")), std::nullopt);
        ++sent;
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), c.singleRequests);
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/chunk")), c.chunkRequests);
        const Json server = serverMessages();
        ASSERT_EQ(static_cast<int>(server.size()), sent);
        EXPECT_EQ(storedSize(readText(lastServerMessage(server), {"fileUrl"})), c.size);
    }
}

TEST_F(MediaTest, AServiceUnavailableUploadWaitsAndIsSentOnceEightSecondsLater)
{
    connectedAs(kAnna);
    restFault(Json{{"route", "POST /api/upload"}, {"status", 503}});
    const QString path = makeFile(QStringLiteral("notes.pdf"), 10'000, 'n');
    EXPECT_EQ(sendMedia(path, QStringLiteral("file")), std::nullopt);
    ASSERT_EQ(tempIds().size(), 1);
    const QString tempId = tempIds().front();
    EXPECT_EQ(statusOf(tempId), u"waiting");
    EXPECT_EQ(jobs().size(), 1u);
    EXPECT_TRUE(serverMessages().empty());

    clock.advance(seconds(7));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 1);
    clock.advance(seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1; }));
    // The socket's copy of the message can take the echo's place while the
    // send still clears its job: the send's own end is what is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return tempIds().isEmpty() && !media().isSending(tempId); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 2);
    EXPECT_EQ(readText(serverMessages()[0], {"clientMessageId"}), tempId);
    EXPECT_TRUE(jobs().empty());
    // Nothing more goes later.
    clock.advance(seconds(20));
    QCoreApplication::processEvents();
    EXPECT_EQ(serverMessages().size(), 1u);
}

TEST_F(MediaTest, AConnectionCutInTheMiddleOfTheBodyWaitsAndTheRetrySendsIt)
{
    connectedAs(kAnna);
    // Every attempt of this send is cut (Qt may send a request a second
    // time by itself when a connection closes under it).
    uploadSwitch(Json{{"cutAfterBytes", 100'000}, {"cutTimes", 10}});
    const QString path = makeFile(QStringLiteral("scan.pdf"), 3 * 1024 * 1024, 's');
    EXPECT_EQ(sendMedia(path, QStringLiteral("file")), std::nullopt);
    ASSERT_EQ(tempIds().size(), 1);
    EXPECT_EQ(statusOf(tempIds().front()), u"waiting");
    EXPECT_TRUE(serverMessages().empty());
    uploadSwitch(Json::object());
    clock.advance(seconds(8));
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1; }));
    EXPECT_EQ(storedSize(readText(serverMessages()[0], {"fileUrl"})), 3 * 1024 * 1024);
}

TEST_F(MediaTest, ACompletionAnswered409IsFollowedByStatusPollsUntilDone)
{
    connectedAs(kAnna);
    uploadSwitch(Json{{"conflictPolls", 2}});
    const QString path = makeFile(QStringLiteral("big.iso"), MediaSendState::kSingleUploadLimit + 5);
    const auto running = startMedia(path, QStringLiteral("file"));
    // The polls wait a second between them on the state's clock. The server
    // records a poll before its answer reaches the state, so the clock moves
    // only once the state has begun its wait for the next one.
    const QString status = QStringLiteral("GET /api/upload/status/:id");
    for (int poll = 1; poll <= 2; ++poll) {
        ASSERT_TRUE(processEventsUntil(
            [&] { return requestsTo(status) == poll && clock.hasTimerDueIn(seconds(1)); }, 30000));
        clock.advance(seconds(1));
    }
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    EXPECT_EQ(running->result, std::nullopt);
    EXPECT_EQ(requestsTo(status), 3);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/complete")), 1);
    ASSERT_EQ(serverMessages().size(), 1u);
    EXPECT_EQ(storedSize(readText(serverMessages()[0], {"fileUrl"})), MediaSendState::kSingleUploadLimit + 5);
}

TEST_F(MediaTest, ARefusedUploadIsMarkedFailedAndKeepsItsEchoAndJob)
{
    connectedAs(kAnna);
    // The multipart request and its in-memory second try are both refused.
    restFault(Json{{"route", "POST /api/upload"}, {"status", 400}, {"times", 2}});
    const QString path = makeFile(QStringLiteral("doc.txt"), 2048, 'd');
    const std::optional<QString> result = sendMedia(path, QStringLiteral("file"));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, QStringLiteral("Не удалось загрузить файл"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 2);
    ASSERT_EQ(tempIds().size(), 1);
    const QString tempId = tempIds().front();
    EXPECT_EQ(statusOf(tempId), u"failed");
    EXPECT_EQ(readText(*media().uploadProgressOf(tempId), {"error"}), *result);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(readText(jobs()[0], {"filePath"})));
    // A resume pass leaves a failed item for the user's retry …
    media().resumePendingUploadsNow();
    clock.advance(seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 2);
    // … which sends it.
    media().retryUpload(tempId);
    clock.advance(milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1; }));
}

TEST_F(MediaTest, CancelRemovesEchoJobAndDurableCopy)
{
    connectedAs(kAnna);
    restFault(Json{{"route", "POST /api/upload"}, {"stallMs", -1}});
    const QString path = makeFile(QStringLiteral("clip.mov"), 5000, 'c');
    MediaSendState::Options options;
    options.prepareRegularVideo = false;
    const auto running = startMedia(path, QStringLiteral("video"), options);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload")) == 1; }));
    ASSERT_EQ(tempIds().size(), 1);
    const QString tempId = tempIds().front();
    EXPECT_EQ(pendingFiles().size(), 1);
    media().cancelUpload(tempId);
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    EXPECT_EQ(running->result, std::nullopt);
    clock.advance(seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return pendingFiles().isEmpty(); }));
    EXPECT_TRUE(tempIds().isEmpty());
    EXPECT_TRUE(jobs().empty());
    EXPECT_FALSE(media().uploadProgressOf(tempId));
    EXPECT_FALSE(media().isSending(tempId));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(serverMessages().empty());
}

TEST_F(MediaTest, ClosingTheAppInTheMiddleOfAnUploadKeepsTheJobAndItsCopyForTheNextStart)
{
    connectedAs(kAnna);
    // Every upload hangs, also one the next start may resume at once.
    restFault(Json{{"route", "POST /api/upload"}, {"stallMs", -1}, {"times", -1}});
    const QString path = makeFile(QStringLiteral("late.pdf"), 5000, 'l');
    const auto running = startMedia(path, QStringLiteral("file"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload")) == 1; }));
    state.reset();
    EXPECT_TRUE(running->done);
    make(TestServer::instance().origin());
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(readText(jobs()[0], {"filePath"})));
    EXPECT_EQ(pendingFiles().size(), 1);
}

TEST_F(MediaTest, AJobWhoseFileIsOnTheServerSendsOnlyTheMessage)
{
    connectedAs(kAnna);
    const QString path = makeFile(QStringLiteral("voice.ogg"), 3000, 'v');
    const std::optional<QString> url = runTask(media().uploadMedia(path, QStringLiteral("voice.ogg")));
    ASSERT_TRUE(url);
    const int uploadsBefore = requestsTo(QStringLiteral("POST /api/upload"));
    const QString tempId = MediaSendState::kUploadPrefix + QStringLiteral("resumed-1");
    runTask(state->pendingUploads().update(
        kAnna, Json{{"id", tempId.toStdString()},
                    {"chatId", kServerChat.toStdString()},
                    {"filePath", path.toStdString()},
                    {"fileName", "voice.ogg"},
                    {"messageType", "p2p_audio"},
                    {"caption", ""},
                    {"duration", "0:03"},
                    {"createdAt", "2026-01-02T10:00:00.000"},
                    {"uploadedUrl", url->toStdString()}}));
    media().resumePendingUploadsNow();
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return jobs().empty(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), uploadsBefore);
    const Json message = serverMessages()[0];
    EXPECT_EQ(readText(message, {"fileUrl"}), *url);
    EXPECT_EQ(readText(message, {"clientMessageId"}), tempId);
    EXPECT_EQ(readText(message, {"duration"}), u"0:03");
    barrier();
    EXPECT_EQ(control.receivedEvents(QStringLiteral("upload_start")).size(), 1u);
    EXPECT_EQ(control.receivedEvents(QStringLiteral("upload_done")).size(), 1u);
}

TEST_F(MediaTest, APausedChunkIsSentAgainFromItsFirstByteAfterTheResume)
{
    connectedAs(kAnna);
    uploadSwitch(Json{{"slowMs", 400}});
    const QString path = makeFile(QStringLiteral("movie.bin"), MediaSendState::kSingleUploadLimit + 10);
    const auto running = startMedia(path, QStringLiteral("file"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/upload/chunk")) == 1; }));
    const QString tempId = tempIds().front();
    ASSERT_TRUE(media().uploadPauseOf(tempId));
    media().pauseUpload(tempId);
    EXPECT_EQ(statusOf(tempId), u"paused");
    // Reports of the cut attempt do not overwrite the paused status.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(statusOf(tempId), u"paused");
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/chunk")), 1);
    uploadSwitch(Json::object());
    media().resumeUpload(tempId);
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }, 60000));
    EXPECT_EQ(running->result, std::nullopt);
    // Chunk 0 went twice, the other two once.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload/chunk")), 4);
    ASSERT_EQ(serverMessages().size(), 1u);
    EXPECT_EQ(storedSize(readText(serverMessages()[0], {"fileUrl"})), MediaSendState::kSingleUploadLimit + 10);
}

TEST_F(MediaTest, ACancelWhileTheMessageIsBeingSentRemovesNothingAndTheItemCompletes)
{
    connectedAs(kAnna);
    // The acknowledgement comes late and without a message object.
    socketFault(Json{{"event", "send_message"}, {"hold", true}, {"ack", Json::array({Json{{"success", true}}})}});
    const QString path = makeFile(QStringLiteral("a.png"), 1000, 'a');
    const auto running = startMedia(path, QStringLiteral("image"));
    waitForSocketSends(1);
    const QString tempId = tempIds().front();
    EXPECT_EQ(statusOf(tempId), u"sending");
    media().cancelUpload(tempId);
    EXPECT_EQ(tempIds(), QStringList{tempId});
    control.post(QStringLiteral("/__test/socket/release"), Json{{"event", "send_message"}});
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    EXPECT_EQ(running->result, std::nullopt);
    // Completed under its temporary id: no progress, no job, the file kept.
    EXPECT_EQ(storedIds(), QStringList{tempId});
    EXPECT_FALSE(media().uploadProgressOf(tempId));
    EXPECT_TRUE(jobs().empty());
    const MessagePtr stored = messages().byId(tempId);
    ASSERT_TRUE(stored && stored->localFilePath);
    EXPECT_TRUE(media().isSentMediaCachePath(*stored->localFilePath));
    EXPECT_TRUE(stored->fileUrl.value_or(QString()).startsWith(QStringLiteral("/uploads/")));
}

TEST_F(MediaTest, ARestAnswerWithoutAMessageCompletesTheItemLikeTheSocketsDoes)
{
    // No socket: the message goes over REST, whose answer carries no map.
    signIn(kAnna, tokensFor(kAnna));
    runTask(chats().refreshChats());
    restFault(Json{{"route", "POST /api/messages"}, {"status", 200}, {"body", Json::array()}});
    const QString path = makeFile(QStringLiteral("b.png"), 900, 'b');
    EXPECT_EQ(sendMedia(path, QStringLiteral("image")), std::nullopt);
    ASSERT_EQ(tempIds().size(), 1);
    const QString tempId = tempIds().front();
    EXPECT_FALSE(media().uploadProgressOf(tempId));
    EXPECT_TRUE(jobs().empty());
    const MessagePtr stored = messages().byId(tempId);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->fileUrl.value_or(QString()).startsWith(QStringLiteral("/uploads/")));
}

TEST_F(MediaTest, TheLocalNotesChatKeepsTheFileOnTheDeviceWithoutTheServer)
{
    connectedAs(kAnna);
    const QString path = makeFile(QStringLiteral("Отчёт (финал).docx"), 777, 'o');
    const auto running = startMedia(path, QStringLiteral("file"), {}, ChatsState::kLocalNotesId);
    ASSERT_TRUE(processEventsUntil([&] { return running->done; }));
    EXPECT_EQ(running->result, std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 0);
    QStringList notes;
    for (const MessagePtr &m : messages())
        if (m->chatId == ChatsState::kLocalNotesId)
            notes << m->fileUrl.value_or(QString());
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(QUrl(notes[0]).toLocalFile().endsWith(QStringLiteral("_Отчёт _финал_.docx")));
    EXPECT_TRUE(jobs().empty());
}

} // namespace
} // namespace velmina::testing
