// Unsent messages after a kill: their echoes come back once (never beside
// the server's copy) and go out on the next connect. The notes chat: notes
// written one after another, and a notes file that cannot be read is never
// overwritten.

#include "sending_test_support.h"
#include "state/session/session_state.h"

#include "l10n/tr.h"
#include "offline/undo_send_queue.h"
#include "utils/json.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina::testing {
namespace {

class OutboxTest : public SendingTest {
protected:
    // What a run left in Anna's outbox, in this order, and the next run
    // signed in with new connections held in their handshake.
    void restartWith(std::initializer_list<Json> records)
    {
        signIn(kAnna, tokensFor(kAnna));
        for (const Json &record : records)
            runTask(state->outboxStore().upsert(kAnna, record));
        control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", true}});
        make(TestServer::instance().origin());
        signIn(kAnna, tokensFor(kAnna));
    }
};

TEST_F(OutboxTest, RestoredRecordsComeBackOnceAndAreSentOnTheNextConnect)
{
    // What a process killed after two sends left on disk, newest first. In
    // the next run the server's copy of one of them is already here. The
    // restore asks for a socket; its connection waits until the checks of
    // what the restore alone did are made.
    restartWith({outboxRecord(QStringLiteral("temp_2"), "второе", 20), outboxRecord(QStringLiteral("temp_1"), "первое", 10),
                 outboxRecord(QStringLiteral("temp_3"), "пришло", 30)});
    Json arrived = messageMap(QStringLiteral("eeeeeeeeeeeeeeeeeeeeee03"), kServerChat, kAnna, 30, "пришло");
    arrived["clientMessageId"] = "temp_3";
    chats().storeMessage(message(arrived));
    runTask(sending().restoreOutbox(state->sessionGeneration()));
    runTask(sending().restoreOutbox(state->sessionGeneration())); // a second restore adds nothing

    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("temp_1"), QStringLiteral("temp_2"),
                                       QStringLiteral("eeeeeeeeeeeeeeeeeeeeee03")}));
    EXPECT_EQ(sending().outboxQueue().size(), 3u);

    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", false}});
    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return sending().outboxQueue().empty() && !sending().outboxFlushing(); }));
    EXPECT_EQ(serverMessages().size(), 3u);
    EXPECT_TRUE(outbox().empty());
    for (const QString &id : storedIds())
        EXPECT_FALSE(id.startsWith(QStringLiteral("temp_"))) << id.toStdString();
}

// A flush waits for the server's answer to its first record; meanwhile the
// user cancels one queued send and a history clear takes another. Neither
// reaches the server, by the socket or by REST.
TEST_F(OutboxTest, ACancelAndAClearDuringAHeldFlushSendNothing)
{
    restartWith({outboxRecord(QStringLiteral("temp_3"), "первое в очереди", 30),
                 outboxRecord(QStringLiteral("temp_1"), "до очистки", 10),
                 outboxRecord(QStringLiteral("temp_2"), "отменённое", 20)});
    runTask(sending().restoreOutbox(state->sessionGeneration()));
    ASSERT_EQ(sending().outboxQueue().size(), 3u);

    // The first record's answer waits, and then refuses it for good.
    socketFault(Json{{"event", "send_message"}, {"hold", true},
                     {"ack", Json::array({Json{{"success", false}, {"error", "CHAT_FORBIDDEN"}}})}});
    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", false}});
    spawnDetached(state->session().ensureSocketConnected());
    waitForSocketSends(1);
    ASSERT_TRUE(sending().outboxFlushing());

    EXPECT_EQ(runTask(sending().cancelSend(QStringLiteral("temp_2"), kServerChat, false)), std::nullopt);
    chats().onChatCleared(kServerChat, QString::fromStdString(at(15)));
    control.post(QStringLiteral("/__test/socket/release"), Json{{"event", "send_message"}});
    ASSERT_TRUE(processEventsUntil([&] { return !sending().outboxFlushing(); }));

    EXPECT_EQ(eventsReceived("send_message"), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
    EXPECT_TRUE(serverMessages().empty());
    EXPECT_TRUE(sending().outboxQueue().empty());
    EXPECT_TRUE(outbox().empty()); // the file's operations run in the order they were asked for
}

TEST_F(SendingTest, AnUndoItemOfAnotherAccountIsKeptForIt)
{
    signIn(kAnna, tokensFor(kAnna));
    UndoSendItem item{.id = QStringLiteral("u1"), .accountId = kBoris, .chatId = kServerChat,
                      .text = QStringLiteral("x"), .parts = {QStringLiteral("x")}};
    EXPECT_EQ(runTask(sending().sendUndoItem(item)), QStringLiteral("undo:other-account"));
}

TEST_F(SendingTest, TextsLeftInTheirUndoWindowGoOutAtTheNextConnectOnce)
{
    // What a process closed during the window left in the preferences.
    const Json left = Json::array({UndoSendItem{.id = QStringLiteral("u1"), .accountId = kAnna, .chatId = kServerChat,
                                                .text = QStringLiteral("после перезапуска"),
                                                .parts = {QStringLiteral("после перезапуска")}}
                                       .toJson()});
    preferences.setString(UndoSendQueue::keyFor(kAnna), QString::fromStdString(left.dump()));

    connectedAs(kAnna);
    ASSERT_TRUE(processEventsUntil([&] { return serverMessages().size() == 1u; }));
    EXPECT_EQ(readText(serverMessages()[0], {"content"}), QStringLiteral("после перезапуска"));

    state->session().onSocketConnect(); // a later connect of the same run
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(serverMessages().size(), 1u);
}

class NotesTest : public SendingTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SendingTest::SetUp());
        signIn(kAnna, tokensFor(kAnna));
    }
    QString notesFile() { return sending().localNotesAccountDir(kAnna) + QStringLiteral("/messages.json"); }
    Json fileContent()
    {
        QFile file(notesFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return parseJson(file.readAll()).value_or(Json());
    }
};

