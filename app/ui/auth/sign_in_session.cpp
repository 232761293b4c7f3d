/*
 * Connects the sign-in screens to the application state, so that they depend on the SignInSession
 * interface alone. SignInSession supplies harmless defaults for phone and outside sign-in, and
 * AppStateSignInSession replaces them by passing calls on to m_state and the parts it holds. Most
 * methods only forward; resendCode(), postAuthRequest(), createSupportTicket() and
 * openSupportChat() also reshape the answer. Forwarding takes two forms: coroutines that await the
 * inner task, and plain functions that return it directly.
 */
#include "ui/auth/sign_in_session.h"

#include "api/phone_identity_api.h"
#include "api/velmina_api.h"
#include "config/endpoint_manager.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/session/session_state.h"
#include "state/settings/external_sign_in.h"
#include "storage/external_auth_pending_store.h"
#include "utils/storage_errors.h"
#include "storage/secure_storage.h"

#include <stdexcept>

namespace velmina {

// The parameters are taken by value because they then live in the coroutine's own frame;
// references could dangle once the caller's expression has ended.
QCoro::Task<SignInOutcome> AppStateSignInSession::login(QString email, QString password, bool addingAccount,
                                                                 IsCurrent isCurrent)
{
    auto call = m_state.session().login(std::move(email), std::move(password), addingAccount, std::move(isCurrent));
    co_return co_await std::move(call);
}

// As in the other sign-in calls, isCurrent is only handed on. This layer never calls it, so
// deciding whether an attempt is still current is left to the session state.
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

QCoro::Task<SignInOutcome> AppStateSignInSession::loginWithTwoFactor(QString userId, QString code,
                                                                      bool addingAccount, IsCurrent isCurrent)
{
    auto call = m_state.session().loginWithTwoFactor(std::move(userId), std::move(code), addingAccount,
                                                     std::move(isCurrent));
    co_return co_await std::move(call);
}

// Here isCurrent comes before addingAccount, the reverse of the sign-in methods above, and the
// inner call keeps this order.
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

// Reports refusals and request errors as a ResendAnswer value, unlike postAuthRequest(), which
// throws them. A 429 with {"error": "Wait"} gives {false, "Wait"}; without a string there the
// fallback text is used.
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
    // Null means that no HTTP answer exists, so only the request error can be described. Otherwise
    // answer points into result, which therefore has to stay alive until the end of the function.
    if (!answer)
        co_return ResendAnswer{false, describeRequestError(result.error(), fallback)};
    const HttpResponse &response = *answer;
    // Only 200 counts as sent; any other status, 2xx ones included, goes on to the error text.
    if (response.status == 200)
        co_return ResendAnswer{true, {}};
    const Json *error = field(response.body, "error");
    // The server's text is shown as plain text by the screen.
    if (error && error->is_string())
        co_return ResendAnswer{false, QString::fromStdString(error->get<std::string>())};
    co_return ResendAnswer{false, fallback};
}

// Rethrows the stored exception because that is the standard way to get its type back. The pointer
// must not be null, as std::rethrow_exception requires.
QString AppStateSignInSession::describeError(std::exception_ptr error, const QString &fallback) const
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError &failure) {
        return describeRequestError(failure.error(), fallback);
    } catch (...) {
    }
    // Reached for any exception other than HttpClientError: there is no request error to describe,
    // so null is passed along with the fallback.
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

// ---- phone and outside sign-in: the defaults

std::unique_ptr<PhoneIdentityApi> SignInSession::makePhoneIdentity() { return nullptr; }

// Answers with an empty provider list instead of failing, so a caller reads the same shape whether
// or not outside sign-in is supported.
QCoro::Task<Json> SignInSession::externalSignInCapabilities() { co_return Json{{"providers", Json::array()}}; }

QCoro::Task<QUrl> SignInSession::startExternalSignIn(ExternalStart)
{
    throw StateError(l10n::tr(QStringLiteral("Внешний вход временно недоступен")));
    // Never reached, but it makes the function a coroutine. Without it the throw would leave the
    // call itself; with it the exception is stored in the task and surfaces at co_await, as it
    // would from a real request.
    co_return QUrl();
}

