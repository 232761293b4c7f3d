// Privacy, sessions, two-factor protection, e-mail, the profile, the account
// centre, the business profile, the linked sign-in methods, automatic media
// download and the app icon against the test server.

#include "settings_test_support.h"

#include "state/settings/account_settings.h"
#include "state/settings/appearance_settings.h"
#include "state/settings/external_sign_in.h"
#include "state/session/session_state.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Drives the account settings through a running application state against the test server and
// compares what a call returns with what is left in memory, in the stores and in the server's
// record of requests. The saving calls return an empty optional on success and a message on
// failure, while several loads and the unlinking report failure by throwing. A fault() is planted
// on a route before the call it should hit, and the server then answers with that status, body or
// delay. Stalled and held answers open a gap in which a test changes the account or sends a newer
// request, so the late answer can be seen to have no effect.
class AccountSettingsTest : public SettingsTest {
protected:
    AccountSettings &settings() { return state->accountSettings(); }

    // Fetches the code from the test server's own record, so no mail is read. A purpose that has
    // no code gives an empty string, and the confirming call then fails instead of this helper.
    QString codeOf(const QString &userId, const char *purpose)
    {
        const Json answer = control.get(QStringLiteral("/__test/codes?userId=") + userId);
        return QString::fromStdString(answer["codes"].value(purpose, std::string()));
    }
    // Reads the list held in memory and sends no request, so it shows what the previous call left
    // there and does not disturb the request counts.
    QStringList sessionIds()
    {
        QStringList ids;
        for (const Json &session : settings().sessions())
            ids.push_back(readText(session, {"id"}));
        return ids;
    }
};

TEST_F(AccountSettingsTest, PrivacyKeepsOtherKeysAndIsNotAppliedToAnotherAccount)
{
    ASSERT_EQ(runTask(settings().savePrivacySettings(Json{{"online", "contacts"}, {"calls", "nobody"}})), std::nullopt);
    // The second save names only "online". "calls" must still be "nobody" afterwards, so a save
    // merges its keys into the map and does not replace it.
    ASSERT_EQ(runTask(settings().savePrivacySettings(Json{{"online", "nobody"}})), std::nullopt);
    const Json expected{{"online", "nobody"}, {"calls", "nobody"}};
    // The privacy map is held twice, as a field of the user and under "privacy" in the user's
    // settings. Both copies have to change together, or readers of the two would disagree.
    EXPECT_EQ(state->currentUser()->privacy, expected);
    EXPECT_EQ(state->currentUser()->settings.value()["privacy"], expected);

    // The 300 ms delay leaves room to change the account while the save is still waiting for its
    // answer.
    fault("POST /api/users/update", {{"stallMs", 300}});
    EXPECT_TRUE(endsStaleAfterSwitch(settings().savePrivacySettings(Json{{"online", "everybody"}})));
    EXPECT_EQ(state->currentUserId(), kBoris);
    // Boris is current by now and has no privacy of his own, so a value here could only come from
    // Anna's late answer.
    EXPECT_FALSE(state->currentUser()->privacy.has_value());
}

