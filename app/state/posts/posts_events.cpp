/*
 * Turns a socket payload into a map and empties the media cache before it signals, so listeners
 * that reload at once do not meet the old bytes.
 */
#include "state/posts/posts_events.h"

#include "services/media_memory_caches.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "services/media_services.h"

namespace velmina {

void PostsEvents::onPostsChanged(const Json &payload)
{
    const Json change = postsMap(payload);
    if (readFlag(change, {"removed"}) || readFlag(change, {"accessChanged"}))
        state().mediaServices().accountMedia().clear();
    Q_EMIT postsChanged(change);
}

} // namespace velmina
