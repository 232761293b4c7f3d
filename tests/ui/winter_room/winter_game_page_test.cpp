// The winter games page over the test server's date: the closed view's
// countdown and its check at midnight, the hub with its strip, cards,
// workshop and quests, the taps on days and rewards with their snack bars,
// today's gift offline and opened, and the cells' looks.

#include "api/http_transport.h"
#include "api/socket/socket_test_support.h"
#include "config/preferences.h"
#include "state/winter/winter_game.h"
#include "support/fake_clock.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/navigator_test_window.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/winter_room/games/winter_game_page.h"
#include "ui/winter_room/games/winter_game_parts.h"

#include <QtCore/QLocale>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;
using namespace velmina::winter_game_parts;
using namespace std::chrono_literals;

namespace winter_game_page_test {

// A fixed offset of three hours with no daylight saving. The dates built here use it and the game
// gets the same zone, so a day changes at 00:00 here, which is 21:00 UTC the evening before.
const QTimeZone kZone = QTimeZone(3 * 3600);
const QString kAccount = QStringLiteral("u1");

// The default hour is noon, far from either midnight, so a test that names only a date has the
// same calendar day here and in UTC (12:00 here is 09:00 UTC).
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kZone);
}

// Writes a moment in the form of an HTTP Date header. The conversion to UTC has to come first,
// because GMT is only quoted text in the pattern, and the C locale keeps the day and month names
// English. 2026-12-01 00:00:01 here becomes "Mon, 30 Nov 2026 21:00:01 GMT".
QString httpDate(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

TEST(WinterGameCells, TheCountdownPadsAndSpeaksItsUnits)
{
    // 3 days, 4 hours, 5 minutes and 6 seconds with 999 ms on top. The spare milliseconds must be
    // dropped, not rounded up, so the last pair stays 06.
    const WinterCountdown left = winterCountdown(((3 * 24 + 4) * 3600 + 5 * 60 + 6) * 1000LL + 999);
    EXPECT_EQ(winterCountdownDigits(left), (QStringList{"03", "04", "05", "06"}));
    // The spoken form stops at the minutes: the 6 seconds are shown but not read out.
    EXPECT_EQ(winterCountdownSpoken(left), QStringLiteral("Осталось 3 дней, 4 часов, 5 минут"));
    // A moment already past gives zeros, never negative figures.
    EXPECT_EQ(winterCountdownDigits(winterCountdown(-5000)), (QStringList{"00", "00", "00", "00"}));
}

TEST(WinterGameCells, WorkshopColumnsFollowTheWidth)
{
    // Two tiles of 95 fill 190 of the 200, and the remaining 10 is the gap between them.
    const WorkshopGrid narrow = workshopGrid(200);
    EXPECT_EQ(narrow.columns, 2);
    EXPECT_DOUBLE_EQ(narrow.tileWidth, 95);
    EXPECT_EQ(workshopGrid(400).columns, 3);
    EXPECT_EQ(workshopGrid(1200).columns, 10);
}

TEST(WinterGameCells, RewardPicturesLeaveTheirInsets)
{
    // In a 58 px square the garland keeps 16 px free above and below, so its picture is about 26
    // high. The hat keeps 4.6 px at each side, about 48.8 wide, while a toy fills the whole
    // square.
    const QRectF garland = winterRewardPictureRect(WinterRewardKind::garland, 58);
    EXPECT_NEAR(garland.top(), 16, 0.3);
    EXPECT_NEAR(58 - garland.bottom(), 16, 0.3);
    const QRectF hat = winterRewardPictureRect(WinterRewardKind::hat, 58);
    EXPECT_NEAR(hat.left(), 4.6, 0.05);
    EXPECT_NEAR(58 - hat.right(), 4.6, 0.05);
    EXPECT_EQ(winterRewardPictureRect(WinterRewardKind::toy, 58), QRectF(0, 0, 58, 58));
}

TEST(WinterGameCells, ATextShrinksOnlyWhenItWouldNotFitItsBox)
{
    struct Case {
        QSizeF text, box;
        double scale;
    };
    // The scale is the smaller of the two ratios, capped at 1. Text 40x30 in a box 20x40 gives
    // 20/40 = 0.5 by width, and in 80x15 it gives 15/30 = 0.5 by height. A roomier box never
    // enlarges the text, and an empty text must give 1 although its size cannot be divided by.
    for (const Case c : {Case{{40, 30}, {80, 40}, 1}, Case{{40, 30}, {40, 30}, 1}, Case{{40, 30}, {20, 40}, 0.5},
                         Case{{40, 30}, {80, 15}, 0.5}, Case{{0, 0}, {10, 10}, 1}})
        EXPECT_DOUBLE_EQ(winterFitScale(c.text, c.box), c.scale) << c.box.width() << "x" << c.box.height();
}

TEST(WinterGameCells, OwnedRewardsPointWhereTheyAreUsed)
{
    EXPECT_EQ(winterOwnedRewardNote(WinterRewardKind::toy), QStringLiteral("Игрушка ждёт на вкладке «Ёлка»"));
    EXPECT_EQ(winterOwnedRewardNote(WinterRewardKind::topper), QStringLiteral("Макушка ждёт на вкладке «Ёлка»"));
    EXPECT_EQ(winterOwnedRewardNote(WinterRewardKind::room), QStringLiteral("Включите в «Ёлка», раздел «Комната»"));
    // Garlands and hats are both chosen in the settings, so they share one note.
    for (WinterRewardKind kind : {WinterRewardKind::garland, WinterRewardKind::hat})
        EXPECT_EQ(winterOwnedRewardNote(kind), QStringLiteral("Выберите в настройках новогоднего оформления"));
}

class WinterGamePageTest : public ::testing::Test {
protected:
    // One server serves all the tests of the process, so whatever a test sets on it stays until it
    // is posted over. That is why SetUp resets it and TearDown posts the winter settings again.
    TestServer &server = TestServer::instance();
    ServerControl control{server};
    TempDir dir;
    // The members from here on are declared in the order they depend on each other: the transport
    // refers to the clock, and the game to the preferences, the clock and the transport.
    // Destruction runs the other way round, so keep this order when adding a member.
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<HttpTransport> http;
    std::unique_ptr<WinterGame> game;
    NavigatorTestWindow window;
    // A plain pointer that the fixture never deletes. It must not be used after the window's root
    // is reset or the page is popped, and each open() points it at a new page.
    WinterGamePage *page = nullptr;
    // The page reads this through a callback. Set it before open() so that the first animations
    // already see it.
    bool reduce = false;

    void SetUp() override
    {
        // A fatal failure here makes the test body be skipped, so no test runs without a server.
        ASSERT_TRUE(server.ensureStarted());
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        prefs.load();
    }
    void TearDown() override
    {
        // The widgets go first because they use the game, then the game because it holds a raw
        // pointer to the transport.
        window.root.reset();
        game.reset();
        http.reset();
        control.post(QStringLiteral("/__test/winter"), Json::object());
    }
    // Sets only the date the server reports. The local clock is separate, so a test can move one
    // without the other.
    void serverAt(const QDateTime &when) { control.post(QStringLiteral("/__test/winter"), Json{{"date", httpDate(when).toStdString()}}); }
    void noServerDate() { control.post(QStringLiteral("/__test/winter"), Json{{"noDate", true}}); }

    // The page at the local time, shown in a window of that width, once
    // its first check has answered.
    void open(const QDateTime &local, QSize size = QSize(400, 800), const QString &state = {},
              const QString &theme = QStringLiteral("light"))
    {
        // A test may open the page several times. The old objects have to go before the clock is
        // replaced below, since they hold references to it.
        window.root.reset();
        game.reset();
        http.reset();
        // Without a state nothing is written, so a second open() in the same test starts from what
        // the preferences already hold. The key contains the account, so the state must be stored
        // under the one the page is given.
        if (!state.isEmpty())
            prefs.setString(WinterGame::stateKey(kAccount), state);
        // The fake clock counts in microseconds, hence the factor of 1000 on the milliseconds.
        clock = std::make_unique<FakeClock>(local.toMSecsSinceEpoch() * 1000);
        http = std::make_unique<HttpTransport>(*clock, server.sslConfiguration());
        game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = prefs,
                                                             .clock = *clock,
                                                             .dateTransport = http.get(),
                                                             .origin = [this] { return server.origin(); },
                                                             .zone = kZone});
        window = showNavigatorTestWindow(*clock, size, theme);
        page = new WinterGamePage({.game = *game,
                                   .clock = *clock,
                                   .accountId = kAccount,
                                   .reduceMotion = [this] { return reduce; }});
        // The push is started without waiting for its result, so open() can carry on while the
        // page is up. The transition is then finished by hand, as the fake clock does not move by
        // itself.
        spawnDetached(withoutResult(window.navigator->push(page)));
        window.navigator->finishTransition();
        // The gate may be decided while a request is still running, so the end of the sync is
        // waited for separately. A failed ASSERT in this helper leaves only open(), not the
        // calling test.
        ASSERT_TRUE(processEventsUntil([&] { return game->loaded() && game->gate() != WinterGameGate::checking; }));
        ASSERT_TRUE(processEventsUntil([&] { return !game->syncing(); }));
        QCoreApplication::processEvents();
        // The view the gate chose has faded in (its ticker has not ticked).
        clock->advance(320ms);
        QCoreApplication::processEvents();
    }
    // No snack bar reads as an empty string, so tests can compare texts without a null check.
    QString snack() const
    {
        SnackBar *bar = window.overlays->currentSnack();
        return bar ? bar->text() : QString();
    }
};

