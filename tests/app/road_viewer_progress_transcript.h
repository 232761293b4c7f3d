#pragma once

// The road of the avatar viewer, a file's progress card and the voice
// transcription sheet through the window: Boris's picture opened full size
// from his chat's information, a file dropped on his chat seen on its slow
// way up, and a voice message's transcription asked for from its bubble.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void viewerProgressTranscriptRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
