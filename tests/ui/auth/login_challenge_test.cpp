// The login challenge page against the test server: choosing a method, a
// code, an approval awaited elsewhere with its 8 s poll on the test's clock,
// the final statuses, the recovery's new password, the account's own
// challenges, and a final answer that comes while a dialog covers the page.

#include "state/session/app_state_test_support.h"
#include "state/session/session_state.h"

#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/windows_log.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

using Params = AccountLoginChallengeScreen::Params;

// Runs the page in a bare widget with its own Navigator and OverlayHost instead of the whole app.
// A test makes a challenge with serverChallenge(), shows it with open(), acts through pick() and
// type(), and moves time with tick(). What the page was closed with lands in result, which
// closed() and closedWith() read. Requests are checked as running totals, so a count in the middle
// of a test includes the ones before it.
class Challenge : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        // The reset stands before initialize(), so the session starts against a server that keeps
        // nothing from the test before.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        session = std::make_unique<AppStateSignInSession>(*state);
        runTask(state->session().initialize());
        root = std::make_unique<QWidget>();
        media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        // No field keeps the controller: root owns it as its parent, and the picture test finds it
        // again with findChild().
        new ThemeController(root.get());
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        overlays = new OverlayHost(root.get(), clock);
        root->resize(500, 800);
        root->show();
        // The page under the challenge. A test that finds it on top again knows that the challenge
        // page has left the stack.
        base = new QWidget;
        navigator->push(base, QStringLiteral("/"));
        settle();
    }
    // The order matters: the pages were handed *session by reference, so the widgets go first,
    // then the deletions they left posted, and the session last. The explicit sendPostedEvents()
    // is needed because processEvents() alone, with no event loop running, does not deliver
    // DeferredDelete.
    void TearDown() override
    {
        WindowsLog::resetForTest();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session.reset();
    }

    // Five rounds, so that an event posted by a handler in one round still runs in a later one. It
    // waits for no condition: an answer from the server needs processEventsUntil() or idle().
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // A challenge the server keeps, as its sign-in answer would carry it.
    Json serverChallenge(Json options)
    {
        // Written over whatever the options hold, so that the challenge belongs to the account
        // whose codes codeOf() looks up.
        options["userId"] = toStd(kAnna);
        return control.post(QStringLiteral("/__test/login-challenge"), options);
    }

    // Pushes the page and returns it while it is still open. The push task ends when the page
    // closes, so it runs detached and leaves its value in result.
    AccountLoginChallengeScreen *open(Params params)
    {
        auto *page = new AccountLoginChallengeScreen(*session, std::move(params));
        // A fresh holder for this page: closed() then speaks of the page opened last, while the
        // task of an earlier page still writes into the holder it was given.
        result = std::make_shared<std::optional<std::optional<QVariant>>>();
        // The lambda captures nothing on purpose. Its closure is a temporary that is gone after
        // this statement, while the coroutine goes on; parameters are kept in the coroutine's own
        // frame, captures would not be.
        spawnDetached([](QCoro::Task<std::optional<QVariant>> pushing,
                         std::shared_ptr<std::optional<std::optional<QVariant>>> into) -> QCoro::Task<> {
            *into = co_await std::move(pushing);
        }(navigator->push(page, AccountLoginChallengeScreen::kRouteName), result));
        // The page has to stand in its final place before a test sends mouse clicks to its rows.
        navigator->finishTransition();
        settle();
        return page;
    }
    // False before the first open() too, when there is no holder yet.
    bool closed() const { return result && result->has_value(); }
    // Empty in two cases: the page is still open, or it was closed without a value. A test that
    // means the second one checks closed() first.
    std::optional<Json> closedWith() const
    {
        if (!closed() || !**result)
            return std::nullopt;
        // The value travels as a QVariantMap; going through compact JSON text lets the tests read
        // it as the same Json type as the server's bodies.
        return parseJson(QJsonDocument::fromVariant((**result)->toMap()).toJson(QJsonDocument::Compact));
    }

    // Ends when the page is no longer busy, which says nothing of a status request. After the
    // trusted device a test therefore calls idle() as well, which also waits for polling() to end.
    void pick(AccountLoginChallengeScreen *page, const QString &method)
    {
        QAbstractButton *row = page->methodRow(method);
        // An ASSERT in a helper leaves the helper, not the test that called it; that is also why
        // pick() returns void.
        ASSERT_NE(row, nullptr) << method.toStdString();
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return !page->busy(); }));
    }
    // Sends key events instead of setting the text, so that the field handles the input as typing.
    // Clearing first makes a second call replace the text: the recovery test fills the same two
    // fields three times.
    void type(AuthTextField *field, const QString &text)
    {
        field->edit()->clear();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field->edit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Reads the code from the server's store in place of a mailbox or an authenticator. A purpose
    // without a code gives an empty string, not a failure.
    QString codeOf(const char *purpose)
    {
        const Json answer = control.get(QStringLiteral("/__test/codes?userId=") + kAnna);
        return QString::fromStdString(answer["codes"].value(purpose, std::string()));
    }
    int sent(const QString &route) { return requestsTo(route); }
    // Ticks of the poll on the test's clock.
    void tick()
    {
        // Exactly one interval, so one call makes at most one poll due. The answer may still be on
        // its way on return; tests that read the outcome call idle() next.
        clock.advance(AccountLoginChallengeScreen::kPollInterval);
        settle();
    }
    // False when the time runs out, so the callers wrap it in ASSERT_TRUE rather than go on with a
    // request still out.
    bool idle(AccountLoginChallengeScreen *page)
    {
        return processEventsUntil([&] { return !page->busy() && !page->polling(); });
    }

    std::unique_ptr<AppStateSignInSession> session;
    std::unique_ptr<QWidget> root;
    // The raw pointers below belong to the widget tree under root and must not be used after
    // root.reset().
    MediaSettings *media = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlays = nullptr;
    QWidget *base = nullptr;
    // Two levels of optional for three states: the outer one is empty while the page is open, the
    // inner one is empty when it was closed without a value, and otherwise the inner one holds the
    // answer.
    std::shared_ptr<std::optional<std::optional<QVariant>>> result;
};

