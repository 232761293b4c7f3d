// The stored session: the saved accounts record, the queued token writes,
// the token predicates and the sign-out on this device.

#include "app_state_test_support.h"
#include "state/session/session_state.h"

#include "storage/token_storage.h"
#include "storage/vault/vault_fakes.h"
#include "storage/record_files.h"

#include <QtCore/QFile>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

const QString kSavedKey = QStringLiteral("saved_accounts_v1");

// Builds one entry in its stored form. Without a token argument the entry gets a token issued for
// its own id; an empty QString is not the same as nullopt and gives an entry whose token is blank.
// The refreshToken key is absent unless a value is passed.
Json account(const QString &id, std::optional<QString> token = std::nullopt, std::optional<QString> refresh = std::nullopt)
{
    Json entry{{"token", (token ? *token : tokenFor(id)).toStdString()}};
    if (refresh)
        entry["refreshToken"] = refresh->toStdString();
    entry["user"] = Json::parse(userJson(id).toStdString());
    return entry;
}

// These tests look at what ends up in the vault, the preferences and the record files, so the
// state is made without a server behind it.
class AppStateSession : public AppStateTest {
protected:
    void SetUp() override { make(kNowhere); }

    // Goes straight to the vault, past the state. The list in memory does not change until load()
    // reads the record.
    void store(const Json &record) { vault.values.insert(kSavedKey, QString::fromStdString(record.dump())); }
    Json stored() const { return Json::parse(vault.values.value(kSavedKey).toStdString()); }

    // The coroutine hands its status out through a reference, as the task given to runTask()
    // carries no value. State and result are passed as parameters, so they do not depend on the
    // temporary lambda. The optional is read only after the task has run to its end.
    SessionState::SavedAccountsLoadStatus load()
    {
        std::optional<SessionState::SavedAccountsLoadStatus> status;
        runTask([](AppState &s, std::optional<SessionState::SavedAccountsLoadStatus> &out) -> QCoro::Task<> {
            out = co_await s.session().loadSavedAccounts();
        }(*state, status));
        return *status;
    }

    // Keeps the order of the saved list, so a comparison checks the places of the accounts as well
    // as their presence.
    QStringList savedIds() const
    {
        QStringList ids;
        for (const auto &[id, saved] : state->session().savedAccounts())
            ids.append(id);
        return ids;
    }
};

