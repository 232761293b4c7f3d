// The winter games over the test server: the rules of gifts, purchases,
// quests and mini-games with the daily cap; the date check and its gate;
// the op queue and its sync over real TLS, with the import, held and lost
// answers, refusals and an account switch in the middle.

#include "api/http_transport.h"
#include "api/socket/socket_test_support.h"
#include "config/preferences.h"
#include "state/winter/winter_game.h"
#include "state/winter/winter_tree_store.h"
#include "support/fake_clock.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace winter_game_test {

// Three hours ahead of UTC, so a day read in UTC would be off near midnight.
const QTimeZone kZone = QTimeZone(3 * 3600);
// Method and path in one string, as the server's controls take them, both to list the bodies
// received and to set a fault.
const QString kRoute = QStringLiteral("POST /api/winter/progress");

// The default of noon falls on the same date in UTC, 09:00, so only tests that name an hour near
// midnight depend on the zone.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kZone);
}

// The C locale gives English day and month names on any machine. Noon on 5 December in kZone
// becomes "Sat, 05 Dec 2026 09:00:00 GMT".
QString httpDate(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

// Posts a payload as the signed-in user would; a refused request throws.
QCoro::Task<std::optional<Json>> post(HttpTransport &http, QString url, QString token, Json payload)
{
    // The strings and the payload are taken by value, since the coroutine can outlive its caller's
    // arguments. The transport is only referenced and has to outlive the request.
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    setHeader(request.headers, "content-type", "application/json");
    setHeader(request.headers, "authorization", "Bearer " + token.toUtf8());
    request.body = QByteArray::fromStdString(dumpJson(payload));
    const HttpResult result = co_await http.send(std::move(request));
    // No response at all and a status of 300 or more end the same way, as an exception, and the
    // game then keeps its queue for a later sync.
    if (!result.isResponse() || result.response().status >= 300)
        throw std::runtime_error("the winter sync was refused");
    co_return result.response().body;
}

// Runs one game over a real transport, with its preferences in a temporary directory and a fake
// clock. The game refers to the preferences, the clock and the transport; it is declared after
// them so that it is destroyed first.
class WinterGameTest : public ::testing::Test {
protected:
    TestServer &server = TestServer::instance();
    ServerControl control{server};
    TempDir dir;
    std::unique_ptr<Preferences> prefs;
    FakeClock clock{at(2026, 12, 5).toMSecsSinceEpoch() * 1000};
    std::unique_ptr<HttpTransport> http;
    std::unique_ptr<WinterGame> game;
    QString token;

    void SetUp() override
    {
        ASSERT_TRUE(server.ensureStarted());
        // The server is one instance shared by the tests, so its store is emptied before each;
        // otherwise the exact balances and counters below would include those of earlier tests.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        prefs = std::make_unique<Preferences>(dir.file(QStringLiteral("prefs.json")));
        prefs->load();
        http = std::make_unique<HttpTransport>(clock, server.sslConfiguration());
        // No server function is set here. Until connectServer() is called nothing can be posted,
        // so a test can build up state or a queue first and then choose when it goes out.
        game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = *prefs,
                                                             .clock = clock,
                                                             .dateTransport = http.get(),
                                                             .origin = [this] { return server.origin(); },
                                                             .zone = kZone});
        token = control.token(kAnna);
    }

    // The token is copied into the function, which thus keeps posting for the same user even after
    // the game has loaded another account.
    WinterGame::Server serverFunction(QString userToken)
    {
        return [this, userToken](Json payload) {
            return post(*http, server.origin() + QStringLiteral("/api/winter/progress"), userToken, std::move(payload));
        };
    }
    void connectServer() { game->setServer(serverFunction(token)); }
    // Moves the device's clock only. The date the server sends is set apart, with serverDate(), so
    // a test can let the two disagree.
    void setLocal(const QDateTime &when) { clock.setWallMicros(when.toMSecsSinceEpoch() * 1000); }
    void serverDate(const QDateTime &when)
    {
        control.post(QStringLiteral("/__test/winter"), Json{{"date", toStd(httpDate(when))}});
    }
    void noServerDate() { control.post(QStringLiteral("/__test/winter"), Json{{"noDate", true}}); }
    // Writes past the game, straight to the preferences, so it has to come before the load() that
    // is to read the value.
    void store(const QString &key, const char *json) { prefs->setString(key, QString::fromUtf8(json)); }
    // Loaded for Anna and opened by the server's date.
    void openOn(const QDateTime &when)
    {
        // The date has to be in place before refresh() asks for it, and the gate is read only
        // after that check has ended.
        serverDate(when);
        game->load(kAnna);
        runTask(game->refresh());
        ASSERT_EQ(game->gate(), WinterGameGate::open);
    }
    void awaitSync()
    {
        ASSERT_TRUE(processEventsUntil([&] { return !game->syncing(); }));
    }
    // Requests that were refused or whose answer was lost are listed too, so this counts attempts
    // and not successes.
    std::vector<Json> sent() { return control.receivedBodies(kRoute); }
    Json kept() { return control.get(QStringLiteral("/__test/winter?userId=") + kAnna)["state"]; }
    // Without afterRoute the server does not apply the request. With it the request is applied
    // first and only the answer is lost, or with hold kept back until the release call.
    void fault(Json body)
    {
        body["route"] = toStd(kRoute);
        control.post(QStringLiteral("/__test/fault"), body);
    }
};

