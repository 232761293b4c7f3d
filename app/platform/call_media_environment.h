#pragma once

// Where the call media library finds its plugins and keeps its plugin
// cache, told before it starts.

#include <QtCore/QString>

namespace velmina {

// On Windows the installed folder keeps GStreamer's libraries beside the
// program, its plugins in lib/gstreamer-1.0 and the plugin scanner in
// libexec/gstreamer-1.0 below it; the library's own guess (a bin/ beside
// lib/) would miss them, and another GStreamer on the machine must not be
// mixed in. With that folder present this points GStreamer at it alone and
// puts its plugin cache into the user's cache folder; elsewhere, or without
// the folder (the test programs run from the toolchain's own layout), it
// changes nothing. Call before anything starts GStreamer.
void prepareCallMediaEnvironment(const QString &programDir, const QString &cacheDir);

} // namespace velmina
