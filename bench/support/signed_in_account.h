#pragma once

// A signed-in state for the benches: an AppState over an origin nobody
// answers, so nothing measured goes out on the network.

#include "api/http_transport.h"
#include "config/endpoint_manager.h"
#include "config/preferences.h"
#include "offline/drafts/drafts_fakes.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/session/session_state.h"
#include "storage/token_storage.h"
#include "support/fake_clock.h"
#include "utils/async.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace velmina {

class ChatsStateTestAccess {
public:
    static void applyLoaded(ChatsState &chats, const Json &list) { chats.applyLoadedChats(list); }
    // The two halves of a loaded answer's merge: the read, which the app runs
    // on a worker while the window stays free, and the merge on the UI thread.
    // The app hands the worker a copy of the list and of what the merge
    // reads (`snapshot`, taken on the UI thread), and the worker merges the
    // chats it reads with it.
    using ListRead = ChatsState::ListRead;
    using ListSnapshot = std::shared_ptr<const ChatsState::ListSnapshot>;
    static ListSnapshot snapshot(const ChatsState &chats) { return chats.listSnapshot(); }
    static ListRead read(const ChatsState &chats, const Json &list, ListSnapshot snapshot = nullptr)
    {
        return ChatsState::readChatList(list, chats.m_loadedChats, chats.m_lastAnswer,
                                        chats.state().currentUserId(), chats.clock(), std::move(snapshot));
    }
    static void merge(ChatsState &chats, const Json &list, ListRead read)
    {
        chats.applyLoadedChats(list, std::nullopt, std::move(read));
    }
    static void setChats(ChatsState &chats, std::vector<ChatPtr> list) { chats.m_chats = std::move(list); }
};

namespace bench {

inline const QString kMe = QStringLiteral("6650a1f0c0ffee0000000001");

// A wire time some seconds after a fixed moment, so that runs compare.
inline std::string isoAt(qint64 seconds)
{
    return formatIsoDateTime(DateTimeUs::fromMicros(1'767'000'000'000'000 + seconds * 1'000'000)).toStdString();
}

// An unsigned token naming the user; the state only reads its claims.
inline QString tokenFor(const QString &userId)
{
    const QByteArray payload = QByteArray::fromStdString(Json{{"id", userId.toStdString()}}.dump());
    return QStringLiteral("h.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".s");
}

// Runs a task to its end on this thread's event loop.
inline void spin(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    spawnDetached([](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await std::move(task);
        *done = true;
    }(std::move(task), done));
    while (!*done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A POST of JSON to a route of the origin (the test server's control
// routes) over the transport: its answer's body, an empty map when none came.
inline Json postJson(HttpTransport &transport, const QString &origin, const QString &route, const Json &body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(origin + route);
    setHeader(request.headers, "content-type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    Json answer = Json::object();
    spin([](HttpTransport &transport, HttpRequest request, Json &into) -> QCoro::Task<> {
        HttpResult result = co_await transport.send(std::move(request));
        if (result.isResponse())
            into = std::move(result.response().body);
    }(transport, std::move(request), answer));
    return answer;
}

// What a state stands on: a clock, a data folder that outlives the states
// made over it, a vault, preferences, and a transport that reaches nowhere
// (or the origin given, trusted by the configuration given).
struct AccountGround {
    testing::FakeClock clock;
    QTemporaryDir dir;
    testing::MemoryVault vault;
    Preferences preferences{dir.path() + QStringLiteral("/preferences.json")};
    TokenStorageContext tokens{vault, &preferences, clock, QString()};
    HttpTransport transport;
    EndpointManager endpoints;

    explicit AccountGround(const QString &origin = QStringLiteral("https://127.0.0.1:9"),
                           const QSslConfiguration &ssl = sslConfigurationFromEnvironment())
        : transport(clock, ssl)
        , endpoints(origin, transport, nullptr)
    {
        preferences.load();
    }

    std::unique_ptr<AppState> newState()
    {
        return std::make_unique<AppState>(AppStateDeps{.clock = clock,
                                                       .transport = transport,
                                                       .endpoints = endpoints,
                                                       .socketFactory = {},
                                                       .vault = vault,
                                                       .tokens = tokens,
                                                       .paths = AppPaths::under(dir.path()),
                                                       .preferences = &preferences});
    }
};

struct SignedInAccount : AccountGround {
    std::unique_ptr<AppState> state;

    SignedInAccount()
        : state(newState())
    {
        spin(state->session().activateAccount(User::make({.id = kMe}), tokenFor(kMe), QStringLiteral("r")));
    }
};

} // namespace bench
} // namespace velmina
