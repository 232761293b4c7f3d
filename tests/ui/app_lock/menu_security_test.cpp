// The menu tab, its protection card and the security page, in a window
// signed in to Anna's account.

#include "ui/signed_in_window_test.h"

#include "api/phone_identity_api.h"
#include "models/user.h"
#include "services/security_service.h"
#include "state/session/session_state.h"
#include "state/settings/account_settings.h"
#include "support/qt_warnings.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/security/phone_account_screen.h"
#include "ui/security/security_settings_screen.h"
#include "ui/security/sessions_screen.h"
#include "state/contacts/contacts_state.h"
#include "ui/contacts/contacts_tab.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/security/account_login_security_screen.h"
#include "theme/velmina_icons.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/chat_info/blocked_users_screen.h"
#include "ui/chat_info/business_account_screen.h"
#include "ui/chat_info/chat_members_screen.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/chat_info/duo_status_line.h"
#include "ui/settings/settings_search.h"
#include "ui/shell/menu_tab.h"
#include "ui/shell/settings_pages.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Runs what is queued until the widgets have come to rest. One round is not enough, because a
// handler run in one round can post events for the next, so there are eight. The deferred deletes
// are sent by name because processEvents() called outside a running event loop leaves
// deleteLater() objects alive, and findChildren() would still find them.
void settleMenu()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The shown dialog action with this label, pressed.
bool pressDialogAction(QWidget &root, const QString &label)
{
    // Looks among the actions on show under root, so false means that no dialog offers this label
    // at the moment. Callers assert on the result, which makes a dialog that did not open fail at
    // the press and not at a later check.
    VelminaDialogAction *found = shownDialogAction(root, label);
    if (!found)
        return false;
    QTest::mouseClick(found, Qt::LeftButton);
    // The press can close the dialog and start further work, so the events are run here and
    // callers can check the outcome straight away.
    settleMenu();
    return true;
}

// Pins the order in which the two lines fall back. The headline takes the name, then the handle
// without its @, then "ID n"; the subline takes the handle with exactly one @, then "ID n". The
// first case has both a handle and the number 7, and the handle wins.
TEST(MenuProfileText, HeadlineAndSublineFollowNameHandleAndId)
{
    struct Case {
        QString username;
        std::optional<QString> handle;
        std::optional<qint64> numericId;
        QString headline;
        QString subline;
    };
    // "@@anna" shows that repeated signs collapse into one, and " @kit " that spaces around the
    // handle are dropped. In the last case the name "Пользователь" counts as no name at all, so
    // the headline becomes "kit" just as it would for an empty name.
    const Case cases[] = {
        {QStringLiteral("Анна"), QStringLiteral("@@anna"), 7, QStringLiteral("Анна"), QStringLiteral("@anna")},
        {QString(), QStringLiteral("anna"), std::nullopt, QStringLiteral("anna"), QStringLiteral("@anna")},
        {QString(), std::nullopt, 12, QStringLiteral("ID 12"), QStringLiteral("ID 12")},
        {QStringLiteral("Пользователь"), QStringLiteral(" @kit "), std::nullopt, QStringLiteral("kit"), QStringLiteral("@kit")},
    };
    for (const Case &c : cases) {
        const UserPtr user = User::make({.id = QStringLiteral("u"), .username = c.username, .numericId = c.numericId, .handle = c.handle});
        const MenuProfileText text = menuProfileText(user.get());
        EXPECT_EQ(text.headline, c.headline) << c.username.toStdString();
        EXPECT_EQ(text.subline, c.subline) << c.username.toStdString();
    }
}

TEST(MenuRowLayout, ADetailStandsBesideOnlyWhenThereIsRoom)
{
    // At 400 px wide with 14 as the last argument the detail fits beside the title. Raising that
    // argument to 20, or narrowing the row to 291 px, sends the same detail to the second line.
    // The detail is in one place or the other, not in both.
    const auto beside = menuRowLayout(QStringLiteral("sub"), QStringLiteral("Активен"), 400, 14);
    EXPECT_EQ(beside.rightDetail, QStringLiteral("Активен"));
    EXPECT_TRUE(beside.secondLine.isEmpty());
    const auto below = menuRowLayout(QStringLiteral("sub"), QStringLiteral("Активен"), 400, 20);
    EXPECT_TRUE(below.rightDetail.isEmpty());
    EXPECT_EQ(below.secondLine, QStringLiteral("Активен"));
    EXPECT_EQ(menuRowLayout(QStringLiteral("sub"), QStringLiteral("Активен"), 291, 14).secondLine, QStringLiteral("Активен"));
    // An empty detail and a missing one mean different things. An empty string says that there is
    // nothing to report and leaves a bare row of 44 px, without even the subtitle; std::nullopt
    // says that the row has no detail, and then the subtitle "sub" fills the second line.
    const auto inactive = menuRowLayout(QStringLiteral("sub"), QString(), 400, 14);
    EXPECT_TRUE(inactive.secondLine.isEmpty());
    EXPECT_EQ(inactive.minHeight, 44);
    EXPECT_EQ(menuRowLayout(QStringLiteral("sub"), std::nullopt, 400, 14).secondLine, QStringLiteral("sub"));
}

TEST(MenuHeaderProgress, RunsOverFiftyTwoPixelsFromEighteenBelowTheTop)
{
    // The progress is (18 - y) / 52 held between 0 and 1, with y as the second argument and the
    // first at 0. So y = 18 gives 0, y = -34 gives 52 / 52 = 1, and y = -12 gives 30 / 52, about
    // 0.58. Positions beyond either end, 60 and -80, stay at 0 and 1.
    EXPECT_DOUBLE_EQ(menuHeaderProgress(0, 18), 0);
    EXPECT_DOUBLE_EQ(menuHeaderProgress(0, 60), 0);
    EXPECT_DOUBLE_EQ(menuHeaderProgress(0, -34), 1);
    EXPECT_DOUBLE_EQ(menuHeaderProgress(0, -80), 1);
    EXPECT_NEAR(menuHeaderProgress(0, -12), 30.0 / 52, 1e-9);
    // Small steps do not count as a change: 0.004 is ignored and 0.0051 is taken. Whoever moves
    // the limit has to keep it between these two values.
    EXPECT_FALSE(menuProgressChanged(0.5, 0.504));
    EXPECT_FALSE(menuProgressChanged(0.5, 0.5));
    EXPECT_TRUE(menuProgressChanged(0.5, 0.5051));
}

