#include "ui/glass/ambient_background.h"

#include "theme/theme_scope.h"
#include "theme/gaussian_blur.h"

#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

struct Blob {
    double radius, centreX, centreY, offsetX, offsetY;
    int hueShift;
    double darkAlpha, lightAlpha;
};

constexpr Blob blobs[5] = {
    {260, 0.25, 0.22, 0.22, 0.18, -32, 0.10, 0.08},
    {220, 0.75, 0.35, 0.18, 0.24, 0, 0.13, 0.11},
    {280, 0.45, 0.72, 0.26, 0.16, 18, 0.10, 0.08},
    {200, 0.15, 0.65, 0.16, 0.20, 38, 0.11, 0.09},
    {240, 0.85, 0.78, 0.20, 0.18, 58, 0.09, 0.07},
};
constexpr double blobSigma = 52;
// The blobs are drawn and blurred at a quarter of the size: a blur this wide
// keeps no detail a full-size picture would add.
constexpr double workScale = 0.25;

} // namespace

std::array<QColor, 5> ambientBlobColors(const QColor &accent, bool dark)
{
    const QColor hsl = accent.toHsl();
    const double hue = std::max(0.0, double(hsl.hslHueF())) * 360.0; // a grey has hue -1
    const double saturation = std::clamp(double(hsl.hslSaturationF()) + 0.12, 0.45, 0.95);
    std::array<QColor, 5> out;
    for (int i = 0; i < 5; ++i) {
        const double h = std::fmod(std::fmod(hue + blobs[i].hueShift, 360.0) + 360.0, 360.0);
        out[i] = QColor::fromHslF(float(h / 360.0), float(saturation), dark ? 0.54f : 0.74f,
                                  float(dark ? blobs[i].darkAlpha : blobs[i].lightAlpha));
    }
    return out;
}

QImage paintAmbientField(QSize size, const QColor &background, const QColor &accent, bool dark,
                         double devicePixelRatio)
{
    const QSize physical = (QSizeF(size) * devicePixelRatio).toSize();
    QImage out(physical, QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    if (physical.isEmpty())
        return out;

    const double s = devicePixelRatio * workScale;
    const QSize small(std::max(1, int(std::ceil(size.width() * s))), std::max(1, int(std::ceil(size.height() * s))));
    const std::array<QColor, 5> colours = ambientBlobColors(accent, dark);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = size.width(), h = size.height();
    for (int i = 0; i < 5; ++i) {
        // Each blob is drawn opaque and blurred on its own, and its alpha is
        // applied only when it is laid over the page: blurring a faint blob
        // would leave a few levels of alpha and visible steps.
        QImage one(small, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        QPainter b(&one);
        b.setRenderHint(QPainter::Antialiasing);
        b.setPen(Qt::NoPen);
        b.scale(s, s);
        QColor opaque = colours[i];
        opaque.setAlpha(255);
        b.setBrush(opaque);
        const QPointF centre((blobs[i].centreX + 0.18 * blobs[i].offsetX) * w,
                             (blobs[i].centreY - 0.12 * blobs[i].offsetY) * h);
        b.drawEllipse(centre, blobs[i].radius, blobs[i].radius);
        b.end();
        painter.setOpacity(colours[i].alphaF());
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(physical)), gaussianBlur(one, blobSigma * s));
    }
    painter.setOpacity(1);
    // The rim: transparent to 40 % of the radius (1.2 x the shorter side),
    // then toward the page colour.
    const QRectF box(QPointF(0, 0), QSizeF(physical));
    QRadialGradient rim(box.center(), 1.2 * std::min(box.width(), box.height()));
    QColor clearBg = background;
    clearBg.setAlphaF(0);
    QColor edgeBg = background;
    edgeBg.setAlphaF(dark ? 0.45f : 0.25f);
    rim.setColorAt(0.4, clearBg);
    rim.setColorAt(1.0, edgeBg);
    painter.fillRect(box, rim);
    painter.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

VelminaAmbientBackground::VelminaAmbientBackground(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VelminaAmbientBackground::paintEvent(QPaintEvent *)
{
    const VelminaTheme &theme = themeOf(this);
    const QColor background = theme.colors.bgBody;
    const QColor accent = theme.colors.accent;
    const double dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.deviceIndependentSize().toSize() != size() || m_cache.devicePixelRatio() != dpr
        || background != m_background || accent != m_accent || theme.dark != m_dark) {
        m_background = background;
        m_accent = accent;
        m_dark = theme.dark;
        m_cache = paintAmbientField(size(), background, accent, theme.dark, dpr);
        ++m_renders;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_cache);
}

} // namespace velmina
