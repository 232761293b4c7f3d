#pragma once

// One row of the chat page's list as the bubble renderer draws it: a day, the
// unread divider or a message (with its album), plus what the page decided
// about it. Plain data, made without widgets.

#include "ui/bubbles/bubble_facts.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <memory>
#include <vector>

namespace velmina {

struct BubbleRow {
    bool isDate = false;
    QDate date{};
    BubbleInputs inputs{}; // with the message (and album) the row shows
    // The space under the row, towards the newer message.
    int bottomGap = 0;
    bool selected = false;
    bool highlighted = false;
    // The strip above the first unread message instead of a message.
    bool isUnreadDivider = false;
    // A day row's chip text; empty: the full date.
    QString dateLabel{};
};

} // namespace velmina