TEST_F(NotesTest, NotesSentInQuickSuccessionAreAllKeptInOrder)
{
    auto first = start(QStringLiteral("раз"), ChatsState::kLocalNotesId);
    auto second = start(QStringLiteral("два"), ChatsState::kLocalNotesId);
    finish(first);
    finish(second);
    const Json notes = fileContent();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(readText(notes[0], {"content"}), QStringLiteral("раз"));
    EXPECT_EQ(readText(notes[1], {"content"}), QStringLiteral("два"));
    EXPECT_EQ(storedIds(ChatsState::kLocalNotesId).size(), 2);
    EXPECT_EQ(chats().chats().front()->lastMessage->content, QStringLiteral("два"));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
}

TEST_F(NotesTest, AnUnreadableNotesFileIsNeitherReadAsEmptyNorOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(sending().localNotesAccountDir(kAnna)));
    QFile file(notesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[{\"_id\": \"note_1\", broken");
    file.close();

    EXPECT_EQ(runTask(sending().readLocalNotes(kAnna)), std::nullopt);
    EXPECT_TRUE(runTask(sending().localNotesStorage()).empty()); // readers see nothing
    // The writer reports it, so that its caller keeps the typed text.
    EXPECT_EQ(runTask(sending().sendMessage(ChatsState::kLocalNotesId, QStringLiteral("новая"), {})),
              l10n::tr(QStringLiteral("Не удалось сохранить заметку")));
    QFile again(notesFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("[{\"_id\": \"note_1\", broken"));
}

TEST_F(NotesTest, TheOlderSharedFileGivesEachAccountOnlyItsOwnNotesOnce)
{
    const Json older = Json::array({
        messageMap(QStringLiteral("note_1"), ChatsState::kLocalNotesId, kAnna, 1, "моя"),
        messageMap(QStringLiteral("note_2"), ChatsState::kLocalNotesId, kBoris, 2, "чужая"),
    });
    QFile file(AppPaths::under(dataDir.path()).documentsDir() + QStringLiteral("/local_notes.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(older.dump()));
    file.close();

    const std::vector<MessagePtr> notes = runTask(sending().localNotesStorage());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->content, QStringLiteral("моя"));
    EXPECT_EQ(fileContent().size(), 1u);
}

// The notes row is the account's own list entry: after a switch away and
// back it shows the account's last note again and keeps its place among the
// chats, before the notes chat is opened.
TEST_F(NotesTest, TheNotesRowShowsItsLastNoteAgainAfterASwitchBack)
{
    signIn(kBoris, tokensFor(kBoris));
    signIn(kAnna, tokensFor(kAnna));
    ASSERT_EQ(state->session().savedAccounts().size(), 2u);
    runTask(chats().refreshChats());
    ASSERT_EQ(send(QStringLiteral("купить хлеб"), ChatsState::kLocalNotesId), std::nullopt);
    const auto notesRow = [&]() -> std::pair<ChatPtr, qsizetype> {
        const ChatsState::ChatList sorted = chats().sortedChats();
        for (qsizetype i = 0; i < static_cast<qsizetype>(sorted->size()); ++i)
            if ((*sorted)[static_cast<std::size_t>(i)]->id == ChatsState::kLocalNotesId)
                return {(*sorted)[static_cast<std::size_t>(i)], i};
        return {nullptr, -1};
    };
    const qsizetype place = notesRow().second;
    ASSERT_GE(place, 0);
    ASSERT_TRUE(notesRow().first->lastMessage);

    ASSERT_EQ(runTask(state->session().switchAccount(kBoris)), std::nullopt);
    ASSERT_EQ(runTask(state->session().switchAccount(kAnna)), std::nullopt);
    runTask(chats().refreshChats());
    ASSERT_TRUE(processEventsUntil([&] {
        const ChatPtr row = notesRow().first;
        return row && row->lastMessage;
    }));
    EXPECT_EQ(notesRow().first->lastMessage->content, QStringLiteral("купить хлеб"));
    EXPECT_EQ(notesRow().second, place);
    EXPECT_FALSE(chats().historyLoaded(ChatsState::kLocalNotesId)) << "the chat was not opened";
}

} // namespace
} // namespace velmina::testing
