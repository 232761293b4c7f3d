// Editing, forwarding, message lookups and video reactions against the
// test server.

#include "media_test_support.h"

#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"

#include <QtCore/QDate>
#include <QtCore/QFileInfo>

namespace velmina::testing {
namespace {

// A non-empty name decides the type alone; the URL is read only when the name is empty. Both are
// matched by file extension, whatever its case.
TEST(ReplacedFileType, FollowsTheNameElseTheUrl)
{
    // "notes.txt" with a URL ending in .jpg gives "file", so an unknown extension in the name does
    // not fall through to the URL. With an empty name, "clip.MP4?token=1" and "a.mkv#t" both give
    // "video": query and fragment are cut off before the extension is read. "/uploads/mp4" has no
    // dot, so its last part is not taken for an extension and the result is "file".
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"", "https://h/uploads/clip.MP4?token=1", "video"},
        {"photo.JPG", "https://h/x", "image"},
        {"notes.txt", "https://h/x.jpg", "file"},
        {"", "/uploads/a.mkv#t", "video"},
        {"song.m4a", "/x", "audio"},
        {"", "/uploads/mp4", "file"},
    };
    for (const auto &[name, url, type] : cases)
        EXPECT_EQ(MediaSendState::replacedFileType(QString::fromUtf8(name), QString::fromUtf8(url)),
                  QString::fromUtf8(type))
            << name << " " << url;
}

class EditForwardTest : public MediaTest {
protected:
    // A message of Anna's in the server chat, stored here too.
    Json sentText(const char *text)
    {
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns Json. The message just sent is taken from the end of the
        // server's list, so nothing else may be sent to the chat between the two calls.
        EXPECT_EQ(send(QString::fromUtf8(text)), std::nullopt);
        return serverMessages().back();
    }
};