TEST(SecurityCardFacts, ScoreAndNextStepFollowTheStatusElseTheUser)
{
    // With an empty status object the facts come from the user alone, and an unverified user
    // starts at 50.
    const UserPtr unverified = User::make({.id = QStringLiteral("u")});
    EXPECT_EQ(securityCardFacts(Json::object(), unverified.get()).score, 50);
    EXPECT_FALSE(securityCardFacts(Json::object(), unverified.get()).contactVerified);
    // One verified contact is enough, here the phone while the e-mail is not verified, and it
    // lifts the score from 50 to 70. Two-factor on top of a verified contact makes 100.
    const SecurityCardFacts phone =
        securityCardFacts(Json{{"emailVerified", false}, {"phoneVerified", true}, {"twoFactorEnabled", false}}, unverified.get());
    EXPECT_TRUE(phone.contactVerified);
    EXPECT_FALSE(phone.twoFactor);
    EXPECT_EQ(phone.score, 70);
    EXPECT_EQ(securityCardFacts(Json{{"emailVerified", true}, {"twoFactorEnabled", true}}, unverified.get()).score, 100);
    // A score in the status replaces the computed one if it is a number: 130 is cut to 100, -5 is
    // raised to 0 and 64.6 is rounded to 65. The string "80" is not taken as a number, so the
    // score is computed again and gives the 70 of a verified contact without two-factor.
    const std::pair<Json, int> scores[] = {{Json(130), 100}, {Json(-5), 0}, {Json("80"), 70}, {Json(64.6), 65}};
    for (const auto &[score, shown] : scores)
        EXPECT_EQ(securityCardFacts(Json{{"emailVerified", true}, {"score", score}}, unverified.get()).score, shown)
            << score.dump();
}

TEST(SessionsCard, CountWordsAndTimesReadAsTheTablesSay)
{
    // The Russian plural follows the last digit, so 21 and 101 take the same form as 1.
    for (const int n : {1, 21, 101})
        EXPECT_EQ(devicesWord(n), QStringLiteral("устройство")) << n;
    for (const int n : {2, 4, 22, 104})
        EXPECT_EQ(devicesWord(n), QStringLiteral("устройства")) << n;
    // The teens break the rule of the last digit: 11, 12, 14, 111 and 112 take the form of 0 and
    // 5, although they end in 1, 2 or 4. A check of n % 10 alone would fail here.
    for (const int n : {0, 5, 11, 12, 14, 111, 112})
        EXPECT_EQ(devicesWord(n), QStringLiteral("устройств")) << n;
    // The present moment is fixed and handed to lastActiveText(), so the limits between minutes,
    // hours and days do not depend on when the test runs.
    const qint64 now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    const auto ago = [&](qint64 seconds) {
        return QDateTime::fromMSecsSinceEpoch(now - seconds * 1000, Qt::UTC).toString(Qt::ISODateWithMs);
    };
    EXPECT_EQ(lastActiveText(ago(30), now), QStringLiteral("Только что"));
    // A negative age is a time 600 seconds in the future, as when the server's clock runs ahead.
    // It reads as just now and not as a negative number of minutes.
    EXPECT_EQ(lastActiveText(ago(-600), now), QStringLiteral("Только что"));
    EXPECT_EQ(lastActiveText(ago(59 * 60), now), QStringLiteral("59 мин назад"));
    EXPECT_EQ(lastActiveText(ago(23 * 3600), now), QStringLiteral("23 ч назад"));
    // 49 hours are two days and one hour, and the rest is dropped: the text says 2 days.
    EXPECT_EQ(lastActiveText(ago(49 * 3600), now), QStringLiteral("2 д назад"));
    // Text that does not parse as a date gives an empty string, so no false time is shown.
    EXPECT_EQ(lastActiveText(QStringLiteral("yesterday"), now), QString());
    // The first entry has no user agent and no address: the device gets the general word and the
    // location stays empty. The second shows that both are taken over as they come.
    const auto entries = sessionEntriesFrom({Json{{"deviceId", "a"}, {"isCurrent", true}}, Json{{"userAgent", "Agent"}, {"ip", "1.2.3.4"}}});
    EXPECT_EQ(entries[0].device, QStringLiteral("Устройство"));
    EXPECT_TRUE(entries[0].location.isEmpty());
    EXPECT_EQ(entries[1].device, QStringLiteral("Agent"));
    EXPECT_EQ(entries[1].location, QStringLiteral("1.2.3.4"));
}

class MenuTabTest : public SignedInWindowTest {
protected:
    // Against the test server: the card's refresh gets its answers.
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so without a
        // server the tests stop here and do not run on into unset pointers. The account is signed
        // in before the window is made, so the window is built on a state that already has Anna in
        // it.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
    }
    void makeWindow() override
    {
        // The base sets up the window before the overlay host is placed on root. SetUp() calls
        // this override, so each test of the class has the host before its menu is shown.
        SignedInWindowTest::makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // Builds a new MenuTab on the shared state and shows it. A second call in one test therefore
    // stands for a new start of the menu, with whatever the preferences have kept since the first.
    MenuTab *showMenu(QSize size, bool shortcuts = true)
    {
        // The three callbacks do nothing when called; what counts is whether they are set. An
        // empty std::function tells the menu that there is no such destination, and it leaves that
        // row out.
        auto *menu = new MenuTab({.state = *state,
                                  .clock = clock,
                                  .onOpenPosts = shortcuts ? std::function<void()>([] {}) : std::function<void()>(),
                                  .onOpenCalls = shortcuts ? std::function<void()>([] {}) : std::function<void()>(),
                                  .onOpenContacts = shortcuts ? std::function<void()>([] {}) : std::function<void()>()});
        showPage(pageAround(menu), size);
        settleMenu();
        return menu;
    }
    OverlayHost *overlays = nullptr;
};

TEST_F(MenuTabTest, TheMainSectionHoldsNineRowsWithAllShortcuts)
{
    MenuTab *menu = showMenu({400, 800});
    // Nine rows are the six that are there in any case and the three shortcuts that showMenu()
    // hands over. A row added to this section changes this number and the one in the test without
    // shortcuts.
    EXPECT_EQ(menu->sectionRows(QStringLiteral("Основное")).size(), 9);
    EXPECT_TRUE(menu->row(QStringLiteral("Звонки")));
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleMenu();
        saveScreenshot(&root, QStringLiteral("menu_tab_400_") + key);
        // The wide size is for the picture only. The window goes back to 400 px in each round,
        // because the scrolling below relies on the narrow layout.
        resize({1280, 800});
        saveScreenshot(&root, QStringLiteral("menu_tab_1280_") + key);
        resize({400, 800});
    }
    // Scrolled past the profile card, the compact header takes its place.
    menu->scroller()->verticalScrollBar()->setValue(300);
    settleMenu();
    EXPECT_DOUBLE_EQ(menu->headerProgress(), 1);
    EXPECT_TRUE(menu->compactHeader()->isVisible());
    saveScreenshot(&root, QStringLiteral("menu_tab_400_scrolled"));
    menu->scroller()->verticalScrollBar()->setValue(0);
    settleMenu();
    EXPECT_DOUBLE_EQ(menu->headerProgress(), 0);
    EXPECT_FALSE(menu->compactHeader()->isVisible());
}

