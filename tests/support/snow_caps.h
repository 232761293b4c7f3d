#pragma once

// How many rows of a message list wear the winter snow cap, as the rows'
// renderer lays them out at the list's width.

#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/message_list/message_list_view.h"

namespace velmina::testing {

inline int cappedBubbles(BubbleRowRenderer &bubbles, MessageListView &list)
{
    int count = 0;
    for (int i = 0; i < static_cast<int>(list.rows().size()); ++i) {
        const auto layout = bubbles.layoutAt(i, list.rows()[std::size_t(i)], list.width());
        count += layout && layout->facts.snowCap.has_value();
    }
    return count;
}

} // namespace velmina::testing
