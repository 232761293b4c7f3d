// The e-mail change dialog against the test server: the address's limits,
// what is sent (the address trimmed, the password as typed), one request
// for a double press, the code's time read from the answer, its grouping and
// its copy, the proof of an account without an address, and the switch of
// account while it is open.

#include "ui/signed_in_window_test.h"

#include "models/user.h"
#include "services/open_link.h"
#include "state/session/session_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/account_email_dialog.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The same text names the route when a fault is set and when logged requests are counted, so
// method and path have to stay in this one form.
const char *const kRoute = "POST /api/users/request-email-change";
// The one seeded account without an address.
const QString kAddresslessAccount = QStringLiteral("777");

// Records what the dialog asks to open and opens nothing. Clearing opens makes the next launch
// report failure, which is how the error message is reached.
class MailLinks final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode mode) override
    {
        asked.push_back({url, mode});
        return opens;
    }
    std::vector<std::pair<QUrl, LaunchMode>> asked;
    bool opens = true;
};

// Each test begins with one account signed in with an address and an empty page shown. A test
// calls open(), drives the dialog by object name through type() and press(), and reads the labels,
// the server's request log or outcome. The dialog's task runs detached and writes into the
// fixture, so it has to learn when the fixture is gone.
class AccountEmailDialogTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // The store is emptied of earlier tests' changes before anyone signs in.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInWithAddress(kAnna, QStringLiteral("anna@velmina.test"));
        makeWindow();
        // The overlay host has to exist before open(), which looks for the dialog in its top
        // layer.
        overlays = new OverlayHost(&root, clock);
        showPage(new QWidget, {400, 760});
    }
    void signInWithAddress(const QString &id, std::optional<QString> email)
    {
        // Puts the account straight into the session, with no login form. A second call with
        // another id is the account switch the tests need, and nullopt for the address models a
        // device that knows none.
        const Tokens tokens = tokensFor(id);
        runTask(state->session().activateAccount(User::make({.id = id, .email = std::move(email)}), tokens.access,
                                                 tokens.refresh));
    }
    // Opens the dialog over the page; its outcome lands in `outcome`.
    AccountEmailDialog *open()
    {
        // The dialog's ways out of the process are replaced by recorders: the proof of identity,
        // the clipboard and the mail program. The state is the real one, so requests do reach the
        // test server.
        AccountEmailDialog::Deps deps{.state = *state,
                                      .requireToken =
                                          [this](QWidget *, AppState &) -> QCoro::Task<std::optional<QString>> {
                                              ++proofsAsked;
                                              // Hands out a copy, so the member keeps its value
                                              // for later comparison and for a second dialog. With
                                              // nullopt it acts as a proof the user cancelled.
                                              co_return copyOf(proofToken);
                                          },
                                      .copyText =
                                          [this](const QString &text) {
                                              // The text is recorded before the result is given,
                                              // so a failed copy appears in the list too.
                                              copied.push_back(text);
                                              return clipboardWorks;
                                          },
                                      .launcher = &links};
        // The lambda captures nothing and takes its data as parameters on purpose. A coroutine
        // keeps its parameters in its own frame, but captures live in the lambda object, a
        // temporary that is gone once the first suspension returns here.
        spawnDetached([](AccountEmailDialogTest *self, std::weak_ptr<int> alive,
                         AccountEmailDialog::Deps deps) -> QCoro::Task<> {
            std::optional<QVariantMap> result = co_await showAccountEmailDialog(self->page, std::move(deps));
            // A dialog left open by a test ends after its fixture has gone.
            if (alive.expired())
                co_return;
            // Reached only while the fixture exists. The outcome is set before closed, so a test
            // that waits for closed can read it at once.
            self->outcome = std::move(result);
            self->closed = true;
        }(this, fixtureAlive, std::move(deps)));
        // Lets the detached task get as far as showing the dialog; without this there might be no
        // layer to find yet.
        settle();
        OverlayLayer *layer = overlays->topLayer();
        if (!layer)
            return nullptr;
        // Skips the opening animation, so that clicks and screenshots meet the dialog in its final
        // place.
        layer->finishAnimation();
        return layer->findChild<AccountEmailDialog *>();
    }
    // Returns null when no child has that name and type. The test of an account without an address
    // uses this to tell a field that was never built from one that is hidden.
    template <typename T = QWidget>
    T *part(AccountEmailDialog *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }
    void type(AccountEmailDialog *dialog, const char *field, const QString &text)
    {
        auto *input = part<AuthTextField>(dialog, field);
        // A fatal assertion leaves this helper only, not the test that called it; the failure is
        // recorded and the test runs on.
        ASSERT_NE(input, nullptr) << field;
        // setText replaces the whole content, so a field can be filled again without clearing it
        // first.
        input->edit()->setText(text);
    }
    void press(AccountEmailDialog *dialog, const char *name)
    {
        auto *button = part(dialog, name);
        ASSERT_NE(button, nullptr) << name;
        // Children of a hidden step are still found by name, so visibility is checked apart; a
        // user could not press such a button.
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }
    // The next answer of the route, whatever it is asked.
    void answer(Json body)
    {
        // The fault replaces the server's body but keeps status 200, so the dialog treats it as a
        // success. Set it before the press that sends the request.
        control.post(QStringLiteral("/__test/fault"), Json{{"route", kRoute}, {"status", 200}, {"body", std::move(body)}});
    }
    QString text(AccountEmailDialog *dialog, const char *name)
    {
        // A hidden label reads as empty text, just like a missing one, so a check cannot pass on
        // words left over in a step that is not shown.
        auto *label = part<QLabel>(dialog, name);
        return label && label->isVisible() ? label->text() : QString();
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    bool onCodeStep(AccountEmailDialog *dialog)
    {
        // The step is read only after the request has ended, since before that the dialog is still
        // on the form. Step 0 is the form and step 1 the code; false means a timeout or a refusal.
        return processEventsUntil([&] { return !dialog->busy(); }, 20000) && dialog->step() == 1;
    }
    void shoot(const QString &name)
    {
        // Makes four pictures, two themes by two widths, then puts back the light theme and the
        // 400 pixel width so that the checks after it see the layout the test began with.
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, 760});
                saveScreenshot(&root, QStringLiteral("email_change_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 760});
    }

    OverlayHost *overlays = nullptr;
    MailLinks links;
    std::optional<QString> proofToken;
    int proofsAsked = 0;
    std::vector<QString> copied;
    bool clipboardWorks = true;
    std::optional<QVariantMap> outcome;
    bool closed = false;
    // The number is never used; only the lifetime counts. The fixture is the sole owner, so the
    // task's weak pointer expires with it. A second owner would let the task write into a
    // destroyed fixture.
    std::shared_ptr<int> fixtureAlive = std::make_shared<int>(0);
};

