// The session repair against the real test server: the stages the panel
// shows, the failure state and when it is shown, the 30-second spacing of
// background repairs, one repair at a time, the open chat's room, the hide
// action and an account switch while a repair waits.

#include "app_state_test_support.h"
#include "state/session/session_state.h"

#include <QtCore/QDateTime>
#include <QtNetwork/QTcpServer>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// The stage texts are compared as whole strings, so new wording in the session code has to be
// repeated here. kRealtimeStage does more than feed the comparisons: finish() uses it to decide
// when the clock may move, so a mismatch there would also leave a repair waiting for a tick that
// never comes.
const QString kAccountStage = QStringLiteral("Проверяем подключение и аккаунт");
const QString kChatsStage = QStringLiteral("Восстанавливаем профиль и чаты");
const QString kRealtimeStage = QStringLiteral("Подключаем обновления в реальном времени");
const QString kFailure =
    QStringLiteral("Не удалось завершить синхронизацию. Проверьте подключение и повторите попытку.");
const QString kChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// One state of the panel as the user would meet it. The defaulted comparison lets fresh() drop
// repeats and lets a test compare a whole sequence of states at once.
struct Seen {
    QString stage;
    bool visible;
    bool operator==(const Seen &) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints the stage and its visibility
// instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Seen &seen)
{
    return out << seen.stage.toStdString() << (seen.visible ? " (shown)" : " (hidden)");
}

class AppStateRepair : public AppStateTest {
protected:
    void SetUp() override { fresh(); }

    // Tests that loop over cases call this again in each pass, so a case inherits neither the
    // state object nor the recorded stages of the one before it.
    void fresh()
    {
        makeOnServer();
        seen.clear();
        // The server's tokens carry real expiry times.
        clock.setWallMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
        // The state's own pointer: its disposal still reports, after the
        // fixture's pointer to it has been cleared.
        AppState *reporting = state.get();
        // Changes with an empty stage are skipped, and a state equal to the last one recorded is
        // merged into it. Three notifications during the chats stage therefore give one entry,
        // while the same stage turning from shown to hidden gives a second. The tests rely on this
        // to compare exact sequences without knowing how often the state notifies.
        QObject::connect(reporting, &AppState::changed, [this, reporting] {
            const Seen now{reporting->session().sessionRepairStage(), reporting->session().sessionRepairVisible()};
            if (!now.stage.isEmpty() && (seen.empty() || seen.back() != now))
                seen.push_back(now);
        });
    }

    // Signed in with the socket up and its first chat list load done; the
    // clock then moves on, so a load during the repair is a later one.
    void signInSettled()
    {
        // Being connected is not enough: the first chat list load may still be under way, and a
        // test that counts loads or plants a fault for the list would then catch that load instead
        // of the repair's.
        signInConnected();
        ASSERT_TRUE(processEventsUntil([&] { return AppStateTestAccess::chatsLoadedAt(*state).has_value(); }));
        clock.advance(1s);
    }

    // The fields are taken by value because the route is added to them here. They must form a JSON
    // object or be empty for that assignment to work.
    void fault(const char *route, Json extra)
    {
        extra["route"] = route;
        control.post(QStringLiteral("/__test/fault"), extra);
    }

    // Waits for the repair to end. A socket made by the realtime stage ends
    // its creation on the next tick of the clock after it has connected.
    void finish(const bool &done)
    {
        // The predicate also drives the clock. It moves time only in the realtime stage and only
        // once the socket reports connected; moving it sooner would use up the three seconds that
        // stage waits for a socket.
        ASSERT_TRUE(processEventsUntil([&] {
            if (!done && state->session().sessionRepairStage() == kRealtimeStage && state->socket()
                && state->socket()->isConnected())
                clock.advance(100ms);
            return done;
        }));
    }