// Method, space and path, the form in which the server's records are searched. The same string
// names the route when a fault is set on it.
const QString kChallengeStatus = QStringLiteral("POST /api/auth/security/status");

TEST_F(Challenge, AnExpiredChallengeSendsNothingAndStopsWaiting)
{
    // The page's clock is past the expiry; an unreadable one is ignored.
    for (const char *expires : {"2025-12-31T23:00:00.000Z", "soon"}) {
        // Built by hand, as the server would not hand out such dates. The proven outside factor
        // makes the page wait from the moment it opens, without a method being picked, so one tick
        // is enough to reach the expiry check.
        auto *page = open({.challenge = Json{{"challengeId", "c-expired"},
                                             {"methods", {"trusted_device"}},
                                             {"externalFactorProved", true},
                                             {"expiresAt", expires}}});
        EXPECT_TRUE(page->waiting());
        EXPECT_TRUE(page->pollTimerRunning());
        // Taken anew in each pass, because the count runs on through both of them.
        const int before = sent(kChallengeStatus);
        tick();
        ASSERT_TRUE(idle(page));
        if (std::string(expires) == "soon") {
            EXPECT_EQ(sent(kChallengeStatus), before + 1) << "an unreadable expiry is ignored";
        } else {
            EXPECT_EQ(sent(kChallengeStatus), before) << "an expired challenge asked the server";
            EXPECT_FALSE(page->pollTimerRunning());
            EXPECT_FALSE(page->waiting());
            EXPECT_EQ(page->errorText(), QStringLiteral("Время подтверждения истекло. Вернитесь и начните вход заново."));
            // The accessible name carries the word for an error in front of the same text, for a
            // reader that cannot see how the label looks.
            EXPECT_EQ(page->errorLabel()->accessibleName(),
                      QStringLiteral("Ошибка: Время подтверждения истекло. Вернитесь и начните вход заново."));
        }
        // The next pass opens its page on base again, not over this one.
        navigator->pop();
        navigator->finishTransition();
        settle();
    }
}

