#include "frame_grabber.h"

namespace velmina {

std::unique_ptr<FrameSource> FrameSource::MediaFoundation()
{
    return nullptr;
}

} // namespace velmina
