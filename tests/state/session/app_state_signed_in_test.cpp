// The signed-in start and the current user against the real test server: an
// older start that outlives an account switch, the reconnect check for a
// socket that missed the start's limit, when a fetched user starts the
// session, answers for another user, the order of the e-mail confirmation's
// requests, the single flight of the user fetch and a read that a rename
// overtook.

#include "app_state_test_support.h"
#include "state/settings/account_settings.h"
#include "state/settings/appearance_settings.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "storage/token_storage.h"

#include <QtNetwork/QTcpServer>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Runs a bool task under spawnDetached and leaves its value with the caller. The optional stays
// empty until the task has returned, so a test can tell an unfinished fetch from one that answered
// false. The referenced variable must outlive the task.
QCoro::Task<> keepResult(QCoro::Task<bool> task, std::optional<bool> &result)
{
    result = co_await std::move(task);
}

// How a task that may come back to a session that moved on ended.
struct Ending {
    bool ended = false;
    bool stale = false;
};

// Catches StaleAnswer and nothing else: another exception leaves ended false, so a test that waits
// on it fails instead of taking the failure for an end. The struct is held by reference and must
// live until then.
QCoro::Task<> keepEnding(QCoro::Task<> task, Ending &ending)
{
    try {
        co_await std::move(task);
    } catch (const StaleAnswer &) {
        ending.stale = true;
    }
    ending.ended = true;
}

class AppStateSignedIn : public AppStateTest {
protected:
    void SetUp() override { makeOnServer(); }

    void fault(const char *route, Json extra)
    {
        extra["route"] = route;
        control.post(QStringLiteral("/__test/fault"), extra);
    }

    // "METHOD path" of the logged requests to the given paths, oldest first.
    std::vector<std::string> requestsAmong(const std::vector<std::string> &paths)
    {
        // Walks the log rather than the given paths, so the result keeps the order of the log and
        // lists a repeated request twice; comparing it with an expected list checks both order and
        // count.
        std::vector<std::string> found;
        const Json log = control.get(QStringLiteral("/__test/requests"));
        for (const Json &request : log["requests"]) {
            const std::string path = request["path"].get<std::string>();
            if (std::find(paths.begin(), paths.end(), path) != paths.end())
                found.push_back(request["method"].get<std::string>() + " " + path);
        }
        return found;
    }
};

TEST_F(AppStateSignedIn, AnOlderStartChangesNothingOnceAnotherAccountIsActive)
{
    // Boris's tokens need a request to the server, so they are fetched before Anna's start runs;
    // the switch below then follows the start without another token request in between.
    const Tokens boris = tokensFor(kBoris);
    signIn(kAnna, tokensFor(kAnna));
    Ending start;
    // The generation is read here, while Anna is active, and ties the start to her session. The
    // task runs up to its first wait inside this call, which is why the flag and the socket can be
    // checked next without processing events.
    spawnDetached(keepEnding(AppStateTestAccess::runSignedInSession(*state, state->sessionGeneration()), start));
    ASSERT_TRUE(state->session().initialChatSync()) << "no chats yet";
    ASSERT_EQ(socketsMade, 1);
    signIn(kBoris, boris);
    const int before = notifications;
    // Anna's loads answer as of another session and her socket's creation
    // ends on the next tick; at the latest the limits end the waits.
    ASSERT_TRUE(processEventsUntil([&] {
        if (!start.ended)
            clock.advance(100ms);
        return start.ended;
    }));
    EXPECT_TRUE(start.stale) << "the older start ends with the stale outcome";
    EXPECT_TRUE(state->session().initialChatSync()) << "the flag is the new account's to clear";
    EXPECT_EQ(notifications, before);
    EXPECT_FALSE(state->session().socketReconnectDueMicros()) << "no reconnect check for the old start";
    EXPECT_EQ(socketsMade, 1);
    EXPECT_EQ(state->currentUserId(), kBoris);
}