TEST_F(WinterGamePageTest, TheClosedViewCountsDownAndChecksAtMidnight)
{
    // Two seconds before the season starts. The first second shows that the countdown runs, the
    // next one reaches midnight.
    const QDateTime late = at(2026, 11, 30, 23, 59, 58);
    serverAt(late);
    open(late);
    ASSERT_EQ(page->view(), WinterGamePage::View::locked);
    EXPECT_EQ(page->lockedView()->digits(), (QStringList{"00", "00", "00", "02"}));
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_locked"));
    // The server moves into December before the local clock gets there, so the check made at
    // midnight finds the new date ready.
    serverAt(at(2026, 12, 1, 0, 0, 1));
    clock->advance(1s);
    QCoreApplication::processEvents();
    // It is 23:59:59 locally. The server would already answer December, but the view stays closed
    // until the countdown has run out.
    EXPECT_EQ(page->view(), WinterGamePage::View::locked);
    EXPECT_EQ(page->lockedView()->digits(), (QStringList{"00", "00", "00", "01"}));
    clock->advance(1s);
    // The check at zero is a real request to the test server, so its answer is waited for and not
    // reached by advancing the clock.
    ASSERT_TRUE(processEventsUntil([&] { return page->view() == WinterGamePage::View::hub; }));
    EXPECT_EQ(game->seasonDay(), 1);
}

