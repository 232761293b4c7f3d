// The sign-in roads: password, registration, two-factor code, e-mail code,
// password reset and the QR code. Each asks the server, decides what the
// screen does next (a `SignInOutcome`) and hands a signed-in answer to the
// activation. A refusal is an error outcome whose text the screen shows,
// never an exception; an answer that arrives after the screen went away,
// after a later attempt began or after an account change applies nothing
// and ends the road with `StaleAnswer`, which the screen ends quietly on.

#include "state/session/session_state.h"

#include "l10n/tr.h"
#include "api/velmina_api.h"
#include "state/wait_guard.h"
#include "utils/storage_errors.h"

namespace velmina {

namespace {

const QString kQrCookieName = QStringLiteral("velmina_qr_claim=");

QString signInRetryText()
{
    return l10n::tr("Не удалось выполнить действие. Повторите попытку.");
}

// "accessToken", else "token", as text; absent when neither is there.
std::optional<QString> tokenOf(const Json &body)
{
    const Json *token = field(body, {"accessToken", "token"});
    return token ? std::optional(textForm(*token)) : std::nullopt;
}

std::optional<QString> refreshOf(const Json &body)
{
    const Json *token = field(body, "refreshToken");
    return token ? std::optional(textForm(*token)) : std::nullopt;
}

// The body of a 200 answer as a map; anything else gives none.
std::optional<Json> okBody(const HttpResult &result)
{
    if (!result.isResponse() || result.response().status != 200)
        return std::nullopt;
    const Json &body = result.response().body;
    return body.is_object() ? body : Json::object();
}

// The body of an answer that is not a 200 (arriving as a response or as a
// refused status): its "error" as text when it has one.
std::optional<QString> refusalText(const HttpResult &result)
{
    const Json *body = result.isResponse() ? &result.response().body : result.error().body();
    if (!body || !body->is_object())
        return std::nullopt;
    return readOptionalText(*body, {"error"});
}

// A request error without an answer from the server (time-out, no network).
bool isTransportFailure(const HttpResult &result)
{
    return !result.isResponse() && !result.error().response;
}

// The claim cookie from the answer's "set-cookie" values (several values
// of one header may arrive joined by line breaks); the last one wins.
std::optional<QString> qrClaimCookie(const HttpHeaders &headers)
{
    std::optional<QString> cookie;
    for (const auto &[name, value] : headers) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &line : value.split('\n')) {
            const QString text = QString::fromLatin1(line).trimmed();
            if (text.startsWith(kQrCookieName))
                cookie = text.section(QLatin1Char(';'), 0, 0).trimmed();
        }
    }
    return cookie;
}

// A sign-in answer applies only to the attempt it answers, in the session
// it began in, while its screen still wants it; a screen that gave no
// check wants none.
WaitGuard signInGuard(const AppState &state, const SessionState::IsCurrent &isCurrent)
{
    WaitGuard guard(state);
    guard.withSignInAttempt().whileWanted([isCurrent] { return isCurrent && isCurrent(); });
    return guard;
}

// The text of a failed activation or request for the roads that answer
// every failure with a text: an activation's own text, else the fallback.
QString failureText(std::exception_ptr failure, const QString &fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &error) {
        return error.message();
    } catch (const HttpClientError &error) {
        return describeRequestError(error.error(), fallback);
    } catch (...) {
    }
    return describeRequestError(nullptr, fallback);
}

} // namespace

std::optional<QString> SessionState::limitText(const QString &userId, bool addingAccount) const
{
    if (!addingAccount || canSaveAccount(userId))
        return std::nullopt;
    return l10n::trFormat("Можно добавить не более {0} аккаунтов", {kMaxSavedAccounts});
}