TEST_F(AppStateSignedIn, ASocketThatMissesItsLimitGetsAReconnectCheckHalfASecondAfterTheStart)
{
    QTcpServer silent; // takes the connection and never answers the handshake
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "socket late" : "socket in time");
        makeOnServer();
        // The override belongs to the fixture and survives makeOnServer. The socket factory reads
        // it when a socket is made, so it can still be set after the state exists, as long as that
        // is before the start.
        socketOrigin.reset();
        if (late)
            socketOrigin = QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort());
        signIn(kAnna, tokensFor(kAnna));
        bool ended = false;
        spawnDetached(markDone(AppStateTestAccess::runSignedInSession(*state, state->sessionGeneration()), ended));
        if (late) {
            clock.advance(8s);
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return state->session().socketConnectedFlag(); }));
            clock.advance(100ms); // the creation sees the connection on its next tick
        }
        ASSERT_TRUE(processEventsUntil([&] { return ended; })); // the account data arrives
        EXPECT_FALSE(state->session().initialChatSync());
        if (late) {
            ASSERT_TRUE(state->session().socketReconnectDueMicros());
            // At most 500 ms: a chat list that loads meanwhile asks for 250 ms.
            EXPECT_LE(*state->session().socketReconnectDueMicros(), (clock.monotonic() + 500ms).count());
        } else {
            EXPECT_FALSE(state->session().socketReconnectDueMicros());
        }
    }
}

