// The sign-in screens: the field checks, the frame's layouts, the main
// button, the splash and restore pages, and login, registration and the
// e-mail code typed and clicked against the test server.

#include "state/session/app_state_test_support.h"
#include "state/session/session_state.h"

#include "l10n/app_lang.h"
#include "startup/velmina_app.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/auth_limits.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/register_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/gate/session_restore_gate.h"
#include "ui/gate/splash_screen.h"
#include "ui/auth/two_factor_screen.h"
#include "ui/auth/verify_email_screen.h"
#include "utils/windows_log.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// Runs five rounds of the event queue, because handling one event may post others: a show posts a
// layout, the layout posts a paint. It lets no set amount of time pass, so a state that hangs on a
// server answer or a running animation is awaited with processEventsUntil instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// ---- input limits ----------------------------------------------------------------------

TEST(AuthLimitsTable, NamesEmailsAndPasswords)
{
    // An error of nullopt means the check accepts the text. A text of nullopt is a different input
    // from an empty string, and the table holds both kinds.
    struct Row {
        std::optional<QString> (*check)(const std::optional<QString> &);
        std::optional<QString> text;
        std::optional<QString> error;
    };
    // With the 12 characters of the domain these make addresses of 76 and 77 characters, far below
    // the limit on the whole address, so just the length of the part before the @ decides: 64
    // passes and 65 is refused.
    const QString local64 = QString(64, QLatin1Char('a'));
    const QString local65 = QString(65, QLatin1Char('a'));
    const QString domain = QStringLiteral("@example.com");
    // 254 and 255 characters in all.
    const QString long254 = QStringLiteral("a@") + QString(248, QLatin1Char('b')) + QStringLiteral(".com");
    // 2 + 249 + 4 = 255, one more than the string above. Both have a domain label far longer than
    // 63 characters, so the accepted row shows that the check sets no limit of its own on a label.
    const QString long255 = QStringLiteral("a@") + QString(249, QLatin1Char('b')) + QStringLiteral(".com");
    // Guards the arithmetic of the two long addresses: if a literal is edited and the sum drifts,
    // the test stops here and not at a misleading table row.
    ASSERT_EQ(long254.size(), 254);
    // The rows come in pairs around each bound. Names are measured after trimming: "  Я  " has
    // five characters but counts as one. Passwords are not: " abcdefg" passes because its leading
    // blank makes the eighth character. Eight blanks are long enough yet still refused, with a
    // message of their own.
    const Row rows[] = {
        {AuthLimits::validateName, std::nullopt, QStringLiteral("Введите имя")},
        {AuthLimits::validateName, QStringLiteral("   "), QStringLiteral("Введите имя")},
        {AuthLimits::validateName, QStringLiteral("  Я  "), QStringLiteral("Минимум 2 символа")},
        {AuthLimits::validateName, QStringLiteral("  Ян  "), std::nullopt},
        {AuthLimits::validateName, QString(30, QLatin1Char('x')), std::nullopt},
        {AuthLimits::validateName, QString(31, QLatin1Char('x')), QStringLiteral("Не больше 30 символов")},
        {AuthLimits::validateEmail, QString(), QStringLiteral("Введите email")},
        {AuthLimits::validateEmail, QStringLiteral("  anna@velmina.test  "), std::nullopt},
        {AuthLimits::validateEmail, QStringLiteral("anna@velmina.t"), QStringLiteral("Неверный email")},
        {AuthLimits::validateEmail, QStringLiteral("anna@.velmina.test"), QStringLiteral("Неверный email")},
        {AuthLimits::validateEmail, QStringLiteral("an na@velmina.test"), QStringLiteral("Неверный email")},
        {AuthLimits::validateEmail, QStringLiteral("anna@vel@mina.test"), QStringLiteral("Неверный email")},
        {AuthLimits::validateEmail, QStringLiteral("anna@velmina..test"), QStringLiteral("Неверный email")},
        {AuthLimits::validateEmail, local64 + domain, std::nullopt},
        {AuthLimits::validateEmail, local65 + domain, QStringLiteral("Неверный email")},
        {AuthLimits::validateEmail, long254, std::nullopt},
        {AuthLimits::validateEmail, long255, QStringLiteral("Неверный email")},
        {AuthLimits::validatePassword, std::nullopt, QStringLiteral("Введите пароль")},
        {AuthLimits::validatePassword, QString(8, QLatin1Char(' ')), QStringLiteral("Пароль не может состоять из пробелов")},
        {AuthLimits::validatePassword, QStringLiteral("abcdefg"), QStringLiteral("Минимум 8 символов")},
        {AuthLimits::validatePassword, QStringLiteral(" abcdefg"), std::nullopt},
    };
    // The failure message cuts the input to 40 characters, so that the addresses of 254 and 255
    // characters don't flood the output, and prints a marker where there was no text at all.
    for (const Row &row : rows)
        EXPECT_EQ(row.check(row.text), row.error) << row.text.value_or(QStringLiteral("<absent>")).left(40).toStdString();
}

// ---- leaving the sign-in pages ----------------------------------------------------------

// The gate takes the sign-in pages down as soon as the session turns signed
// in, and the first prompt of the account (What's New) comes in on top; the
// sign-in's own answer, which arrives after its durable writes, must not
// sweep that prompt away with the pages that are already gone.
TEST(SignInPages, ASignInEndingAfterItsPageWentLeavesThePagesPushedSince)
{
    // Runs the same story for both shapes of the stack. At a first sign-in the page lies directly
    // on "/", when adding an account it lies on "/accounts", and that route is the one to return
    // to.
    for (const bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "adding an account" : "first sign-in");
        Navigator navigator;
        navigator.resize(400, 600);
        navigator.show();
        // The task of a push ends when its page leaves the stack, with the page's result. Awaiting
        // it here would hang the test, since the pops come further down, so it runs detached with
        // its result dropped.
        spawnDetached(withoutResult(navigator.push(new QWidget, QStringLiteral("/"))));
        if (adding)
            spawnDetached(withoutResult(navigator.push(new QWidget, QStringLiteral("/accounts"))));
        auto *signIn = new QWidget;
        spawnDetached(withoutResult(navigator.push(signIn, QStringLiteral("TwoFactorScreen"))));
        // The depth once the sign-in page is gone: "/" alone gives 1, "/" with "/accounts" gives
        // 2. The later checks count from this number.
        const int base = adding ? 2 : 1;
        navigator.popUntil(adding ? QStringLiteral("/accounts") : QStringLiteral("/"));
        ASSERT_EQ(navigator.depth(), base);
        spawnDetached(withoutResult(navigator.push(new QWidget, QStringLiteral("WhatsNewScreen"))));
        // The transition is deliberately left unfinished. The case needs a page that is off the
        // stack while its widget is alive and still known to the navigator; a finished slide would
        // no longer test that.
        ASSERT_EQ(navigator.routePageOf(signIn), signIn) << "the popped page is still sliding out";

        // The page is no longer on the stack, so the call must pop nothing: the depth stays at 2
        // for a first sign-in and 3 when adding, with the prompt still on top.
        popAfterSignIn(signIn, adding);
        EXPECT_EQ(navigator.depth(), base + 1);
        EXPECT_EQ(navigator.topRouteName(), QStringLiteral("WhatsNewScreen"));

        // Still on the stack, the sign-in page goes with what lies above it.
        auto *second = new QWidget;
        spawnDetached(withoutResult(navigator.push(second, QStringLiteral("TwoFactorScreen"))));
        spawnDetached(withoutResult(navigator.push(new QWidget, QStringLiteral("Other"))));
        // Three pages now lie above the base: the prompt, the sign-in page and "Other". The call
        // goes down to the base route, so the prompt under the sign-in page goes as well: 4 to 1
        // for a first sign-in, 5 to 2 when adding.
        popAfterSignIn(second, adding);
        EXPECT_EQ(navigator.depth(), base);
    }
}

