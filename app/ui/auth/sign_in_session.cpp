#include "ui/auth/sign_in_session.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/session/session_state.h"

namespace velmina {

QCoro::Task<SignInOutcome> AppStateSignInSession::login(QString email, QString password, bool addingAccount,
                                                                 IsCurrent isCurrent)
{
    auto call = m_state.session().login(std::move(email), std::move(password), addingAccount, std::move(isCurrent));
    co_return co_await std::move(call);
}

QCoro::Task<SignInOutcome> AppStateSignInSession::registerAccount(QString name, QString email,
                                                                           QString password, bool addingAccount,
                                                                           IsCurrent isCurrent)
{
    auto call = m_state.session().registerAccount(std::move(name), std::move(email), std::move(password), addingAccount,
                                        std::move(isCurrent));
    co_return co_await std::move(call);
}

QCoro::Task<SignInOutcome> AppStateSignInSession::verifyEmailCode(QString email, QString code,
                                                                           bool addingAccount, IsCurrent isCurrent)
{
    auto call = m_state.session().verifyEmailCode(std::move(email), std::move(code), addingAccount, std::move(isCurrent));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<QString>> AppStateSignInSession::addAccountFromSignIn(Json session, IsCurrent isCurrent,
                                                                                bool addingAccount)
{
    auto call = m_state.session().addAccountFromSignIn(std::move(session), std::move(isCurrent), addingAccount);
    co_return co_await std::move(call);
}

std::optional<Json> AppStateSignInSession::pendingLoginChallenge() const
{
    return m_state.session().loginChallenge();
}

std::optional<QString> AppStateSignInSession::sessionToken() const
{
    return m_state.sessionToken();
}

QCoro::Task<SignInSession::ResendAnswer> AppStateSignInSession::resendCode(QString email)
{
    const QString fallback = l10n::tr(QStringLiteral("Не удалось отправить код. Попробуйте позже."));
    Json body{{"email", email.toStdString()}};
    auto call = m_state.api().postJson(QStringLiteral("/auth/resend-code"), std::move(body));
    const HttpResult result = co_await std::move(call);
    // A refusal may come as an answer or as an error that carries it.
    const HttpResponse *answer = result.isResponse() ? &result.response()
                                 : result.error().response ? &*result.error().response
                                                           : nullptr;
    if (!answer)
        co_return ResendAnswer{false, describeRequestError(result.error(), fallback)};
    const HttpResponse &response = *answer;
    if (response.status == 200)
        co_return ResendAnswer{true, {}};
    const Json *error = field(response.body, "error");
    // The server's text is shown as plain text by the screen.
    if (error && error->is_string())
        co_return ResendAnswer{false, QString::fromStdString(error->get<std::string>())};
    co_return ResendAnswer{false, fallback};
}

QString AppStateSignInSession::describeError(std::exception_ptr error, const QString &fallback) const
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError &failure) {
        return describeRequestError(failure.error(), fallback);
    } catch (...) {
    }
    return describeRequestError(nullptr, fallback);
}

Preferences *AppStateSignInSession::preferences() const
{
    return m_state.preferences();
}

Clock &AppStateSignInSession::clock() const
{
    return m_state.clock();
}

} // namespace velmina