TEST(EmailChangeRules, TheAddressTheTimeAndTheCodeReadAsTheFormSays)
{
    const QString domain = QStringLiteral("@velmina.test");
    // The domain part has 13 characters, so 241 letters before it make the longest accepted
    // address, 254 in all, and 242 make one too many.
    EXPECT_TRUE(isSendableEmail(QString(254 - domain.size(), u'a') + domain));
    EXPECT_FALSE(isSendableEmail(QString(255 - domain.size(), u'a') + domain));
    for (const char *bad : {"anna velmina@mail.test", "anna.velmina.test", "anna@velmina", "anna@", "@velmina.test", ""})
        EXPECT_FALSE(isSendableEmail(QString::fromUtf8(bad))) << bad;

    // A missing, null, fractional or wordy value falls back on 300 seconds, while whole numbers
    // are read even from text. The result is held between 0 and 3600: 99999 becomes 3600 and -5
    // becomes 0. A given 0 is kept and does not turn into the default.
    const std::pair<Json, int> times[] = {
        {Json::object(), 300},
        {Json{{"expiresIn", nullptr}}, 300},
        {Json{{"expiresIn", 99999}}, 3600},
        {Json{{"expiresIn", 600.5}}, 300},
        {Json{{"expiresIn", "минута"}}, 300},
        {Json{{"expiresIn", "120"}}, 120},
        {Json{{"expiresIn", 0}}, 0},
        {Json{{"expiresIn", -5}}, 0},
        {Json{{"expiresIn", 65}}, 65},
    };
    for (const auto &[answer, seconds] : times)
        EXPECT_EQ(emailCodeSeconds(answer), seconds) << answer.dump();

    // Only a code of exactly eight characters is split, four and four; six and nine stay whole.
    EXPECT_EQ(groupedEmailCode(QStringLiteral("ABCD2345")), QStringLiteral("ABCD 2345"));
    EXPECT_EQ(groupedEmailCode(QStringLiteral("123456")), QStringLiteral("123456"));
    EXPECT_EQ(groupedEmailCode(QStringLiteral("ABCDE2345")), QStringLiteral("ABCDE2345"));
}

