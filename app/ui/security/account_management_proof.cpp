/*
 * Turns a person's confirmation into a management token, or into none when the attempt is
 * abandoned or goes stale. Both require functions work from the account's status at
 * /account-security, choose between the phone page and a password sent to
 * /account-security/authorize, and run a login challenge when the answer asks for one. They share
 * a ProofGuard taken before the first wait and test it again after waiting, since the widget, the
 * account or the session may have changed meanwhile. Failed requests leave as exceptions.
 */
#include "ui/security/account_management_proof.h"

#include "api/phone_identity_api.h"
#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "theme/velmina_icons.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <memory>

namespace velmina {

namespace {

constexpr int kPasswordAttempts = 5;

// The account the proof was started for, and whether it still holds.
struct ProofGuard {
    // Becomes null when the widget is destroyed, so a coroutine resumed later can tell. The state
    // beside it is a plain pointer and has to outlive the proof.
    QPointer<QWidget> context;
    AppState *state = nullptr;
    QString accountId;
    // Compared besides the id, so a changed session ends the proof even when the same account is
    // signed in.
    qint64 generation = 0;

    // The widget is tested before the state is asked. An empty id never holds, so with nobody
    // signed in both require functions end before any request.
    bool holds() const
    {
        return context && !accountId.isEmpty() && state->currentUserId() == accountId
               && state->sessionGeneration() == generation;
    }
};

// For a missing key or a value that is not a boolean, isTrue and isFalse both answer no, so the
// choice of helper sets the default. A status without passwordAvailable is read through !isFalse
// and assumes a password; one without phoneAvailable is read through isTrue and offers no phone.
bool isTrue(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

bool isFalse(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && !found->get<bool>();
}

// A token that is not a string is passed on as its JSON text, so the number 42 becomes "42". A
// null or missing token counts as none.
std::optional<QString> tokenOf(const std::optional<Json> &map)
{
    if (!map || !map->is_object())
        return std::nullopt;
    const auto found = map->find("managementToken");
    if (found == map->end() || found->is_null())
        return std::nullopt;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

// Pages answer with a QVariant while tokenOf reads Json, so the map goes through compact JSON
// text. A page closed without a result, or with one that does not convert to a map, gives none.
std::optional<Json> mapOfResult(const std::optional<QVariant> &result)
{
    if (!result || !result->canConvert<QVariantMap>())
        return std::nullopt;
    std::optional<Json> map = parseJson(QJsonDocument::fromVariant(result->toMap()).toJson(QJsonDocument::Compact));
    return map && map->is_object() ? map : std::nullopt;
}

// The phone confirmation with the purpose "authorize"; `requireEnabled`
// refuses it while the server has phone features off.
QCoro::Task<std::optional<QString>> phoneProof(ProofGuard guard, bool requireEnabled)
{
    AppState &state = *guard.state;
    std::unique_ptr<PhoneIdentityApi> phone = state.makePhoneIdentityApi();
    auto asking = phone->capabilities();
    const Json capabilities = co_await std::move(asking);
    if (!guard.holds())
        co_return std::nullopt;
    // An answer without a boolean "enabled" counts as off. The throw comes before the number is
    // read or a page is opened.
    if (requireEnabled && !isTrue(capabilities, "enabled"))
        throw ManagementProofUnavailable(l10n::tr(QStringLiteral("Подтверждение по телефону пока недоступно.")));
    auto reading = phone->request(QStringLiteral("/account/phone"), {.method = "GET"});
    const Json number = co_await std::move(reading);
    if (!guard.holds())
        co_return std::nullopt;
    Navigator *navigator = Navigator::of(guard.context);
    if (!navigator)
        co_return std::nullopt;
    std::optional<QString> shown;
    if (const auto found = number.find("number"); found != number.end() && !found->is_null())
        shown = found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString::fromStdString(found->dump());
    auto session = std::make_shared<AppStateSignInSession>(state);
    auto *page = new PhoneAuthScreen(*session, {.capabilities = capabilities,
                                                .purpose = QStringLiteral("authorize"),
                                                .initialNumber = shown});
    // The lambda co-owns the session until the page is destroyed, because the page was handed
    // *session and may outlive this coroutine. The signal comes from the QObject destructor, so
    // the session is still there while the page's own destructor runs.
    QObject::connect(page, &QObject::destroyed, [session] {});
    auto pushing = navigator->push(page, QStringLiteral("PhoneAuthScreen"));
    const std::optional<QVariant> result = co_await std::move(pushing);
    if (!guard.holds())
        co_return std::nullopt;
    co_return tokenOf(mapOfResult(result));
}

} // namespace

// The response travels inside the error, which lets the retry loop in
// requireAccountManagementProof read its status. The bounds are inclusive: 299 passes, 300 throws.
Json accountSecurityAnswer(const HttpResult &result)
{
    if (!result.isResponse())
        throw HttpClientError(result.error());
    const HttpResponse &response = result.response();
    if (response.status < 200 || response.status > 299)
        throw HttpClientError(HttpError{HttpErrorKind::BadResponse, QStringLiteral("HTTP %1").arg(response.status), response});
    if (!response.body.is_object())
        throw HttpClientError(HttpError{HttpErrorKind::BadResponse, QStringLiteral("the answer is not a map"), response});
    return response.body;
}

QCoro::Task<std::optional<QString>> promptAccountSecret(QWidget *context, QString title,
                                                        std::optional<QString> description, bool secret,
                                                        QString fieldLabel)
{
    if (fieldLabel.isEmpty())
        fieldLabel = title;
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    if (description) {
        auto *text = plainLabel(*description);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("account-secret-description"));
        applyTextStyle(text, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).textSec);
        });
        box->addWidget(text);
    }
    const VelminaIcon icon = secret ? iconly(0xE939) : iconly(0xE94E);
    auto *field = new AuthTextField([fieldLabel, icon](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QString(), {.label = fieldLabel, .prefixIcon = icon});
    });
    field->setObjectName(QStringLiteral("account-secret-field"));
    field->setObscured(secret);
    if (secret)
        field->setMaskCharacter(QChar(0x2022));
    // What is typed here goes nowhere but the request: no completion, no
    // input method's memory.
    field->edit()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText
                                       | (secret ? Qt::ImhSensitiveData | Qt::ImhHiddenText : Qt::ImhNone));
    box->addWidget(field);
    // A typed password is not kept once the form goes: leaving it asks.
    guardTypedInput(content, [field = QPointer<AuthTextField>(field)] { return field && !field->text().isEmpty(); });
    // Enter and the proceed button both close with the raw, untrimmed text. An empty field
    // therefore gives an empty string, which the callers here send as a password, while a cancel
    // closes without a value and gives none.
    QObject::connect(field, &AuthTextField::submitted, content,
                     [content, field] { closeEnclosingLayer(content, QVariant(field->text())); });
    auto *cancel = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [content] { closeEnclosingLayer(content); }});
    cancel->setObjectName(QStringLiteral("account-secret-cancel"));
    auto *proceed = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Продолжить")),
                                             .onPressed = [content, field] {
                                                 closeEnclosingLayer(content, QVariant(field->text()));
                                             },
                                             .emphasized = true});
    proceed->setObjectName(QStringLiteral("account-secret-continue"));
    auto *dialog = new VelminaAlertDialog({.title = title, .content = content, .actions = {cancel, proceed}, .maxWidth = 420});
    dialog->setObjectName(QStringLiteral("account-secret-dialog"));
    field->edit()->setFocus();
    auto showing = showVelminaDialog(context, dialog, true);
    const std::optional<QVariant> result = co_await std::move(showing);
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

