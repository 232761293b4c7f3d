#pragma once

#include <QtWidgets/QWidget>

namespace velmina {

// The page colour under a page, so that a page pushed over another, a tab or
// a detail that does not fill its pane covers what lies below.
class PageBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmina
