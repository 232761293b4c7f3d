/*
 * Turns the app's asynchronous transport into blocking calls: fetch builds a request and waits for
 * its result, and control reduces that result to a body or null.
 */
#include "server_calls.h"

#include "utils/clock.h"

#include <qcoro/qcorotask.h>

namespace velmina::testing {

std::optional<HttpResponse> fetch(QByteArray method, const QString &path, const Json &body, const QString &token)
{
    SystemClock clock;
    HttpTransport transport(clock);
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + path);
    // Only a null body is left out; an empty object is still sent, as {} with its content type.
    if (!body.is_null()) {
        request.body = QByteArray::fromStdString(dumpJson(body));
        setHeader(request.headers, "content-type", "application/json");
    }
    if (!token.isEmpty())
        setHeader(request.headers, "authorization", "Bearer " + token.toUtf8());
    std::optional<HttpResult> result;
    // The lambda lives to the end of the statement, past the wait.
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await transport.send(request)); }());
    if (!result || !result->isResponse())
        return std::nullopt;
    return result->response();
}

Json control(QByteArray method, const QString &path, const Json &body)
{
    const std::optional<HttpResponse> response = fetch(std::move(method), path, body);
    // A 403 with a body and a request without an answer both give null, so callers needing the
    // status use fetch.
    return response && response->status == 200 ? response->body : Json();
}

} // namespace velmina::testing