// By default there is never an unfinished sign-in to resume.
QCoro::Task<std::optional<Json>> SignInSession::externalAuthPendingRecord(QString) { co_return std::nullopt; }

QCoro::Task<Json> SignInSession::finishExternalSignIn(QString, std::optional<QUrl>, Json)
{
    throw StateError(l10n::tr(QStringLiteral("Начните вход на этом устройстве заново")));
    // Unreachable as well, and kept for the same reason: the error has to arrive through the task.
    co_return Json();
}

// Nothing is stored by default, so clearing succeeds at once and callers need no special case.
QCoro::Task<> SignInSession::clearExternalAuthIntent(QString, std::optional<QString>, std::optional<QString>)
{
    co_return;
}

// ---- phone and outside sign-in over the state

std::unique_ptr<PhoneIdentityApi> AppStateSignInSession::makePhoneIdentity() { return m_state.makePhoneIdentityApi(); }

// Read from the API client, whereas accountGeneration() below comes from the state: two separate
// values from two sources.
quint64 AppStateSignInSession::restSession() const { return m_state.api().authSession(); }

QString AppStateSignInSession::currentUserId() const { return m_state.currentUserId(); }

qint64 AppStateSignInSession::accountGeneration() const { return m_state.sessionGeneration(); }

// The origin is read at each call, so links resolve against the endpoint in use at that moment.
std::optional<QUrl> AppStateSignInSession::resolveLink(const QString &text) const
{
    return resolveLinkUri(m_state.api().endpoints().currentApiOrigin(), text);
}

QCoro::Task<Json> AppStateSignInSession::externalSignInCapabilities()
{
    auto call = m_state.externalSignIn().externalSignInCapabilities();
    co_return co_await std::move(call);
}

