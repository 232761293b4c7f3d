// The memory caches: one extraction per thumbnail however many ask, keys
// that join re-signed URLs but not other widths or accounts, the byte limit;
// account media reused for two minutes and refused across an account
// change; local file answers checked in groups of sixteen, the oldest
// forgotten past 2048.

#include "services/media_memory_caches.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/completion.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Holds the outcome of a task running in the background. The slots are shared, so the copy inside
// the coroutine and the one returned to the test see the same result, and done() turns true for a
// value as well as for an exception.
template <typename T>
struct Awaited {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    bool done() const { return value->has_value() || *error; }
};

template <typename T>
Awaited<T> awaitInBackground(QCoro::Task<T> task)
{
    Awaited<T> into;
    // Task and slots travel as parameters, not captures, so that they live in the coroutine frame
    // after this function has returned.
    [](QCoro::Task<T> task, Awaited<T> into) -> QCoro::Task<> {
        try {
            into.value->emplace(co_await std::move(task));
        } catch (...) {
            *into.error = std::current_exception();
        }
    }(std::move(task), into);
    return into;
}

// Member order matters: the cache takes the queue by name and its grabber appends to grabs, so
// both are declared first, are built before the cache and are destroyed after it.
struct ThumbnailRig {
    PassiveMediaWorkQueue queue{[] { return 2; }};
    std::vector<std::pair<MediaThumbnailRequest, std::shared_ptr<Completion<std::optional<MediaThumbnail>>>>> grabs;
    MediaThumbnailCache cache{queue, [this](MediaThumbnailRequest request) -> QCoro::Task<std::optional<MediaThumbnail>> {
                                  // Each grab waits on its own completion, so a test decides when
                                  // it ends and can look at the cache while it is in flight.
                                  auto answer = std::make_shared<Completion<std::optional<MediaThumbnail>>>();
                                  grabs.emplace_back(request, answer);
                                  auto waiting = answer->wait();
                                  co_return co_await std::move(waiting);
                              }};
    // Grabs are numbered in the order they started. Only the byte count varies, since that is what
    // the cache's limit is measured in.
    void answer(std::size_t grab, qint64 bytes)
    {
        grabs.at(grab).second->complete(MediaThumbnail{QByteArray(static_cast<int>(bytes), 't'), 720, 405, 3000});
    }
};

// The signature changes nothing but the query of the URL, while the token feeds both the hash and
// the header. A test can thus vary one part of the request at a time.
MediaThumbnailRequest remoteVideo(const QString &signature, const QString &token = QStringLiteral("token-a"),
                                  int width = 720)
{
    MediaThumbnailRequest request;
    request.source = QStringLiteral("https://api.velmina.test/uploads/v/clip.mp4?") + signature;
    request.maxWidth = width;
    request.tokenHash = MediaThumbnailRequest::hashToken(token);
    request.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    return request;
}

