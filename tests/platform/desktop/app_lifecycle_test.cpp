// What the window's state and the application's amount to, and that
// listeners hear a change once and only a change.

#include "platform/app_lifecycle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmina;

TEST(AppLifecycle, WindowAndApplicationStatesAmountToOneState)
{
    struct Case {
        Qt::ApplicationState application;
        bool shown;
        LifecycleState expected;
    };
    const Case cases[] = {
        {Qt::ApplicationActive, true, LifecycleState::resumed},
        {Qt::ApplicationInactive, true, LifecycleState::inactive},
        {Qt::ApplicationHidden, true, LifecycleState::hidden},
        {Qt::ApplicationSuspended, true, LifecycleState::hidden},
        // A minimised window is away even while its process has the focus.
        {Qt::ApplicationActive, false, LifecycleState::hidden},
        {Qt::ApplicationInactive, false, LifecycleState::hidden},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lifecycleStateOf(c.application, c.shown), c.expected) << int(c.application) << " shown " << c.shown;
}

TEST(AppLifecycle, ListenersHearOnlyRealChanges)
{
    ManualAppLifecycle lifecycle;
    std::vector<LifecycleState> heard;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&](LifecycleState now) { heard.push_back(now); });
    lifecycle.set(LifecycleState::resumed);
    lifecycle.set(LifecycleState::inactive);
    lifecycle.set(LifecycleState::inactive);
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(heard, (std::vector{LifecycleState::inactive, LifecycleState::hidden, LifecycleState::resumed}));
    EXPECT_TRUE(lifecycle.isResumed());
}