// ---- rules ------------------------------------------------------------------

TEST_F(WinterGameTest, DaySixWithTheCandleOwnedGivesHalfItsPrice)
{
    // The gift of day six is the candle. As it is owned already, half its price comes instead, 25,
    // which makes 10 + 25 = 35. The unknown toy is dropped on reading.
    store(WinterGame::stateKey(kAnna), R"({"flakes":10,"owned":["toy_candle","toy_unknown"]})");
    openOn(at(2026, 12, 6, 9));
    EXPECT_EQ(game->owned(), QStringList{"toy_candle"});
    ASSERT_TRUE(game->canOpen(6));
    const std::optional<WinterGift> gift = game->openDay(6);
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift->flakes, 25);
    EXPECT_EQ(game->flakes(), 35);
    EXPECT_FALSE(game->canOpen(6));
    // A second try on the same day gives nothing and does not count as another day.
    EXPECT_EQ(game->openDay(6), std::nullopt);
    EXPECT_EQ(game->counters().at(QStringLiteral("days")), 1);
}

TEST_F(WinterGameTest, MiniGamesShareTheDailyCapUntilTheNextDay)
{
    openOn(at(2026, 12, 5, 10));
    QList<int> awarded;
    for (int i = 0; i < 5; ++i)
        awarded << game->finish(QStringLiteral("post"), 70, i);
    // The cap is 240 a day: three full prizes make 210, the fourth is cut to the remaining 30, and
    // the fifth gets nothing.
    EXPECT_EQ(awarded, (QList<int>{70, 70, 70, 30, 0}));
    EXPECT_EQ(game->gameFlakesLeft(), 0);
    // The next day brings a fresh cap without another check of the date. The balance runs on: 240
    // + 70 = 310.
    clock.advance(24h);
    EXPECT_EQ(game->seasonDay(), 6);
    EXPECT_EQ(game->finish(QStringLiteral("post"), 70, 1), 70);
    EXPECT_EQ(game->flakes(), 310);
}

