#pragma once

// What the signed-out screens ask of the shared state. The app hands in
// `AppStateSignInSession` (over `AppState`); the gate's own tests hand in a
// stand-in. The screens never keep tokens: a completed sign-in is a session
// the state activates.

#include "state/session/sign_in_outcome.h"
#include "utils/clock.h"
#include "utils/json.h"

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
};

class AppStateSignInSession final : public SignInSession {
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

private:
    AppState &m_state;
};

} // namespace velmina