// ---- frame and button ------------------------------------------------------------------

// A root with media settings (reduced motion) and a theme, as the app has.
class Frame : public ::testing::Test {
protected:
    // Both helpers are children of the root, which owns them. The theme controller is kept in no
    // member; a test that needs it finds it among the root's children.
    void SetUp() override
    {
        media = new MediaSettings(&root);
        media->setReducedMotion(true);
        new ThemeController(&root);
    }
    FakeClock clock; // outlives the widgets that hold its timers
    QWidget root;
    MediaSettings *media = nullptr;
};

// Checks the four corners around the two bounds. Width 800 is still narrow and 801 is wide; in the
// narrow layout, height 700 gets the roomy margins and 699 the tight ones. In the wide layout the
// height makes no difference, so both rows expect the same metrics.
TEST_F(Frame, LayoutsAtTheWidthAndHeightBounds)
{
    struct Row {
        QSize size;
        AuthScaffold::Metrics metrics;
    };
    const Row rows[] = {
        {{800, 700}, {.wide = false, .scrollTop = 42, .columnTop = 32, .columnBottom = 28}},
        {{800, 699}, {.wide = false, .scrollTop = 18, .columnTop = 20, .columnBottom = 18}},
        {{801, 700}, {.wide = true}},
        {{801, 699}, {.wide = true}},
    };
    for (const Row &row : rows) {
        // Each row gets a scaffold of its own, deleted at the end of the turn, so that no earlier
        // one is left under the root.
        auto *scaffold = new AuthScaffold(new QLabel(QStringLiteral("form")), true, &root);
        root.resize(row.size);
        // The root has no layout, so the scaffold doesn't follow its size and must be resized by
        // hand.
        scaffold->resize(row.size);
        root.show();
        // Showing the root shows just the children it has at that moment. From the second row on
        // the root is already visible, and a scaffold created under it stays hidden until it is
        // shown itself.
        scaffold->show();
        settle();
        EXPECT_EQ(scaffold->metrics(), row.metrics) << row.size.width() << "x" << row.size.height();
        // The brand title in the narrow layout, the hero in the wide one.
        EXPECT_EQ(scaffold->hero() != nullptr, row.metrics.wide);
        EXPECT_EQ(scaffold->brandTitle() != nullptr, !row.metrics.wide);
        EXPECT_TRUE(scaffold->child()->isVisibleTo(scaffold)) << "the form survives the change of layout";
        delete scaffold;
    }
}

// Walks one button through its three states. Without an action it is disabled at opacity 0.58,
// with an action it is enabled at 1.0, and while loading it is disabled and dimmed again although
// its action is still set.
TEST_F(Frame, TheButtonIsDimmedWithoutAnActionAndWhileLoading)
{
    auto *button = new AuthPrimaryButton(QStringLiteral("Войти"), &root);
    root.resize(300, 100);
    // The click goes to the centre of the button, so the button needs a real size, which no layout
    // gives it here.
    button->setGeometry(0, 0, 300, 48);
    root.show();
    settle();
    int presses = 0;
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->shownOpacity(), 0.58);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 0);

    button->setOnPressed([&] { ++presses; });
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->shownOpacity(), 1.0) << "reduced motion changes the opacity at once";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // The handler stays in place while loading, so the count staying at 1 shows that the loading
    // state itself blocks the click.
    button->setLoading(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->shownOpacity(), 0.58);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST_F(Frame, TheMethodSelectorWithoutAHandlerCannotChange)
{
    std::vector<bool> picked;
    // The handler receives true for the phone method. The selector reports the wish and changes
    // nothing by itself: after the click on the phone segment the e-mail segment is still the
    // checked one.
    AuthMethodSelector live(false, [&](bool phone) { picked.push_back(phone); }, &root);
    // Both selectors are locals with the root as parent. They are destroyed at the end of the
    // test, before the fixture's root, and take themselves off its list of children, so nothing is
    // deleted twice.
    AuthMethodSelector fixed(true, {}, &root);
    root.show();
    live.phoneSegment()->click();
    EXPECT_EQ(picked, std::vector<bool>{true});
    EXPECT_TRUE(live.emailSegment()->isChecked()) << "the owner decides what shows";
    EXPECT_FALSE(fixed.emailSegment()->isEnabled());
    EXPECT_TRUE(fixed.phoneSegment()->isChecked());
}

TEST_F(Frame, TheFieldsOutlinesFollowTheThemeAndTheState)
{
    // The field takes a function and not a finished decoration. The function looks up the colours
    // from the widget it is given, which is how the same field can show other colours after the
    // theme changes further down.
    AuthTextField field(
        [](const QWidget *w) {
            return authInputDecoration(w, VelminaColors::of(w), QStringLiteral("hint"), QStringLiteral("Email"),
                                       iconly(0xE93C));
        },
        &root);
    root.show();
    settle();
    // Showing a window may hand the focus to a field in it, and a focused field may draw another
    // outline. The next checks are about the outline at rest.
    field.clearFocus();
    const InputDecoration light = field.decoration();
    EXPECT_EQ(light.fill, QColor::fromRgba(0xFFFFFFFF));
    EXPECT_EQ(light.enabledBorder, (InputSide{1, QColor::fromRgba(0xFFE2E5EA)}));
    EXPECT_EQ(light.borderRadius, 16);
    EXPECT_EQ(field.currentSide(), light.enabledBorder);
    field.setError(QStringLiteral("Неверный email"));
    EXPECT_EQ(field.currentSide().width, 1);
    field.setFocus();
    field.activateWindow();
    // Asks a fresh decoration directly for its outline with the three flags set. The expected
    // side, 2 wide in the danger colour, thus doesn't depend on whether the window system really
    // gave this window the focus.
    EXPECT_EQ(authInputDecoration(&field, VelminaColors::of(&field), {}, {}, iconly(0xE93C)).sideFor(true, true, true),
              (InputSide{2, VelminaColors::of(&field).danger()}));

    ThemeController *theme = root.findChild<ThemeController *>();
    theme->setThemeKey(QStringLiteral("dark"));
    // Jumps to the end of the colour change, so that the comparisons below see the final dark
    // colours and not a mix on the way. The light values were copied before and keep their old
    // state.
    theme->finishAnimation();
    settle();
    EXPECT_NE(field.decoration().fill, light.fill) << "the dark fill is the blended surface";
    EXPECT_NE(field.decoration().enabledBorder, light.enabledBorder);

    // The label text is still passed in, but with showLabel off the decoration carries none, and
    // the height hint shrinks accordingly. The radius of 18 replaces the default of 16 checked
    // above.
    AuthTextField unlabelled([](const QWidget *w) {
        return authInputDecoration(w, VelminaColors::of(w), QStringLiteral("hint"), QStringLiteral("Email"),
                                   iconly(0xE93C), {.borderRadius = 18, .showLabel = false});
    });
    EXPECT_FALSE(unlabelled.decoration().label.has_value());
    EXPECT_EQ(unlabelled.decoration().borderRadius, 18);
    EXPECT_LT(unlabelled.sizeHint().height(), field.sizeHint().height()) << "no label space";
}

