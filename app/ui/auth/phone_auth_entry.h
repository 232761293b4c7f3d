#pragma once

// The "По номеру" / "По почте" switch the e-mail login, registration and
// password recovery forms put among their fields. It asks the server once
// whether phone sign-in is offered and takes no space until it is (any
// failure, or "enabled" other than exactly true, keeps it hidden). Picking
// the phone opens the phone page in the form's mode; picking the e-mail
// there comes back here.

#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AuthMethodSelector;
class SignInSession;

class PhoneAuthEntry : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool addingAccount = false;
        bool registerMode = false; // the registration form
        bool recover = false;      // the password recovery form
    };
    PhoneAuthEntry(SignInSession &session, Options options, QWidget *parent = nullptr);

    // The form clears it while it is busy: the switch shows, but ignores taps.
    void setSwitchEnabled(bool enabled);
    bool switchEnabled() const { return m_enabled; }
    // Set by a form in add-account mode: a phone sign-in that added the
    // account closes the form too.
    void setOnSignedIn(std::function<void()> signedIn) { m_onSignedIn = std::move(signedIn); }

    // The capabilities once they came; none while they are asked for.
    const std::optional<Json> &capabilities() const { return m_capabilities; }
    bool offered() const;
    AuthMethodSelector *selector() const { return m_selector; }

    // Opens the phone page as picking "phone" does.
    void openPhone();

private:
    static QCoro::Task<> loadCapabilities(QPointer<PhoneAuthEntry> self);
    static QCoro::Task<> showPhone(QPointer<PhoneAuthEntry> self);
    void sync();

    SignInSession &m_session;
    Options m_options;
    bool m_enabled = true;
    bool m_open = false;
    std::optional<Json> m_capabilities;
    std::function<void()> m_onSignedIn;
    AuthMethodSelector *m_selector = nullptr;
};

} // namespace velmina
