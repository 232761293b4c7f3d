#pragma once

// The road of a channel post's comments through the window: the comments
// opened from the post's bar, one written, reacted to and deleted, and the
// page closed by its back button.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <optional>

class QWidget;

namespace velmina {
class AppState;
class ChatDetailScreen;
namespace testing {
class PersonAtWindow;

void commentsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

namespace comments_road {
// The seeded channel Emma runs and the sample user reads.
extern const QString kCommentedChannel;
// The window's point of a target of the newest post that has it, when that
// is in view.
std::optional<QPoint> postTarget(PersonAtWindow &person, ChatDetailScreen *channel, const QString &target);
} // namespace comments_road

} // namespace testing
} // namespace velmina