TEST_F(WinterGamePageTest, TheCountdownShrinksToFitANarrowWindowOnly)
{
    // From 20:00 on November 27 to midnight on December 1 there are 3 days and 4 hours, the digits
    // expected further down.
    const QDateTime late = at(2026, 11, 27, 20);
    serverAt(late);
    open(late, QSize(200, 800));
    ASSERT_EQ(page->view(), WinterGamePage::View::locked);
    // The scales come as four for the digits, then four for the unit words, so index 7 is the word
    // for seconds, the last of the eight.
    const QList<double> narrow = page->lockedView()->countdownScales();
    ASSERT_EQ(narrow.size(), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(narrow[i], 1) << "digits of box " << i;
    EXPECT_LT(narrow[7], 1) << "\"секунд\"";
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_locked_200"));
    open(late, QSize(400, 800), {}, QStringLiteral("dark"));
    // An exact comparison is right here: text that fits gets the cap of 1 itself, not a computed
    // ratio.
    for (double scale : page->lockedView()->countdownScales())
        EXPECT_EQ(scale, 1);
    EXPECT_EQ(page->lockedView()->digits(), (QStringList{"03", "04", "00", "00"}));
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_locked_dark"));
}

TEST_F(WinterGamePageTest, ACountdownBoxIsOneFillUnderItsFiguresAndUnit)
{
    const QDateTime late = at(2026, 11, 27, 20);
    serverAt(late);
    open(late);
    ASSERT_EQ(page->view(), WinterGamePage::View::locked);
    const QList<QWidget *> boxes = page->lockedView()->findChildren<QWidget *>(QStringLiteral("winter-countdown-box"));
    ASSERT_EQ(boxes.size(), 4);
    for (QWidget *box : boxes) {
        // Only direct children count, the figures and the unit in that order. The index 1 used
        // below relies on it.
        const QList<QWidget *> texts = box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_EQ(texts.size(), 2);
        const QImage face = box->grab().toImage();
        // The grabbed image is in device pixels while the geometry is in logical ones, so each
        // point is multiplied by the ratio. At a ratio of 2 the point (3, y) is read at (6, 2y).
        const qreal ratio = face.devicePixelRatio();
        // Beside the unit's word and in the box's own margin, level with it:
        // the same fill, not a second one behind the word.
        const QWidget *unit = texts[1];
        const int y = unit->geometry().center().y();
        const QColor margin = face.pixelColor(QPoint(3, y) * ratio);
        const QColor underTheUnit = face.pixelColor(QPoint(unit->geometry().left() + 1, y) * ratio);
        EXPECT_EQ(underTheUnit.rgba(), margin.rgba()) << "box " << boxes.indexOf(box);
    }
}

TEST_F(WinterGamePageTest, TheNeedsNetworkIconIsDrawnNotAnEmptyBox)
{
    // With no date from the server and no saved state the page has nothing to judge the season by,
    // which leads to the offline view.
    noServerDate();
    open(at(2026, 12, 10));
    ASSERT_EQ(page->view(), WinterGamePage::View::offline);
    auto *icon = page->findChild<QLabel *>(QStringLiteral("winter-games-offline-icon"));
    ASSERT_TRUE(icon);
    // The comparison picture needs the same size, colour and stroke as the icon on the page. If
    // they differed, the two images would be unequal for that reason alone and the last check
    // would prove nothing.
    const QColor ink = VelminaColors::of(icon).textSec;
    // A glyph without artwork draws the outlined square of a missing file.
    const QImage missing = VelminaIcons::pixmap(hugeIcon(0x10FFFF), 48, ink, 2).toImage();
    EXPECT_TRUE(VelminaIcons::hasArtwork(kOfflineGlyph));
    EXPECT_NE(icon->pixmap().toImage(), missing);
}

TEST_F(WinterGamePageTest, TheSnowPostCardsRecordLineStandsUnderItsSubtitle)
{
    for (const int width : {320, 400, 1200}) {
        serverAt(at(2026, 12, 10));
        open(at(2026, 12, 10), QSize(width, 800), QStringLiteral("{\"best\":{\"post\":1250,\"lights\":7}}"));
        ASSERT_EQ(page->view(), WinterGamePage::View::hub);
        // Cards 0 and 2 are the ones whose records, 1250 and 7, are in the saved state. Each width
        // is opened afresh because the line breaks depend on it.
        for (const int index : {0, 2}) {
            auto *card = static_cast<GameCard *>(page->gameCards()[index]);
            const GameCard::Lines lines = card->lines();
            ASSERT_FALSE(lines.record.isEmpty()) << width;
            // Touching edges are allowed, overlapping ones are not. The record must also leave 8
            // px free at the bottom of the card.
            EXPECT_LE(lines.title.bottom(), lines.subtitle.top()) << width;
            EXPECT_LE(lines.subtitle.bottom(), lines.record.top()) << width << ": the record over the subtitle";
            EXPECT_LE(lines.record.bottom(), card->height() - 8) << width << ": the record out of the card";
        }
        if (width == 320)
            saveScreenshot(window.root.get(), QStringLiteral("winter_games_cards_320"));
    }
}

TEST_F(WinterGamePageTest, AChangeOfGateCrossFadesOver300Milliseconds)
{
    noServerDate();
    open(at(2026, 12, 10));
    ASSERT_EQ(page->view(), WinterGamePage::View::offline);
    // open() has advanced the clock by 320 ms, more than the 300 ms fade, so the first change of
    // view is over before the next one starts.
    EXPECT_EQ(page->fadingOut(), 0) << "the spinner has given way";
    serverAt(at(2026, 12, 10));
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->view() == WinterGamePage::View::hub; }));
    // Waiting for events does not move the fake clock, so the fade has begun but not progressed.
    EXPECT_DOUBLE_EQ(page->fadingOut(), 1) << "the request for the internet is still seen whole";
    // The fading picture lets the hub under it take the pointer.
    QWidget *under = page->childAt(page->rect().center());
    ASSERT_TRUE(under);
    EXPECT_TRUE(page->hub()->isAncestorOf(under) || under == page->hub()) << under->metaObject()->className();
    clock->advance(150ms);
    // 150 of 300 ms is half way. The tolerance leaves room for about one 16 ms frame, which is
    // 0.053 of the fade.
    EXPECT_NEAR(page->fadingOut(), 0.5, 0.06);
    // Together 320 ms, past the end, so the value must be exactly 0.
    clock->advance(170ms);
    EXPECT_EQ(page->fadingOut(), 0);
}

