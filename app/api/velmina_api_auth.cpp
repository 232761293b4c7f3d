// Sign-in, registration, sign-out and the calls on the account itself.

#include "api/velmina_api.h"

#include "l10n/tr.h"

#include <QtCore/QPointer>
#include <algorithm>

namespace velmina {

namespace {

// The body's "error" as text, when the body is a map holding one.
std::optional<QString> bodyError(const Json *body)
{
    // An error's body is null when no answer arrived, for example after a time-out, so callers may
    // pass error.body() without checking it first.
    if (!body || !body->is_object())
        return std::nullopt;
    return readOptionalText(*body, {"error"});
}

// Gives a copy. An array, plain text or null becomes {}, so the field lookups that follow find
// nothing and the caller ends in its failure branch.
Json objectOrEmpty(const Json &body)
{
    return body.is_object() ? body : Json::object();
}

// An HttpError is never a match, even when it carries that very status; only a result that came
// back as a response is compared.
bool isStatus(const HttpResult &result, int status)
{
    return result.isResponse() && result.response().status == status;
}

// Failure of a call whose error text is the response's "error", else `text`;
// an HTTP client error is described with `text` as the fallback.
ResultMap failureOf(const HttpResult &result, const QString &text)
{
    // The response side is still needed: the chain hands back 401, and the 503 made up for a
    // refresh without network, as responses, and callers also come here after a 2xx they could not
    // use.
    if (!result.isResponse())
        return ResultMap::failure(describeRequestError(result.error(), text));
    return ResultMap::failure(bodyError(&result.response().body).value_or(text));
}

// For the calls that answer a plain value: success for any response, the
// description of the error otherwise.
// The failure of a call whose errors its caller tells apart: the text, and
// the HTTP status ("status") and the body's "code" when the server answered.
ResultMap passedOnFailure(const HttpError &error)
{
    // The keys "status" and "code" are added only when known, so a failure without "status" tells
    // the caller that no server answer was behind it.
    ResultMap failure = ResultMap::failure(describeRequestError(error));
    if (const std::optional<int> status = error.status())
        failure.json()["status"] = *status;
    if (const Json *body = error.body(); body && body->is_object()) {
        if (const auto code = readOptionalText(*body, {"code"}))
            failure.json()["code"] = toStd(*code);
    }
    return failure;
}

// The answer's body is dropped on success. On an error the caller gets the text together with the
// status and code of passedOnFailure.
ResultMap doneOrFailure(const HttpResult &result)
{
    return result.isResponse() ? ResultMap::ok() : passedOnFailure(result.error());
}

// Takes the null a lookup gives for an absent key. A number, or text made of spaces alone, does
// not count; the type is checked first because get<std::string>() needs a string.
bool nonEmptyText(const Json *value)
{
    return value && value->is_string() && !toQString(value->get<std::string>()).trimmed().isEmpty();
}

} // namespace

// The answer is read in a fixed order: refusal, login challenge, second factor, e-mail
// verification, then the token. The middle three come before the token check because such answers
// may hold no token and would otherwise be reported as malformed. The tokens are not stored here:
// the caller takes them from the map and hands them to setTokens.
QCoro::Task<ResultMap> VelminaApi::login(QString email, QString password)
{
    Json request{{"email", toStd(email)}, {"password", toStd(password)}, {"authFlowVersion", 2}};
    // The address goes in twice, in the body and as an argument of its own. It is copied, not
    // moved, because the verification branch below still needs it.
    const HttpResult result = co_await postAuthRequest(QStringLiteral("/auth/login"), std::move(request), email);
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        // The server's own words win. A 403 with {"error": "X"} gives "X"; a time-out has no body
        // and gets the general description.
        co_return ResultMap::failure(bodyError(error.body()).value_or(describeRequestError(error)));
    }
    const HttpResponse &response = result.response();
    const Json body = objectOrEmpty(response.body);
    // Being a response does not mean success here: a 401 passes the isResponse() check and is
    // caught by this line.
    if (response.status >= 400)
        co_return ResultMap::failure(bodyError(&body).value_or(l10n::tr(QStringLiteral("Ошибка входа"))));
    // The server's map goes out as it is, with no "success" added, so the caller has to look for
    // "requireLoginChallenge" itself.
    if (readFlag(body, {"requireLoginChallenge"}))
        co_return ResultMap(body);
    // Not a finished sign-in, hence "success" false. Just the user id is kept, as loginTwoFactor
    // needs it along with the code.
    if (readFlag(body, {"require2FA"}))
        co_return ResultMap(Json{{"success", false}, {"require2FA", true}, {"userId", toStd(readText(body, {"userId"}))}});
    if (readFlag(body, {"requireVerification"})) {
        // When the server names no address, the one typed by the user is given back, so the caller
        // has an address to show in either case.
        co_return ResultMap(Json{{"success", false},
                                 {"requireVerification", true},
                                 {"email", toStd(readOptionalText(body, {"email"}).value_or(email))}});
    }
    if (!field(body, "token"))
        co_return ResultMap::failure(l10n::tr(QStringLiteral("Неверный ответ сервера")));
    co_return ResultMap::merged(body);
}

