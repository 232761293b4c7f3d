#pragma once

// The account whose every area holds its largest and strangest data (the
// test server's "--worst"), walked area by area through the window: each
// step is a road of its own, so that the run's closing note gives each
// one's longest UI-thread turn. Each starts and ends on the chat list, but
// for the 1 MB note's two.

#include <QtCore/QString>

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

inline const QString kWorstCaseEmail = QStringLiteral("worst@velmina.test");

// Before the sign-in: the account's notebook, which lives on the device, put
// where the app keeps it (the server makes it). False when it could not be.
bool plantWorstNotebook();

// The feed: the post of 300 photos in view, the post of 200,000 characters
// expanded, each with its 1e300 likes shown as a count.
void worstFeedRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// "События" with "Показать ещё" to the end of its 600 notices.
void worstActivityRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The story ring of the author of a 5,000-character name, and the own
// story's statistics sheet of 60 viewers.
void worstStoriesRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The sticker picker, and the packs of 1e9 and 1e18 stickers opened.
void worstStickersRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The gift shop with a gift priced 1e300.
void worstGiftsRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The notebook's list of 3,001 notes and the 1 MB one opened: it ends on
// the note, where the next road types in it and leaves it for the list.
void worstNotebookRoad(PersonAtWindow &person, QWidget &window, AppState &state);
void worstNoteKeyRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The winter look switched on, and the winter games' balance near the
// largest 64-bit number.
void worstWinterRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The chat of five 1440 x 18000 pictures and a 48-megapixel photo, each
// seen in its tile.
void worstPicturesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