TEST_F(AccountSettingsTest, SessionsAreListedAndTheOthersEndedOneByOneWithoutTheBulkRequest)
{
    // Anna has this device's session and two others.
    const Json mine = control.post(QStringLiteral("/__test/token"), Json{{"userId", kAnna.toStdString()}, {"session", true}});
    // The tokens come from the session just created, which makes it the session of this device. It
    // is the one that has to survive below.
    signIn(kAnna, {QString::fromStdString(mine["token"]), QString::fromStdString(mine["refreshToken"])});
    for (int i = 0; i < 2; ++i)
        control.post(QStringLiteral("/__test/token"), Json{{"userId", kAnna.toStdString()}, {"session", true}});
    runTask(settings().reloadSessionsOrThrow());
    ASSERT_EQ(settings().sessions().size(), 3u);

    // A 404 on the bulk route makes the client fall back to deleting the sessions by id. With
    // three sessions, one of them its own, that gives two single deletes.
    fault("DELETE /api/users/sessions/actions/revoke-others", {{"status", 404}});
    EXPECT_EQ(runTask(settings().revokeOtherSessions()), std::nullopt);
    EXPECT_EQ(bodiesOf(QStringLiteral("DELETE /api/users/sessions/:id")).size(), 2u);
    EXPECT_EQ(sessionIds(), QStringList{QString::fromStdString(mine["sessionId"])});

    // A session id goes into the path as one segment.
    const int codeRequests = requestsTo(QStringLiteral("/api/users/2fa/request"));
    // Put into the path unescaped, this id would climb out of the sessions route and reach the
    // two-factor request. The unchanged count on that route shows that it did not, and the list
    // keeps its one session.
    EXPECT_TRUE(runTask(settings().revokeSession(QStringLiteral("../2fa/request"))).has_value());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/users/2fa/request")), codeRequests);
    EXPECT_EQ(sessionIds().size(), 1);

    // A malformed answer keeps the list; only the throwing load says so.
    fault("GET /api/users/sessions", {{"status", 200}, {"body", {{"success", true}, {"sessions", {1}}}}, {"times", 2}});
    runTask(settings().refreshSessions());
    EXPECT_EQ(sessionIds().size(), 1);
    EXPECT_TRUE(failureOf(settings().reloadSessionsOrThrow()).has_value());
}

TEST_F(AccountSettingsTest, FallbackStopsAtTheFirstFailedDelete)
{
    control.post(QStringLiteral("/__test/token"), Json{{"userId", kAnna.toStdString()}, {"session", true}});
    runTask(settings().reloadSessionsOrThrow());
    ASSERT_FALSE(settings().sessions().empty());
    // A 405 starts the same fallback as a 404, and the first single delete then meets a 500.
    fault("DELETE /api/users/sessions/actions/revoke-others", {{"status", 405}});
    fault("DELETE /api/users/sessions/:id", {{"status", 500}, {"body", {{"error", "Нет"}}}});
    // Counted after the load above, so a difference later could only come from a reload made by
    // the revoking call itself.
    const int loads = requestsTo(QStringLiteral("/api/users/sessions"));
    EXPECT_TRUE(runTask(settings().revokeOtherSessions()).has_value());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/users/sessions")), loads) << "not reloaded after a failure";
}

TEST_F(AccountSettingsTest, TwoFactorProtectionOnAndOff)
{
    // Switching on comes first, so the second pass starts from a protected account and really has
    // something to switch off.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_EQ(runTask(settings().requestTwoFactorCode(on)), std::nullopt);
        // A wrong code has to be refused. A new code is requested after it, so the one read next
        // belongs to the latest request and does not depend on what the failed attempt did to the
        // earlier one.
        EXPECT_NE(runTask(settings().setTwoFactorEnabled(on, QStringLiteral("000000"))), std::nullopt);
        ASSERT_EQ(runTask(settings().requestTwoFactorCode(on)), std::nullopt);
        EXPECT_EQ(runTask(settings().setTwoFactorEnabled(on, codeOf(kAnna, "twoFactor"))), std::nullopt);
        // The flag lives in the appearance settings and in the user's settings. Both are checked
        // in both directions, because a change that reached one copy would leave the other showing
        // the old state.
        EXPECT_EQ(state->appearance().settings()["is2FAEnabled"], on);
        EXPECT_EQ(state->currentUser()->settings.value()["is2FAEnabled"], on);
    }

    ASSERT_EQ(runTask(settings().requestTwoFactorCode(true)), std::nullopt);
    fault("POST /api/users/2fa/confirm", {{"stallMs", 300}});
    // codeOf is an argument, so Anna's code is read while the task is being built, before the
    // account changes. The confirmation itself is therefore valid, and it is the switch that makes
    // it stale.
    EXPECT_TRUE(endsStaleAfterSwitch(settings().setTwoFactorEnabled(true, codeOf(kAnna, "twoFactor"))));
    // The key must be missing, not false: even a false value would mean that something had been
    // written into the settings of the next account.
    EXPECT_FALSE(state->appearance().settings().contains("is2FAEnabled"));
}

