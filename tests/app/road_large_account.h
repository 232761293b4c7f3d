#pragma once

// An account with ten thousand chats: its whole list shows, a chat opens
// from it, and a later start shows the list again from what it kept.

#include <QtCore/QString>

class QWidget;

namespace velmina::testing {
class PersonAtWindow;

// The large account of the test server ("--volume").
inline const QString kLargeAccountEmail = QStringLiteral("volume@velmina.test");
constexpr int kLargeAccountChats = 10000;

// Signed in on the chat list: every chat is listed, the newest private chat
// and the long group open from their rows and show their messages.
void largeAccountRoad(PersonAtWindow &person, QWidget &window);

// A later start, signed in: the list shows every chat again.
void largeAccountRestartRoad(PersonAtWindow &person, QWidget &window);

} // namespace velmina::testing
