/*
 * Asks glibc to release free heap memory; elsewhere it does nothing.
 */
#include "utils/memory_trim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmina {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace velmina
