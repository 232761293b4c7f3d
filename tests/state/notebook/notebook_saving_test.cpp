/*
 * Drives saving of chat notes into an account's notebook store and checks what entry comes out.
 * The helpers build a message from JSON, put real files into the notes' media folder, run the save
 * to its end and read the entry back by its id, which is "legacy-" plus the message id, or
 * "legacy-album-" plus the group id. Later tests reach the same store by other roads: the import
 * of the stored notes, a note appended to the notes chat and an account switch in the middle of a
 * save. The tests share the fixture's state, so a store must be named by account and waited for
 * before its entries are counted.
 */
#include "state/chats/chats_test_support.h"

#include "state/chats/chats_state.h"
#include "state/notebook/notebook_state.h"
#include "state/sending/sending_state.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

class NotebookSavingTest : public ChatsTest {
protected:
    NotebookState &notebook() { return state->notebook(); }
    NotebookStore &store() { return notebook().storeFor(kAnna); }

    // Keys in extra overwrite the defaults, so a test can replace the sender or the type as well
    // as add fields.
    MessagePtr note(const QString &id, Json extra = Json::object())
    {
        Json map{{"_id", id.toStdString()},
                 {"chatId", "local_notes"},
                 {"sender", Json{{"_id", kAnna.toStdString()}}},
                 {"type", "text"},
                 {"createdAt", "2026-12-01T10:00:00.000Z"}};
        for (auto &[key, value] : extra.items())
            map[key] = value;
        return message(map);
    }
    // A file of the notes' own media folder as a note names it.
    QString mediaFile(const QString &name, const QByteArray &bytes = "bytes")
    {
        const QString path = state->sending().localNotesMediaDir(kAnna) + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return QUrl::fromLocalFile(path).toString();
    }
    // The type and fileUrl arguments are written last and win over the same keys in extra.
    MessagePtr fileNote(const QString &id, const char *type, const QString &url, Json extra = Json::object())
    {
        extra["type"] = type;
        extra["fileUrl"] = url.toStdString();
        return note(id, extra);
    }
    void save(const MessagePtr &message) { runTask(notebook().saveToNotebook(store(), message, kAnna)); }
    // An empty string means the save went through. Only StorageError is caught; another exception
    // fails the test.
    QString failureOf(const MessagePtr &message)
    {
        try {
            save(message);
        } catch (const StorageError &error) {
            return error.message();
        }
        return {};
    }
    // The id must already be in the store, since the pointer is dereferenced unchecked. Where an
    // entry may be absent, ask store().entry() and compare with nullptr.
    const Json &entry(const char *id) { return *store().entry(QString::fromLatin1(id)); }
    std::size_t visibleEntries()
    {
        // The store is awaited first so that the count is not taken before it is ready.
        runTask(store().ready());
        return store().entries().size();
    }
};

TEST_F(NotebookSavingTest, AMessageSavedTwiceIsOneEntryWithItsTextAndTime)
{
    const MessagePtr message = note(QStringLiteral("m1"), {{"content", "  Купить хлеб\nи молоко"}});
    save(message);
    save(message);
    ASSERT_EQ(visibleEntries(), 1u);
    // The title is the first line with its outer spaces cut, while the text keeps the leading
    // spaces and the line break.
    EXPECT_EQ(entry("legacy-m1")["title"], "Купить хлеб");
    EXPECT_EQ(entry("legacy-m1")["text"], "  Купить хлеб\nи молоко");
    // The entry carries the message's creation time, not the moment of saving.
    EXPECT_EQ(entry("legacy-m1")["updated"], message->createdAt.millis());
}