QCoro::Task<SignInOutcome> SessionState::login(QString email, QString password, bool addingAccount, IsCurrent isCurrent)
{
    ++state().m_signInAttempt;
    const WaitGuard session = signInGuard(state(), isCurrent);
    const QString address = email.trimmed();
    QCoro::Task<ResultMap> call = api().login(address, password);
    const ResultMap answer = co_await session.waitFor(std::move(call));
    const Json &body = answer.json();
    if (readFlag(body, {"requireLoginChallenge"})) {
        m_loginChallenge = body;
        co_return SignInOutcome::securityCheck(readText(body, {"challengeId"}));
    }
    if (readFlag(body, {"require2FA"})) {
        const QString userId = readText(body, {"userId"});
        if (const auto limit = limitText(userId, addingAccount))
            co_return SignInOutcome::error(*limit);
        co_return SignInOutcome::twoFactor(userId);
    }
    if (readFlag(body, {"requireVerification"}))
        co_return SignInOutcome::verifyEmail(readOptionalText(body, {"email"}).value_or(address));
    const std::optional<QString> token = tokenOf(body);
    if (!answer.success() || !token)
        co_return SignInOutcome::error(readOptionalText(body, {"error"}).value_or(QStringLiteral("Login failed")));
    const Json *userJson = field(body, "user");
    UserPtr user = userJson ? User::fromAny(*userJson) : nullptr;
    if (!user)
        co_return SignInOutcome::error(QStringLiteral("Invalid user data"));
    if (const auto limit = limitText(user->id, addingAccount))
        co_return SignInOutcome::error(*limit);
    // A failed activation reaches the screen as a failure of this call. The
    // account it makes current is this sign-in's own (the session noted
    // before it ends there by design); one overtaken ends stale by itself.
    QCoro::Task<> activation = activateAndStart(std::move(user), *token, refreshOf(body));
    co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
    co_return SignInOutcome::signedIn();
}

QCoro::Task<SignInOutcome> SessionState::registerAccount(
    QString username, QString email, QString password, bool addingAccount, IsCurrent isCurrent)
{
    ++state().m_signInAttempt;
    const WaitGuard session = signInGuard(state(), isCurrent);
    if (addingAccount && !canAddAccount())
        co_return SignInOutcome::error(l10n::trFormat("Можно добавить не более {0} аккаунтов", {kMaxSavedAccounts}));
    const QString address = email.trimmed();
    QCoro::Task<ResultMap> call = api().registerAccount(address, password, username.trimmed());
    const ResultMap answer = co_await session.waitFor(std::move(call));
    const Json &body = answer.json();
    if (readFlag(body, {"requireVerification"}))
        co_return SignInOutcome::verifyEmail(readOptionalText(body, {"email"}).value_or(address));
    const std::optional<QString> token = tokenOf(body);
    if (answer.success() && token) {
        const Json *userJson = field(body, "user");
        if (UserPtr user = userJson ? User::fromAny(*userJson) : nullptr) {
            // As in login: the new session is this sign-in's own.
            QCoro::Task<> activation = activateAndStart(std::move(user), *token, refreshOf(body));
            co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
        }
        co_return SignInOutcome::signedIn();
    }
    co_return SignInOutcome::error(readOptionalText(body, {"error"}).value_or(QStringLiteral("Registration failed")));
}

