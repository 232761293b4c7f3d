#pragma once

// One sign-in through an outside identity provider (Yandex ID, VK ID): the
// provider's page opens in the browser, the browser comes back with an app
// link, and the page finishes the flow with the server. It also carries the
// new-account form when the server asks for one, confirms a login challenge
// with an outside account and links a provider to the signed-in account.
// While one is mounted in a window, the window's other receivers leave app
// links to it (`SignInWindow::externalScreensOpen`).

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QAbstractButton;
class QVBoxLayout;

namespace velmina {

class AuthPrimaryButton;
class AuthTextField;
class SignInSession;
class SignInWindow;
class ThinProgressBar;

class ExternalAuthScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kNameMax = 30;

    struct Options {
        QString provider;                         // "yandex" or "vk"
        std::optional<QString> source = std::nullopt; // VK's "vkid", "ok_ru", "mail_ru"
        std::optional<QUrl> callback = std::nullopt;  // opened to finish a flow
        bool addingAccount = false;
        std::optional<QString> managementToken = std::nullopt;
        std::optional<Json> confirmationChallenge = std::nullopt;
    };
    ExternalAuthScreen(SignInSession &session, Options options, QWidget *parent = nullptr);
    ~ExternalAuthScreen() override;

    const Options &options() const { return m_options; }
    const QString &localFlowId() const { return m_localFlowId; }
    bool busy() const { return m_busy; }
    bool starting() const { return m_starting; }
    std::optional<QString> errorText() const { return m_error; }
    bool registrationShown() const { return m_registration.has_value(); }
    AuthTextField *nameField() const { return m_name; }
    AuthTextField *emailField() const { return m_email; }
    QCheckBox *termsBox() const { return m_terms; }
    QCheckBox *avatarBox() const { return m_avatar; }
    AuthPrimaryButton *createButton() const { return m_create; }
    QAbstractButton *reopenButton() const { return m_reopen; }
    // How many completions ran (tests count a deferred callback's one).
    int completions() const { return m_completions; }

    // Starts the flow and opens the provider's page ("Открыть вход заново").
    QCoro::Task<> start();
    // Finishes the flow with the callback, or the form's fields without one.
    QCoro::Task<> complete(std::optional<QUrl> callback = std::nullopt);
    // An app link as the window hands it over.
    void receiveLink(const QUrl &link);

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runStart(QPointer<ExternalAuthScreen> self);
    static QCoro::Task<> runComplete(QPointer<ExternalAuthScreen> self, std::optional<QUrl> callback);
    bool isTopRoute() const;
    void attach();
    void releasePending();
    void openServicePage(const QString &path);
    void build();
    void sync();
    void setError(std::optional<QString> error);

    SignInSession &m_session;
    Options m_options;
    QString m_localFlowId;
    QPointer<SignInWindow> m_window;
    bool m_attached = false;
    bool m_busy = false;
    bool m_starting = false;
    bool m_released = false;
    std::optional<QUrl> m_deferred;
    std::optional<QString> m_intentId;
    std::optional<QString> m_error;
    std::optional<Json> m_registration;
    int m_completions = 0;

    ThinProgressBar *m_progress = nullptr;
    QLabel *m_errorLine = nullptr;
    QWidget *m_waiting = nullptr;
    QAbstractButton *m_reopen = nullptr;
    QWidget *m_form = nullptr;
    AuthTextField *m_name = nullptr;
    AuthTextField *m_email = nullptr;
    QCheckBox *m_avatar = nullptr;
    QCheckBox *m_terms = nullptr;
    AuthPrimaryButton *m_create = nullptr;
};

// Removes every "Bad state: " a state error's text carries.
QString externalAuthErrorText(const QString &text);

} // namespace velmina