TEST_F(AppStateSession, TheSavedAccountsRecordIsReadLeniently)
{
    using Status = SessionState::SavedAccountsLoadStatus;
    Json six = Json::array();
    for (int i = 1; i <= 6; ++i)
        six.push_back(account(QStringLiteral("u%1").arg(i)));
    // Of these six entries two accounts remain. 42 is no object, u2 holds a token issued for u9,
    // and u3 has a blank token. The last entry repeats u1 with a token that names no user, which
    // is accepted and replaces the first one.
    Json mixed = Json::array({42, account(QStringLiteral("u1")), account(QStringLiteral("u2"), tokenFor("u9")),
                              account(QStringLiteral("u3"), QString()), account(QStringLiteral("u4")),
                              account(QStringLiteral("u1"), QStringLiteral("opaque"))});
    // The revision is compared only for records that load; in the other rows the 0 merely fills
    // the field.
    const struct {
        const char *name;
        std::optional<Json> record;
        Status status;
        QStringList ids;
        qint64 revision;
    } cases[] = {
        {"six accounts: the first five", Json{{"version", 2}, {"revision", 7}, {"accounts", six}}, Status::Loaded,
         {"u1", "u2", "u3", "u4", "u5"}, 7},
        {"a bare array reads as revision 0", six, Status::Loaded, {"u1", "u2", "u3", "u4", "u5"}, 0},
        {"a revision written as text", Json{{"revision", "12"}, {"accounts", Json::array()}}, Status::Loaded, {}, 12},
        {"bad entries skipped, a repeated id replaces in place",
         Json{{"revision", 3}, {"accounts", mixed}}, Status::Loaded, {"u1", "u4"}, 3},
        {"an object without accounts", Json::object(), Status::Unavailable, {}, 0},
        {"nothing stored", std::nullopt, Status::Missing, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vault.values.remove(kSavedKey); // before the restore at construction reads it
        // A new state for each case, so that no ids are left from the previous one. The record is
        // stored only after the construction, which makes load() the call that reads it.
        make(kNowhere);
        if (c.record)
            store(*c.record);
        EXPECT_EQ(load(), c.status);
        EXPECT_EQ(savedIds(), c.ids);
        // Missing counts as loaded: that nothing is stored is a known, empty list. An unavailable
        // record leaves open what it held.
        EXPECT_EQ(state->session().savedAccountsLoaded(), c.status != Status::Unavailable);
        if (c.status == Status::Loaded) {
            EXPECT_EQ(state->session().savedAccountsRevision(), c.revision);
        }
    }
    // The later "u1" entry won, in the first entry's place.
    make(kNowhere);
    // This record has neither a version nor a revision; the accounts alone are enough for it to be
    // read.
    store(Json{{"accounts", mixed}});
    load();
    EXPECT_EQ(state->session().savedAccounts().front().second.token, QStringLiteral("opaque"));
}

TEST_F(AppStateSession, AnOldArrayIsWrittenBackAsVersion2WithoutBlankRefreshTokens)
{
    // The bare array is the old form. Refresh tokens are trimmed on reading, so three spaces
    // become no token and " r2 " becomes "r2".
    store(Json::array({account(QStringLiteral("u1"), std::nullopt, QStringLiteral("   ")),
                       account(QStringLiteral("u2"), std::nullopt, QStringLiteral(" r2 "))}));
    ASSERT_EQ(load(), SessionState::SavedAccountsLoadStatus::Loaded);
    EXPECT_EQ(state->session().savedAccounts()[0].second.refreshToken, std::nullopt);
    EXPECT_EQ(state->session().savedAccounts()[1].second.refreshToken, QStringLiteral("r2"));
    runTask(state->session().persistSavedAccounts());
    const Json record = stored();
    EXPECT_EQ(record["version"], 2);
    // The array was read as revision 0, which the clock's time in microseconds exceeds, so the
    // time becomes the new revision.
    EXPECT_EQ(record["revision"].get<qint64>(), clock.nowMicros());
    // The key is left out altogether and not written as an empty text.
    EXPECT_FALSE(record["accounts"][0].contains("refreshToken"));
    EXPECT_EQ(record["accounts"][1]["refreshToken"], "r2");
    EXPECT_EQ(record["accounts"][1]["user"]["_id"], "u2");
}

TEST_F(AppStateSession, AnUnreadableRecordIsOverwrittenOnlyByAForcedWrite)
{
    // An object without accounts cannot be taken for an empty list, so loading reports it as
    // unavailable.
    store(Json{{"version", 2}});
    ASSERT_EQ(load(), SessionState::SavedAccountsLoadStatus::Unavailable);
    // Puts u1 into the list in memory, so the ordinary write that follows would have something to
    // store if it were let through.
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenFor("u1"), std::nullopt));
    runTask(state->session().persistSavedAccounts());
    EXPECT_EQ(stored(), (Json{{"version", 2}})) << "a partial list must not replace what could not be read";
    // Forcing replaces the record with the list in memory. From then on that list is what is
    // stored, so it counts as loaded.
    runTask(state->session().persistSavedAccounts(true));
    EXPECT_EQ(stored()["accounts"][0]["user"]["_id"], "u1");
    EXPECT_TRUE(state->session().savedAccountsLoaded());
}

