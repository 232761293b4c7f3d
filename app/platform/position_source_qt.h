#pragma once

// The position source over Qt Positioning, for builds that have it.

#ifdef VELMINA_HAVE_QT_POSITIONING

#include "platform/position_source.h"

class QGeoPositionInfoSource;

namespace velmina {

// Reads one position at a time from `source` (owned), giving up after
// `timeoutMs`. Qt has no permission to read or ask for here: a refusal
// arrives as the reading's access error.
std::unique_ptr<PositionSource> qtPositionSource(std::unique_ptr<QGeoPositionInfoSource> source, int timeoutMs);

} // namespace velmina

#endif