    // The repair needs the event loop to get its answers, so it is started detached and finish()
    // runs the loop until markDone sets the flag. Without an argument it is the repair the user
    // asks for, with the panel shown.
    void repair(bool background = false)
    {
        bool done = false;
        spawnDetached(markDone(state->session().startSessionRepair(background), done));
        finish(done);
    }

    // The background call hands back nothing to wait on, so the end is read from the running flag.
    // If the spacing rule stops the repair from starting, the flag is already down and this
    // returns at once.
    void repairInBackground()
    {
        state->session().repairSessionInBackground();
        ASSERT_TRUE(processEventsUntil([&] { return !AppStateTestAccess::repairRunning(*state); }));
    }

    std::vector<Seen> seen;
};

// Both ways into a successful repair must look the same in the panel, although one has to refresh
// the token and make a socket first and the other has both already.
TEST_F(AppStateRepair, ASuccessfulRepairStepsThroughTheThreeStagesAndEndsHidden)
{
    const struct {
        const char *name;
        std::optional<int> expiresIn; // 30 s: within the minute that counts as expired
        int refreshes;
    } cases[] = {{"token still good, socket up", std::nullopt, 0}, {"token about to expire, no socket", 30, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.expiresIn) {
            signIn(kAnna, tokensFor(kAnna, c.expiresIn));
        } else {
            signInSettled();
        }
        // Signing in with the socket up has already loaded the chat list, so the repair's own load
        // is counted from here. The profile and refresh requests are compared as totals, because
        // signing in makes none of them.
        const int chatLoads = requestsTo(QStringLiteral("GET /api/chats"));
        repair();
        // The last entry keeps the realtime text and only turns hidden: visibility is dropped
        // while the stage is still set. Had the text been cleared in the same change, the recorder
        // would have skipped it.
        EXPECT_EQ(seen, (std::vector<Seen>{{kAccountStage, true}, {kChatsStage, true}, {kRealtimeStage, true},
                                           {kRealtimeStage, false}}));
        EXPECT_FALSE(state->session().sessionRepairVisible());
        EXPECT_FALSE(state->session().sessionRepairFailed());
        EXPECT_FALSE(state->session().sessionRepairDismissed());
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/auth/refresh")), c.refreshes);
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 1);
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/chats")), chatLoads + 1);
        EXPECT_TRUE(state->session().socketConnectedFlag());
        // After a refresh the session holds a new token. This fails if the socket was made with
        // the one that was about to expire.
        EXPECT_EQ(state->socket()->token(), *state->sessionToken());
    }
}

// A failure that may pass, such as 503 on the refresh, must not cost the user the session: the
// user and token stay, the failure text stays visible and a later chat sync is left pending.
TEST_F(AppStateRepair, AFailedStageLeavesTheFailureShownAndTheUserSignedIn)
{
    const struct {
        const char *name;
        std::optional<int> expiresIn;
        const char *route;
        Json fault;
        // The stages expected before the failure text. The profile and the chat list belong to the
        // same stage, so losing either one ends the repair after the same two entries.
        std::vector<QString> stages;
    } cases[] = {
        {"refresh unavailable", -10, "POST /api/auth/refresh", {{"status", 503}}, {kAccountStage}},
        {"chat list not loaded", std::nullopt, "GET /api/chats", {{"status", 404}}, {kAccountStage, kChatsStage}},
        {"user not loaded", std::nullopt, "GET /api/auth/me", {{"status", 404}}, {kAccountStage, kChatsStage}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.expiresIn) {
            signIn(kAnna, tokensFor(kAnna, c.expiresIn)); // no socket: the server would refuse the token
        } else {
            signInSettled();
        }
        // Taken before the repair so that a failed refresh can be shown to have left the stored
        // token untouched, even though that token has expired.
        const std::optional<QString> token = state->sessionToken();
        fault(c.route, c.fault);
        repair();
        std::vector<Seen> expected;
        for (const QString &stage : c.stages)
            expected.push_back({stage, true});
        expected.push_back({kFailure, true});
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(state->session().sessionRepairFailed());
        EXPECT_TRUE(state->session().sessionRepairVisible());
        EXPECT_EQ(state->session().sessionRepairStage(), kFailure);
        EXPECT_EQ(state->currentUserId(), kAnna);
        EXPECT_EQ(state->sessionToken(), token);
        EXPECT_TRUE(AppStateTestAccess::chatSyncRetryPending(*state));
        // The remaining checks concern only the refresh case. The other two have a live socket, so
        // no reconnect is expected, and their repair does get as far as asking for the profile.
        if (!c.expiresIn)
            continue;
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 0) << "the failed stage ends the repair";
        ASSERT_TRUE(state->session().socketReconnectDueMicros());
        // The due time can be compared exactly because the clock has not moved since the failure:
        // finish() advances it only in the realtime stage, which this case never reaches.
        EXPECT_EQ(*state->session().socketReconnectDueMicros(), (clock.monotonic() + SessionState::kDefaultReconnectDelay).count());
    }
}

