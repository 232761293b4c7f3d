#pragma once

// The card a jump shows while it loads its message: it covers the page so
// nothing under it takes clicks, and holds a progress ring (with a line of
// text when given) in a centred glass card. It cannot be dismissed; the
// jump removes it.

#include <QtWidgets/QWidget>

class QLabel;

namespace velmina {

class JumpProgressCard : public QWidget {
    Q_OBJECT
public:
    explicit JumpProgressCard(QWidget *parent);
    // Shown over the whole parent with the text (none: the ring alone).
    void showWith(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_card;
    QLabel *m_text;
};

} // namespace velmina
