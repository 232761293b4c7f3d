#pragma once

// The pill that stands in place of the composer until a bot chat starts:
// "Запустить бота" on the accent, a turning arc while the start runs.

#include <QtWidgets/QAbstractButton>

namespace velmina {

class BotStartButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BotStartButton(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy = false;
};

} // namespace velmina
