// The restore at start: what the stored values decide, the session made
// ready before any network answer, the retries of a failed restore, the
// local appearance and icon, the pending call and the network watch.

#include "app_state_test_support.h"
#include "state/settings/appearance_settings.h"
#include "state/session/session_state.h"

#include "storage/native_offline_bridge.h"
#include "storage/auth_token_record.h"
#include "storage/token_storage.h"

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {


// Tests fill the vault and the preferences first and then create the state, because the restore
// decides from what it finds stored. The vault outlives each state, so a test that loops over
// cases has to clear it itself.
class AppStateRestore : public AppStateTest {
protected:
    // A stored session of the user as the last run left it.
    void storeSession(const QString &userId, const QString &token, const QString &refresh = QStringLiteral("r"))
    {
        vault.values.insert(QStringLiteral("velmina_jwt"), token);
        vault.values.insert(QStringLiteral("cached_user_json"), userJson(userId));
        // The record ties the access token, the refresh token and the user id together, so the
        // restore can tell whose session it is without trusting the separately stored user.
        vault.values.insert(QStringLiteral("active_refresh_token_v1"),
                            AuthTokenRecord{token, refresh, userId, 5}.encode());
    }

    void restoreOn(const QString &origin)
    {
        make(origin);
        // Either flag ends the wait, since a session with a cached user becomes ready before the
        // restore has completed. A test that checks something settled only at the end has to wait
        // for restoreCompleted() as well.
        ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted() || state->session().sessionReady(); }));
    }
};

TEST_F(AppStateRestore, NothingStoredEndsWithoutASessionAndAsksTheServerNothing)
{
    // A reachable server gives the zero request count below its meaning; at an address where
    // nothing answers, no request would ever be counted. The reset comes before the state is made
    // so that only its own requests are seen.
    ASSERT_TRUE(TestServer::instance().ensureStarted());
    transport.setSslConfiguration(TestServer::instance().sslConfiguration());
    control.post(QStringLiteral("/__test/reset"));
    restoreOn(TestServer::instance().origin());
    EXPECT_TRUE(state->session().restoreCompleted());
    EXPECT_FALSE(state->session().restoreFailed());
    EXPECT_EQ(state->currentUser(), nullptr);
    EXPECT_EQ(socketsMade, 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 0);
}

// Token, refresh token, user and media scope must all come from storage alone, which is why the
// origin is one that cannot answer.
TEST_F(AppStateRestore, TheSessionIsReadyBeforeAnyNetworkAnswer)
{
    const QString token = tokenFor("u1");
    storeSession(QStringLiteral("u1"), token);
    restoreOn(kNowhere); // nothing answers there
    EXPECT_TRUE(state->session().sessionReady());
    EXPECT_EQ(state->currentUserId(), QStringLiteral("u1"));
    EXPECT_EQ(state->sessionToken(), token);
    EXPECT_EQ(state->refreshToken(), QStringLiteral("r"));
    EXPECT_EQ(state->session().mediaSessionScope().userId, QStringLiteral("u1"));
    // The single-account copy of the user is written back from the cache,
    // and the session joins the saved accounts.
    ASSERT_TRUE(processEventsUntil([&] { return vault.values.contains(QStringLiteral("user")); }));
    ASSERT_EQ(state->session().savedAccounts().size(), 1u);
    EXPECT_EQ(state->session().savedAccounts().front().second.token, token);
}