TEST_F(WinterGameTest, ANegativePrizeBooksNothingButKeepsTheScoreCountersAndOp)
{
    // Wins are queued as ops only once the import is done; before that the import itself would
    // carry them. The stored flag puts the game past that point.
    store(WinterGame::opsKey(kAnna), R"({"imported":true,"ops":[]})");
    openOn(at(2026, 12, 5));
    // The prize is raised to zero both in the balance and in the op, so the server is not told to
    // take anything away. The score and both sets of counters are still recorded.
    EXPECT_EQ(game->finish(QStringLiteral("pairs"), -40, 12, {{QStringLiteral("pairs"), 1}},
                           {{QStringLiteral("combo"), 4}}),
              0);
    EXPECT_EQ(game->flakes(), 0);
    EXPECT_EQ(game->best().at(QStringLiteral("pairs")), 12);
    EXPECT_EQ(game->counters().at(QStringLiteral("pairs")), 1);
    EXPECT_EQ(game->counters().at(QStringLiteral("combo")), 4);
    ASSERT_EQ(game->ops().size(), 1);
    EXPECT_EQ(game->ops()[0]["prize"], 0);
    EXPECT_EQ(game->ops()[0]["score"], 12);
    // A lower score keeps the best.
    game->finish(QStringLiteral("pairs"), 0, 3);
    EXPECT_EQ(game->best().at(QStringLiteral("pairs")), 12);
}
TEST_F(WinterGameTest, ABalanceAtTheTopOfTheRangeStaysThereAfterEveryWin)
{
    // One below the top, and an unsigned value above it, which would read
    // back negative if taken as it is.
    const char *balances[] = {R"({"flakes":9223372036854775806,"earned":0,"counters":{"days":9223372036854775807}})",
                              R"({"flakes":18446744073709551615,"counters":{"days":18446744073709551615}})"};
    int day = 5;
    for (const char *balance : balances) {
        // A day of its own each, so that the first one's claim does not
        // stand in the way.
        store(WinterGame::stateKey(kAnna), balance);
        setLocal(at(2026, 12, day, 9));
        openOn(at(2026, 12, day, 9));
        // The full prize is reported even where the balance has room for only one more:
        // 9223372036854775806 + 70 stops at 9223372036854775807 instead of wrapping round to a
        // negative number.
        EXPECT_EQ(game->finish(QStringLiteral("post"), 70, 1, {{QStringLiteral("days"), 5}}), 70) << balance;
        ASSERT_TRUE(game->openDay(day++)) << balance;
        EXPECT_EQ(game->flakes(), std::numeric_limits<qint64>::max()) << balance;
        EXPECT_EQ(game->counters().at(QStringLiteral("days")), std::numeric_limits<qint64>::max()) << balance;
        // Read from the preferences and not from the game, since this is the value that a restart
        // would find.
        const std::optional<Json> stored = parseJson(prefs->getString(WinterGame::stateKey(kAnna))->toUtf8());
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)["flakes"].get<qint64>(), std::numeric_limits<qint64>::max()) << balance;
    }
}


TEST_F(WinterGameTest, OutsideDecemberFirstToJanuaryFourteenthThereIsNoSeasonDay)
{
    // The server's date is not asked for here, so the season day follows the device's clock alone.
    game->load(kAnna);
    struct Case {
        QDateTime local;
        std::optional<int> day;
    };
    // The limits are tested to the minute. The season has 45 days: 1 December is day 1, 31
    // December is day 31, and 14 January is 31 + 14 = 45.
    const Case cases[] = {{at(2027, 1, 15, 0, 0), std::nullopt}, {at(2027, 6, 1), std::nullopt},
                          {at(2026, 11, 30, 23, 59), std::nullopt}, {at(2026, 12, 1, 0, 0), 1},
                          {at(2027, 1, 14, 23, 59), 45}};
    for (const Case &c : cases) {
        setLocal(c.local);
        EXPECT_EQ(game->seasonDay(), c.day) << c.local.toString().toStdString();
        if (!c.day) {
            for (int day = 1; day <= 45; ++day)
                EXPECT_FALSE(game->canOpen(day));
        }
    }
}

TEST_F(WinterGameTest, StoredStateAndOpsAreReadTolerantly)
{
    // Each bad value is dropped by itself: the negative balance becomes 0, the season given as
    // text is ignored, and of the counters and days only the text-valued x and the bare 1 are left
    // out.
    store(WinterGame::stateKey(kAnna), R"({"flakes":-5,"season":"2026","counters":{"hang":3,"x":"4"},"days":[1,"2026-12-01"]})");
    // An op without a text id could never be acknowledged.
    store(WinterGame::opsKey(kAnna),
          R"({"imported":true,"ops":[{"kind":"buy","reward":"toy_drum"},{"id":7,"kind":"buy"},{"id":"a1","kind":"buy","reward":"toy_drum"},5]})");
    game->load(kAnna);
    EXPECT_EQ(game->flakes(), 0);
    EXPECT_EQ(game->season(), std::nullopt);
    EXPECT_EQ(game->counters(), (WinterGame::Counters{{QStringLiteral("hang"), 3}}));
    EXPECT_EQ(game->days(), QStringList{"2026-12-01"});
    // Of the four entries only a1 remains: the first has no id, the second has a number for one,
    // and the last is not an object.
    ASSERT_EQ(game->ops().size(), 1);
    EXPECT_EQ(game->ops()[0]["id"], "a1");
}

