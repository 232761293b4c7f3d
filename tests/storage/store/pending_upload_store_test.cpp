// The pending upload list: operations one after another (a failure does not
// stop the next), a stored value that is not a list moved aside instead of
// failing every send, and resume records that live one day.

#include "api/upload_support.h"
#include "config/preferences.h"
#include "storage/pending_upload_store.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/completion.h"

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

const QString kQueueKey = QStringLiteral("pending_upload_jobs_v1");

TEST(PendingUploadStore, ExclusiveRunsFollowCallOrderAndAFailureDoesNotBlockTheNext)
{
    TempDir dir;
    Preferences preferences(dir.file(QStringLiteral("preferences.json")));
    PendingUploadStore store(&preferences, kQueueKey);
    std::vector<QString> order;
    Completion<bool> gate;
    auto first = [](PendingUploadStore &store, std::vector<QString> &order, Completion<bool> &gate) -> QCoro::Task<bool> {
        co_return co_await store.runExclusive<bool>([&]() -> QCoro::Task<bool> {
            order.push_back(QStringLiteral("first"));
            auto waiting = gate.wait();
            co_await std::move(waiting);
            throw std::runtime_error("the first one fails");
        });
    }(store, order, gate);
    auto update = store.update(QStringLiteral("u1"), Json{{"id", "temp_file_1"}, {"chatId", "c1"}});
    auto second = store.runExclusive<int>([&]() -> QCoro::Task<int> {
        order.push_back(QStringLiteral("second"));
        co_return 2;
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(order, std::vector<QString>{QStringLiteral("first")});
    gate.complete(true);
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    runTask(std::move(update));
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(runTask(store.load(QStringLiteral("u1"))).size(), 1u);
}

TEST(PendingUploadStore, AStoredValueThatIsNotAListIsMovedAsideAndSendsGoOn)
{
    TempDir dir;
    Preferences preferences(dir.file(QStringLiteral("preferences.json")));
    ASSERT_FALSE(preferences.setValue(kQueueKey, Json{{"id", "broken"}}));
    PendingUploadStore store(&preferences, kQueueKey);
    EXPECT_TRUE(runTask(store.load(QStringLiteral("u1"))).empty());
    EXPECT_EQ(preferences.value(kQueueKey + QStringLiteral(".invalid")), Json({{"id", "broken"}}));
    EXPECT_FALSE(preferences.value(kQueueKey));
    runTask(store.update(QStringLiteral("u1"), Json{{"id", "temp_file_2"}}));
    const std::optional<Json> stored = preferences.value(kQueueKey);
    ASSERT_TRUE(stored && stored->is_array());
    EXPECT_EQ(stored->size(), 1u);
    // Updates of another account's job or without an id still fail and write nothing.
    EXPECT_THROW(runTask(store.update(QStringLiteral("u1"), Json{{"id", "x"}, {"accountId", "u2"}})),
                 std::invalid_argument);
    EXPECT_THROW(runTask(store.update(QString(), Json{{"id", "x"}})), std::invalid_argument);
    EXPECT_EQ(preferences.value(kQueueKey)->size(), 1u);
    // The last job removed takes the key with it.
    EXPECT_TRUE(runTask(store.remove(QStringLiteral("u1"), QStringLiteral("temp_file_2"))));
    EXPECT_FALSE(preferences.value(kQueueKey));
}

TEST(UploadResumeStore, ARecordOf23h59IsUsedOneOf24h01IsRemoved)
{
    TempDir dir;
    Preferences preferences(dir.file(QStringLiteral("preferences.json")));
    FakeClock clock;
    UploadResumeStore store(preferences, clock);
    const QString young = UploadResumeStore::kPrefix + QStringLiteral("young");
    const QString old = UploadResumeStore::kPrefix + QStringLiteral("old");
    store.save(old, QStringLiteral("upload-old"));
    clock.advance(2min);
    store.save(young, QStringLiteral("upload-young"));
    clock.advance(24h - 1min); // young: 23 h 59 min; old: 24 h 1 min
    EXPECT_EQ(store.load(young), QStringLiteral("upload-young"));
    EXPECT_EQ(store.load(old), std::nullopt);
    EXPECT_FALSE(preferences.value(old));
    EXPECT_TRUE(preferences.value(young));
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

// The user's cancel of an upload stops the running attempt at once, and a
// paused upload ends instead of waiting for a resume.
TEST(UploadPause, TheUsersCancelStopsTheRunningAttemptAndEndsAPausedUpload)
{
    const auto attempt = [](CancelTokenPtr token) -> QCoro::Task<HttpResult> {
        if (!token->isCancelled()) {
            auto cancelled = qCoro(token.get(), &CancelToken::cancelled);
            co_await std::move(cancelled);
        }
        co_return HttpError{HttpErrorKind::Cancel, QStringLiteral("cancelled"), std::nullopt};
    };
    for (const bool pausedFirst : {false, true}) {
        SCOPED_TRACE(pausedFirst ? "paused" : "running");
        UploadPause pause;
        auto user = std::make_shared<CancelToken>();
        if (pausedFirst)
            pause.pause();
        auto running = pause.run(user, attempt);
        QCoreApplication::processEvents();
        user->cancel();
        const HttpResult result = runTask(std::move(running), 5000);
        ASSERT_FALSE(result.isResponse());
        EXPECT_EQ(result.error().kind, HttpErrorKind::Cancel);
    }
}

} // namespace
} // namespace velmina::testing
