#pragma once

// A plain box in the theme's surface colour with rounded corners: the card
// behind a group of rows, a prompt or a translation.

#include <QtWidgets/QWidget>

namespace velmina {

class RoundedSurface : public QWidget {
public:
    explicit RoundedSurface(double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

} // namespace velmina
