// The app icon page over the test server: the catalogue's exact ids, the
// grid's columns by width and text scale, one icon applied at a time, the
// current one never asked for again, and the hero's fallback.

#include "ui/signed_in_window_test.h"

#include "config/app_icon_service.h"
#include "l10n/tr.h"
#include "state/session/session_state.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/app_icon_settings_screen.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

// Method, a space, then the path: the fault rules, requestsTo and bodiesOf all take this one key,
// so what is held, counted and read back is the same route.
const QString kIconRoute = QStringLiteral("POST /api/settings/app-icon");

// The wrong ids differ from real ones by case, a space or a number, so a lookup that trimmed or
// folded case would fail here.
TEST(AppIconCatalogue, OnlyAnOptionsExactIdIsKnown)
{
    const struct {
        const char *id;
        bool known;
    } cases[] = {{"pro11", true}, {"free7", true}, {"pro18", true}, {"Free7", false}, {"PRO11", false},
                 {" free7", false}, {"free7 ", false}, {"", false}, {"retro", false}, {"pro19", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(AppIconService::isKnownIcon(QString::fromLatin1(c.id)), c.known) << c.id;
    }
    EXPECT_EQ(AppIconService::options().size(), 25);
    // Looking up an unknown id still gives an option: "retro" yields free3, the icon whose title
    // the hero shows in the unknown id test further down.
    EXPECT_EQ(AppIconService::optionFor(QStringLiteral("retro")).id, QStringLiteral("free3"));
    // An option added without its picture at appIconAssetPath fails here, with its id in the
    // message.
    for (const AppIconOption &option : AppIconService::options()) {
        EXPECT_TRUE(QFile::exists(appIconAssetPath(option.id))) << option.id.toStdString();
    }
}

TEST(AppIconCatalogue, ColumnsFollowTheWidthAndTheTextScale)
{
    // At scale 1.0, 350 gives three columns and 400 gives four. At 1.4 the same 400 drops to two,
    // while 1.3 still keeps four. The extremes 100 and 1000 pin two and four columns.
    const struct {
        double width;
        double scale;
        int columns;
    } cases[] = {{350, 1.0, 3}, {180, 1.0, 2}, {1000, 1.0, 4}, {100, 1.0, 2}, {400, 1.0, 4},
                 {400, 1.3, 4}, {400, 1.4, 2}, {350, 1.4, 2}, {600, 1.4, 4}};
    for (const auto &c : cases) {
        EXPECT_EQ(appIconGridShape(c.width, c.scale).columns, c.columns) << c.width << " at " << c.scale;
    }
    // 24 of the width does not go to tiles, so three of them share 326, about 108.67 each.
    EXPECT_DOUBLE_EQ(appIconGridShape(350, 1.0).tileWidth, (350.0 - 24) / 3);
}

class AppIconPageTest : public SignedInWindowTest {
protected:
    // The steps depend on each other: the server runs before anything posts to it, the sign-in
    // comes before the window, and the overlays need root.
    void SetUp() override
    {
        // Keeps the pointer off the window, so no tile is drawn or treated as hovered.
        QCursor::setPos(-100, -100);
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // The server instance is shared between tests. Without the reset, a pro11 chosen in one
        // test would still be current in another that expects free3.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // The screen is pushed over an empty home page, as a route of its own. The push is left
    // running detached, so the test does not wait for its result.
    AppIconSettingsScreen *open(QSize size = {400, 820})
    {
        auto *home = new QWidget;
        showPage(home, size);
        auto *screen = new AppIconSettingsScreen(*state);
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("icons"))));
        settle();
        return screen;
    }
    // Gives null when no visible tile has the id; tap() turns that into a failure.
    AppIconTile *tile(const QString &id)
    {
        for (AppIconTile *found : root.findChildren<AppIconTile *>())
            if (found->isVisibleTo(&root) && found->option().id == id)
                return found;
        return nullptr;
    }
    // A list rather than one tile, so a test can tell exactly one mark from none or several.
    QList<AppIconTile *> currentTiles()
    {
        QList<AppIconTile *> found;
        for (AppIconTile *t : root.findChildren<AppIconTile *>())
            if (t->isVisibleTo(&root) && t->current())
                found << t;
        return found;
    }
    // Does not ask for an enabled tile, since one test taps a disabled one on purpose. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void tap(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, 30));
        settle();
    }
    // Empty when no snack is up, which is how the tests check that nothing was reported.
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Ends on the light theme at 400 by 820 whatever was set before, so checks after it start from
    // that size. Five widths make ten pictures, one for each theme.
    void shoot(const QString &name, const QList<int> &widths = {400, 1200})
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : widths) {
                resize({width, 820});
                saveScreenshot(&root, QStringLiteral("app_icon_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    OverlayHost *overlays = nullptr;
};

TEST_F(AppIconPageTest, TheCurrentIconTappedSendsNothing)
{
    AppIconSettingsScreen *screen = open();
    ASSERT_EQ(currentTiles().size(), 1);
    EXPECT_EQ(currentTiles().front()->option().id, QStringLiteral("free3"));
    EXPECT_EQ(root.findChild<QLabel *>(QStringLiteral("app-icon-hero-title"))->text(), QStringLiteral("Неоновая тёмная"));
    tap(tile(QStringLiteral("free3")));
    EXPECT_FALSE(screen->applying());
    EXPECT_EQ(requestsTo(kIconRoute), 0);
    EXPECT_EQ(snack(), QString());
    shoot(QStringLiteral("grid"), {180, 350, 400, 1000, 1200});
    resize({350, 820});
    EXPECT_EQ(screen->grid()->columns(), 3);
    resize({180, 820});
    EXPECT_EQ(screen->grid()->columns(), 2);
    EXPECT_FALSE(screen->heroSideBySide());
    resize({1000, 820});
    EXPECT_EQ(screen->grid()->columns(), 4);
    EXPECT_TRUE(screen->heroSideBySide());
}

TEST_F(AppIconPageTest, OneIconIsAppliedAtATimeAndTheServersChoiceIsShown)
{
    AppIconSettingsScreen *screen = open();
    // The held answer freezes the page in its applying state until the release, which leaves time
    // to look at the tiles and try a second tap.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kIconRoute.toStdString()}, {"afterRoute", true}, {"hold", true}});
    tap(tile(QStringLiteral("pro11")));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kIconRoute) == 1; }));
    settle();
    EXPECT_EQ(screen->applying(), QStringLiteral("pro11"));
    EXPECT_TRUE(tile(QStringLiteral("pro11"))->applying());
    EXPECT_FALSE(tile(QStringLiteral("free1"))->isEnabled()) << "no tile takes a tap meanwhile";
    shoot(QStringLiteral("applying"));
    tap(tile(QStringLiteral("free1")));
    // Still one: the tap on the disabled free1 reached no request.
    EXPECT_EQ(requestsTo(kIconRoute), 1);

    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->applying(); }));
    settle();
    EXPECT_EQ(state->session().selectedAppIcon(), QStringLiteral("pro11"));
    EXPECT_EQ(bodiesOf(kIconRoute).back(), (Json{{"icon", "pro11"}}));
    EXPECT_EQ(snack(), l10n::trFormat(QStringLiteral("Иконка «{0}» выбрана. На рабочем столе она сменится, когда вы "
                                                     "выйдете из приложения."),
                                      {QStringLiteral("Северное сияние")}));
    ASSERT_EQ(currentTiles().size(), 1);
    EXPECT_EQ(currentTiles().front()->option().id, QStringLiteral("pro11"));
    EXPECT_EQ(root.findChild<QLabel *>(QStringLiteral("app-icon-hero-title"))->text(), QStringLiteral("Северное сияние"));

    // A refusal keeps the current icon and says why.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kIconRoute.toStdString()}, {"status", 400}, {"body", {{"error", "Иконка недоступна"}}}});
    tap(tile(QStringLiteral("pro2")));
    // Both conditions are needed. Before the request goes out applying() may still be empty, and a
    // count of two alone says nothing about the answer having been handled.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kIconRoute) == 2 && !screen->applying(); }));
    settle();
    EXPECT_EQ(state->session().selectedAppIcon(), QStringLiteral("pro11"));
    EXPECT_EQ(snack(), QStringLiteral("Иконка недоступна"));
}

