/*
 * Signs in from the login screen in two ways, by phone code and through Yandex ID, and checks
 * which account the shell ends up with. Both roads begin with loginShown and finish by polling
 * signedInUser, so they need a signed-out window and leave it on the shell. The test server
 * supplies what would arrive from outside: the SMS code for the phone, and the code and state for
 * Yandex. The Yandex road also replaces the process-wide handler for https links while it runs,
 * and hands the callback over through a second SingleInstance.
 */
#include "app/road_sign_in_ways.h"

#include "app/person_at_window.h"
#include "app/road_media_bubbles.h"
#include "app/road_support.h"

#include "single_instance.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/external_auth_buttons.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/phone_auth_entry.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/shell/main_shell.h"
#include "utils/clock.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

namespace velmina::testing {

namespace {

// The accounts the two roads must end in: the phone number leads to the first, the Yandex answer
// to the second. Signing in as somebody else therefore fails the road.
const QString kAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBorisId = QStringLiteral("6650a1f0c0ffee0000000002");

// Waits up to 20 seconds. A timeout is recorded as a failure and null is returned, so the caller
// still has to assert the result before using it.
LoginScreen *loginShown(QWidget &window)
{
    LoginScreen *login = nullptr;
    EXPECT_TRUE(processEventsUntil([&] { return (login = visibleOne<LoginScreen>(window)) != nullptr; }, 20000))
        << "the sign-in screen never showed";
    return login;
}

// Empty while no shell is visible, so a wait that compares it with an account id simply keeps
// polling until the shell is there.
QString signedInUser(QWidget &window)
{
    MainShell *shell = visibleOne<MainShell>(window);
    return shell ? shell->state().currentUserId() : QString();
}

} // namespace

void phoneSignInRoad(PersonAtWindow &person, QWidget &window)
{
    LoginScreen *login = loginShown(window);
    ASSERT_TRUE(login);
    QAbstractButton *byPhone = login->phoneEntry()->selector()->phoneSegment();
    // Visible is not enough for a click: the pointer must also reach the segment, with nothing
    // lying over it.
    ASSERT_TRUE(processEventsUntil([&] { return byPhone->isVisible() && person.reaches(byPhone, person.pointOf(byPhone)); }))
        << "the server's phone sign-in was never offered";
    person.shoot(QStringLiteral("phone_01_login"));
    ASSERT_TRUE(person.click(byPhone));

    PhoneAuthScreen *phone = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        phone = visibleOne<PhoneAuthScreen>(window);
        return phone && person.reaches(phone->numberField()->edit(), person.pointOf(phone->numberField()->edit()));
    })) << "the phone page never came";
    QLineEdit *number = phone->numberField()->edit();
    ASSERT_TRUE(person.click(number));
    // The +7 in the expected text is not typed here, so the cursor has to stand behind what the
    // field already holds.
    person.press(Qt::Key_End);
    person.type(QStringLiteral("(900) 111-22-33"));
    ASSERT_EQ(number->text(), QStringLiteral("+7 (900) 111-22-33")) << "the typed number did not reach the field";
    // Both consents are ticked before the code is asked for. The point is passed as a function, so
    // it can be worked out again while the page is still settling.
    for (const char *id : {"phone-auth-consent", "service-sms-consent"}) {
        QCheckBox *box = phone->consentBox(QString::fromLatin1(id));
        ASSERT_TRUE(person.clickWhenSteady(box, [&] { return std::optional(person.pointOf(box)); }, id));
        ASSERT_TRUE(box->isChecked()) << id;
    }
    person.shoot(QStringLiteral("phone_02_number"));
    QWidget *getCode = phone->numberButton();
    ASSERT_TRUE(person.clickWhenSteady(getCode, [&] { return std::optional(person.pointOf(getCode)); }, "Получить код"));
    // An attempt alone could be seen while the request is still running; the road goes on once the
    // page is idle too. On a timeout the page's own error text goes into the message.
    ASSERT_TRUE(processEventsUntil([&] { return phone->attempt().has_value() && !phone->busy(); }, 10000))
        << "no code was requested: " << phone->errorText().value_or(QString()).toStdString();

    // The SMS the server would have sent.
    const QString attempt = readText(*phone->attempt(), {"attemptId"});
    // The server files the codes of a phone sign-in under the attempt's id, which is why that id
    // goes into the userId parameter.
    const std::optional<Json> codes = getFromTestServer(QStringLiteral("/__test/codes?userId=") + attempt);
    ASSERT_TRUE(codes);
    // A missing phone code becomes an empty string, which the length check below turns into a
    // failure.
    const QString code = QString::fromStdString((*codes)["codes"].value("phone", std::string()));
    ASSERT_EQ(code.size(), 6);
    QLineEdit *codeField = phone->codeField()->edit();
    ASSERT_TRUE(processEventsUntil([&] { return codeField->isVisible() && person.reaches(codeField, person.pointOf(codeField)); }));
    person.shoot(QStringLiteral("phone_03_code_step"));
    ASSERT_TRUE(person.click(codeField));
    person.type(code);
    ASSERT_EQ(codeField->text(), code);
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return signedInUser(window) == kAnnaId; }, 20000))
        << "the code did not sign in: " << (visibleOne<PhoneAuthScreen>(window) ? visibleOne<PhoneAuthScreen>(window)->errorText().value_or(QString()).toStdString() : "");
    // The shell can already be visible while the phone page is still leaving, so this is a
    // separate wait.
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<PhoneAuthScreen>(window) == nullptr; })) << "the phone page stayed";
    person.shoot(QStringLiteral("phone_04_signed_in"));
}

