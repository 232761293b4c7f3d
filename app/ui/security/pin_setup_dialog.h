#pragma once

// Choosing the app lock's PIN: four digits on the keypad, then the same four
// again. Matching entries close the dialog with the PIN; any other way out
// gives nothing. Input is by the keypad only.

#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class KeypadButton;
class VelminaSheetHeader;

class PinSetupDialog : public QWidget {
    Q_OBJECT
public:
    explicit PinSetupDialog(QWidget *parent = nullptr);

    const QString &current() const { return m_confirming ? m_confirmPin : m_firstPin; }
    bool confirming() const { return m_confirming; }
    bool mismatch() const { return m_mismatch; }
    QString titleText() const;
    QString lineText() const;
    KeypadButton *digitKey(int digit) const { return m_digits[digit]; }
    KeypadButton *backspaceKey() const { return m_backspace; }
    VelminaSheetHeader *header() const { return m_header; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString &pin);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void digit(int d);
    void backspace();
    void reset();
    void sync();

    QString m_firstPin;
    QString m_confirmPin;
    bool m_confirming = false;
    bool m_mismatch = false;
    VelminaSheetHeader *m_header = nullptr;
    QLabel *m_line = nullptr;
    QWidget *m_dots = nullptr;
    KeypadButton *m_digits[10] = {};
    KeypadButton *m_backspace = nullptr;
};

// Shows the dialog over the context's window; the PIN or nothing.
QCoro::Task<std::optional<QString>> showPinSetupDialog(const QWidget *context);

} // namespace velmina
