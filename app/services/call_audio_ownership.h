#pragma once

// Lets a call take the audio from everything else that plays: players
// register a pause handler once; a claim runs them all, and while any call
// holds the audio players refuse to start. The calls area claims it when a
// call's media opens and gives it back when the media is torn down.

#include <QtCore/QObject>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class CallAudioOwnership {
public:
    using PauseHandler = std::function<QCoro::Task<>()>;

    CallAudioOwnership();
    ~CallAudioOwnership();
    CallAudioOwnership(const CallAudioOwnership &) = delete;
    CallAudioOwnership &operator=(const CallAudioOwnership &) = delete;

    // One handler per key, in the order of registration: the same key again
    // changes nothing.
    void addPauseHandler(const void *key, PauseHandler handler);
    void removePauseHandler(const void *key);

    // The owner holds the call audio; after one turn of the event loop, when
    // it still does, every pause handler runs (started together, awaited
    // together). A failing handler fails the claim.
    QCoro::Task<> claim(const void *owner);
    // A token that is not held changes nothing.
    void unclaim(const void *owner);
    bool hasOwners() const { return !m_owners.empty(); }

private:
    std::set<const void *> m_owners;
    std::vector<std::pair<const void *, PauseHandler>> m_pauseHandlers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