QCoro::Task<std::optional<QString>> requireAccountManagementProof(QWidget *context, AppState &state,
                                                                  std::optional<Json> security)
{
    const ProofGuard guard{context, &state, state.currentUserId(), state.sessionGeneration()};
    if (!guard.holds())
        co_return std::nullopt;
    // A caller that already holds the status map saves this request; a value that is not a map is
    // loaded afresh.
    if (!security || !security->is_object()) {
        auto loading = state.api().get(QStringLiteral("/account-security"));
        const HttpResult loaded = co_await std::move(loading);
        if (!guard.holds())
            co_return std::nullopt;
        security = accountSecurityAnswer(loaded);
    }
    const bool hasPassword = !isFalse(*security, "passwordAvailable");
    // The phone is used only when it is the sole way: an explicit false for the password, a true
    // for the phone and no true for the e-mail. With an e-mail available the loop below runs
    // instead and posts an empty password without a prompt.
    if (!hasPassword && isTrue(*security, "phoneAvailable") && !isTrue(*security, "emailAvailable")) {
        auto phone = phoneProof(guard, true);
        co_return co_await std::move(phone);
    }

    std::optional<Json> answer;
    QString lastError;
    // Ends with an answer or after the fifth refusal. Refused at attempts 0 to 4, it stops with no
    // answer and the check after it returns none; the fifth refusal's text is not shown.
    for (int attempt = 0; attempt < kPasswordAttempts && !answer; ++attempt) {
        QString password;
        if (hasPassword) {
            auto asking = promptAccountSecret(
                guard.context, l10n::tr(QStringLiteral("Текущий пароль")),
                attempt == 0 ? l10n::tr(QStringLiteral("Подтвердите, что настройки меняете вы.")) : lastError, true);
            const std::optional<QString> typed = co_await std::move(asking);
            if (!typed || !guard.holds())
                co_return std::nullopt;
            password = *typed;
        }
        auto sending = state.api().postAuthRequest(QStringLiteral("/account-security/authorize"),
                                                   Json{{"password", password.toStdString()}});
        const HttpResult sent = co_await std::move(sending);
        if (!guard.holds())
            co_return std::nullopt;
        try {
            answer = accountSecurityAnswer(sent);
        } catch (const HttpClientError &failure) {
            const std::optional<int> status = failure.error().status();
            // Only 400, 401 and 403 count as a wrong password; a 429, a 500 or a failure without a
            // status is rethrown at once. Without a password these three are rethrown as well,
            // because there is nothing to retype.
            const bool refused = status && (*status == 400 || *status == 401 || *status == 403);
            if (!refused || !hasPassword)
                throw;
            // C++ allows no co_await inside a handler, so this only stores the text and the next
            // round's prompt shows it.
            lastError = describeRequestError(failure.error(), l10n::tr(QStringLiteral("Неверный пароль. Попробуйте ещё раз.")));
        }
    }
    if (!answer || !guard.holds())
        co_return std::nullopt;
    if (!isTrue(*answer, "requireLoginChallenge"))
        co_return tokenOf(answer);

    auto session = std::make_shared<AppStateSignInSession>(state);
    auto challenge = runLoginChallenge(guard.context, *session, QString(), false, *answer, true);
    const LoginChallengeResult outcome = co_await std::move(challenge);
    // After a challenge the token comes from the challenge's own answer; the answer from authorize
    // is no longer consulted.
    if (!guard.holds() || outcome.outcome != LoginChallengeResult::Answered)
        co_return std::nullopt;
    co_return tokenOf(outcome.answer);
}

