// Multipart requests with the long time-outs: a chat's fields with its
// picture, for a new chat and an edited one.

#include "api/velmina_api.h"

namespace velmina {

namespace {

ApiRequest formRequest(QByteArray method, QString path, std::shared_ptr<const MultipartForm> form)
{
    ApiRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    request.multipart = std::move(form);
    request.sendTimeout = VelminaApi::kLongSendTimeout;
    request.receiveTimeout = VelminaApi::kReceiveTimeout;
    return request;
}

} // namespace

QCoro::Task<HttpResult> VelminaApi::postWithLongTimeout(QString path, std::shared_ptr<const MultipartForm> form)
{
    co_return co_await fetch(formRequest("POST", std::move(path), std::move(form)));
}

QCoro::Task<HttpResult> VelminaApi::putWithLongTimeout(QString path, std::shared_ptr<const MultipartForm> form)
{
    co_return co_await fetch(formRequest("PUT", std::move(path), std::move(form)));
}

} // namespace velmina
