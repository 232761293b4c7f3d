#include "services/legal_document_loader.h"
#include "api/reply_finished.h"

#include "api/html_document_read.h"
#include "api/http_transport.h"
#include "utils/storage_errors.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtNetwork/QNetworkAccessManager>


namespace velmina {

QCoro::Task<QString> LegalDocumentLoader::load(QNetworkAccessManager &client, QUrl uri, QSslConfiguration ssl)
{
    QNetworkRequest request(uri);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "text/html");
    QNetworkReply *reply = client.get(request);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });

    HtmlDocumentRead read(reply, kMaxBytes);
    co_await replyFinished(reply);
    read.finishReading();

    switch (read.failure()) {
    case HtmlDocumentRead::Failure::BadResponse:
        throw FormatError(QStringLiteral("Invalid public document response"));
    case HtmlDocumentRead::Failure::TooLarge:
        throw FormatError(QStringLiteral("Public document too large"));
    case HtmlDocumentRead::Failure::TimedOut:
    case HtmlDocumentRead::Failure::None:
        break;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw FormatError(QStringLiteral("Invalid public document response"));
        throw HttpClientError(HttpError{httpErrorKind(reply->error()), reply->errorString(), std::nullopt});
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(read.body());
    if (decoder.hasError())
        throw FormatError(QStringLiteral("Malformed UTF-8"));
    static const QRegularExpression start(QStringLiteral(R"(\A\s*(?:<!doctype\s+html[^>]*>\s*)?<html[\s>])"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression body(QStringLiteral(R"(<body[\s>])"), QRegularExpression::CaseInsensitiveOption);
    // A page cut short on the way has no closing tag: it is not shown.
    static const QRegularExpression end(QStringLiteral(R"(</html\s*>)"), QRegularExpression::CaseInsensitiveOption);
    if (!start.match(text).hasMatch() || !body.match(text).hasMatch() || !end.match(text).hasMatch())
        throw FormatError(QStringLiteral("Invalid public document"));
    co_return text;
}

} // namespace velmina
