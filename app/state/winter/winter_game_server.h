#pragma once

// The winter games' way to the server: posts a sync payload to
// "/winter/progress" for the signed-in user only, and hands back the reply
// only while the game still holds that user's progress.

#include "state/winter/winter_game.h"

namespace velmina {

class AppState;

WinterGame::Server winterServer(AppState &state, WinterGame &game);

} // namespace velmina
