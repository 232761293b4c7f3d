#pragma once

// The message list's rows for screen readers. The rows are painted, not
// widgets, so the list answers for them: one list item per row laid out,
// named by the renderer's text for it.

namespace velmina {

// Registers the list's accessible interface once; later calls do nothing.
void installMessageListAccessibility();

} // namespace velmina
