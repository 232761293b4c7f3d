/*
 * Plays the winter hub's gift strip and its three games by clicks sent through PersonAtWindow, and
 * checks the results in the widgets and in the state the test server reports. openWinterGamesHub
 * dates the server before it opens the menu and returns the hub page, which the later steps share.
 * Each game starts from the visible hub and must return to it through its result card, because the
 * next game is opened from a card on that page. Waits poll a condition with processEventsUntil, so
 * the lambdas often store what they found for the lines after them.
 */
#include "app/road_winter_games.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/shell/menu_tab.h"
#include "ui/shell/winter_menu_switcher.h"
#include "ui/winter_room/games/winter_game_page.h"
#include "ui/winter_room/games/winter_minigames.h"

#include <QtCore/QLocale>
#include <cmath>
#include <cstdlib>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The bulb that glows now, or -1.
int glowingBulb(GarlandMemoryGame *garland)
{
    // A glow of exactly 0.9 or less does not count, and when several bulbs pass it the lowest
    // index wins. The -1 lets a caller poll with ">= 0" until a light comes on.
    const QList<QWidget *> bulbs = garland->bulbs();
    for (int i = 0; i < bulbs.size(); ++i)
        if (garlandBulbGlow(bulbs[i]) > 0.9)
            return i;
    return -1;
}

// The title of the game's result card once it stands there, or empty.
QString resultTitle(WinterGameFrame *game)
{
    // The back button's visibility stands for the card being up. An empty string also comes back
    // when the label is missing, so callers can simply poll until the title is not empty.
    if (!game->backButton()->isVisible())
        return {};
    auto *title = game->resultCard()->findChild<QLabel *>(QStringLiteral("game-result-title"));
    return title ? title->text() : QString();
}

// A game card of the hub clicked and the game's page in its place.
template <typename Game>
Game *openGame(PersonAtWindow &person, QWidget &window, WinterGamePage *page, int card, const char *what)
{
    // The index picks the hub card: 0 is the snow post, 1 the pairs and 2 the garland. Null means
    // the card could not be clicked or the game's page never showed, so callers assert on the
    // result.
    QWidget *button = page->gameCards()[card];
    if (!scrollIntoReach(person, page->hubScroll(), button) || !person.clickFound([&] { return button; }, what))
        return nullptr;
    Game *game = nullptr;
    // The lookup is stored on each poll, so after a wait that ran out game holds the last answer,
    // null.
    processEventsUntil([&] { return (game = visibleOne<Game>(window)) != nullptr; });
    return game;
}

// Back to the hub from the result card's "К подаркам".
template <typename Game>
bool backToTheHub(PersonAtWindow &person, QWidget &window, WinterGamePage *page, Game *game)
{
    // The game being gone is not enough: the hub must be visible too, since the next openGame
    // scrolls and clicks on it.
    return person.clickFound([&] { return static_cast<QWidget *>(game->backButton()); }, "\"К подаркам\"")
        && processEventsUntil([&] { return !visibleOne<Game>(window) && page->isVisible(); });
}

// "Найди пару": the person turns each pair over in turn, remembering where
// the toys lie (read off the cards once they were seen), up to the result.
void playPairs(PersonAtWindow &person, QWidget &window, WinterGamePage *page)
{
    // A failed ASSERT_ returns from this helper only; winterGamesRoad then goes on to its next
    // call.
    auto *pairs = openGame<ToyPairsGame>(person, window, page, 1, "\"Найди пару\"");
    ASSERT_TRUE(pairs) << "the pairs game did not open";
    // One index serves cards(), cardViews(), open() and matched(), so a position in the deck names
    // the same card in all four.
    const QStringList deck = pairs->cards();
    ASSERT_EQ(deck.size() % 2, 0);
    const auto turn = [&](int index) {
        QWidget *card = pairs->cardViews()[index];
        return person.clickWhenSteady(card, [&]() -> std::optional<QPoint> { return person.pointOf(card); },
                                      "a face-down card");
    };
    for (int i = 0; i < deck.size(); ++i) {
        // With a deck of A B A B, card 0 is paired with 2 and card 1 with 3; cards 2 and 3 are
        // then already matched and skipped, which leaves two moves for four cards.
        if (pairs->matched().contains(i))
            continue;
        // indexOf gives -1 when no equal toy follows, so the one comparison below catches a
        // missing twin.
        const int twin = int(deck.indexOf(deck[i], i + 1));
        ASSERT_GT(twin, i) << "the toy of card " << i << " has no twin";
        // The first card of a pair waits for the game to finish with the previous pair, and the
        // twin waits until the first is reported open. Clicking sooner could leave a turn
        // uncounted.
        ASSERT_TRUE(processEventsUntil([&] { return !pairs->busy(); }));
        ASSERT_TRUE(turn(i));
        ASSERT_TRUE(processEventsUntil([&] { return pairs->open().contains(i); })) << "card " << i << " did not turn";
        ASSERT_TRUE(turn(twin));
        ASSERT_TRUE(processEventsUntil([&] { return pairs->matched().contains(i) && pairs->matched().contains(twin); }))
            << "cards " << i << " and " << twin << " were not matched";
    }
    ASSERT_TRUE(processEventsUntil([&] { return !resultTitle(pairs).isEmpty(); })) << "no result card";
    // Holds because the deck is known in advance and no pair is ever tried wrongly.
    EXPECT_EQ(pairs->moves(), deck.size() / 2) << "one move a pair";
    EXPECT_GT(pairs->won(), 0);
    person.shoot(QStringLiteral("winter_games_d_pairs_result"));
    ASSERT_TRUE(backToTheHub(person, window, page, pairs));
}