TEST_F(AppStateSession, TheRevisionOnlyGrowsEvenWithTheClockBehindIt)
{
    // 1'000'000'000 µs put the stored revision 1000 s ahead of the test clock, as after a write by
    // a device whose clock runs fast.
    const qint64 ahead = clock.nowMicros() + 1'000'000'000;
    store(Json{{"version", 2}, {"revision", ahead}, {"accounts", Json::array()}});
    load();
    // The clock's time would be lower than the stored revision, so the write takes that revision
    // plus one. The second write counts on from the first, giving ahead + 1 and then ahead + 2.
    runTask(state->session().persistSavedAccounts());
    EXPECT_EQ(stored()["revision"].get<qint64>(), ahead + 1);
    runTask(state->session().persistSavedAccounts());
    EXPECT_EQ(stored()["revision"].get<qint64>(), ahead + 2);
}

TEST_F(AppStateSession, FiveSavedAccountsAdmitOnlyThemselves)
{
    Json five = Json::array();
    for (int i = 1; i <= 5; ++i)
        five.push_back(account(QStringLiteral("u%1").arg(i)));
    store(five);
    load();
    // The list is full, but u3 already has its place in it and may be saved again, while u6 would
    // be the sixth.
    EXPECT_TRUE(state->session().canSaveAccount(QStringLiteral("u3")));
    EXPECT_FALSE(state->session().canSaveAccount(QStringLiteral("u6")));
    EXPECT_EQ(state->session().savedAccountForToken(tokenFor("u2"))->user->id, QStringLiteral("u2"));
    // An empty token finds no account and does not match by chance.
    EXPECT_EQ(state->session().savedAccountForToken(QString()), std::nullopt);
}

TEST_F(AppStateSession, TokensExpireSixtySecondsEarly)
{
    // A token's expiry counts whole seconds, the clock microseconds, hence the division.
    const qint64 now = clock.nowMicros() / 1'000'000;
    // A token counts as expired with 60 s or less to go: now + 60 is expired, now + 61 is not.
    // Where no expiry can be read, as in the opaque text or the one with a broken middle part, the
    // token counts as not expired.
    const struct {
        QString token;
        bool expired;
    } cases[] = {
        {QStringLiteral("opaque"), false},
        {tokenFor("u1"), false},
        {tokenFor("u1", now + 30), true},
        {tokenFor("u1", now + 60), true},
        {tokenFor("u1", now + 61), false},
        {QStringLiteral("a.%%%.b"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(state->session().isTokenExpired(c.token), c.expired) << c.token.toStdString();
    // The owner is judged with the same leniency: a token that names no user passes for u1, and
    // one that names u2 is refused.
    EXPECT_TRUE(SessionState::isTokenForUser(QStringLiteral("opaque"), QStringLiteral("u1")));
    EXPECT_FALSE(SessionState::isTokenForUser(tokenFor("u2"), QStringLiteral("u1")));
}

TEST_F(AppStateSession, ActiveTokensGoToEveryCopy)
{
    const QString token = tokenFor("u1");
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), token, QStringLiteral("r1")));
    // One call serves several places: the access token goes under two vault keys, and the refresh
    // token goes into a record with the user's id, into the saved account's entry and, as a copy
    // of the record, into the preferences.
    runTask(state->session().persistActiveTokens());
    EXPECT_EQ(vault.values.value(QStringLiteral("velmina_jwt")), token);
    EXPECT_EQ(vault.values.value(QStringLiteral("token")), token);
    const auto record = AuthTokenRecord::decode(vault.values.value(QStringLiteral("active_refresh_token_v1")));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->userId, QStringLiteral("u1"));
    EXPECT_EQ(record->refreshToken, QStringLiteral("r1"));
    EXPECT_EQ(stored()["accounts"][0]["refreshToken"], "r1");
    EXPECT_TRUE(preferences.contains(TokenStorage::kCopyPrefix + QStringLiteral("active_refresh_token_v1")));
}

