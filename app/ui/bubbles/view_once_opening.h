#pragma once

// Opening a view-once photo from its closed card: the sender is refused,
// the server is asked, and the picture is shown for the seconds it has
// left, after which the server is told the view is over; a photo that can
// no longer be opened disappears from the chat. What it touches comes in
// as hooks, so the steps can be followed without a server or a window.

#include "api/result_map.h"
#include "models/message.h"

#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct ViewOnceHooks {
    std::function<QString()> currentUserId;
    std::function<QCoro::Task<ResultMap>(QString messageId)> open;
    // Tells the server the view is over; the message goes locally whatever
    // it answers.
    std::function<QCoro::Task<>(QString messageId)> finish;
    std::function<void(QString messageId)> remove;
    std::function<void(QString text)> snack;
    // Shows the picture with its countdown and completes when the viewer
    // has closed; `finish` is its final action.
    std::function<QCoro::Task<>(QString url, QString title, std::optional<qint64> size, qint64 seconds,
                                std::function<void()> finished)>
        show;
    std::function<qint64()> nowMs;
    // After each wait: the card still shown and the same account.
    std::function<bool()> stillHolds;
};

QCoro::Task<> openViewOnce(MessagePtr message, qint64 viewSeconds, ViewOnceHooks hooks);

} // namespace velmina