TEST_F(WinterGamePageTest, TheBannersPictureIsRecordedOnlyForNewValues)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10));
    WinterGameBanner *banner = page->banner();
    banner->repaint();
    // Showing the window may already have painted the banner, so the count is taken as a base
    // after one forced repaint and later checks are relative to it.
    const int first = banner->recordings();
    ASSERT_GE(first, 1);
    for (int i = 0; i < 100; ++i) {
        // The balance and the line over it change; the scene does not.
        page->bannerLine()->setText(QString::number(i));
        banner->repaint();
    }
    // Scrolling moves the banner without changing its values, so it must not cause a new recording
    // either.
    page->hubScroll()->verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(banner->recordings(), first);
    banner->setClosed(true);
    // The change to closed costs one recording, and the other repaints reuse it.
    for (int i = 0; i < 100; ++i)
        banner->repaint();
    EXPECT_EQ(banner->recordings(), first + 1);
    window.root->resize(500, 800);
    QCoreApplication::processEvents();
    banner->repaint();
    EXPECT_EQ(banner->recordings(), first + 2) << "a new width is a new picture";
}

TEST_F(WinterGamePageTest, AnOpenedGiftsCellEasesToItsLookOver260Milliseconds)
{
    serverAt(at(2026, 12, 6));
    open(at(2026, 12, 6));
    WinterDayStrip *strip = page->strip();
    EXPECT_EQ(strip->cellShown(6).tint, 0);
    EXPECT_EQ(strip->cellShown(6).border, 1);
    EXPECT_EQ(strip->cellShown(5).border, 0);
    // The day is opened on the game and not by a tap, so no celebration comes up and only the
    // strip's own easing is seen.
    ASSERT_TRUE(game->openDay(6));
    QCoreApplication::processEvents();
    clock->advance(130ms);
    // 130 of 260 ms is half way: the tint rises from 0 to 1 while today's border falls from 1 to
    // 0. The further 150 ms make 280, past the end.
    EXPECT_NEAR(strip->cellShown(6).tint, 0.5, 0.08);
    EXPECT_NEAR(strip->cellShown(6).border, 0.5, 0.08);
    clock->advance(150ms);
    EXPECT_EQ(strip->cellShown(6).tint, 1);
    EXPECT_EQ(strip->cellShown(6).border, 0);
    EXPECT_EQ(strip->cellShown(5).tint, 0) << "an unchanged day stays as it was";
}