TEST_F(WinterGameTest, ATreeNotedForAnotherAccountChangesNothing)
{
    store(WinterGame::opsKey(kAnna), R"({"imported":true,"ops":[]})");
    WinterTree tree = WinterTree::defaultTree();
    tree.toys << TreeToy{TreeToyKind::photo, QStringLiteral("1.image"), {0.5, 0.5}, 1, 0};
    // Nothing loaded yet: nothing counted, nothing written.
    game->noteTree(kAnna, tree);
    EXPECT_FALSE(prefs->contains(WinterGame::stateKey(kAnna)));

    game->load(kAnna);
    // The tree belongs to an account other than the loaded one, so it is neither counted for the
    // loaded account nor stored under its own.
    game->noteTree(kBoris, tree);
    EXPECT_TRUE(game->counters().empty());
    EXPECT_FALSE(prefs->contains(WinterGame::stateKey(kAnna)));
    EXPECT_FALSE(prefs->contains(WinterGame::stateKey(kBoris)));

    game->noteTree(kAnna, tree);
    EXPECT_EQ(game->counters().at(QStringLiteral("hang")), 7);
    EXPECT_EQ(game->counters().at(QStringLiteral("photo")), 1);
    // Two counters change, yet one call makes one op.
    ASSERT_EQ(game->ops().size(), 1);
    EXPECT_TRUE(prefs->contains(WinterGame::stateKey(kAnna)));
    // The same tree again records nothing more.
    game->noteTree(kAnna, tree);
    EXPECT_EQ(game->ops().size(), 1);
}

// ---- date check -------------------------------------------------------------

TEST_F(WinterGameTest, TheGateFollowsTheServersDateOrTheStoredSeason)
{
    struct Case {
        // No value means that the server's answer carries no date.
        std::optional<QDateTime> server;
        QDateTime local;
        const char *stored;
        WinterGameGate gate;
        bool serverDated;
    };
    // In the first two cases the server's date overrules the device's clock, once to lock and once
    // to open. In the others only the device's date is left: outside the season it locks, inside
    // it opens if the stored season is the same one, and otherwise the network is needed.
    const Case cases[] = {
        {at(2026, 11, 20), at(2026, 12, 5), "{}", WinterGameGate::locked, true},
        {at(2026, 12, 5), at(2026, 11, 20), "{}", WinterGameGate::open, true},
        {std::nullopt, at(2026, 11, 20), R"({"season":2026})", WinterGameGate::locked, false},
        {std::nullopt, at(2026, 12, 10), R"({"season":2026})", WinterGameGate::open, false},
        {std::nullopt, at(2026, 12, 10), R"({"season":2025})", WinterGameGate::needsNetwork, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local.toString().toStdString());
        if (c.server)
            serverDate(*c.server);
        else
            noServerDate();
        setLocal(c.local);
        store(WinterGame::stateKey(kAnna), c.stored);
        game->load(kBoris); // a fresh read of Anna's state below
        game->load(kAnna);
        runTask(game->refresh());
        EXPECT_EQ(game->gate(), c.gate);
        EXPECT_EQ(game->serverDated(), c.serverDated);
    }
    // Left from the last case: a check that brings no date does not replace the stored season with
    // the device's.
    EXPECT_EQ(game->season(), 2025);
}

TEST_F(WinterGameTest, OfflineInTheSameSeasonStaysOpenAfterOneCheck)
{
    openOn(at(2026, 12, 2));
    EXPECT_EQ(game->season(), 2026);
    EXPECT_EQ(game->trusted(), at(2026, 12, 2));
    // From here on only the season stored by the first check speaks for the device. That keeps the
    // games open, but a day's gift needs a date from the server, so day 10 stays shut.
    noServerDate();
    setLocal(at(2026, 12, 10));
    runTask(game->refresh());
    EXPECT_EQ(game->gate(), WinterGameGate::open);
    EXPECT_TRUE(game->todayNeedsNetwork());
    EXPECT_FALSE(game->canOpen(10));
    // The season survives a restart.
    game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = *prefs, .clock = clock,
                                                         .dateTransport = http.get(),
                                                         .origin = [this] { return server.origin(); }, .zone = kZone});
    // The new game shares nothing with the old one but the preferences, so the season can only
    // have been read from there.
    game->load(kAnna);
    runTask(game->refresh());
    EXPECT_EQ(game->gate(), WinterGameGate::open);
}

