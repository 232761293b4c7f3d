/*
 * Drives a real notebook store over a temporary folder, with a fake clock and a file layer that
 * can be told to fail. Tests save, remove or import entries, then compare the store's map in
 * memory with the book on disk, often by building a second store over the same folder and awaiting
 * ready() before reading from it. Refused and failed writes are held to the same standard: neither
 * the map nor the book may change.
 */
#include "notebook_fixture.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Gives an empty string for a top-level entry, whose parent is null. The entry must exist, since
// the pointer is dereferenced unchecked.
QString parentOf(const NotebookStore &store, const QString &id)
{
    const Json &parent = store.entry(id)->at("parent");
    return parent.is_null() ? QString() : toQString(parent.get<std::string>());
}

// Turns a storage error into a result, so a save can be started, left running and asked later how
// it ended, without the exception surfacing in between. Errors of other types still propagate.
QCoro::Task<bool> failed(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const StorageError &) {
        co_return true;
    }
    co_return false;
}

// The refusal comes from constructing the store, before any task runs. The owner value also serves
// as the name of the account's folder.
TEST(NotebookStore, AnEmptyAccountHasNoNotebookAndTheFolderIsTheHashOfTheId)
{
    NotebookBench bench;
    try {
        bench.make(QString());
        FAIL() << "made";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Требуется аккаунт"));
    }
    EXPECT_EQ(bench.store->owner(), QStringLiteral("bb82030dbc2bcaba32a90bf2e207a84a856fc5f033b77c480836ab6f77f40f19"));
    EXPECT_TRUE(bench.store->directory().endsWith(QStringLiteral("/documents/notebooks/") + bench.store->owner()));
}

TEST(NotebookStore, SavesReadBackByTheNextStartInTheirOrder)
{
    NotebookBench bench;
    const QString folder = bench.save(bench.note(QStringLiteral("Папка"), std::nullopt, true));
    const QString inside = bench.save(bench.note(QStringLiteral("Внутри"), folder));
    // The side file has been renamed over the book by the time a save completes, while the pending
    // mark stays behind.
    EXPECT_FALSE(QFile::exists(bench.bookFile() + QStringLiteral(".tmp")));
    EXPECT_EQ(readFile(bench.mark("pending")), QByteArray("1"));

    // Shares only the disk with the first store, so what it shows must have been written there.
    auto again = bench.make();
    runTask(again->ready());
    ASSERT_EQ(again->entries().size(), 2u);
    EXPECT_EQ(toQString((*again->entries().values()[0])["id"].get<std::string>()), folder);
    EXPECT_EQ(parentOf(*again, inside), folder);
}

TEST(NotebookStore, SavingIntoItsOwnChildOrARemovedFolderIsRefusedAndTheBookStays)
{
    NotebookBench bench;
    const QString outer = bench.save(bench.note(QStringLiteral("A"), std::nullopt, true));
    const QString inner = bench.save(bench.note(QStringLiteral("B"), outer, true));
    const QByteArray before = readFile(bench.bookFile());

    // A copy, so changing its parent can't alter the store's own entry before the save is judged.
    Json moved = *bench.store->entry(outer);
    moved["parent"] = toStd(inner);
    // Only the named error type is caught; a refusal of another type would escape and fail the
    // test. Here A would move under B, which is already its child, closing a loop.
    EXPECT_EQ(bench.failureOf<FormatError>(bench.store->saveEntry(moved)),
              QStringLiteral("Нельзя переместить запись внутрь себя"));
    EXPECT_EQ(bench.failureOf<StateError>(bench.store->saveEntry(bench.note(QStringLiteral("C"), QStringLiteral("gone")))),
              QStringLiteral("Папка удалена"));

    EXPECT_EQ(readFile(bench.bookFile()), before);
    EXPECT_TRUE(parentOf(*bench.store, outer).isEmpty());
    EXPECT_EQ(bench.store->entries().size(), 2u);
}

// The tree is Top > Folder > Note and Sub, with Deep under Sub. Removing Folder hangs Note and Sub
// under Top, and only those direct children are rewritten.
TEST(NotebookStore, RemovingLiftsChildrenOneLevelAndAChatEntryLeavesAMarker)
{
    NotebookBench bench;
    const QString top = bench.save(bench.note(QStringLiteral("Top"), std::nullopt, true));
    const QString folder = bench.save(bench.note(QStringLiteral("Folder"), top, true));
    const QString note = bench.save(bench.note(QStringLiteral("Note"), folder));
    const QString sub = bench.save(bench.note(QStringLiteral("Sub"), folder, true));
    const QString deep = bench.save(bench.note(QStringLiteral("Deep"), sub));
    Json legacy = bench.note(QStringLiteral("Из чата"));
    // This id is what makes the later removal leave a hidden, emptied entry behind, whereas the
    // plain folder disappears from the map altogether.
    legacy["id"] = "legacy-m1";
    legacy["text"] = "hello";
    const QString chat = bench.save(legacy);

    // Without the step forward, the update time from the first save would equal the expected one
    // and prove nothing about the removal.
    bench.clock.advance(std::chrono::seconds(5));
    const qint64 now = bench.clock.nowMillis();
    runTask(bench.store->removeEntry(folder));
    EXPECT_EQ(bench.store->entry(folder), nullptr);
    EXPECT_EQ(parentOf(*bench.store, note), top);
    EXPECT_EQ(parentOf(*bench.store, sub), top);
    EXPECT_EQ(bench.store->entry(note)->at("updated"), now);
    EXPECT_EQ(parentOf(*bench.store, deep), sub) << "deeper entries keep their parent";

    runTask(bench.store->removeEntry(chat));
    const Json *marker = bench.store->entry(chat);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->at("hidden"), true);
    EXPECT_EQ(marker->at("text"), "");
    EXPECT_EQ(marker->at("title"), "");
}