// The box a person sees is larger than the edit inside it: a click on the
// icon, in the padding under the text or after it puts the caret in the
// field, and Tab still leads from one field's edit to the next one's.
TEST_F(Frame, AClickAnywhereInAFieldsBoxPutsTheCaretInIt)
{
    const auto decoration = [](const QWidget *w) {
        return authInputDecoration(w, VelminaColors::of(w), QStringLiteral("hint"), QStringLiteral("Email"),
                                   iconly(0xE93C));
    };
    // The layout puts the fields under the root and owns neither of them; the root deletes them.
    // Two fields are needed so that the focus has somewhere else to be before each click.
    auto *column = new QVBoxLayout(&root);
    auto *first = new AuthTextField(decoration);
    auto *second = new AuthTextField(decoration);
    column->addWidget(first);
    column->addWidget(second);
    root.resize(400, 200);
    root.show();
    root.activateWindow();
    // A widget reports focus just while its window is the active one, so without this wait the
    // hasFocus checks would fail for a reason that has nothing to do with the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    settle();

    // The edit's rectangle is in the coordinates of the field around it, the same that the clicks
    // below use. The three points lie halfway between an edge of the edit and the box's edge: on
    // the left, below and on the right.
    const QRect edit = first->edit()->geometry();
    const QPoint points[] = {
        {edit.left() / 2, edit.center().y()},
        {edit.center().x(), (edit.bottom() + first->height()) / 2},
        {(edit.right() + first->width()) / 2, edit.center().y()},
    };
    for (const QPoint point : points) {
        // Makes sure that the point is inside the box but outside the edit. If a change of margins
        // let the edit cover it, the click could pass without the box doing anything.
        ASSERT_TRUE(first->rect().contains(point) && !edit.contains(point)) << point.x() << "," << point.y();
        // Takes the focus away before each click, so that a success at one point can't count for
        // the next one.
        second->edit()->setFocus();
        QTest::mouseClick(first, Qt::LeftButton, {}, point);
        EXPECT_TRUE(first->edit()->hasFocus()) << point.x() << "," << point.y();
    }
    // Starts at the inner edit and expects the next inner edit. If the box around it were a stop
    // of its own in the tab order, the focus would end up there instead.
    QTest::keyClick(first->edit(), Qt::Key_Tab);
    EXPECT_TRUE(second->edit()->hasFocus());
}

// ---- splash and restore --------------------------------------------------------------------

class Splash : public Frame {};

// With reduced motion the entrance starts in its end state: full opacity and scale, no offset. The
// hint's delay is not motion and still applies. It is counted on the fake clock, which moves just
// by the advances here: 1999 ms is too early, 1 ms more makes the 2 s.
TEST_F(Splash, TheHintOnlyAfterTwoSecondsAndTheFinalFrameAtOnceUnderReducedMotion)
{
    auto *splash = new SplashScreen(clock, SplashScreen::defaultLogoAsset, &root);
    root.resize(500, 800);
    splash->resize(500, 800);
    root.show();
    settle();
    EXPECT_DOUBLE_EQ(splash->progress(), 1.0);
    EXPECT_DOUBLE_EQ(splash->logoOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(splash->logoScale(), 1.0);
    EXPECT_DOUBLE_EQ(splash->titleOffset(), 0.0);
    EXPECT_TRUE(splash->logoLoaded());
    clock.advance(1999ms);
    EXPECT_FALSE(splash->slowStartHintShown());
    clock.advance(1ms);
    EXPECT_TRUE(splash->slowStartHintShown());
    settle();
    saveScreenshot(&root, QStringLiteral("auth_splash_hint"));
}

// The ring says the start is still going: it keeps turning after the hint has
// faded in, with or without motion, driven by the page's clock.
TEST_F(Splash, TheHintsRingKeepsTurningAfterTwoSeconds)
{
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        media->setReducedMotion(reduced);
        // Both turns share one clock, which the first leaves at 2900 ms (1900 + 100 + 3 × 300).
        // The second splash must still wait its own two seconds, so the delay has to count from
        // its creation and not from the clock's zero.
        auto *splash = new SplashScreen(clock, SplashScreen::defaultLogoAsset, &root);
        root.resize(500, 800);
        splash->resize(500, 800);
        root.show();
        settle();
        clock.advance(1900ms);
        EXPECT_DOUBLE_EQ(splash->ringAngle(), 0.0) << "no ring before the hint";
        clock.advance(100ms);
        ASSERT_TRUE(splash->slowStartHintShown());
        // Each further stretch of the clock turns it on, whatever the fade does.
        double last = splash->ringAngle();
        for (int i = 0; i < 3; ++i) {
            clock.advance(300ms);
            // Checks for a change and not for growth, so that an angle that starts again after a
            // full turn doesn't fail the test.
            EXPECT_NE(splash->ringAngle(), last) << "step " << i;
            last = splash->ringAngle();
        }
        delete splash;
    }
}

TEST_F(Splash, WithMotionTheEntranceStartsSmallAndAMissingLogoShowsTheBox)
{
    media->setReducedMotion(false);
    // The asset function ignores its argument and names a resource that doesn't exist, so the logo
    // can't load and the page must show its fallback.
    auto *splash = new SplashScreen(clock, [](bool) { return QStringLiteral(":/velmina/images/missing.svg"); }, &root);
    root.resize(500, 800);
    splash->resize(500, 800);
    root.show();
    // Read right after the show, with no settle() in between, because running events could let the
    // entrance move on or finish before it is looked at.
    EXPECT_LT(splash->progress(), 1.0);
    EXPECT_LT(splash->logoScale(), 1.0);
    EXPECT_FALSE(splash->logoLoaded());
    // Waits while real events run. The fake clock is never advanced in this test, so the entrance,
    // unlike the hint, doesn't depend on it.
    ASSERT_TRUE(processEventsUntil([&] { return splash->progress() >= 1.0; }, 5000));
    saveScreenshot(&root, QStringLiteral("auth_splash_missing_logo"));
}

