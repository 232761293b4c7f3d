#pragma once

// A state over the test server (or an unreachable origin for tests without
// a socket), signed in with server-made tokens, and a way into the fields
// the tests arrange.

#include "state/stories/stories_state.h"
#include "api/socket/socket_test_support.h"

#include "offline/drafts/drafts_fakes.h"

#include "config/endpoint_manager.h"
#include "config/performance_settings.h"
#include "config/preferences.h"
#include "platform/connectivity.h"
#include "api/http_transport.h"
#include "storage/token_storage.h"
#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/session/session_state.h"
#include "api/velmina_api.h"
#include "utils/async.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <functional>
#include <QtCore/QUrlQuery>
#include <gtest/gtest.h>

namespace velmina {

// Outcomes read as their kind and detail in a failed expectation.
inline void PrintTo(const SignInOutcome &outcome, std::ostream *out)
{
    static const char *const kinds[] = {"SignedIn", "SecurityCheck", "TwoFactor", "VerifyEmail", "Error"};
    *out << kinds[static_cast<int>(outcome.kind)] << "(\"" << outcome.detail.toStdString() << "\")";
}

class AppStateTestAccess {
public:
    // A feed as a load would leave it, without a server.
    static void setStoriesFeed(AppState &s, Json feed, bool loaded = true, bool loading = false)
    {
        StoriesState &stories = s.stories();
        stories.setFeed(std::move(feed));
        stories.m_feedLoaded = loaded;
        stories.m_feedLoading = loading;
        s.notifyListeners();
    }
    static void setChatsLoadedAt(AppState &s, std::int64_t micros) { s.m_chatsArea->m_lastLoadAt = micros; }
    static std::optional<std::int64_t> chatsLoadedAt(const AppState &s) { return s.chats().lastLoadAt(); }
    static void setTokens(AppState &s, QString access) { s.m_accessToken = std::move(access); }
    static void socketError(AppState &s, const VelminaSocket *socket, const Json &error) { s.m_sessionArea->onSocketError(socket, error); }
    static bool hasHealthTimer(const AppState &s) { return static_cast<bool>(s.m_sessionArea->m_healthTimer); }
    static bool online(const AppState &s) { return s.m_sessionArea->m_online; }
    static void setSocketConnectedFlag(AppState &s, bool on) { s.m_sessionArea->m_socketConnected = on; }
    static std::optional<QString> pendingCaller(const AppState &s)
    {
        const auto &pending = s.calls().pendingCallAccept();
        return pending ? std::optional(pending->from) : std::nullopt;
    }
    static std::optional<QString> pendingChat(const AppState &s)
    {
        const auto &pending = s.calls().pendingCallAccept();
        return pending ? std::optional(pending->chatId) : std::nullopt;
    }
    static QCoro::Task<> acceptPendingCall(AppState &s) { return s.m_sessionArea->acceptPendingCall(); }
    static void setOpenChat(AppState &s, std::optional<QString> chatId) { s.m_openChatId = std::move(chatId); }
    static bool repairRunning(const AppState &s) { return s.m_sessionArea->m_sessionRepairFuture.has_value(); }
    static bool chatSyncRetryPending(const AppState &s) { return s.chats().retryPending(); }
    // The signed-in start itself, so that a test can tell when it has ended.
    static QCoro::Task<> runSignedInSession(AppState &s, qint64 generation) { return s.m_sessionArea->runSignedInSession(generation); }
    static void forgetCurrentUser(AppState &s) { s.m_currentUser = nullptr; }
    static void restoreCurrentUser(AppState &s, UserPtr user) { s.m_currentUser = std::move(user); }
    static void socketEvent(AppState &s, const QString &event, const Json &payload) { s.m_sessionArea->onSocketEvent(event, payload); }
    static void setRestoreCompleted(AppState &s, bool completed) { s.m_sessionArea->m_restoreCompleted = completed; }
    static std::optional<std::int64_t> profileLoadedAt(const AppState &s) { return s.m_sessionArea->m_profileLoadedAt; }
    // A saved account entry with an unsigned token naming the user.
    static void saveAccount(AppState &s, const QString &userId, const QString &token)
    {
        s.m_sessionArea->putSavedAccount(userId, {User::make({.id = userId, .username = userId}), token, std::nullopt});
    }
    // The state as its alive token tells it once it has gone, while it still
    // exists: what an answer held past the state's end comes back to.
    static void setGone(AppState &s, bool gone) { *s.m_alive = !gone; }
    // The device keeps no account, without anything else noticing.
    static void forgetSavedAccounts(AppState &s) { s.m_sessionArea->m_savedAccounts.clear(); }
};

namespace testing {

// An origin where nothing answers.
inline const QString kNowhere = QStringLiteral("https://127.0.0.1:1");

// Network reports made by the test.
class FakeConnectivity final : public Connectivity {
public:
    QStringList kinds{QStringLiteral("wifi")};
    QStringList current() const override { return kinds; }
    void report(QStringList now)
    {
        kinds = now;
        Q_EMIT changed(kinds);
    }
};

// A three-part token whose payload names the user (and its expiry, in
// seconds since the epoch); unsigned, so only the client can read it.
inline QString tokenFor(const QString &userId, std::optional<qint64> exp = std::nullopt)
{
    Json payload{{"id", userId.toStdString()}};
    if (exp)
        payload["exp"] = *exp;
    const QByteArray bytes = QByteArray::fromStdString(payload.dump());
    return QStringLiteral("h.")
        + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".s");
}

// A user record as the server sends it.
inline QString userJson(const QString &id, const QString &name = QStringLiteral("Анна"))
{
    return QString::fromStdString(User::make({.id = id, .username = name})->toJson().dump());
}

// Awaits a task and raises the flag once it has ended (start it with
// spawnDetached).
inline QCoro::Task<> markDone(QCoro::Task<> task, bool &done)
{
    co_await std::move(task);
    done = true;
}

// Like markDone, for a task that a newer session may overtake: raises the
// flag once it has ended either way, and `overtaken` when it ended stale.
inline QCoro::Task<> markEnded(QCoro::Task<> task, bool &ended, bool &overtaken)
{
    try {
        co_await std::move(task);
    } catch (const StaleAnswer &) {
        overtaken = true;
    }
    ended = true;
}

struct Tokens {
    QString access;
    QString refresh;
};

class AppStateTest : public ::testing::Test {
protected:
    // Starts the task, runs `meanwhile`, waits for the task's end, and says
    // whether it ended as a stale answer (nothing applied after its wait)
    // rather than with a value or another failure.
    template <typename T>
    bool endsStale(QCoro::Task<T> task, const std::function<void()> &meanwhile)
    {
        bool ended = false;
        bool stale = false;
        spawnDetached([](QCoro::Task<T> running, bool &done, bool &late) -> QCoro::Task<> {
            try {
                co_await std::move(running);
            } catch (const StaleAnswer &) {
                late = true;
            } catch (...) {
            }
            done = true;
        }(std::move(task), ended, stale));
        meanwhile();
        EXPECT_TRUE(processEventsUntil([&] { return ended; }));
        return stale;
    }
    void make(const QString &origin)
    {
        state.reset();
        steps.clear();
        if (!preferences.isLoaded())
            preferences.load();
        endpoints = std::make_unique<EndpointManager>(origin, transport, nullptr);
        auto real = makeSocketFactory(clock, TestServer::instance().sslConfiguration(), [] { return 0.5; });
        AppStateDeps deps{.clock = clock,
                          .transport = transport,
                          .endpoints = *endpoints,
                          .socketFactory = [this, real](const QString &o, const Json &options) {
                              ++socketsMade;
                              return real(socketOrigin.value_or(o), options);
                          },
                          .vault = vault,
                          .tokens = tokens,
                          .paths = AppPaths::under(dataDir.path()),
                          .preferences = &preferences,
                          .connectivity = &connectivity,
                          .performance = &performance,
                          .callMedia = callMedia,
                          .callIce = callIce,
                          .callCapture = callCapture,
                          .groupCallRooms = groupCallRooms,
                          .broadcastMedia = broadcastMedia,
                          .notebookArchive = notebookArchive,
                          .randomBelow = randomBelow,
                          .trace = [this](const QString &step) { steps.push_back(step.toStdString()); }};
        state = std::make_unique<AppState>(std::move(deps));
        QObject::connect(state.get(), &AppState::changed, [this] { ++notifications; });
    }