TEST_F(AppStateRestore, AnExplicitSignOutDeletesTheStoredSessionInstead)
{
    storeSession(QStringLiteral("u1"), tokenFor("u1"));
    vault.values.insert(QStringLiteral("token"), tokenFor("u1"));
    vault.values.insert(QStringLiteral("user"), userJson(QStringLiteral("u1")));
    // With this flag stored, complete and valid session data must be deleted instead of restored.
    // All five keys are filled above so that leaving any one of them behind would show.
    preferences.setBool(QStringLiteral("explicitly_logged_out"), true);
    restoreOn(kNowhere);
    EXPECT_TRUE(state->session().restoreCompleted());
    EXPECT_FALSE(state->session().sessionReady());
    EXPECT_EQ(state->currentUser(), nullptr);
    // The keys are checked without a further wait, so the deletion has to be finished by the time
    // the restore reports completion. The flag goes too: it counts for one start only.
    for (const char *key : {"velmina_jwt", "token", "user", "cached_user_json", "active_refresh_token_v1"})
        EXPECT_FALSE(vault.values.contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(preferences.contains(QStringLiteral("explicitly_logged_out")));
}

TEST_F(AppStateRestore, TheTokenRecordDecidesWhoseSessionItIs)
{
    // The default group still holds user A; the record names B.
    const QString tokenB = tokenFor("uB");
    const struct {
        const char *name;
        bool bSaved;
        QString user;
    } cases[] = {{"B saved", true, QStringLiteral("uB")}, {"B not saved", false, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's vault. Without this, the accounts saved for the first
        // case would still supply B's user in the second.
        vault.values.clear();
        vault.values.insert(QStringLiteral("user"), userJson(QStringLiteral("uA")));
        vault.values.insert(QStringLiteral("token"), tokenFor("uA"));
        vault.values.insert(QStringLiteral("active_refresh_token_v1"),
                            AuthTokenRecord{tokenB, QStringLiteral("rB"), QStringLiteral("uB"), 9}.encode());
        if (c.bSaved) {
            // The saved account pairs B's token with B's user, which is what allows the restore to
            // find the user that the record only names by id.
            const Json saved{{"version", 2},
                             {"revision", 1},
                             {"accounts", Json::array({Json{{"token", tokenB.toStdString()},
                                                            {"user", Json::parse(userJson(QStringLiteral("uB")).toStdString())}}})}};
            vault.values.insert(QStringLiteral("saved_accounts_v1"), QString::fromStdString(saved.dump()));
        }
        make(kNowhere);
        // Without B's user the restore goes on to fetch it; the stored part
        // is decided before that.
        ASSERT_TRUE(processEventsUntil([&] { return state->sessionToken().has_value(); }));
        // The predicate never holds, so this only runs the event loop for a short while and gives
        // a wrong user the chance to appear. The result is ignored on purpose.
        processEventsUntil([] { return false; }, 20);
        EXPECT_EQ(state->sessionToken(), tokenB);
        // When B is not saved the user must stay empty. Falling back to the stored uA would show
        // one account while using the token of another.
        EXPECT_EQ(state->currentUserId(), c.user);
    }
}

TEST_F(AppStateRestore, AFailedRestoreIsRetriedTwiceThenLeftToTheGate)
{
    // A token and no user anywhere, and a server that never answers for the
    // user: each attempt ends at the 8 s limit of the user fetch (a later
    // attempt joins the fetch still under way). Each attempt reads the vault
    // afresh, which is how the test counts them.
    ASSERT_TRUE(TestServer::instance().ensureStarted());
    transport.setSslConfiguration(TestServer::instance().sslConfiguration());
    control.post(QStringLiteral("/__test/reset"));
    // The request is accepted but never answered, and this applies to every request for the route.
    // Each attempt therefore ends only when the test moves the clock to its limit.
    control.post(QStringLiteral("/__test/fault"), {{"route", "GET /api/auth/me"}, {"stallMs", -1}, {"times", -1}});
    vault.values.insert(QStringLiteral("velmina_jwt"), tokensFor(kAnna).access);
    make(TestServer::instance().origin());
    const auto settle = [] { processEventsUntil([] { return false; }, 60); };
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/auth/me")) == 1; }));
    // Sampled once the user request has reached the server. By then the first attempt has done its
    // vault reads, so this number is the cost of one attempt and its multiples count the later
    // ones.
    const int perAttempt = vault.reads;

    // 8 s ends the first attempt, and the delay of the retry starts there. 699 ms must start
    // nothing and the next millisecond must, which fixes the delay at exactly 0.7 s.
    clock.advance(8s); // the first attempt fails
    clock.advance(699ms);
    settle();
    EXPECT_EQ(vault.reads, perAttempt) << "no retry before 0.7 s";
    EXPECT_FALSE(state->session().restoreCompleted()) << "the gate stays busy while a retry is pending";
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return vault.reads >= 2 * perAttempt; }));

    // The same steps for the second retry, whose delay has doubled: 1399 ms and then 1 ms make 1.4
    // s after the second attempt has run out its own 8 s.
    clock.advance(8s);
    clock.advance(1399ms);
    settle();
    EXPECT_EQ(vault.reads, 2 * perAttempt) << "the second retry waits 1.4 s";
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return vault.reads >= 3 * perAttempt; }));

    clock.advance(8s);
    // Completion is reported only after the third failure, when no retry is pending any more.
    // Until then the gate must not offer its own retry.
    ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
    EXPECT_TRUE(state->session().restoreFailed());
    EXPECT_TRUE(state->session().lastError().has_value());
    // Long enough to catch a third retry whether the delay would have grown by 0.7 s to 2.1 s or
    // doubled again to 2.8 s.
    clock.advance(3s);
    settle();
    EXPECT_EQ(vault.reads, 3 * perAttempt) << "no third automatic retry";

    // The gate's retry starts one more attempt.
    spawnDetached(state->session().initialize());
    EXPECT_FALSE(state->session().restoreCompleted());
    ASSERT_TRUE(processEventsUntil([&] { return vault.reads > 3 * perAttempt; }));
}