TEST_F(AppIconPageTest, AnIconAnsweredAfterASwitchSaysNothingAndFreesTheTiles)
{
    AppIconSettingsScreen *screen = open();
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kIconRoute.toStdString()}, {"afterRoute", true}, {"hold", true}});
    tap(tile(QStringLiteral("pro11")));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kIconRoute) == 1; }));
    // The account changes while the first one's answer is still held, so the answer comes back to
    // a session that did not ask for it.
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->applying(); }));
    settle();
    EXPECT_EQ(snack(), QString()) << "a change of the account left meanwhile is not this page's to report";
    EXPECT_NE(state->session().selectedAppIcon(), QStringLiteral("pro11"));
    // The page must drop its applying state even when it ignores the answer, or the tiles would
    // stay disabled for good.
    EXPECT_TRUE(tile(QStringLiteral("free1"))->isEnabled());
}

TEST_F(AppIconPageTest, AnUnknownCurrentIdShowsTheDefaultAndMarksNoTile)
{
    // Set before the page opens, so the page is built with an id the catalogue does not have.
    state->session().adoptSelectedAppIcon(QStringLiteral("retro"));
    open();
    EXPECT_TRUE(currentTiles().isEmpty());
    EXPECT_EQ(root.findChild<QLabel *>(QStringLiteral("app-icon-hero-title"))->text(), QStringLiteral("Неоновая тёмная"));
}

TEST_F(AppIconPageTest, ALargeTextScaleTakesFewerColumnsAndStacksTheHero)
{
    // Set before opening. The same 400 that gives four columns at scale 1.0 gives two at 1.4.
    media->setTextScaler({.systemScale = 1.4});
    AppIconSettingsScreen *screen = open({400, 820});
    settle();
    EXPECT_EQ(screen->grid()->columns(), 2);
    EXPECT_FALSE(screen->heroSideBySide());
    shoot(QStringLiteral("scale_1_4"));
}

} // namespace
} // namespace velmina::testing