// Keys are a 36-character id plus the ending, so "Photo.JPG" gives 40 characters and "README" 36.
// The original name is kept unchanged beside the key.
TEST(NotebookStore, AnAssetKeepsALowerCaseExtensionOrNone)
{
    NotebookBench bench;
    const QString source = bench.dir.file(QStringLiteral("source"));
    writeFile(source, "picture");
    const struct {
        const char *name;
        const char *ending;
    } names[] = {{"Photo.JPG", ".jpg"}, {"archive.tar.gz", ".gz"}, {"README", ""}, {"clip.averylongext", ""}};
    for (const auto &n : names) {
        const Json asset = runTask(bench.store->importAssetFile(source, QString::fromUtf8(n.name), true));
        const QString key = toQString(asset["key"].get<std::string>());
        EXPECT_EQ(key.size(), 36 + qsizetype(strlen(n.ending))) << n.name;
        EXPECT_TRUE(key.endsWith(QString::fromUtf8(n.ending))) << n.name;
        EXPECT_EQ(asset["name"], n.name);
        EXPECT_EQ(readFile(bench.store->assetFile(key)), QByteArray("picture"));
    }
    // The key is checked before a path is handed out, and the refusal is thrown directly, not
    // through a task.
    EXPECT_THROW(bench.store->assetFile(QStringLiteral("../book.json")), FormatError);
}

TEST(NotebookStore, AFailedWriteLeavesBookAndMapAndTheNextWriteRuns)
{
    using Step = FailingLayer::Step;
    // A fresh bench for each step, so the counts below start from one kept entry every time.
    for (const Step step : {Step::SideFile, Step::PendingMark, Step::Rename}) {
        SCOPED_TRACE(int(step));
        NotebookBench bench;
        const QString kept = bench.save(bench.note(QStringLiteral("kept")));
        const QByteArray before = readFile(bench.bookFile());
        // Stays set until replaced, so every attempt at this step fails during the save.
        bench.files.failing = step;
        EXPECT_FALSE(bench.failureOf(bench.store->saveEntry(bench.note(QStringLiteral("lost")))).isEmpty());
        EXPECT_EQ(readFile(bench.bookFile()), before);
        EXPECT_EQ(bench.store->entries().size(), 1u);

        // Queued behind a failing one, it still runs.
        bench.files.failing = Step::NextRename;
        auto failing = startTask(failed(bench.store->saveEntry(bench.note(QStringLiteral("lost too")))));
        // Called before the event loop is run to wait for the first save, so it lines up behind a
        // write that is going to fail.
        auto next = bench.store->saveEntry(bench.note(QStringLiteral("next")));
        ASSERT_TRUE(processEventsUntil([&] { return failing.done(); }));
        EXPECT_TRUE(failing.result());
        runTask(std::move(next));
        // "kept" and "next"; neither lost entry may show up, here or in the book read by the
        // second store.
        ASSERT_EQ(bench.store->entries().size(), 2u);
        auto again = bench.make();
        runTask(again->ready());
        EXPECT_EQ(again->entries().size(), 2u);
        EXPECT_NE(again->entry(kept), nullptr);
    }
}

TEST(NotebookStore, AForeignBookFailsTheLoadUntilItIsMended)
{
    NotebookBench bench;
    // Nothing has been saved yet, so the folder is created by hand before a book is placed in it.
    QDir().mkpath(bench.store->directory());
    const QString other = notebookOwner(QStringLiteral("u2"));
    writeFile(bench.bookFile(), QByteArray(R"({"version":1,"owner":")") + other.toLatin1() + R"(","entries":[]})");
    EXPECT_EQ(bench.failureOf<FormatError>(bench.store->ready()), QStringLiteral("Архив другого аккаунта или формата"));
    EXPECT_FALSE(bench.store->isLoaded());
    writeFile(bench.bookFile(), QByteArray(R"({"version":1,"owner":")") + bench.store->owner().toLatin1() + R"(","entries":[]})");
    // The same store is asked again: a failed load isn't remembered, and ready() reads the mended
    // book.
    runTask(bench.store->ready());
    EXPECT_TRUE(bench.store->isLoaded());
}

// The id decides: a second import under a known id changes nothing, so the first title stays. The
// update time of 42 is kept too, not replaced by the clock's.
TEST(NotebookStore, AnImportedBundleIsAddedOnceAsItIs)
{
    NotebookBench bench;
    Json entry = bench.note(QStringLiteral("Из чата"));
    entry["id"] = "legacy-m7";
    entry["updated"] = 42;
    runTask(bench.store->importBundle(entry));
    entry["title"] = "second";
    runTask(bench.store->importBundle(entry));
    ASSERT_EQ(bench.store->entries().size(), 1u);
    EXPECT_EQ(bench.store->entry(QStringLiteral("legacy-m7"))->at("updated"), 42);
    EXPECT_EQ(bench.store->entry(QStringLiteral("legacy-m7"))->at("title"), "Из чата");
}

} // namespace