TEST_F(AccountEmailDialogTest, TheLongestAddressIsSentAndOneMoreCharacterIsRefused)
{
    AccountEmailDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->firstEmail());
    EXPECT_TRUE(part(dialog, "email-change-password")->isVisible());
    const QString domain = QStringLiteral("@velmina.test");
    type(dialog, "email-change-address", QString(255 - domain.size(), u'a') + domain);
    type(dialog, "email-change-password", QStringLiteral("velmina-test"));
    press(dialog, "email-change-next");
    EXPECT_EQ(text(dialog, "email-change-error"), QStringLiteral("Введите корректный email"));
    // The refusal happens in the dialog itself: the server has not seen a request.
    EXPECT_EQ(requestsTo(QString::fromLatin1(kRoute)), 0);
    for (const char *bad : {"anna new@velmina.test", "anna.velmina.test", "anna@velmina"}) {
        type(dialog, "email-change-address", QString::fromUtf8(bad));
        press(dialog, "email-change-next");
        EXPECT_EQ(text(dialog, "email-change-error"), QStringLiteral("Введите корректный email")) << bad;
    }
    EXPECT_EQ(requestsTo(QString::fromLatin1(kRoute)), 0);
    // With the address now at the limit and accepted, the next message can only be about the
    // password.
    type(dialog, "email-change-address", QString(254 - domain.size(), u'a') + domain);
    type(dialog, "email-change-password", QString());
    press(dialog, "email-change-next");
    EXPECT_EQ(text(dialog, "email-change-error"), QStringLiteral("Введите текущий пароль"));
    type(dialog, "email-change-password", QStringLiteral("velmina-test"));
    press(dialog, "email-change-next");
    ASSERT_TRUE(onCodeStep(dialog)) << text(dialog, "email-change-error").toStdString();
    EXPECT_EQ(requestsTo(QString::fromLatin1(kRoute)), 1);
    // The server's own code: eight characters, shown in two groups.
    EXPECT_EQ(dialog->code().size(), 8);
    EXPECT_EQ(text(dialog, "email-change-code"), groupedEmailCode(dialog->code()));
    // 10:00 comes from the 600 seconds in the server's answer; the default would read 5:00.
    EXPECT_EQ(text(dialog, "email-change-time-left"), QStringLiteral("Код действителен ещё 10:00."));
    EXPECT_TRUE(part<AuthTextField>(dialog, "email-change-password")->text().isEmpty()) << "the password stayed";
}

