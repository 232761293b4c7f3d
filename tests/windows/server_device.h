#pragma once

// A person's device on the test server inside a Windows test program, made
// as the app makes its state (the system clock, the transport that trusts
// VELMINA_EXTRA_CA, the real socket), with a vault in memory, a data folder
// of its own and the test sources as its camera, microphone and screen.

#include "../offline/drafts/drafts_fakes.h"
#include "server_calls.h"

#include "api/velmina_socket.h"
#include "config/endpoint_manager.h"
#include "config/preferences.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/session/session_state.h"
#include "storage/token_storage.h"
#include "support/test_support.h"
#include "utils/app_paths.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace velmina::testing {

struct ServerDevice {
    ServerDevice()
    {
        preferences.load();
        endpoints = std::make_unique<EndpointManager>(qEnvironmentVariable("VELMINA_API_ORIGIN"), transport, nullptr);
        AppStateDeps deps{.clock = clock,
                          .transport = transport,
                          .endpoints = *endpoints,
                          .socketFactory = makeSocketFactory(transport),
                          .vault = vault,
                          .tokens = tokens,
                          .paths = AppPaths::under(dataDir.path())};
        // No public STUN server and no devices: Wine has neither.
        deps.callIce = {.defaultIceServers = Json::array(), .loopbackOnly = true};
        deps.callCapture = {QStringLiteral("audiotestsrc wave=sine freq=440"), QStringLiteral("videotestsrc"), true,
                            QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("fakesink sync=true")};
        state = std::make_unique<AppState>(std::move(deps));
    }
    ~ServerDevice() { state.reset(); }

    // Signed in with a token of the server's, its socket connected and its
    // chats loaded; false (with a failure) when any of it did not happen.
    bool signIn(const QString &userId)
    {
        const Json token = control("POST", QStringLiteral("/__test/token"), Json{{"userId", userId.toStdString()}});
        if (!token.is_object()) {
            ADD_FAILURE() << "no token for " << userId.toStdString();
            return false;
        }
        runTask(state->session().activateAccount(User::make({.id = userId}),
                                                 QString::fromStdString(token["token"].get<std::string>()),
                                                 QString::fromStdString(token["refreshToken"].get<std::string>())));
        spawnDetached(state->session().ensureSocketConnected());
        if (!processEventsUntil([&] { return state->session().socketConnectedFlag(); }, 30000)) {
            ADD_FAILURE() << "the socket of " << userId.toStdString() << " did not connect";
            return false;
        }
        runTask(state->chats().refreshChats());
        return true;
    }

    SystemClock clock;
    QTemporaryDir dataDir;
    MemoryVault vault;
    Preferences preferences{dataDir.filePath(QStringLiteral("preferences.json"))};
    TokenStorageContext tokens{vault, &preferences, clock, QString()};
    HttpTransport transport{clock};
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<AppState> state;
};

} // namespace velmina::testing
