#pragma once

// A thin progress line in the accent colour over its track (the accent at
// 18 %), with rounded ends; 3 px high.

#include <QtWidgets/QWidget>

namespace velmina {

class ThinProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ThinProgressBar(double value = 0, double radius = 1.5, QWidget *parent = nullptr);
    // 0..1; values outside are held at the ends.
    void setValue(double value);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value;
    double m_radius;
};

} // namespace velmina