// The counterpart of the 503 case: a 401 with one of these codes means the refresh token will not
// work again, so the session ends and each code brings its own notice.
TEST_F(AppStateRepair, ARefreshRefusedForGoodSignsOutWithTheRefusalsNotice)
{
    const struct {
        const char *code;
        QString notice;
    } cases[] = {
        {"REFRESH_INVALID", QStringLiteral("Сеанс завершён. Войдите снова.")},
        {"SESSION_REVOKED", QStringLiteral("Этот сеанс был отозван. Войдите снова.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        fresh();
        signIn(kAnna, tokensFor(kAnna, -10));
        fault("POST /api/auth/refresh", {{"status", 401}, {"body", {{"success", false}, {"code", c.code}}}});
        bool done = false;
        bool overtaken = false; // the sign-out ends the session the repair began in
        spawnDetached(markEnded(state->session().startSessionRepair(), done, overtaken));
        // The end of the repair and the removal of the token can come in either order, so the wait
        // needs both. The clock keeps moving until then because the sign-out waits on it.
        ASSERT_TRUE(processEventsUntil([&] {
            if (!done || state->sessionToken())
                clock.advance(100ms); // the socket closes on the clock
            return done && !state->sessionToken();
        }));
        EXPECT_EQ(state->currentUser(), nullptr);
        EXPECT_EQ(state->notices(), QStringList{c.notice});
        EXPECT_FALSE(state->session().sessionRepairFailed()) << "no retry is offered for a session that has ended";
        EXPECT_FALSE(state->session().sessionRepairVisible());
        EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 0);
    }
}

TEST_F(AppStateRepair, ABackgroundFailureShowsThePanelUnlessTheUserHidAnEarlierOne)
{
    for (const bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore ? "an earlier failure hidden" : "nothing hidden");
        fresh();
        signIn(kAnna, tokensFor(kAnna, -10));
        // With times at -1 the fault outlasts one request. The hidden case needs that, since both
        // its first repair and the background one must fail at the refresh.
        fault("POST /api/auth/refresh", {{"status", 503}, {"times", -1}});
        if (hiddenBefore) {
            repair();
            ASSERT_TRUE(state->session().sessionRepairVisible());
            state->session().dismissSessionRepair();
            ASSERT_FALSE(state->session().sessionRepairVisible());
            ASSERT_TRUE(state->session().sessionRepairDismissed());
        }
        seen.clear();
        // No time passes between the user's repair and this one, yet it has to start. A repair the
        // user asked for therefore does not count towards the 30-second spacing of background
        // repairs.
        repairInBackground();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), (Seen{kAccountStage, false})) << "a background repair runs hidden";
        EXPECT_TRUE(state->session().sessionRepairFailed());
        EXPECT_EQ(state->session().sessionRepairStage(), kFailure);
        // Visibility and dismissal are exact opposites here: a background failure opens the panel
        // by itself, but a failure the user has already hidden stays hidden and is still recorded
        // as failed.
        EXPECT_EQ(state->session().sessionRepairVisible(), !hiddenBefore);
        EXPECT_EQ(state->session().sessionRepairDismissed(), hiddenBefore);
    }
}

