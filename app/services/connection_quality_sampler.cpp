/*
 * Turns a connection quality profile into its fixed text; a value that matches neither case leaves
 * the switch and gives a null QString.
 */
#include "services/connection_quality_sampler.h"

namespace velmina {

QString connectionQualityProfileText(ConnectionQualityProfile profile)
{
    switch (profile) {
    case ConnectionQualityProfile::privateCall:
        return QStringLiteral("ConnectionQualityProfile.privateCall");
    case ConnectionQualityProfile::broadcast:
        return QStringLiteral("ConnectionQualityProfile.broadcast");
    }
    return QString();
}

} // namespace velmina