// The menu and the sign-in page name one version and the build's own
// identifier, as the build fixed them.
TEST_F(MenuTabTest, TheMenuAndTheSignInPageShowTheBuildsOneVersion)
{
    // The version number is written out here and has to be changed together with the app's own,
    // while the identifier in brackets comes from the build's macro.
    const QString shown = QStringLiteral("1.3.3 (") + QStringLiteral(VELMINA_BUILD_ID) + QLatin1Char(')');
    MenuTab *menu = showMenu({400, 800});
    auto *line = menu->findChild<QLabel *>(QStringLiteral("menu-version"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Velmina для Windows · ") + shown);
    // The hero gets root as its parent, which deletes it along with the window.
    auto *hero = new AuthHero(true, &root);
    QStringList versions;
    for (QLabel *label : hero->findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("Версия ")))
            versions.append(label->text());
    // Comparing whole lists checks the count as well as the text: no label that begins with
    // "Версия ", or a second one, fails just as a wrong version does.
    EXPECT_EQ(versions, QStringList({QStringLiteral("Версия ") + shown}));
}

// The menu paints each of its parts with one painter, at rest and while
// the header moves with the list.
TEST_F(MenuTabTest, TheMenuPaintsWithoutPainterWarningsAtRestAndScrolled)
{
    MenuTab *menu = showMenu({400, 800});
    // The messages are gathered from here on, after the menu has been shown and settled. The
    // positions that follow cover rest, the header part of the way, the header fully taken over,
    // and the way back; each grab() makes the window paint at once.
    const QtWarnings warnings;
    for (const int at : {0, 40, 300, 0}) {
        menu->scroller()->verticalScrollBar()->setValue(at);
        settleMenu();
        (void)root.grab();
    }
    // Only lines that mention QPainter count, so an unrelated Qt message does not fail the test.
    // When it does fail, the full list is printed.
    EXPECT_TRUE(warnings.lines().filter(QStringLiteral("QPainter")).isEmpty())
        << warnings.lines().join(QLatin1Char('\n')).toStdString();
}

// A row whose icon has no drawing shows an empty square in its place.
TEST_F(MenuTabTest, EveryRowsIconHasItsDrawing)
{
    MenuTab *menu = showMenu({400, 800});
    const QList<MenuRow *> rows = menu->findChildren<MenuRow *>();
    // Without a lower bound, a search that found no rows would let the loop below pass without
    // checking anything.
    ASSERT_GT(rows.size(), 20);
    for (const MenuRow *row : rows)
        EXPECT_TRUE(VelminaIcons::hasArtwork(row->icon())) << row->text().toStdString();
}

// The shared-status row says "Активен" beside its title while the status
// of the signed-in account is active; a report for another account does
// nothing, and an inactive one leaves the bare 44 px row.
TEST_F(MenuTabTest, TheSharedStatusRowSaysActiveOnlyForTheSignedInAccount)
{
    MenuTab *menu = showMenu({400, 800});
    MenuRow *duo = menu->row(QStringLiteral("Vaz Edozar"));
    ASSERT_TRUE(duo);
    // The card's own line reports Anna's (absent) status once its load
    // answers; the reports below must come after it, or that answer
    // overwrites them whenever the server is slower than the menu.
    auto *line = menu->findChild<DuoStatusProfileLine *>(QStringLiteral("menu-duo-line"));
    ASSERT_TRUE(line);
    ASSERT_TRUE(processEventsUntil([&] { return line->loaded(); }));
    settleMenu();
    EXPECT_EQ(duo->shownLayout().minHeight, 44);
    EXPECT_TRUE(duo->shownLayout().rightDetail.isEmpty());
    menu->reportSharedStatus(kBoris, true);
    // The menu keeps the account that the active status belongs to and not just a yes or no, so an
    // empty optional here means that Boris's report left no trace.
    EXPECT_FALSE(menu->sharedStatusActiveFor());
    EXPECT_TRUE(duo->shownLayout().rightDetail.isEmpty()) << "another account's report reached the row";
    menu->reportSharedStatus(kAnna, true);
    settleMenu();
    EXPECT_EQ(menu->sharedStatusActiveFor(), std::optional(kAnna));
    EXPECT_EQ(duo->shownLayout().rightDetail, QStringLiteral("Активен"));
    EXPECT_TRUE(duo->shownLayout().secondLine.isEmpty());
    // The row may lie below the 800 px on show, so it is scrolled into view for the picture.
    menu->scroller()->ensureWidgetVisible(duo);
    settleMenu();
    saveScreenshot(&root, QStringLiteral("menu_tab_400_shared_status_active"));
    menu->reportSharedStatus(kAnna, false);
    EXPECT_FALSE(menu->sharedStatusActiveFor());
    // Nothing is settled between the report and this check, so the row has to be back at 44 px by
    // the time reportSharedStatus() returns.
    EXPECT_EQ(duo->shownLayout().minHeight, 44);
}

// A wheel turn up at the list's top pulls the large avatar open; let go at
// 40 % it settles open and takes taps, and a turn down closes it before the
// list moves. Scrolled 30 px past the threshold (p ≈ 0.58), the compact
// header takes the taps and the profile card no longer does.
TEST_F(MenuTabTest, TheAvatarOpensFromTheTopAndTheCompactHeaderTakesOverPastTheCard)
{
    MenuTab *menu = showMenu({400, 800});
    QWidget *viewport = menu->scroller()->viewport();
    EXPECT_FALSE(menu->avatarReveal()->isVisible());
    // Sends the wheel event straight to the list's viewport, with the distance as a pixel delta
    // and twice that as the angle delta. Positive values turn up, towards the avatar, and negative
    // ones down the list. There is no scroll phase, as with an ordinary mouse wheel, so no event
    // says when the turn has ended.
    const auto turn = [&](int pixels) {
        QWheelEvent wheel(QPointF(200, 200), viewport->mapToGlobal(QPointF(200, 200)), QPoint(0, pixels), QPoint(0, 2 * pixels),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };
    // Moves the test clock in frames of 16 ms until the motion stops. At least 20 frames (320 ms)
    // pass even if nothing is moving yet, because the settling may start only some time after the
    // last wheel event; 400 frames (6.4 s) are the limit, so a motion that does not end cannot
    // hang the test.
    const auto settleMotion = [&] {
        for (int i = 0; i < 400 && (menu->avatarMotion()->isAnimating() || i < 20); ++i)
            clock.advance(16ms);
        settleMenu();
    };
    turn(60);
    // A pull of 60 px opens the avatar by 0.4, the share that 60 has of 150 px. Read before the
    // clock moves, this is the pull itself and not yet the settling.
    EXPECT_NEAR(menu->avatarMotion()->value(), 0.4, 1e-9);
    EXPECT_EQ(menu->scroller()->verticalScrollBar()->value(), 0) << "the list moved under the pull";
    settleMotion();
    EXPECT_DOUBLE_EQ(menu->avatarMotion()->value(), 1);
    EXPECT_TRUE(menu->avatarReveal()->isVisible());
    // Being visible is not enough: with this attribute set, taps would pass through the open
    // avatar to what lies under it.
    EXPECT_FALSE(menu->avatarReveal()->testAttribute(Qt::WA_TransparentForMouseEvents));
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleMenu();
        saveScreenshot(&root, QStringLiteral("menu_tab_400_avatar_open_") + key);
        resize({1280, 800});
        // The resize may set the motion going again, so it is brought to rest before the picture
        // and again after the window returns to 400 px.
        settleMotion();
        saveScreenshot(&root, QStringLiteral("menu_tab_1280_avatar_open_") + key);
        resize({400, 800});
        settleMotion();
    }
    theme->setThemeKey(QStringLiteral("light"));
    // 200 px down is more than the whole pull, yet the list must still stand at 0 afterwards: the
    // rest of a turn that closes the avatar is not passed on to the list.
    turn(-200);
    settleMotion();
    EXPECT_DOUBLE_EQ(menu->avatarMotion()->value(), 0);
    EXPECT_FALSE(menu->avatarReveal()->isVisible());
    EXPECT_EQ(menu->scroller()->verticalScrollBar()->value(), 0);

    QWidget *marker = menu->scroller()->widget()->findChild<QWidget *>(QStringLiteral("menu-profile-marker"));
    ASSERT_TRUE(marker);
    // The marker's place is measured in the coordinates of the scrolled content, so a scroll bar
    // value equal to markerY puts it exactly at the top of the viewport.
    const int markerY = marker->mapTo(menu->scroller()->widget(), QPoint()).y();
    // Twelve pixels further the marker stands at y = -12, which makes (18 + 12) / 52, about 0.58.
    // That is past the middle, where the taps change hands.
    menu->scroller()->verticalScrollBar()->setValue(markerY + 12);
    settleMenu();
    EXPECT_NEAR(menu->headerProgress(), 30.0 / 52.0, 0.01);
    EXPECT_FALSE(menu->compactHeader()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The attribute is on the card's parent, and it shuts out the mouse for a widget and its
    // children alike, so the buttons inside the card are covered too.
    EXPECT_TRUE(menu->profileCard()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint onHeader = menu->compactHeader()->mapTo(&root, menu->compactHeader()->rect().center());
    // childAt() passes over widgets that are transparent for the mouse and returns the deepest one
    // at the point. The answer may therefore be the header or something in it; a null result fails
    // the check, since isAncestorOf(nullptr) is false.
    QWidget *reached = root.childAt(onHeader);
    EXPECT_TRUE(reached == menu->compactHeader() || menu->compactHeader()->isAncestorOf(reached));
    saveScreenshot(&root, QStringLiteral("menu_tab_400_half_scrolled"));
    // Half-way before, the card still takes taps and the header none.
    menu->scroller()->verticalScrollBar()->setValue(markerY - 2);
    settleMenu();
    EXPECT_LT(menu->headerProgress(), 0.5);
    EXPECT_TRUE(menu->compactHeader()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(menu->profileCard()->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MenuTabTest, WithoutTheShortcutsTheirRowsAreAbsent)
{
    MenuTab *menu = showMenu({400, 800}, false);
    // Three rows fewer than with all the shortcuts, and row() returns null for a title that is not
    // there.
    EXPECT_EQ(menu->sectionRows(QStringLiteral("Основное")).size(), 6);
    EXPECT_FALSE(menu->row(QStringLiteral("Звонки")));
}

TEST_F(MenuTabTest, AHiddenCardStaysHiddenForItsAccountAfterARestart)
{
    MenuTab *menu = showMenu({400, 800});
    SecurityStatusCard *card = menu->securityCard();
    ASSERT_TRUE(card->isVisible());
    // Press, 500 ms on the test clock and release at the same point make a long press, which
    // brings up the question with "Скрыть". QTest::mouseClick() would not do, since it lets no
    // time pass on this clock.
    QTest::mousePress(card, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    clock.advance(500ms);
    QTest::mouseRelease(card, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    ASSERT_TRUE(pressDialogAction(root, QStringLiteral("Скрыть")));
    EXPECT_TRUE(card->dismissed());
    EXPECT_FALSE(card->isVisible());
    // The choice is stored under a key that holds the account, and the second menu below knows of
    // it only through these preferences.
    EXPECT_EQ(preferences.getBool(SecurityStatusCard::dismissedKey(kAnna)), std::optional(true));
    // A new start of the menu for the same account, then for another one.
    MenuTab *again = showMenu({400, 800});
    EXPECT_TRUE(again->securityCard()->dismissed());
    // Boris has no entry at all, which is more than having false: hiding the card for Anna wrote
    // nothing for another account.
    EXPECT_FALSE(preferences.getBool(SecurityStatusCard::dismissedKey(kBoris)).has_value());
    // With no account the key ends in "guest", so it does not end in nothing.
    EXPECT_EQ(SecurityStatusCard::dismissedKey(QString()), QStringLiteral("security_status_card_dismissed_guest"));
}

TEST_F(MenuTabTest, TheCardOnAHiddenTabDoesNotRefresh)
{
    MenuTab *menu = showMenu({400, 800});
    SecurityStatusCard *card = menu->securityCard();
    // The first refresh starts with the menu. The count is read only when that one is over, or it
    // could grow during the test for a reason that has nothing to do with the hidden tab.
    ASSERT_TRUE(processEventsUntil([&] { return !card->refreshing(); }, 20000));
    const int before = card->refreshes();
    // The page around the menu is hidden, not the card itself, so the card has to notice that it
    // is out of sight through its parent.
    page->hide();
    clock.advance(SecurityStatusCard::kRefreshEvery);
    settleMenu();
    EXPECT_EQ(card->refreshes(), before);
    page->show();
    clock.advance(SecurityStatusCard::kRefreshEvery);
    settleMenu();
    // Exactly one more: the period missed while the tab was hidden is not made up for on return,
    // and showing the tab does not add a refresh of its own to the timed one.
    EXPECT_EQ(card->refreshes(), before + 1);
}

// The security page against the test server.
class SecurityPageTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // Shows the page without waiting for its data. Tests call loaded() next, since the sessions
    // and the PIN's rows are there only after the load.
    SecuritySettingsScreen *openPage()
    {
        auto *screen = new SecuritySettingsScreen(*state, security);
        showPage(screen, {400, 900});
        return screen;
    }
    // Finds a part of the page by its object name and returns null if there is none. The tests use
    // that null as proof that a row is absent, so a renamed object would let such a check pass for
    // the wrong reason; each name should also be looked for somewhere where it must exist.
    QWidget *rowOf(SecuritySettingsScreen *screen, const char *name)
    {
        return screen->body()->findChild<QWidget *>(QString::fromLatin1(name));
    }
    bool loaded(SecuritySettingsScreen *screen)
    {
        return processEventsUntil([&] { return !screen->loading(); }, 20000);
    }

    // Has to stay declared ahead of security: members are built in the order of declaration, and
    // the service is given *auth while it is being built. The reverse order at destruction also
    // lets the service go first.
    std::unique_ptr<LocalAuthentication> auth = createSystemLocalAuthentication();
    // The vault and the clock are members of the base and so exist already. The executor runs the
    // work inside the coroutine, on the calling thread, so setting a PIN in a test waits for no
    // worker thread.
    SecurityService security{{.vault = vault,
                              .clock = clock,
                              .localAuth = *auth,
                              .executor = [](std::function<QByteArray()> work) -> QCoro::Task<QByteArray> { co_return work(); }}};
    OverlayHost *overlays = nullptr;
};

TEST_F(SecurityPageTest, ThePinsRowsFollowThePinAndTwoFactorWaitsForTheLoad)
{
    // The page is made here and not through openPage(), because the switch has to be checked
    // before the page is shown and its account has arrived.
    auto *screen = new SecuritySettingsScreen(*state, security);
    EXPECT_FALSE(screen->twoFactorInteractive()) << "the switch took a change before the account loaded";
    showPage(screen, {400, 900});
    ASSERT_TRUE(loaded(screen));
    settleMenu();
    EXPECT_TRUE(screen->twoFactorInteractive());
    // No PIN is set yet, so neither the biometrics nor the auto-lock row may exist. The same two
    // names must be found once there is one.
    EXPECT_FALSE(rowOf(screen, "security-biometrics"));
    EXPECT_FALSE(rowOf(screen, "security-timeout"));
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleMenu();
        saveScreenshot(&root, QStringLiteral("security_page_") + key);
    }
    runTask(security.setPin(QStringLiteral("1379")));
    // The PIN was set on the service behind the page's back, so the page is told to load again
    // before its rows are read.
    runTask(screen->loadSecuritySettings(), 20000);
    settleMenu();
    EXPECT_TRUE(screen->hasPin());
    EXPECT_TRUE(rowOf(screen, "security-biometrics"));
    EXPECT_TRUE(rowOf(screen, "security-timeout"));
}

// The auto-lock choice is drawn as the form's choices are, raised in the
// colours of the page's theme, not as the system's own box.
TEST_F(SecurityPageTest, TheAutoLockChoiceTakesTheFormLookInEachTheme)
{
    // The PIN comes before the page, since the auto-lock row is built only for an account that has
    // one.
    runTask(security.setPin(QStringLiteral("1379")));
    SecuritySettingsScreen *screen = openPage();
    ASSERT_TRUE(loaded(screen));
    for (const char *key : {"dark", "light"}) {
        SCOPED_TRACE(key);
        theme->setThemeKey(QString::fromLatin1(key));
        settleMenu();
        auto *choice = qobject_cast<QComboBox *>(rowOf(screen, "security-timeout"));
        ASSERT_TRUE(choice);
        const QImage image = choice->grab().toImage();
        // The point is 8 px from the left edge at half the height, multiplied by the pixel ratio
        // because pixelColor() counts device pixels. At a ratio of 2, a box 48 px high is read at
        // (16, 48) and not at (8, 24).
        const QColor shown = image.pixelColor(QPointF(8, choice->height() / 2.0).toPoint() * image.devicePixelRatio());
        // VelminaColors::of() is asked for the widget after the theme has changed, so the expected
        // colour moves with the theme. name() compares only red, green and blue, not the opacity.
        EXPECT_EQ(shown.name(), VelminaColors::of(choice).raised().name());
        EXPECT_GE(choice->height(), 48);
        saveScreenshot(&root, QStringLiteral("security_page_auto_lock_") + QLatin1String(key));
    }
}

TEST_F(SecurityPageTest, EndingAllSessionsKeepsTheLastErrorAndReloads)
{
    // Two further sessions are made for Anna before the page loads, so that one can fail and
    // another can still be ended. The answer for the first is kept because its id is needed below.
    Json first = control.post(QStringLiteral("/__test/token"), Json{{"userId", toStd(kAnna)}, {"session", true}});
    control.post(QStringLiteral("/__test/token"), Json{{"userId", toStd(kAnna)}, {"session", true}});
    SecuritySettingsScreen *screen = openPage();
    ASSERT_TRUE(loaded(screen));
    ASSERT_GE(screen->sessions().size(), 2u);
    // The first other session goes elsewhere meanwhile: its end fails.
    control.post(QStringLiteral("/__test/session/revoke"), Json{{"sessionId", first["sessionId"]}});
    settleMenu();
    QWidget *header = rowOf(screen, "security-sessions");
    ASSERT_TRUE(header);
    // The sessions are folded up at first; the button that ends them all is looked for only after
    // the list is open.
    QTest::mouseClick(header, Qt::LeftButton);
    settleMenu();
    ASSERT_TRUE(screen->sessionsExpanded());
    QWidget *all = rowOf(screen, "security-revoke-all");
    ASSERT_TRUE(all);
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_TRUE(pressDialogAction(root, QStringLiteral("Завершить все")));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }, 20000));
    // The other session does end, but a success at any point must not cover the error: the snack
    // has to show some text that is not the message of success.
    EXPECT_NE(overlays->currentSnack()->text(), QStringLiteral("Все сеансы завершены"));
    EXPECT_FALSE(overlays->currentSnack()->text().isEmpty());
    // Both sessions are gone from the server by now, one through the test route and one through
    // the button, so only a list read anew can be empty. Nothing is awaited after the snack, which
    // means that the reload must be done before the snack appears.
    EXPECT_TRUE(screen->sessions().empty()) << "the list was not reloaded";
}

TEST_F(SecurityPageTest, ThePasswordLinkIsAskedForAndTheAddressNamed)
{
    // An empty optional is the answer when the link was sent without an error. The count below
    // makes sure that one request went out, not none and not two.
    EXPECT_EQ(runTask(state->accountSettings().sendPasswordResetLink()), std::nullopt);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/users/send-reset")), 1);
}

// The card asks with its own prompt (artwork, a close button, a refusal by
// any way out but the confirm button), and the security page it opens makes
// it refresh when it closes.
TEST_F(SecurityPageTest, TheCardAsksWithItsPromptAndRefreshesOnceTheSecurityPageCloses)
{
    auto *menu = new MenuTab({.state = *state, .clock = clock, .security = &security});
    showPage(pageAround(menu), {400, 800});
    SecurityStatusCard *card = menu->securityCard();
    ASSERT_TRUE(processEventsUntil([&] { return !card->refreshing(); }, 20000));
    // The prompt depends on what is still missing. With a verified contact and no two-factor the
    // card has to offer two-factor, and the title checked below holds only for that state.
    ASSERT_TRUE(card->facts().contactVerified && !card->facts().twoFactor) << "the sample account is verified without 2FA";
    // Returns the prompt that is open now, or null. A prompt that was closed stays visible while
    // its layer animates out, so closing ones are skipped; otherwise the second round could find
    // the prompt of the first.
    const auto prompt = [&]() -> QWidget * {
        for (QWidget *shown : root.findChildren<QWidget *>(QStringLiteral("security-prompt")))
            if (shown->isVisible() && !OverlayLayer::enclosing(shown)->isClosing())
                return shown;
        return nullptr;
    };
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        settleMenu();
        QTest::mouseClick(card->button(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return prompt() != nullptr; })) << "the card asked with another dialog";
        EXPECT_EQ(prompt()->findChild<QLabel *>(QStringLiteral("security-prompt-title"))->text(),
                  QStringLiteral("Включить защиту 2FA?"));
        // Brings the opening to its end at once, so the picture shows the prompt in its final
        // place.
        overlays->topLayer()->finishAnimation();
        settleMenu();
        saveScreenshot(&root, QStringLiteral("menu_security_prompt_") + key);
        QTest::mouseClick(prompt()->findChild<QAbstractButton *>(QStringLiteral("security-prompt-close")), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return !overlays->hasModalLayer(); }));
        settleMenu();
        // A depth of 1 is the menu page alone.
        EXPECT_EQ(navigator->depth(), 1) << "closing the prompt opened the page";
    }

    QTest::mouseClick(card->button(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return prompt() != nullptr; }));
    QTest::mouseClick(prompt()->findChild<QAbstractButton *>(QStringLiteral("security-prompt-confirm")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<SecuritySettingsScreen *>(navigator->top()) != nullptr; }));
    // Any refresh still running is let finish before the count is read, so that the step checked
    // at the end can only come from closing the page.
    ASSERT_TRUE(processEventsUntil([&] { return !card->refreshing(); }, 20000));
    settleMenu();
    const int before = card->refreshes();
    // The page is closed through maybePop() without waiting for its result; the loop on the next
    // line runs the events that carry it out.
    spawnDetached(navigator->maybePop().then([](bool) {}));
    ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == 1; }));
    settleMenu();
    EXPECT_EQ(card->refreshes(), before + 1) << "the card did not refresh after the security page";
}

