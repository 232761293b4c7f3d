#include "services/lottie_animation.h"

#include <QtCore/QFile>

#include <rlottie.h>

#include <algorithm>
#include <cmath>

namespace velmina {

LottieAnimation::LottieAnimation(std::unique_ptr<rlottie::Animation> animation)
    : m_animation(std::move(animation))
{
}

LottieAnimation::~LottieAnimation() = default;

std::unique_ptr<LottieAnimation> LottieAnimation::fromData(const QByteArray &json)
{
    if (json.isEmpty())
        return nullptr;
    // No key and no shared cache: this object is the one parsed copy.
    std::unique_ptr<rlottie::Animation> animation =
        rlottie::Animation::loadFromData(json.toStdString(), std::string(), std::string(), false);
    if (!animation || animation->totalFrame() == 0)
        return nullptr;
    return std::unique_ptr<LottieAnimation>(new LottieAnimation(std::move(animation)));
}

std::unique_ptr<LottieAnimation> LottieAnimation::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return fromData(file.readAll());
}

Duration LottieAnimation::duration() const
{
    // The composition's frames at its rate. The renderer's own figure counts
    // one frame fewer (a file of 30 frames at 30 per second would last 967 ms
    // and show its last frame for no time at all).
    const double rate = m_animation->frameRate();
    if (rate <= 0)
        return Duration::zero();
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(frameCount() / rate));
}

int LottieAnimation::frameCount() const { return static_cast<int>(m_animation->totalFrame()); }

double LottieAnimation::frameRate() const { return m_animation->frameRate(); }

QSize LottieAnimation::size() const
{
    size_t width = 0;
    size_t height = 0;
    m_animation->size(width, height);
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QImage LottieAnimation::renderFrame(int frame, QSize size) const
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    // The renderer writes premultiplied 32-bit pixels in the machine's order,
    // which is the image's format.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), static_cast<size_t>(size.width()),
                             static_cast<size_t>(size.height()), static_cast<size_t>(image.bytesPerLine()));
    const int last = std::max(0, frameCount() - 1);
    m_animation->renderSync(static_cast<size_t>(std::clamp(frame, 0, last)), surface);
    return image;
}

} // namespace velmina
