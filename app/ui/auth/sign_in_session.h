#pragma once

// What the signed-out screens ask of the shared state. The app hands in
// `AppStateSignInSession` (over `AppState`); the gate's own tests hand in a
// stand-in. The screens never keep tokens: a completed sign-in is a session
// the state activates.

#include "state/session/sign_in_outcome.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class PhoneIdentityApi;
class Preferences;

class SignInSession {
public:
    virtual ~SignInSession() = default;

    // How the attempt ended (`SignInOutcome`); `isCurrent` says whether the
    // screen still wants the answer.
    using IsCurrent = std::function<bool()>;
    virtual QCoro::Task<SignInOutcome> login(QString email, QString password, bool addingAccount,
                                                      IsCurrent isCurrent) = 0;
    virtual QCoro::Task<SignInOutcome> registerAccount(QString name, QString email, QString password,
                                                                bool addingAccount, IsCurrent isCurrent) = 0;
    virtual QCoro::Task<SignInOutcome> verifyEmailCode(QString email, QString code, bool addingAccount,
                                                                IsCurrent isCurrent) = 0;
    // The mailed code of a two-factor sign-in for the account `userId`.
    virtual QCoro::Task<SignInOutcome> loginWithTwoFactor(QString userId, QString code, bool addingAccount,
                                                          IsCurrent isCurrent) = 0;
    virtual QCoro::Task<std::optional<QString>> addAccountFromSignIn(Json session, IsCurrent isCurrent,
                                                                     bool addingAccount) = 0;
    // The server's answer kept with the last login challenge outcome.
    virtual std::optional<Json> pendingLoginChallenge() const = 0;
    virtual std::optional<QString> sessionToken() const = 0;

    struct ResendAnswer {
        bool sent = false;
        QString message; // the server's "error", or a description of the failure
    };
    // Asks the server to mail the e-mail code again.
    virtual QCoro::Task<ResendAnswer> resendCode(QString email) = 0;
    // The user-facing text for an error a sign-in call threw.
    virtual QString describeError(std::exception_ptr error, const QString &fallback = QString()) const = 0;

    // Null when there are no preferences.
    virtual Preferences *preferences() const = 0;
    virtual Clock &clock() const = 0;

    // ---- phone and outside sign-in; the defaults offer neither.
    // A phone identity client over the state's REST client; none without one.
    virtual std::unique_ptr<PhoneIdentityApi> makePhoneIdentity();
    // The REST client's session number, raised by every change of tokens.
    virtual quint64 restSession() const { return 0; }
    virtual QString currentUserId() const { return {}; }
    virtual qint64 accountGeneration() const { return 0; }
    // A link as written made absolute on the service's origin.
    virtual std::optional<QUrl> resolveLink(const QString &) const { return std::nullopt; }

    struct ExternalStart {
        QString provider;
        bool addingAccount = false;
        IsCurrent isCurrent;
        std::optional<Json> confirmationChallenge;
        QString localFlowId;
        std::optional<QString> managementToken;
        std::optional<QString> source;
    };
    // At least "providers" (empty on any failure).
    virtual QCoro::Task<Json> externalSignInCapabilities();
    // The provider's authorization URL; throws a StateError with the text.
    virtual QCoro::Task<QUrl> startExternalSignIn(ExternalStart start);
    virtual QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString provider);
    // The server's answer; throws a StateError with the text.
    virtual QCoro::Task<Json> finishExternalSignIn(QString provider, std::optional<QUrl> callback, Json extraFields);
    // Removes the provider's pending record when it matches the ids given.
    virtual QCoro::Task<> clearExternalAuthIntent(QString provider, std::optional<QString> intentId,
                                                  std::optional<QString> localFlowId);
    // ---- QR sign-in, recovery, reset, login support and the restriction

    // Maps with "error" (absent or null when it went through), see
    // `SessionState::generateQrLogin` and its neighbours.
    virtual QCoro::Task<Json> generateQrLogin() = 0;
    virtual QCoro::Task<Json> checkQrLoginStatus(QString tokenId) = 0;
    virtual QCoro::Task<Json> claimQrLogin(QString tokenId, QString challenge, QString signature) = 0;
    virtual QCoro::Task<PasswordResetOutcome> resetPassword(QString code, QString newPassword) = 0;
    // The answer's JSON object of a sign-in or security request (the
    // trusted-device token stored for `email` goes along); throws when the
    // request fails or is refused (an `HttpClientError` with the response's
    // status) or answers anything else.
    virtual QCoro::Task<Json> postAuthRequest(QString path, Json body, std::optional<QString> email) = 0;

    struct SupportTicketRequest {
        QString accountHint;
        QString clientId;
        QString contactEmail;
        QString message;
        qint64 startedAt = 0; // ms since the epoch, when the form was (re)started
        QString topic;
    };
    // The service's answers unchanged; a failure is a map with "error".
    virtual QCoro::Task<Json> createSupportTicket(SupportTicketRequest request) = 0;
    virtual QCoro::Task<Json> getSupportTicket(QString ticketId, QString accessToken) = 0;
    virtual QCoro::Task<Json> postSupportTicketMessage(QString ticketId, QString accessToken, QString text) = 0;
    // The app's secure store (the vault), for what a signed-out screen keeps.
    virtual QCoro::Task<std::optional<QString>> readSecret(QString key) = 0;
    virtual QCoro::Task<> writeSecret(QString key, QString value) = 0;
    virtual QCoro::Task<> deleteSecret(QString key) = 0;

    // Whether a user is signed in now, and a call on every change of the
    // shared state for as long as `context` lives.
    virtual bool signedIn() const = 0;
    virtual QMetaObject::Connection watch(QObject *context, std::function<void()> changed) = 0;
    // The restriction in force (none without one) and the time left of it.
    virtual std::optional<Json> accountRestriction() const = 0;
    virtual Duration restrictionRemaining() const = 0;
    virtual QCoro::Task<> logout() = 0;
    struct SupportChat {
        std::optional<QString> chatId;
        std::optional<QString> error;
    };
    virtual QCoro::Task<SupportChat> openSupportChat() = 0;
};

