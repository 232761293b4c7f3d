#pragma once

// Kept apart from the shell's workspaces, which place details, so that a
// page shown as one can implement it without including the shell.

#include "ui/layout/chat_open_requests.h"

namespace velmina {

// A detail that follows later changes of its selection (a new title, the
// back control shown or not) without being built again.
class WorkspaceDetail {
public:
    virtual ~WorkspaceDetail() = default;
    virtual void updateSelection(const ChatSelection &selection, bool showsBack) = 0;
};

} // namespace velmina
