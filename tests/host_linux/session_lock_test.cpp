// The app lock on Linux: the host answers the idle time the session gives
// and passes on the session's lock and the system's suspend, so the app's
// idle and session locks fire as on Windows. The session is a fake here; the
// app's side is the real gate over the host's channel.

#include "channel/queued_messenger.h"
#include "desktop_integration.h"
#include "host_window.h"
#include "offline/drafts/drafts_fakes.h"
#include "platform/app_lifecycle.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "services/security_service.h"
#include "session_watch.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/gate/app_lock_gate.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::processEventsUntil;

class FakeIdleTime final : public IdleTime {
public:
    FakeIdleTime(std::int64_t &seconds, int &asks) : m_seconds(seconds), m_asks(asks) {}
    std::int64_t seconds() override
    {
        ++m_asks;
        return m_seconds;
    }

private:
    std::int64_t &m_seconds;
    int &m_asks;
};

class SessionLockTest : public ::testing::Test {
protected:
    SessionLockTest()
    {
        DesktopEnvironment environment;
        environment.idle = std::make_unique<FakeIdleTime>(idleSeconds, idleAsks);
        auto events = std::make_unique<SessionEvents>();
        session = events.get();
        environment.session = std::move(events);
        desktop = std::make_unique<DesktopIntegration>(messenger.host(), window, std::move(environment));
        // The window's scopes the lock screen draws with.
        (new MediaSettings(&root))->setReducedMotion(true);
        new ThemeController(&root);
        root.resize(400, 720);
    }
    ~SessionLockTest() override { delete gate.data(); }

    // The gate over an app without a PIN, which then sets one: usable, and
    // locked from now on by what the session tells.
    void protectWithAPin()
    {
        gate = new AppLockGate({.security = security, .clock = clock, .lifecycle = lifecycle, .shell = &shell}, &root);
        root.show();
        ASSERT_TRUE(processEventsUntil([&] { return !gate->checking() && gate->cover() == AppLockGate::Cover::none; }));
        testing::runTask(security.setPin(QStringLiteral("2580")));
        ASSERT_EQ(gate->cover(), AppLockGate::Cover::none);
    }

    testing::FakeClock clock;
    testing::MemoryVault vault;
    std::unique_ptr<LocalAuthentication> auth = createSystemLocalAuthentication();
    SecurityService security{{.vault = vault,
                              .clock = clock,
                              .localAuth = *auth,
                              .executor = [](std::function<QByteArray()> work) -> QCoro::Task<QByteArray> { co_return work(); }}};
    ManualAppLifecycle lifecycle;
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    HostWindow window{clock, true};
    std::int64_t idleSeconds = 0;
    int idleAsks = 0;
    SessionEvents *session = nullptr;
    std::unique_ptr<DesktopIntegration> desktop;
    WindowsShell shell{messenger.app()};
    QWidget root;
    QPointer<AppLockGate> gate;
};

TEST_F(SessionLockTest, TheIdleLockFiresOnceTheSessionsIdleTimeReachesTheChosenTime)
{
    protectWithAPin();
    testing::runTask(security.setLockTimeoutMinutes(5));
    idleSeconds = 5 * 60 - 1;
    clock.advance(AppLockGate::kIdleTick);
    ASSERT_TRUE(processEventsUntil([&] { return idleAsks == 1; })) << "the host was not asked for the idle time";
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(gate->cover(), AppLockGate::Cover::none) << "locked before the chosen time";
    idleSeconds = 5 * 60;
    clock.advance(AppLockGate::kIdleTick);
    EXPECT_TRUE(processEventsUntil([&] { return gate->cover() == AppLockGate::Cover::lock; }))
        << "the idle time of the session never reached the app";
}

TEST_F(SessionLockTest, TheSessionsLockLocksAtOnce)
{
    protectWithAPin();
    Q_EMIT session->locked();
    EXPECT_TRUE(processEventsUntil([&] { return gate->cover() == AppLockGate::Cover::lock; }));
}

TEST_F(SessionLockTest, TheSystemsSuspendLocksAtOnce)
{
    protectWithAPin();
    Q_EMIT session->suspending();
    EXPECT_TRUE(processEventsUntil([&] { return gate->cover() == AppLockGate::Cover::lock; }));
}

} // namespace
} // namespace velmina
