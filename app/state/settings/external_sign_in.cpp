/*
 * Runs a sign-in or account link through an outside provider, from the authorization URL to the
 * server's final answer. startExternalSignIn asks the server for a URL and saves a pending record;
 * finishExternalSignIn reads that record, checks the browser's callback against it and sends the
 * proof. Both send through requestExternalAuth, which chooses the route and turns failures into
 * StateErrors. When the server wants a registration first, the record stays with its proof, so a
 * later finish can go on without a callback. m_finishing keeps two finishes of one provider from
 * overlapping.
 */
#include "state/settings/external_sign_in.h"

#include "api/velmina_api.h"
#include "config/external_providers.h"
#include "l10n/tr.h"
#include "storage/external_auth_pending_store.h"
#include "storage/secure_storage.h"
#include "utils/storage_errors.h"
#include "utils/url_query.h"

#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>

namespace velmina {

namespace {

QString cancelledText() { return l10n::tr(QStringLiteral("Вход отменён")); }
QString signInChangedText() { return l10n::tr(QStringLiteral("Вход отменён: аккаунт изменился")); }

// The server's ids come as texts or numbers; both are kept as given.
Json given(const Json &answer, const char *key)
{
    const Json *value = field(answer, key);
    return value ? *value : Json();
}

} // namespace

QCoro::Task<Json> ExternalSignIn::externalSignInCapabilities()
{
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> loading = api().get(QStringLiteral("/auth/external/capabilities"));
    const HttpResult result = co_await noted.waitFor(std::move(loading));
    if (result.isResponse() && result.response().status == 200 && result.response().body.is_object())
        co_return result.response().body;
    co_return Json{{"providers", Json::array()}};
}

// Returns one lasting id for this installation's sign-in requests. It is created at the first need
// and saved before it is returned, so later calls find the same value; an empty stored text counts
// as none.
QCoro::Task<QString> ExternalSignIn::clientInstanceId()
{
    const WaitGuard noted = guard();
    SecureStorage storage = state().secureStorage();
    QCoro::Task<std::optional<QString>> reading = storage.readValue(kClientInstanceKey);
    const std::optional<QString> stored = co_await noted.waitFor(std::move(reading));
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCoro::Task<> writing = storage.writeValue(kClientInstanceKey, created);
    co_await noted.waitFor(std::move(writing));
    co_return created;
}

QCoro::Task<QUrl> ExternalSignIn::startExternalSignIn(QString provider, bool addingAccount,
                                                      std::function<bool()> isCurrent,
                                                      std::optional<Json> confirmationChallenge, QString localFlowId,
                                                      std::optional<QString> managementToken,
                                                      std::optional<QString> providerVariant)
{
    WaitGuard noted = guard();
    // The caller's own condition joins the guard, because the flow can be given up while the
    // account stays the same.
    noted.whileWanted(isCurrent);
    // The pending store asks it between its own steps.
    const auto current = [noted] { return noted.holds(); };
    QCoro::Task<QString> instanceRead = clientInstanceId();
    const QString instance = co_await noted.waitFor(std::move(instanceRead));

    Json body{{"platform", "mobile"}, {"clientInstanceId", toStd(instance)}};
    // A management token marks a link to an existing account: it goes into the body and also makes
    // requestExternalAuth take the account route.
    if (managementToken)
        body["managementToken"] = toStd(*managementToken);
    if (confirmationChallenge)
        body["challengeId"] = given(*confirmationChallenge, "challengeId");
    const QString action = confirmationChallenge ? QStringLiteral("confirmation/start") : QStringLiteral("start");
    QCoro::Task<Json> request = requestExternalAuth(provider, action, body, managementToken.has_value());
    const Json answer = co_await noted.waitFor(std::move(request));

    QUrl url(readText(answer, {"authorizationUrl"}), QUrl::StrictMode);
    // The host expected depends on the provider. The check stands before the record is stored, so
    // a refused URL leaves no new pending flow.
    if (!isAuthorizationUrl(url, externalAuthHost(provider)))
        throw StateError(l10n::tr(QStringLiteral("Не удалось открыть сервис входа")));

    // The finish has just this record to go by: owner and time decide whether it may run, the
    // state and intent id are compared with the callback, and the intent id and client proof are
    // sent back to the server.
    Json record{{"owner", toStd(noted.userId())},
                {"localFlowId", toStd(localFlowId)},
                {"intentId", given(answer, "intentId")},
                {"clientProof", given(answer, "clientProof")},
                {"state", given(answer, "state")},
                {"at", clock().nowMillis()},
                {"addingAccount", addingAccount}};
    if (confirmationChallenge)
        record["confirmationChallenge"] = *confirmationChallenge;
    if (managementToken) {
        // The link mark and token are kept because the finish takes neither as a parameter, yet
        // must use the same account route as the start.
        record["link"] = true;
        record["managementToken"] = toStd(*managementToken);
    }
    QCoro::Task<bool> storing = state().externalAuthPending().storeReceipt(provider, record, current);
    // Without a stored record no callback could be finished, so a refusal by the store ends the
    // start before the URL gets out.
    if (!co_await noted.waitFor(std::move(storing)))
        throw StateError(cancelledText());

    static const QStringList variants{QStringLiteral("vkid"), QStringLiteral("ok_ru"), QStringLiteral("mail_ru")};
    // The variant applies to "vk" alone and must be one of the listed values; anything else is
    // ignored without an error. It is added after the host check, which stays valid because just
    // the query changes: "ok_ru" appends provider=ok_ru.
    if (provider == u"vk" && providerVariant && variants.contains(*providerVariant)) {
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("provider"), *providerVariant);
        url.setQuery(query);
    }
    co_return url;
}