// "Снежная почта": the person steers the sleigh with presses on the board
// under the lowest coal falling, until the sleigh is full of coal or the
// time is up.
void playSnowPost(PersonAtWindow &person, QWidget &window, WinterGamePage *page)
{
    auto *post = openGame<SnowPostGame>(person, window, page, 0, "\"Снежная почта\"");
    ASSERT_TRUE(post) << "the snow post did not open";
    SnowPostBoard *board = post->board();
    ASSERT_TRUE(processEventsUntil([&] { return post->ticking(); })) << "the snow post does not run";
    // Far off the board, so the first coal seen is more than 12 away and gets a press.
    int aimedAt = -1000;
    // This predicate is the player as well as the stop condition: each poll looks at the falling
    // items, may press once, and returns true only when the world is over.
    const bool ended = processEventsUntil([&] {
        if (post->world().over)
            return true;
        const PostItem *lowest = nullptr;
        // The lowest coal is the one with the greatest y. Items that are done and items of other
        // kinds are passed over, and lowest stays null when no coal is falling.
        for (const PostItem &item : post->world().items)
            if (item.kind == PostFall::coal && !item.done && (!lowest || item.y > lowest->y))
                lowest = &item;
        // A hand moves when the coal it follows has moved away, not on
        // every look.
        if (lowest && std::abs(int(lowest->x) - aimedAt) > 12) {
            // Storing the aim keeps presses apart: after a press at 100, a coal at 112 causes none
            // and one at 113 causes the next.
            aimedAt = int(lowest->x);
            // Only the horizontal place follows the coal; the press is made at half the board's
            // height.
            person.clickAt(person.pointOf(board, QPoint(aimedAt, board->height() / 2)));
        }
        // Keeps the polling going. The limit below is the length of a round times 1000 plus 15000,
        // so a full round fits with time to spare.
        return false;
    }, int(kPostLength * 1000) + 15000);
    ASSERT_TRUE(ended) << "the snow post never ended";
    ASSERT_TRUE(processEventsUntil([&] { return !resultTitle(post).isEmpty(); })) << "no result card";
    const QString title = resultTitle(post);
    // Either ending is accepted, because how much coal is caught depends on how the polls fall
    // against the animation.
    EXPECT_TRUE(title == QStringLiteral("Сани полны угольков") || title == QStringLiteral("Почта доставлена!"))
        << title.toStdString();
    person.shoot(QStringLiteral("winter_games_e_post_result"));
    ASSERT_TRUE(backToTheHub(person, window, page, post));
}

} // namespace