QCoro::Task<SignInOutcome> SessionState::loginWithTwoFactor(
    QString userId, QString code, bool addingAccount, IsCurrent isCurrent)
{
    ++state().m_signInAttempt;
    const WaitGuard session = signInGuard(state(), isCurrent);
    std::exception_ptr failure;
    try {
        QCoro::Task<ResultMap> call = api().loginTwoFactor(userId, code);
        const ResultMap answer = co_await session.waitFor(std::move(call));
        const Json &body = answer.json();
        const std::optional<QString> token = tokenOf(body);
        const Json *userJson = field(body, "user");
        if (answer.success() && token && userJson) {
            UserPtr user = User::fromAny(*userJson);
            if (!user)
                co_return SignInOutcome::error(l10n::tr("Неверный формат пользователя от сервера"));
            if (const auto limit = limitText(user->id, addingAccount))
                co_return SignInOutcome::error(*limit);
            // As in login: the new session is this sign-in's own.
            QCoro::Task<> activation = activateAndStart(std::move(user), *token, refreshOf(body));
            co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
            co_return SignInOutcome::signedIn();
        }
        co_return SignInOutcome::error(readOptionalText(body, {"error"}).value_or(l10n::tr("Неверный код")));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return SignInOutcome::error(failureText(failure, signInRetryText()));
}

QCoro::Task<SignInOutcome> SessionState::verifyEmailCode(
    QString email, QString code, bool addingAccount, IsCurrent isCurrent)
{
    ++state().m_signInAttempt;
    const WaitGuard session = signInGuard(state(), isCurrent);
    state().notifyListeners();
    SignInOutcome outcome;
    std::exception_ptr failure;
    try {
        Json request{{"email", toStd(email)}, {"code", toStd(code)}, {"authFlowVersion", 2}};
        QCoro::Task<HttpResult> call = api().postJson(QStringLiteral("/auth/verify-code"), std::move(request));
        const HttpResult result = co_await session.waitFor(std::move(call));
        if (const std::optional<Json> body = okBody(result)) {
            const std::optional<QString> token = [&]() -> std::optional<QString> {
                const Json *value = field(*body, {"accessToken", "token", "authToken"});
                return value ? std::optional(textForm(*value)) : std::nullopt;
            }();
            const Json *data = readObject(*body, {"data"});
            const Json *userJson = field(*body, "user");
            if (!userJson && data)
                userJson = field(*data, "user");
            if (!userJson)
                userJson = &*body;
            if (readFlag(*body, {"requireLoginChallenge"})) {
                m_loginChallenge = *body;
                outcome = SignInOutcome::securityCheck(readText(*body, {"challengeId"}));
            } else if (token && userJson->is_object()) {
                UserPtr user = User::fromJson(*userJson);
                if (!user) {
                    outcome = SignInOutcome::error(l10n::tr("Неверный формат пользователя от сервера"));
                } else if (const auto limit = limitText(user->id, addingAccount)) {
                    outcome = SignInOutcome::error(*limit);
                } else {
                    // As in login: the new session is this sign-in's own,
                    // and its data loads under a guard of its own.
                    QCoro::Task<> activation = activateAndStart(std::move(user), *token, refreshOf(*body));
                    co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
                    const WaitGuard signedIn = guard();
                    QCoro::Task<> accountData = loadAccountData();
                    co_await signedIn.waitFor(std::move(accountData));
                }
            }
            // Without a token the address is confirmed and nobody is signed in.
        } else if (isTransportFailure(result)) {
            outcome = SignInOutcome::error(describeRequestError(result.error(), signInRetryText()));
        } else {
            outcome = SignInOutcome::error(refusalText(result).value_or(l10n::tr("Ошибка верификации")));
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        outcome = SignInOutcome::error(failureText(failure, signInRetryText()));
    state().notifyListeners();
    co_return outcome;
}

QCoro::Task<PasswordResetOutcome> SessionState::resetPassword(QString resetToken, QString newPassword)
{
    const WaitGuard sent(state());
    const std::optional<QString> sentToken = state().sessionToken();
    Json request{{"token", toStd(resetToken)}, {"newPassword", toStd(newPassword)}, {"authFlowVersion", 2}};
    // The answer is the reset page's: the reset voids the sessions, so a
    // request of this one may hear so first and sign the device out while
    // the reset's own answer is still on its way.
    QCoro::Task<HttpResult> call = api().postOutsideSession(QStringLiteral("/auth/reset-password"), std::move(request));
    // It is read whatever the session did meanwhile, for the account it was
    // sent in (below); only a state that has gone leaves it unread.
    const HttpResult result = co_await sent.waitRegardless(WaitGoesOn::OwnAccount, std::move(call));
    if (const std::optional<Json> body = okBody(result)) {
        // The old sessions are void now: this device signs out first, also
        // when the server asks for a login challenge next. Only the session
        // the reset was sent in goes; when it already ended, its sign-out
        // (if still running) is waited for, and a session begun since stays.
        if (sent.holds() || m_forceSignOutFuture) {
            QCoro::Task<> signOut = forceSignOut();
            co_await sent.waitRegardless(WaitGoesOn::OwnCleanup, std::move(signOut));
        } else if (sentToken) {
            // The person switched to another account meanwhile: that one
            // stays, but the account the reset was sent in keeps no entry
            // whose tokens the reset voided.
            QCoro::Task<> forget = forgetSavedSession(sent.userId(), *sentToken);
            co_await sent.waitRegardless(WaitGoesOn::OwnAccount, std::move(forget));
        }
        if (readFlag(*body, {"requireLoginChallenge"})) {
            m_loginChallenge = *body;
            co_return PasswordResetOutcome::securityCheck(readText(*body, {"challengeId"}));
        }
        co_return PasswordResetOutcome::done();
    }
    if (result.isResponse())
        co_return PasswordResetOutcome::error(refusalText(result).value_or(l10n::tr("Ошибка сброса пароля")));
    if (result.error().response) {
        const Json *body = result.error().body();
        const std::optional<QString> text
            = body && body->is_object() ? readOptionalText(*body, {"error", "message"}) : std::nullopt;
        if (text && !text->trimmed().isEmpty())
            co_return PasswordResetOutcome::error(*text);
        co_return PasswordResetOutcome::error(l10n::tr("Не удалось сбросить пароль"));
    }
    co_return PasswordResetOutcome::error(describeRequestError(result.error(), signInRetryText()));
}

QCoro::Task<Json> SessionState::generateQrLogin()
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> call = api().postJson(QStringLiteral("/auth/qr/generate"), Json::object());
    const HttpResult result = co_await noted.waitFor(std::move(call));
    if (result.isResponse() && result.response().status == 200 && result.response().body.is_object()) {
        const Json &body = result.response().body;
        m_qrClaimCookie = qrClaimCookie(result.response().headers);
        const auto text = [&](const char *key) {
            const Json *value = field(body, key);
            return value ? Json(toStd(textForm(*value))) : Json(nullptr);
        };
        Json answer{{"error", nullptr}, {"tokenId", text("tokenId")}, {"challenge", text("challenge")},
            {"signature", text("signature")}};
        answer["expiresIn"] = body.contains("expiresIn") ? body["expiresIn"] : Json(nullptr);
        co_return answer;
    }
    if (isTransportFailure(result))
        co_return Json{{"error", toStd(describeRequestError(result.error()))}};
    co_return Json{{"error", toStd(refusalText(result).value_or(l10n::tr("Не удалось создать QR")))}};
}

QCoro::Task<Json> SessionState::checkQrLoginStatus(QString tokenId)
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> call = api().get(QStringLiteral("/auth/qr/status/") + pathSegment(tokenId));
    const HttpResult result = co_await noted.waitFor(std::move(call));
    if (result.isResponse() && result.response().status == 200 && result.response().body.is_object()) {
        const Json &body = result.response().body;
        Json answer{{"error", nullptr},
            {"status", toStd(readOptionalText(body, {"status"}).value_or(QStringLiteral("pending")))}};
        answer["ttl"] = body.contains("ttl") ? body["ttl"] : Json(nullptr);
        co_return answer;
    }
    const QString error = isTransportFailure(result)
        ? describeRequestError(result.error())
        : refusalText(result).value_or(l10n::tr("Ошибка проверки статуса"));
    co_return Json{{"error", toStd(error)}, {"status", "pending"}};
}

QCoro::Task<Json> SessionState::claimQrLogin(QString tokenId, QString challenge, QString signature)
{
    const WaitGuard sent(state());
    Json request{{"tokenId", toStd(tokenId)}};
    if (!challenge.isEmpty())
        request["challenge"] = toStd(challenge);
    if (!signature.isEmpty())
        request["signature"] = toStd(signature);
    HttpHeaders headers;
    if (m_qrClaimCookie)
        headers.append({QByteArrayLiteral("cookie"), m_qrClaimCookie->toUtf8()});
    std::exception_ptr failure;
    try {
        QCoro::Task<HttpResult> call = api().postJson(QStringLiteral("/auth/qr/claim"), std::move(request), headers);
        const HttpResult result = co_await sent.waitFor(std::move(call));
        if (result.isResponse() && result.response().status == 200 && result.response().body.is_object()) {
            const Json &body = result.response().body;
            const QString token = tokenOf(body).value_or(QString());
            const Json *userJson = field(body, "user");
            UserPtr user = userJson && userJson->is_object() ? User::fromJson(*userJson) : nullptr;
            if (!token.isEmpty() && user) {
                // As in login: the new session is this sign-in's own.
                QCoro::Task<> activation = activateAndStart(std::move(user), token, refreshOf(body));
                co_await sent.waitRegardless(WaitGoesOn::OwnAccount, std::move(activation));
                co_return Json{{"error", nullptr}};
            }
            co_return Json{
                {"error", toStd(readOptionalText(body, {"error"}).value_or(l10n::tr("Неверный ответ сервера")))}};
        }
        if (isTransportFailure(result))
            co_return Json{{"error", toStd(describeRequestError(result.error()))}};
        co_return Json{{"error", toStd(refusalText(result).value_or(l10n::tr("Не удалось завершить вход")))}};
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Json{{"error", toStd(failureText(failure, QString()))}};
}

QCoro::Task<ResultMap> SessionState::createSupportTicket(QString accountHint, QString clientId, QString contactEmail,
                                                        QString message, qint64 startedAtMs, QString topic)
{
    return api().createSupportTicket({.accountHint = std::move(accountHint),
                                      .clientId = std::move(clientId),
                                      .contactEmail = std::move(contactEmail),
                                      .message = std::move(message),
                                      .startedAt = startedAtMs,
                                      .subject = std::move(topic)});
}

QCoro::Task<Json> SessionState::getSupportTicket(QString ticketId, QString accessToken)
{
    return api().getSupportTicket(std::move(ticketId), std::move(accessToken));
}

QCoro::Task<Json> SessionState::postSupportTicketMessage(QString ticketId, QString accessToken, QString text)
{
    return api().postSupportTicketMessage(std::move(ticketId), std::move(accessToken), std::move(text));
}

} // namespace velmina