TEST_F(AppStateRepair, BackgroundRequestsStartOneRepairPer30Seconds)
{
    signInSettled();
    const auto profileLoads = [&] { return requestsTo(QStringLiteral("GET /api/auth/me")); };
    // Two requests at the same instant must give one repair, which the single profile load below
    // proves.
    state->session().repairSessionInBackground();
    state->session().repairSessionInBackground();
    ASSERT_TRUE(processEventsUntil([&] { return !AppStateTestAccess::repairRunning(*state); }));
    EXPECT_EQ(profileLoads(), 1);

    // The clock stands still while the first repair runs, so 29 s and then 1 s more make exactly
    // 30 s since it began. The limit itself already allows the next repair.
    clock.advance(29s);
    state->session().repairSessionInBackground();
    EXPECT_FALSE(AppStateTestAccess::repairRunning(*state)) << "29 s after the first: nothing starts";

    clock.advance(1s);
    repairInBackground();
    EXPECT_EQ(profileLoads(), 2);
    EXPECT_FALSE(state->session().sessionRepairFailed());
}

TEST_F(AppStateRepair, ARetryWhileABackgroundRepairRunsShowsItsPanelInsteadOfStartingAnother)
{
    signInSettled();
    state->session().repairSessionInBackground();
    ASSERT_TRUE(AppStateTestAccess::repairRunning(*state));
    EXPECT_FALSE(state->session().sessionRepairVisible());
    const int before = notifications;
    bool retried = false;
    // The call runs up to its first wait before returning, so the panel can be checked without
    // running the event loop. It changes only the visibility, which accounts for the single
    // notification.
    spawnDetached(markDone(state->session().startSessionRepair(), retried));
    EXPECT_TRUE(state->session().sessionRepairVisible());
    EXPECT_EQ(notifications, before + 1);
    EXPECT_FALSE(retried) << "the retry waits for the running repair";
    finish(retried);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 1);
    // With a good token the first stage passes without waiting, so the panel was turned visible
    // during a later stage. The one account entry is the hidden one of the background repair; a
    // second repair would have added a shown one.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen &s) { return s.stage == kAccountStage; }), 1)
        << "no second repair began";
    EXPECT_FALSE(state->session().sessionRepairVisible());
    EXPECT_FALSE(state->session().sessionRepairFailed());
}

TEST_F(AppStateRepair, HidingIsRefusedWhileARepairRuns)
{
    signInSettled();
    // The fault is used up by the first repair, which lets the retry below succeed.
    fault("GET /api/chats", {{"status", 404}});
    repair();
    ASSERT_TRUE(state->session().sessionRepairFailed());

    bool done = false;
    spawnDetached(markDone(state->session().startSessionRepair(), done)); // the panel's retry
    ASSERT_FALSE(done);
    // A refused hide must be silent as well as without effect: no flag changes and no notification
    // goes out.
    const int before = notifications;
    state->session().dismissSessionRepair();
    EXPECT_TRUE(state->session().sessionRepairVisible());
    EXPECT_FALSE(state->session().sessionRepairDismissed());
    EXPECT_EQ(notifications, before);
    finish(done);
    EXPECT_FALSE(state->session().sessionRepairFailed());
    EXPECT_FALSE(state->session().sessionRepairVisible());
}