TEST_F(AccountSettingsTest, EmailChange)
{
    // This call returns a map for success and refusal alike, so the caller has to look at
    // "success" before using the code and its lifetime.
    const Json done = runTask(settings().requestEmailChange(QStringLiteral("velmina-test"), std::nullopt,
                                                            QStringLiteral("anna.new@velmina.test")));
    EXPECT_EQ(done["success"], true);
    EXPECT_EQ(done["code"].get<std::string>().size(), 8u);
    EXPECT_EQ(done["expiresIn"], 600);
    // An answer without a code or a time: an empty code, valid 300 s.
    fault("POST /api/users/request-email-change", {{"status", 200}, {"body", {{"success", true}}}});
    const Json bare = runTask(settings().requestEmailChange(QStringLiteral("velmina-test"), std::nullopt,
                                                            QStringLiteral("anna.new@velmina.test")));
    // The whole map is compared, so a missing default fails here and so does an additional key.
    EXPECT_EQ(bare, (Json{{"success", true}, {"code", ""}, {"expiresIn", 300}}));
    // A wrong password comes back as a map with "success" false and the text to show; no exception
    // leaves the call.
    const Json refused = runTask(settings().requestEmailChange(QStringLiteral("wrong"), std::nullopt,
                                                               QStringLiteral("anna.other@velmina.test")));
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["error"], "Неверный пароль");
}

TEST_F(AccountSettingsTest, ProfileUpdatesAreGuarded)
{
    EXPECT_EQ(runTask(settings().updateProfile({.bio = QStringLiteral("Пишу код")})), std::nullopt);
    EXPECT_EQ(state->currentUser()->bio, QStringLiteral("Пишу код"));

    // The answer is a well-formed 200, but it carries Boris's user. Only a comparison of the user
    // in the answer with the current account can catch it, and the bio saved before has to remain.
    fault("POST /api/users/update", {{"status", 200}, {"body", Json::parse(userJson(kBoris).toStdString())}});
    EXPECT_EQ(runTask(settings().updateProfile({.bio = QStringLiteral("чужое")})),
              l10n::tr("Сервер вернул данные другого аккаунта. Профиль не изменён."));
    EXPECT_EQ(state->currentUser()->bio, QStringLiteral("Пишу код"));

    // Here the answer is for the right account but comes after the switch. It must not write
    // Anna's text over the user who is current by then.
    fault("POST /api/users/update", {{"stallMs", 300}});
    EXPECT_TRUE(endsStaleAfterSwitch(settings().updateProfile({.bio = QStringLiteral("поздно")})));
    EXPECT_NE(state->currentUser()->bio, QStringLiteral("поздно"));
}

// Two updates whose answers come back in the other order: the newer asked
// stays, in memory and in the stored copy of the user.
TEST_F(AccountSettingsTest, TheNewestProfileUpdateAskedWinsWhicheverAnswersLast)
{
    // The first update is held until /__test/release is called. One use of the fault is enough for
    // it, so the second update passes freely and is answered first.
    fault("POST /api/users/update", {{"afterRoute", true}, {"hold", true}, {"times", 1}});
    bool olderEnded = false;
    // The lambda captures nothing and takes the task and the flag as parameters. Parameters are
    // kept in the coroutine's frame, while captures would be gone with the temporary lambda at the
    // end of this statement.
    spawnDetached([](QCoro::Task<std::optional<QString>> task, bool *ended) -> QCoro::Task<> {
        try {
            // The overtaken update may end normally or as stale. Either is accepted, since the
            // outcome that counts is which text stays.
            co_await std::move(task);
        } catch (const StaleAnswer &) {
        }
        *ended = true;
    }(settings().updateProfile({.bio = QStringLiteral("первое")}), &olderEnded));
    // The older request must have reached the server before the newer one is sent. Without this
    // wait the two could arrive in either order and the held answer might belong to the wrong one.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/users/update")) == 1; }));
    EXPECT_EQ(runTask(settings().updateProfile({.bio = QStringLiteral("второе")})), std::nullopt);
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return olderEnded; }));
    EXPECT_EQ(state->currentUser()->bio, QStringLiteral("второе")) << "the older answer landed over the newer";
    // The stored copy is read as well. An older answer that was kept out of memory but still saved
    // would bring the old text back when the copy is next loaded.
    const std::optional<QString> stored = runTask(state->tokenStorage().readValue(QStringLiteral("cached_user_json")));
    ASSERT_TRUE(stored);
    const UserPtr storedUser = User::fromAny(Json::parse(stored->toStdString()));
    ASSERT_TRUE(storedUser);
    EXPECT_EQ(storedUser->bio, QStringLiteral("второе")) << "the older answer was saved";
}