// Unpacks the struct into positional arguments, so the order must follow the callee's parameters.
// start belongs to this coroutine's frame, which makes moving its fields out fine.
QCoro::Task<QUrl> AppStateSignInSession::startExternalSignIn(ExternalStart start)
{
    auto call = m_state.externalSignIn().startExternalSignIn(
        std::move(start.provider), start.addingAccount, std::move(start.isCurrent),
        std::move(start.confirmationChallenge), std::move(start.localFlowId), std::move(start.managementToken),
        std::move(start.source));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Json>> AppStateSignInSession::externalAuthPendingRecord(QString provider)
{
    auto call = m_state.externalSignIn().externalAuthPendingRecord(std::move(provider));
    co_return co_await std::move(call);
}

QCoro::Task<Json> AppStateSignInSession::finishExternalSignIn(QString provider, std::optional<QUrl> callback,
                                                             Json extraFields)
{
    auto call = m_state.externalSignIn().finishExternalSignIn(std::move(provider), std::move(callback),
                                                              std::move(extraFields));
    co_return co_await std::move(call);
}

// The provider match is exact and case-sensitive; any other name completes quietly without
// touching the store.
QCoro::Task<> AppStateSignInSession::clearExternalAuthIntent(QString provider, std::optional<QString> intentId,
                                                            std::optional<QString> localFlowId)
{
    // Only the two providers keep records.
    if (provider != u"yandex" && provider != u"vk")
        co_return;
    // provider is moved from here, so the comparison above has to come first.
    auto call = m_state.externalAuthPending().clearIntent(std::move(provider), std::move(intentId),
                                                         std::move(localFlowId));
    co_await std::move(call);
}

// Returns the inner task as it is, with no coroutine frame of its own. That works because nothing
// local is needed after the call; the QR, ticket and secret methods below that take arguments move
// them straight into the callee.
QCoro::Task<Json> AppStateSignInSession::generateQrLogin()
{
    return m_state.session().generateQrLogin();
}

QCoro::Task<Json> AppStateSignInSession::checkQrLoginStatus(QString tokenId)
{
    return m_state.session().checkQrLoginStatus(std::move(tokenId));
}

QCoro::Task<Json> AppStateSignInSession::claimQrLogin(QString tokenId, QString challenge, QString signature)
{
    return m_state.session().claimQrLogin(std::move(tokenId), std::move(challenge), std::move(signature));
}

QCoro::Task<PasswordResetOutcome> AppStateSignInSession::resetPassword(QString code, QString newPassword)
{
    return m_state.session().resetPassword(std::move(code), std::move(newPassword));
}

// Returns only a JSON object from a 2xx answer; everything else leaves as an exception through the
// task.
QCoro::Task<Json> AppStateSignInSession::postAuthRequest(QString path, Json body, std::optional<QString> email)
{
    auto call = m_state.api().postAuthRequest(std::move(path), std::move(body), std::move(email));
    const HttpResult result = co_await std::move(call);
    // The client's error goes up whole: its status tells a final refusal
    // from one worth asking again.
    if (!result.isResponse())
        throw HttpClientError(result.error());
    // A refusal that came as a normal response is turned into the same exception type as a client
    // error, with the response attached. A 409 thus reaches the caller as BadResponse with its
    // status and body still readable.
    if (result.response().status < 200 || result.response().status > 299)
        throw HttpClientError(HttpError{HttpErrorKind::BadResponse, QStringLiteral("the request was refused"),
                                        result.response()});
    // Lets callers look up keys without checking the type first. A 200 whose body is a list ends
    // here, as a runtime_error and not an HttpClientError, since the request itself was not
    // refused.
    if (!result.response().body.is_object())
        throw std::runtime_error("the answer is not an object");
    co_return result.response().body;
}

// A coroutine, unlike its two neighbours below, because the ResultMap has to be unwrapped into
// plain JSON after the wait.
QCoro::Task<Json> AppStateSignInSession::createSupportTicket(SupportTicketRequest request)
{
    auto call = m_state.session().createSupportTicket(std::move(request.accountHint), std::move(request.clientId),
                                                      std::move(request.contactEmail), std::move(request.message),
                                                      request.startedAt, std::move(request.topic));
    const ResultMap answer = co_await std::move(call);
    co_return answer.json();
}

QCoro::Task<Json> AppStateSignInSession::getSupportTicket(QString ticketId, QString accessToken)
{
    return m_state.session().getSupportTicket(std::move(ticketId), std::move(accessToken));
}

QCoro::Task<Json> AppStateSignInSession::postSupportTicketMessage(QString ticketId, QString accessToken, QString text)
{
    return m_state.session().postSupportTicketMessage(std::move(ticketId), std::move(accessToken), std::move(text));
}

QCoro::Task<std::optional<QString>> AppStateSignInSession::readSecret(QString key)
{
    return m_state.secureStorage().readValue(std::move(key));
}

QCoro::Task<> AppStateSignInSession::writeSecret(QString key, QString value)
{
    return m_state.secureStorage().writeValue(std::move(key), std::move(value));
}

QCoro::Task<> AppStateSignInSession::deleteSecret(QString key)
{
    return m_state.secureStorage().deleteValue(std::move(key));
}

// Judged by the presence of a current user, not by the session token.
bool AppStateSignInSession::signedIn() const
{
    return m_state.currentUser() != nullptr;
}

// Qt ends the connection when context is destroyed, so a callback may capture the context object
// itself; the returned handle allows an earlier disconnect. The callback gets no details of the
// change and has to read again whatever it shows.
QMetaObject::Connection AppStateSignInSession::watch(QObject *context, std::function<void()> changed)
{
    return QObject::connect(&m_state, &AppState::changed, context, std::move(changed));
}

std::optional<Json> AppStateSignInSession::accountRestriction() const
{
    return m_state.session().accountRestriction();
}

Duration AppStateSignInSession::restrictionRemaining() const
{
    return m_state.session().restrictionRemaining();
}

QCoro::Task<> AppStateSignInSession::logout()
{
    return m_state.session().logout();
}

// Repacks the result so that screens need not know the chat actions' own type. Both fields are
// passed on unjudged; the restriction screen treats a missing or empty id as a failure.
QCoro::Task<SignInSession::SupportChat> AppStateSignInSession::openSupportChat()
{
    auto call = m_state.chatActions().openSupportChat();
    const OpenChatResult result = co_await std::move(call);
    co_return SupportChat{result.chatId, result.error};
}

} // namespace velmina