TEST_F(AppStateSession, ARefreshQueuedBeforeAnAccountSwitchStoresNothingOfTheOldAccount)
{
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenFor("u1"), QStringLiteral("r1")));
    // The first write waits for the recovery key (made on a worker thread);
    // the refreshed tokens queue behind it.
    spawnDetached(state->session().persistActiveTokens());
    // A different expiry gives u1 a second, distinct token, so the old and the refreshed one can
    // be told apart in the record.
    const QString refreshed = tokenFor("u1", 4'000'000'000);
    spawnDetached(state->session().handleTokensRefreshed(refreshed, QStringLiteral("r1b")));
    // The switch comes while the writes for u1 may still be queued. When they get their turn, u2
    // is the current user, and u1's tokens must not land under the active keys.
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u2")}), tokenFor("u2"), QStringLiteral("r2")));
    runTask(state->session().persistActiveTokens());
    EXPECT_EQ(vault.values.value(QStringLiteral("velmina_jwt")), tokenFor("u2"));
    // The refresh came while u1 was current, so u1's own entry carries the
    // refreshed pair (switching back must not present the older token), and
    // no other entry carries it.
    const Json record = stored();
    // Without this flag the loop would also pass on a record that had lost u1's entry.
    bool sawOld = false;
    for (const auto &entry : record["accounts"]) {
        if (entry["user"]["_id"] == "u1") {
            sawOld = true;
            EXPECT_EQ(entry["token"], refreshed.toStdString());
            EXPECT_EQ(entry["refreshToken"], "r1b");
        } else {
            EXPECT_NE(entry["token"], refreshed.toStdString());
        }
    }
    EXPECT_TRUE(sawOld);
}

TEST_F(AppStateSession, ARefreshedTokenOfAnotherUserIsIgnored)
{
    const QString token = tokenFor("u1");
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), token, QStringLiteral("r1")));
    // The token names u2 while u1 is signed in, so the pair is dropped as a whole: the refresh
    // token that came with it is not taken either.
    runTask(state->session().handleTokensRefreshed(tokenFor("u2"), QStringLiteral("r2")));
    EXPECT_EQ(state->sessionToken(), token);
    EXPECT_EQ(state->refreshToken(), QStringLiteral("r1"));
    // What the sign-in stored, and nothing of the other user.
    EXPECT_EQ(vault.values.value(QStringLiteral("velmina_jwt")), token);
}

TEST_F(AppStateSession, SignOutWaitsForQueuedWritesThenDeletesThenMarks)
{
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenFor("u1"), QStringLiteral("r1")));
    runTask(state->session().persistSavedAccounts(true));
    runTask(state->session().cacheCurrentUser());
    // Gives the sign-out a cached record of this user to delete, besides what lies in the vault.
    state->records()->setString(QStringLiteral("cached_chats_v2_u1"), QStringLiteral("[]"));
    spawnDetached(state->session().persistActiveTokens()); // still running when the sign-out starts
    runTask(state->session().clearSessionLocally(QStringLiteral("Вы вышли")));
    for (const char *key : {"velmina_jwt", "token", "user", "cached_user_json", "active_refresh_token_v1"})
        EXPECT_FALSE(vault.values.contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(preferences.contains(TokenStorage::kCopyPrefix + QStringLiteral("active_refresh_token_v1")));
    // u1 leaves the saved accounts too, but the record itself remains, with an empty list.
    EXPECT_TRUE(stored()["accounts"].empty());
    EXPECT_EQ(preferences.getBool(QStringLiteral("explicitly_logged_out")), true);
    EXPECT_FALSE(state->records()->getString(QStringLiteral("cached_chats_v2_u1")));
    // The record is gone for getString() at once, whereas its file is dealt with in the
    // background. Looking for the file before the flush has ended could still find it.
    runTask(state->records()->flushed());
    EXPECT_FALSE(QFile::exists(state->records()->filePathOf(QStringLiteral("cached_chats_v2_u1"))));
    EXPECT_EQ(state->currentUser(), nullptr);
    EXPECT_EQ(state->notices().back(), QStringLiteral("Вы вышли"));
    EXPECT_FALSE(state->session().mediaSessionScope().userId);
}