TEST_F(Splash, TheRestorePageBusyAndFailed)
{
    int retries = 0;
    for (const bool busy : {true, false}) {
        // The busy page gets an empty action and has no retry button at all; the failed page gets
        // the counter and a button that runs it.
        auto *page = new SessionRestoreGate(busy, busy ? std::function<void()>() : [&] { ++retries; }, &root);
        root.resize(500, 800);
        page->resize(500, 800);
        root.show();
        page->show();
        settle();
        EXPECT_EQ(page->retryButton() == nullptr, busy);
        if (!busy) {
            QTest::mouseClick(page->retryButton(), Qt::LeftButton);
            EXPECT_EQ(retries, 1);
        }
        saveScreenshot(&root, busy ? QStringLiteral("auth_restore_busy") : QStringLiteral("auth_restore_failed"));
        delete page;
    }
    SessionRestoreGate withoutAction(false, {});
    // A failed page with an empty action differs from a busy one: its button exists but can't be
    // pressed.
    EXPECT_FALSE(withoutAction.retryButton()->isEnabled());
}

// ---- against the test server --------------------------------------------------------------

class SignIn : public AppStateTest {
protected:
    void SetUp() override
    {
        WindowsLog::resetForTest();
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}}); // the accounts' switches too
        // The two adapters are what the screens and the gate see of the app state. The app holds
        // references to them, so they must be made before it and outlive it.
        signInSession = std::make_unique<AppStateSignInSession>(*state);
        gateSession = std::make_unique<AppStateGateSession>(*state);
        // The restore runs to its end before an app exists, so the gate of each app built later
        // finds it completed and passes the splash quickly.
        runTask(state->session().initialize());
        ASSERT_TRUE(state->session().restoreCompleted());
    }
    void TearDown() override
    {
        // The app goes first because it refers to both adapters. Resetting them before it would
        // leave its screens with dangling references during their own destruction.
        app.reset();
        // Screens the gate let go of hold timers of this test's clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gateSession.reset();
        signInSession.reset();
    }

    // Separate from SetUp so that a test can first set preferences, flags on the server or the
    // language, and can build several apps in different sizes.
    void makeApp(QSize size = {500, 800})
    {
        app = std::make_unique<VelminaApp>(VelminaApp::Deps{.session = *gateSession,
                                                            .signIn = *signInSession,
                                                            .clock = clock,
                                                            .preferences = &preferences});
        // Set before the app is shown, so that the first frames already run without animations.
        app->media()->setReducedMotion(true);
        app->resize(size);
        app->show();
        clock.advance(100ms); // the splash's poll sees the finished restore
        settle();
    }

    Navigator &nav() { return *app->navigator(); }
    // Names the page the gate itself shows, whatever lies above it on the navigator. During a
    // two-factor step it is still "LoginScreen", and it turns to "MainShell" when the session is
    // signed in.
    QString gateScreen() { return app->gate()->currentScreenName(); }
    // Gives nullptr when the gate holds no login page. The gate drops that page at a sign-in, so
    // the tests fetch the pointer after makeApp and stop using it once the shell shows.
    LoginScreen *homeLogin() { return app->gate()->findChild<LoginScreen *>(); }
    template <typename T>
    T *top()
    {
        return qobject_cast<T *>(nav().top());
    }

    // Replaces the field's content. The new text arrives as key events rather than through
    // setText, so it passes the field's input limits as typed text does: 40 letters in a name
    // field capped at 30 leave 30.
    void type(AuthTextField *field, const QString &text)
    {
        field->edit()->clear();
        // Key by key, also for letters that have no key code of their own.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field->edit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    void typeLogin(LoginScreen *screen, const QString &email, const QString &password)
    {
        type(screen->emailField(), email);
        type(screen->passwordField(), password);
    }
    // The result is false when the wait ran out, so callers assert on it before they read what the
    // attempt left behind.
    bool waitIdle(LoginScreen *screen)
    {
        return processEventsUntil([screen] { return !screen->loading(); });
    }
    // Gives the recorded sign-in requests as an array, oldest use being index 0. Its size tells
    // how often a press reached the server, and each entry holds the sent fields under "body".
    Json loginBodies()
    {
        const Json answer = control.get(QStringLiteral("/__test/requests?route=POST%20/api/auth/login"));
        return answer["requests"];
    }
    // The flags are taken by value, so adding the user id changes a copy and the caller's object
    // stays as it was.
    void setFlags(const QString &userId, Json flags)
    {
        flags["userId"] = userId.toStdString();
        control.post(QStringLiteral("/__test/account"), flags);
    }
    // Gives an empty string when the server holds no such code. Where a missing code would make
    // the rest pointless, the test checks the length of 6 first.
    QString mailedCode(const QString &userId)
    {
        const Json answer = control.get(QStringLiteral("/__test/codes?userId=") + userId);
        return QString::fromStdString(answer["codes"].value("emailVerification", std::string()));
    }
    // Doesn't wait for the page's result, which comes just when the page is popped. The transition
    // is finished at once so that the page stands at its final place before a test clicks in it.
    void pushPage(QWidget *page, const QString &route)
    {
        spawnDetached(withoutResult(nav().push(page, route)));
        nav().finishTransition();
        settle();
    }

    // Members are destroyed in reverse order, so the app, declared last, goes before the adapters
    // it refers to, in the same order as in TearDown.
    std::unique_ptr<AppStateSignInSession> signInSession;
    std::unique_ptr<AppStateGateSession> gateSession;
    std::unique_ptr<VelminaApp> app;
};

