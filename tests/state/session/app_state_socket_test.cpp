// The socket lifecycle against the real test server: one socket at a time,
// the earliest reconnect deadline, the delayed "down" status, errors and
// forced logouts from the current socket only, the health tick and an
// account switch while the old socket closes.

#include "app_state_test_support.h"

#include <QtNetwork/QTcpServer>

#include "offline/chat_drafts.h"
#include "state/chat_states/chat_states.h"
#include "state/session/session_state.h"

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

class AppStateSocket : public AppStateTest {
protected:
    void SetUp() override { makeOnServer(); }
};

TEST_F(AppStateSocket, TwoEnsureCallsMakeOneSocket)
{
    signIn(kAnna, tokensFor(kAnna));
    // No events run between these two calls, so the second finds the first one's creation still
    // under way. The third call below comes after the creation has ended and finds a connected
    // socket; neither may make another.
    spawnDetached(state->session().ensureSocketConnected());
    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
    clock.advance(100ms);
    spawnDetached(state->session().ensureSocketConnected());
    EXPECT_EQ(socketsMade, 1);
    EXPECT_TRUE(state->socket()->isConnected());
}

TEST_F(AppStateSocket, TheSameAccountActivatedAgainKeepsHearingItsSocket)
{
    signInConnected();
    const VelminaSocket *socket = state->socket();
    const Tokens same{*state->sessionToken(), state->refreshToken().value_or(QString())};
    signIn(kAnna, same); // a new generation for the same account and token
    EXPECT_EQ(state->socket(), socket) << "the same session keeps its socket";
    // The answer counts the sockets reached. A 1 shows that the server still delivers to this
    // account, so an event that goes missing after it was dropped on the client's side.
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("chat_personal_state"),
                             Json::array({Json{{"chatId", "c-kept"}, {"isArchived", true}}})),
              1);
    EXPECT_TRUE(processEventsUntil([&] { return state->chatStates().isArchived(QStringLiteral("c-kept")); }))
        << "the socket's guard still drops the account's events";
}

TEST_F(AppStateSocket, DisposalClosesTheSocket)
{
    signInConnected();
    steps.clear();
    state->dispose();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "socket disconnect"), steps.end());
    EXPECT_EQ(state->socket(), nullptr);
    clock.advance(100ms);
    // Emitting doubles as a probe: it is repeated until the server finds no socket of Anna's left.
    // The 100 ms before it let the closing finish on the fake clock.
    ASSERT_TRUE(processEventsUntil([&] { return control.emitTo(kAnna, QStringLiteral("echo"), Json::array()) == 0; }));
}

TEST_F(AppStateSocket, TheEarliestReconnectDeadlineWins)
{
    // Both orders matter: a later call must be able to bring the deadline forward and must not
    // push it back.
    const struct {
        Duration first, second;
    } cases[] = {{15s, 500ms}, {500ms, 15s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.count());
        makeOnServer();
        socketsMade = 0;
        signIn(kAnna, tokensFor(kAnna));
        state->session().scheduleSocketReconnect(c.first);
        state->session().scheduleSocketReconnect(c.second);
        clock.advance(499ms);
        EXPECT_EQ(socketsMade, 0);
        // 499 ms plus this one reach the 500 ms deadline in both rows.
        clock.advance(1ms);
        EXPECT_EQ(socketsMade, 1);
        ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
        // Now 15.5 s after the scheduling, which is past the 15 s deadline that lost.
        clock.advance(15s);
        EXPECT_EQ(socketsMade, 1) << "the later deadline never fires";
    }
}

TEST_F(AppStateSocket, TheDownFlagWaitsTwoSeconds)
{
    signInConnected();
    control.post(QStringLiteral("/__test/socket/kick"), {{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !state->socket()->isConnected(); }));
    const int before = notifications;
    clock.advance(1900ms);
    EXPECT_TRUE(state->session().socketConnectedFlag());
    // 1900 ms and 100 ms make the full two seconds, so the flag holds just before the limit and
    // falls on it.
    clock.advance(100ms);
    EXPECT_FALSE(state->session().socketConnectedFlag());
    EXPECT_GT(notifications, before);
}

TEST_F(AppStateSocket, ADisconnectThatHealsWithinASecondNeverShowsAsDown)
{
    signInConnected();
    control.post(QStringLiteral("/__test/socket/drop"), {{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !state->socket()->isConnected(); }));
    clock.advance(1s); // the client's own reconnect is due after 750 ms
    ASSERT_TRUE(processEventsUntil([&] { return state->socket()->isConnected(); }));
    // Goes well past the two seconds, so a down report that the reconnect had not cancelled would
    // show in the flag by now.
    clock.advance(5s);
    EXPECT_TRUE(state->session().socketConnectedFlag());
    EXPECT_EQ(socketsMade, 1);
}

