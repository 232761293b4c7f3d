#pragma once

// Another person's device on the same server and clock: a data folder,
// vault, preferences and transport of its own. `adjust` sets what this
// device differs in (its call media, say) before its state is made.

#include "state/session/app_state_test_support.h"

#include <functional>

namespace velmina::testing {

struct SecondDevice {
    explicit SecondDevice(FakeClock &clock, const std::function<void(AppStateDeps &)> &adjust = {})
        : SecondDevice(clock, TestServer::instance().origin(), TestServer::instance().sslConfiguration(), adjust)
    {
    }
    // On a server of its own (a whole-app run's, say) that the TLS settings trust.
    SecondDevice(FakeClock &clock, const QString &origin, const QSslConfiguration &tls,
                 const std::function<void(AppStateDeps &)> &adjust = {})
        : tokens{vault, &preferences, clock, QString()}, transport{clock, tls}
    {
        preferences.load();
        endpoints = std::make_unique<EndpointManager>(origin, transport, nullptr);
        AppStateDeps deps{.clock = clock,
                          .transport = transport,
                          .endpoints = *endpoints,
                          .socketFactory = makeSocketFactory(clock, tls, [] { return 0.5; }),
                          .vault = vault,
                          .tokens = tokens,
                          .paths = AppPaths::under(dataDir.path()),
                          .preferences = &preferences,
                          .connectivity = &connectivity,
                          .performance = &performance};
        // As the first device: no public STUN server and no devices.
        deps.callIce = {.defaultIceServers = Json::array(), .loopbackOnly = true};
        deps.callCapture = {QStringLiteral("audiotestsrc wave=sine freq=650"), QStringLiteral("videotestsrc"), true,
                            QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("fakesink sync=true")};
        if (adjust)
            adjust(deps);
        state = std::make_unique<AppState>(std::move(deps));
    }
    ~SecondDevice() { state.reset(); }

    TempDir dataDir;
    MemoryVault vault;
    Preferences preferences{dataDir.path() + QStringLiteral("/preferences.json")};
    TokenStorageContext tokens;
    FakeConnectivity connectivity;
    PerformanceSettings performance;
    HttpTransport transport;
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<AppState> state;
};

} // namespace velmina::testing