TEST_F(NotebookSavingTest, AnAlbumIsOneEntryWithItsPartsInOrder)
{
    // The spaces around the group id are dropped: " g7 " gives the entry legacy-album-g7.
    const Json album{{"systemMeta", Json{{"mediaGroupId", " g7 "}}}};
    for (const char *id : {"p1", "p2", "p3"})
        save(fileNote(QString::fromLatin1(id), "image", mediaFile(QString::fromLatin1(id) + ".JPG"), album));
    // A part is known by its message id, not its file: p2 with another file leaves three assets in
    // the same order.
    save(fileNote(QStringLiteral("p2"), "image", mediaFile(QStringLiteral("again.jpg")), album));
    ASSERT_EQ(visibleEntries(), 1u);
    const Json &saved = entry("legacy-album-g7");
    EXPECT_EQ(saved["title"], "Альбом");
    ASSERT_EQ(saved["assets"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(saved["assets"][i]["source"], "p" + std::to_string(i + 1));
        EXPECT_EQ(saved["assets"][i]["image"], true);
        EXPECT_TRUE(readText(saved["assets"][i], {"key"}).endsWith(QStringLiteral(".jpg")));
    }
}

TEST_F(NotebookSavingTest, ARemovedAlbumStaysRemoved)
{
    const Json album{{"systemMeta", Json{{"mediaGroupId", "g1"}}}};
    save(fileNote(QStringLiteral("a1"), "image", mediaFile(QStringLiteral("a1.png")), album));
    runTask(store().removeEntry(QStringLiteral("legacy-album-g1")));
    // Listed after the removal, so a difference later can come only from the second save.
    const QStringList filesBefore = QDir(store().directory()).entryList(QDir::Files);
    save(fileNote(QStringLiteral("a2"), "image", mediaFile(QStringLiteral("a2.png")), album));
    // Removal leaves a hidden entry under the album's id. That is what a later part of the album
    // meets, instead of starting a new entry.
    EXPECT_TRUE(readFlag(entry("legacy-album-g1"), {"hidden"}));
    EXPECT_TRUE(entry("legacy-album-g1")["assets"].empty());
    EXPECT_EQ(QDir(store().directory()).entryList(QDir::Files), filesBefore) << "no file copied back";
}

TEST_F(NotebookSavingTest, WhatIsNotSaved)
{
    // Each note has text and differs from a savable one in a single trait. They are passed over
    // without an error, unlike the refused attachments, which throw.
    save(note(QStringLiteral("once"), {{"content", "x"}, {"viewDuration", 10}}));
    save(note(QStringLiteral("timed"), {{"content", "x"}, {"selfDestructDuration", 5}}));
    save(note(QStringLiteral("gone"), {{"content", "x"}, {"deletedForEveryone", true}}));
    save(note(QStringLiteral("boris"), {{"content", "x"}, {"sender", Json{{"_id", kBoris.toStdString()}}}}));
    EXPECT_EQ(visibleEntries(), 0u);
}

TEST_F(NotebookSavingTest, RecordingsAreMarkedByKind)
{
    // An empty kind means the asset must have no "kind" key at all, as for a plain file.
    const struct {
        const char *type;
        std::optional<const char *> kind;
        bool image;
    } kinds[] = {{"voice", "voice"}, {"audio", "voice"}, {"video_note", "circle"}, {"sticker", "sticker"},
                 {"file", std::nullopt}};
    int n = 0;
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.type);
        // A fresh id for each kind, r1 to r5, gives each its own entry, so assets[0] is the file
        // just saved.
        const QString id = QStringLiteral("r%1").arg(++n);
        save(fileNote(id, k.type, mediaFile(id + QStringLiteral(".bin"))));
        const Json &asset = store().entry(QStringLiteral("legacy-") + id)->at("assets")[0];
        EXPECT_EQ(asset.contains("kind"), k.kind.has_value());
        if (k.kind) {
            EXPECT_EQ(asset["kind"], *k.kind);
        }
        EXPECT_EQ(asset["image"], std::string(k.type) == "sticker");
        EXPECT_EQ(asset["source"], id.toStdString());
        EXPECT_EQ(asset["name"], (id + QStringLiteral(".bin")).toStdString());
    }
}

TEST_F(NotebookSavingTest, AFileOutsideTheNotesFolderOrTheServiceIsRefused)
{
    const QString outside = dataDir.path() + QStringLiteral("/secret.txt");
    // The file really exists, so the refusal cannot be put down to a missing one.
    writeFile(outside, "secret");
    EXPECT_EQ(failureOf(fileNote(QStringLiteral("f1"), "file", QUrl::fromLocalFile(outside).toString())),
              QStringLiteral("Недоступное вложение"));
    // Reaching out of the folder through "..".
    const QString media = state->sending().localNotesMediaDir(kAnna);
    // This path begins with the media folder's own path, so comparing prefixes without resolving
    // ".." would accept it.
    EXPECT_EQ(failureOf(fileNote(QStringLiteral("f2"), "file",
                                 QUrl::fromLocalFile(media + QStringLiteral("/../../../secret.txt")).toString())),
              QStringLiteral("Недоступное вложение"));
    EXPECT_EQ(failureOf(fileNote(QStringLiteral("f3"), "file", QStringLiteral("https://elsewhere.example/x.pdf"))),
              QStringLiteral("Недоступное вложение"));
    EXPECT_EQ(visibleEntries(), 0u);
}