TEST_F(SignIn, ASampleAccountSignsInAndTheGateLeavesTheSignInPage)
{
    makeApp();
    ASSERT_EQ(gateScreen(), QStringLiteral("LoginScreen"));
    LoginScreen *login = homeLogin();
    typeLogin(login, QStringLiteral("  anna@velmina.test  "), QStringLiteral("velmina-test"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    // The gate is watched rather than the login page, because the page goes away as part of the
    // success being awaited.
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    const Json bodies = loginBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["body"]["email"], "anna@velmina.test") << "the e-mail is sent trimmed";
    WindowsLog::waitIdle();
}

TEST_F(SignIn, AWrongPasswordShowsTheServersTextAndASecondPressIsIgnored)
{
    makeApp();
    LoginScreen *login = homeLogin();
    // The password itself is right; just the blanks around it make it wrong. If the page trimmed
    // it, the sign-in would succeed and the test would fail.
    typeLogin(login, QStringLiteral("anna@velmina.test"), QStringLiteral(" velmina-test "));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    // Checked before any events run after the click: the attempt must mark itself as loading at
    // once, otherwise a quick second press could slip through.
    EXPECT_TRUE(login->loading());
    EXPECT_FALSE(login->loginButton()->isEnabled());
    spawnDetached(login->login()); // the password's submit key meanwhile
    ASSERT_TRUE(waitIdle(login));
    EXPECT_EQ(login->errorText(), QStringLiteral("Неверный логин или пароль"));
    auto *banner = login->findChild<QLabel *>(QStringLiteral("AuthErrorBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->textFormat(), Qt::PlainText) << "server texts are plain text";
    const Json bodies = loginBodies();
    ASSERT_EQ(bodies.size(), 1u) << "the second press was ignored";
    EXPECT_EQ(bodies[0]["body"]["password"], " velmina-test ") << "the password is sent as typed";
    EXPECT_TRUE(login->loginButton()->isEnabled());
    saveScreenshot(app.get(), QStringLiteral("auth_login_error"));
}

TEST_F(SignIn, EmptyFieldsShowTheirMessagesAndSendNothing)
{
    makeApp();
    LoginScreen *login = homeLogin();
    // One field is malformed and the other empty, and both must show their message after a single
    // press; the check doesn't stop at the first error.
    type(login->emailField(), QStringLiteral("anna"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    EXPECT_EQ(login->emailField()->error(), QStringLiteral("Неверный email"));
    EXPECT_EQ(login->passwordField()->error(), QStringLiteral("Введите пароль"));
    EXPECT_FALSE(login->loading());
    EXPECT_EQ(loginBodies().size(), 0u);
}

TEST_F(SignIn, TheRememberedEmailIsRestoredAndCleared)
{
    // Must be stored before makeApp, since the page fills its field from the preferences when it
    // is built.
    preferences.setBool(LoginScreen::kRememberKey, true);
    preferences.setString(LoginScreen::kSavedEmailKey, QStringLiteral("boris@velmina.test"));
    makeApp();
    LoginScreen *login = homeLogin();
    settle();
    EXPECT_TRUE(login->rememberBox()->isChecked());
    EXPECT_EQ(login->emailField()->text(), QStringLiteral("boris@velmina.test"));

    login->rememberBox()->setChecked(false);
    type(login->passwordField(), QStringLiteral("velmina-test"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    // The choice is stored when the sign-in has ended, which may be after
    // the shell replaced the page.
    EXPECT_TRUE(processEventsUntil([&] { return !preferences.contains(LoginScreen::kSavedEmailKey); }));
    // Unchecking removes both keys and doesn't store a false, so the preferences end up as if the
    // box had never been used.
    EXPECT_FALSE(preferences.contains(LoginScreen::kRememberKey));
}

TEST_F(SignIn, ACheckedBoxStoresTheTrimmedEmailAndAnEmptySavedEmailIsNotRestored)
{
    preferences.setBool(LoginScreen::kRememberKey, true);
    // An empty address counts as none: although the remember key is true, the box comes up
    // unchecked.
    preferences.setString(LoginScreen::kSavedEmailKey, QString());
    makeApp();
    LoginScreen *login = homeLogin();
    settle();
    EXPECT_FALSE(login->rememberBox()->isChecked());
    login->rememberBox()->setChecked(true);
    typeLogin(login, QStringLiteral(" emma@velmina.test "), QStringLiteral("velmina-test"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    // Waits for a non-empty value and not for the key, because the key has existed with an empty
    // value from the start.
    EXPECT_TRUE(processEventsUntil([&] { return !preferences.getString(LoginScreen::kSavedEmailKey).value_or(QString()).isEmpty(); }));
    EXPECT_EQ(preferences.getBool(LoginScreen::kRememberKey), true);
    EXPECT_EQ(preferences.getString(LoginScreen::kSavedEmailKey), QStringLiteral("emma@velmina.test"));
}

TEST_F(SignIn, TheServersNextStepsOpenTheirPages)
{
    makeApp();
    LoginScreen *login = homeLogin();
    struct Row {
        const char *flag;
        const char *page;
    };
    for (const Row row : {Row{"twoFactorEnabled", "TwoFactorScreen"}, Row{"emailVerified", "VerifyEmailScreen"},
                          Row{"loginChallenge", "AccountLoginChallengeScreen"}}) {
        // The same app and login page serve all three rows. Resetting the server each time keeps
        // the flag of one row from deciding the answer in the next.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Two-factor and the login challenge are switched on to force a step, but emailVerified
        // must be switched off. The comparison gives false for that one name and true for the
        // others; it goes through std::string because comparing two char pointers would compare
        // addresses.
        setFlags(kAnna, Json{{row.flag, std::string(row.flag) != "emailVerified"}});
        typeLogin(login, QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QLatin1String(row.page); })) << row.page;
        nav().finishTransition();
        // The typed lookup gives nullptr in the rows of other pages, so these checks run just in
        // the row they belong to.
        if (auto *twoFactor = top<TwoFactorScreen>()) {
            EXPECT_EQ(twoFactor->userId(), kAnna);
            EXPECT_FALSE(login->loading()) << "the button is usable again at once";
        }
        if (auto *verify = top<VerifyEmailScreen>()) {
            EXPECT_EQ(verify->email(), QStringLiteral("anna@velmina.test"));
        }
        EXPECT_EQ(gateScreen(), QStringLiteral("LoginScreen"));
        nav().pop(); // the challenge yields nothing: the attempt ends silently
        nav().finishTransition();
        ASSERT_TRUE(waitIdle(login));
        EXPECT_FALSE(login->errorText().has_value()) << row.page;
    }
}

TEST_F(SignIn, AddAccountModePopsWithTrue)
{
    makeApp();
    typeLogin(homeLogin(), QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(homeLogin()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    settle();
    // Prompts that came in after the sign-in are taken away, so that the add-account page is
    // pushed onto a known stack.
    nav().popToFirst();

    // The outer optional tells whether the push has ended, the inner one whether the page returned
    // a value. A page that is merely dismissed would fill the outer and leave the inner empty, so
    // the two are asserted in turn.
    std::optional<std::optional<QVariant>> result;
    auto *adding = new LoginScreen(*signInSession, true);
    // The task and the target are parameters and not captures: a coroutine keeps its parameters in
    // its own frame, while captures would live in the lambda object, which is gone after this
    // statement.
    spawnDetached([](QCoro::Task<std::optional<QVariant>> push, std::optional<std::optional<QVariant>> &out) -> QCoro::Task<> {
        out = co_await std::move(push);
    }(nav().push(adding, QStringLiteral("/add-account")), result));
    nav().finishTransition();
    settle();
    EXPECT_NE(adding->findChild<QToolButton *>(QStringLiteral("AuthBackButton")), nullptr);
    typeLogin(adding, QStringLiteral("boris@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(adding->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->toBool(), true);
    EXPECT_EQ(state->currentUserId(), kBoris);
}

TEST_F(SignIn, LoginScreenshots)
{
    for (const char *theme : {"light", "dark"}) {
        for (const QSize size : {QSize(500, 800), QSize(1280, 800)}) {
            // The old app is destroyed before the next one is built. Leaving it to the assignment
            // in makeApp would construct the new app while the old one still existed.
            app.reset();
            // Widgets given to deleteLater are not removed by processEvents when no event loop is
            // running, so they are flushed explicitly before the next app starts on the same
            // clock.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            makeApp(size);
            app->theme()->setThemeKey(QString::fromLatin1(theme));
            app->theme()->finishAnimation();
            settle();
            LoginScreen *login = homeLogin();
            ASSERT_NE(login, nullptr);
            EXPECT_EQ(login->metrics().wide, size.width() > 800);
            type(login->emailField(), QStringLiteral("anna@velmina.test"));
            settle();
            saveScreenshot(app.get(), QStringLiteral("auth_login_%1_%2").arg(size.width()).arg(QLatin1String(theme)));
        }
    }
}

// Just above the wide bound the hero has least room: its chips wrap rather
// than widen it, so the form keeps its whole width inside the window.
TEST_F(SignIn, TheFormLiesInsideTheWindowJustAboveTheWideBound)
{
    for (const int width : {801, 900, 967}) {
        SCOPED_TRACE(width);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        makeApp({width, 800});
        LoginScreen *login = homeLogin();
        ASSERT_NE(login, nullptr);
        ASSERT_TRUE(login->metrics().wide);
        const QRect window = app->rect();
        // The form and the hero have different parents, so both rectangles are mapped into the
        // app's coordinates before they are compared with the window and each other.
        const QRect form(login->child()->mapTo(app.get(), QPoint(0, 0)), login->child()->size());
        const QRect hero(login->hero()->mapTo(app.get(), QPoint(0, 0)), login->hero()->size());
        EXPECT_TRUE(window.contains(form)) << form.x() << "+" << form.width();
        EXPECT_TRUE(window.contains(hero));
        // QRect::right() is the last column inside the rectangle: a hero at 0 with a width of 400
        // ends at 399, and a form starting at 400 lies beside it.
        EXPECT_LE(hero.right(), form.left()) << "the hero stays beside the form";
        // The search goes down through nested children, so a label inside a chip is checked as
        // well as the chip, each mapped into the hero's own coordinates.
        for (const QWidget *chip : login->hero()->findChildren<QWidget *>())
            EXPECT_TRUE(login->hero()->rect().contains(QRect(chip->mapTo(login->hero(), QPoint(0, 0)), chip->size())));
        if (width == 801)
            saveScreenshot(app.get(), QStringLiteral("auth_login_801_light"));
    }
}

// Under an English system every text of the sign-in page is English: no
// line of the form, the brand or the hero stays in Russian, neither drawn
// nor read out, and the longer English hero still leaves the form inside a
// window just above the wide bound.
TEST_F(SignIn, AnEnglishSystemGetsAnEnglishSignInPage)
{
    const EnglishInterface english;
    // Makes sure that the language really switched. Without it, a failure of the switch would look
    // like untranslated texts on the page.
    ASSERT_EQ(AppLang::code(), QStringLiteral("en"));
    for (const QSize size : {QSize(500, 800), QSize(801, 800), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        makeApp(size);
        LoginScreen *login = homeLogin();
        ASSERT_NE(login, nullptr);
        // Two checks complement each other: the expected English texts must have been painted, and
        // no Cyrillic may be found. An empty page would pass the second one alone.
        const QStringList painted = paintedTexts(app.get());
        EXPECT_TRUE(painted.contains(QStringLiteral("Sign in"))) << painted.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(painted.contains(QStringLiteral("Velmina")));
        const QStringList russian = cyrillicTexts(app.get());
        EXPECT_TRUE(russian.isEmpty()) << russian.join(QStringLiteral(" | ")).toStdString();
        if (login->metrics().wide) {
            const QRect form(login->child()->mapTo(app.get(), QPoint(0, 0)), login->child()->size());
            const QRect hero(login->hero()->mapTo(app.get(), QPoint(0, 0)), login->hero()->size());
            EXPECT_TRUE(app->rect().contains(form)) << form.x() << "+" << form.width();
            EXPECT_LE(hero.right(), form.left());
        }
        saveScreenshot(app.get(), QStringLiteral("auth_login_en_%1").arg(size.width()));
    }
}

// ---- registration ------------------------------------------------------------------------

TEST_F(SignIn, RegistrationCapsItsInputAndRefusesATrailingBlankInTheConfirmation)
{
    makeApp();
    auto *screen = new RegisterScreen(*signInSession, false);
    pushPage(screen, QStringLiteral("RegisterScreen"));
    // The first press with empty fields brings up the messages. The fields are then filled in with
    // too short texts to see the messages change without another press.
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    EXPECT_EQ(screen->nameField()->error(), QStringLiteral("Введите имя"));
    EXPECT_EQ(screen->confirmationField()->error(), QStringLiteral("Подтвердите пароль"));
    type(screen->nameField(), QStringLiteral("Я"));
    EXPECT_EQ(screen->nameField()->error(), QStringLiteral("Минимум 2 символа")) << "checks as the user types";
    type(screen->emailField(), QStringLiteral("new@velmina"));
    type(screen->passwordField(), QStringLiteral("short"));
    settle();
    EXPECT_EQ(screen->passwordField()->error(), QStringLiteral("Минимум 8 символов"));
    saveScreenshot(app.get(), QStringLiteral("auth_register_errors"));

    // Three caps at work on typed text: 40 letters leave 30 in the name, 300 leave 254 in the
    // e-mail, and 200 leave 128 in each password field. The first two are the longest lengths the
    // field checks accept.
    type(screen->nameField(), QString(40, QLatin1Char('n')));
    EXPECT_EQ(screen->nameField()->text().size(), 30);
    type(screen->emailField(), QString(300, QLatin1Char('e')));
    EXPECT_EQ(screen->emailField()->text().size(), 254);
    type(screen->passwordField(), QString(200, QLatin1Char('p')));
    EXPECT_EQ(screen->passwordField()->text().size(), 128);
    type(screen->confirmationField(), QString(200, QLatin1Char('p')));
    EXPECT_EQ(screen->confirmationField()->text().size(), 128);

    type(screen->nameField(), QStringLiteral("Новый"));
    type(screen->emailField(), QStringLiteral("new@velmina.test"));
    type(screen->passwordField(), QStringLiteral("password1"));
    // Ten characters against nine: the blank counts, so the confirmation doesn't match. The other
    // fields are valid, which makes this the one reason why nothing is sent.
    type(screen->confirmationField(), QStringLiteral("password1 "));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    EXPECT_EQ(screen->confirmationField()->error(), QStringLiteral("Пароли не совпадают"));
    EXPECT_FALSE(screen->loading());
    const Json sent = control.get(QStringLiteral("/__test/requests?route=POST%20/api/auth/register"));
    EXPECT_EQ(sent["requests"].size(), 0u);
}

TEST_F(SignIn, AVerifyAnswerReplacesTheRegistrationPage)
{
    makeApp();
    const int depth = nav().depth();
    auto *screen = new RegisterScreen(*signInSession, false);
    pushPage(screen, QStringLiteral("RegisterScreen"));
    type(screen->nameField(), QStringLiteral("  Новый Пользователь  "));
    type(screen->emailField(), QStringLiteral(" new@velmina.test "));
    type(screen->passwordField(), QStringLiteral("password1"));
    type(screen->confirmationField(), QStringLiteral("password1"));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QStringLiteral("VerifyEmailScreen"); }));
    nav().finishTransition();
    settle();
    // The registration page had raised the depth by one, and it is still raised by one now: the
    // verification took its place instead of being pushed on top, so going back can't lead to a
    // form that was already sent.
    EXPECT_EQ(nav().depth(), depth + 1) << "no registration page under the verification";
    EXPECT_EQ(top<VerifyEmailScreen>()->email(), QStringLiteral("new@velmina.test"));
    const Json sent = control.get(QStringLiteral("/__test/requests?route=POST%20/api/auth/register"));
    ASSERT_EQ(sent["requests"].size(), 1u);
    EXPECT_EQ(sent["requests"][0]["body"]["username"], "Новый Пользователь");
}

// ---- e-mail verification -----------------------------------------------------------------

TEST_F(SignIn, TheCountdownRunsFromSixtyAndAFailedResendLeavesTheButtonEnabled)
{
    // The countdown is followed on the fake clock: 60 at the start, 59 after 1 s, 0 after 59 s
    // more, and still 0 after another 5 s. The button's text carries the number while waiting and
    // drops it at 0.
    makeApp();
    auto *screen = new VerifyEmailScreen(*signInSession, QStringLiteral("nobody@velmina.test"), false);
    pushPage(screen, QStringLiteral("VerifyEmailScreen"));
    EXPECT_EQ(screen->resendButton()->text(), QStringLiteral("Отправить код ещё раз через 60 с"));
    EXPECT_FALSE(screen->resendButton()->isEnabled());
    clock.advance(1s);
    EXPECT_EQ(screen->resendButton()->text(), QStringLiteral("Отправить код ещё раз через 59 с"));
    saveScreenshot(app.get(), QStringLiteral("auth_verify_countdown"));
    clock.advance(59s);
    EXPECT_EQ(screen->resendSeconds(), 0);
    EXPECT_EQ(screen->resendButton()->text(), QStringLiteral("Отправить код ещё раз"));
    ASSERT_TRUE(screen->resendButton()->isEnabled());
    clock.advance(5s);
    EXPECT_EQ(screen->resendSeconds(), 0) << "the countdown stopped at 0";

    QTest::mouseClick(screen->resendButton(), Qt::LeftButton);
    // The snack is the sign that the failed answer has arrived. Looking at the button before it
    // would prove nothing about what a failure does to the wait.
    ASSERT_TRUE(processEventsUntil([&] { return app->overlays()->currentSnack() != nullptr; }));
    EXPECT_TRUE(screen->resendButton()->isEnabled()) << "a failed resend does not restart the wait";
    EXPECT_EQ(screen->resendSeconds(), 0);

    // Five digits never reach the server.
    type(screen->codeField(), QStringLiteral("12a345"));
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("12345"));
    // Calls submit() directly, so that its own check is tested and not just the state of a button,
    // and runs it to the end before the requests are counted.
    runTask(screen->submit());
    EXPECT_FALSE(screen->busy());
    const Json sent = control.get(QStringLiteral("/__test/requests?route=POST%20/api/auth/verify-code"));
    EXPECT_EQ(sent["requests"].size(), 0u);
}

TEST_F(SignIn, TheServersCodeSignsInAndPopsToTheFirstPage)
{
    setFlags(kAnna, Json{{"emailVerified", false}});
    makeApp();
    LoginScreen *login = homeLogin();
    typeLogin(login, QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return top<VerifyEmailScreen>() != nullptr; }));
    nav().finishTransition();
    VerifyEmailScreen *verify = top<VerifyEmailScreen>();
    // A successful resend restarts the wait.
    clock.advance(60s);
    // Read before the resend, to be compared with the later code at the end of the test.
    const QString first = mailedCode(kAnna);
    QTest::mouseClick(verify->resendButton(), Qt::LeftButton);
    // The wait jumping from 0 back to 60 marks a successful resend. Just then is the new code
    // read, as an earlier look could still give the first one.
    ASSERT_TRUE(processEventsUntil([&] { return verify->resendSeconds() == 60; }));
    const QString code = mailedCode(kAnna);
    ASSERT_EQ(code.size(), 6);
    type(verify->codeField(), code);
    QTest::mouseClick(verify->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_NE(code, first) << "the resend mailed a new code";
    // Back to the first page (the gate's prompts after a sign-in may follow).
    auto verificationShown = [&] {
        for (int i = 1; i < nav().depth(); ++i)
            if (qobject_cast<VerifyEmailScreen *>(nav().pageAt(i)))
                return true;
        return false;
    };
    EXPECT_TRUE(processEventsUntil([&] { return !verificationShown(); }));
}

TEST_F(SignIn, InAddAccountModeTheCodeReturnsToTheAccountsPage)
{
    makeApp();
    typeLogin(homeLogin(), QStringLiteral("boris@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(homeLogin()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    settle();
    nav().popToFirst();
    // Set after Boris has signed in and before Anna is tried, so that her correct password leads
    // to the verification page.
    setFlags(kAnna, Json{{"emailVerified", false}});
    pushPage(new NavigatorPage, QStringLiteral("/accounts"));
    auto *adding = new LoginScreen(*signInSession, true);
    pushPage(adding, QStringLiteral("/add-account"));
    typeLogin(adding, QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(adding->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return top<VerifyEmailScreen>() != nullptr; }));
    nav().finishTransition();
    type(top<VerifyEmailScreen>()->codeField(), mailedCode(kAnna));
    QTest::mouseClick(top<VerifyEmailScreen>()->confirmButton(), Qt::LeftButton);
    // The stack was the first page, "/accounts", "/add-account" and the verification. Ending at
    // "/accounts" means that both sign-in pages went together, and not just the one on top.
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QStringLiteral("/accounts"); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
}

TEST_F(SignIn, NoPasswordOrCodeReachesTheLog)
{
    setFlags(kAnna, Json{{"emailVerified", false}});
    makeApp();
    typeLogin(homeLogin(), QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(homeLogin()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return top<VerifyEmailScreen>() != nullptr; }));
    nav().finishTransition();
    const QString code = mailedCode(kAnna);
    type(top<VerifyEmailScreen>()->codeField(), code);
    QTest::mouseClick(top<VerifyEmailScreen>()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    // The log must be written out before it is read. Otherwise a password or code still waiting to
    // be written would be missing from the file and the checks below would pass wrongly.
    WindowsLog::waitIdle();
    const QString log = QString::fromUtf8(readFile(dataDir.file(QStringLiteral("logs/velmina.log"))));
    EXPECT_FALSE(log.contains(QStringLiteral("velmina-test")));
    EXPECT_FALSE(log.contains(code));
}

// The gate's adapter hands a decline from a notification to the call area,
// which answers only for the call it holds: a decline for another session
// (a notification left from an ended call) reaches nobody.
TEST_F(SignIn, ADeclineForACallTheStateDoesNotHoldReachesNobody)
{
    // Signs in through the state alone, with no app and no call, so the session id passed below
    // can't match a held one.
    signIn(kAnna, tokensFor(kAnna));
    ASSERT_FALSE(state->session().isSocketConnected());
    runTask(gateSession->rejectIncomingCall(
        {.peer = kBoris, .chatId = QStringLiteral("c1"), .callSessionId = QStringLiteral("s1")},
        QStringLiteral("notification")));
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/calls/reject")).empty());
}

} // namespace

// ---- the two-factor step of a password sign-in

namespace {

// Gives an empty string when no snack is up, so a test can wait for a text and compare it without
// a null check of its own.
QString snackShown(VelminaApp &app)
{
    return app.overlays()->currentSnack() ? app.overlays()->currentSnack()->text() : QString();
}

} // namespace

TEST_F(SignIn, ATwoFactorAccountSignsInWithTheMailedCodeAfterAWrongOne)
{
    setFlags(kAnna, Json{{"twoFactorEnabled", true}});
    makeApp();
    typeLogin(homeLogin(), QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(homeLogin()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return top<TwoFactorScreen>() != nullptr; }));
    nav().finishTransition();
    TwoFactorScreen *screen = top<TwoFactorScreen>();
    EXPECT_EQ(screen->backButton(), nullptr) << "the first sign-in has no way back but Отмена";
    const QString code = QString::fromStdString(
        control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"].value("login2fa", std::string()));
    ASSERT_EQ(code.size(), 6);
    // The wrong code must differ from the mailed one whatever that is: 000000 is used unless it
    // happens to be the right code, and then 111111.
    const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    type(screen->codeField(), wrong);
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    // Waits for both the end of the request and the snack, so that the checks below don't rely on
    // which of the two comes first.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy() && !snackShown(*app).isEmpty(); }));
    EXPECT_EQ(snackShown(*app), QStringLiteral("Неверный код"));
    EXPECT_EQ(screen->codeField()->text(), wrong) << "the code stays in the field";
    EXPECT_EQ(gateScreen(), QStringLiteral("LoginScreen"));

    type(screen->codeField(), code);
    // Done twice in a row sends one request.
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    const Json sent = control.get(QStringLiteral("/__test/requests?route=POST%20/api/auth/login-2fa"))["requests"];
    EXPECT_EQ(sent.size(), 2u) << "one wrong and one right, the second done dropped";
    // The gate may show the shell while the code page is still on the stack, so its removal is
    // awaited separately, over the pages above the first one.
    auto twoFactorShown = [&] {
        for (int i = 1; i < nav().depth(); ++i) {
            if (qobject_cast<TwoFactorScreen *>(nav().pageAt(i)))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(processEventsUntil([&] { return !twoFactorShown(); }));
    WindowsLog::waitIdle();
    const QString log = QString::fromUtf8(readFile(dataDir.file(QStringLiteral("logs/velmina.log"))));
    EXPECT_FALSE(log.contains(code));
}

TEST_F(SignIn, TheTwoFactorFieldKeepsSixDigitsOfWhatIsPasted)
{
    makeApp();
    auto *screen = new TwoFactorScreen(*signInSession, kAnna, false);
    pushPage(screen, QStringLiteral("TwoFactorScreen"));
    struct Row {
        const char *input;
        const char *kept;
        bool ready;
    };
    // The digits are picked out before the cut to six: "1 2 3 4 5 6" has 11 characters and still
    // gives a complete code, while "1234567" loses its last digit. The button is active just in
    // the rows that end with six digits.
    for (const Row &row : {Row{"1 2 3 4 5 6", "123456", true}, Row{"12345", "12345", false},
                           Row{"1234567", "123456", true}, Row{"12a-3 4", "1234", false}, Row{"", "", false}}) {
        screen->codeField()->edit()->clear();
        // The text goes in as one piece, which takes another path than typing: separators inside
        // it must be filtered out rather than make the field refuse the whole insert.
        screen->codeField()->edit()->insert(QString::fromUtf8(row.input)); // as a paste lands
        EXPECT_EQ(screen->codeField()->text(), QString::fromUtf8(row.kept)) << row.input;
        EXPECT_EQ(screen->signInButton()->active(), row.ready) << row.input;
    }
    type(screen->codeField(), QStringLiteral("1234567"));
    EXPECT_EQ(screen->codeField()->text(), QStringLiteral("123456")) << "a seventh typed digit is refused";
    // Fewer than six digits: done sends nothing.
    type(screen->codeField(), QStringLiteral("123"));
    // The return key is pressed with three digits in the field, so the step itself must hold the
    // request back; the empty request list shows that it did.
    QTest::keyClick(screen->codeField()->edit(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(control.get(QStringLiteral("/__test/requests?route=POST%20/api/auth/login-2fa"))["requests"].empty());
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    nav().finishTransition();
    EXPECT_EQ(top<TwoFactorScreen>(), nullptr);
}

TEST_F(SignIn, AddingATwoFactorAccountReturnsToTheAccountsPage)
{
    makeApp();
    typeLogin(homeLogin(), QStringLiteral("boris@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(homeLogin()->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return gateScreen() == QStringLiteral("MainShell"); }));
    settle();
    nav().popToFirst();
    setFlags(kAnna, Json{{"twoFactorEnabled", true}});
    pushPage(new NavigatorPage, QStringLiteral("/accounts"));
    auto *adding = new LoginScreen(*signInSession, true);
    pushPage(adding, QStringLiteral("/add-account"));
    typeLogin(adding, QStringLiteral("anna@velmina.test"), QStringLiteral("velmina-test"));
    QTest::mouseClick(adding->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return top<TwoFactorScreen>() != nullptr; }));
    nav().finishTransition();
    TwoFactorScreen *screen = top<TwoFactorScreen>();
    EXPECT_TRUE(screen->addingAccount());
    EXPECT_NE(screen->backButton(), nullptr);
    // The code is read in the same step that types it, after the page has appeared, because the
    // server makes it while answering the password.
    type(screen->codeField(), QString::fromStdString(control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"].value(
                                  "login2fa", std::string())));
    QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
    // Waiting for the route name covers the whole way back: the code page and the add-account page
    // must both leave the stack before "/accounts" is on top.
    ASSERT_TRUE(processEventsUntil([&] { return nav().topRouteName() == QStringLiteral("/accounts"); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
}

TEST_F(SignIn, TwoFactorScreenshots)
{
    for (const char *theme : {"light", "dark"}) {
        for (const QSize size : {QSize(400, 800), QSize(1200, 800)}) {
            app.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            makeApp(size);
            app->theme()->setThemeKey(QString::fromLatin1(theme));
            app->theme()->finishAnimation();
            settle();
            // No sign-in comes before this: the page is built directly for Anna in the adding
            // mode, and four digits show it with a code half entered.
            auto *screen = new TwoFactorScreen(*signInSession, kAnna, true);
            pushPage(screen, QStringLiteral("TwoFactorScreen"));
            type(screen->codeField(), QStringLiteral("1234"));
            settle();
            saveScreenshot(app.get(), QStringLiteral("auth_two_factor_%1_%2").arg(size.width()).arg(QLatin1String(theme)));
        }
    }
}