    // A fresh server and a fresh device: a sign-in stores its session, which
    // the next state of the same test would otherwise restore.
    void makeOnServer()
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        transport.setSslConfiguration(TestServer::instance().sslConfiguration());
        // The old state goes before the server forgets what it was sent: a
        // request of its still on the way would otherwise land in the new
        // test's record (a feed load of the last sign-in counted as this
        // test's reload).
        state.reset();
        control.post(QStringLiteral("/__test/reset"));
        vault.values.clear();
        if (preferences.isLoaded())
            for (const QString &key : preferences.keys())
                preferences.remove(key);
        QDir(dataDir.path() + QStringLiteral("/records")).removeRecursively(); // the state wrote its own out
        make(TestServer::instance().origin());
    }

    Tokens tokensFor(const QString &userId, std::optional<int> expiresIn = std::nullopt)
    {
        Json body{{"userId", userId.toStdString()}};
        if (expiresIn)
            body["expiresIn"] = *expiresIn;
        const Json answer = control.post(QStringLiteral("/__test/token"), body);
        return {QString::fromStdString(answer["token"].get<std::string>()),
                QString::fromStdString(answer["refreshToken"].get<std::string>())};
    }

    void signIn(const QString &userId, const Tokens &tokens)
    {
        runTask(state->session().activateAccount(User::make({.id = userId}), tokens.access, tokens.refresh));
    }

