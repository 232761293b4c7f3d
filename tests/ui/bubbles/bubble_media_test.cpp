/*
 * Drives the retry schedule for failed pictures on a fake clock, so minutes of waiting pass at
 * once. FailingPicture closes the loop: a shown failure schedules a retry, the retry records a
 * load, and that load fails again until the schedule runs out. Tests advance the clock and compare
 * the recorded load times; a table for decode widths follows.
 */
#include "ui/bubbles/bubble_media.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// A picture that keeps failing, followed the way the list does it: every
// failure shown asks for the next retry, every retry is a new load.
struct FailingPicture {
    // Held by reference, and the retry callback holds this, so the clock must outlive the picture
    // and the picture must stay in place while a retry is pending.
    FakeClock &clock;
    MediaRetry retry;
    // Starts with the first load, taken as made at time 0.
    std::vector<std::int64_t> loadsAtMs{0};

    void shownFailed()
    {
        mediaRetry::failed(retry, clock, [this] {
            mediaRetry::now(retry);
            load();
        });
    }
    void load()
    {
        // The clock counts microseconds; the list holds milliseconds.
        loadsAtMs.push_back(clock.monotonic().count() / 1000);
        shownFailed();
    }
    void tap()
    {
        mediaRetry::now(retry);
        load();
    }
};

TEST(MediaRetry, FiveLoadsOnTheScheduleThenOnlyTaps)
{
    FakeClock clock;
    FailingPicture picture{clock};
    mediaRetry::follow(picture.retry, QStringLiteral("key|token"), QStringLiteral("/uploads/a.jpg"));
    picture.shownFailed();
    clock.advance(std::chrono::seconds(120));
    // The waits are 2, 5, 12 and 25 s, each counted from the load before.
    EXPECT_EQ(picture.loadsAtMs, (std::vector<std::int64_t>{0, 2000, 7000, 19000, 44000}));
    EXPECT_FALSE(picture.retry.timer && picture.retry.timer->isActive());
    picture.tap();
    EXPECT_EQ(picture.loadsAtMs.size(), 6u);
    clock.advance(std::chrono::seconds(120));
    EXPECT_EQ(picture.loadsAtMs.size(), 6u);
}

TEST(MediaRetry, ATapCancelsTheWaitAndTheNextFailureWaitsItsOwnDelay)
{
    FakeClock clock;
    FailingPicture picture{clock};
    mediaRetry::follow(picture.retry, QStringLiteral("key|token"), QStringLiteral("/uploads/a.jpg"));
    picture.shownFailed();
    clock.advance(std::chrono::seconds(1));
    picture.tap(); // at 1 s, instead of 2 s
    EXPECT_EQ(picture.retry.attempt, 1);
    // The tap used up the first attempt, so the second delay of 5 s runs from it: 1000 + 5000 =
    // 6000.
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(picture.loadsAtMs, (std::vector<std::int64_t>{0, 1000}));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(picture.loadsAtMs, (std::vector<std::int64_t>{0, 1000, 6000}));
}

TEST(MediaRetry, ANewSessionStartsTheScheduleAgain)
{
    FakeClock clock;
    FailingPicture picture{clock};
    mediaRetry::follow(picture.retry, QStringLiteral("key|old"), QStringLiteral("/uploads/a.jpg"));
    picture.shownFailed();
    clock.advance(std::chrono::seconds(20)); // three retries made
    ASSERT_EQ(picture.retry.attempt, 3);
    // Following the same key and address again keeps the count; a changed key resets it and drops
    // the pending timer.
    mediaRetry::follow(picture.retry, QStringLiteral("key|old"), QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(picture.retry.attempt, 3);
    mediaRetry::follow(picture.retry, QStringLiteral("key|new"), QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(picture.retry.attempt, 0);
    EXPECT_FALSE(picture.retry.timer);
    const std::size_t before = picture.loadsAtMs.size();
    picture.shownFailed();
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(picture.loadsAtMs.size(), before);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(picture.loadsAtMs.size(), before + 1);
}

TEST(MediaRetry, DecodeWidthTable)
{
    const struct {
        double width;
        double ratio;
        int pixels;
    } cases[] = {{300, 2, 600}, {10, 1, 64}, {1000, 2, 1440}, {0, 1, 480}, {-5, 0, 480}, {200.2, 1.5, 301}};
    for (const auto &c : cases)
        EXPECT_EQ(mediaDecodePixels(c.width, c.ratio), c.pixels) << c.width << " " << c.ratio;
}

} // namespace
} // namespace velmina::testing