TEST_F(WinterGamePageTest, TheStripAndTheTilesFollowTheTextScale)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10));
    EXPECT_EQ(page->strip()->height(), 98);
    const int tiles = page->rewardTiles().front()->height();
    window.media->setTextScaler({.systemScale = 2});
    QCoreApplication::processEvents();
    // Only the text part grows with the scale: 98 is 70 fixed plus 28 of text, and at scale 2 the
    // 28 becomes 56, which gives 126.
    EXPECT_EQ(page->strip()->height(), 70 + 56);
    EXPECT_GT(page->rewardTiles().front()->height(), tiles);
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_hub_text_2"));
    // Going back to the default scale must restore the first sizes, so no scaled height may be
    // kept.
    window.media->setTextScaler({});
    QCoreApplication::processEvents();
    EXPECT_EQ(page->strip()->height(), 98);
    EXPECT_EQ(page->rewardTiles().front()->height(), tiles);
}

TEST_F(WinterGamePageTest, ATileTitleEndsInAnEllipsisOnItsFourthLine)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10));
    // The reward is copied, so the long title stays in this test and the shared list keeps its
    // own. The tiles built from it are local and are gone before TearDown resets the game they
    // refer to.
    WinterReward reward = *winterRewardById(QStringLiteral("toy_candle"));
    reward.title = QStringLiteral("Свеча с золотым пламенем, серебряной лентой, хвойной веткой и колокольчиком");
    WinterRewardTile tile(*game, reward);
    // 95 is the tile width of the two-column workshop at 200 px, where a title has the least room.
    tile.resize(95, int(WinterRewardTile::tileHeight(1)));
    const QStringList lines = tile.titleLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    for (const QString &line : lines)
        EXPECT_FALSE(line.isEmpty());
    tile.resize(2000, tile.height());
    EXPECT_EQ(tile.titleLines(), QStringList{reward.title}) << "a wide tile shows it whole";
    WinterRewardTile candle(*game, *winterRewardById(QStringLiteral("toy_candle")));
    candle.resize(95, tile.height());
    EXPECT_EQ(candle.titleLines(), QStringList{QStringLiteral("Свеча")});
}

