#pragma once

// The send preview on the whole-app road: a photo with a location picked
// with Ctrl+O opens full screen; its location is removed in the photo data
// sheet (its camera data kept), it is turned in the editor, a caption is
// typed, and it is sent.

#include <QtCore/QString>

class QWidget;

namespace velmina {
class AppState;
class ChatDetailScreen;
}

namespace velmina::testing {

class PersonAtWindow;

// The send preview that a pick or a drop opened over the chat: the person
// looks at it (a picture named `shot` when given) and presses its send
// button. False when no preview came up or it stayed open.
bool sendThroughPreview(PersonAtWindow &person, ChatDetailScreen *chat, const QString &shot = {});

// The server's copy of the photo is the edited one, with no GPS directory;
// the caption goes with it.
void sendPreviewRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen *chat);

} // namespace velmina::testing
