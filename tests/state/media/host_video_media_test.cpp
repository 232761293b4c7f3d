// The Windows build's compression and trimming over the host's channels:
// what the app asks, and that only the host's own cache files are moved into
// the app's folder.

#include "channel/arguments.h"
#include "channel/media_channels.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "state/media/host_video_media.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using channel::EncodableValue;

// The host's end of the two channels, answered by the test.
struct MediaHost {
    // Stays the first member: the pump and both channels are built on it, and members are
    // initialised in declaration order and destroyed in reverse, so nothing that refers to the
    // messenger outlives it.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel compress{messenger.host(), channel::kVideoCompressChannel};
    channel::MethodChannel trim{messenger.host(), channel::kVideoTrimChannel};
    // Calls of both channels land in this one list in the order they arrive, so a test can check
    // the order across calls by index. Each is noted before it is answered.
    std::vector<channel::MethodCall> calls;
    // Optional: while it is empty, each call gets an empty success. The tests' lambdas capture
    // locals by reference, so those locals have to live as long as calls can still arrive.
    std::function<void(const channel::MethodCall &, channel::MethodResult &)> answer;

    // Both channels get the same handler. It holds this, so the object must stay at its address
    // while the channels live.
    MediaHost()
    {
        for (channel::MethodChannel *channel : {&compress, &trim}) {
            channel->setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
                calls.push_back(call);
                if (answer)
                    answer(call, *result);
                // An answer may return without replying, as the trim test's does for "loadVideo".
                // The empty success ends such a call, so the app's side is not left waiting, and
                // the check keeps a call already answered from being answered twice.
                if (!result->answered())
                    result->success();
            });
        }
    }
};

// The system's temporary folder moved under the test's own, so the host's
// cache folder is too.
class HostVideoMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        saved = qgetenv("TMPDIR");
        // Made first: the system's temporary folder is read through its
        // real path, which a folder not yet made does not have.
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("tmp"))));
        qputenv("TMPDIR", root.filePath(QStringLiteral("tmp")).toUtf8());
        // Stops the test unless the redirection took effect, before any folder or file is made in
        // the cache. The canonical path is compared because the test's folder may itself be
        // reached through a symbolic link.
        ASSERT_TRUE(hostMediaCacheFolder().startsWith(QDir(root.path()).canonicalPath()));
        QDir().mkpath(hostMediaCacheFolder());
    }
    // Runs before the fixture's members are destroyed, so the variable no longer points into the
    // folder when root removes it.
    void TearDown() override { qputenv("TMPDIR", saved); }

    // Puts a three-byte file in the host's cache folder and returns its path. It is no real video:
    // the tests only look at where the file ends up. The QFile closes on return, so nothing holds
    // the file when the app moves it.
    QString hostFile(const QString &name)
    {
        const QString path = QDir(hostMediaCacheFolder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mp4");
        return path;
    }

    QTemporaryDir root;
    QByteArray saved;
};

// Starts the task without waiting for it and returns the place its result will go. That place is
// empty until the task ends. For a compression the result is itself optional: has_value() on the
// outer one means finished, and the inner one tells whether a file came out.
template <typename T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
{
    auto into = std::make_shared<std::optional<T>>();
    // The task and the result's place are passed as parameters, not captured: parameters live in
    // the coroutine's frame, while captures would die with this temporary lambda at the end of the
    // statement.
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        into->emplace(co_await std::move(task));
    }(std::move(task), into);
    return into;
}

TEST_F(HostVideoMedia, ACompressionAsksForTheProfilesSizeAndTakesTheHostsFile)
{
    MediaHost host;
    const QString produced = hostFile(QStringLiteral("A.mp4"));
    host.answer = [&](const channel::MethodCall &, channel::MethodResult &result) {
        // Backslashes are doubled because the path goes into JSON text, where C:\a has to be
        // written C:\\a.
        result.success("{\"path\":\"" + QDir::toNativeSeparators(produced).replace(QLatin1String("\\"), QLatin1String("\\\\")).toStdString() +
                       "\",\"width\":960,\"height\":540,\"orientation\":0,\"filesize\":3,\"duration\":1,\"isCancel\":false}");
    };
    const QString work = root.filePath(QStringLiteral("work"));
    HostVideoCompressor compressor(host.messenger.app(), work);
    const auto done = start(compressor.compress(QStringLiteral("/videos/a.mp4"), VideoPreparationProfile::note540));
    ASSERT_TRUE(processEventsUntil([&] { return done->has_value(); }));
    ASSERT_TRUE(done->value());
    EXPECT_TRUE((*done)->value().startsWith(work + QStringLiteral("/vl_encode_")));
    EXPECT_TRUE(QFile::exists((*done)->value()));
    EXPECT_FALSE(QFile::exists(produced)); // moved, not copied
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].method, "compressVideo");
    EXPECT_EQ(channel::readInt(host.calls[0].arguments, "quality", -1), 1);
    EXPECT_EQ(channel::readInt(host.calls[0].arguments, "frameRate"), 24);
    EXPECT_EQ(channel::readString(host.calls[0].arguments, "path"), QDir::toNativeSeparators(QStringLiteral("/videos/a.mp4")).toStdString());

    // Nothing is being compressed any more, yet the cancel still reaches the host as a second
    // call. It travels through the queue, hence the wait before it is read.
    compressor.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.size() == 2; }));
    EXPECT_EQ(host.calls[1].method, "cancelCompression");
}