TEST_F(AccountEmailDialogTest, TheAddressGoesTrimmedThePasswordAsTypedAndADoublePressSendsOnce)
{
    // The route does its work but its answer is held until the release below, so the dialog stays
    // busy for as long as the checks need.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kRoute}, {"afterRoute", true}, {"hold", true}});
    AccountEmailDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "email-change-address", QStringLiteral("  anna.new@velmina.test \t"));
    type(dialog, "email-change-password", QStringLiteral(" velmina-test "));
    press(dialog, "email-change-next");
    // The second press, past the button that went inert.
    dialog->submit();
    EXPECT_TRUE(dialog->busy());
    EXPECT_TRUE(part(dialog, "email-change-next")->findChild<VelminaSpinner *>()->isVisible());
    EXPECT_FALSE(part(dialog, "email-change-close")->isEnabled()) << "closing while the request runs";
    // The release is repeated because the request may not have reached the server yet; it reports
    // 0 released until there is an answer to let go.
    ASSERT_TRUE(processEventsUntil([&] { return control.post(QStringLiteral("/__test/release")).value("released", 0) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->busy(); }, 20000));
    const std::vector<Json> sent = bodiesOf(QString::fromLatin1(kRoute));
    ASSERT_EQ(sent.size(), 1u) << "a double press sent twice";
    // The whole body is compared, so an extra field would fail as well. The tab and spaces around
    // the address are gone, while those around the password are kept, since they may belong to it.
    EXPECT_EQ(sent[0], (Json{{"newEmail", "anna.new@velmina.test"}, {"currentPassword", " velmina-test "}}));
    // The server refused the padded password: its text shows, the form stays.
    EXPECT_EQ(dialog->step(), 0);
    EXPECT_EQ(text(dialog, "email-change-error"), QStringLiteral("Неверный пароль"));
    EXPECT_EQ(part<AuthTextField>(dialog, "email-change-password")->text(), QStringLiteral(" velmina-test "));
}

TEST_F(AccountEmailDialogTest, TheCodesTimeFollowsTheAnswerAndAnExpiredCodeOffersANewLetter)
{
    struct Case {
        Json answer;
        QString shown; // empty: expired at once
    };
    const Case cases[] = {
        {Json{{"success", true}, {"code", "ABCD2345"}}, QStringLiteral("Код действителен ещё 5:00.")},
        {Json{{"success", true}, {"code", "ABCD2345"}, {"expiresIn", 99999}}, QStringLiteral("Код действителен ещё 60:00.")},
        {Json{{"success", true}, {"code", "ABCD2345"}, {"expiresIn", 600.5}}, QStringLiteral("Код действителен ещё 5:00.")},
        {Json{{"success", true}, {"code", "ABCD2345"}, {"expiresIn", 0}}, QString()},
    };
    for (const Case &c : cases) {
        // The answer is set anew in each round because it serves one request only.
        answer(c.answer);
        AccountEmailDialog *dialog = open();
        ASSERT_NE(dialog, nullptr);
        type(dialog, "email-change-address", QStringLiteral("anna.new@velmina.test"));
        type(dialog, "email-change-password", QStringLiteral("velmina-test"));
        press(dialog, "email-change-next");
        ASSERT_TRUE(onCodeStep(dialog)) << c.answer.dump();
        EXPECT_EQ(text(dialog, "email-change-time-left"), c.shown) << c.answer.dump();
        // The restart button takes the place of the done button when the time is up, and copying
        // is switched off along with it. At 0 seconds this holds from the moment the code arrives.
        EXPECT_EQ(part(dialog, "email-change-restart")->isVisible(), c.shown.isEmpty()) << c.answer.dump();
        EXPECT_EQ(part(dialog, "email-change-done")->isVisible(), !c.shown.isEmpty()) << c.answer.dump();
        EXPECT_EQ(part(dialog, "email-change-copy")->isEnabled(), !c.shown.isEmpty()) << c.answer.dump();
        if (c.shown.isEmpty()) {
            EXPECT_EQ(text(dialog, "email-change-code-intro"),
                      QStringLiteral("Время действия кода истекло. Запросите новое письмо."));
            press(dialog, "email-change-restart");
            EXPECT_EQ(dialog->step(), 0);
            // Starting over keeps the address, so only the password has to be typed again.
            EXPECT_EQ(part<AuthTextField>(dialog, "email-change-address")->text(), QStringLiteral("anna.new@velmina.test"));
        }
        press(dialog, "email-change-close");
        ASSERT_TRUE(processEventsUntil([&] { return closed; }));
        // Closing gives no result even when a code was issued; only finishing gives one.
        EXPECT_EQ(outcome, std::nullopt);
        // Without this the next round's wait would end at once on the old value.
        closed = false;
    }
}