// The second step after login answered "require2FA"; userId is the one from that map. As in login,
// the tokens are only returned, not stored.
QCoro::Task<ResultMap> VelminaApi::loginTwoFactor(QString userId, QString code)
{
    Json request{{"userId", toStd(userId)}, {"code", toStd(code)}};
    const HttpResult result = co_await postJson(QStringLiteral("/auth/login-2fa"), std::move(request));
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        co_return ResultMap::failure(bodyError(error.body()).value_or(describeRequestError(error)));
    }
    const HttpResponse &response = result.response();
    if (response.status >= 400)
        co_return ResultMap::failure(bodyError(&response.body).value_or(l10n::tr(QStringLiteral("Неверный код"))));
    if (!field(response.body, "token"))
        co_return ResultMap::failure(l10n::tr(QStringLiteral("Неверный ответ сервера")));
    co_return ResultMap::merged(response.body);
}

// A 2xx alone does not prove that an account exists. Success needs one of three signs: the
// "requireVerification" flag, a token together with a user id, or a success flag together with an
// e-mail address. Anything else ends in the failure at the bottom.
QCoro::Task<ResultMap> VelminaApi::registerAccount(QString email, QString password, std::optional<QString> username)
{
    // An absent username is sent as an explicit null; the key itself is in the request either way.
    const Json request{{"email", toStd(email)},
                       {"password", toStd(password)},
                       {"username", username ? Json(toStd(*username)) : Json(nullptr)}};
    const HttpResult result = co_await postJson(QStringLiteral("/auth/register"), request);
    // Keeps the server's "code" in its own JSON type beside the text, so the caller can tell
    // refusals apart without reading the message.
    const auto refused = [](const Json &body, QString text) {
        ResultMap map = ResultMap::failure(text);
        if (const Json *code = field(body, "code"))
            map.json()["code"] = *code;
        return map;
    };
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        const Json body = error.body() ? objectOrEmpty(*error.body()) : Json::object();
        // A missing, non-map or empty body says nothing about the refusal, so the HTTP error is
        // described instead; with at least one key the registration texts apply.
        co_return refused(body, body.empty() ? describeRequestError(error) : registrationErrorMessage(body));
    }
    const HttpResponse &response = result.response();
    const Json body = objectOrEmpty(response.body);
    const Json *success = field(body, "success");
    // Only a literal false refuses. A missing "success", or one of another type, goes on to the
    // checks below.
    const bool refusedByBody = success && success->is_boolean() && !success->get<bool>();
    if (response.status >= 400 || refusedByBody)
        co_return refused(body, registrationErrorMessage(body));

    if (readFlag(body, {"requireVerification"})) {
        co_return ResultMap(Json{{"success", true},
                                 {"requireVerification", true},
                                 {"email", toStd(readOptionalText(body, {"email"}).value_or(email))}});
    }
    const Json *token = field(body, {"accessToken", "token"});
    const Json *user = field(body, "user");
    // "user" may be a map holding the id or the bare id itself. When it is absent the pointer
    // stays null, which nonEmptyText takes as no id.
    const Json *userId = user && user->is_object() ? field(*user, {"_id", "id"}) : user;
    if (nonEmptyText(token) && nonEmptyText(userId)) {
        Json copy = body;
        // Set on the copy, since this branch is also reached when the body has no "success" of its
        // own.
        copy["success"] = true;
        co_return ResultMap(std::move(copy));
    }
    const Json *address = field(body, "email");
    // Success with an address but without a usable token and id is read as an account that still
    // waits for its e-mail to be confirmed. The "@" test keeps an empty or unrelated text from
    // passing as an address.
    if (readFlag(body, {"success"}) && address && address->is_string()
        && toQString(address->get<std::string>()).contains(QLatin1Char('@'))) {
        Json copy = body;
        copy["success"] = true;
        copy["requireVerification"] = true;
        // Trimmed because the test above lets surrounding spaces through.
        copy["email"] = toStd(toQString(address->get<std::string>()).trimmed());
        co_return ResultMap(std::move(copy));
    }
    co_return ResultMap::failure(l10n::tr(QStringLiteral("Сервер не подтвердил результат регистрации. Повторите попытку.")));
}

