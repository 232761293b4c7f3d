#pragma once

// The one place that names the element calls play received sound on: the
// system's default output. The call layer mixes every received voice into
// it, behind the echo probe its microphone's echo canceller listens to.

#include <QtCore/QString>

namespace velmina {

inline QString systemCallAudioSink()
{
#ifdef Q_OS_WIN
    return QStringLiteral("wasapisink");
#else
    return QStringLiteral("autoaudiosink");
#endif
}

} // namespace velmina
