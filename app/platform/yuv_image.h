#pragma once

// The picture of a decoded 4:2:0 video frame, made on the CPU: a full-size
// luma plane and its chroma at half the width and height, as planes of
// their own (I420, YV12) or interleaved (NV12, NV21). The media library's
// own conversion draws through OpenGL, whose shaders a software driver
// compiles on the UI thread at the first frame of each kind (60-100 ms);
// this one costs a few milliseconds a frame and sets up nothing.

#include <QtGui/QImage>

namespace velmina {

enum class YuvMatrix { Bt601, Bt709 };

struct YuvPlanes {
    const uchar *luma = nullptr;
    qsizetype lumaStride = 0;
    // Planar: u and v each a plane. Interleaved: u holds the pairs (v is
    // unused), their order given by vFirst.
    const uchar *u = nullptr;
    qsizetype uStride = 0;
    const uchar *v = nullptr;
    qsizetype vStride = 0;
    bool interleaved = false;
    bool vFirst = false;
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool fullRange = false;
};

// An RGB32 image of `size`; null when the size is empty or a plane is
// missing.
QImage imageFromYuv420(QSize size, const YuvPlanes &planes);

} // namespace velmina