TEST_F(Challenge, ATrustedDeviceIsAskedAtOnceThen409And500KeepThePollAnd410EndsIt)
{
    const Json challenge = serverChallenge({{"methods", {"email", "trusted_device"}}, {"matchingNumber", 42}});
    // One failure is used up per status request: picking the device gets 409, the first tick 500,
    // the second tick 410. A third tick must find no request to answer.
    control.post(QStringLiteral("/__test/login-challenge/status-failures"),
                 Json{{"challengeId", challenge["challengeId"]}, {"statuses", {409, 500, 410}}});
    auto *page = open({.challenge = challenge, .email = QStringLiteral("anna@velmina.test")});
    // The challenge offers two methods, so the request counted below comes from this choice and
    // not from opening the page.
    pick(page, QStringLiteral("trusted_device"));
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(sent(kChallengeStatus), 1) << "choosing the trusted device asks at once";
    EXPECT_EQ(page->message(), QStringLiteral("Запрос отправлен на доверенное устройство"));
    EXPECT_TRUE(page->waiting()) << "409 keeps waiting";
    EXPECT_TRUE(page->pollTimerRunning());
    // The error is shown beside the waiting state: a failed request is told to the user without
    // ending the poll.
    EXPECT_TRUE(page->errorText().has_value());
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("login-challenge-matching"))->isVisibleTo(page));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("login-challenge-matching"))->text(),
              QStringLiteral("Номер для сверки: 42"));
    EXPECT_FALSE(page->codeField()->isVisibleTo(page)) << "no code for a trusted device";

    tick();
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(sent(kChallengeStatus), 2);
    EXPECT_TRUE(page->waiting()) << "500 keeps waiting";
    EXPECT_TRUE(page->pollTimerRunning());

    tick();
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(sent(kChallengeStatus), 3);
    EXPECT_FALSE(page->waiting()) << "410 is final";
    EXPECT_FALSE(page->pollTimerRunning());
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("login-challenge-matching"))->isVisibleTo(page));
    // No idle() here: nothing should be sent, so there is no answer to wait for.
    tick();
    EXPECT_EQ(sent(kChallengeStatus), 3) << "the poll went on after 410";
    // The trusted-device key went with every request.
    for (const Json &body : bodiesOf(kChallengeStatus))
        EXPECT_EQ(body["challengeId"], challenge["challengeId"]);
}

TEST_F(Challenge, AnApprovalElsewhereClosesThePageWithTheSignInAndNoPollRunsWhileCovered)
{
    const Json challenge = serverChallenge({{"methods", {"trusted_device"}}});
    auto *page = open({.challenge = challenge});
    pick(page, QStringLiteral("trusted_device"));
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(sent(kChallengeStatus), 1);
    tick();
    // The challenge is not approved yet, so the answers so far are valid ones that only lack
    // success.
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(sent(kChallengeStatus), 2) << "every 8 s while waiting";
    EXPECT_FALSE(closed()) << "an answer without success changes nothing";

    // A page over it pauses the poll.
    navigator->push(new QWidget, QStringLiteral("cover"));
    navigator->finishTransition();
    // Two whole intervals, so that a poll merely delayed by the cover would show as well.
    tick();
    tick();
    EXPECT_EQ(sent(kChallengeStatus), 2) << "the covered page kept asking";
    navigator->pop();
    navigator->finishTransition();
    // Approved once the page is uncovered, so it is the next tick's request that brings success.
    // The total stays at 2 until then.
    control.post(QStringLiteral("/__test/login-challenge/approve"), Json{{"challengeId", challenge["challengeId"]}});
    tick();
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    const std::optional<Json> answer = closedWith();
    ASSERT_TRUE(answer.has_value());
    // The page hands the sign-in answer with its token to whoever pushed it.
    EXPECT_TRUE(answer->contains("token")) << answer->dump();
    EXPECT_EQ(navigator->top(), base);
}