TEST_F(WinterGamePageTest, TheHubScrollsToTodayAndTapsOnLaterAndEarlierDaysExplain)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10), QSize(400, 800), QStringLiteral("{\"best\":{\"post\":30,\"pairs\":92}}"));
    ASSERT_EQ(page->view(), WinterGamePage::View::hub);
    // The strip scrolls to today some time after the view is shown, so the exact offset is read
    // only once it has left 0.
    ASSERT_TRUE(processEventsUntil([&] { return page->strip()->offset() > 0; }));
    // For day 10 this is 8 * 84 = 672, one step of 84 less than the nine days before it, so the
    // day before today stays in view too.
    EXPECT_DOUBLE_EQ(page->strip()->offset(), (10 - 2) * 84.0);
    EXPECT_FALSE(page->strip()->paintedDays().contains(1)) << "only the cells in view are painted";
    EXPECT_EQ(page->gameCards()[0]->accessibleDescription(), QStringLiteral("Рекорд: 30"));
    // The saved state does hold a value for pairs, 92, yet the card must not announce it as a
    // record.
    EXPECT_EQ(page->gameCards()[1]->accessibleDescription(), QString()) << "no record on pairs";
    EXPECT_EQ(page->footnote()->text(), QStringLiteral("Награды и ёлка хранятся на этом телефоне."));
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_hub_400"));
    // The tap is a task, and running it to its end makes sure the snack bar is up before it is
    // read.
    runTask(page->tapDay(12));
    EXPECT_EQ(snack(), QStringLiteral("Откроется 12 декабря"));
    runTask(page->tapDay(9));
    EXPECT_EQ(snack(), QStringLiteral("День прошёл. Загляните в сегодняшний подарок"));
}

TEST_F(WinterGamePageTest, AnEarlierJanuaryDayHasPassed)
{
    serverAt(at(2027, 1, 3));
    open(at(2027, 1, 3));
    // Season days count from December 1, so day 33 is 33 - 31 = January 2, the day before the date
    // set here.
    runTask(page->tapDay(33));
    EXPECT_EQ(snack(), QStringLiteral("День прошёл. Загляните в сегодняшний подарок"));
}

TEST_F(WinterGamePageTest, TodaysGiftOfflineChecksThenAsksForTheInternet)
{
    noServerDate();
    // The saved season is what lets the hub open without a date from the server. Without it the
    // same start ends in the offline view.
    open(at(2026, 12, 10), QSize(400, 800), QStringLiteral("{\"season\":2026}"));
    ASSERT_EQ(page->view(), WinterGamePage::View::hub);
    ASSERT_TRUE(game->todayNeedsNetwork());
    runTask(page->tapDay(10));
    EXPECT_EQ(snack(), QStringLiteral("Подключитесь к интернету, чтобы открыть подарок дня"));
    // The failed check must leave the gift closed, so it can still be opened once there is a
    // connection.
    EXPECT_FALSE(game->isOpened(10));
}

TEST_F(WinterGamePageTest, ALateAnswerAfterClosingChangesNothing)
{
    noServerDate();
    open(at(2026, 12, 10), QSize(400, 800), QStringLiteral("{\"season\":2026}"));
    // The task is started but not run to its end, which leaves it waiting for the answer while the
    // page is popped. From then on it must not touch the page, and this test does not use the page
    // pointer either.
    auto tap = startTask(page->tapDay(10));
    // The check is under way; the page goes and its answer comes later.
    window.navigator->pop();
    window.navigator->finishTransition();
    QCoreApplication::processEvents();
    // The task still has to finish after the page is gone. The overlays belong to the window, so a
    // snack bar shown by mistake would be found below.
    ASSERT_TRUE(processEventsUntil([&] { return tap.done(); }));
    EXPECT_EQ(snack(), QString());
}