    // Signs in and waits until the socket is connected and the creation run
    // has ended.
    void signInConnected(const QString &userId = kAnna)
    {
        signIn(userId, tokensFor(userId));
        spawnDetached(state->session().ensureSocketConnected());
        ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
        clock.advance(std::chrono::milliseconds(100));
    }

    // What the server was sent on a route, oldest first.
    std::vector<Json> bodiesOf(const QString &route) { return control.receivedBodies(route); }
    int requestsTo(const QString &route) { return static_cast<int>(bodiesOf(route).size()); }

    int eventsReceived(const char *event) { return static_cast<int>(control.receivedEvents(QString::fromLatin1(event)).size()); }

    // Waits until the server has taken everything the socket sent before.
    void barrier()
    {
        bool acked = false;
        state->socket()->emit(QStringLiteral("echo"), Json(1), [&](const Json &) { acked = true; });
        ASSERT_TRUE(processEventsUntil([&] { return acked; }));
    }

    FakeClock clock;
    TempDir dataDir;
    MemoryVault vault;
    Preferences preferences{dataDir.path() + QStringLiteral("/preferences.json")};
    TokenStorageContext tokens{vault, &preferences, clock, QString()};
    FakeConnectivity connectivity;
    PerformanceSettings performance;
    ServerControl control{TestServer::instance()};
    HttpTransport transport{clock, TestServer::instance().sslConfiguration()};
    std::unique_ptr<EndpointManager> endpoints;
    std::vector<std::string> steps;
    int socketsMade = 0;
    // Where sockets connect instead of the API origin (a peer that never answers).
    std::optional<QString> socketOrigin;
    int notifications = 0;
    // The call media the state is made with; null: its own.
    CallMedia *callMedia = nullptr;
    // No public STUN server and no devices: test sources on the loopback.
    CallIceSettings callIce{.defaultIceServers = Json::array(), .loopbackOnly = true};
    CaptureSources callCapture{QStringLiteral("audiotestsrc wave=sine"), QStringLiteral("videotestsrc"), true,
                               QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("fakesink sync=true")};
    // The rooms of group calls; none: the build's own.
    GroupCallRoomFactory groupCallRooms;
    // The media of broadcasts; none: the state's own over the test sources.
    std::function<std::unique_ptr<BroadcastMedia>()> broadcastMedia;
    // The platform side of the notebook's archive; null: the host's channel.
    NotebookArchiveHost *notebookArchive = nullptr;
    // The jitter of event-driven reloads; null: the state's own source.
    std::function<int(int)> randomBelow;
    std::unique_ptr<AppState> state; // dies first: its disposal still reports
};

} // namespace testing
} // namespace velmina
