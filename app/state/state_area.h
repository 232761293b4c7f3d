#pragma once

// The base of every area of the shared state (chats, sending, calls …).
// An area owns its own fields and operations; what all areas share (the
// clock, the client, the socket, the session generation and the one
// coalesced notification) it reads through the state that owns it, so no
// area reaches into another's members and none waits for a field of the
// state's own header.

#include "state/app_state.h"
#include "state/wait_guard.h"

namespace velmina {

class StateArea {
public:
    explicit StateArea(AppState &state) : m_state(state) {}
    virtual ~StateArea() = default;
    StateArea(const StateArea &) = delete;
    StateArea &operator=(const StateArea &) = delete;

protected:
    AppState &state() const { return m_state; }
    Clock &clock() const { return m_state.clock(); }
    VelminaApi &api() const { return m_state.api(); }

    // Taken before a wait, asked after it (`holds()`).
    WaitGuard guard() const { return WaitGuard(m_state); }

private:
    AppState &m_state;
};

} // namespace velmina