TEST_F(Challenge, AFinalAnswerThatComesUnderADialogIsDeliveredWhenTheDialogCloses)
{
    const Json challenge = serverChallenge({{"methods", {"trusted_device"}}});
    // Approved before the page opens, so the very first status answer is already the final one.
    control.post(QStringLiteral("/__test/login-challenge/approve"), Json{{"challengeId", challenge["challengeId"]}});
    // The route does its work and then its answer is held until the release below. That leaves a
    // gap in which the dialog can open between the request and its answer.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kChallengeStatus)}, {"afterRoute", true}, {"hold", true}});
    auto *page = open({.challenge = challenge});
    // Clicked directly, as pick() would wait for the page to stop being busy while this answer has
    // to stay out.
    QTest::mouseClick(page->methodRow(QStringLiteral("trusted_device")), Qt::LeftButton);
    // Both halves are needed: the server has the request, and the page is still waiting for its
    // answer.
    ASSERT_TRUE(processEventsUntil([&] { return sent(kChallengeStatus) == 1 && page->polling(); }));
    auto *content = new QLabel(QStringLiteral("Диалог"));
    content->setMinimumSize(200, 100);
    // The task is kept, since it ends only with the dialog; it is run to its end at the bottom of
    // the test.
    auto dialog = overlays->showDialog(content);
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !page->polling(); }));
    // Gives a page that closes too early the chance to do so before the check.
    settle();
    EXPECT_FALSE(closed()) << "the page closed under the dialog";
    EXPECT_TRUE(page->holdsAnswer()) << "the final answer was lost";
    overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return closed(); })) << "the kept answer did not go out";
    ASSERT_TRUE(closedWith().has_value());
    EXPECT_TRUE(closedWith()->contains("token"));
    runTask(std::move(dialog));
}

