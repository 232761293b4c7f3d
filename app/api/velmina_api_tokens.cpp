// The session's tokens, the auth session number and the token refresh.

#include "api/velmina_api.h"

#include "models/access_token.h"

#include <QtCore/QPointer>

namespace velmina {

namespace {

// A refusal with one of these ends the session.
const QStringList kTerminalRefreshCodes{
    QStringLiteral("SESSION_REVOKED"),      QStringLiteral("SESSION_VERSION_MISMATCH"),
    QStringLiteral("TOKEN_REUSE_CONFIRMED"), QStringLiteral("AUTH_USER_NOT_FOUND"),
    QStringLiteral("REFRESH_INVALID"),      QStringLiteral("REFRESH_EXPIRED")};

// Gives nothing when the body is missing, is not an object or holds no code. Upper case is applied
// here, so {"code": "refresh_expired"} becomes REFRESH_EXPIRED, the spelling used in the list of
// terminal codes.
std::optional<QString> refusalCode(const Json *body)
{
    if (!body || !body->is_object())
        return std::nullopt;
    const auto code = readOptionalText(*body, {"code", "error"});
    if (!code)
        return std::nullopt;
    return code->toUpper();
}

} // namespace

void VelminaApi::setTokens(std::optional<QString> accessToken, std::optional<QString> refreshToken)
{
    // A blank refresh token counts as none. This comes before the comparison below, so a blank
    // token handed in where none is held does not start a new session.
    if (refreshToken && refreshToken->trimmed().isEmpty())
        refreshToken.reset();
    // The same tokens again are the same session: what was sent in it is
    // still answered in it (a restore hands over what the API already has).
    if (accessToken == m_accessToken && refreshToken == m_refreshToken)
        return;
    // Work begun under the old tokens keeps the number it started with, finds it changed after a
    // wait and drops its result.
    ++m_authSession;
    m_refreshInFlight.reset(); // a refresh still running ends without effect
    ++m_refreshRun;
    m_lastRefreshFailureCode.reset();
    m_refreshUnavailable = false;
    m_refreshToken = std::move(refreshToken);
    setAccessToken(std::move(accessToken));
}

void VelminaApi::setAccessToken(std::optional<QString> token)
{
    // Requests take "Authorization" from here when they are dispatched.
    m_accessToken = std::move(token);
}

bool VelminaApi::hasTerminalAuthFailure() const
{
    // With no recorded code, as after a network error without a body, the answer is false and the
    // session is not taken for ended.
    return m_lastRefreshFailureCode && kTerminalRefreshCodes.contains(m_lastRefreshFailureCode->trimmed().toUpper());
}

QCoro::Task<bool> VelminaApi::refreshSession()
{
    // Callers that arrive during a refresh wait for that same attempt, so the refresh token is not
    // sent once per caller.
    if (m_refreshInFlight) {
        const SharedTask<bool> running = *m_refreshInFlight;
        co_return co_await running.result();
    }
    const SharedTask<bool> running(runRefresh(++m_refreshRun));
    // The task runs inside the call above and may end there. Its own reset of m_refreshInFlight is
    // then already past, and storing it now would hand its old answer to later callers.
    if (!running.isDone()) // an attempt that ended at once has nothing to share
        m_refreshInFlight = running;
    co_return co_await running.result();
}

QCoro::Task<bool> VelminaApi::runRefresh(quint64 run)
{
    QPointer<VelminaApi> self(this);
    const bool refreshed = co_await performRefresh();
    // Only the latest run may clear the slot. If run 4 is waiting, setTokens makes the number 5
    // and the next refresh is run 6; when 4 ends, it must leave the entry of 6 alone.
    if (self && m_refreshRun == run)
        m_refreshInFlight.reset();
    co_return refreshed;
}

QCoro::Task<bool> VelminaApi::performRefresh()
{
    QPointer<VelminaApi> self(this);
    const quint64 session = m_authSession;
    // To be asked after every wait: the object may be gone by then or hold other tokens. The
    // pointer is tested first, so m_authSession is not read from a destroyed object.
    const auto sameSession = [&] { return self && m_authSession == session; };
    m_refreshUnavailable = false;
    m_lastRefreshFailureCode.reset();
    if (!m_refreshToken || m_refreshToken->isEmpty()) {
        m_refreshUnavailable = true;
        co_return false;
    }

    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/refresh");
    request.json = Json{{"refreshToken", toStd(*m_refreshToken)}};
    request.markers.skipAutomaticRetry = true;
    request.markers.authRefreshRequest = true;
    setHeader(request.headers, "X-Auth-Version", "2");
    if (m_recoveryKey) {
        QString recoveryKey;
        try {
            recoveryKey = co_await m_recoveryKey();
        } catch (...) {
            if (sameSession())
                m_refreshUnavailable = true;
            co_return false;
        }
        if (!sameSession())
            co_return false;
        setHeader(request.headers, "X-Refresh-Recovery-Key", recoveryKey.toUtf8());
    }

    const HttpResult result = co_await fetch(std::move(request));
    if (!sameSession())
        co_return false;

    if (!result.isResponse()) {
        const HttpError &error = result.error();
        m_refreshUnavailable = isRetryableRequestError(error);
        m_lastRefreshFailureCode = refusalCode(error.body());
        co_return false;
    }
    const HttpResponse &response = result.response();
    if (response.status != 200 || !response.body.is_object()) {
        m_lastRefreshFailureCode = refusalCode(&response.body);
        co_return false;
    }
    const QString newAccess = readText(response.body, {"accessToken"}).trimmed();
    const QString newRefresh = readText(response.body, {"refreshToken"}).trimmed();
    if (newAccess.isEmpty() || newRefresh.isEmpty())
        co_return false;
    // Never take over tokens of another account.
    if (const auto owner = accessTokenUserId(m_accessToken); owner && !isTokenForUser(newAccess, *owner)) {
        m_refreshUnavailable = true;
        co_return false;
    }
    // Written directly and not through setTokens, so m_authSession stays the same and requests
    // already sent still belong to the session.
    m_refreshToken = newRefresh;
    setAccessToken(newAccess);
    if (m_callbacks.onTokensRefreshed) {
        try {
            co_await m_callbacks.onTokensRefreshed(newAccess, newRefresh);
        } catch (...) {
            if (sameSession())
                m_refreshUnavailable = true;
            co_return false;
        }
    }
    co_return sameSession();
}

} // namespace velmina