TEST_F(NotebookSavingTest, ANoteWithoutTextOrFileTakesItsPreview)
{
    // The type given here replaces the default "text", and there is no content, so the entry's
    // text has to come from elsewhere.
    save(note(QStringLiteral("loc"), {{"type", "location"}, {"location", Json{{"lat", 1.0}, {"lng", 2.0}}}}));
    const Json &saved = entry("legacy-loc");
    EXPECT_FALSE(readText(saved, {"text"}).isEmpty());
    EXPECT_EQ(saved["title"], saved["text"]);
}

TEST_F(NotebookSavingTest, TheStoredNotesComeOverAndTwoLostFilesCountTwo)
{
    const QString lost1 = mediaFile(QStringLiteral("lost1.png"));
    const QString lost2 = mediaFile(QStringLiteral("lost2.png"));
    std::vector<MessagePtr> notes{note(QStringLiteral("t1"), {{"content", "раз"}}),
                                  fileNote(QStringLiteral("l1"), "image", lost1),
                                  fileNote(QStringLiteral("l2"), "image", lost2),
                                  note(QStringLiteral("t2"), {{"content", "два"}})};
    // Both files are still present while the notes are written and disappear before the import.
    runTask(state->sending().writeLocalNotes(notes, kAnna));
    QFile::remove(QUrl(lost1).toLocalFile());
    QFile::remove(QUrl(lost2).toLocalFile());
    // The result counts the notes that failed, not those brought over. The text note t2 stands
    // after both lost files, so its entry shows that a failure does not end the run.
    EXPECT_EQ(runTask(notebook().importLocalNotesToNotebook(store())), 2);
    EXPECT_EQ(visibleEntries(), 2u);
    EXPECT_NE(store().entry(QStringLiteral("legacy-t2")), nullptr);
    // Another account's store is not the signed-in one's: nothing is done.
    EXPECT_EQ(runTask(notebook().importLocalNotesToNotebook(notebook().storeFor(kBoris))), 0);
}

TEST_F(NotebookSavingTest, AnAccountSwitchMidRunWritesNothing)
{
    const MessagePtr message = fileNote(QStringLiteral("s1"), "image", mediaFile(QStringLiteral("s1.png")));
    // The callback switches to Boris while Anna's save is under way. The save must end as stale
    // and leave neither an entry nor a book file in Anna's directory.
    EXPECT_TRUE(endsStale(notebook().saveToNotebook(store(), message, kAnna), [&] {
        spawnDetached(state->session().activateAccount(User::make({.id = kBoris}), tokenFor(kBoris), QStringLiteral("r")));
    }));
    EXPECT_EQ(visibleEntries(), 0u);
    EXPECT_FALSE(QFile::exists(QDir(store().directory()).filePath(QStringLiteral("book.json"))));
}

TEST_F(NotebookSavingTest, ANoteWrittenToTheNotesChatBecomesAnEntry)
{
    Message written{.id = QStringLiteral("note_1"),
                    .chatId = ChatsState::kLocalNotesId,
                    .sender = User::make({.id = kAnna}),
                    .content = QStringLiteral("Из чата"),
                    .createdAt = DateTimeUs::fromMicros(clock.nowMicros()),
                    .madeLocally = true};
    runTask(state->sending().appendLocalNote(Message::make(std::move(written))));
    // Nothing here calls the save directly, and the entry may come after the append has finished,
    // so the event loop is run until it appears.
    ASSERT_TRUE(processEventsUntil([&] { return store().entry(QStringLiteral("legacy-note_1")) != nullptr; }));
    EXPECT_EQ(entry("legacy-note_1")["text"], "Из чата");
}

TEST_F(NotebookSavingTest, EachAccountHasItsOwnStoreForTheRun)
{
    NotebookStore &anna = notebook().storeFor(kAnna);
    // Addresses are compared because callers hold references: a second request must give the same
    // object, not an equal one.
    EXPECT_EQ(&notebook().storeFor(kAnna), &anna);
    EXPECT_NE(&notebook().storeFor(kBoris), &anna);
    // Asking for Boris's store just above did not change the current one, which follows the
    // signed-in account.
    EXPECT_EQ(notebook().currentStore(), &anna);
    EXPECT_THROW(notebook().storeFor(QString()), StateError);
    const Json made = notebook().notebookEntryMap({.folder = true, .title = QStringLiteral("Папка")});
    EXPECT_EQ(made["id"].get<std::string>().size(), 36u);
    // With no parent given, the key is still present and holds null.
    EXPECT_TRUE(made["parent"].is_null());
    EXPECT_EQ(made["updated"], clock.nowMillis());
}

} // namespace
