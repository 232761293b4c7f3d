// The captcha the server asks for when it suspects automated sending: one
// pending challenge (an image and a text) for the chat screen's dialog, and
// at most one check of an answer at a time, over the socket with the REST
// check after 4 s of silence. Every way a check can end (the answer's
// acknowledgement, the socket's success or error event, a new challenge,
// the time-out, an account change) completes it once; whatever comes later
// is ignored.

#include "state/sending/sending_state.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "utils/async.h"
#include "utils/completion.h"

namespace velmina {

struct SendingState::CaptchaCheck {
    // The text to show, or none when the answer passed.
    Completion<std::optional<QString>> result;
};

namespace {

QString checkFailed() { return l10n::tr(QStringLiteral("Не удалось проверить код. Попробуйте ещё раз.")); }
QString unreachable() { return l10n::tr(QStringLiteral("Не удалось связаться с сервером проверки.")); }

QString trimmedCaptchaField(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    return value && !value->is_null() ? textForm(*value).trimmed() : QString();
}

} // namespace

std::optional<Json> SendingState::captchaChallenge() const
{
    return m_captchaChallenge;
}

void SendingState::recordCaptchaChallenge(const Json &data)
{
    const Json map = data.is_object() ? data : Json::object();
    QString svg = trimmedCaptchaField(map, "svg");
    if (svg.isEmpty() && m_captchaChallenge)
        svg = trimmedCaptchaField(*m_captchaChallenge, "svg");
    QString message = trimmedCaptchaField(map, "captchaMessage");
    if (message.isEmpty())
        message = trimmedCaptchaField(map, "error");
    if (message.isEmpty())
        message = l10n::tr(QStringLiteral("Подтвердите, что сообщение отправляет человек."));
    m_captchaChallenge = Json{{"svg", svg.toStdString()}, {"message", message.toStdString()}};
    // A running check ends with the new challenge's text.
    completeCaptchaCheck(message);
    state().notifyListeners();
}

void SendingState::recordCaptchaIfRequired(const Json &response)
{
    if (readText(response, {"code"}) == u"SPAM_DETECTED" || readFlag(response, {"captchaRequired"}))
        recordCaptchaChallenge(response);
}

void SendingState::completeCaptchaCheck(std::optional<QString> result)
{
    if (m_captchaCheck)
        m_captchaCheck->result.complete(std::move(result));
}

void SendingState::acceptCaptcha()
{
    m_captchaChallenge.reset();
    completeCaptchaCheck(std::nullopt);
    state().notifyListeners();
}

void SendingState::onCaptchaSuccess()
{
    acceptCaptcha();
}

void SendingState::onCaptchaError(const Json &payload)
{
    const QString text = payload.is_object() ? trimmedCaptchaField(payload, "message")
                                             : (payload.is_null() ? QString() : textForm(payload).trimmed());
    completeCaptchaCheck(text.isEmpty() ? l10n::tr(QStringLiteral("Неверный ответ. Попробуйте ещё раз.")) : text);
}

void SendingState::abortCaptchaCheck()
{
    m_captchaChallenge.reset();
    completeCaptchaCheck(l10n::tr(QStringLiteral("Проверка прервана. Откройте её ещё раз.")));
    m_captchaCheck.reset();
}

QCoro::Task<> SendingState::awaitCaptchaCheck(std::shared_ptr<CaptchaCheck> check, WaitGuard noted)
{
    // Only the end of the check: its caller awaits this through its own
    // guard and reads the outcome itself.
    auto waiting = check->result.wait();
    (void)co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(waiting));
}

QCoro::Task<std::optional<QString>> SendingState::solveCaptcha(QString given)
{
    const QString code = given.trimmed();
    if (code.isEmpty())
        co_return l10n::tr(QStringLiteral("Введите код с изображения."));
    const WaitGuard owner = guard();
    if (!state().session().isSocketConnected()) {
        QCoro::Task<> connect = state().session().ensureSocketConnected();
        co_await owner.waitFor(std::move(connect));
    }
    VelminaSocket *socket = state().socket();
    if (!socket || !socket->isConnected()) {
        QCoro::Task<std::optional<QString>> rest = submitCaptcha(code);
        co_return co_await owner.waitFor(std::move(rest));
    }
    if (m_captchaCheck && !m_captchaCheck->result.isCompleted())
        co_return l10n::tr(QStringLiteral("Проверка уже выполняется…"));
    const auto check = std::make_shared<CaptchaCheck>();
    m_captchaCheck = check;
    const std::weak_ptr<CaptchaCheck> weak = check;
    socket->emit(QStringLiteral("solve_captcha"), Json{{"code", code.toStdString()}}, [this, weak](const Json &value) {
        const auto running = weak.lock();
        if (!running || running->result.isCompleted())
            return; // late: the check has ended another way
        const Json answer = VelminaSocket::normalizeSocketValue(value.is_array() && !value.empty() ? value[0] : value);
        const Json map = answer.is_object() ? answer : Json::object();
        if (readFlag(map, {"success"})) {
            m_captchaChallenge.reset();
            running->result.complete(std::nullopt);
            state().notifyListeners();
        } else if (!trimmedCaptchaField(map, "svg").isEmpty()) {
            recordCaptchaChallenge(map);
        } else {
            const QString error = trimmedCaptchaField(map, "error");
            running->result.complete(error.isEmpty() ? checkFailed() : error);
        }
    });
    std::optional<QString> result;
    QCoro::Task<WaitResult> wait = waitAtMost(clock(), kCaptchaAckLimit, awaitCaptchaCheck(check, owner));
    const WaitResult waited = co_await owner.waitFor(std::move(wait));
    if (waited.completed()) {
        auto decided = check->result.wait(); // complete: goes on at once
        result = co_await owner.waitFor(std::move(decided));
    } else {
        // The socket stayed silent: this check is over (a late answer is
        // ignored) and the REST check decides.
        check->result.complete(std::nullopt);
        QCoro::Task<std::optional<QString>> rest = submitCaptcha(code);
        result = co_await owner.waitFor(std::move(rest));
    }
    if (m_captchaCheck == check)
        m_captchaCheck.reset();
    co_return result;
}

QCoro::Task<std::optional<QString>> SendingState::submitCaptcha(QString code)
{
    const WaitGuard owner = guard();
    try {
        QCoro::Task<HttpResult> request = api().postJson(QStringLiteral("/security/captcha/solve"),
                                                         Json{{"code", code.toStdString()}});
        const HttpResult result = co_await owner.waitFor(std::move(request));
        if (result.isResponse()) {
            const Json &body = result.response().body;
            const Json map = body.is_object() ? body : Json::object();
            if (readFlag(map, {"success"})) {
                m_captchaChallenge.reset();
                state().notifyListeners();
                co_return std::nullopt;
            }
            const QString error = trimmedCaptchaField(map, "error");
            co_return error.isEmpty() ? checkFailed() : error;
        }
        const HttpError &error = result.error();
        const Json *body = error.body();
        if (body && body->is_object()) {
            const QString image = trimmedCaptchaField(*body, "captcha");
            if (!image.isEmpty())
                recordCaptchaChallenge(Json{{"svg", image.toStdString()},
                                            {"error", body->contains("error") ? (*body)["error"] : Json()}});
            const QString text = trimmedCaptchaField(*body, "error");
            co_return text.isEmpty() ? describeRequestError(error, unreachable()) : text;
        }
        co_return describeRequestError(error, unreachable());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return unreachable();
    }
}

} // namespace velmina
