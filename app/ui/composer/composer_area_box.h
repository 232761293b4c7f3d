#pragma once

// The chat page's composer area: filled with the raised colour while the
// composer sits flat against the window edge, else clear over the list.

#include <QtWidgets/QWidget>

namespace velmina {

class ComposerAreaBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void setAttachedFill(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_fill = false;
};

} // namespace velmina
