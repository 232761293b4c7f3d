// The crash-safe write seen through a recording file layer: the order of the
// system calls is what makes a write survive a power cut.

#include "support/test_support.h"
#include "utils/atomic_file.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velmina;
using velmina::testing::TempDir;

namespace {

class RecordingLayer final : public FileLayer {
public:
    explicit RecordingLayer(const QString &base)
        : m_base(base + QLatin1Char('/'))
    {
    }
    bool syncFile(QFile &file) override
    {
        calls.push_back("sync file " + relative(file.fileName()));
        return FileLayer::syncFile(file);
    }
    bool rename(const QString &from, const QString &to) override
    {
        calls.push_back("rename " + relative(from) + " -> " + relative(to));
        return FileLayer::rename(from, to);
    }
    bool syncFolder(const QString &folder) override
    {
        calls.push_back("sync folder " + relative(folder + QLatin1Char('/')));
        return !failFolder && FileLayer::syncFolder(folder);
    }

    std::vector<std::string> calls;
    bool failFolder = false;

private:
    std::string relative(QString path) const { return path.remove(m_base).toStdString(); }
    QString m_base;
};

TEST(WriteFileAtomic, SyncsTheSideFileRenamesItAndThenSyncsTheFolder)
{
    TempDir dir;
    RecordingLayer layer(dir.path());
    const QString path = dir.file(QStringLiteral("store/x.json"));
    ASSERT_FALSE(writeFileAtomic(path, "one", QStringLiteral(".tmp"), layer));
    ASSERT_FALSE(writeFileAtomic(path, "two", QStringLiteral(".tmp"), layer));

    const std::vector<std::string> once = {"sync file store/x.json.tmp", "rename store/x.json.tmp -> store/x.json",
                                           "sync folder store/"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(layer.calls, twice);
    EXPECT_EQ(readWholeFile(path), QByteArray("two"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".tmp")));
}

TEST(WriteFileAtomic, AFolderThatCannotBeSyncedIsReportedNotTakenForSuccess)
{
    TempDir dir;
    RecordingLayer layer(dir.path());
    layer.failFolder = true;
    const auto error = writeFileAtomic(dir.file(QStringLiteral("x.json")), "one", QStringLiteral(".tmp"), layer);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("sync the folder"))) << error->toStdString();
}

} // namespace