// Every dialog that opens with a text field, opened by clicks in the window
// as a person opens it, takes what is typed next with no click into it:
// the keys go to the window, which hands them to whatever holds its
// keyboard.
TEST_F(SecurityPageTest, EveryDialogWithATextFieldTakesTheTypingAsItOpens)
{
    // The contacts are loaded ahead of the cases, because the one that renames a contact needs
    // Boris's row in the list.
    runTask(state->contacts().refreshContacts(true));
    // Takes null and returns false for it, so a case can pass the result of a search straight in,
    // and a missing button fails at "nothing to open the dialog with" without a crash.
    const auto click = [](QWidget *w) {
        if (w)
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        return w != nullptr;
    };
    // Skips hidden widgets of the same name and returns the first one on show. The page itself
    // must not be null.
    const auto named = [](QWidget *page, const QString &name) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    // Searches the top overlay layer only, so a button with the same label on the page beneath is
    // not taken for the menu's. With no layer open it returns null.
    const auto menuRow = [&](const QString &label) -> QWidget * {
        OverlayLayer *layer = overlays->topLayer();
        for (QAbstractButton *row : layer ? layer->findChildren<QAbstractButton *>() : QList<QAbstractButton *>())
            if (row->isVisible() && row->text() == label)
                return row;
        return nullptr;
    };
    const QString boris = QStringLiteral("6650a1f0c0ffee0000000002");
    // Filled by the page function of the case that renames a device, then read by that case's
    // ready and open functions, which hold it by reference. They work only after the page function
    // has run.
    QString device;
    // The phone page with a number whose rules a person edits; the list of
    // exceptions holds someone.
    const auto phonePage = [&]() -> QWidget * {
        control.post(QStringLiteral("/__test/phone-account"),
                     Json{{"userId", toStd(kAnna)},
                          {"number", "+79161234567"},
                          {"privacy", Json{{"visibility", Json{{"mode", "nobody"},
                                                               {"always", Json::array()},
                                                               {"never", Json::array({toStd(boris)})}}}}}});
        // The number and its rules are on the server before the page is made, so its first load
        // finds them. Boris is in the "never" list, which gives the case of the exceptions someone
        // to show.
        return new PhoneAccountScreen(*state, runTask(state->makePhoneIdentityApi()->capabilities()));
    };
    // One dialog: page() builds the page and may prepare the server first, ready() tells when it
    // has loaded, and open() clicks what brings up the dialog and returns false if that was not
    // there. The loop below calls them in this order, once for each case.
    struct Case {
        const char *what;
        std::function<QWidget *()> page;
        std::function<bool(QWidget *)> ready;
        std::function<bool(QWidget *)> open;
        // What a person types there: the colour field takes a full colour
        // over its own.
        QString typed = QStringLiteral("xyz");
        // When set, Ctrl+A goes ahead of the typing, so the new text replaces what the field holds
        // and is not added to it.
        bool overTheText = false;
    };
    const Case cases[] = {
        {"the e-mail change",
         [&] { return new SecuritySettingsScreen(*state, security); },
         [](QWidget *p) { return !static_cast<SecuritySettingsScreen *>(p)->loading(); },
         [&](QWidget *p) { return click(named(p, QStringLiteral("security-change-email"))); }},
        {"the password asked before an authenticator",
         [&] { return new AccountLoginSecurityScreen(*state, false); },
         [](QWidget *p) { return static_cast<AccountLoginSecurityScreen *>(p)->security().has_value(); },
         [&](QWidget *p) { return click(named(p, QStringLiteral("login-security-totp"))); }},
        {"a palette colour",
         [&] { return new AppPaletteScreen(*state); },
         [&](QWidget *p) { return named(p, QStringLiteral("palette-role-accent")) != nullptr; },
         [&](QWidget *p) { return click(named(p, QStringLiteral("palette-role-accent"))); },
         QStringLiteral("#abcdef"),
         true},
        {"a contact's name",
         [&] { return pageAround(new ContactsTab({.state = *state})); },
         [&](QWidget *p) { return p->findChild<ContactsTab *>()->rowOf(boris) != nullptr; },
         [&](QWidget *p) {
             QWidget *row = p->findChild<ContactsTab *>()->rowOf(boris);
             const QPoint at = row->rect().center();
             QTest::mousePress(row, Qt::RightButton, {}, at);
             // QTest sends only the mouse press to the widget. The context menu event that the
             // platform would add to a right click has to be sent by hand, or no menu opens.
             QContextMenuEvent menu(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
             QCoreApplication::sendEvent(row, &menu);
             QTest::mouseRelease(row, Qt::RightButton, {}, at);
             QWidget *rename = nullptr;
             // The row is looked up again after settling, as settling runs deferred deletes and
             // the widget found first may no longer be the one on show.
             return processEventsUntil([&] { return (rename = menuRow(QStringLiteral("Изменить имя"))) != nullptr; })
                 && (settleMenu(), click(menuRow(QStringLiteral("Изменить имя"))));
         }},
        {"a device's name",
         [&] {
             // The session is made on the server before the page that lists it, and the id the
             // server returns becomes part of the row's object name.
             device = QString::fromStdString(control.post(QStringLiteral("/__test/sessions"),
                                                          Json{{"userId", toStd(kAnna)}, {"userAgent", "Mozilla/5.0 (X11; Linux x86_64)"}})
                                                 ["sessionId"]
                                                     .get<std::string>());
             return new SessionsScreen(*state);
         },
         [&](QWidget *p) { return !static_cast<SessionsScreen *>(p)->loading() && named(p, QStringLiteral("session-") + device); },
         [&](QWidget *p) { return click(named(named(p, QStringLiteral("session-") + device), QStringLiteral("session-rename"))); }},
        {"the code that turns the mailed confirmation on",
         [&] { return new SecuritySettingsScreen(*state, security); },
         [](QWidget *p) { return static_cast<SecuritySettingsScreen *>(p)->twoFactorInteractive(); },
         [&](QWidget *p) { return click(named(p, QStringLiteral("security-two-factor"))); },
         QStringLiteral("123")},
        {"a shared status proposed to Boris",
         [&] {
             return pageAround(new DuoStatusProfileLine(
                 *state, {.userId = boris, .displayName = QStringLiteral("Борис"), .canPropose = true}));
         },
         [&](QWidget *p) { return named(p, QStringLiteral("duo-status-propose")) != nullptr; },
         [&](QWidget *p) { return click(named(p, QStringLiteral("duo-status-propose"))); }},
        {"a business day's opening time",
         [&] {
             // Monday has a closing time and no opening time, so the "07" found in the field later
             // cannot have come from the stored profile.
             control.post(QStringLiteral("/__test/business"),
                          Json{{"userId", toStd(kAnna)},
                               {"business", true},
                               {"profile", Json{{"companyName", "Студия"},
                                                {"workingHours", Json::array({Json{{"day", "Пн"}, {"close", "18:00"}}})}}}});
             return new BusinessAccountScreen({.state = *state});
         },
         [&](QWidget *p) {
             return !static_cast<BusinessAccountScreen *>(p)->loading() && named(p, QStringLiteral("business-day-0-open"));
         },
         [&](QWidget *p) { return click(named(p, QStringLiteral("business-day-0-open"))); },
         QStringLiteral("07")},
        {"the name on the consent to show the number",
         phonePage,
         [](QWidget *p) { return static_cast<PhoneAccountScreen *>(p)->account().has_value(); },
         [&](QWidget *p) { return click(named(p, QStringLiteral("phone-privacy-visibility-everyone"))); }},
        {"the search among the number's exceptions",
         phonePage,
         [](QWidget *p) { return static_cast<PhoneAccountScreen *>(p)->account().has_value(); },
         [&](QWidget *p) { return click(named(p, QStringLiteral("phone-privacy-visibility-never"))); }},
        {"someone added to a group",
         [&] { return new ChatMembersScreen(*state, QStringLiteral("6650a1f0c0ffee00000000c3")); },
         [](QWidget *p) { return !static_cast<ChatMembersScreen *>(p)->isLoading(); },
         [&](QWidget *p) { return click(static_cast<ChatMembersScreen *>(p)->addButton()); }},
        {"the search of whom to block",
         [&] { return new BlockedUsersScreen(*state); },
         [](QWidget *p) { return !static_cast<BlockedUsersScreen *>(p)->isLoading(); },
         [&](QWidget *p) { return click(static_cast<BlockedUsersScreen *>(p)->part(QStringLiteral("blocked-add"))); }},
    };
    root.resize(400, 900);
    root.show();
    // Qt gives the keyboard to a widget only in the active window; without this, focusWidget()
    // would be null and each case would fail for a reason outside the dialogs.
    root.activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return root.isActiveWindow(); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *shown = c.page();
        // The push is not awaited, because the test goes on while the page is open. The page
        // transition is then ended at once, so that clicks meet the page in its final place.
        spawnDetached(withoutResult(navigator->push(shown, QString::fromLatin1(c.what))));
        navigator->finishTransition();
        settleMenu();
        ASSERT_TRUE(processEventsUntil([&] { return c.ready(shown); }, 20000)) << "the page did not load";
        settleMenu();
        ASSERT_TRUE(c.open(shown)) << "nothing to open the dialog with";
        // The field the dialog opened with, once the dialog stands.
        QWidget *field = nullptr;
        // Waits until the top layer has stopped moving and has a visible text field of one of four
        // kinds. A dialog without a field, or one still opening, keeps the wait going until it
        // runs out.
        ASSERT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = overlays->topLayer();
            if (!layer || layer->isAnimating())
                return false;
            for (QWidget *w : layer->findChildren<QWidget *>())
                if (w->isVisible() && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)
                                       || qobject_cast<QTextEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w)))
                    return (field = w) != nullptr;
            return false;
        })) << "no dialog with a text field opened";
        settleMenu();
        // Reads the text of whichever kind of field has the focus. Any other widget gives an empty
        // string, so typing that went to a button fails the comparison and does not crash.
        const auto textOf = [](QWidget *w) {
            if (auto *line = qobject_cast<QLineEdit *>(w))
                return line->text();
            if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
                return plain->toPlainText();
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
                return spin->text();
            auto *rich = qobject_cast<QTextEdit *>(w);
            return rich ? rich->toPlainText() : QString();
        };
        if (c.overTheText)
            QTest::keyClick(root.windowHandle(), Qt::Key_A, Qt::ControlModifier);
        // The keys go to the window's handle and not to the field that was found. Sent to the
        // field they would arrive whether or not it had the focus, and the test would prove
        // nothing. toLatin1() limits the texts of the cases to Latin characters.
        for (const QChar key : c.typed)
            QTest::keyClick(root.windowHandle(), key.toLatin1());
        settleMenu();
        QWidget *focus = QApplication::focusWidget();
        // The focus has to lie inside the top layer. A field on the page underneath that still
        // held the keyboard would take the typing just as well, and this is what tells the two
        // apart.
        ASSERT_TRUE(focus && overlays->topLayer() && overlays->topLayer()->isAncestorOf(focus))
            << "the keyboard is not in the dialog: " << (focus ? focus->metaObject()->className() : "nothing");
        // Looks for the text within the field and ignores case, since a field may hold something
        // already or write a colour in capitals.
        EXPECT_TRUE(textOf(focus).contains(c.typed, Qt::CaseInsensitive)) << textOf(focus).toStdString();
        // Put away for the next case (some of these dialogs close only by
        // their buttons).
        while (OverlayLayer *layer = overlays->topLayer()) {
            layer->close();
            // Waits until this layer is no longer on top before the next is closed, so dialogs
            // stacked on one another go one at a time, from the top down.
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != layer; }));
        }
        navigator->pop();
        navigator->finishTransition();
        settleMenu();
    }
}

