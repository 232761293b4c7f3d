// The placeholder until the encoder lands: nothing is re-encoded.
#include "state/media/media_preparation.h"

namespace velmina {

bool MediaPreparationService::transcodeToMp4(const QString &, const QString &, bool)
{
    return false;
}

} // namespace velmina