void yandexSignInRoad(PersonAtWindow &person, QWidget &window)
{
    // Stands in for the system's browser: keeps the pages the app asks it to open.
    RecordingLinkHandler browser;
    // From here QDesktopServices::openUrl calls the recorder's open slot for https links instead
    // of starting a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // Declared after the recorder and so destroyed before it: the handler is unset while its
    // object still exists, also when an ASSERT returns early.
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    } unset;

    LoginScreen *login = loginShown(window);
    ASSERT_TRUE(login);
    ExternalAuthButtons *buttons = login->externalButtons();
    QAbstractButton *yandex = nullptr;
    // The button is looked up again on each pass, because it may appear only after the wait has
    // begun.
    ASSERT_TRUE(processEventsUntil([&] {
        yandex = buttons->options()->button(QStringLiteral("yandex"));
        return yandex && yandex->isVisible() && person.reaches(yandex, person.pointOf(yandex));
    })) << "the provider buttons never came";
    person.shoot(QStringLiteral("yandex_01_login"));
    ASSERT_TRUE(person.clickWhenSteady(yandex, [&] { return std::optional(person.pointOf(yandex)); }, "Яндекс ID"));

    ASSERT_TRUE(processEventsUntil([&] { return !browser.opened.isEmpty(); }, 10000)) << "no page went to the browser";
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].host(), QStringLiteral("oauth.yandex.ru"));
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<ExternalAuthScreen>(window) != nullptr; }));
    person.shoot(QStringLiteral("yandex_02_waiting"));

    // The provider's answer, as the browser would hand it to the system.
    const std::optional<Json> flow = getFromTestServer(QStringLiteral("/__test/external/flow"));
    ASSERT_TRUE(flow);
    // The state ties the opened page to the flow the server holds; a callback carrying another
    // flow's state would prove nothing about this sign-in.
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("state")),
              QString::fromStdString((*flow)["state"].get<std::string>()))
        << "the browser got another flow's page";
    QUrl callback(QStringLiteral("velmina://auth/yandex"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), QString::fromStdString((*flow)["code"].get<std::string>()));
    query.addQueryItem(QStringLiteral("state"), QString::fromStdString((*flow)["state"].get<std::string>()));
    callback.setQuery(query);
    // The system starts the program again with the link; the running one takes it.
    SystemClock clock;
    // Uses the same socket path as the running program, so ensure finds it and answers false: this
    // start is not the first. waitFor keeps the event loop turning meanwhile, which lets the app
    // in this process go on working.
    SingleInstance second(clock, instanceSocketPath());
    EXPECT_FALSE(QCoro::waitFor(second.ensure({"Velmina", callback.toString(QUrl::FullyEncoded).toStdString()})))
        << "the second start did not find the running program";
    ASSERT_TRUE(processEventsUntil([&] { return signedInUser(window) == kBorisId; }, 20000))
        << "the callback did not sign in";
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<ExternalAuthScreen>(window) == nullptr; }))
        << "the outside sign-in page stayed";
    person.shoot(QStringLiteral("yandex_03_signed_in"));
}

} // namespace velmina::testing