TEST_F(AppStateRestore, ATokenWithoutItsUserFetchesTheUserFromTheServer)
{
    ASSERT_TRUE(TestServer::instance().ensureStarted());
    transport.setSslConfiguration(TestServer::instance().sslConfiguration());
    control.post(QStringLiteral("/__test/reset"));
    const Tokens tokens = tokensFor(kAnna);
    // Only the bare token is stored, with neither a user nor a record, so the profile request is
    // the only way left to learn whose session it is.
    vault.values.insert(QStringLiteral("velmina_jwt"), tokens.access);
    restoreOn(TestServer::instance().origin());
    ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_FALSE(state->session().sessionReady()) << "a user that had to be fetched does not make the session ready";
    // The fetched user is written to the cache, possibly after the restore has completed, hence
    // the separate wait. With that copy stored, the next start has a user without the network.
    ASSERT_TRUE(processEventsUntil([&] { return vault.values.contains(QStringLiteral("cached_user_json")); }));
}

// What the shell asks for the moment the session is ready is answered in
// that session: the restore used to hand the tokens to the API a second
// time after reading the local notes, which started another session there,
// and the chat list asked for meanwhile was dropped (a sync failure notice
// on a slow disk).
TEST_F(AppStateRestore, TheChatsAskedForOnceTheSessionIsReadyLoad)
{
    ASSERT_TRUE(TestServer::instance().ensureStarted());
    transport.setSslConfiguration(TestServer::instance().sslConfiguration());
    control.post(QStringLiteral("/__test/reset"));
    const Tokens tokens = tokensFor(kAnna);
    storeSession(kAnna, tokens.access, tokens.refresh);
    // Held until the restore has ended, so that its answer comes after
    // whatever the restore does once the session is ready.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats"}, {"afterRoute", true}, {"hold", true}});
    make(TestServer::instance().origin());
    bool asked = false;
    bool loaded = false;
    // The request is made from inside the notification, the earliest moment anything outside can
    // see the session as ready. The state notifies many times, so the flag keeps the list from
    // being asked for twice.
    QObject::connect(state.get(), &AppState::changed, [&] {
        if (asked || !state->session().sessionReady())
            return;
        asked = true;
        // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures live in the lambda object, which is gone once
        // this statement ends and the task is still suspended.
        spawnDetached([](AppState &app, bool &done) -> QCoro::Task<> {
            co_await app.chats().refreshChats();
            done = true;
        }(*state, loaded));
    });
    ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
    ASSERT_TRUE(asked);
    // The release must follow both the end of the restore and the arrival of the request. Released
    // earlier, the answer could come before the restore's last steps and prove nothing about them.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats")) > 0; }));
    control.post(QStringLiteral("/__test/release"), Json{{"route", "GET /api/chats"}});
    ASSERT_TRUE(processEventsUntil([&] { return loaded; }));
    // That the call returned is not enough, as it also returns when its answer is dropped. Only an
    // accepted answer sets the time of the last load.
    EXPECT_TRUE(state->chats().lastLoadAt().has_value()) << "the chats' answer was taken for another session's";
}