WinterGamePage *openWinterGamesHub(PersonAtWindow &person, QWidget &window)
{
    // The server's day for the games' date check.
    const QDateTime december6(QDate(2026, 12, 6), QTime(12, 0), Qt::UTC);
    // The C locale keeps the day and month names English on any machine. The text sent is "Sun, 06
    // Dec 2026 12:00:00 GMT", and the literal GMT is right because the time was built in UTC.
    if (!postToTestServer(QStringLiteral("/__test/winter"),
                          Json{{"date", QLocale::c()
                                            .toString(december6, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                            .toStdString()}})) {
        ADD_FAILURE() << "the server took no date";
        return nullptr;
    }
    MenuTab *menu = openMenu(person, window);
    if (!menu)
        return nullptr;
    // Polled, since the menu can be up before it holds the switcher.
    WinterMenuSwitcher *switcher = nullptr;
    if (!processEventsUntil([&] { return (switcher = menu->findChild<WinterMenuSwitcher *>()) != nullptr; })) {
        ADD_FAILURE() << "winter is on, yet the menu has no \"Игры\"";
        return nullptr;
    }
    if (!person.clickFound([&] { return switcher->segment(2); }, "\"Игры\""))
        return nullptr;
    WinterGamePage *page = nullptr;
    if (!processEventsUntil([&] {
            // The cast gives null until page 2 is a games page. Segment 2 and page 2 are the same
            // entry of the switcher, so the two numbers must change together.
            page = qobject_cast<WinterGamePage *>(switcher->page(2));
            return page && page->isVisible() && page->view() == WinterGamePage::View::hub;
        }, 15000)) {
        ADD_FAILURE() << "the games page did not open its hub";
        return nullptr;
    }
    return page;
}

void winterGamesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    WinterGamePage *page = openWinterGamesHub(person, window);
    ASSERT_TRUE(page);
    WinterDayStrip *strip = page->strip();
    ASSERT_TRUE(processEventsUntil([&] { return strip->offset() > 0; })) << "the strip did not scroll to today";
    person.shoot(QStringLiteral("winter_games_a_hub"));

    // Today's gift, the second cell in view.
    ASSERT_TRUE(person.clickWhenSteady(strip, [&]() -> std::optional<QPoint> {
        // The cell's place is worked out afresh whenever the point is asked for, so a strip that
        // is still scrolling is followed. This is the cell whose day the server check below
        // expects as 2026-12-06.
        return person.pointOf(strip, strip->cellRect(6).center().toPoint());
    }, "today's gift"));
    OverlayHost *overlays = OverlayHost::of(page);
    ASSERT_TRUE(overlays);
    QAbstractButton *great = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = overlays->topLayer();
        // Reset to null when there is no layer, so a button from an earlier poll is never kept.
        great = layer ? layer->findChild<QAbstractButton *>(QStringLiteral("winter-celebration-done")) : nullptr;
        return great && great->isVisible();
    })) << "no celebration for today's gift";
    person.shoot(QStringLiteral("winter_games_b_gift"));
    ASSERT_TRUE(person.clickFound([&] { return overlays->topLayer() ? static_cast<QWidget *>(great) : nullptr; },
                          "\"Здорово\""));
    // The layer must be gone before the hub beneath it can take the next click.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));

    // "Огоньки".
    QWidget *lightsCard = page->gameCards()[2];
    ASSERT_TRUE(scrollIntoReach(person, page->hubScroll(), lightsCard));
    ASSERT_TRUE(person.clickFound([&] { return lightsCard; }, "\"Огоньки\""));
    GarlandMemoryGame *garland = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        garland = visibleOne<GarlandMemoryGame>(window);
        return garland != nullptr;
    })) << "the garland game did not open";
    int first = -1;
    // The light has to be caught while the garland plays, so this wait comes before the one for
    // the end of the showing.
    ASSERT_TRUE(processEventsUntil([&] { return (first = glowingBulb(garland)) >= 0; })) << "no light was shown";
    ASSERT_TRUE(processEventsUntil([&] { return !garland->showing(); })) << "the garland kept playing";
    const auto pressBulb = [&](int index) {
        QWidget *bulb = garland->bulbs()[index];
        return person.clickWhenSteady(bulb, [&]() -> std::optional<QPoint> { return person.pointOf(bulb); },
                                      "a bulb");
    };
    ASSERT_TRUE(pressBulb(first));
    // The longer sequence plays, starting with the same light.
    ASSERT_TRUE(processEventsUntil([&] { return garland->sequence().size() == 2 && !garland->showing(); }, 15000));
    // The second sequence opens with the same light, so any other bulb is wrong at once, whatever
    // its second light is. The remainder wraps the index: after bulb 3 comes bulb 0.
    ASSERT_TRUE(pressBulb((first + 1) % 4));
    ASSERT_TRUE(processEventsUntil([&] { return garland->backButton()->isVisible(); })) << "no result card";
    EXPECT_EQ(garland->resultFlakes()->text(), QStringLiteral("+6"));
    person.shoot(QStringLiteral("winter_games_c_garland_result"));
    ASSERT_TRUE(person.clickFound([&] { return static_cast<QWidget *>(garland->backButton()); }, "\"К подаркам\""));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<GarlandMemoryGame>(window) && page->isVisible(); }));

    // The server keeps what was won once the sync has run.
    const QString me = state.currentUserId();
    std::optional<Json> kept;
    EXPECT_TRUE(processEventsUntil([&] {
        // Kept outside the lambda so the checks below read the last answer instead of asking
        // again.
        kept = getFromTestServer(QStringLiteral("/__test/winter?userId=") + me);
        if (!kept || !(*kept)["state"].is_object())
            return false;
        const Json &s = (*kept)["state"];
        return s.contains("best") && s["best"].contains("lights");
    }, 20000)) << "the games' progress did not reach the server";
    // EXPECT_TRUE does not return, so the answer is tested again before it is read.
    if (kept && (*kept)["state"].is_object()) {
        const Json &s = (*kept)["state"];
        // Searched in the dumped text, so the check does not depend on how the days are stored.
        EXPECT_NE(s["days"].dump().find("2026-12-06"), std::string::npos) << s.dump();
        // Read before the other two games are played, while the gift and the garland are all that
        // has happened.
        EXPECT_EQ(s["flakes"], 6) << s.dump();
        EXPECT_EQ(s["best"]["lights"], 1) << s.dump();
    }

    // The other two games, each played to its result card.
    playPairs(person, window, page);
    playSnowPost(person, window, page);
    postToTestServer(QStringLiteral("/__test/winter"), Json::object());
}

} // namespace velmina::testing
