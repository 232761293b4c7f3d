// The main shell's way for the winter games to the server: it posts only
// for the signed-in account, and a reply that comes after the games moved to
// another account lands nowhere.

#include "state/session/app_state_test_support.h"

#include "state/winter/winter_game.h"
#include "state/winter/winter_game_server.h"

namespace velmina::testing {
namespace winter_server_test {

const QString kProgress = QStringLiteral("POST /api/winter/progress");

class WinterServerTest : public AppStateTest {
protected:
    std::unique_ptr<WinterGame> game;

    void SetUp() override
    {
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = preferences, .clock = clock});
        game->setServer(winterServer(*state, *game));
    }
};

TEST_F(WinterServerTest, OnlyTheSignedInAccountsProgressIsPosted)
{
    game->load(kBoris);
    runTask(game->sync());
    EXPECT_EQ(requestsTo(kProgress), 0);
    EXPECT_FALSE(game->imported());

    game->load(kAnna);
    ASSERT_TRUE(processEventsUntil([&] { return game->imported() && !game->syncing(); }));
    ASSERT_EQ(requestsTo(kProgress), 1);
    EXPECT_TRUE(bodiesOf(kProgress)[0].contains("local"));
    EXPECT_TRUE(control.get(QStringLiteral("/__test/winter?userId=") + kAnna)["state"].is_object());
}

TEST_F(WinterServerTest, AReplyAfterTheGamesMovedToAnotherAccountLandsNowhere)
{
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kProgress)}, {"afterRoute", true}, {"hold", true}});
    game->load(kAnna);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kProgress) == 1; }));
    game->load(kBoris);
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !game->syncing(); }));
    EXPECT_FALSE(game->imported());
    EXPECT_FALSE(preferences.contains(WinterGame::opsKey(kAnna)));
    EXPECT_FALSE(preferences.contains(WinterGame::opsKey(kBoris)));
}

} // namespace winter_server_test
} // namespace velmina::testing