TEST(MediaThumbnailCache, AskersShareOneGrabAndKeysJoinOnlyReSignedUrls)
{
    ThumbnailRig rig;
    bool firstWants = true;
    // The callback reads firstWants by reference, so the flag can be turned off while the load is
    // running.
    auto first = awaitInBackground(rig.cache.load(remoteVideo(QStringLiteral("e=1&s=aa")), [&] { return firstWants; }));
    // The same upload signed anew joins the grab in flight.
    auto second = awaitInBackground(rig.cache.load(remoteVideo(QStringLiteral("e=2&s=bb")), [] { return true; }));
    ASSERT_TRUE(processEventsUntil([&] { return rig.grabs.size() == 1; }));
    firstWants = false; // the second asker still wants it: the grab goes on
    rig.answer(0, 1000);
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }));
    ASSERT_TRUE(first.value->value() && second.value->value());
    // The outer optional says that the load ended, the inner one that it ended with a thumbnail.
    EXPECT_EQ((*second.value)->value().bytes.size(), 1000);
    EXPECT_EQ(rig.cache.length(), 1);

    // Cached now; another width or another account's token is not the same.
    auto cached = awaitInBackground(rig.cache.load(remoteVideo(QStringLiteral("e=3&s=cc")), [] { return true; }));
    ASSERT_TRUE(processEventsUntil([&] { return cached.done(); }));
    ASSERT_TRUE(cached.value->value());
    EXPECT_EQ((*cached.value)->value().bytes.size(), 1000);
    // A second hit still gets the whole thumbnail.
    auto again = awaitInBackground(rig.cache.load(remoteVideo(QStringLiteral("e=4&s=dd")), [] { return true; }));
    ASSERT_TRUE(processEventsUntil([&] { return again.done(); }));
    ASSERT_TRUE(again.value->value());
    EXPECT_EQ((*again.value)->value().bytes.size(), 1000);
    auto otherToken = awaitInBackground(
        rig.cache.load(remoteVideo(QStringLiteral("e=1&s=aa"), QStringLiteral("token-b")), [] { return true; }));
    auto otherWidth = awaitInBackground(
        rig.cache.load(remoteVideo(QStringLiteral("e=1&s=aa"), QStringLiteral("token-a"), 480), [] { return true; }));
    // One grab from the shared load plus one each for the other token and the other width makes
    // three. The cached hits before them added none.
    ASSERT_TRUE(processEventsUntil([&] { return rig.grabs.size() == 3; }));
    // Nobody wanting it from the start: none, and no grab.
    auto unwanted = awaitInBackground(rig.cache.load(remoteVideo(QStringLiteral("x=1")), [] { return false; }));
    // No events are processed first: a load that nobody wants has to be finished by the time the
    // call returns.
    ASSERT_TRUE(unwanted.done());
    EXPECT_FALSE(unwanted.value->value());
    EXPECT_EQ(rig.grabs.size(), 3u);
    rig.answer(1, 10);
    rig.answer(2, 10);
    ASSERT_TRUE(processEventsUntil([&] { return otherToken.done() && otherWidth.done(); }));
    // The kept entries are the joined upload, the same clip under token-b, and the same clip at
    // width 480.
    EXPECT_EQ(rig.cache.length(), 3);
}