// The security pages paint each of their parts with one painter, loaded,
// at the top and scrolled down, in each theme.
TEST_F(SecurityPageTest, TheSecurityPagesPaintWithoutPainterWarnings)
{
    struct Case {
        const char *what;
        std::function<QWidget *()> page;
        std::function<bool(QWidget *)> ready;
    };
    const Case cases[] = {
        {"the security page",
         [&] { return new SecuritySettingsScreen(*state, security); },
         [](QWidget *p) { return !static_cast<SecuritySettingsScreen *>(p)->loading(); }},
        {"the login protection page",
         [&] { return new AccountLoginSecurityScreen(*state, false); },
         [](QWidget *p) { return static_cast<AccountLoginSecurityScreen *>(p)->security().has_value(); }},
    };
    root.resize(400, 800);
    root.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *shown = c.page();
        spawnDetached(withoutResult(navigator->push(shown, QString::fromLatin1(c.what))));
        navigator->finishTransition();
        ASSERT_TRUE(processEventsUntil([&] { return c.ready(shown); }, 20000)) << "the page did not load";
        settleMenu();
        // Made anew for each page and only after it has loaded, so a message is put down to the
        // page named in the trace, and those from loading are left out.
        const QtWarnings warnings;
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setThemeKey(key);
            // The scroll areas are searched for again in each theme, as a change of theme may
            // rebuild parts of the page. Each is painted at its top, middle and end; where there
            // is nothing to scroll the maximum is 0 and all three are the same place.
            for (QScrollArea *area : shown->findChildren<QScrollArea *>())
                for (const int at : {0, area->verticalScrollBar()->maximum() / 2, area->verticalScrollBar()->maximum()}) {
                    area->verticalScrollBar()->setValue(at);
                    settleMenu();
                    (void)root.grab();
                }
        }
        EXPECT_TRUE(warnings.lines().filter(QStringLiteral("QPainter")).isEmpty())
            << warnings.lines().join(QLatin1Char('\n')).toStdString();
        navigator->pop();
        navigator->finishTransition();
        settleMenu();
    }
}

