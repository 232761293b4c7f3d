#pragma once

// "Аккаунт": one list in four titled groups that leads to every account
// setting (profile, linked sign-in methods, phone, security, privacy, blocked
// users, devices, chat folders, business account), and a last row that opens
// the account deletion form of the service's web site in the browser. The
// phone row is there only while the server offers phone features.

#include "ui/layout/navigator.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

namespace velmina {

class AccountSettingsRow;
class AppState;
class FilePicker;
class PhoneAccountEntry;
class SecurityService;
class UrlLauncher;

class AccountSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // The security page needs it; without it that row opens a placeholder.
        SecurityService *security = nullptr;
        // Where the deletion form goes; the desktop's handler when unset.
        UrlLauncher *launcher = nullptr;
        FilePicker *files = nullptr;
    };
    explicit AccountSettingsScreen(Deps deps, QWidget *parent = nullptr);

    // The site's "/delete-account?from=app" (the host is the build's setting).
    static QUrl deleteAccountUri();
    // What a failed launch tells: the address to type by hand.
    static QString browserFailureText();

    // The group headings and, for each, its rows' titles, in order (the
    // phone row only once shown).
    QStringList headings() const;
    QStringList rowTitles() const;
    AccountSettingsRow *row(const QString &title) const;
    PhoneAccountEntry *phoneEntry() const { return m_phone; }

    void openDeletionForm();

private:
    void open(const QString &key, std::function<QWidget *()> build);

    Deps m_deps;
    PhoneAccountEntry *m_phone = nullptr;
    QWidget *m_list = nullptr;
};

} // namespace velmina