TEST_F(WinterGameTest, DateHeadersGiveAnInstantOnlyWhenWholeAndInEnglish)
{
    struct Case {
        const char *header;
        std::optional<QDateTime> local;
    };
    // In kZone 20:30 GMT is 23:30 on the same day, while 21:30 GMT is already 00:30 on the 6th.
    // The weekday, the leading zero and the GMT may be missing or odd, but the month is
    // case-sensitive, the year needs four digits, and 31 February is refused instead of rolling
    // into March.
    const Case cases[] = {
        {"Sat, 05 Dec 2026 20:30:00 GMT", at(2026, 12, 5, 23, 30)},
        {"x 5 Dec 2026 21:30:00", at(2026, 12, 6, 0, 30)},
        {"Sat, 05 dec 2026 10:00:00 GMT", std::nullopt},
        {"Sat, 31 Feb 2026 10:00:00 GMT", std::nullopt},
        {"05 Dec 26 10:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseWinterDate(c.header, kZone), c.local) << c.header;
}

TEST_F(WinterGameTest, AnyStatusCarriesADateButNoHeaderGivesNone)
{
    game->load(kAnna);
    // The check needs only the date header, so even an answer with status 500 gives a valid
    // instant.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "HEAD /"}, {"status", 500}, {"headers", {{"date", toStd(httpDate(at(2026, 12, 7)))}}}});
    runTask(game->refresh());
    EXPECT_TRUE(game->serverDated());
    EXPECT_EQ(game->trusted(), at(2026, 12, 7));

    noServerDate();
    runTask(game->refresh());
    EXPECT_FALSE(game->serverDated());
    // The last good instant stays stored.
    EXPECT_EQ(game->trusted(), at(2026, 12, 7));
}

TEST_F(WinterGameTest, AStalledCheckEndsWithoutADateAtSixSeconds)
{
    game->load(kAnna);
    // The answer is stalled, so only the check's own time limit can end it.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "HEAD /"}, {"stallMs", -1}});
    const Started<bool> first = startTask(game->refresh());
    // A ticker's second check joins the first instead of asking again.
    const Started<bool> second = startTask(game->refresh());
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedBodies(QStringLiteral("HEAD /")).size() == 1; }));
    // 5900 ms and then 100 ms make exactly six seconds, which pins the limit from both sides.
    clock.advance(5900ms);
    // The condition is never true, so this just lets events run for a moment; a check that ended
    // too early would show itself here.
    processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(first.done());
    clock.advance(100ms);
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }));
    EXPECT_FALSE(game->serverDated());
    EXPECT_EQ(control.receivedBodies(QStringLiteral("HEAD /")).size(), 1u);
}

TEST_F(WinterGameTest, TheTrustedDayMovesOnPastMidnight)
{
    openOn(at(2026, 12, 5, 23, 58));
    EXPECT_EQ(game->seasonDay(), 5);
    // From 23:58 the clock goes to 00:01 on the 6th. The trusted day moves along without a new
    // check, and the gift of the 5th, not taken in time, can no longer be opened.
    clock.advance(3min);
    EXPECT_EQ(game->seasonDay(), 6);
    EXPECT_TRUE(game->canOpen(6));
    EXPECT_FALSE(game->canOpen(5));
    EXPECT_EQ(game->openDay(6)->reward->id, QStringLiteral("toy_candle"));
    EXPECT_EQ(game->days(), QStringList{"2026-12-06"});
}

// ---- sync -------------------------------------------------------------------

TEST_F(WinterGameTest, TheFirstSyncImportsTheLocalStateAndTakesTheServers)
{
    store(WinterGame::stateKey(kAnna), R"({"flakes":500,"owned":["toy_drum"]})");
    openOn(at(2026, 12, 5));
    // The toy costs 70, so the state that the import sends below has 500 - 70 = 430.
    EXPECT_TRUE(game->buy(*winterRewardById(QStringLiteral("toy_skate"))));
    EXPECT_TRUE(game->ops().isEmpty()); // the import carries it
    connectServer();
    runTask(game->sync());
    const std::vector<Json> bodies = sent();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["ops"], Json::array());
    EXPECT_EQ(bodies[0]["local"]["flakes"], 430);
    EXPECT_EQ(bodies[0]["device"].get<std::string>().size(), 24u);
    EXPECT_TRUE(game->imported());
    EXPECT_EQ(kept()["owned"], Json::array({"toy_drum", "toy_skate"}));

    // The import is done, so this purchase travels as an op of its own.
    EXPECT_TRUE(game->buy(*winterRewardById(QStringLiteral("toy_deer"))));
    ASSERT_EQ(game->ops().size(), 1);
    const QString id = toQString(game->ops()[0]["id"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-z]{24}$")).match(id).hasMatch()) << id.toStdString();
    runTask(game->sync());
    EXPECT_TRUE(game->ops().isEmpty());
    // The price of 100 is taken once from 430, and the game and the server agree on 330.
    EXPECT_EQ(game->flakes(), 330);
    EXPECT_EQ(kept()["flakes"], 330);
    // The device id is made once and kept.
    EXPECT_EQ(sent()[1]["device"], bodies[0]["device"]);
    // The local state goes out with the import only; later syncs send just the ops.
    EXPECT_EQ(sent()[1].count("local"), 0u);
}