TEST_F(AppStateSession, ASignOutWaitsForATokenWriteThatIsReallyInFlight)
{
    // Puts a delay of 50 ms on the test clock in front of the same vault, so a write stays in
    // flight until the test moves the clock.
    SlowStore slow(vault, clock, 50ms);
    TokenStorageContext slowTokens{slow, &preferences, clock, QString()};
    // The fixture's own state works on the same vault and preferences. It goes first, so that what
    // is found there later comes from slowState alone.
    state.reset();
    AppState slowState(AppStateDeps{.clock = clock,
                                    .transport = transport,
                                    .endpoints = *endpoints,
                                    .socketFactory = {},
                                    .vault = slow,
                                    .tokens = slowTokens,
                                    .paths = AppPaths::under(dataDir.path()),
                                    .preferences = &preferences});
    // Moves the clock by one delay at each check. Slow operations that follow one another start
    // their delay only when the previous one has ended, so a single long step could leave the
    // later ones waiting. The flag is taken by reference because the coroutine changes it
    // meanwhile.
    const auto advanceUntil = [&](const bool &flag) {
        return processEventsUntil([&] {
            clock.advance(50ms);
            return flag;
        });
    };
    bool ready = false;
    spawnDetached(markDone(slowState.session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenFor("u1"),
                                                     QStringLiteral("r1")),
                           ready));
    ASSERT_TRUE(advanceUntil(ready));
    bool written = false;
    spawnDetached(markDone(slowState.session().persistActiveTokens(), written));
    ASSERT_TRUE(advanceUntil(written)); // the recovery key exists from here on

    // A refreshed token: a write that really has work to do.
    written = false;
    // Told apart from written because the handling can end in two ways: by running through or by
    // being overtaken by the sign-out, which is what is expected here.
    bool overtaken = false;
    spawnDetached(markEnded(slowState.session().handleTokensRefreshed(tokenFor("u1", 4'000'000'000), QStringLiteral("r1b")),
                            written, overtaken));
    bool signedOut = false;
    // The clock has not moved since the refresh began, so its write is still waiting when the
    // sign-out starts. The assertion below makes sure of that; otherwise the test would show
    // nothing about the order.
    spawnDetached(markDone(slowState.session().clearSessionLocally(std::nullopt), signedOut));
    ASSERT_FALSE(written) << "the write waits for the slow store";
    ASSERT_TRUE(advanceUntil(signedOut));
    EXPECT_TRUE(written) << "the sign-out ended only after the queued write";
    EXPECT_TRUE(overtaken) << "the refreshed tokens' handling went on under the sign-out";
    EXPECT_TRUE(slow.writtenKeys.contains(QStringLiteral("velmina_jwt")));
    // Looks into the vault behind the slow store. If the queued write came after the delete, its
    // token would still be lying here.
    for (const char *key : {"velmina_jwt", "token", "active_refresh_token_v1"})
        EXPECT_FALSE(vault.values.contains(QString::fromLatin1(key))) << key << " written after the delete";
    EXPECT_EQ(preferences.getBool(QStringLiteral("explicitly_logged_out")), true);
}

TEST_F(AppStateSession, ASignOutWhoseDeleteFailsStillLeavesTheMarker)
{
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenFor("u1"), QStringLiteral("r1")));
    runTask(state->session().persistActiveTokens());
    // The tokens are stored by now, so it is the delete that fails and they stay in the vault.
    vault.failWrites = true;
    // The caller gets the error, yet the session in memory is already cleared. The marker lies in
    // the preferences, which the failing vault does not affect.
    EXPECT_ANY_THROW(runTask(state->session().clearSessionLocally(std::nullopt)));
    EXPECT_EQ(state->sessionToken(), std::nullopt) << "the session is gone from memory at once";
    // Without the marker the next start would restore the copy that survived.
    EXPECT_EQ(preferences.getBool(QStringLiteral("explicitly_logged_out")), true);
}

} // namespace