class AppStateSignInSession : public SignInSession {
public:
    explicit AppStateSignInSession(AppState &state)
        : m_state(state)
    {
    }

    QCoro::Task<SignInOutcome> login(QString email, QString password, bool addingAccount,
                                              IsCurrent isCurrent) override;
    QCoro::Task<SignInOutcome> registerAccount(QString name, QString email, QString password,
                                                        bool addingAccount, IsCurrent isCurrent) override;
    QCoro::Task<SignInOutcome> verifyEmailCode(QString email, QString code, bool addingAccount,
                                                        IsCurrent isCurrent) override;
    QCoro::Task<SignInOutcome> loginWithTwoFactor(QString userId, QString code, bool addingAccount,
                                                  IsCurrent isCurrent) override;
    QCoro::Task<std::optional<QString>> addAccountFromSignIn(Json session, IsCurrent isCurrent,
                                                             bool addingAccount) override;
    std::optional<Json> pendingLoginChallenge() const override;
    std::optional<QString> sessionToken() const override;
    QCoro::Task<ResendAnswer> resendCode(QString email) override;
    QString describeError(std::exception_ptr error, const QString &fallback) const override;
    Preferences *preferences() const override;
    Clock &clock() const override;

    std::unique_ptr<PhoneIdentityApi> makePhoneIdentity() override;
    quint64 restSession() const override;
    QString currentUserId() const override;
    qint64 accountGeneration() const override;
    std::optional<QUrl> resolveLink(const QString &text) const override;
    QCoro::Task<Json> externalSignInCapabilities() override;
    QCoro::Task<QUrl> startExternalSignIn(ExternalStart start) override;
    QCoro::Task<std::optional<Json>> externalAuthPendingRecord(QString provider) override;
    QCoro::Task<Json> finishExternalSignIn(QString provider, std::optional<QUrl> callback, Json extraFields) override;
    QCoro::Task<> clearExternalAuthIntent(QString provider, std::optional<QString> intentId,
                                          std::optional<QString> localFlowId) override;
    QCoro::Task<Json> generateQrLogin() override;
    QCoro::Task<Json> checkQrLoginStatus(QString tokenId) override;
    QCoro::Task<Json> claimQrLogin(QString tokenId, QString challenge, QString signature) override;
    QCoro::Task<PasswordResetOutcome> resetPassword(QString code, QString newPassword) override;
    QCoro::Task<Json> postAuthRequest(QString path, Json body, std::optional<QString> email) override;
    QCoro::Task<Json> createSupportTicket(SupportTicketRequest request) override;
    QCoro::Task<Json> getSupportTicket(QString ticketId, QString accessToken) override;
    QCoro::Task<Json> postSupportTicketMessage(QString ticketId, QString accessToken, QString text) override;
    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<> writeSecret(QString key, QString value) override;
    QCoro::Task<> deleteSecret(QString key) override;
    bool signedIn() const override;
    QMetaObject::Connection watch(QObject *context, std::function<void()> changed) override;
    std::optional<Json> accountRestriction() const override;
    Duration restrictionRemaining() const override;
    QCoro::Task<> logout() override;
    QCoro::Task<SupportChat> openSupportChat() override;

private:
    AppState &m_state;
};

} // namespace velmina