TEST_F(AccountSettingsTest, RefreshingTakesTheServersCopyAndSaysSoWhenItCannot)
{
    EXPECT_NO_THROW(runTask(settings().refreshAccountSettings()));
    EXPECT_EQ(state->currentUserId(), kAnna);

    // Hides the shared helper of the same name inside this test. It catches StateError alone, so a
    // different exception fails the test, and an empty text stands for success.
    const auto failureOf = [&](QCoro::Task<> task) {
        try {
            runTask(std::move(task));
        } catch (const StateError &error) {
            return error.message();
        }
        return QString();
    };
    const QString failed = l10n::tr("Не удалось обновить настройки аккаунта");
    fault("GET /api/auth/me", {{"status", 403}});
    EXPECT_EQ(failureOf(settings().refreshAccountSettings()), failed);

    // An answer that arrives after another account became current is not
    // this refresh's: it ends as stale, not as this account's failure.
    fault("GET /api/auth/me", {{"stallMs", 300}});
    // This has to be the stale ending: a StateError with the failure text would blame an account
    // that is no longer on screen.
    EXPECT_TRUE(endsStaleAfterSwitch(settings().refreshAccountSettings()));
}

// A rename that lands while the refresh's read is on its way is newer than
// the read: the refresh is overtaken, not failed.
TEST_F(AccountSettingsTest, ARefreshOvertakenByARenameIsNoFailure)
{
    // The refresh's read is held back while the rename below is sent and answered, which makes the
    // content of the read older than the name in memory.
    fault("GET /api/auth/me", {{"afterRoute", true}, {"hold", true}, {"times", 1}});
    const int reads = requestsTo(QStringLiteral("GET /api/auth/me"));
    // Three outcomes are told apart: no value while the refresh runs, an empty text when it ended
    // well, and the message when it threw.
    std::optional<QString> overtaken;
    spawnDetached([](QCoro::Task<> task, std::optional<QString> *outcome) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            *outcome = QString();
        } catch (const StateError &error) {
            *outcome = error.message();
        }
    }(settings().refreshAccountSettings(), &overtaken));
    // The wait is relative to the reads counted before, because signing in may already have asked
    // this route.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/auth/me")) == reads + 1; }));
    ASSERT_EQ(runTask(settings().updateProfile({.username = QStringLiteral("Анна Новая")})), std::nullopt);
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return overtaken.has_value(); }));
    // The check excludes just the failure message, so a quiet success and another ending are both
    // allowed. What must hold is the new name on the next line.
    EXPECT_NE(*overtaken, l10n::tr("Не удалось обновить настройки аккаунта"));
    EXPECT_EQ(state->currentUser()->username, QStringLiteral("Анна Новая"));
}

TEST_F(AccountSettingsTest, TheBusinessProfileIsKeptAndSwitchedOff)
{
    EXPECT_EQ(runTask(settings().saveBusinessProfile(Json{{"companyName", ""}})),
              QStringLiteral("Укажите название компании")) << "\"message\" wins over \"error\"";
    EXPECT_EQ(runTask(settings().saveBusinessProfile(Json{{"companyName", "Ромашка"}})), std::nullopt);
    EXPECT_TRUE(state->currentUser()->isBusiness());
    EXPECT_EQ(runTask(settings().loadBusinessProfile())["businessProfile"]["companyName"], "Ромашка");

    // A bare "success" without the changed user is not accepted as proof, so the account stays a
    // business one. The fault is used up by that call, and the next attempt reaches the real route
    // and succeeds.
    fault("DELETE /api/business-profile", {{"status", 200}, {"body", {{"success", true}}}});
    EXPECT_EQ(runTask(settings().disableBusinessProfile()), l10n::tr("Не удалось отключить бизнес-аккаунт"));
    EXPECT_TRUE(state->currentUser()->isBusiness());
    EXPECT_EQ(runTask(settings().disableBusinessProfile()), std::nullopt);
    EXPECT_FALSE(state->currentUser()->isBusiness());
}

