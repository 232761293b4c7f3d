#pragma once

// Pictures the app captures itself where the media library has no source
// element for them: on Windows the camera (through Qt Multimedia) and the
// screen or a window (through GDI). They are handed to the sink as they
// come, on the thread that captures them, until the object is destroyed.

#include <QtCore/QRect>
#include <QtGui/QImage>

#include <functional>
#include <memory>

namespace velmina {

using FrameSink = std::function<void(const QImage &)>;

class HostFrames {
public:
    virtual ~HostFrames() = default;
};

#ifdef _WIN32
// The system's default camera; throws ("NotFoundError") when there is none.
// Made and destroyed on the UI thread, which its frames arrive on.
std::unique_ptr<HostFrames> openCameraFrames(FrameSink sink);

// That window (a window handle's number) or, with none, that area of the
// desktop (its pixels; an empty one: the whole desktop), grabbed fifteen
// times a second on a thread of its own; throws ("NotFoundError") for a
// window that is not there.
std::unique_ptr<HostFrames> openScreenFrames(QRect area, quintptr window, FrameSink sink);
#endif

} // namespace velmina
