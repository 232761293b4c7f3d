#pragma once

// The posts captcha: the dialog a posts client waits for when the service
// refuses an action as spam. One at a time per window (the window's overlay
// host keeps the flag): a request that finds one open does not wait for it.
// The picture is the pending challenge's SVG without external references,
// replaced when a new challenge comes; the code goes to the state's check,
// and a change of account closes the dialog without sending anything.

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
class VelminaDialogAction;
class VelminaDialogTextField;
class VelminaFilledButton;

class PostsCaptchaDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 12;

    PostsCaptchaDialog(AppState &state, QString accountId, QWidget *parent = nullptr);

    // Sends the typed code (nothing while busy or once the account changed).
    QCoro::Task<> solve();
    bool busy() const { return m_busy; }
    std::optional<QString> error() const { return m_error; }
    VelminaDialogTextField *codeField() const { return m_code; }
    VelminaDialogAction *laterButton() const { return m_later; }
    VelminaFilledButton *confirmButton() const { return m_confirm; }
    QWidget *picture() const { return m_picture; }

private:
    void apply();

    AppState &m_state;
    QString m_accountId;
    bool m_busy = false;
    std::optional<QString> m_error;
    bool m_closing = false;
    QWidget *m_picture = nullptr;
    VelminaDialogTextField *m_code = nullptr;
    QLabel *m_errorLabel = nullptr;
    VelminaDialogAction *m_later = nullptr;
    VelminaFilledButton *m_confirm = nullptr;
};

// Shows the dialog over the context's window and ends when it has closed;
// at once when one is open already or the context is gone.
QCoro::Task<> showPostsCaptchaDialog(QWidget *context, AppState &state);

} // namespace velmina