TEST(MediaThumbnailCache, AThumbnailOfExactlyEightMebibytesIsKeptOneByteMoreIsNot)
{
    ThumbnailRig rig;
    const auto load = [&](const QString &name) {
        MediaThumbnailRequest request;
        request.source = QStringLiteral("/videos/") + name;
        request.local = true;
        return awaitInBackground(rig.cache.load(request, [] { return true; }));
    };
    auto larger = load(QStringLiteral("larger.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return rig.grabs.size() == 1; }));
    // One byte over the limit could not be kept even in an empty cache, so this case does not
    // depend on eviction.
    rig.answer(0, MediaThumbnailCache::kMaxBytes + 1);
    ASSERT_TRUE(processEventsUntil([&] { return larger.done(); }));
    EXPECT_TRUE(larger.value->value()); // handed out
    EXPECT_EQ(rig.cache.length(), 0);   // but not kept

    auto exact = load(QStringLiteral("exact.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return rig.grabs.size() == 2; }));
    rig.answer(1, MediaThumbnailCache::kMaxBytes);
    ASSERT_TRUE(processEventsUntil([&] { return exact.done(); }));
    EXPECT_EQ(rig.cache.length(), 1);
    EXPECT_EQ(rig.cache.totalBytes(), MediaThumbnailCache::kMaxBytes);

    // A further one pushes the least recently used out to stay within 8 MiB.
    auto small = load(QStringLiteral("small.mp4"));
    ASSERT_TRUE(processEventsUntil([&] { return rig.grabs.size() == 3; }));
    rig.answer(2, 100);
    ASSERT_TRUE(processEventsUntil([&] { return small.done(); }));
    // The full 8 MiB entry and 100 more bytes exceed the limit together, so the older one goes and
    // just the 100 bytes remain.
    EXPECT_EQ(rig.cache.length(), 1);
    EXPECT_EQ(rig.cache.totalBytes(), 100);
}

// The fake clock moves only when told, so the two minutes are tested from both sides without
// waiting: at 119 s the entry still serves, at 121 s it is loaded again. The hits in between must
// not extend its life, or the last load would not run.
TEST(AccountMediaCache, EntriesLastTwoMinutesAndAnAccountChangeRefusesTheLoadInFlight)
{
    FakeClock clock;
    AccountMediaCache cache(clock);
    int loads = 0;
    const auto loader = [&]() -> QCoro::Task<QByteArray> {
        ++loads;
        co_return QByteArray("cover");
    };
    EXPECT_EQ(runTask(cache.load(QStringLiteral("cover:aa"), loader)), QByteArray("cover"));
    clock.advance(119s);
    // Every hit gets the whole bytes: a hit never empties what it serves.
    EXPECT_EQ(runTask(cache.load(QStringLiteral("cover:aa"), loader)), QByteArray("cover"));
    EXPECT_EQ(runTask(cache.load(QStringLiteral("cover:aa"), loader)), QByteArray("cover"));
    // The five bytes of "cover" are counted once, however many hits were served.
    EXPECT_EQ(cache.totalBytes(), 5);
    EXPECT_EQ(loads, 1);
    clock.advance(2s); // 121 s after it was stored
    runTask(cache.load(QStringLiteral("cover:aa"), loader));
    EXPECT_EQ(loads, 2);

    // A load that ends after the account changed fails and stores nothing.
    Completion<QByteArray> slow;
    const auto slowLoader = [&]() -> QCoro::Task<QByteArray> {
        auto waiting = slow.wait();
        co_return co_await std::move(waiting);
    };
    auto pending = awaitInBackground(cache.load(QStringLiteral("media:bb"), slowLoader));
    // This caller brings the counting loader, but joins the load already running under the same
    // key. The count still being 2 at the end shows that its loader never ran.
    auto joined = awaitInBackground(cache.load(QStringLiteral("media:bb"), loader));
    // The scope has to change before slow is completed, so that the bytes arrive under an account
    // other than the one that asked.
    cache.setScope(QStringLiteral("another account"));
    slow.complete(QByteArray("old account's bytes"));
    ASSERT_TRUE(processEventsUntil([&] { return pending.done() && joined.done(); }));
    ASSERT_TRUE(*pending.error && *joined.error);
    // An exception of another type would pass this handler by and fail the test, so the type is
    // checked along with the text.
    try {
        std::rethrow_exception(*pending.error);
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Аккаунт или права доступа изменились");
    }
    // The refused bytes were not stored, and the "cover:aa" entry loaded earlier is gone as well:
    // a change of scope empties the cache.
    EXPECT_EQ(cache.length(), 0);
    EXPECT_EQ(loads, 2);
}

TEST(AccountMediaCache, BytesOverTheBudgetReachTheirCallerWithoutBeingKept)
{
    FakeClock clock;
    AccountMediaCache cache(clock);
    int loads = 0;
    const auto loader = [&]() -> QCoro::Task<QByteArray> {
        ++loads;
        co_return QByteArray(AccountMediaCache::kMaxBytes + 1, 'v');
    };
    EXPECT_EQ(runTask(cache.load(QStringLiteral("media:big"), loader)).size(), AccountMediaCache::kMaxBytes + 1);
    EXPECT_EQ(cache.length(), 0);
    EXPECT_EQ(cache.totalBytes(), 0);
    // A second loader run for the same key confirms that nothing was kept from the first.
    runTask(cache.load(QStringLiteral("media:big"), loader));
    EXPECT_EQ(loads, 2);
}

// A probe the test answers by hand, counting the checks in flight.
struct ManualProbe {
    // Keyed by path, so a second probe of a path still in flight would replace the first
    // completion and leave its waiter unanswered. The tests count on the cache to share such
    // checks.
    std::map<QString, std::shared_ptr<Completion<bool>>> pending;
    int started = 0;
    LocalMediaSourceCache::Probe probe()
    {
        return [this](QString path) -> QCoro::Task<bool> {
            ++started;
            auto answer = std::make_shared<Completion<bool>>();
            pending[path] = answer;
            auto waiting = answer->wait();
            const bool exists = co_await std::move(waiting);
            co_return exists;
        };
    }
    void answerAll(bool exists)
    {
        // The map is emptied before any answer is given. Completing one may resume a caller that
        // starts further probes, and these must go into a fresh map rather than the one being
        // walked, and must not be counted with the answered group.
        for (auto &[path, answer] : std::exchange(pending, {}))
            answer->complete(exists);
    }
};

TEST(LocalMediaSourceCache, RefreshChecksInGroupsOfSixteenAndSharesChecksInFlight)
{
    ManualProbe probe;
    LocalMediaSourceCache cache(probe.probe());
    QSignalSpy changed(&cache, &LocalMediaSourceCache::changed);
    QStringList paths;
    // The leading space is deliberate: the cache has to trim it, so that this path and the plain
    // "/media/3.mp4" added below count as one.
    for (int i = 0; i < 40; ++i)
        paths << QStringLiteral(" /media/%1.mp4").arg(i);
    paths << QStringLiteral("/media/3.mp4") << QString() << QStringLiteral("  ");
    // Refresh yields no value, while Awaited needs one to tell that it ended, so this wrapper
    // returns true after it.
    auto refresh = awaitInBackground([](LocalMediaSourceCache &cache, QStringList paths) -> QCoro::Task<bool> {
        auto running = cache.refresh(paths);
        co_await std::move(running);
        co_return true;
    }(cache, paths));
    std::vector<int> groups;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(processEventsUntil([&] { return !probe.pending.empty(); }));
        // One more turn of the event loop gives a seventeenth check the chance to start, so a
        // group that grew too large would be seen in the count.
        QCoreApplication::processEvents();
        groups.push_back(static_cast<int>(probe.pending.size()));
        if (round == 0) {
            // A check with refresh while one is in flight shares it.
            auto again = awaitInBackground(cache.check(QStringLiteral("/media/0.mp4"), true));
            EXPECT_EQ(probe.started, 16);
        }
        probe.answerAll(true);
    }
    ASSERT_TRUE(processEventsUntil([&] { return refresh.done(); }));
    // Of the 43 strings passed in, the doubled, the empty and the blank one drop out. The other 40
    // are checked as 16 + 16 + 8, each group starting after the one before it was answered.
    EXPECT_EQ(groups, (std::vector<int>{16, 16, 8}));
    EXPECT_EQ(probe.started, 40); // the doubled path was checked once
    EXPECT_EQ(changed.count(), 40);
    EXPECT_TRUE(cache.isAvailable(QStringLiteral(" /media/7.mp4 ")));

    // An unchanged answer tells nobody; a deleted file flips and tells once.
    changed.clear();
    auto same = awaitInBackground(cache.check(QStringLiteral("/media/1.mp4"), true));
    // The first check is answered before the second starts, since answerAll gives one answer to
    // everything pending and these two need different ones.
    probe.answerAll(true);
    auto gone = awaitInBackground(cache.check(QStringLiteral("/media/2.mp4"), true));
    probe.answerAll(false);
    ASSERT_TRUE(processEventsUntil([&] { return same.done() && gone.done(); }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(cache.isAvailable(QStringLiteral("/media/2.mp4")));
    // Without refresh a known answer needs no check.
    const int before = probe.started;
    EXPECT_TRUE(runTask(cache.check(QStringLiteral("/media/1.mp4"))));
    EXPECT_EQ(probe.started, before);
}

// The probe answers at once, so the checks run one after another and the order of insertion is
// known: filling up with /m/0 to /m/2047 makes /m/0 the oldest. Asking knows() about it does not
// save it from being pushed out.
TEST(LocalMediaSourceCache, The2049thPathPushesOutTheOldestAndAnEmptyPathIsNeverProbed)
{
    int probes = 0;
    LocalMediaSourceCache cache([&](QString) -> QCoro::Task<bool> {
        ++probes;
        co_return true;
    });
    for (int i = 0; i < LocalMediaSourceCache::kMaxEntries; ++i)
        runTask(cache.check(QStringLiteral("/m/%1").arg(i)));
    EXPECT_EQ(cache.length(), 2048);
    EXPECT_TRUE(cache.knows(QStringLiteral("/m/0")));
    runTask(cache.check(QStringLiteral("/m/new")));
    EXPECT_EQ(cache.length(), 2048);
    EXPECT_FALSE(cache.knows(QStringLiteral("/m/0")));
    EXPECT_TRUE(cache.knows(QStringLiteral("/m/1")));

    probes = 0;
    EXPECT_EQ(runTask(cache.existingPath(QString())), std::nullopt);
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(runTask(cache.existingPath(QStringLiteral("/m/1"))), QStringLiteral("/m/1"));
    // The path was already known, and the probe ran all the same: existingPath does not rely on
    // the stored answer.
    EXPECT_EQ(probes, 1); // always checked anew

    cache.dispose();
    // The probe would still say true, so the false comes from the disposed cache itself, which
    // also holds no entries afterwards.
    EXPECT_FALSE(runTask(cache.check(QStringLiteral("/m/1"))));
    EXPECT_EQ(cache.length(), 0);
}

} // namespace
} // namespace velmina::testing
