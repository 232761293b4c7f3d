#pragma once

// Boris's own device on the run's server, with generated sound and picture,
// signed in and connected: the other end of the roads' calls.

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/session/second_device.h"
#include "state/session/session_state.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <QtNetwork/QSslCertificate>
#include <gtest/gtest.h>

namespace velmina::testing {

struct RoadBorisDevice {
    static constexpr const char *kId = "6650a1f0c0ffee0000000002";

    RoadBorisDevice()
        : device(clock, qEnvironmentVariable("VELMINA_API_ORIGIN"), tls(), [](AppStateDeps &deps) {
            deps.callIce = {.defaultIceServers = Json::array(), .loopbackOnly = true};
            deps.callCapture = {QStringLiteral("audiotestsrc wave=square freq=650"), QStringLiteral("videotestsrc"), true,
                                QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("fakesink sync=true")};
        })
    {
    }
    static QSslConfiguration tls()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(config.caCertificates() +
                                 QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
        return config;
    }
    AppState &state() { return *device.state; }
    // Signed in with a token of the server's, its socket connected and its
    // chats loaded; false (with a failure) when any of it did not happen.
    bool signIn()
    {
        const std::optional<Json> token = postToTestServer(QStringLiteral("/__test/token"), Json{{"userId", kId}});
        if (!token) {
            ADD_FAILURE() << "no token for Boris";
            return false;
        }
        runTask(state().session().activateAccount(User::make({.id = QString::fromLatin1(kId)}),
                                                  QString::fromStdString((*token)["token"].get<std::string>()),
                                                  QString::fromStdString((*token)["refreshToken"].get<std::string>())));
        spawnDetached(state().session().ensureSocketConnected());
        if (!processEventsUntil([&] { return state().session().socketConnectedFlag(); }, 10000)) {
            ADD_FAILURE() << "Boris's device did not connect";
            return false;
        }
        clock.advance(std::chrono::milliseconds(100));
        runTask(state().chats().refreshChats());
        return true;
    }

    FakeClock clock;
    SecondDevice device;
};

} // namespace velmina::testing