TEST_F(Challenge, ARecoveryGrantLeadsToTheNewPasswordWhichIsCheckedAndSentAsTyped)
{
    WindowsLog::resetForTest();
    // The log goes to this test's own directory, so the file read at the end holds nothing from
    // other tests. TearDown resets it again.
    WindowsLog::init(dataDir.path() + QStringLiteral("/logs"), clock);
    const Json challenge = serverChallenge({{"purpose", "recovery"}, {"methods", {"email", "recovery_code", "email_reset"}}});
    auto *page = open({.challenge = challenge, .email = QStringLiteral("anna@velmina.test")});
    EXPECT_EQ(page->titleText(), QStringLiteral("Восстановление доступа"));

    // The mailed link: the server's message, no code input.
    pick(page, QStringLiteral("email_reset"));
    EXPECT_EQ(page->message(), QStringLiteral("Ссылка для входа отправлена на почту"));
    EXPECT_FALSE(page->codeField()->isVisibleTo(page));
    // The backup code hides what is typed.
    pick(page, QStringLiteral("recovery_code"));
    EXPECT_TRUE(page->codeField()->isVisibleTo(page));
    EXPECT_EQ(page->codeField()->edit()->echoMode(), QLineEdit::Password);

    pick(page, QStringLiteral("email"));
    EXPECT_EQ(page->codeField()->edit()->echoMode(), QLineEdit::Normal);
    const QString code = codeOf("challengeEmail");
    // Guards against codeOf() finding nothing: an empty code would otherwise be typed and fail
    // much later.
    ASSERT_EQ(code.size(), 6);
    // Two spaces before and one after: a code of 123456 is typed as nine characters and has to
    // arrive as six.
    type(page->codeField(), QStringLiteral("  ") + code + QStringLiteral(" "));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->recoveryStep(); }));
    // The recovery step can show before the page has finished its work, and the next click needs
    // it idle.
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/auth/security/finish")).back()["code"], toStd(code))
        << "the code goes trimmed";
    EXPECT_FALSE(closed()) << "a recovery grant does not close the page";
    EXPECT_EQ(page->titleText(), QStringLiteral("Доступ восстановлен"));
    EXPECT_TRUE(page->newPasswordField()->isVisibleTo(page));

    // Twelve characters with the outer spaces, ten without. Either form is long enough, so only
    // the comparison with the sent body tells whether the spaces were kept.
    const QString password = QStringLiteral(" Correct-9x ");
    struct Row {
        QString password;
        QString repeat;
    };
    // One rule broken per row: nine equal characters, one short of ten, and then eleven characters
    // that differ in the last letter. Both get the same text.
    for (const Row &row : {Row{QStringLiteral("123456789"), QStringLiteral("123456789")},
                           Row{QStringLiteral("Correct-9xy"), QStringLiteral("Correct-9xz")}}) {
        type(page->newPasswordField(), row.password);
        type(page->repeatPasswordField(), row.repeat);
        QTest::mouseClick(page->savePasswordButton(), Qt::LeftButton);
        ASSERT_TRUE(idle(page));
        EXPECT_EQ(page->errorText(), QStringLiteral("Минимум 10 символов. Пароли должны совпадать.")) << row.password.toStdString();
    }
    EXPECT_EQ(sent(QStringLiteral("POST /api/auth/security/recovery/password")), 0) << "a refused password was sent";
    type(page->newPasswordField(), password);
    type(page->repeatPasswordField(), password);
    QTest::mouseClick(page->savePasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    const std::vector<Json> saved = bodiesOf(QStringLiteral("POST /api/auth/security/recovery/password"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["newPassword"], toStd(password)) << "the password goes as typed";
    ASSERT_TRUE(closedWith().has_value());
    EXPECT_TRUE(closedWith()->contains("recoveryGrant"));
    // Nothing secret reached the app's log.
    WindowsLog::waitIdle();
    QFile file(dataDir.path() + QStringLiteral("/logs/velmina.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The positive check gives the absences below their meaning: an empty file would pass those
    // too.
    EXPECT_TRUE(text.contains("--- start"));
    EXPECT_FALSE(text.contains(code.toUtf8()));
    // Searched without the spaces, so it finds the saved password trimmed or whole, and also the
    // two refused ones that begin with it.
    EXPECT_FALSE(text.contains("Correct-9x"));
    EXPECT_FALSE(text.contains(QByteArray::fromStdString(saved[0]["recoveryGrant"].get<std::string>())));
}

TEST_F(Challenge, PostponingThePasswordClosesWithTheGrantAndSendsNoPassword)
{
    const Json challenge = serverChallenge({{"purpose", "recovery"}, {"methods", {"totp"}}, {"waitOnFinish", false}});
    auto *page = open({.challenge = challenge});
    pick(page, QStringLiteral("totp"));
    type(page->codeField(), codeOf("challengeTotp"));
    // Return in the field has to do what the confirm button does in the other tests.
    QTest::keyClick(page->codeField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return page->recoveryStep(); }));
    ASSERT_TRUE(idle(page));
    // The grant has been received by now, so putting the password off must still give it to the
    // opener.
    QTest::mouseClick(page->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    ASSERT_TRUE(closedWith().has_value());
    EXPECT_TRUE(closedWith()->contains("recoveryGrant"));
    EXPECT_EQ(sent(QStringLiteral("POST /api/auth/security/recovery/password")), 0);
}

TEST_F(Challenge, AWrongCodeShowsTheServersTextAndLeavingGivesNothing)
{
    const Json challenge = serverChallenge({{"methods", {"email"}}});
    auto *page = open({.challenge = challenge});
    pick(page, QStringLiteral("email"));
    type(page->codeField(), QStringLiteral("000000"));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(page->errorText(), QStringLiteral("Неверный код"));
    EXPECT_FALSE(closed());
    navigator->pop();
    // closed() must be true while closedWith() is empty; together they tell a page left without a
    // value from one that is still open.
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    EXPECT_FALSE(closedWith().has_value()) << "back gives the opener nothing";
}

TEST_F(Challenge, AnAccountChallengeUsesItsOwnPathsButTheRecoveryPasswordKeepsItsPath)
{
    // An account challenge is an action of someone already signed in, so this comes before the
    // page.
    signIn(kAnna, tokensFor(kAnna));
    // The proof's road: the page for an action of the signed-in account.
    Json challenge = serverChallenge({{"management", true}, {"methods", {"email"}}});
    // The task starts running at the call and pushes the page itself. open() is not used here, so
    // result stays empty and the outcome comes from the task.
    auto running = runLoginChallenge(base, *session, QString(), false, challenge, true);
    ASSERT_TRUE(processEventsUntil([&] { return navigator->topRouteName() == AccountLoginChallengeScreen::kRouteName; }));
    navigator->finishTransition();
    // The page was made inside runLoginChallenge(), so it is taken from the navigator; another
    // kind of page would give null.
    auto *page = qobject_cast<AccountLoginChallengeScreen *>(navigator->top());
    ASSERT_NE(page, nullptr);
    pick(page, QStringLiteral("email"));
    type(page->codeField(), codeOf("challengeEmail"));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    const LoginChallengeResult outcome = runTask(std::move(running));
    EXPECT_EQ(outcome.outcome, LoginChallengeResult::Answered);
    ASSERT_TRUE(outcome.answer.has_value());
    EXPECT_FALSE(readText(*outcome.answer, {"managementToken"}).isEmpty());
    EXPECT_EQ(state->currentUserId(), kAnna) << "nothing was signed in";
    EXPECT_EQ(sent(QStringLiteral("POST /api/account-security/challenge/select")), 1);
    EXPECT_EQ(sent(QStringLiteral("POST /api/account-security/challenge/finish")), 1);
    EXPECT_EQ(sent(QStringLiteral("POST /api/auth/security/select")), 0);

    // A recovery of the account: its actions under the account's base, the
    // password at the recovery's own path.
    challenge = serverChallenge({{"management", true}, {"purpose", "recovery"}, {"methods", {"email"}}});
    // Here the management flag is passed by hand, and the page's value goes to result as in the
    // other tests.
    page = open({.challenge = challenge, .management = true});
    pick(page, QStringLiteral("email"));
    type(page->codeField(), codeOf("challengeEmail"));
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->recoveryStep(); }));
    ASSERT_TRUE(idle(page));
    type(page->newPasswordField(), QStringLiteral("a-new-secret-1"));
    type(page->repeatPasswordField(), QStringLiteral("a-new-secret-1"));
    QTest::mouseClick(page->savePasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    // Two in all, one from each part of the test, while the sign-in's own finish path stays at
    // zero.
    EXPECT_EQ(sent(QStringLiteral("POST /api/account-security/challenge/finish")), 2);
    EXPECT_EQ(sent(QStringLiteral("POST /api/auth/security/recovery/password")), 1);
    EXPECT_EQ(sent(QStringLiteral("POST /api/auth/security/finish")), 0);
}

