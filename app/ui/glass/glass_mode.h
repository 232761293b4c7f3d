#pragma once

// The glass mode of the whole tree is decided with the performance settings
// (`resolveGlassMode`, config/performance_settings.h); the glass code reads
// it from here.
#include "config/performance_settings.h"