TEST_F(WinterGamePageTest, FirstCheckWithoutADateAsksForTheInternet)
{
    noServerDate();
    open(at(2026, 12, 10));
    ASSERT_EQ(page->view(), WinterGamePage::View::offline);
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_needs_network"));
    // The server gets its date back before the click, as the button starts the check at once.
    serverAt(at(2026, 12, 10));
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->view() == WinterGamePage::View::hub; }));
}

TEST_F(WinterGamePageTest, RewardTapsByBalanceAndOwnership)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10), QSize(400, 800), QStringLiteral("{\"flakes\":30,\"owned\":[\"room_cat\"]}"));
    runTask(page->tapReward(*winterRewardById(QStringLiteral("toy_candle"))));
    // 30 flakes and 20 missing make the candle's price 50.
    EXPECT_EQ(snack(), QStringLiteral("Нужно ещё 20 снежинок"));
    QWidget *cat = page->findChild<QWidget *>(QStringLiteral("reward-room_cat"));
    ASSERT_TRUE(cat);
    page->hubScroll()->ensureWidgetVisible(cat);
    QCoreApplication::processEvents();
    QTest::mouseClick(cat, Qt::LeftButton);
    // The click only starts the tap's task, and the clock stands still, so the earlier snack bar
    // may still be up. Waiting for any text at all could pass on the old one.
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty() && snack() != QStringLiteral("Нужно ещё 20 снежинок"); }));
    EXPECT_EQ(snack(), QStringLiteral("Включите в «Ёлка», раздел «Комната»"));
}

TEST_F(WinterGamePageTest, APriceIsDimmedUntilItCanBePaid)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10), QSize(400, 800), QStringLiteral("{\"flakes\":120}"));
    auto *globe = page->findChild<WinterRewardTile *>(QStringLiteral("reward-toy_globe"));
    ASSERT_TRUE(globe);
    // 120 flakes are too few for the globe and 140 are enough, so the price changes from dimmed to
    // full between these two balances.
    EXPECT_DOUBLE_EQ(globe->priceOpacity(), 0.55);
    open(at(2026, 12, 10), QSize(400, 800), QStringLiteral("{\"flakes\":140}"));
    // The second open() has replaced the page, so the tile has to be looked up again.
    globe = page->findChild<WinterRewardTile *>(QStringLiteral("reward-toy_globe"));
    EXPECT_DOUBLE_EQ(globe->priceOpacity(), 1);
}

TEST_F(WinterGamePageTest, DayCellsShowTodayMissedAndOpenedDays)
{
    serverAt(at(2027, 1, 7));
    // Opened days are saved as calendar dates, not as season days. January 5 is day 31 + 5 = 36,
    // and today, January 7, is day 38.
    open(at(2027, 1, 7), QSize(400, 800), QStringLiteral("{\"days\":[\"2027-01-05\"]}"));
    const WinterDayLook today = winterDayLook(*game, 38);
    EXPECT_TRUE(today.today);
    EXPECT_TRUE(today.border);
    EXPECT_EQ(today.symbol, QStringLiteral("wiggle"));
    EXPECT_EQ(today.dayOfMonth, 7);
    EXPECT_EQ(today.month, QStringLiteral("янв"));
    EXPECT_EQ(winterDayLook(*game, 37).opacity, 0.45) << "January 6 was missed";
    EXPECT_EQ(winterDayLook(*game, 36).symbol, QStringLiteral("tick"));
    EXPECT_EQ(winterDayLook(*game, 36).opacity, 1);
    // Day 39 is still to come. Only a day that passed unopened is dimmed, not a later one.
    EXPECT_EQ(winterDayLook(*game, 39).opacity, 1);
    EXPECT_EQ(winterDayLook(*game, 12).month, QStringLiteral("дек"));
    // Each cell is a button for a screen reader, named with its state.
    EXPECT_EQ(page->strip()->itemName(37), QStringLiteral("Подарок, 7 января, можно открыть"));
    // Item names are indexed from 0 while season days start at 1: index 35 is day 36, January 5.
    EXPECT_EQ(page->strip()->itemName(35), QStringLiteral("Подарок, 5 января, открыт"));
    EXPECT_EQ(page->strip()->itemName(38), QStringLiteral("Подарок, 8 января"));
    ASSERT_TRUE(game->openDay(38));
    // The look is worked out from the game at each call, so the opened gift shows at once, with no
    // events processed and no easing.
    EXPECT_EQ(winterDayLook(*game, 38).symbol, QStringLiteral("tick"));
    EXPECT_FALSE(winterDayLook(*game, 38).border);
}