TEST_F(Challenge, ConfirmedPhoneChecksAtOnceAndAProvenFactorWaitsForTheFirstTick)
{
    // No methods at all: the page has nothing to click, so a request can only come from the page
    // itself.
    const Json ready = serverChallenge({{"purpose", "phone_recovery"}, {"phonePrimaryReady", true}, {"methods", Json::array()}});
    auto *page = open({.challenge = ready});
    // Waits for either end, so that a page closing wrongly fails at the checks below and not by
    // running out of time.
    ASSERT_TRUE(processEventsUntil([&] { return closed() || page->recoveryStep(); }));
    EXPECT_EQ(sent(kChallengeStatus), 1) << "a confirmed number checks once after the first frame";
    ASSERT_TRUE(idle(page));
    EXPECT_TRUE(page->recoveryStep());
    navigator->pop();
    navigator->finishTransition();
    settle();

    const Json proven = serverChallenge({{"externalFactorProved", true}, {"methods", Json::array()}});
    page = open({.challenge = proven});
    EXPECT_TRUE(page->waiting());
    settle();
    // Still the one request of the first half: the proven factor has added none before its tick.
    EXPECT_EQ(sent(kChallengeStatus), 1) << "a proven factor checked at once";
    tick();
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    EXPECT_EQ(sent(kChallengeStatus), 2);
}