QCoro::Task<Json> ExternalSignIn::requestExternalAuth(QString provider, QString action, Json body, bool link)
{
    // The provider becomes part of the path, so an unknown one is refused before any request is
    // built.
    if (provider != u"yandex" && provider != u"vk")
        throw StateError(l10n::tr(QStringLiteral("Неверный способ входа")));
    const WaitGuard noted = guard();
    if (!noted.holds())
        throw StateError(signInChangedText());
    QString path = link ? QStringLiteral("/account/external/") : QStringLiteral("/auth/");
    path += pathSegment(provider);
    // Each word goes through pathSegment by itself and the slashes stay separators:
    // "confirmation/start" for "vk" gives "/auth/vk/confirmation/start", or
    // "/account/external/vk/confirmation/start" for a link.
    for (const QString &part : action.split(QLatin1Char('/')))
        path += QLatin1Char('/') + pathSegment(part);
    // Set last, so it replaces any value of that name the caller put in; the body is this
    // coroutine's own copy.
    body["authFlowVersion"] = 2;
    QCoro::Task<HttpResult> sending = api().postJson(path, std::move(body));
    const HttpResult result = co_await noted.waitFor(std::move(sending));
    if (!result.isResponse()) {
        const HttpError &error = result.error();
        const Json *answer = error.body();
        // The server's own "error" text wins when the failure carries one that is not blank;
        // otherwise the failure is described in general words.
        const QString own = answer && answer->is_object() ? readText(*answer, {"error"}).trimmed() : QString();
        if (!own.isEmpty())
            throw StateError(own);
        throw StateError(describeRequestError(
            error, l10n::tr(QStringLiteral("Не удалось завершить внешний вход. Попробуйте ещё раз."))));
    }
    const Json &answer = result.response().body;
    const Json *error = field(answer, "error");
    if (result.response().status == 200 && (!error || error->is_null()))
        co_return answer.is_object() ? answer : Json::object();
    const QString text = error ? textForm(*error) : QString();
    throw StateError(text.isEmpty() ? l10n::tr(QStringLiteral("Внешний вход временно недоступен")) : text);
}