TEST_F(AppStateRestore, TheLocalChatFontWinsWhenItIsInRange)
{
    // The local value wins if it is a number in range (20 over 18). Otherwise the server's value
    // is used (18 for a stored 11, 14 for text), and if that is out of range too, the default of
    // 16: 11 and 30 give 16. This is not clamping, since 30 would then end at 20 or more.
    const struct {
        const char *stored;
        double server;
        double expected;
    } cases[] = {{"20", 18, 20}, {"11", 18, 18}, {"11", 30, 16}, {"abc", 14, 14}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        vault.values.clear();
        vault.values.insert(QStringLiteral("chat_font_px"), QString::fromLatin1(c.stored));
        // The user is built and serialised by the model itself, so the cached text has the form
        // the restore expects to read.
        const UserPtr user = User::make({.id = QStringLiteral("u1"), .settings = Json{{"appearance", {{"chatFontPx", c.server}}}}});
        vault.values.insert(QStringLiteral("velmina_jwt"), tokenFor("u1"));
        vault.values.insert(QStringLiteral("cached_user_json"), QString::fromStdString(user->toJson().dump()));
        restoreOn(kNowhere);
        ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
        EXPECT_EQ(state->appearance().chatFontPx(), c.expected);
    }
}

TEST_F(AppStateRestore, AnUnknownStoredIconFallsBackWithoutRewritingIt)
{
    const QString key = QStringLiteral("velmina_selected_app_icon");
    // An icon name the program does not know may have been stored deliberately, so the fallback
    // applies to this run only and the stored text must survive it.
    preferences.setString(key, QStringLiteral("bogus"));
    restoreOn(kNowhere);
    ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
    EXPECT_EQ(state->session().selectedAppIcon(), QStringLiteral("free3"));
    EXPECT_EQ(preferences.getString(key), QStringLiteral("bogus"));

    // A known icon from the account's settings is taken and stored.
    const UserPtr user = User::make({.id = QStringLiteral("u1"), .settings = Json{{"selectedAppIcon", "pro5"}}});
    vault.values.insert(QStringLiteral("velmina_jwt"), tokenFor("u1"));
    vault.values.insert(QStringLiteral("cached_user_json"), QString::fromStdString(user->toJson().dump()));
    // The unknown name is still in the preferences at this second start. The account's icon
    // therefore has to win over it and, unlike the fallback, replace it in storage.
    restoreOn(kNowhere);
    ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
    EXPECT_EQ(state->session().selectedAppIcon(), QStringLiteral("pro5"));
    EXPECT_EQ(preferences.getString(key), QStringLiteral("pro5"));
}

TEST(AppStateReadRefreshToken, ReadsTheRecordOrTheBareToken)
{
    // A JSON object yields its refreshToken, and a missing or empty one counts as none even if an
    // access token is there. Text that is not an object is taken whole as the token, which covers
    // the bare form and also the array in the last row. Null and empty input both give none.
    const struct {
        std::optional<QString> stored;
        std::optional<QString> refresh;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(R"({"refreshToken":"r1","accessToken":"a"})"), QStringLiteral("r1")},
        {QStringLiteral(R"({"refreshToken":""})"), std::nullopt},
        {QStringLiteral(R"({"accessToken":"a"})"), std::nullopt},
        {QStringLiteral("bare-refresh-token"), QStringLiteral("bare-refresh-token")},
        {QStringLiteral(R"(["r"])"), QStringLiteral(R"(["r"])")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionState::readRefreshToken(c.stored), c.refresh) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
}

