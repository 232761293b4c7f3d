#pragma once

// A picture drawn from SVG text that came from outside (a challenge, a
// captcha): every external reference is taken out before it is loaded. The
// frame around it is the showing widget's own.

#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QWidget>

class QPainter;

namespace velmina {

class SafeSvgPicture : public QWidget {
public:
    using QWidget::QWidget;

    void setSvg(const QString &svg);
    bool drawable() const { return m_renderer.isValid(); }

protected:
    // The picture fitted into `inner`, its aspect kept, on a painter of its
    // own: the widget's font and state must not reach the picture's text.
    void paintFitted(QPainter &painter, const QRectF &inner);

private:
    QString m_source;
    QSvgRenderer m_renderer;
};

} // namespace velmina