// Unlike requireAccountManagementProof, this always loads the status itself, takes the phone even
// when an e-mail is available, and does not ask whether phone features are enabled.
QCoro::Task<std::optional<QString>> requireManagementToken(QWidget *context, AppState &state)
{
    const ProofGuard guard{context, &state, state.currentUserId(), state.sessionGeneration()};
    if (!guard.holds())
        co_return std::nullopt;
    auto loading = state.api().get(QStringLiteral("/account-security"));
    const HttpResult loaded = co_await std::move(loading);
    if (!guard.holds())
        co_return std::nullopt;
    const Json security = accountSecurityAnswer(loaded);
    if (isFalse(security, "passwordAvailable") && isTrue(security, "phoneAvailable")) {
        auto phone = phoneProof(guard, false);
        co_return co_await std::move(phone);
    }

    auto asking = promptAccountSecret(guard.context, l10n::tr(QStringLiteral("Подтвердите действие")), std::nullopt, true,
                                      l10n::tr(QStringLiteral("Текущий пароль")));
    const std::optional<QString> typed = co_await std::move(asking);
    if (!typed || !guard.holds())
        co_return std::nullopt;
    // One attempt: a refused password fails the request, and the caller
    // shows why.
    auto sending = state.api().postAuthRequest(QStringLiteral("/account-security/authorize"),
                                               Json{{"password", typed->toStdString()}}, guard.accountId);
    const HttpResult sent = co_await std::move(sending);
    if (!guard.holds())
        co_return std::nullopt;
    const Json answer = accountSecurityAnswer(sent);
    if (!isTrue(answer, "requireLoginChallenge"))
        co_return tokenOf(answer);
    auto session = std::make_shared<AppStateSignInSession>(state);
    // The id passed on is the one noted at the start, which the guard has just matched against the
    // signed-in account.
    auto challenge = runLoginChallenge(guard.context, *session, guard.accountId, false, answer, true);
    const LoginChallengeResult outcome = co_await std::move(challenge);
    if (!guard.holds() || outcome.outcome != LoginChallengeResult::Answered)
        co_return std::nullopt;
    co_return tokenOf(outcome.answer);
}

} // namespace velmina
