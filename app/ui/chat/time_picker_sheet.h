#pragma once

// The time of day for a scheduled message: an hour and a minute, each typed
// or stepped with the arrows; the dialog closes with the time (a QTime) or
// with nothing when cancelled.

#include <QtCore/QTime>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QSpinBox;

namespace velmina {

class TimePickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit TimePickerSheet(QTime initial, QWidget *parent = nullptr);
    QTime time() const;
    QSpinBox *hourBox() const { return m_hour; }
    QSpinBox *minuteBox() const { return m_minute; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    QSpinBox *m_hour;
    QSpinBox *m_minute;
    QAbstractButton *m_confirm;
    QAbstractButton *m_cancel;
};

} // namespace velmina