TEST_F(AppStateSocket, TokenExpiredFromTheCurrentSocketRefreshesAndReconnects)
{
    // A lifetime of minus ten seconds gives a token that has expired before it is used; the
    // sign-in itself still accepts it, and the socket is what finds out.
    const Tokens expired = tokensFor(kAnna, -10);
    signIn(kAnna, expired);
    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/auth/refresh")) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return state->sessionToken() != expired.access; }));
    // The old socket closes within 100 ms; then a socket opens with the new token.
    ASSERT_TRUE(processEventsUntil([&] {
        if (socketsMade < 2)
            clock.advance(100ms);
        return socketsMade == 2;
    }));
    ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
    EXPECT_EQ(state->socket()->token(), *state->sessionToken());
    EXPECT_EQ(socketsMade, 2);
}

TEST_F(AppStateSocket, TokenExpiredFromASocketOfAnOldTokenOnlySchedulesAReconnect)
{
    signIn(kAnna, tokensFor(kAnna));
    // Tokens made within one second are equal unless their lifetimes differ.
    VelminaSocket old(clock, *endpoints, {}, tokensFor(kAnna, 600).access, kAnna, [] { return true; }, {});
    // The code stands inside a longer message, so it has to be found as part of the text.
    AppStateTestAccess::socketError(*state, &old, Json{{"message", "jwt token_expired, retry"}});
    ASSERT_TRUE(state->session().socketReconnectDueMicros());
    EXPECT_EQ(*state->session().socketReconnectDueMicros(), (clock.monotonic() + 2s).count());
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/auth/refresh")), 0);
    EXPECT_EQ(state->currentUserId(), kAnna);
}

TEST_F(AppStateSocket, ARevokedSessionReportedForTheCurrentTokenSignsOutOnce)
{
    signIn(kAnna, tokensFor(kAnna));
    // This socket is not the state's own, but it carries the session's token, and that is enough
    // for its report to count.
    VelminaSocket same(clock, *endpoints, {}, *state->sessionToken(), kAnna, [] { return true; }, {});
    AppStateTestAccess::socketError(*state, &same, Json{{"message", "session_version_mismatch"}});
    // A second code, in capitals, follows the first report without any events processed in
    // between, and must not lead to another sign-out. The notice list is compared whole, so a
    // second notice would fail the test.
    AppStateTestAccess::socketError(*state, &same, Json{{"message", "SESSION_REVOKED"}});
    ASSERT_TRUE(processEventsUntil([&] { return !state->sessionToken(); }));
    EXPECT_EQ(state->notices(), QStringList{QStringLiteral("Этот сеанс был отозван. Войдите снова.")});
}

TEST_F(AppStateSocket, ASignInRevokedElsewhereIsRefusedAtTheHandshakeAndSignsOutOnce)
{
    // Through the socket's own guard: the refusal comes from the server.
    const Json issued = control.post(QStringLiteral("/__test/token"), {{"userId", kAnna.toStdString()}, {"session", true}});
    signIn(kAnna, {QString::fromStdString(issued["token"].get<std::string>()),
                   QString::fromStdString(issued["refreshToken"].get<std::string>())});
    spawnDetached(state->session().ensureSocketConnected());
    ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));

    // The connection was made while the session was valid. After the drop the client has to shake
    // hands again, and there the server refuses the token of the revoked session.
    control.post(QStringLiteral("/__test/session/revoke"), {{"sessionId", issued["sessionId"]}});
    control.post(QStringLiteral("/__test/socket/drop"), {{"userId", kAnna.toStdString()}});
    // The refusal may end the session before the drop is seen.
    ASSERT_TRUE(processEventsUntil([&] { return !state->socket() || !state->socket()->isConnected(); }));
    clock.advance(1s); // the client's own reconnect is due after 750 ms
    ASSERT_TRUE(processEventsUntil([&] { return !state->sessionToken(); }));
    EXPECT_EQ(state->currentUser(), nullptr);
    EXPECT_EQ(state->notices(), QStringList{QStringLiteral("Этот сеанс был отозван. Войдите снова.")});
}

TEST_F(AppStateSocket, ForceLogoutFromTheCurrentSocketSignsOut)
{
    signInConnected();
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("force_logout"), Json::array()), 1);
    ASSERT_TRUE(processEventsUntil([&] { return !state->sessionToken(); }));
    EXPECT_EQ(state->currentUser(), nullptr);
    EXPECT_EQ(state->notices().back(), QStringLiteral("Session ended. Please sign in again."));
}

TEST_F(AppStateSocket, ForceLogoutFromAnOldSocketIsIgnored)
{
    signInConnected();
    const VelminaSocket *old = state->socket();
    // A refresh replaced the token: the socket of the old token is taken out
    // and closes (100 ms on the clock, not advanced here), while its late
    // report must not end the session.
    const Tokens refreshed = tokensFor(kAnna, 600); // differs from the first by its lifetime
    runTask(state->session().handleTokensRefreshed(refreshed.access, refreshed.refresh));
    ASSERT_EQ(state->socket(), nullptr) << "the old token's socket is no longer the current one";
    // The report is judged by the socket it comes from: a forced logout from the current one signs
    // out, as the test above shows.
    runTask(state->session().onForceLogout(old));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_EQ(state->sessionToken(), refreshed.access);
    EXPECT_TRUE(state->notices().isEmpty());
    // The replacement connects with the new token.
    ASSERT_TRUE(processEventsUntil([&] {
        if (socketsMade < 2)
            clock.advance(100ms);
        return state->socket() && state->socket()->isConnected();
    }));
    EXPECT_EQ(state->socket()->token(), refreshed.access);
}