TEST_F(Challenge, AnOutsideProvidersWaitingAnswerStartsThePollWithoutAnImmediateCheck)
{
    const Json challenge = serverChallenge({{"methods", {"external_vk"}}});
    auto *page = open({.challenge = challenge, .addingAccount = true});
    // Not pick(): the page stays busy until the provider's page on top of it gives an answer.
    QTest::mouseClick(page->methodRow(QStringLiteral("external_vk")), Qt::LeftButton);
    ExternalAuthScreen *provider = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (provider = qobject_cast<ExternalAuthScreen *>(navigator->top())) != nullptr; }));
    EXPECT_EQ(provider->options().provider, QStringLiteral("vk"));
    EXPECT_TRUE(provider->options().addingAccount);
    ASSERT_TRUE(provider->options().confirmationChallenge.has_value());
    EXPECT_EQ((*provider->options().confirmationChallenge)["challengeId"], challenge["challengeId"]);
    navigator->finishTransition();
    // Plays the provider page's result, which says that the approval is still awaited.
    navigator->pop(QVariantMap{{QStringLiteral("waiting"), true}});
    navigator->finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return !page->busy(); }));
    EXPECT_TRUE(page->waiting());
    EXPECT_TRUE(page->pollTimerRunning());
    EXPECT_FALSE(page->selectedMethod().has_value()) << "an outside method is not kept as chosen";
    // Time for a wrongly immediate check to be sent; the count must still be zero after it.
    settle();
    EXPECT_EQ(sent(kChallengeStatus), 0) << "the waiting answer was checked at once";
    tick();
    ASSERT_TRUE(idle(page));
    EXPECT_EQ(sent(kChallengeStatus), 1);
}

// ---- screens ----

TEST_F(Challenge, Screens)
{
    // A fresh challenge for each picture: a finished one answers 410.
    const auto shoot = [&](const QString &name, const std::function<void(AccountLoginChallengeScreen *)> &arrange,
                           const std::function<Json()> &challenge) {
        // Four pictures per name, two themes by two widths, such as challenge_code_dark_400.
        // challenge() is called inside the loops, and arrange() brings the page to the state to be
        // shown.
        for (const bool dark : {false, true}) {
            for (const int width : {400, 1200}) {
                root->findChild<ThemeController *>()->setForceDark(dark);
                root->resize(width, 800);
                auto *page = open({.challenge = challenge()});
                arrange(page);
                settle();
                saveScreenshot(root.get(), QStringLiteral("challenge_%1_%2_%3").arg(name, dark ? "dark" : "light").arg(width));
                navigator->pop();
                navigator->finishTransition();
                settle();
            }
        }
    };
    const Json methods = Json::array({"email", "totp", "trusted_device", "recovery_code", "external_vk"});
    shoot(QStringLiteral("choosing"), [](AccountLoginChallengeScreen *) {},
          [&] { return serverChallenge({{"methods", methods}}); });
    shoot(QStringLiteral("code"), [&](AccountLoginChallengeScreen *page) { pick(page, QStringLiteral("email")); },
          [&] { return serverChallenge({{"methods", methods}}); });
    shoot(QStringLiteral("waiting"), [&](AccountLoginChallengeScreen *page) {
        pick(page, QStringLiteral("trusted_device"));
        ASSERT_TRUE(idle(page));
    }, [&] { return serverChallenge({{"methods", methods}, {"matchingNumber", 57}}); });
    shoot(QStringLiteral("recovery"), [&](AccountLoginChallengeScreen *page) {
        pick(page, QStringLiteral("email"));
        type(page->codeField(), codeOf("challengeEmail"));
        QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return page->recoveryStep(); }));
        ASSERT_TRUE(idle(page));
        // Five characters and an empty repeat: the press gets the refusal text into the picture.
        type(page->newPasswordField(), QStringLiteral("short"));
        QTest::mouseClick(page->savePasswordButton(), Qt::LeftButton);
        ASSERT_TRUE(idle(page));
    }, [&] { return serverChallenge({{"purpose", "recovery"}, {"methods", {"email", "email_reset"}}}); });
    shoot(QStringLiteral("expired"), [&](AccountLoginChallengeScreen *page) {
        // The page waits from the start because of the proven factor; the tick makes it notice the
        // past date and show the expired state.
        tick();
        ASSERT_TRUE(idle(page));
    }, [] {
        return Json{{"challengeId", "c-expired"}, {"purpose", "recovery"}, {"methods", {"trusted_device", "recovery_code"}},
                    {"externalFactorProved", true}, {"expiresAt", "2025-12-31T23:00:00Z"}};
    });
}

} // namespace
