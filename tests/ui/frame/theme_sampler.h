#pragma once

#include <QtWidgets/QWidget>

namespace velmina::testing {

// One screen that paints a little of everything the theme defines, for
// people to look at: surfaces, text, buttons, a field, bubbles, chips,
// a slider, icons, a dialog and a snack bar.
class ThemeSampler : public QWidget {
public:
    explicit ThemeSampler(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmina::testing