TEST_F(AppStateSignedIn, AFetchedUserStartsTheSessionOnlyWhenItArrivesLateAfterTheRestore)
{
    // A start needs both conditions: no user in memory and a completed restore. The first row
    // meets both; each of the other two breaks one of them.
    const struct {
        const char *name;
        bool userKnown;
        bool restoreCompleted;
        bool starts;
    } cases[] = {
        {"no user yet, restore done", false, true, true},
        {"no user yet, restore still running", false, false, false},
        {"user known", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeOnServer();
        // The counter is the fixture's and is not reset with the state, so without this the second
        // row would begin with the first row's socket.
        socketsMade = 0;
        signIn(kAnna, tokensFor(kAnna));
        // signIn leaves a user in memory. Removing just that, with the tokens kept, gives a
        // session that can still ask for its profile.
        if (!c.userKnown)
            AppStateTestAccess::forgetCurrentUser(*state);
        AppStateTestAccess::setRestoreCompleted(*state, c.restoreCompleted);
        EXPECT_TRUE(runTask(state->session().fetchCurrentUser()));
        ASSERT_TRUE(state->currentUser());
        EXPECT_EQ(state->currentUser()->id, kAnna);
        EXPECT_TRUE(AppStateTestAccess::profileLoadedAt(*state));
        EXPECT_EQ(socketsMade, c.starts ? 1 : 0);
        EXPECT_EQ(AppStateTestAccess::hasHealthTimer(*state), c.starts);
    }
}

TEST_F(AppStateSignedIn, AnAnswerForAnotherUserIsIgnored)
{
    const struct {
        const char *name;
        QString userId;
        bool applied;
    } cases[] = {{"another user", kBoris, false}, {"own user", kAnna, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        const UserPtr before = state->currentUser();
        const Json settingsBefore = state->appearance().settings();
        const Json settings{{"theme", "night"}};
        // If the state already had these settings, the row with the ignored answer could not show
        // that they were kept out.
        ASSERT_NE(settingsBefore, settings);
        // Both rows get the same successful answer apart from the id, so a refusal can come from
        // the id alone. The name and the settings are there to be seen if they are applied.
        fault("GET /api/auth/me",
              {{"status", 200},
               {"body",
                {{"success", true},
                 {"user", {{"id", c.userId.toStdString()}, {"username", "Новое имя"}, {"settings", settings}}}}}});
        EXPECT_EQ(runTask(state->session().fetchCurrentUser()), c.applied);
        if (c.applied) {
            EXPECT_EQ(state->currentUser()->username, QStringLiteral("Новое имя"));
            EXPECT_EQ(state->appearance().settings(), settings);
        } else {
            EXPECT_EQ(state->currentUser(), before);
            EXPECT_EQ(state->appearance().settings(), settingsBefore);
            EXPECT_FALSE(AppStateTestAccess::profileLoadedAt(*state));
        }
    }
}

TEST_F(AppStateSignedIn, EmailConfirmationReloadsAVerifiedUserBeforeTheSummary)
{
    const std::string request = "POST /api/users/email-verification/request";
    const std::string me = "GET /api/auth/me";
    const std::string summary = "GET /api/users/security-status";
    // A result of nullopt means success; otherwise it is the answer's error text, or a fixed one
    // when that is absent. A refusal stops after the first request. A verified address asks for
    // the user and then the summary, while a sent code goes straight to the summary.
    const struct {
        const char *name;
        std::optional<Json> answer; // none: the server's own ("sent")
        std::optional<QString> result;
        std::vector<std::string> requests;
    } cases[] = {
        {"verified", Json{{"success", true}, {"verified", true}}, std::nullopt, {request, me, summary}},
        {"code sent", std::nullopt, std::nullopt, {request, summary}},
        {"refused with a text", Json{{"success", false}, {"error", "Слишком часто"}}, QStringLiteral("Слишком часто"),
         {request}},
        {"refused without a text", Json{{"success", false}}, QStringLiteral("Не удалось отправить подтверждение"),
         {request}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        if (c.answer)
            fault("POST /api/users/email-verification/request", {{"status", 200}, {"body", *c.answer}});
        EXPECT_EQ(runTask(state->session().sendEmailVerification()), c.result);
        EXPECT_EQ(requestsAmong({"/api/users/email-verification/request", "/api/auth/me",
                                 "/api/users/security-status"}),
                  c.requests);
        const Json &summaryMap = state->session().emailVerification();
        if (c.result) {
            EXPECT_EQ(summaryMap, Json::object());
        } else {
            EXPECT_TRUE(summaryMap.contains("emailVerified"));
            EXPECT_FALSE(summaryMap.contains("success"));
        }
    }
}

TEST_F(AppStateSignedIn, ConcurrentUserFetchesShareOneRequest)
{
    signIn(kAnna, tokensFor(kAnna));
    std::optional<bool> first, second;
    spawnDetached(keepResult(state->session().fetchCurrentUser(), first));
    spawnDetached(keepResult(state->session().fetchCurrentUser(), second));
    // Waits for both values to be present, not for them to be true; a fetch that answered false
    // ends the wait too and fails below.
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 1);

    EXPECT_TRUE(runTask(state->session().fetchCurrentUser()));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 2) << "a finished fetch is not shared";
}

TEST_F(AppStateSignedIn, AFetchAfterAnAccountSwitchDoesNotWaitForTheOldAccountsFetch)
{
    const Tokens boris = tokensFor(kBoris);
    signIn(kAnna, tokensFor(kAnna));
    // The stall keeps Anna's answer back long enough for the switch and Boris's own fetch to begin
    // while hers is still running.
    fault("GET /api/auth/me", {{"stallMs", 150}});
    std::optional<bool> annas;
    spawnDetached(keepResult(state->session().fetchCurrentUser(), annas));
    signIn(kBoris, boris);
    EXPECT_TRUE(runTask(state->session().fetchCurrentUser()));
    EXPECT_EQ(state->currentUser()->id, kBoris);
    EXPECT_TRUE(AppStateTestAccess::profileLoadedAt(*state));
    // One request for each account: a joined fetch would leave the count at 1 and bring Boris an
    // answer meant for Anna.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/auth/me")), 2);
    // The detached task writes into annas, so the test also has to see it finish before that
    // variable goes away.
    ASSERT_TRUE(processEventsUntil([&] { return annas.has_value(); }));
    EXPECT_FALSE(*annas);
}

// A profile read asked before a rename answers after it with the old name:
// the rename is the newer by the order of asking and stays, in memory and
// in the stored copy of the user.
TEST_F(AppStateSignedIn, AProfileReadAskedBeforeARenameDoesNotUndoIt)
{
    signIn(kAnna, tokensFor(kAnna));
    // signIn makes a user with an id and no name; this first fetch brings in the server's name,
    // which the late answer will carry.
    ASSERT_TRUE(runTask(state->session().fetchCurrentUser()));
    const QString oldName = state->currentUser()->username;
    const QString newName = QStringLiteral("Анна Новая");
    ASSERT_NE(oldName, newName);
    // The first fetch is already in the log, so the held one is recognised by the count going up
    // by one.
    const int reads = requestsTo(QStringLiteral("GET /api/auth/me"));
    // The read is answered as the server had it, before the rename.
    fault("GET /api/auth/me", {{"afterRoute", true}, {"hold", true}});
    std::optional<bool> read;
    spawnDetached(keepResult(state->session().fetchCurrentUser(), read));
    // The rename may start once the server has logged the read; that fixes the order of asking,
    // with the read as the older.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/auth/me")) == reads + 1; }));
    ASSERT_EQ(runTask(state->accountSettings().updateProfile({.username = newName})), std::nullopt);
    ASSERT_EQ(state->currentUser()->username, newName);

    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return read.has_value(); }));
    EXPECT_FALSE(*read) << "the older read was applied";
    EXPECT_EQ(state->currentUser()->username, newName);
    // Memory and storage are checked separately: the right name in one does not prove that the
    // late answer stayed out of the other.
    const std::optional<QString> stored = runTask(state->tokenStorage().readValue(QStringLiteral("cached_user_json")));
    ASSERT_TRUE(stored);
    const UserPtr storedUser = User::fromAny(Json::parse(stored->toStdString()));
    ASSERT_TRUE(storedUser);
    EXPECT_EQ(storedUser->username, newName) << "the stored copy went back to the old name";
}

} // namespace
