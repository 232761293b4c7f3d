/*
 * Posts one sync payload and hands back a copy of the JSON reply, provided the game's account
 * matches the signed-in user both before the request and after it.
 */
#include "state/winter/winter_game_server.h"

#include "api/velmina_api.h"
#include "state/app_state.h"
#include "state/wait_guard.h"
#include "utils/async.h"

namespace velmina {

namespace {

bool holdsSignedIn(const AppState &state, const WinterGame &game)
{
    return game.account() && !game.account()->isEmpty() && *game.account() == state.currentUserId();
}

QCoro::Task<std::optional<Json>> postProgress(AppState &state, WinterGame &game, Json payload)
{
    if (!holdsSignedIn(state, game))
        co_return std::nullopt;
    const WaitGuard noted(state);
    const HttpResult result =
        co_await noted.waitFor(state.api().postJson(QStringLiteral("/winter/progress"), std::move(payload)));
    if (!result.isResponse())
        throw HttpClientError(result.error());
    // The wait lets other code run, so the accounts are compared again before the reply is used.
    if (!result.response().body.is_object() || !holdsSignedIn(state, game))
        co_return std::nullopt;
    co_return copyOf(result.response().body);
}

} // namespace

// The returned function holds references, so both objects must outlive it and its pending posts.
WinterGame::Server winterServer(AppState &state, WinterGame &game)
{
    return [&state, &game](Json payload) { return postProgress(state, game, std::move(payload)); };
}

} // namespace velmina