TEST_F(AccountEmailDialogTest, TheCountdownRunsOnTheClockAndExpiresTheCode)
{
    answer(Json{{"success", true}, {"code", "WXYZ6789"}, {"expiresIn", 65}});
    AccountEmailDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "email-change-address", QStringLiteral("anna.new@velmina.test"));
    type(dialog, "email-change-password", QStringLiteral("velmina-test"));
    press(dialog, "email-change-next");
    ASSERT_TRUE(onCodeStep(dialog));
    EXPECT_EQ(text(dialog, "email-change-time-left"), QStringLiteral("Код действителен ещё 1:05."));
    shoot(QStringLiteral("code_valid"));
    // The fixture's own clock is moved, so no real time passes: 65 - 6 leaves 59, shown as 0:59,
    // and 59 more seconds bring it to exactly 0.
    clock.advance(std::chrono::seconds(6));
    settle();
    EXPECT_EQ(text(dialog, "email-change-time-left"), QStringLiteral("Код действителен ещё 0:59."));
    clock.advance(std::chrono::seconds(59));
    settle();
    EXPECT_EQ(dialog->secondsLeft(), 0);
    EXPECT_TRUE(part(dialog, "email-change-restart")->isVisible());
    EXPECT_TRUE(part<QLabel>(dialog, "email-change-code")->property("expired").toBool());
    // An expired code is neither copied nor finished with.
    dialog->copyCode();
    dialog->finish();
    settle();
    EXPECT_TRUE(copied.empty());
    EXPECT_FALSE(closed);
    shoot(QStringLiteral("code_expired"));
}

TEST_F(AccountEmailDialogTest, AnEightCharacterCodeIsGroupedAndCopiedWithoutTheSpace)
{
    // The spaces around the code have to go before it is grouped: with them it is ten characters
    // long and would not be split.
    answer(Json{{"success", true}, {"code", " ABCD2345 "}, {"expiresIn", 600}});
    AccountEmailDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "email-change-address", QStringLiteral("anna.new@velmina.test"));
    type(dialog, "email-change-password", QStringLiteral("velmina-test"));
    press(dialog, "email-change-next");
    ASSERT_TRUE(onCodeStep(dialog));
    EXPECT_EQ(text(dialog, "email-change-code"), QStringLiteral("ABCD 2345"));
    clipboardWorks = false;
    press(dialog, "email-change-copy");
    EXPECT_EQ(snack(), QStringLiteral("Не удалось скопировать код. Попробуйте ещё раз."));
    clipboardWorks = true;
    press(dialog, "email-change-copy");
    // Two entries, since the failed attempt was recorded as well. Both hold the code without the
    // space that is only there for display.
    EXPECT_EQ(copied, (std::vector<QString>{QStringLiteral("ABCD2345"), QStringLiteral("ABCD2345")}));
    EXPECT_EQ(snack(), QStringLiteral("Код скопирован"));
    press(dialog, "email-change-open-mail");
    ASSERT_FALSE(links.asked.empty());
    EXPECT_EQ(links.asked.front().first, QUrl(QStringLiteral("mailto:")));
    links.opens = false;
    press(dialog, "email-change-open-mail");
    EXPECT_EQ(snack(), QStringLiteral("Не удалось открыть почтовое приложение"));
    press(dialog, "email-change-done");
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
    // Stops before the dereference below if the dialog closed without a result.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, (QVariantMap{{QStringLiteral("success"), true}}));
}

