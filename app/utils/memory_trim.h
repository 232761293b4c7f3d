#pragma once

// Gives the heap's free pages back to the system. After a large passing
// read (a chat list's text and its parsed tree, freed on the worker that
// read it) the C library kept the freed memory mapped in that worker's
// arena, where it counted as the process's own for the rest of the run.
// Costs a few milliseconds on a large heap: call it on a worker.

namespace velmina {

void returnFreedMemory();

} // namespace velmina