// Finishes a flow with proof from the callback or, when there is none, with the proof an earlier
// finish left in the record. The extra fields let the caller add to the request, for instance when
// a registration continues.
QCoro::Task<Json> ExternalSignIn::finishExternalSignIn(QString provider, std::optional<QUrl> callback, Json extraFields)
{
    const WaitGuard noted = guard();
    ExternalAuthPendingStore &store = state().externalAuthPending();
    QCoro::Task<std::optional<Json>> reading = store.read(provider);
    const std::optional<Json> record = co_await noted.waitFor(std::move(reading));
    if (!record)
        throw StateError(l10n::tr(QStringLiteral("Начните вход на этом устройстве заново")));
    const std::optional<qint64> at = readInt(*record, {"at"});
    if (readText(*record, {"owner"}) != noted.userId() || !at || clock().nowMillis() - *at >= kLastsMs)
        throw StateError(l10n::tr(QStringLiteral("Вход устарел. Начните заново")));
    // One finish per flow at a time: a callback that arrives twice (two
    // browser tabs, a reopened link) must not spend the proof twice.
    if (m_finishing.contains(provider))
        throw StateError(cancelledText());
    m_finishing.insert(provider);
    // Given back however the finish ends, a stale one included, for as long
    // as the state lives.
    struct Release {
        QSet<QString> &set;
        QString key;
        WaitGuard owner;
        ~Release()
        {
            if (owner.holds())
                set.remove(key);
        }
    } release{m_finishing, provider, WaitGuard(state().aliveToken())};

    Json proof = record->value("proof", Json::object());
    if (!proof.is_object())
        proof = Json::object();
    // A callback replaces the stored proof entirely; the two are not merged.
    if (callback) {
        const QUrlQuery query(*callback);
        const std::optional<QString> code = queryValue(query, QStringLiteral("code"));
        const std::optional<QString> callbackState = queryValue(query, QStringLiteral("state"));
        const QString expectedState = textForm(record->value("state", Json()));
        if (code && callbackState && !expectedState.isEmpty() && *callbackState == expectedState) {
            proof = Json{{"code", toStd(*code)},
                         {"state", toStd(*callbackState)},
                         {"deviceId", toStd(queryValue(query, QStringLiteral("device_id")).value_or(QString()))}};
        } else {
            const std::optional<QString> intent = queryValue(query, QStringLiteral("external_intent"));
            const std::optional<QString> receipt = queryValue(query, QStringLiteral("external_receipt"));
            const std::optional<QString> named = queryValue(query, QStringLiteral("external_provider"));
            const QString expectedIntent = textForm(record->value("intentId", Json()));
            // The optional name is compared directly with the provider, so a callback that names
            // none is refused like one that names another.
            if (!intent || expectedIntent.isEmpty() || *intent != expectedIntent || !receipt || named != provider)
                throw StateError(l10n::tr(QStringLiteral("Ответ не относится к начатому входу")));
            proof = Json{{"receipt", toStd(*receipt)}};
        }
    }
    if (proof.empty())
        throw StateError(l10n::tr(QStringLiteral("Завершите вход в браузере")));

    // Decided from the proof before the extra fields are merged, so those cannot change which
    // finish is called.
    const bool withCode = proof.contains("code");
    const bool link = readFlag(*record, {"link"});
    Json body{{"intentId", record->value("intentId", Json())}, {"clientProof", record->value("clientProof", Json())}};
    for (const auto &[key, value] : proof.items())
        body[key] = value;
    if (extraFields.is_object())
        for (const auto &[key, value] : extraFields.items())
            body[key] = value;
    // Written after the extra fields, so for a link the token from the record takes precedence
    // over one passed in.
    if (link)
        body["managementToken"] = record->value("managementToken", Json());
    QCoro::Task<Json> request = requestExternalAuth(provider, withCode ? QStringLiteral("finish-code")
                                                                       : QStringLiteral("finish"),
                                                    std::move(body), link);
    Json result = co_await noted.waitFor(std::move(request));

    const QString intentId = textForm(record->value("intentId", Json()));
    bool kept = false;
    if (readFlag(result, {"registrationRequired"})) {
        // The code is spent; the registration goes on with the receipt only.
        if (withCode)
            proof = Json{{"receipt", result.value("receipt", Json())}};
        // The copy keeps the original "at", so the registration has to be completed within ten
        // minutes of the start, not of this answer. The next finish can come without a callback
        // and sends the saved receipt through "finish".
        Json next = *record;
        next["proof"] = proof;
        QCoro::Task<bool> storing =
            store.storeReceipt(provider, next, [noted] { return noted.holds(); }, intentId);
        kept = co_await noted.waitFor(std::move(storing));
    } else {
        QCoro::Task<bool> clearing = store.clearIntent(provider, intentId);
        kept = co_await noted.waitFor(std::move(clearing));
    }
    // The server's answer is withheld when the store did not accept the change, even though the
    // request itself succeeded.
    if (!kept)
        throw StateError(cancelledText());
    if (record->contains("confirmationChallenge"))
        result["externalConfirmation"] = true;
    co_return result;
}

QCoro::Task<std::optional<Json>> ExternalSignIn::externalAuthPendingRecord(QString provider)
{
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<Json>> reading = state().externalAuthPending().read(provider);
    const std::optional<Json> record = co_await noted.waitFor(std::move(reading));
    if (!record)
        co_return std::nullopt;
    const Json *at = field(*record, "at");
    // The owner is compared with the account that is current after the read, so a record is not
    // offered to another one.
    if (!at || !at->is_number() || readText(*record, {"owner"}) != state().currentUserId())
        co_return std::nullopt;
    const qint64 age = clock().nowMillis() - at->get<qint64>();
    // A clock set back a little is tolerated: ages from -30000 up to 599999 milliseconds pass,
    // while -30001 and 600000 do not.
    if (age < -kAheadMs || age >= kLastsMs)
        co_return std::nullopt;
    co_return record;
}

bool ExternalSignIn::openInBrowser(UrlLauncher &launcher, const QUrl &url, const QString &host)
{
    // The launcher is reached only after the host check. False covers both a refused URL and a
    // failed launch, so the caller cannot tell them apart.
    return isAuthorizationUrl(url, host) && launcher.launch(url, LaunchMode::externalApplication);
}

} // namespace velmina
