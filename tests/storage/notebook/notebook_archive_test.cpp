/*
 * Drives the notebook store's copy outside the app, its password and its import against a fake
 * archive host, then tests the channel class over a real messenger. A fixture test sets the host's
 * answer first, runs a store operation and then reads the recorded calls, the marker files and the
 * store's state. A save starts a copy but does not wait for it, so a test calls settle() before
 * judging the outcome. For an import the fake plays the unpacking: it writes the book and its
 * files into the stage folder named in the call, and the store reads them from there.
 */
#include "notebook_fixture.h"

#include "channel/method_channel.h"
#include "channel/queued_messenger.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;
using channel::EncodableValue;
using channel::MethodReply;

namespace {

// One key has an extension and the other has none, so the renaming during an import is seen for
// both shapes.
const char *kKeyA = "11111111-1111-4111-8111-111111111111.png";
const char *kKeyB = "22222222-2222-4222-8222-222222222222";

// The folder "import" was asked to unpack into.
QString stageOf(const FakeArchiveHost::Call &call) { return FakeArchiveHost::text(call, "stage"); }

class NotebookArchiveTest : public ::testing::Test {
protected:
    NotebookBench bench;

    // Replaces the whole answer of the host, so a later call in the same test changes what the
    // next copy meets. Methods other than "publish" are answered as not implemented.
    void answerPublish(std::function<MethodReply()> answer)
    {
        bench.archive.answer = [answer](const FakeArchiveHost::Call &call) {
            return call.method == "publish" ? answer() : MethodReply::notImplemented();
        };
    }
    // Runs the event loop until the copy is over. A failed ASSERT here leaves only this helper,
    // and the test goes on.
    void settle()
    {
        ASSERT_TRUE(processEventsUntil([&] { return !bench.store->copyBusy(); }));
    }
    QString passwordFailure(const char *current, const char *next)
    {
        return bench.failureOf<FormatError>(
            bench.store->setArchivePassword(QString::fromUtf8(current), QString::fromUtf8(next)));
    }
    // An archive that "import" unpacks: the book of `entries` for `owner`
    // and the files named.
    void archiveHolds(Json entries, QStringList files, QString owner = {})
    {
        // An empty owner stands for the book's own, so only a test about a foreign archive has to
        // name one.
        if (owner.isEmpty())
            owner = bench.store->owner();
        // Captures by value, because the answer runs during a later import, when the arguments of
        // this function are gone.
        bench.archive.answer = [=](const FakeArchiveHost::Call &call) {
            if (call.method != "import")
                return MethodReply::notImplemented();
            const QDir stage(stageOf(call));
            writeFile(stage.filePath(QStringLiteral("book.json")),
                      QByteArray::fromStdString(Json{{"version", 1}, {"owner", owner.toStdString()}, {"entries", entries}}.dump()));
            // Each file contains its own original name, so a test can tell which file ended up
            // under a new key.
            for (const QString &file : files)
                writeFile(stage.filePath(file), file.toUtf8());
            return MethodReply::success();
        };
    }
    // The id and the time are set over those of the new note, since an import decides by them. The
    // id also serves as the title.
    Json archived(const char *id, qint64 updated, Json assets = Json::array())
    {
        Json entry = bench.note(QString::fromUtf8(id));
        entry["id"] = id;
        entry["updated"] = updated;
        entry["assets"] = assets;
        return entry;
    }
    static Json asset(const char *key) { return Json{{"key", key}, {"name", "x"}, {"image", false}}; }
    int import(const char *password = "")
    {
        return runTask(bench.store->importArchive(bench.dir.file(QStringLiteral("copy.vlbook")), QString::fromUtf8(password)));
    }
    // A folder of any name left in "temp" counts as a stage. It is also true if "temp" does not
    // exist, so it shows that nothing remained, not that a stage was once there.
    bool stageGone() const
    {
        return QDir(bench.dir.file(QStringLiteral("temp"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
    }
};

TEST_F(NotebookArchiveTest, TenWritesInARowMakeOneAttemptOfTheNewestBook)
{
    answerPublish([] { return MethodReply::success(EncodableValue(std::string("D:/copies"))); });
    // Holds back the host's answer, so the first copy stays under way while the other writes come
    // in.
    bench.archive.held = std::make_shared<Completion<>>();
    std::vector<Started<bool>> writes;
    for (int i = 0; i < 10; ++i)
        writes.push_back(startTask(bench.store->saveEntry(bench.note(QString::number(i)))));
    // The writes all finish although the copy is still held, so saving does not wait for the
    // outside copy.
    ASSERT_TRUE(processEventsUntil([&] {
        return std::all_of(writes.begin(), writes.end(), [](const Started<bool> &w) { return w.done(); });
    }));
    EXPECT_TRUE(bench.store->copyBusy());
    EXPECT_EQ(bench.archive.count("publish"), 1) << "the first one, held";
    bench.archive.held->complete();
    settle();
    // Ten saves give two calls: the held one, and a single one for everything that came after it.
    // The last manifest holds all 10 entries, so the second attempt took the newest book and not
    // the one from the time it was asked for.
    ASSERT_EQ(bench.archive.count("publish"), 2);
    const NotebookEntries published =
        decodeNotebookBook(FakeArchiveHost::text(bench.archive.calls.back(), "manifest").toUtf8(), bench.store->owner());
    EXPECT_EQ(published.size(), 10u);
    EXPECT_EQ(bench.store->copyLocation(), QStringLiteral("D:/copies"));
    // The mark goes only after a copy has succeeded. Left behind, it would make the next start try
    // again.
    EXPECT_FALSE(QFile::exists(bench.mark("pending")));
    EXPECT_EQ(FakeArchiveHost::text(bench.archive.calls.back(), "root"), bench.store->directory());
}

TEST_F(NotebookArchiveTest, EachAnswerOfThePlatformLeavesItsState)
{
    answerPublish([] { return MethodReply::success(EncodableValue(std::string("D:/copies"))); });
    bench.save(bench.note(QStringLiteral("a")));
    settle();

    // No password and no folder: no copy was made.
    answerPublish([] { return MethodReply::success(EncodableValue(std::string())); });
    bench.save(bench.note(QStringLiteral("b")));
    settle();
    // An empty location is a success without a copy. It counts as declined and not as an error,
    // the location of the earlier copy stays known, and the mark stays because the newest book is
    // still not outside.
    EXPECT_TRUE(bench.store->copyDeclined());
    EXPECT_EQ(bench.store->copyLocation(), QStringLiteral("D:/copies"));
    EXPECT_FALSE(bench.store->copyError().has_value());
    EXPECT_TRUE(QFile::exists(bench.mark("pending")));

    answerPublish([] { return MethodReply::error("folder", "choose"); });
    // A failed copy does not throw from here; the outcome is read from the store's state.
    runTask(bench.store->saveArchiveNow());
    EXPECT_TRUE(bench.store->needsFolder());
    EXPECT_EQ(bench.store->copyError(), QStringLiteral("Выберите папку для копии после переустановки"));
    EXPECT_TRUE(bench.store->copyDeclined()) << "kept from the last attempt that reached the platform";

    // As on Windows, which has no side for the channel.
    answerPublish([] { return MethodReply::notImplemented(); });
    runTask(bench.store->saveArchiveNow());
    // The request for a folder belongs to the last answer only, so another kind of failure clears
    // it and changes the message.
    EXPECT_FALSE(bench.store->needsFolder());
    EXPECT_EQ(bench.store->copyError(), QStringLiteral("Копия вне приложения не обновилась"));
    EXPECT_TRUE(QFile::exists(bench.mark("pending")));
    EXPECT_FALSE(bench.store->copyBusy());

    // A start with "pending" left tries again.
    const int before = bench.archive.count("publish");
    // A second store over the same folder finds the mark left by the failures above and publishes
    // once without being asked.
    auto again = bench.make();
    runTask(again->ready());
    ASSERT_TRUE(processEventsUntil([&] { return !again->copyBusy(); }));
    EXPECT_EQ(bench.archive.count("publish"), before + 1);
}

TEST_F(NotebookArchiveTest, ThePasswordRules)
{
    answerPublish([] { return MethodReply::success(); });
    // Seven characters are refused and eight are accepted further down. In the next line the
    // length is fine, but no password is set, so any current one given is wrong.
    EXPECT_EQ(passwordFailure("", "1234567"), QStringLiteral("Слишком короткий пароль"));
    EXPECT_EQ(passwordFailure("nope", "12345678"), QStringLiteral("Неверный пароль"));
    runTask(bench.store->setArchivePassword(QString(), QStringLiteral("12345678")));
    EXPECT_EQ(bench.vault.values.value(bench.store->passwordKey()), QStringLiteral("12345678"));
    EXPECT_TRUE(QFile::exists(bench.mark("protected")));
    EXPECT_TRUE(bench.store->isProtected());
    // Setting a password publishes at once with the new one. The call is marked as not automatic,
    // since it came from a request and not from a save.
    EXPECT_EQ(FakeArchiveHost::text(bench.archive.calls.back(), "password"), QStringLiteral("12345678"));
    EXPECT_EQ(bench.archive.calls.back().arguments.at("automatic"), EncodableValue(false));

    EXPECT_EQ(passwordFailure("", "abcdefgh"), QStringLiteral("Неверный пароль"));
    // An empty new password takes the protection off. The vault's value and the marker file have
    // to go together, because a marker without a value reads as a lost key.
    runTask(bench.store->setArchivePassword(QStringLiteral("12345678"), QString()));
    EXPECT_FALSE(bench.vault.values.contains(bench.store->passwordKey()));
    EXPECT_FALSE(QFile::exists(bench.mark("protected")));
    EXPECT_FALSE(bench.store->isProtected());
}

TEST_F(NotebookArchiveTest, ALostKeyStopsCopiesAndChangesUntilRestored)
{
    answerPublish([] { return MethodReply::success(); });
    // The marker is placed before ready(), with no password in the vault, so the store starts out
    // knowing it is protected but lacking the key. The folder is created first, as nothing has
    // been saved into it yet.
    QDir().mkpath(bench.store->directory());
    writeFile(bench.mark("protected"), "1");
    runTask(bench.store->ready());
    EXPECT_TRUE(bench.store->isProtected());
    // Without the key the current password cannot be compared, so even an empty one is refused
    // with a message of its own.
    EXPECT_EQ(passwordFailure("", "12345678"), QStringLiteral("Ключ архива недоступен. Восстановите копию с паролем."));
    runTask(bench.store->saveArchiveNow());
    EXPECT_EQ(bench.store->copyError(), QStringLiteral("Копия вне приложения не обновилась"));
    EXPECT_EQ(bench.archive.count("publish"), 0) << "nothing goes out without its password";
}

TEST_F(NotebookArchiveTest, ImportTakesOnlyNewerEntriesAndRenamesTheirFiles)
{
    Json own = bench.note(QStringLiteral("mine"));
    own["id"] = "same";
    runTask(bench.store->importBundle(own));
    // The archive's "same" gets exactly this time. An equal time is not newer, so the book's own
    // entry stays. "older" loses as well, with -5 against 0.
    const qint64 at = own["updated"].get<qint64>();
    Json older = archived("older", 0);
    runTask(bench.store->importBundle(older));
    archiveHolds(Json::array({archived("same", at), archived("older", -5), archived("n1", 1, Json::array({asset(kKeyA), asset(kKeyB)})),
                              archived("n2", 2, Json::array({asset(kKeyA)}))}),
                 {QString::fromLatin1(kKeyA), QString::fromLatin1(kKeyB)});
    // Of the four entries only "n1" and "n2" are new to the book, and the answer counts just those
    // taken.
    EXPECT_EQ(import(), 2);
    EXPECT_EQ(bench.store->entry(QStringLiteral("same"))->at("title"), "mine");
    const Json &n1 = *bench.store->entry(QStringLiteral("n1"));
    const Json &n2 = *bench.store->entry(QStringLiteral("n2"));
    // The file gets a new key, but its extension is kept.
    const QString renamed = readText(n1["assets"][0], {"key"});
    EXPECT_NE(renamed, QString::fromLatin1(kKeyA));
    EXPECT_TRUE(renamed.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(readText(n2["assets"][0], {"key"}), renamed) << "a shared file stays shared";
    // The second key had no extension and gets none: 36 characters are the length of a plain UUID.
    EXPECT_EQ(readText(n1["assets"][1], {"key"}).size(), 36);
    // The stored bytes are the old name, so the right file was put under the new key.
    EXPECT_EQ(readFile(bench.store->assetFile(renamed)), QByteArray(kKeyA));
    EXPECT_TRUE(stageGone());
    EXPECT_FALSE(bench.store->isProtected());
}

TEST_F(NotebookArchiveTest, AFailedImportChangesNothingAndLeavesNoStage)
{
    bench.save(bench.note(QStringLiteral("kept")));
    const QByteArray before = readFile(bench.bookFile());
    // The entry names a file that the archive does not hold, so the import has to fail before the
    // book is touched.
    archiveHolds(Json::array({archived("n1", 1, Json::array({asset(kKeyB)}))}), {});
    EXPECT_EQ(bench.failureOf<FormatError>(withoutResult(bench.store->importArchive(QStringLiteral("x"), QString()))),
              QStringLiteral("В архиве отсутствует вложение"));
    EXPECT_TRUE(stageGone());
    // This archive is well formed but belongs to another owner.
    archiveHolds(Json::array(), {}, notebookOwner(QStringLiteral("u2")));
    EXPECT_EQ(bench.failureOf<FormatError>(withoutResult(bench.store->importArchive(QStringLiteral("x"), QString()))),
              QStringLiteral("Архив другого аккаунта или формата"));
    EXPECT_TRUE(stageGone());
    bench.archive.answer = [](const FakeArchiveHost::Call &) { return MethodReply::notImplemented(); };
    // A host that does not know the method gives an exception type of its own, so a caller can
    // tell it from a bad archive.
    EXPECT_THROW(runTask(bench.store->importArchive(QStringLiteral("x"), QString())), NotebookHostMissing);
    EXPECT_TRUE(stageGone());
    // Compares the raw bytes, so even a rewrite with the same entries in another form would be
    // noticed.
    EXPECT_EQ(readFile(bench.bookFile()), before);
    EXPECT_EQ(bench.store->entries().size(), 1u);
}

TEST_F(NotebookArchiveTest, AProtectedArchiveGivesItsPasswordToABookWithout)
{
    archiveHolds(Json::array({archived("n1", 1)}), {});
    EXPECT_EQ(import("archive-pass"), 1);
    // The first call is the import itself, and it carries the password given. After it succeeds,
    // the book takes over that password, in the vault and as a marker, so later copies are
    // protected too.
    EXPECT_EQ(FakeArchiveHost::text(bench.archive.calls.front(), "password"), QStringLiteral("archive-pass"));
    EXPECT_TRUE(bench.store->isProtected());
    EXPECT_EQ(bench.vault.values.value(bench.store->passwordKey()), QStringLiteral("archive-pass"));
    EXPECT_TRUE(QFile::exists(bench.mark("protected")));
}

TEST_F(NotebookArchiveTest, FolderChoiceIsTrueOnlyWhenThePlatformSaysSo)
{
    bench.archive.answer = [](const FakeArchiveHost::Call &call) {
        return call.method == "folder" ? MethodReply::success(EncodableValue(true)) : MethodReply::notImplemented();
    };
    EXPECT_TRUE(runTask(bench.store->chooseCopyFolder()));
    EXPECT_EQ(FakeArchiveHost::text(bench.archive.calls.back(), "owner"), bench.store->owner());
    // A success without a value is not a yes, so it reads as false. Only a missing host throws.
    bench.archive.answer = [](const FakeArchiveHost::Call &) { return MethodReply::success(); };
    EXPECT_FALSE(runTask(bench.store->chooseCopyFolder()));
    bench.archive.answer = [](const FakeArchiveHost::Call &) { return MethodReply::notImplemented(); };
    EXPECT_THROW(runTask(bench.store->chooseCopyFolder()), NotebookHostMissing);
}

// The archive's real channel to the host: a publish's book reaches the host's
// side whole, byte for byte, and a channel that goes while its call is still
// being made ready sends nothing and answers closed.
TEST(NotebookArchiveChannelTest, ABookArrivesWholeAndAChannelThatWentSendsNothing)
{
    channel::QueuedMessenger messenger;
    QObject loop;
    // The pump is posted to the event loop and does not run inside the send. `loop` is the
    // receiver, and it is destroyed before the messenger, so a pump still queued at the end is
    // dropped.
    messenger.setWakeUp([&] { QMetaObject::invokeMethod(&loop, [&] { messenger.pump(); }, Qt::QueuedConnection); });
    // The channel's name has to be the one NotebookArchiveChannel calls on, or the handler below
    // is not reached.
    channel::MethodChannel host(messenger.host(), "velmina/notebook");
    std::vector<std::string> manifests;
    host.setMethodCallHandler([&](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        const auto *arguments = call.arguments.getIf<channel::EncodableMap>();
        const auto manifest = arguments ? arguments->find("manifest") : channel::EncodableMap::const_iterator{};
        // A call without a text manifest is recorded as an empty string, so the number of calls
        // stays right and the comparison fails instead of the handler.
        const std::string *text = arguments && manifest != arguments->end() ? manifest->second.getIf<std::string>() : nullptr;
        manifests.push_back(text ? *text : std::string());
        result->success(EncodableValue("copy.vlbook"));
    });
    // Over three million bytes of text with multi-byte characters. The running number makes each
    // line different, so a lost, repeated or swapped piece would show.
    std::string book;
    for (int i = 0; book.size() < 3'000'000; ++i)
        book += "«записка» " + std::to_string(i) + " 🎄\n";
    const auto publish = [&] {
        channel::EncodableMap arguments;
        arguments.emplace("manifest", EncodableValue(book));
        return arguments;
    };

    NotebookArchiveChannel archive(&messenger.app());
    const MethodReply reply = runTask(archive.call("publish", publish()));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(*reply.result(), EncodableValue("copy.vlbook"));
    ASSERT_EQ(manifests.size(), 1u);
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text.
    EXPECT_TRUE(manifests.front() == book);

    auto gone = std::make_unique<NotebookArchiveChannel>(&messenger.app());
    // The task starts running when it is created, so the call is already under way when the
    // channel is destroyed on the next line. It must still finish, with the closed code, and not
    // hang or touch the destroyed channel.
    QCoro::Task<MethodReply> late = gone->call("publish", publish());
    gone.reset();
    const MethodReply closed = runTask(std::move(late));
    ASSERT_NE(closed.errorInfo(), nullptr);
    EXPECT_EQ(closed.errorInfo()->code, channel::kClosedCode);
    // Lets a pump that may have been queued run first; only then does the unchanged count show
    // that the second book was not sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(manifests.size(), 1u);
}

} // namespace