// The menu's "Оформление" is the chat settings page, and its "Оформление
// чатов" the full appearance settings, not a stand-in.
TEST_F(SecurityPageTest, TheMenusAppearanceRowOpensTheChatSettingsAndThenTheAppearancePage)
{
    auto *menu = new MenuTab({.state = *state, .clock = clock, .security = &security, .options = &options});
    showPage(pageAround(menu), {400, 800});
    settleMenu();
    MenuRow *row = menu->row(QStringLiteral("Оформление"));
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ChatSettingsScreen *settings = nullptr;
    // The assignment inside the condition keeps the page once the cast succeeds, so the test waits
    // for the right type of page and has its pointer in one step.
    ASSERT_TRUE(processEventsUntil([&] { return (settings = qobject_cast<ChatSettingsScreen *>(navigator->top())); }));
    EXPECT_EQ(navigator->topRouteName(), settingsPageName(SettingsPage::chatSettings));
    settleMenu();
    QWidget *look = settings->part(QStringLiteral("chat-settings-look"));
    ASSERT_TRUE(look);
    QTest::mouseClick(look, Qt::LeftButton, {}, look->rect().center());
    // Three pages deep: the menu, the chat settings and the page that the look row opened.
    ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == 3; }));
    // The type is compared by the name in its meta object, with the namespace, since this test
    // does not include the header of that class.
    EXPECT_STREQ(navigator->top()->metaObject()->className(), "velmina::AppearanceSettingsScreen");
}

