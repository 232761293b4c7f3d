#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

// The seasonal garland under headers. Until the winter theme exists it never
// shows: an empty box of size 0 that takes no pointer input.
class WinterHeaderGarland : public QWidget {
    Q_OBJECT
public:
    WinterHeaderGarland(double height, bool forcing = false, bool call = false, QWidget *parent = nullptr);

    // The height it draws at while the winter theme wants garlands.
    double garlandHeight() const { return m_height; }
    // Whether it draws anything now.
    bool isActive() const { return false; }

    QSize sizeHint() const override { return {0, 0}; }

private:
    double m_height;
};

} // namespace velmina