TEST_F(WinterGameTest, AHundredAndThirtyOpsGoInPassesOfSixtyThenTheServersStateIsTaken)
{
    store(WinterGame::opsKey(kAnna), R"({"imported":true,"ops":[]})");
    openOn(at(2026, 12, 5));
    // At one flake each, 130 wins stay below the daily cap of 240, so no prize is cut and the
    // balance must equal the number of ops.
    for (int i = 0; i < 130; ++i)
        game->finish(QStringLiteral("post"), 1, i, {{QStringLiteral("caught"), 1}});
    connectServer();
    runTask(game->sync());
    QList<size_t> sizes;
    for (const Json &body : sent())
        sizes << body["ops"].size();
    // A single sync() goes on until the queue is empty: 60 + 60 + 10 = 130.
    EXPECT_EQ(sizes, (QList<size_t>{60, 60, 10}));
    EXPECT_TRUE(game->ops().isEmpty());
    EXPECT_EQ(kept()["counters"]["caught"], 130);
    EXPECT_EQ(game->flakes(), 130);
    // The queue is emptied in the preferences as well, or a restart would send the ops again, and
    // the import stays marked as done.
    EXPECT_EQ(prefs->getString(WinterGame::opsKey(kAnna)), QStringLiteral(R"({"imported":true,"ops":[]})"));
}

TEST_F(WinterGameTest, ABurstOfOpsStartsOneSyncAfterTheLastOne)
{
    store(WinterGame::opsKey(kAnna), R"({"imported":true,"ops":[]})");
    openOn(at(2026, 12, 5));
    connectServer();
    runTask(game->sync()); // the load's own sync came before the server was set
    const size_t before = sent().size();
    // Each op starts the wait of 1200 ms anew. The ops come at 0, 400 and 800 ms and the loop ends
    // at 1200, so the steps after it reach 1999 ms, still quiet, and then 2000.
    for (int i = 0; i < 3; ++i) {
        game->finish(QStringLiteral("pairs"), 5, i);
        clock.advance(400ms);
    }
    // The third op came at 800 ms; its sync is due at 2000 ms.
    clock.advance(799ms);
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(sent().size(), before);
    EXPECT_TRUE(game->syncPending());
    clock.advance(1ms);
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == before + 1 && !game->syncing(); }));
    EXPECT_EQ(sent().back()["ops"].size(), 3u);
    EXPECT_EQ(kept()["flakes"], 15);
}

TEST_F(WinterGameTest, AnOpMadeWhileTheImportReplyIsHeldReachesTheServer)
{
    openOn(at(2026, 12, 5));
    // Won before the import, so these 50 go out inside the local state and not as an op.
    game->finish(QStringLiteral("lights"), 50, 4);
    connectServer();
    fault(Json{{"afterRoute", true}, {"hold", true}});
    const Started<bool> syncing = startTask(game->sync());
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 1; }));
    // The import was sent without this win, and its reply will bring a server state that does not
    // know of it. It has to stay in the queue through that reply.
    game->finish(QStringLiteral("lights"), 20, 6, {}, {{QStringLiteral("lights"), 6}});
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return syncing.done(); }));
    // The one sync() call makes a second pass for the op that came in between.
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1]["ops"].size(), 1u);
    // 50 from the import and 20 from the op, each counted once.
    EXPECT_EQ(kept()["flakes"], 70);
    EXPECT_EQ(kept()["counters"]["lights"], 6);
    EXPECT_EQ(game->flakes(), 70);
    EXPECT_TRUE(game->ops().isEmpty());
}