QCoro::Task<> VelminaApi::logout()
{
    // The client may be destroyed while the request is under way. The guarded pointer then turns
    // null, and no member is touched after the wait.
    QPointer<VelminaApi> self(this);
    // Taken before the wait. If setTokens runs meanwhile for another account, m_authSession has
    // moved on, the comparison below fails and the new tokens stay.
    const quint64 session = m_authSession;
    Json body = Json::object();
    // Without a refresh token the request still goes out, with an empty map as its body.
    if (m_refreshToken)
        body["refreshToken"] = toStd(*m_refreshToken);
    (void)co_await postJson(QStringLiteral("/auth/logout"), std::move(body)); // every failure is ignored
    // A late answer must not drop the tokens of an account taken up since.
    if (self && m_authSession == session)
        setTokens(std::nullopt, std::nullopt);
}

// Takes two shapes of answer and gives back one: {"user": {...}} is merged as it stands, while a
// bare user map is wrapped under "user". Callers can therefore read "user" after any success.
QCoro::Task<ResultMap> VelminaApi::getMe()
{
    const HttpResult result = co_await get(QStringLiteral("/auth/me"));
    if (!result.isResponse())
        co_return ResultMap::failure(describeRequestError(result.error()));
    const HttpResponse &response = result.response();
    // A 401 arrives as a response and ends here with this fixed text, as does a 200 with no
    // content.
    if (response.status != 200 || response.body.is_null())
        co_return ResultMap::failure(QStringLiteral("Failed to fetch user data"));
    if (!response.body.is_object())
        co_return ResultMap::failure(QStringLiteral("Unexpected response format"));
    if (field(response.body, "user"))
        co_return ResultMap::merged(response.body);
    co_return ResultMap(Json{{"success", true}, {"user", response.body}});
}

QCoro::Task<ResultMap> VelminaApi::getRestrictionStatus()
{
    const HttpResult result = co_await get(QStringLiteral("/security/status"));
    // The status and code are kept, so that the caller can tell a refusal by the server from a
    // lost connection.
    if (!result.isResponse())
        co_return passedOnFailure(result.error());
    const Json &body = result.response().body;
    co_return ResultMap::merged(body.is_object() ? body : Json{{"restricted", false}});
}

QCoro::Task<ResultMap> VelminaApi::getSecurityStatus()
{
    const QString text = l10n::tr(QStringLiteral("Не удалось проверить безопасность аккаунта"));
    const HttpResult result = co_await get(QStringLiteral("/users/security-status"));
    if (!result.isResponse())
        co_return ResultMap::failure(describeRequestError(result.error(), text));
    // Only a 200 with a map counts. Any other response gives the fixed text, even when its body
    // holds an "error".
    if (isStatus(result, 200) && result.response().body.is_object())
        co_return ResultMap::merged(result.response().body);
    co_return ResultMap::failure(text);
}

