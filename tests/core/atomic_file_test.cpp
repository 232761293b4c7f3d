// The crash-safe write seen through a recording file layer: the order of the
// system calls is what makes a write survive a power cut.

#include "support/test_support.h"
#include "utils/atomic_file.h"
#include "utils/thread_pace.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace velmina;
using velmina::testing::TempDir;

namespace {

// Notes each step and then lets the real FileLayer do it, so a test can check both the order of
// the calls and what ends up on the disk. The two switches make a step fail without running it.
class RecordingLayer final : public FileLayer {
public:
    // The slash belongs to the base, so that the recorded names come out as "x.json" and not
    // "/x.json".
    explicit RecordingLayer(const QString &base)
        : m_base(base + QLatin1Char('/'))
    {
    }
    bool syncFile(QFile &file) override
    {
        // Noted before the outcome is known, so a step that fails is in the list too.
        calls.push_back("sync file " + relative(file.fileName()));
        return !failSync && FileLayer::syncFile(file);
    }
    bool rename(const QString &from, const QString &to) override
    {
        calls.push_back("rename " + relative(from) + " -> " + relative(to));
        return FileLayer::rename(from, to);
    }
    bool syncFolder(const QString &folder) override
    {
        // With the slash added, the base folder itself matches m_base and is recorded as an empty
        // name, while a folder below it reads "store/".
        calls.push_back("sync folder " + relative(folder + QLatin1Char('/')));
        return !failFolder && FileLayer::syncFolder(folder);
    }

