#pragma once

// One Lottie composition, parsed once, whose frames render on demand into
// premultiplied images. The rendering library stays behind this seam: the
// views that play emoji ask only for the timing and for frame N at a size.
// Not for two threads at once: a view's worker renders its frames one after
// another.

#include "utils/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

namespace rlottie {
class Animation;
}

namespace velmina {

class LottieAnimation {
public:
    // Parses a composition; none when the data is no composition the
    // renderer can draw. Pictures the file embeds decode with it. Meant for
    // the app's own animation files, not for files from outside.
    static std::unique_ptr<LottieAnimation> fromData(const QByteArray &json);
    // Reads the file (a resource path too) and parses it; none when it cannot
    // be read or parsed.
    static std::unique_ptr<LottieAnimation> fromFile(const QString &path);

    ~LottieAnimation();
    LottieAnimation(const LottieAnimation &) = delete;
    LottieAnimation &operator=(const LottieAnimation &) = delete;

    // Its frames at its frame rate.
    Duration duration() const;
    int frameCount() const;
    double frameRate() const;
    // The composition's own size.
    QSize size() const;

    // Frame `frame` (held within the composition's frames) fitted into an
    // image of `size` pixels (the view's size times its device ratio), in
    // premultiplied ARGB; a null image for an empty size.
    QImage renderFrame(int frame, QSize size) const;

private:
    explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation);

    std::unique_ptr<rlottie::Animation> m_animation;
};

} // namespace velmina
