#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <array>

namespace velmina {

// The five blob colours around an accent: hues shifted from the accent's,
// saturation at least 0.45 (a grey accent still gives colour), lightness
// by brightness, and the alphas of the dark or light theme.
std::array<QColor, 5> ambientBlobColors(const QColor &accent, bool dark);

// The field painted on a box: the page colour, five blurred blobs, a
// darkened rim. Static; the picture is kept until size or colours change.
QImage paintAmbientField(QSize size, const QColor &background, const QColor &accent, bool dark,
                         double devicePixelRatio = 1.0);

// The soft, static background of blurred colour blobs around the theme's
// accent (the "ambient_contacts" wallpaper). It fills its space.
class VelminaAmbientBackground : public QWidget {
    Q_OBJECT
public:
    explicit VelminaAmbientBackground(QWidget *parent = nullptr);

    int paintsRendered() const { return m_renders; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_cache;
    QColor m_background, m_accent;
    bool m_dark = false;
    int m_renders = 0;
};

} // namespace velmina
