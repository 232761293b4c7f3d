// 401 answers of the REST client. A refusal that ends the session held now
// (revoked, expired for good, a refresh refused) signs this device out, as
// the socket's report of the same does; anything else leaves the session and
// at most asks for a repair.

#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "utils/async.h"

namespace velmina {

namespace {

const QStringList kSessionEndingCodes{QStringLiteral("SESSION_REVOKED"), QStringLiteral("SESSION_VERSION_MISMATCH"),
    QStringLiteral("TOKEN_REUSE_CONFIRMED"), QStringLiteral("SESSION_DEVICE_REQUIRED"), QStringLiteral("TOKEN_INVALID"),
    QStringLiteral("TOKEN_SUBJECT_MISMATCH"), QStringLiteral("AUTH_USER_NOT_FOUND"), QStringLiteral("REFRESH_INVALID"),
    QStringLiteral("REFRESH_EXPIRED")};

// Codes after which a repair may bring the session back.
const QStringList kRepairableCodes{QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("DEVICE_PROOF_REQUIRED"),
    QStringLiteral("DEVICE_PROOF_INVALID"), QStringLiteral("DEVICE_CHALLENGE_INVALID")};

} // namespace

bool SessionState::isSessionRevoked(const std::optional<QString> &heldToken, const UnauthorizedRequest &request)
{
    if (!heldToken || heldToken->isEmpty() || isAuthPath(request.path))
        return false;
    // A wrong password for an e-mail change answers 401 and ends nothing.
    if (apiRequestPath(request.path) == QLatin1String("/users/request-email-change"))
        return false;
    return request.code && kSessionEndingCodes.contains(request.code->trimmed().toUpper())
        && request.tokenAtDispatch == heldToken;
}

void SessionState::handleUnauthorized(const UnauthorizedRequest &request)
{
    if (state().isDisposed())
        return;
    if (!isSessionRevoked(state().sessionToken(), request)) {
        if (request.tokenAtDispatch != state().sessionToken())
            return; // an answer to an older token says nothing of this one
        if (!isAuthPath(request.path) && request.code && kRepairableCodes.contains(*request.code))
            repairSessionInBackground();
        return;
    }
    endRefusedSession(request.code.value_or(QString()));
}

void SessionState::endRefusedSession(const QString &code)
{
    QString reason;
    if (code == QLatin1String("SESSION_REVOKED") || code == QLatin1String("SESSION_VERSION_MISMATCH"))
        reason = l10n::tr("Этот сеанс был отозван. Войдите снова.");
    else if (code == QLatin1String("TOKEN_REUSE_CONFIRMED"))
        reason = l10n::tr("Сеанс заблокирован из-за повторного использования токена.");
    else
        reason = l10n::tr("Сеанс завершён. Войдите снова.");
    spawnDetached(forceSignOut(reason));
}

} // namespace velmina
