// The state's media services take their sizes from the performance
// settings at every use, so a change of mode reaches the next decoder.

#include "config/performance_settings.h"
#include "services/media_services.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

TEST(MediaServices, LeaseLimitFollowsThePerformanceModeAtEveryAcquisition)
{
    FakeClock clock;
    PerformanceSettings performance(PerformanceSettings::Deps{.applyImageCache = [](const ImageCacheLimits &) {}});
    MediaServices services(clock, nullptr, &performance);
    const std::vector<std::pair<VelminaPerformanceMode, int>> cases{
        {VelminaPerformanceMode::maximumBeauty, 4},
        {VelminaPerformanceMode::balanced, 3},
        {VelminaPerformanceMode::maximumOptimization, 2},
    };
    for (const auto &[mode, limit] : cases) {
        performance.setMode(mode);
        EXPECT_EQ(services.leases().limit(), limit);
    }
    // Four owners under maximum beauty; after a switch to maximum
    // optimisation no fifth, and no new one until two have gone.
    performance.setMode(VelminaPerformanceMode::maximumBeauty);
    int owners[5];
    std::vector<PassiveVideoLeasePtr> leases;
    for (int &owner : owners)
        leases.push_back(services.leases().tryAcquire(&owner, {}, {}));
    EXPECT_EQ(services.leases().length(), 4);
    EXPECT_FALSE(leases[4]);
    performance.setMode(VelminaPerformanceMode::maximumOptimization);
    leases[0]->release();
    EXPECT_FALSE(services.leases().tryAcquire(&owners[4], {}, {}));
    leases[1]->release();
    leases[2]->release();
    EXPECT_TRUE(services.leases().tryAcquire(&owners[4], {}, {}));
}

} // namespace
} // namespace velmina::testing
