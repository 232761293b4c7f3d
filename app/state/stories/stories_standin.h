#pragma once

// What the rest of the state asks of the stories area before that area
// exists: its loads end at once with nothing loaded. The stories area
// replaces this class in one place (`AppState::stories()`).

#include "models/story.h"
#include "state/state_area.h"

#include <qcoro/qcorotask.h>

namespace velmina {

class StoriesStandIn final : public StateArea {
public:
    explicit StoriesStandIn(AppState &state) : StateArea(state) {}

    QCoro::Task<> loadStories() { co_return; }
    QCoro::Task<> loadStoriesFeed() { co_return; }
    // The socket's story events.
    void onStoryUpdate(const Story &) {}
    void onOfficialStoryUpdate() {}
};

} // namespace velmina