TEST_F(HostVideoMedia, AFileOutsideTheHostsCacheIsNotTaken)
{
    MediaHost host;
    // Lies directly in the test's folder, beside "tmp" and so outside the host's cache folder,
    // though both share the same root.
    const QString elsewhere = root.filePath(QStringLiteral("precious.mp4"));
    QFile file(elsewhere);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    host.answer = [&](const channel::MethodCall &, channel::MethodResult &result) {
        result.success("{\"path\":\"" + elsewhere.toStdString() + "\"}");
    };
    HostVideoCompressor compressor(host.messenger.app(), root.filePath(QStringLiteral("work")));
    const auto done = start(compressor.compress(QStringLiteral("/videos/a.mp4"), VideoPreparationProfile::hd720));
    ASSERT_TRUE(processEventsUntil([&] { return done->has_value(); }));
    EXPECT_FALSE(done->value());
    EXPECT_TRUE(QFile::exists(elsewhere));
    // The fallback of -1 differs from the expected 0, so a call without a quality cannot pass for
    // this profile's.
    EXPECT_EQ(channel::readInt(host.calls[0].arguments, "quality", -1), 0);
    EXPECT_EQ(channel::readInt(host.calls[0].arguments, "frameRate"), 30);
}

TEST_F(HostVideoMedia, ATrimLoadsThenCutsAndAnErrorCutsNothing)
{
    MediaHost host;
    const QString produced = hostFile(QStringLiteral("B.mp4"));
    bool fail = false;
    host.answer = [&](const channel::MethodCall &call, channel::MethodResult &result) {
        // "loadVideo" is left to the host's default empty success; only the cut itself gets an
        // answer of its own.
        if (call.method != "trimVideo")
            return;
        if (fail)
            result.error("trim", "Windows cannot cut this video.");
        else
            result.success(QDir::toNativeSeparators(produced).toStdString());
    };
    const QString target = root.filePath(QStringLiteral("cut.mp4"));
    const auto trimmer = std::make_shared<bool>(true);
    const WaitGuard noted(trimmer);
    const auto cut = start(hostTrimVideo(noted, host.messenger.app(), QStringLiteral("/videos/a.mp4"), target, 1500, 4000));
    ASSERT_TRUE(processEventsUntil([&] { return cut->has_value(); }));
    EXPECT_TRUE(cut->value());
    EXPECT_TRUE(QFile::exists(target));
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].method, "loadVideo");
    EXPECT_EQ(host.calls[1].method, "trimVideo");
    EXPECT_EQ(channel::readInt64(host.calls[1].arguments, "startTimeMs"), 1500);
    EXPECT_EQ(channel::readInt64(host.calls[1].arguments, "endTimeMs"), 4000);

    // The answer captured this flag by reference, so the same host refuses from here on. The
    // host's error has to come out as a plain false, not as an exception.
    fail = true;
    const auto refused = start(hostTrimVideo(noted, host.messenger.app(), QStringLiteral("/videos/a.mp4"),
                                             root.filePath(QStringLiteral("cut2.mp4")), 0, 1000));
    ASSERT_TRUE(processEventsUntil([&] { return refused->has_value(); }));
    EXPECT_FALSE(refused->value());
}

TEST(HostVideoMediaJson, ThePathIsReadFromTheCompressionsText)
{
    // Escaped twice: four backslashes in the source are two in the JSON and one in the path. The
    // Cyrillic folder name must come through unchanged too.
    EXPECT_EQ(compressedPathOf(QStringLiteral("{\"path\":\"C:\\\\Users\\\\Аня\\\\a.mp4\",\"width\":1}")),
              QStringLiteral("C:\\Users\\Аня\\a.mp4"));
    // A missing path, text that is not JSON and an empty path all give no value, so a caller never
    // gets an empty string as a path.
    EXPECT_FALSE(compressedPathOf(QStringLiteral("{\"width\":1}")));
    EXPECT_FALSE(compressedPathOf(QStringLiteral("not json")));
    EXPECT_FALSE(compressedPathOf(QStringLiteral("{\"path\":\"\"}")));
}

} // namespace
} // namespace velmina::testing