TEST_F(AppStateRepair, TheOpenChatJoinsItsRoomUnlessItIsTheLocalNotes)
{
    const struct {
        QString chatId;
        int joins;
    } cases[] = {{kChat, 1}, {QStringLiteral("local_notes"), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chatId.toStdString());
        fresh();
        signInSettled();
        AppStateTestAccess::setOpenChat(*state, c.chatId);
        repair();
        ASSERT_FALSE(state->session().sessionRepairFailed());
        // The barrier comes before the server's events are read, so that a join still on its way
        // is counted. The local notes case depends on it most, since a late join would look like
        // none.
        barrier();
        const Json joins = control.receivedEvents(QStringLiteral("join_chat"));
        ASSERT_EQ(static_cast<int>(joins.size()), c.joins);
        if (c.joins) {
            EXPECT_EQ(joins[0]["args"][0]["chatId"], kChat.toStdString());
        }
    }
}

TEST_F(AppStateRepair, ARepairOverTakenByAnAccountChangeLeavesThePanelAlone)
{
    for (const bool switchAccount : {true, false}) {
        SCOPED_TRACE(switchAccount ? "another account activated" : "signed out");
        fresh();
        const Tokens boris = tokensFor(kBoris);
        signInSettled();
        bool done = false;
        bool overtaken = false;
        // markEnded is used instead of markDone because this repair does not finish normally: it
        // ends as overtaken, and the second flag records that.
        spawnDetached(markEnded(state->session().startSessionRepair(), done, overtaken));
        ASSERT_TRUE(state->session().sessionRepairVisible());
        ASSERT_EQ(state->session().sessionRepairStage(), kChatsStage); // waits for the user and the chat list
        if (switchAccount) {
            signIn(kBoris, boris);
        } else {
            bool signedOut = false;
            spawnDetached(markDone(state->session().forceSignOut(), signedOut));
            ASSERT_TRUE(processEventsUntil([&] {
                if (!signedOut)
                    clock.advance(100ms); // the socket closes on the clock
                return signedOut;
            }));
        }
        // Counted after the account change has made its own notifications. From here on the old
        // repair can only end, and it must do so without notifying or writing a stage into the new
        // state.
        const int before = notifications;
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        EXPECT_TRUE(overtaken);
        EXPECT_EQ(notifications, before);
        EXPECT_FALSE(state->session().sessionRepairVisible());
        EXPECT_FALSE(state->session().sessionRepairFailed());
        EXPECT_TRUE(state->session().sessionRepairStage().isEmpty());
        EXPECT_EQ(state->currentUserId(), switchAccount ? kBoris : QString());
    }
}

} // namespace

namespace {

TEST_F(AppStateRepair, TheRealtimeStageWaitsItsOwnThreeSecondsWhileTheSocketIsStillBeingMade)
{
    // Nothing reads from the accepted connection, so the socket stays between being made and being
    // connected. That is the one condition in which the realtime stage has to rely on its own time
    // limit.
    QTcpServer silent; // takes the connection and never answers the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    socketOrigin = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
    signIn(kAnna, tokensFor(kAnna));
    bool done = false;
    spawnDetached(markDone(state->session().startSessionRepair(), done));
    ASSERT_TRUE(processEventsUntil([&] { return state->session().sessionRepairStage() == kRealtimeStage && socketsMade == 1; }));
    // 2900 ms and then 100 ms make exactly the 3 s limit, so the repair must still be waiting
    // after the first step and end after the second.
    clock.advance(2900ms);
    EXPECT_FALSE(done);
    clock.advance(100ms);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // Running out of time in this stage is not a failure: the account and chats are already
    // restored, so the panel closes and the socket is left to a reconnect due 2 s later.
    EXPECT_FALSE(state->session().sessionRepairFailed());
    EXPECT_FALSE(state->session().sessionRepairVisible());
    ASSERT_TRUE(state->session().socketReconnectDueMicros());
    EXPECT_EQ(*state->session().socketReconnectDueMicros(), (clock.monotonic() + 2s).count());
    EXPECT_EQ(socketsMade, 1) << "the creation still runs; nothing replaced its socket";
}

} // namespace