TEST_F(AccountEmailDialogTest, AnAccountWithoutAnAddressProvesItselfInsteadOfAPassword)
{
    // Anna as this device knows her: no address yet.
    signInWithAddress(kAnna, std::nullopt);
    AccountEmailDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->firstEmail());
    // The password field is not built at all for such an account, so the lookup gives null instead
    // of a hidden field.
    EXPECT_EQ(part(dialog, "email-change-password"), nullptr);
    EXPECT_TRUE(part(dialog, "email-change-proof-note")->isVisible());
    shoot(QStringLiteral("form_first"));
    type(dialog, "email-change-address", QStringLiteral("anna.new@velmina.test"));
    press(dialog, "email-change-next");
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->busy(); }));
    // proofToken is still unset here, so the proof counts as cancelled: it was asked for once,
    // nothing was sent, no error is shown and the typed address stays.
    EXPECT_EQ(proofsAsked, 1);
    EXPECT_EQ(dialog->step(), 0);
    EXPECT_EQ(dialog->error(), std::nullopt) << "a cancelled proof said something";
    EXPECT_EQ(requestsTo(QString::fromLatin1(kRoute)), 0);
    EXPECT_EQ(part<AuthTextField>(dialog, "email-change-address")->text(), QStringLiteral("anna.new@velmina.test"));
    press(dialog, "email-change-close");
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
    closed = false;

    // An account without an address at the server too: its management
    // token is what the server takes.
    control.post(QStringLiteral("/__test/account-security"), Json{{"userId", toStd(kAddresslessAccount)}, {"passwordAvailable", false}});
    signInWithAddress(kAddresslessAccount, QString());
    // The token comes from the server's own authorize route through the current session, so
    // switching to this account has to come first.
    const Json authorized = runTask(state->api().postAuthRequest(QStringLiteral("/account-security/authorize"),
                                                                 Json{{"password", ""}}))
                                .response()
                                .body;
    proofToken = readText(authorized, {"managementToken"});
    ASSERT_FALSE(proofToken->isEmpty());
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "email-change-address", QStringLiteral("helper.new@velmina.test"));
    press(dialog, "email-change-next");
    ASSERT_TRUE(onCodeStep(dialog)) << text(dialog, "email-change-error").toStdString();
    // The management token takes the place of currentPassword in the body. The last request is the
    // one compared.
    EXPECT_EQ(bodiesOf(QString::fromLatin1(kRoute)).back(),
              (Json{{"newEmail", "helper.new@velmina.test"}, {"managementToken", toStd(*proofToken)}}));
    // The token served that change only.
    press(dialog, "email-change-close");
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
    closed = false;
    dialog = open();
    type(dialog, "email-change-address", QStringLiteral("helper.other@velmina.test"));
    // The helper hands out the same token a second time, and this use of it is refused.
    press(dialog, "email-change-next");
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(text(dialog, "email-change-error"), QStringLiteral("Подтвердите действие ещё раз"));
}

TEST_F(AccountEmailDialogTest, AnotherAccountTurnsTheDialogIntoItsNoticeAndDropsTheLateAnswer)
{
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kRoute}, {"afterRoute", true}, {"hold", true}});
    AccountEmailDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    shoot(QStringLiteral("form"));
    type(dialog, "email-change-address", QStringLiteral("anna.new@velmina.test"));
    type(dialog, "email-change-password", QStringLiteral("velmina-test"));
    press(dialog, "email-change-next");
    // The switch happens while the first account's request is still held, so its answer can only
    // arrive after another account is signed in.
    signInWithAddress(kBoris, QStringLiteral("boris@velmina.test"));
    settle();
    EXPECT_TRUE(part(dialog, "email-change-account-changed")->isVisible());
    EXPECT_FALSE(part(dialog, "email-change-next")->isVisible());
    // While a request runs the close button is normally disabled; the notice lifts that, or the
    // user would be stuck until the answer came.
    EXPECT_TRUE(part(dialog, "email-change-close")->isEnabled()) << "the notice cannot be closed";
    ASSERT_TRUE(processEventsUntil([&] { return control.post(QStringLiteral("/__test/release")).value("released", 0) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return !dialog->busy(); }, 20000));
    // The late answer ends the busy state and nothing more: the dialog stays on step 0 and keeps
    // no code, so the second account never sees one issued to the first.
    EXPECT_EQ(dialog->step(), 0) << "Anna's code landed for Boris";
    EXPECT_TRUE(dialog->code().isEmpty());
    press(dialog, "email-change-close");
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
}

} // namespace
} // namespace velmina::testing
