#pragma once

// Stories through the window: the app bar's ring stack opens the strip,
// Boris's ring opens his stories, the right half moves to the second one,
// which is liked, and on to his video, which a hold pauses; the viewer
// closes. A captioned picture is published from "Добавить" through the file
// dialog, comes after the list's reload, and is deleted from its own
// viewer's menu.

#include <QtCore/QString>

class QWidget;

namespace velmina {
class AppState;
class OverlayLayer;
class StoryRingViewer;
namespace testing {
class PersonAtWindow;

void storiesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// The stories roads' steps at the window.
namespace stories_road {
// The app bar's stack of rings pressed, which opens the strip of rings.
bool openStrip(PersonAtWindow &person, QWidget &window);
OverlayLayer *topLayer(QWidget &window);
// The shown viewer once its sheet stands (a failure said when none came).
StoryRingViewer *shownViewer(QWidget &window);
// The ring of that author on the strip, pressed where it is drawn.
bool pressRing(PersonAtWindow &person, QWidget &window, const QString &authorId);
// No layer above the window any more.
bool noLayer(QWidget &window);
// The menu's row of that text, pressed once the menu stands.
bool chooseMenuRow(PersonAtWindow &person, QWidget &window, const QString &text);
} // namespace stories_road

} // namespace testing
} // namespace velmina
