#pragma once

// The reply shapes and error texts that the feature calls of VelminaApi
// share. A call names its shape and its fixed text once; what reached it (an
// answer of the chain or an HTTP client error) becomes its result map here.
//
// Answers that reach a call are statuses 200..299 and the chain's own 401 and
// 503 answers; a shape accepts status 200 only, every other answer falls into
// its failure row.

#include "api/http_transport.h"
#include "api/result_map.h"

#include <QtCore/QString>
#include <optional>

namespace velmina::replies {

enum class Shape {
    // 200: a list under the call's key; an object merged over {"success": true};
    // any other body an empty list. Else the fixed text (also for no body).
    List,
    // 200 with an object: merged. Else the body's "error", else the fixed text.
    Merged,
    // As Merged, but a failure always says the fixed text.
    FixedMerged,
    // 200: {"success": true}, body ignored. Else the body's "error", else the fixed text.
    Plain,
    // As Plain, but a failure always says the fixed text.
    FixedPlain,
    // 200 with an object: merged; 200 with anything else is an unexpected error
    // (the call's exception text). Else the fixed text.
    StrictObject,
    // No status test: an object body comes back unchanged, else {"success": false}.
    Raw,
};

// How a call words an error that is not an answer.
struct ErrorMark {
    enum class Kind {
        Request,    // describeRequestError with the fallback
        HttpClient, // describeHttpClientError with the fallback (the server's text first)
        ServerText, // the error reply's "error", else describeRequestError with the fallback
    };
    Kind kind = Kind::Request;
    QString fallback; // null: describeRequestError's default
    // What an error other than the HTTP client's says; absent: as the kind
    // says (for HttpClient: describeRequestError's default).
    std::optional<QString> otherText = std::nullopt;

    static ErrorMark r(QString fallback = QString()) { return {Kind::Request, std::move(fallback)}; }
    static ErrorMark h(QString fallback) { return {Kind::HttpClient, std::move(fallback)}; }
    static ErrorMark s(QString fallback = QString()) { return {Kind::ServerText, std::move(fallback)}; }
};

// The text of a failed call; `error` null means an error other than the
// HTTP client's (a body of the wrong kind, a value that could not be sent).
QString errorText(const ErrorMark &mark, const HttpError *error);

// The body's "error" as text, when the body is an object holding one.
std::optional<QString> bodyError(const Json &body);

// The result map of one call.
ResultMap reply(const HttpResult &result, Shape shape, const QString &fixedText, const ErrorMark &mark,
                const char *listKey = nullptr);
// The same, taking the body over instead of copying it (a list of ten
// thousand chats took milliseconds to copy on the UI thread).
ResultMap reply(HttpResult &&result, Shape shape, const QString &fixedText, const ErrorMark &mark,
                const char *listKey = nullptr);

} // namespace velmina::replies