TEST_F(WinterGamePageTest, Day38BeforeTheSeasonReachesItShowsItsBow)
{
    serverAt(at(2026, 12, 10));
    open(at(2026, 12, 10));
    const WinterDayLook look = winterDayLook(*game, 38);
    // Seen from December 10, day 38 has a bow where day 11 has a snowflake. On January 7 itself
    // the wiggling gift takes its place.
    EXPECT_EQ(look.symbol, QStringLiteral("🎀"));
    EXPECT_EQ(look.dayOfMonth, 7);
    EXPECT_EQ(look.month, QStringLiteral("янв"));
    EXPECT_EQ(winterDayLook(*game, 11).symbol, QStringLiteral("❄️"));
}

TEST_F(WinterGamePageTest, TodaysGiftWigglesUnlessMotionIsReduced)
{
    serverAt(at(2026, 12, 10));
    reduce = true;
    open(at(2026, 12, 10));
    // The gift has to be on screen first, otherwise an angle of 0 could just mean that nothing was
    // shown.
    ASSERT_TRUE(processEventsUntil([&] { return page->strip()->wiggle()->isVisible(); }));
    double most = 0;
    // 40 steps of 16 ms watch 640 ms of animation. The largest absolute angle is kept, so a swing
    // to either side would count.
    for (int i = 0; i < 40; ++i) {
        clock->advance(16ms);
        most = std::max(most, std::abs(page->strip()->wiggleAngle()));
    }
    EXPECT_EQ(most, 0);
}

TEST_F(WinterGamePageTest, TodaysGiftOpensWithItsCelebration)
{
    serverAt(at(2026, 12, 6));
    open(at(2026, 12, 6), QSize(400, 800), {}, QStringLiteral("dark"));
    // The cell's place depends on the scroll, so it is asked for only after the strip has moved to
    // today. A rectangle taken earlier could send the click to another day.
    ASSERT_TRUE(processEventsUntil([&] { return page->strip()->offset() > 0; }));
    const QRectF cell = page->strip()->cellRect(6);
    QTest::mouseClick(page->strip(), Qt::LeftButton, {}, cell.center().toPoint());
    ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() != nullptr; }));
    // The dialog comes in by the fake clock, so a second is passed to have it fully shown for the
    // screenshot. Closing needs the same below before the layer is gone.
    clock->advance(1s);
    auto *title = window.overlays->topLayer()->findChild<QLabel *>(QStringLiteral("winter-celebration-title"));
    ASSERT_TRUE(title);
    // The gift of day 6 is the candle toy, and its title is read from the reward list so a new
    // wording does not break the test.
    EXPECT_EQ(title->text(), winterRewardById(QStringLiteral("toy_candle"))->title);
    EXPECT_TRUE(game->isOpened(6));
    saveScreenshot(window.root.get(), QStringLiteral("winter_games_gift_dialog_dark"));
    QTest::mouseClick(window.overlays->topLayer()->findChild<QAbstractButton *>(QStringLiteral("winter-celebration-done")),
                      Qt::LeftButton);
    clock->advance(1s);
    ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() == nullptr; }));
}

TEST_F(WinterGamePageTest, TheHubAtItsWidths)
{
    struct Case {
        int width;
        const char *theme;
        int columns;
    };
    for (const Case c : {Case{200, "light", 2}, Case{1200, "dark", 10}}) {
        serverAt(at(2026, 12, 10));
        open(at(2026, 12, 10), QSize(c.width, 800), {}, QString::fromLatin1(c.theme));
        // The real page must reach the same column counts at 200 and 1200 as the grid function
        // gives for those widths.
        EXPECT_EQ(page->workshop().columns, c.columns) << c.width;
        saveScreenshot(window.root.get(), QStringLiteral("winter_games_hub_%1_%2").arg(c.width).arg(c.theme));
    }
}

} // namespace winter_game_page_test