TEST_F(AccountSettingsTest, TheAccountCentreTakesOnlyAValidRating)
{
    // The cases sit at the edges of the range: 100 is still taken, 101 and -1 are not, and "50" is
    // refused because it is a text even though its number would fit.
    const struct {
        Json rating;
        bool taken;
    } cases[] = {{100, true}, {101, false}, {-1, false}, {"50", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rating.dump());
        // Emptied for each case. Otherwise the 100 accepted in the first round would still be
        // there when 101 is refused, and the check for "rating" would fail.
        state->session().setAccountCenter(Json::object());
        fault("GET /api/account-center", {{"status", 200}, {"body", {{"rating", c.rating}, {"violations", Json::array()}}}});
        const std::optional<QString> failure = failureOf(settings().loadAccountCenter());
        EXPECT_EQ(!failure, c.taken);
        if (!c.taken) {
            EXPECT_EQ(failure, l10n::tr("Не удалось загрузить состояние аккаунта"));
        }
        EXPECT_EQ(state->session().accountCenter().contains("rating"), c.taken);
    }
}

TEST_F(AccountSettingsTest, LinkedMethodsAreListedAndUnlinked)
{
    ExternalSignIn &external = state->externalSignIn();
    // The proof that the user may manage the sign-in methods. The same value is used to start the
    // linking and later to undo it.
    const QString management = QStringLiteral("manage-") + kAnna;
    const QUrl url = runTask(external.startExternalSignIn(QStringLiteral("yandex"), false, nullptr, std::nullopt,
                                                          QStringLiteral("flow-1"), management));
    const Json flow = control.get(QStringLiteral("/__test/external/flow"));
    // The callback is put together by hand from two sides: the code comes from the server's record
    // of the flow, and the state from the address the client itself produced. Both must belong to
    // the same flow.
    QUrl callback(QStringLiteral("velmina://auth/yandex"));
    callback.setQuery(QStringLiteral("code=%1&state=%2").arg(QString::fromStdString(flow["code"]),
                                                             QUrlQuery(url).queryItemValue(QStringLiteral("state"))));
    EXPECT_EQ(runTask(external.finishExternalSignIn(QStringLiteral("yandex"), callback, Json::object()))["linked"], true);

    Json methods = runTask(settings().loadLinkedSignInMethods());
    ASSERT_EQ(methods["providers"].size(), 1u);
    EXPECT_EQ(methods["providers"][0]["provider"], "yandex");

    // First a wrong proof with a linked provider, then the right proof with a provider that is not
    // accepted. The two different messages show which of the checks stopped the call.
    EXPECT_EQ(failureOf(settings().unlinkExternalAccount(QStringLiteral("yandex"), QStringLiteral("stolen"))),
              QStringLiteral("Подтвердите управление аккаунтом"));
    EXPECT_EQ(failureOf(settings().unlinkExternalAccount(QStringLiteral("google"), management)),
              l10n::tr("Неверный способ входа"));
    EXPECT_EQ(failureOf(settings().unlinkExternalAccount(QStringLiteral("yandex"), management)), std::nullopt);
    EXPECT_TRUE(runTask(settings().loadLinkedSignInMethods())["providers"].empty());
}