TEST_F(AppStateSocket, TheHealthTickReloadsChatsOnlyWhenTheLastLoadIsOlderThan120Seconds)
{
    const struct {
        Duration sinceLoad;
        int loads;
    } cases[] = {{119s, 0}, {121s, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sinceLoad.count());
        makeOnServer();
        signInConnected();
        // The connection itself loads the chat list once; the tick's choice
        // is what comes after it.
        ASSERT_TRUE(processEventsUntil([&] { return AppStateTestAccess::chatsLoadedAt(*state).has_value(); }));
        const int before = requestsTo(QStringLiteral("GET /api/chats"));
        // The health timer started with the connection; its first tick is 30 s on.
        const std::int64_t tick = clock.nowMicros() + Duration(30s).count();
        // The load time is set relative to the coming tick, not to now: a load 89 s old at this
        // moment is about 119 s old when the tick comes and is left alone, while one of 91 s has
        // reached about 121 s and is repeated.
        AppStateTestAccess::setChatsLoadedAt(*state, tick - c.sinceLoad.count());
        clock.advance(30s);
        barrier(); // the tick's request, if any, is sent before the barrier's answer is read
        // With no load expected this returns at once, since the count already equals before; the
        // barrier is what gives an unwanted request time to show. With one expected it waits for
        // it, and the exact count is checked after.
        processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats")) >= before + c.loads; }, 3000);
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats")), before + c.loads);
    }
}

TEST_F(AppStateSocket, AnAccountSwitchWhileTheOldSocketClosesEndsTheCreation)
{
    signInConnected(kAnna);
    control.post(QStringLiteral("/__test/socket/kick"), {{"userId", kAnna.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !state->socket()->isConnected(); }));
    spawnDetached(state->session().ensureSocketConnected()); // waits for Anna's socket to close
    // The switch comes while the creation is still waiting, so when the closing ends 100 ms later
    // it finds that its account is no longer active.
    signIn(kBoris, tokensFor(kBoris));
    clock.advance(100ms);
    // Gives a reconnect left over from that creation the time to fire.
    clock.advance(15s);
    EXPECT_EQ(socketsMade, 1) << "no socket was made for the creation of the old account";
    EXPECT_EQ(state->socket(), nullptr);
}

} // namespace

namespace {

TEST_F(AppStateSocket, AnEndedSocketSessionWaitsFourSecondsForTheNewTokensSocket)
{
    QTcpServer silent; // takes the connection and never answers the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    socketOrigin = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
    // The lifetime of its own keeps this token different from the refreshed one even when both are
    // made within the same second; the wait below relies on that difference.
    const Tokens first = tokensFor(kAnna, 600);
    signIn(kAnna, first);
    bool done = false;
    spawnDetached(markDone(state->session().onSessionEnded(nullptr), done));
    // Here the refresh is done and the new socket has been made, with no fake time spent, so the
    // four seconds can be measured from this point: 3900 ms is too early and 100 ms more ends the
    // wait.
    ASSERT_TRUE(processEventsUntil([&] { return state->sessionToken() != first.access && socketsMade == 1; }));
    clock.advance(3900ms);
    EXPECT_FALSE(done);
    clock.advance(100ms);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(state->currentUserId(), kAnna);
}

TEST_F(AppStateSocket, DisposalWritesTheWaitingDraftsAndClosesTheSocket)
{
    signInConnected();
    state->chatDrafts().setDraft(kAnna, QStringLiteral("c1"), QStringLiteral("не потерять"));
    const int writesBefore = vault.writes;
    state->dispose();
    EXPECT_EQ(state->socket(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return control.emitTo(kAnna, QStringLiteral("echo"), Json::array()) == 0; }))
        << "the server no longer holds the socket";
    ASSERT_TRUE(processEventsUntil([&] { return vault.writes > writesBefore; }));
    // A second state over the same vault, tokens, data directory and preferences stands for the
    // next run of the app. The write count tells that something was written, and reading the draft
    // back through this state tells that it was the draft.
    AppState reread(AppStateDeps{.clock = clock,
                                 .transport = transport,
                                 .endpoints = *endpoints,
                                 .socketFactory = {},
                                 .vault = vault,
                                 .tokens = tokens,
                                 .paths = AppPaths::under(dataDir.path()),
                                 .preferences = &preferences});
    runTask(reread.chatDrafts().load(kAnna));
    EXPECT_EQ(reread.chatDrafts().draft(kAnna, QStringLiteral("c1")), QStringLiteral("не потерять"));
}

} // namespace
