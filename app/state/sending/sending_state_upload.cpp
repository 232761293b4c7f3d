// Bytes held in memory uploaded as a file: one multipart POST to "/upload".

#include "state/sending/sending_state.h"

#include "api/velmina_api.h"

namespace velmina {

QCoro::Task<std::optional<QString>> SendingState::uploadFile(QByteArray bytes, QString fileName,
                                                            CancelTokenPtr cancelToken,
                                                            std::function<void(qint64, qint64)> onSendProgress)
{
    auto form = std::make_shared<MultipartForm>();
    form->parts.append({QByteArrayLiteral("file"), fileName.toUtf8(), QByteArrayLiteral("application/octet-stream"),
                        std::move(bytes)});
    ApiRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/upload");
    request.multipart = std::move(form);
    request.sendTimeout = VelminaApi::kLongSendTimeout;
    request.cancelToken = std::move(cancelToken);
    request.onSendProgress = std::move(onSendProgress);
    // The address goes to the caller whatever changed meanwhile: a media
    // item cut by an account switch keeps its upload for its owner, and
    // each caller awaits it through its own guard.
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> call = api().fetch(std::move(request));
    const HttpResult result = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(call));
    if (!result.isResponse()) {
        // A cancel and passing network trouble are the caller's to tell apart.
        const HttpError &error = result.error();
        if (error.kind == HttpErrorKind::Cancel || isRetryableRequestError(error))
            throw HttpClientError(error);
        co_return std::nullopt;
    }
    const HttpResponse &response = result.response();
    if (response.status >= 500 || response.status == 408 || response.status == 429)
        throw HttpClientError(HttpError{.kind = HttpErrorKind::BadResponse,
                                        .message = QStringLiteral("HTTP %1").arg(response.status),
                                        .response = response});
    if (response.status < 200 || response.status >= 300 || !response.body.is_object())
        co_return std::nullopt;
    const std::optional<QString> url = readOptionalText(response.body, {"url", "fileUrl", "path"});
    if (!url || url->isEmpty())
        co_return std::nullopt;
    co_return url;
}

} // namespace velmina
