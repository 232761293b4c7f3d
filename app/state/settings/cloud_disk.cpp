/*
 * Carries the account's Yandex Disk connection and the figures of its own storage between the
 * server, the vault and the shown state. Disk requests pass through yandexDiskAction, which builds
 * the path, judges the answer and turns a refusal into a StateError. Connecting has two halves:
 * startYandexDiskConnect leaves a pending record in the vault and returns a browser URL, and
 * onYandexDiskConnected later matches the callback against that record, deletes it and sends the
 * finish. m_status is shared by the disk answers and loadStorageStatus, so each writer changes its
 * own key and leaves the other's in place.
 */
#include "state/settings/cloud_disk.h"

#include "api/velmina_api.h"
#include "config/external_providers.h"
#include "l10n/tr.h"
#include "storage/secure_storage.h"
#include "utils/storage_errors.h"
#include "utils/url_query.h"

#include <QtCore/QUrlQuery>

#include <algorithm>
#include <cmath>

namespace velmina {

QString formatStorageGb(std::optional<double> bytes)
{
    // The finite check has to come before std::max: max(0.0, NaN) yields 0.0, so an unreadable
    // figure would be shown as an empty storage instead of a dash.
    if (!bytes || !std::isfinite(*bytes))
        return QStringLiteral("—");
    const double gigabytes = std::max(0.0, *bytes) / 1073741824.0;
    // Rounding works on tenths: 1300000000 bytes are about 1.2107 gigabytes, times ten rounds to
    // 12, which gives 1.2.
    return l10n::trFormat(QStringLiteral("{0} ГБ"), {l10n::decimalText(std::round(gigabytes * 10) / 10, 1)});
}

namespace {

QString startHereText() { return l10n::tr(QStringLiteral("Начните подключение в текущем аккаунте")); }

} // namespace

QCoro::Task<Json> CloudDisk::yandexDiskAction(QString action, std::optional<Json> body)
{
    const WaitGuard noted = guard();
    if (noted.userId().isEmpty() || !state().sessionToken() || state().sessionToken()->isEmpty())
        throw StateError(l10n::tr(QStringLiteral("Войдите в аккаунт")));
    // The action's words go in as path segments of their own, its query as
    // query items: a cursor from the server never reaches the path.
    const qsizetype mark = action.indexOf(QLatin1Char('?'));
    const QString words = mark < 0 ? action : action.left(mark);
    QString path = QStringLiteral("/cloud/yandex");
    for (const QString &word : words.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path += QLatin1Char('/') + pathSegment(word);
    QueryItems query;
    if (mark >= 0)
        for (const auto &[key, value] : QUrlQuery(action.mid(mark + 1)).queryItems(QUrl::FullyDecoded))
            query.push_back({key, value});

    // A body, even an empty object, selects POST; the query items travel with the GET alone.
    QCoro::Task<HttpResult> sending = body ? api().postJson(path, *body) : api().get(path, query);
    const HttpResult result = co_await noted.waitFor(std::move(sending));
    if (!result.isResponse())
        throw HttpClientError(result.error());
    const Json answer = result.response().body.is_object() ? result.response().body : Json::object();
    const Json *error = field(answer, "error");
    // Success takes both a 200 and no error: an "error" that is present but null still passes,
    // while a 200 with a filled one falls through to the throw below.
    if (result.response().status == 200 && (!error || error->is_null())) {
        if (answer.contains("connected")) {
            // The new value starts from a copy of the known one, so "cloud" survives. An answer
            // without "connected" leaves m_status untouched and notifies nobody.
            Json next = m_status.value_or(Json::object());
            next["yandexDisk"] = answer;
            m_status = std::move(next);
            state().notifyListeners();
        }
        co_return answer;
    }
    // The shown text comes from "message"; "error" serves here just as the sign of failure.
    const QString message = readText(answer, {"message"});
    throw StateError(message.isEmpty() ? l10n::tr(QStringLiteral("Не удалось выполнить действие с Яндекс Диском"))
                                       : message);
}

QCoro::Task<> CloudDisk::loadStorageStatus()
{
    const WaitGuard noted = guard();
    if (noted.userId().isEmpty() || !state().sessionToken() || state().sessionToken()->isEmpty())
        co_return;
    QCoro::Task<HttpResult> loading = api().get(QStringLiteral("/storage/status"));
    const HttpResult result = co_await noted.waitFor(std::move(loading));
    // A refused status may come back as an error that carries the answer.
    const std::optional<int> status = result.isResponse() ? std::optional<int>(result.response().status) : result.error().status();
    const Json *cloud = result.isResponse() ? field(result.response().body, "cloud") : nullptr;
    if (status == 200 && cloud && cloud->is_object()) {
        Json next = m_status.value_or(Json::object());
        next["cloud"] = *cloud;
        m_status = std::move(next);
        state().notifyListeners();
    } else if (status == 404 && m_status && m_status->contains("cloud")) {
        // Reached only when "cloud" is present, so repeated 404 answers do not notify the
        // listeners again. The "yandexDisk" part stays.
        m_status->erase("cloud");
        state().notifyListeners();
    }
}

QCoro::Task<QUrl> CloudDisk::startYandexDiskConnect(QString consentVersion)
{
    const WaitGuard noted = guard();
    QCoro::Task<Json> connecting = yandexDiskAction(
        QStringLiteral("connect"),
        Json{{"platform", "mobile"}, {"accept", true}, {"consentVersion", toStd(consentVersion)}});
    const Json answer = co_await noted.waitFor(std::move(connecting));
    const QUrl url(readText(answer, {"authorizationUrl"}), QUrl::StrictMode);
    // The URL is checked before anything is written, so a refused one leaves the vault as it was.
    if (!isAuthorizationUrl(url, kYandexOAuthHost))
        throw StateError(l10n::tr(QStringLiteral("Не удалось открыть Яндекс")));
    // The intent id and state are stored in the form the server gave, with null for a missing one;
    // the callback side compares them through textForm.
    const Json record{{"owner", toStd(noted.userId())},
                      {"intentId", answer.value("intentId", Json())},
                      {"state", answer.value("state", Json())},
                      {"at", clock().nowMillis()}};
    QCoro::Task<> writing = state().secureStorage().writeValue(kPendingPrefix + noted.userId(), QString::fromStdString(dumpJson(record)));
    // The write is awaited before the URL is handed out, because the callback can be matched only
    // against a stored record.
    co_await noted.waitFor(std::move(writing));
    co_return url;
}

QCoro::Task<> CloudDisk::onYandexDiskConnected(QUrl callback)
{
    const WaitGuard noted = guard();
    const QString key = kPendingPrefix + noted.userId();
    SecureStorage storage = state().secureStorage();
    std::optional<QString> stored;
    if (!noted.userId().isEmpty()) {
        QCoro::Task<std::optional<QString>> reading = storage.readValue(key);
        stored = co_await noted.waitFor(std::move(reading));
    }
    if (!stored || noted.userId().isEmpty())
        throw StateError(startHereText());
    const std::optional<Json> record = parseJson(stored->toUtf8());
    const std::optional<qint64> at = record ? readInt(*record, {"at"}) : std::nullopt;
    // The age limit is exclusive: a record made at 1000000 is accepted at 1599999 and refused at
    // 1600000. A record that does not parse, names another owner or has no time ends with the same
    // text.
    if (!record || !record->is_object() || readText(*record, {"owner"}) != noted.userId() || !at
        || clock().nowMillis() - *at >= kLastsMs)
        throw StateError(l10n::tr(QStringLiteral("Подключение устарело. Начните заново")));

    const QUrlQuery query(callback);
    const std::optional<QString> code = queryValue(query, QStringLiteral("code"));
    const std::optional<QString> callbackState = queryValue(query, QStringLiteral("state"));
    const QString expectedState = textForm(record->value("state", Json()));
    const Json intentId = record->value("intentId", Json());
    QString action;
    Json body;
    // A callback comes in two shapes. A code with the expected state is finished as "finish-code";
    // anything else, a code with a wrong state included, must carry the matching intent and a
    // receipt. An empty expected state matches nothing, so a record without one cannot be paired
    // with an empty parameter.
    if (code && callbackState && !expectedState.isEmpty() && *callbackState == expectedState) {
        action = QStringLiteral("finish-code");
        body = Json{{"intentId", intentId}, {"state", toStd(*callbackState)}, {"code", toStd(*code)}};
    } else {
        const std::optional<QString> intent = queryValue(query, QStringLiteral("cloud_intent"));
        const std::optional<QString> receipt = queryValue(query, QStringLiteral("cloud_receipt"));
        if (!intent || textForm(intentId).isEmpty() || *intent != textForm(intentId) || !receipt)
            throw StateError(l10n::tr(QStringLiteral("Подключение не относится к текущему аккаунту")));
        action = QStringLiteral("finish");
        body = Json{{"intentId", intentId}, {"receipt", toStd(*receipt)}};
    }
    // The record is spent before the proof goes out: a callback that comes
    // twice finds nothing to finish with.
    QCoro::Task<> claiming = storage.deleteValue(key);
    co_await noted.waitFor(std::move(claiming));
    // The record is already gone here, so a finish that fails cannot be retried with the same
    // callback; the user has to start the connection again.
    QCoro::Task<Json> finishing = yandexDiskAction(action, body);
    co_await noted.waitFor(std::move(finishing));
    try {
        QCoro::Task<Json> space = yandexDiskAction(QStringLiteral("space"), Json::object());
        co_await noted.waitFor(std::move(space));
    } catch (...) {
        // Late or failed, only the shown state would be older; the connection
        // stands.
    }
}

} // namespace velmina
