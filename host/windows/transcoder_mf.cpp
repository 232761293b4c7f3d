#include "transcoder.h"

namespace velmina {

bool Transcode(const TranscodeRequest &, const std::atomic<bool> &, const std::function<void(double)> &,
               TranscodeResult &)
{
    return false;
}

} // namespace velmina
