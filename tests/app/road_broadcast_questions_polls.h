#pragma once

// The road of a broadcast's questions and poll as its host meets them: a
// question asked in the questions panel comes back from the server and is
// marked answered; a poll made there shows over the stage, takes a vote and
// is closed, the server counting it.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void broadcastQuestionsAndPollRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