// Every entry of the settings search opens its own page, built from the one
// table of pages the menu, links and the profile use too.
TEST_F(SecurityPageTest, EverySettingsSearchEntryOpensItsPage)
{
    // The names stand in the order of the catalogue: entry i has to open the class at place i. A
    // new entry in the catalogue needs its class put in at the same place here, not at the end.
    const char *const opens[] = {
        "FontSettingsScreen", "SessionsScreen", "NotificationSettingsScreen", "AppearanceSettingsScreen",
        "AppPaletteScreen", "AppearanceSettingsScreen", "MemoryCacheSettingsScreen", "PrivacySettingsScreen",
        "SecuritySettingsScreen", "AppearanceSettingsScreen", "AppearanceSettingsScreen", "AppearanceSettingsScreen",
        "AppearanceSettingsScreen", "AppearanceSettingsScreen", "AppearanceSettingsScreen", "AppearanceSettingsScreen",
        "ChatSettingsScreen", "AppIconSettingsScreen",
        "WinterSettingsScreen", "AccountCenterScreen", "MemoryCacheSettingsScreen"};
    auto *search = makeSettingsSearchScreen({.state = *state, .security = &security, .options = &options});
    showPage(search, {400, 900});
    settleMenu();
    const QList<SettingsAction> catalogue = settingsActionCatalogue();
    // Must be fatal, since the loop reads opens[i] for each entry of the catalogue and a longer
    // catalogue would run past the end of the array.
    ASSERT_EQ(catalogue.size(), qsizetype(std::size(opens)));
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const SettingsAction &action = catalogue.at(i);
        QAbstractButton *row = nullptr;
        for (auto *candidate : search->findChildren<QAbstractButton *>(QStringLiteral("settings-search-row")))
            if (candidate->text() == action.title && !row)
                row = candidate;
        ASSERT_TRUE(row) << action.title.toStdString();
        // Two entries can share a title's page; the catalogue's order finds
        // the same row for the same title, which opens the same page.
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == 2; })) << action.title.toStdString();
        QWidget *page = navigator->top();
        // The number printed on failure counts from 1, so it is the entry's place in the list
        // above, not its index.
        EXPECT_EQ(QString::fromLatin1(page->metaObject()->className()), QStringLiteral("velmina::") + QLatin1String(opens[i]))
            << i + 1 << " " << action.title.toStdString();
        EXPECT_EQ(navigator->topRouteName(), settingsPageName(action.page)) << i + 1;
        // The page is closed and the depth awaited before the next round; otherwise the next click
        // would come while this page still covered the search, and the wait for a depth of 2 could
        // be met by the old page.
        spawnDetached(navigator->maybePop().then([](bool) {}));
        ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == 1; })) << action.title.toStdString();
        settleMenu();
    }
}

} // namespace
} // namespace velmina::testing