QCoro::Task<ResultMap> VelminaApi::getSessions()
{
    const QString text = l10n::tr(QStringLiteral("Не удалось загрузить сессии"));
    const HttpResult result = co_await get(QStringLiteral("/users/sessions"));
    if (!result.isResponse()) {
        // The error's own text; an error status has none, so it is described.
        const HttpError &error = result.error();
        co_return ResultMap::failure(error.message.isEmpty() ? describeRequestError(error, text) : error.message);
    }
    if (!isStatus(result, 200))
        co_return ResultMap::failure(text);
    const Json &body = result.response().body;
    const QString malformed = l10n::tr(QStringLiteral("Некорректный список сессий"));
    const Json *success = field(body, "success");
    // A 200 that says "success": false is refused before its list is looked at.
    if (success && success->is_boolean() && !success->get<bool>())
        co_return ResultMap::failure(malformed);
    // The list may be the whole body or stand under "sessions"; the result always has it under
    // "sessions".
    const Json *list = body.is_array() ? &body : readArray(body, {"sessions"});
    // One entry that is not a map rejects the whole list, so callers can read each entry as a map.
    // An empty list passes, since all_of is true for an empty range.
    if (!list || !std::all_of(list->begin(), list->end(), [](const Json &entry) { return entry.is_object(); }))
        co_return ResultMap::failure(malformed);
    co_return ResultMap(Json{{"success", true}, {"sessions", *list}});
}

QCoro::Task<ResultMap> VelminaApi::revokeSession(QString sessionId)
{
    // The id is encoded as one segment, so a "/" inside it cannot turn the request into one for
    // another path.
    co_return doneOrFailure(co_await deleteRequest(QStringLiteral("/users/sessions/") + pathSegment(sessionId)));
}

QCoro::Task<ResultMap> VelminaApi::revokeOtherSessions()
{
    co_return doneOrFailure(co_await deleteRequest(QStringLiteral("/users/sessions/actions/revoke-others")));
}

QCoro::Task<ResultMap> VelminaApi::requestTwoFactorCode(bool enabled)
{
    Json request{{"enabled", enabled}};
    const HttpResult result = co_await postJson(QStringLiteral("/users/2fa/request"), std::move(request));
    if (isStatus(result, 200) && result.response().body.is_object())
        co_return ResultMap::merged(result.response().body);
    // Reached for HTTP errors and also for responses that are not a 200 with a map; failureOf
    // tells the two apart.
    co_return failureOf(result, l10n::tr(QStringLiteral("Не удалось отправить код подтверждения")));
}

QCoro::Task<ResultMap> VelminaApi::confirmTwoFactor(bool enabled, QString code)
{
    Json request{{"enabled", enabled}, {"code", toStd(code)}};
    const HttpResult result = co_await postJson(QStringLiteral("/users/2fa/confirm"), std::move(request));
    // Unlike in requestTwoFactorCode, the map goes out unmerged: nothing is added, so "success" is
    // there only if the server sent it.
    if (isStatus(result, 200) && result.response().body.is_object())
        co_return ResultMap(result.response().body);
    co_return failureOf(result, l10n::tr(QStringLiteral("Не удалось подтвердить код")));
}

QCoro::Task<ResultMap> VelminaApi::requestEmailChange(QString currentPassword, std::optional<QString> managementToken,
                                                      QString newEmail)
{
    const QString text = QStringLiteral("Failed to change email");
    Json body{{"newEmail", toStd(newEmail)}};
    // An empty password is left out of the request, whereas a management token is sent whenever it
    // is present, even if empty.
    if (!currentPassword.isEmpty())
        body["currentPassword"] = toStd(currentPassword);
    if (managementToken)
        body["managementToken"] = toStd(*managementToken);
    const HttpResult result = co_await postJson(QStringLiteral("/users/request-email-change"), std::move(body));
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        // The order of texts is the body's "error", then the client's own message, then the fixed
        // text.
        const QString own = error.message.isEmpty() ? text : error.message;
        co_return ResultMap::failure(bodyError(error.body()).value_or(own));
    }
    const Json &answer = result.response().body;
    // A 200 without content is a failure here, while a 200 with, say, plain text or a list counts
    // as done on the line below.
    if (!isStatus(result, 200) || answer.is_null())
        co_return ResultMap::failure(bodyError(&answer).value_or(text));
    co_return answer.is_object() ? ResultMap(answer) : ResultMap::ok();
}