TEST_F(AppStateRestore, APendingCallWithoutCallerOrChatTakesTheCallId)
{
    // No value means that no call was taken over, while an empty string means a call without that
    // detail. The first row shows the difference: the missing caller becomes the call id c7, but
    // the missing chat becomes an empty string.
    const struct {
        const char *payload;
        std::optional<QString> caller;
        std::optional<QString> chat;
    } cases[] = {
        {R"({"kind":"call","callId":"c7"})", QStringLiteral("c7"), QString()},
        {R"({"kind":"call","from":"u2","callId":"c7","chatId":"ch"})", QStringLiteral("u2"), QStringLiteral("ch")},
        {R"({"kind":"message","from":"u2"})", std::nullopt, std::nullopt},
        {R"(not json)", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        make(kNowhere);
        // Stored after the state is made and then accepted by a direct call, so each payload is
        // tried on a new state without a caller or chat from the row before.
        vault.values.insert(QStringLiteral("pending_call_accept"), QString::fromLatin1(c.payload));
        runTask(AppStateTestAccess::acceptPendingCall(*state));
        EXPECT_EQ(AppStateTestAccess::pendingCaller(*state), c.caller);
        EXPECT_EQ(AppStateTestAccess::pendingChat(*state), c.chat);
        // The entry is removed for every payload, including the message and the text that is not
        // JSON. A payload left behind would be examined again at the next acceptance.
        EXPECT_FALSE(vault.values.contains(QStringLiteral("pending_call_accept"))) << "read once";
    }
}

TEST_F(AppStateRestore, ANetworkDropUnderOneAndAHalfSecondsGoesUnnoticed)
{
    storeSession(QStringLiteral("u1"), tokenFor("u1"));
    restoreOn(kNowhere);
    ASSERT_TRUE(processEventsUntil([&] { return state->session().restoreCompleted(); }));
    // There is no server here, so the flag is set by hand. It gives the longer drop below
    // something to clear.
    AppStateTestAccess::setSocketConnectedFlag(*state, true);
    connectivity.report({QStringLiteral("none")});
    clock.advance(1499ms);
    EXPECT_TRUE(AppStateTestAccess::online(*state));
    // The network returns 1 ms before the limit, which must cancel the pending change. The 5 s
    // that follow would expose a timer that was left running.
    connectivity.report({QStringLiteral("wifi")});
    clock.advance(5s);
    EXPECT_TRUE(AppStateTestAccess::online(*state));

    // The second drop is measured from its own start: nothing of the earlier 1499 ms carries over,
    // and exactly 1500 ms is already enough to go offline, drop the socket flag and notify.
    connectivity.report({QStringLiteral("none")});
    const int before = notifications;
    clock.advance(1500ms);
    EXPECT_FALSE(AppStateTestAccess::online(*state));
    EXPECT_FALSE(state->session().socketConnectedFlag());
    EXPECT_GT(notifications, before);
}

TEST(NativeOfflineBridge, ForgetsOnlyTheAccountsOwnMediaSettings)
{
    TempDir dir;
    Preferences prefs(dir.path() + QStringLiteral("/p.json"));
    prefs.load();
    // The id u12 begins with u1, so clearing u1 by a plain prefix of the key would also take the
    // other account's settings.
    for (const char *key : {"velmina_media_network_mode_u1", "velmina_media_private_u1", "velmina_media_group_u1",
                            "velmina_media_channel_u1", "velmina_media_exception_u1_c1", "velmina_media_exception_u12_c1",
                            "velmina_media_private_u12", "velmina_native_message_inbox_v1",
                            "velmina_native_media_cache_index_v1"})
        prefs.setString(QString::fromLatin1(key), QStringLiteral("x"));
    prefs.setString(QStringLiteral("velmina_media_active_account_id"), QStringLiteral("u1"));
    NativeOfflineBridge bridge(&prefs);
    bridge.clearAccount(QString());
    // Nine keys from the loop and the active account id make ten. An empty id must clear nothing,
    // although as a prefix it would match every account.
    EXPECT_EQ(prefs.keys().size(), 10);
    bridge.clearAccount(QStringLiteral("u1"));
    QStringList left = prefs.keys();
    left.sort();
    // Eight of the ten keys go: the five settings of u1, the message inbox, the media cache index
    // and the active account id. The last three carry no id in their names but are removed as
    // well. Sorting makes the comparison independent of the order in which the keys are listed.
    EXPECT_EQ(left, (QStringList{QStringLiteral("velmina_media_exception_u12_c1"), QStringLiteral("velmina_media_private_u12")}));
}

} // namespace
