#pragma once

// The page the app lock lays over the whole window while it is locked: four
// dots, a keypad and the keyboard's digits; the fourth digit checks the PIN.
// Wrong PINs lock the keypad for growing periods, counted down each second;
// with biometric unlock on and usable the system prompt opens at once.

#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class KeypadButton;
class SecurityService;

class LockScreen : public QWidget {
    Q_OBJECT
public:
    LockScreen(SecurityService &security, Clock &clock, std::function<void()> onUnlock, QWidget *parent = nullptr);

    const QString &entered() const { return m_entered; }
    bool wrongPin() const { return m_wrongPin; }
    bool verifying() const { return m_verifying; }
    bool lockedOut() const;
    // The line under the dots as shown now (empty: the gap).
    QString messageText() const;
    KeypadButton *digitKey(int digit) const { return m_digits[digit]; }
    KeypadButton *backspaceKey() const { return m_backspace; }
    KeypadButton *biometricKey() const { return m_biometric; }
    QWidget *dots() const { return m_dots; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void appendDigit(int digit);
    void onBackspace();
    QCoro::Task<> submitPin();
    QCoro::Task<> refreshLockout();
    QCoro::Task<> loadBiometrics();
    QCoro::Task<> tryBiometricAuth();
    void sync();

    SecurityService &m_security;
    Clock &m_clock;
    std::function<void()> m_onUnlock;
    QString m_entered;
    bool m_wrongPin = false;
    bool m_biometricsAvailable = false;
    bool m_verifying = false;
    std::optional<QString> m_message;
    std::optional<std::int64_t> m_lockedUntil; // epoch milliseconds
    Timer m_countdown;
    QWidget *m_dots = nullptr;
    QLabel *m_line = nullptr;
    KeypadButton *m_digits[10] = {};
    KeypadButton *m_backspace = nullptr;
    KeypadButton *m_biometric = nullptr;
};

} // namespace velmina