QCoro::Task<ResultMap> VelminaApi::requestEmailVerification()
{
    const HttpResult result = co_await postJson(QStringLiteral("/users/email-verification/request"), Json::object());
    if (isStatus(result, 200) && result.response().body.is_object())
        co_return ResultMap::merged(result.response().body);
    co_return failureOf(result, l10n::tr(QStringLiteral("Не удалось отправить подтверждение")));
}

QCoro::Task<ResultMap> VelminaApi::getAccountCenter()
{
    const HttpResult result = co_await get(QStringLiteral("/account-center"));
    if (!result.isResponse())
        co_return passedOnFailure(result.error());
    // A body that is not a map is merged as an empty one, so the caller still gets a map, just
    // without account details.
    co_return ResultMap::merged(objectOrEmpty(result.response().body));
}

QCoro::Task<ResultMap> VelminaApi::markAccountCenterWarningSeen()
{
    co_return doneOrFailure(co_await postJson(QStringLiteral("/account-center/warning-seen"), Json::object()));
}

QCoro::Task<ResultMap> VelminaApi::updateProfile(ProfileChanges changes)
{
    const QString text = l10n::tr(QStringLiteral("Не удалось обновить профиль"));
    Json body = Json::object();
    // The pairs hold references into `changes`, which lives in the coroutine's frame, so the texts
    // are not copied before they go into the body.
    const std::pair<const char *, const std::optional<QString> &> fields[] = {
        {"username", changes.username}, {"handle", changes.handle}, {"bio", changes.bio}, {"avatar", changes.avatar}};
    for (const auto &[key, value] : fields) {
        // An absent value leaves its key out, but an empty text is present and is sent as "".
        if (value)
            body[key] = toStd(*value);
    }
    // Three cases: flag unset sends no key, flag set with an id sends the id, flag set without an
    // id sends null. An id given without the flag is ignored.
    if (changes.setProfileChannel)
        body["profileChannelId"] = changes.profileChannelId ? Json(toStd(*changes.profileChannelId)) : Json(nullptr);
    const HttpResult result = co_await postJson(QStringLiteral("/users/update"), std::move(body));
    if (!result.isResponse())
        co_return ResultMap::failure(describeRequestError(result.error(), text));
    const Json &answer = result.response().body;
    if (!isStatus(result, 200) || answer.is_null())
        co_return ResultMap::failure(text);
    // The whole answer is taken as the user. A 200 that holds something other than a map still
    // counts as done, but without "user".
    co_return answer.is_object() ? ResultMap(Json{{"success", true}, {"user", answer}}) : ResultMap::ok();
}

// Uses the same path as updateProfile, with everything under the one key "settings".
QCoro::Task<ResultMap> VelminaApi::updateSettings(Json settings)
{
    Json request{{"settings", std::move(settings)}};
    const HttpResult result = co_await postJson(QStringLiteral("/users/update"), std::move(request));
    if (!result.isResponse())
        co_return ResultMap::failure(describeRequestError(result.error()));
    const Json &answer = result.response().body;
    if (!isStatus(result, 200) || answer.is_null())
        co_return ResultMap::failure(QStringLiteral("Failed to update settings"));
    if (!answer.is_object())
        co_return ResultMap::ok();
    // The user may stand under "user" or be the answer itself. Both references point into
    // `result`, which outlives them in this coroutine.
    const Json *nested = readObject(answer, {"user"});
    const Json &user = nested ? *nested : answer;
    Json map{{"success", true}, {"user", user}};
    // Lifts the saved settings to the top level: {"user": {"settings": {"a": 1}}} gives "settings"
    // {"a": 1} beside "user". When the user holds no settings map the key is left out, so callers
    // must allow for its absence.
    if (const Json *userSettings = readObject(user, {"settings"}))
        map["settings"] = *userSettings;
    co_return ResultMap(std::move(map));
}

} // namespace velmina