    std::vector<std::string> calls;
    bool failSync = false;
    bool failFolder = false;

private:
    // Takes its own copy of the path, since QString::remove changes the string in place.
    std::string relative(QString path) const { return path.remove(m_base).toStdString(); }
    QString m_base;
};

TEST(WriteFileAtomic, SyncsTheSideFileRenamesItAndThenSyncsTheFolder)
{
    TempDir dir;
    RecordingLayer layer(dir.path());
    const QString path = dir.file(QStringLiteral("store/x.json"));
    // The result is an optional error, so false means the write succeeded.
    ASSERT_FALSE(writeFileAtomic(path, "one", QStringLiteral(".tmp"), layer));
    // The second write meets an existing target and must go through the same three steps as the
    // first.
    ASSERT_FALSE(writeFileAtomic(path, "two", QStringLiteral(".tmp"), layer));

    const std::vector<std::string> once = {"sync file store/x.json.tmp", "rename store/x.json.tmp -> store/x.json",
                                           "sync folder store/"};
    std::vector<std::string> twice = once;
    // The range comes from once, because a vector must not be given its own elements as the range
    // to insert.
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(layer.calls, twice);
    EXPECT_EQ(readWholeFile(path), QByteArray("two"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

TEST(WriteFileAtomic, AFolderThatCannotBeSyncedIsReportedNotTakenForSuccess)
{
    TempDir dir;
    RecordingLayer layer(dir.path());
    // The folder sync is the last step, so the error has to come back even though the sync of the
    // file and the rename went well.
    layer.failFolder = true;
    const auto error = writeFileAtomic(dir.file(QStringLiteral("x.json")), "one", QStringLiteral(".tmp"), layer);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("sync the folder"))) << error->toStdString();
}

// Pieces of many lengths, a few longer than one write call.
void makePieces(TextSink &sink)
{
    // Lengths go 300000, 37, 74 and so on, wrapping at 5000, with 300000 more on every fiftieth
    // piece. The letter changes from piece to piece, so a lost or swapped piece shows in the
    // comparison. The output depends on nothing but i, which matters because the tests run the
    // maker once for the file and again for the expected text.
    for (int i = 0; i < 300; ++i)
        sink.add(QByteArray(i * 37 % 5000 + (i % 50 == 0 ? 300'000 : 0), char('a' + i % 26)));
}

TEST(WriteFileAtomic, ATextWrittenAsItIsMadeLandsWholeInTheSameSteps)
{
    TempDir dir;
    RecordingLayer layer(dir.path());
    ThreadPace pace;
    const QString path = dir.file(QStringLiteral("x.json"));
    ASSERT_FALSE(writeFileAtomic(path, makePieces, QStringLiteral(".tmp"), layer, pace));
    EXPECT_EQ(readWholeFile(path), wholeText(makePieces));
    // The last entry ends in a blank because the file lies directly in the base folder.
    const std::vector<std::string> steps = {"sync file x.json.tmp", "rename x.json.tmp -> x.json", "sync folder "};
    EXPECT_EQ(layer.calls, steps);
}

// Part of the text is on the disk when the making or the sync fails: the
// old file stays, whole, and no side file is left. Bytes written whole take
// the same way.
TEST(WriteFileAtomic, ATextThatFailsPartWayLeavesTheOldFile)
{
    // Each case picks one failure; asBytes sends the same text through the overload that takes
    // finished bytes instead of a maker.
    struct Case {
        const char *name;
        bool makerThrows;
        bool syncFails;
        bool asBytes = false;
    };
    for (const Case &failure : {Case{"the maker throws", true, false}, Case{"the sync fails", false, true},
                                Case{"the sync of bytes fails", false, true, true}}) {
        SCOPED_TRACE(failure.name);
        TempDir dir;
        RecordingLayer layer(dir.path());
        layer.failSync = failure.syncFails;
        ThreadPace pace;
        const QString path = dir.file(QStringLiteral("x.json"));
        // Written without the recording layer, so the failure switched on above does not hit the
        // file that has to survive.
        ASSERT_FALSE(writeFileAtomic(path, "old"));
        // The throw comes after all the pieces, more than 1.8 million bytes, were handed to the
        // sink, so the failure finds the write well under way.
        const MakeText make = [&](TextSink &sink) {
            makePieces(sink);
            if (failure.makerThrows)
                throw std::runtime_error("the list went away");
        };
        // An exception from the maker passes through to the caller as it is, while a failed sync
        // comes back as an error value.
        if (failure.makerThrows)
            EXPECT_THROW(writeFileAtomic(path, make, QStringLiteral(".tmp"), layer, pace), std::runtime_error);
        else if (failure.asBytes)
            EXPECT_TRUE(writeFileAtomic(path, wholeText(makePieces), QStringLiteral(".tmp"), layer));
        else
            EXPECT_TRUE(writeFileAtomic(path, make, QStringLiteral(".tmp"), layer, pace));
        EXPECT_EQ(readWholeFile(path), QByteArray("old"));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
    }
}

} // namespace

#ifdef Q_OS_WIN
namespace {

// Another program holds the target open the way most readers do (sharing
// reads and writes, not deletion), and lets go only after the first attempt
// to replace it failed.
class HeldTargetLayer final : public FileLayer {
public:
    // Leaving out FILE_SHARE_DELETE is what makes Windows refuse to replace the file while this
    // handle is open.
    explicit HeldTargetLayer(const QString &path)
        : handle(CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldTargetLayer() override { release(); }
    // Returns without sleeping, so a test that goes through all the retries takes no real time.
    void waitBeforeRetry(int attempt) override
    {
        waits.push_back(attempt);
        if (releaseOnWait)
            release();
    }
    void release()
    {
        // The exchange makes a second call harmless: a test may release the handle itself and the
        // destructor then finds nothing to close.
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE));
    }

    HANDLE handle;
    bool releaseOnWait = true;
    std::vector<int> waits;
};

} // namespace

TEST(WriteFileAtomic, ATargetAReaderHoldsOpenForAMomentIsStillReplaced)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("preferences.json"));
    ASSERT_FALSE(writeFileAtomic(path, "old"));
    // The old file is written before the handle is taken, or that write would meet the reader too.
    // As layer is declared after dir, its handle is closed before dir goes.
    HeldTargetLayer layer(path);
    ASSERT_NE(layer.handle, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(writeFileAtomic(path, "new", QStringLiteral(".tmp"), layer));
    // One wait, and attempts are counted from 0. An empty list would mean the reader never stood
    // in the way and the test proved nothing.
    EXPECT_EQ(layer.waits, std::vector<int>{0}) << "the first attempt should have met the reader";
    EXPECT_EQ(readWholeFile(path), QByteArray("new"));
}

TEST(WriteFileAtomic, ATargetHeldThroughEveryAttemptFailsAndKeepsTheOldFile)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("preferences.json"));
    ASSERT_FALSE(writeFileAtomic(path, "old"));
    HeldTargetLayer layer(path);
    layer.releaseOnWait = false;

    EXPECT_TRUE(writeFileAtomic(path, "new", QStringLiteral(".tmp"), layer).has_value());
    // Bounds the retries: a target that stays held must end in an error after nine waits, not in
    // an endless loop.
    EXPECT_EQ(layer.waits.size(), 9u);
    layer.release();
    EXPECT_EQ(readWholeFile(path), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}
#endif
