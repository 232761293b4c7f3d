#pragma once

// The posts section's side of the socket: the routing table hands it
// "posts_changed" and "posts_notification", which it says again to whoever
// listens now (the visible feed, the social shell while the posts tab is
// shown), and it tells them when a new socket is bound, so that a listener
// re-sends what the service must know of it (the feed's subscriptions).
// Listeners connect while they are active and disconnect when they are not.
// A change that removed a post or changed who may see it empties the
// account's protected media cache here, whether a feed listens or not.

#include "state/state_area.h"
#include "utils/json.h"

#include <QtCore/QObject>

namespace velmina {

class PostsEvents final : public QObject, public StateArea {
    Q_OBJECT
public:
    explicit PostsEvents(AppState &state) : StateArea(state) {}

    void onPostsChanged(const Json &payload);
    void onPostsNotification(const Json &payload) { Q_EMIT postsNotification(payload); }
    void onSocketBound() { Q_EMIT socketBound(); }

Q_SIGNALS:
    void postsChanged(const Json &payload);
    void postsNotification(const Json &payload);
    void socketBound();
};

} // namespace velmina