TEST_F(EditForwardTest, AMediaEditChangesTypeAndFileOfEveryStoredCopyAndATextEditKeepsThem)
{
    connectedAs(kAnna);
    const QString id = readText(sentText("было"), {"_id"});
    // The call passes a file name and a URL but no type, so the "video" expected below has to be
    // worked out from "clip.mp4". As with the other calls here, std::nullopt means success and a
    // string is the error to show.
    EXPECT_EQ(runTask(media().editMessageMedia(kServerChat, id, QStringLiteral("стало"), QStringLiteral("clip.mp4"),
                                               QStringLiteral("/uploads/clip.mp4"))),
              std::nullopt);
    MessagePtr stored = messages().byId(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, u"video");
    EXPECT_EQ(stored->fileUrl.value_or(QString()), u"/uploads/clip.mp4");
    EXPECT_TRUE(stored->isEdited);
    // Only the id and the new text are given this time, so the type must survive from the media
    // edit before it.
    EXPECT_EQ(runTask(media().editMessage(id, QStringLiteral("ещё раз"))), std::nullopt);
    // Looked up again so that the checks read what the store holds after the second edit, not the
    // pointer taken before it.
    stored = messages().byId(id);
    EXPECT_EQ(stored->content.value_or(QString()), u"ещё раз");
    EXPECT_EQ(stored->type, u"video");
    EXPECT_EQ(readText(serverMessages().back(), {"content"}), u"ещё раз");
    // Another's message: the server's refusal text, nothing changed here.
    restFault(Json{{"route", "PUT /api/messages/:id"}, {"status", 403}, {"body", Json{{"success", false}, {"error", "Нельзя"}}}});
    // The 403 comes from the injected fault; the id is still that of Anna's own message. The text
    // stored by the last accepted edit must remain, which shows that a refused edit leaves no
    // trace in the local store.
    const std::optional<QString> refused = runTask(media().editMessage(id, QStringLiteral("нет")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(messages().byId(id)->content.value_or(QString()), u"ещё раз");
}

TEST_F(EditForwardTest, AForwardOfAForwardKeepsTheFirstAuthorAndText)
{
    connectedAs(kAnna);
    // The sender ("someone") and the first author (Boris) differ on purpose, as do content and
    // forwardedContent, so the checks can tell which of each pair was carried over. A viewDuration
    // of "0" does not count as view-once: this forward is accepted.
    const Json source{{"_id", "m-2"},
                      {"chatId", "elsewhere"},
                      {"type", "text"},
                      {"content", "второй текст"},
                      {"forwardedContent", "первый текст"},
                      {"forwardedFrom", Json{{"_id", kBoris.toStdString()}, {"username", "Boris"}}},
                      {"sender", Json{{"_id", "someone"}, {"username", "Кто-то"}}},
                      {"systemMeta", Json{{"gift", 1}, {"k", "v"}}},
                      {"viewDuration", "0"}};
    // The caption is three spaces and arrives as an empty content, so blank captions are trimmed
    // away instead of being sent.
    EXPECT_EQ(runTask(media().forwardMessage(QStringLiteral("   "), source, kServerChat)), std::nullopt);
    const Json message = serverMessages().back();
    EXPECT_EQ(readText(message, {"forwardedFrom"}), kBoris);
    EXPECT_EQ(readText(message, {"forwardedContent"}), u"первый текст");
    EXPECT_EQ(readText(message, {"forwardedSourceMessageId"}), u"m-2");
    EXPECT_EQ(readText(message, {"content"}), u"");
    // Of {"gift": 1, "k": "v"} only "k" arrives: the gift entry is dropped while the rest of
    // systemMeta is passed on.
    EXPECT_EQ(message["systemMeta"], (Json{{"k", "v"}}));
    // The id m-2 was never sent to the server, and the stored forward carries no forwardedSource.
    // The last test of this file forwards a message the server does hold, and there the source is
    // present.
    EXPECT_FALSE(message.contains("forwardedSource"));
}

TEST_F(EditForwardTest, SystemMessagesAndViewOnceMediaAreRefused)
{
    connectedAs(kAnna);
    // The type is compared without regard to case or surrounding spaces, so " System " is refused
    // just like "system".
    EXPECT_EQ(runTask(media().forwardMessage(QString(), Json{{"type", " System "}}, kServerChat)),
              QStringLiteral("Системные сообщения нельзя пересылать"));
    EXPECT_EQ(runTask(media().forwardMessage(QString(), Json{{"type", "image"}, {"viewDuration", "5"}},
                                             ChatsState::kLocalNotesId)),
              QStringLiteral("Это сообщение нельзя сохранить в заметки"));
    // The photo has no viewDuration, so it passes the view-once rule; it is refused because its
    // file lies on a host other than the app's server.
    EXPECT_EQ(runTask(media().forwardMessage(QString(), Json{{"type", "image"}, {"fileUrl", "https://elsewhere.test/a.jpg"}},
                                             ChatsState::kLocalNotesId)),
              QStringLiteral("Недоступный источник вложения"));
    // The first refusal is the one aimed at the server chat, so a count of zero shows it was
    // decided before any message was posted.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), 0);
}

TEST_F(EditForwardTest, SavingAPhotoToNotesCopiesItsFileOntoTheDevice)
{
    connectedAs(kAnna);
    const QString path = makeFile(QStringLiteral("cat.jpg"), 2000, 'k');
    const std::optional<QString> url = runTask(media().uploadMedia(path, QStringLiteral("cat.jpg")));
    ASSERT_TRUE(url);
    const Json source{{"_id", "m-1"}, {"type", "image"}, {"fileUrl", url->toStdString()}, {"fileName", "cat.jpg"},
                      {"sender", Json{{"_id", kBoris.toStdString()}, {"username", "Boris"}}}};
    EXPECT_EQ(runTask(media().forwardMessage(QStringLiteral("кот"), source, ChatsState::kLocalNotesId)), std::nullopt);
    MessagePtr note;
    for (const MessagePtr &m : messages())
        if (m->chatId == ChatsState::kLocalNotesId)
            note = m;
    ASSERT_TRUE(note);
    // The source has no forwardedFrom of its own, so its sender becomes the author named in the
    // note.
    EXPECT_EQ(note->forwardedFrom.value_or(QString()), kBoris);
    EXPECT_EQ(note->forwardedFromName.value_or(QString()), u"Boris");
    // toLocalFile() gives an empty string for a URL that is not a file URL, so a note still
    // pointing at the server would fail the next check.
    const QString local = QUrl(note->fileUrl.value_or(QString())).toLocalFile();
    ASSERT_TRUE(QFileInfo::exists(local));
    EXPECT_EQ(QFileInfo(local).size(), 2000);
    // The temporary download is gone.
    EXPECT_TRUE(QDir(state->paths().tempDir() + QStringLiteral("/velmina_downloads")).entryList(QDir::Files).isEmpty());
}

// The note keeps the very bytes the server holds: a JSON file is not
// re-serialised ("1.50" stays "1.50"), bytes that are no text stay as
// they are.
TEST_F(EditForwardTest, SavingToNotesKeepsTheFileByteForByte)
{
    connectedAs(kAnna);
    // The length 14 is passed explicitly because the third byte is zero: without it QByteArray
    // would stop there and keep only two bytes.
    const std::pair<const char *, QByteArray> cases[] = {
        {"prices.json", QByteArrayLiteral("{ \"price\": 1.50,\n  \"tags\": [] }\n")},
        {"scan.bin", QByteArray("\xff\xd8\x00\x01\x80 binary \xc3", 14)},
    };
    int saved = 0;
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = userFiles.path() + QLatin1Char('/') + QString::fromUtf8(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes QFile's buffer, so the upload reads the whole file from disk.
        file.close();
        const std::optional<QString> url = runTask(media().uploadMedia(path, QString::fromUtf8(name)));
        ASSERT_TRUE(url);
        const Json source{{"_id", "m-" + std::to_string(saved)}, {"type", "file"}, {"fileUrl", url->toStdString()},
                          {"fileName", name}, {"sender", Json{{"_id", kBoris.toStdString()}}}};
        ASSERT_EQ(runTask(media().forwardMessage(QString(), source, ChatsState::kLocalNotesId)), std::nullopt);
        ++saved;
        MessagePtr note;
        // The notes of earlier rounds are still in the store, so the chat alone is not enough and
        // the file name picks this round's note.
        for (const MessagePtr &m : messages())
            if (m->chatId == ChatsState::kLocalNotesId && m->fileName.value_or(QString()) == QString::fromUtf8(name))
                note = m;
        ASSERT_TRUE(note);
        QFile kept(QUrl(note->fileUrl.value_or(QString())).toLocalFile());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
    }
}

TEST_F(EditForwardTest, AServerFileNameThatClimbsOutNamesNoFileOutsideTheAppsFolders)
{
    connectedAs(kAnna);
    const QString path = makeFile(QStringLiteral("x.jpg"), 500, 'x');
    const std::optional<QString> url = runTask(media().uploadMedia(path, QStringLiteral("x.jpg")));
    ASSERT_TRUE(url);
    const Json source{{"_id", "m-3"}, {"type", "image"}, {"fileUrl", url->toStdString()},
                      {"fileName", "../../../escaped.jpg"}, {"sender", Json{{"_id", kBoris.toStdString()}}}};
    EXPECT_EQ(runTask(media().forwardMessage(QString(), source, ChatsState::kLocalNotesId)), std::nullopt);
    MessagePtr note;
    for (const MessagePtr &m : messages())
        if (m->chatId == ChatsState::kLocalNotesId)
            note = m;
    ASSERT_TRUE(note);
    const QFileInfo saved(QUrl(note->fileUrl.value_or(QString())).toLocalFile());
    // absolutePath() is the folder without the file name, so the copy must lie directly in the
    // notes folder, not merely somewhere below it.
    EXPECT_EQ(saved.absolutePath(), QFileInfo(state->sending().localNotesMediaDir(kAnna)).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(dataDir.path() + QStringLiteral("/escaped.jpg")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dataDir.path()).absolutePath() + QStringLiteral("/escaped.jpg")));
}

TEST_F(EditForwardTest, ARefusedVideoReactionDeletesItsUploadAndChangesNoReactions)
{
    connectedAs(kAnna);
    const QString id = readText(sentText("ответь"), {"_id"});
    const QString path = makeFile(QStringLiteral("rec.mp4"), 4000, 'r');
    // 5001 ms is just over the limit and 0 is refused with the same text; exactly 5000 ms passes
    // this check further down.
    EXPECT_EQ(runTask(media().sendVideoReaction(kServerChat, 5001, path, id)),
              QStringLiteral("Видео-реакция должна длиться не более 5 секунд"));
    EXPECT_EQ(runTask(media().sendVideoReaction(kServerChat, 0, path, id)),
              QStringLiteral("Видео-реакция должна длиться не более 5 секунд"));
    EXPECT_EQ(runTask(media().sendVideoReaction(QStringLiteral("6650a1f0c0ffee00000000c3"), 1000, path, id)),
              QStringLiteral("Видео-реакции доступны только в личных чатах"));
    // Length and chat kind are checked before the recording is uploaded, so the three refusals
    // above leave nothing on the server to remove.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/upload")), 0);

    // The fault hits only the reaction request, so the upload before it succeeds and has to be
    // undone. The later send gets through without a reset, so the fault answers a single request.
    restFault(Json{{"route", "POST /api/messages/:id/video-reaction"},
                   {"status", 403},
                   {"body", Json{{"success", false}, {"error", "Реакции закрыты"}}}});
    EXPECT_EQ(runTask(media().sendVideoReaction(kServerChat, 5000, path, id)), QStringLiteral("Реакции закрыты"));
    const Json uploads = control.get(QStringLiteral("/__test/requests?route=POST%20%2Fapi%2Fupload"))["requests"];
    ASSERT_EQ(uploads.size(), 1u);
    const Json deletes = control.get(QStringLiteral("/__test/requests?route=DELETE%20%2Fapi%2Fupload"))["requests"];
    ASSERT_EQ(deletes.size(), 1u);
    // The file name is read from the delete request itself; a stored size of -1 then means that
    // the server no longer has that file.
    const QString name = readText(deletes[0]["body"], {"filename"});
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(storedSize(QStringLiteral("/uploads/") + name), -1);
    EXPECT_FALSE(messages().byId(id)->videoReactions.has_value());

    // Accepted: the server's reactions are applied.
    EXPECT_EQ(runTask(media().sendVideoReaction(kServerChat, 1200, path, id)), std::nullopt);
    ASSERT_TRUE(messages().byId(id)->videoReactions.has_value());
    EXPECT_EQ(messages().byId(id)->videoReactions->size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(path)); // the recording is the screen's to delete
}

TEST_F(EditForwardTest, LookupsReadTheServersAnswers)
{
    connectedAs(kAnna);
    const QString id = readText(sentText("сегодня"), {"_id"});
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QSet<QString> dates = runTask(media().loadCalendarDates(kServerChat));
    EXPECT_EQ(dates.size(), 1);
    // The day is taken from the server's own answer, so the jump does not depend on the local
    // clock and time zone agreeing with the server's.
    const QString date = *dates.begin();
    EXPECT_EQ(runTask(media().jumpToDate(kServerChat, QDate::fromString(date, QStringLiteral("yyyy-MM-dd")))), id);
    EXPECT_EQ(runTask(media().jumpToDate(kServerChat, QDate(2001, 1, 1))), std::nullopt);
    EXPECT_TRUE(runTask(media().loadCalendarDates(QStringLiteral("nope"))).isEmpty());
    const Json viewers = runTask(media().loadMessageViewers(id));
    EXPECT_TRUE(viewers["viewers"].is_array());

    const QString path = makeFile(QStringLiteral("m.jpg"), 100, 'm');
    EXPECT_EQ(sendMedia(path, QStringLiteral("image")), std::nullopt);
    const std::vector<Json> media = runTask(this->media().loadChatMedia(kServerChat));
    // The chat now holds a text and a photo; only the photo is listed.
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(readText(media[0], {"type"}), u"image");
    // The answer is a 200 whose "media" is a string. The load must throw and not fall back to the
    // valid "items" array beside it.
    restFault(Json{{"route", "GET /api/messages/:chatId/media"}, {"status", 200},
                   {"body", Json{{"media", "no"}, {"items", Json::array()}}}});
    // this-> is needed because the local variable media hides the method of the same name; line
    // for line the same holds in its own initialiser above, where the name is already in scope.
    EXPECT_THROW(runTask(this->media().loadChatMedia(kServerChat)), std::logic_error);
    (void)today;
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

// The service answers a reply with the replied message as a map and a
// forward with its author and source; the source's author may hide the way
// back with the privacy switch.
TEST_F(EditForwardTest, ARepliesQuoteAndAForwardsSourceComeFromTheService)
{
    connectedAs(kAnna);
    const Json question = sentText("во сколько?");
    const QString questionId = readText(question, {"_id"});
    EXPECT_EQ(runTask(sending().sendTextMessage(kServerChat, QStringLiteral("в семь"), questionId)), std::nullopt);
    EXPECT_EQ(runTask(media().forwardMessage(QString(), question, kServerChat)), std::nullopt);
    const Json listed = serverMessages();
    Json reply, forward;
    // Both messages are found by what they carry, not by position: the reply by its text, the
    // forward by its source id.
    for (const Json &m : listed) {
        if (readText(m, {"content"}) == u"в семь")
            reply = m;
        if (!readText(m, {"forwardedSourceMessageId"}).isEmpty())
            forward = m;
    }
    ASSERT_TRUE(reply.is_object() && forward.is_object()) << listed.dump();
    const MessagePtr replyRecord = message(reply);
    ASSERT_TRUE(replyRecord->replyTo && replyRecord->replyTo->is_object()) << reply.dump();
    EXPECT_EQ(readText(*replyRecord->replyTo, {"content"}), u"во сколько?");
    EXPECT_EQ(idToString(field(*replyRecord->replyTo, "_id")), questionId);
    EXPECT_FALSE(readText(*field(*replyRecord->replyTo, "sender"), {"username"}).isEmpty());
    const MessagePtr forwardRecord = message(forward);
    EXPECT_EQ(forwardRecord->forwardedFrom.value_or(QString()), kAnna);
    EXPECT_FALSE(forwardRecord->forwardedFromName.value_or(QString()).isEmpty());
    ASSERT_TRUE(forwardRecord->forwardedSource);
    EXPECT_EQ(readText(*forwardRecord->forwardedSource, {"userId"}), kAnna);

    const QString forwardId = readText(forward, {"_id"});
    ResultMap source = runTask(media().openForwardSource(forwardId));
    EXPECT_TRUE(source.success());
    EXPECT_TRUE(readFlag(source.json(), {"navigationAllowed"}));
    EXPECT_EQ(readText(source.json(), {"userId"}), kAnna);
    // The author turns the way back off: the source is hidden, no one named.
    control.post(QStringLiteral("/__test/account"), Json{{"userId", kAnna.toStdString()}, {"forwardLinks", false}});
    // The same forward is asked about again, so the switch also covers forwards made before it was
    // turned off. A hidden source is still a successful answer, not an error.
    source = runTask(media().openForwardSource(forwardId));
    EXPECT_TRUE(source.success());
    EXPECT_FALSE(readFlagDefaultOn(source.json(), {"navigationAllowed"}));
    EXPECT_TRUE(readText(source.json(), {"userId"}).isEmpty() || readText(source.json(), {"userId"}) == u"null");
}

} // namespace
} // namespace velmina::testing
