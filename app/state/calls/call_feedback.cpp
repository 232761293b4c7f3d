/*
 * Runs the rating invitation from the server's yes to the rating sent. A claim that is granted
 * stores a pending flag, the call's session id and the account it was asked for; visibility is
 * worked out from these on every read, so an account switch hides an invitation without anyone
 * clearing it. Sending takes the stored session id, so it has to come before the dismissal that
 * forgets it. A send that succeeds leaves the invitation pending, and dismissCallFeedback takes it
 * down.
 */
#include "state/calls/call_feedback.h"

#include "api/velmina_api.h"
#include "config/performance_settings.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "models/user.h"

namespace velmina {

namespace {

// Balanced leaves the switch to reach the final return, which also gives a value outside the
// listed cases a name.
const char *performanceModeName(VelminaPerformanceMode mode)
{
    switch (mode) {
    case VelminaPerformanceMode::maximumOptimization:
        return "maximum_optimization";
    case VelminaPerformanceMode::maximumBeauty:
        return "maximum_beauty";
    case VelminaPerformanceMode::balanced:
        break;
    }
    return "balanced";
}

} // namespace

QString CallFeedback::promptSeenKey(const QString &userId)
{
    return QStringLiteral("velmina_call_feedback_prompt_seen_v1_") + userId;
}

bool CallFeedback::callFeedbackVisible() const
{
    const UserPtr &me = state().currentUser();
    return m_pending && me && m_userId == me->id;
}

// Tells no listener, so callers whose change can be seen notify themselves. The sending flag is
// left alone: a request may still be under way and clears it when it ends.
void CallFeedback::drop()
{
    m_pending = false;
    m_sessionId.reset();
    m_userId.reset();
}

void CallFeedback::dismissCallFeedback()
{
    if (!m_pending)
        return;
    drop();
    state().notifyListeners();
}

QCoro::Task<> CallFeedback::claimCallFeedback(std::optional<QString> sessionId)
{
    const UserPtr &me = state().currentUser();
    const QString userId = me ? me->id.trimmed() : QString();
    if (userId.isEmpty() || !state().sessionToken())
        co_return;
    // An invitation already waiting for this account keeps the session it was claimed for; a later
    // call does not replace it.
    if (m_pending && m_userId == userId)
        co_return;
    // Another account's leftover goes without a notification, because callFeedbackVisible already
    // hid it.
    if (m_userId && *m_userId != userId)
        drop();
    // Without preferences nothing is claimed, since the answer could not be remembered.
    Preferences *preferences = state().preferences();
    if (!preferences || preferences->getBool(promptSeenKey(userId)).value_or(false))
        co_return;
    const WaitGuard noted = guard();
    Json body = Json::object();
    if (sessionId && !sessionId->isEmpty())
        body["callSessionId"] = toStd(*sessionId);
    try {
        QCoro::Task<HttpResult> request = api().postJson(QStringLiteral("/call-feedback/claim"), std::move(body));
        // The claim's answer is kept under the account that claimed, in its
        // own preference, even after a switch.
        const HttpResult result = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(request));
        if (!result.isResponse() || result.response().status < 200 || result.response().status >= 300)
            co_return;
        // Answered: this account is not asked again on this installation.
        preferences->setBool(promptSeenKey(userId), true);
        // This wait, unlike the request's, gives up once the account has changed: the mark set
        // above stays, but no invitation is raised.
        QCoro::Task<std::optional<QString>> flushing = preferences->flushed();
        co_await noted.waitFor(std::move(flushing));
        const Json &answer = result.response().body;
        const bool show = answer.is_object() && readFlag(answer, {"shouldShow"});
        // The user is read afresh after the waits, so the invitation is raised for the account
        // that claimed or not at all.
        const UserPtr &now = state().currentUser();
        if (!show || !now || now->id.trimmed() != userId)
            co_return;
        m_pending = true;
        m_sessionId = sessionId;
        m_userId = userId;
        state().notifyListeners();
    } catch (...) {
        // A claim that fails, or whose answer is late, leaves nothing behind;
        // the next call claims again.
    }
}

QCoro::Task<std::optional<QString>> CallFeedback::sendCallFeedback(QString comment, int rating)
{
    // Both refusals come before any state is touched, so they return with no flag to give back.
    if (rating < 1 || rating > 5)
        co_return l10n::tr(QStringLiteral("Выберите оценку от 1 до 5"));
    if (m_sending)
        co_return l10n::tr(QStringLiteral("Отзыв уже отправляется"));
    m_sending = true;
    state().notifyListeners();
    const PerformanceSettings *performance = state().performanceSettings();
    const VelminaPerformanceMode mode =
        performance ? performance->effectiveMode() : VelminaPerformanceMode::balanced;
    // With no session the key is sent as an empty string here, while the claim leaves it out of
    // the body.
    const Json body{{"rating", rating},
                    {"comment", toStd(comment.trimmed())},
                    // The server's field names the client family; it stays as it is.
                    {"client", "android"},
                    {"performanceMode", performanceModeName(mode)},
                    {"callSessionId", toStd(m_sessionId.value_or(QString()))}};
    const WaitGuard noted = guard();
    // The busy flag is given back however the send ends, while the state
    // is there: a switch meanwhile must not leave it sending for ever.
    const WaitGuard present(state().aliveToken());
    std::optional<QString> error;
    try {
        QCoro::Task<HttpResult> request = api().postJson(QStringLiteral("/call-feedback"), body);
        const HttpResult result = co_await noted.waitFor(std::move(request));
        const QString fallback = l10n::tr(QStringLiteral("Не удалось отправить отзыв. Попробуйте ещё раз."));
        if (!result.isResponse())
            error = describeRequestError(result.error(), fallback);
        else if (result.response().status < 200 || result.response().status >= 300)
            error = fallback;
    } catch (const StaleAnswer &) {
        // The state may be gone by now, so its members are touched only while the second guard
        // holds. The exception then goes on to the caller, who gets no text for an account that
        // has left.
        if (present.holds()) {
            m_sending = false;
            state().notifyListeners();
        }
        throw;
    } catch (...) {
        error = l10n::tr(QStringLiteral("Не удалось отправить отзыв. Попробуйте ещё раз."));
    }
    // Cleared before notifying, so listeners woken by it already read the send as finished.
    m_sending = false;
    state().notifyListeners();
    co_return error;
}

} // namespace velmina