TEST_F(WinterGameTest, AnAccountSwitchMidPassWritesNothing)
{
    openOn(at(2026, 12, 5));
    connectServer();
    fault(Json{{"afterRoute", true}, {"hold", true}});
    const Started<bool> syncing = startTask(game->sync());
    ASSERT_TRUE(processEventsUntil([&] { return sent().size() == 1; }));
    // Taken while the request is out, so anything the sync wrote before sending is included and
    // any later change must come from the late reply.
    const std::optional<QString> annaState = prefs->getString(WinterGame::stateKey(kAnna));
    const std::optional<QString> annaOps = prefs->getString(WinterGame::opsKey(kAnna));
    game->load(kBoris);
    control.post(QStringLiteral("/__test/release"));
    // The old pass has to end as well, and a leftover syncing flag would hold up the new account's
    // syncs.
    ASSERT_TRUE(processEventsUntil([&] { return syncing.done() && !game->syncing(); }));
    // The late reply of Anna's import lands nowhere: her files stay as they
    // were and nothing is written under Boris.
    EXPECT_EQ(prefs->getString(WinterGame::stateKey(kAnna)), annaState);
    EXPECT_EQ(prefs->getString(WinterGame::opsKey(kAnna)), annaOps);
    EXPECT_FALSE(prefs->contains(WinterGame::opsKey(kBoris)));
    EXPECT_FALSE(prefs->contains(WinterGame::stateKey(kBoris)));
    // The reply said that the import was done, but for the account before; the one loaded now
    // still has its own to make.
    EXPECT_FALSE(game->imported());
    EXPECT_EQ(game->account(), kBoris);
}

TEST_F(WinterGameTest, RefusedSyncsKeepTheQueueAndALostAnswerIsCountedOnce)
{
    store(WinterGame::opsKey(kAnna), R"({"imported":true,"ops":[]})");
    openOn(at(2026, 12, 5));
    game->finish(QStringLiteral("post"), 10, 5, {{QStringLiteral("caught"), 3}});
    connectServer();
    // A refused sign-in and a server out of service are treated alike: the op stays queued and the
    // syncing flag is cleared, so the next sync can try again.
    for (int status : {401, 503}) {
        fault(Json{{"status", status}});
        runTask(game->sync());
        EXPECT_EQ(game->ops().size(), 1) << status;
        EXPECT_FALSE(game->syncing());
    }
    // The server applies the batch but its answer is lost: sent again (by
    // the network layer's own resend or the next sync), it is counted once.
    fault(Json{{"afterRoute", true}});
    runTask(game->sync());
    // If the network layer has already sent the request again and got an answer, the queue is
    // empty and no further sync is needed.
    if (!game->ops().isEmpty())
        runTask(game->sync());
    EXPECT_TRUE(game->ops().isEmpty());
    int carried = 0;
    for (const Json &body : sent())
        carried += body["ops"].size() == 1 ? 1 : 0;
    EXPECT_EQ(carried, 4); // twice refused, once lost, once answered
    // The server got the op twice with the same id and counted it once: 3 and not 6.
    EXPECT_EQ(kept()["counters"]["caught"], 3);
    EXPECT_EQ(kept()["flakes"], 10);
}

TEST_F(WinterGameTest, SnowflakesWonElsewhereTodayCountAgainstTheCap)
{
    // Another device of the account already won 60 today.
    runTask(post(*http, server.origin() + QStringLiteral("/api/winter/progress"), token,
                 Json{{"device", "other"},
                      {"ops", Json::array({Json{{"id", "x1"}, {"kind", "finish"}, {"game", "post"}, {"day", "2026-12-05"},
                                                {"score", 3}, {"prize", 60}, {"add", Json::object()},
                                                {"reach", Json::object()}}})}}));
    openOn(at(2026, 12, 5));
    connectServer();
    runTask(game->sync());
    // The server's state brings the other device's 60 into today's count, which leaves 240 - 60 =
    // 180, though nothing was won on this device.
    EXPECT_EQ(game->earnedToday(), 60);
    EXPECT_EQ(game->gameFlakesLeft(), 180);
    EXPECT_EQ(game->best().at(QStringLiteral("post")), 3);
    // The date check stays the device's own.
    EXPECT_EQ(game->season(), 2026);
}

} // namespace winter_game_test