TEST_F(AccountSettingsTest, AutoDownloadIsPerAccountAndPerChat)
{
    // The settings are stored under a key that ends in the account id, so Anna's choice and
    // Boris's never share an entry.
    runTask(settings().saveAutoDownloadSettings({.networkMode = AutoDownloadNetworkMode::never, .groupEnabled = false}));
    EXPECT_EQ(preferences.getString(QStringLiteral("velmina_media_network_mode_") + kAnna), QStringLiteral("never"));
    runTask(settings().setAutoDownloadException(QStringLiteral("chat-1"), ChatAutoDownloadOverride::always));
    EXPECT_EQ(settings().autoDownloadOverrideFor(QStringLiteral("chat-1")), ChatAutoDownloadOverride::always);

    signIn(kBoris, tokensFor(kBoris));
    // The settings of the new account are loaded after the sign-in has returned. The active
    // account id in the preferences marks the end of that load; reading earlier could still show
    // the previous account.
    ASSERT_TRUE(processEventsUntil([&] { return preferences.getString(QStringLiteral("velmina_media_active_account_id")) == kBoris; }));
    // Boris has saved nothing and so gets the defaults: Wi-Fi only, groups on, and no exception
    // even for the chat id that has one under Anna.
    EXPECT_EQ(settings().autoDownloadSettings().networkMode, AutoDownloadNetworkMode::wifiOnly);
    EXPECT_TRUE(settings().autoDownloadSettings().groupEnabled);
    EXPECT_EQ(settings().autoDownloadOverrideFor(QStringLiteral("chat-1")), ChatAutoDownloadOverride::inherit);

    signIn(kAnna, tokensFor(kAnna));
    ASSERT_TRUE(processEventsUntil([&] { return preferences.getString(QStringLiteral("velmina_media_active_account_id")) == kAnna; }));
    EXPECT_EQ(settings().autoDownloadSettings().networkMode, AutoDownloadNetworkMode::never);
    EXPECT_FALSE(settings().autoDownloadSettings().groupEnabled);
    EXPECT_EQ(settings().autoDownloadOverrideFor(QStringLiteral("chat-1")), ChatAutoDownloadOverride::always);

    // Going back to "inherit" removes the entry instead of storing the word, so a missing key and
    // an inherited setting are the same thing.
    runTask(settings().setAutoDownloadException(QStringLiteral("chat-1"), ChatAutoDownloadOverride::inherit));
    EXPECT_FALSE(preferences.contains(QStringLiteral("velmina_media_exception_") + kAnna + QStringLiteral("_chat-1")));

    // Signed out on a fresh device.
    makeOnServer();
    // "sometimes" is not a known mode. The load must fall back to Wi-Fi only, and the key shows
    // that a device without a user keeps its values under "anonymous".
    preferences.setString(QStringLiteral("velmina_media_network_mode_anonymous"), QStringLiteral("sometimes"));
    EXPECT_EQ(settings().autoDownloadAccountKey(), "anonymous");
    runTask(settings().loadAutoDownloadSettings());
    EXPECT_EQ(settings().autoDownloadSettings().networkMode, AutoDownloadNetworkMode::wifiOnly);
}

TEST_F(AccountSettingsTest, TheIconIsTheOneTheServerConfirms)
{
    // An unavailable icon is refused before anything is sent, which the empty list of requests
    // confirms.
    EXPECT_EQ(runTask(settings().setAppIcon(QStringLiteral("retro"))), l10n::tr("Иконка недоступна"));
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/settings/app-icon")).empty());

    // The server is set to confirm free5 whatever is asked for. The request for free1 below still
    // counts as a success, but free5 is what the session, the preferences and the settings keep.
    control.post(QStringLiteral("/__test/external/config"), Json{{"userId", kAnna.toStdString()}, {"appIcon", "free5"}});
    EXPECT_EQ(runTask(settings().setAppIcon(QStringLiteral("free1"))), std::nullopt);
    EXPECT_EQ(state->session().selectedAppIcon(), "free5");
    EXPECT_EQ(preferences.getString(QStringLiteral("velmina_selected_app_icon")), QStringLiteral("free5"));
    EXPECT_EQ(state->appearance().settings()["selectedAppIcon"], "free5");

    // Now the server confirms an icon that the client does not accept. The call fails and the
    // free5 from the previous step stays selected.
    control.post(QStringLiteral("/__test/external/config"), Json{{"userId", kAnna.toStdString()}, {"appIcon", "retro"}});
    EXPECT_EQ(runTask(settings().setAppIcon(QStringLiteral("free2"))), l10n::tr("Сервер не подтвердил выбранную иконку"));
    EXPECT_EQ(state->session().selectedAppIcon(), "free5");
}

} // namespace
} // namespace velmina
