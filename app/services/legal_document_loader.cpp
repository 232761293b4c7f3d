/*
 * Fetches a public HTML page, checks that it is whole, and turns it into blocks. loadWithFallback
 * runs load under a time limit and swaps in the app's copy when the site fails; parse is a
 * separate step that takes the resulting text to a worker thread with a large stack.
 */
#include "services/legal_document_loader.h"
#include "api/reply_finished.h"

#include "api/html_document_read.h"
#include "api/http_transport.h"
#include "config/media_urls.h"
#include "utils/async.h"
#include "utils/storage_errors.h"
#include "utils/worker.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <QtCore/QThreadPool>
#include <QtNetwork/QNetworkAccessManager>

#include <memory>
#include <stdexcept>


namespace velmina {

QCoro::Task<QString> LegalDocumentLoader::load(QNetworkAccessManager &client, QUrl uri, QSslConfiguration ssl)
{
    QNetworkRequest request(uri);
    request.setSslConfiguration(ssl);
    // Qt 6 follows redirects by default; with the manual policy a 302 comes back as the answer
    // itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "text/html");
    QNetworkReply *reply = client.get(request);
    // The wait below may resume inside the reply's own finished signal, where deleting it at once
    // would pull it from under its emitter.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });

    // Declared after the owner, so it is destroyed while the reply still exists.
    HtmlDocumentRead read(reply, kMaxBytes);
    co_await replyFinished(reply);
    read.finishReading();

    switch (read.failure()) {
    case HtmlDocumentRead::Failure::BadResponse:
        throw FormatError(QStringLiteral("Invalid public document response"));
    case HtmlDocumentRead::Failure::TooLarge:
        throw FormatError(QStringLiteral("Public document too large"));
    // Nothing is thrown for a time-out here; the reply's own error decides below.
    case HtmlDocumentRead::Failure::TimedOut:
    case HtmlDocumentRead::Failure::None:
        break;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A status means a server did answer, so even a connection lost in mid-body is reported as
        // a bad response, not as a network failure.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw FormatError(QStringLiteral("Invalid public document response"));
        throw HttpClientError(HttpError{httpErrorKind(reply->error()), reply->errorString(), std::nullopt});
    }

    // A plain fromUtf8 would quietly put replacement characters for bad bytes; the decoder
    // remembers the error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(read.body());
    if (decoder.hasError())
        throw FormatError(QStringLiteral("Malformed UTF-8"));
    // Only white space and a doctype may precede the html element: "<!DOCTYPE html> <html
    // lang=..." passes, "<p><html>" does not. The class after the name keeps out longer names such
    // as "<htmlx>".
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

namespace velmina {

namespace {

// gumbo frees its tree recursively: a page nested as deep as its size
// allows needs a stack far beyond a thread's default (1 MiB on Windows).
QThreadPool &documentParsePool()
{
    // Never deleted, so no destructor waits for the thread at exit. With one thread, parses run
    // one after another.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setStackSize(64u * 1024u * 1024u);
        return made;
    }();
    return *pool;
}

} // namespace

QString legalDocumentPath(LegalDocumentKind kind)
{
    switch (kind) {
    case LegalDocumentKind::about:
        return QStringLiteral("/about");
    case LegalDocumentKind::privacy:
        return QStringLiteral("/privacy");
    case LegalDocumentKind::terms:
        return QStringLiteral("/terms");
    case LegalDocumentKind::docs:
        break;
    }
    return QStringLiteral("/docs");
}

QCoro::Task<LegalDocumentSource> LegalDocumentLoader::loadWithFallback(Site site, QString path,
                                                                       std::function<QCoro::Task<QString>()> appCopy)
{
    static const QStringList paths{QStringLiteral("/about"), QStringLiteral("/privacy"), QStringLiteral("/terms"),
                                   QStringLiteral("/docs")};
    // Checked before a client exists, so a wrong path sends no request. As this is a coroutine,
    // the caller meets the exception when awaiting the task.
    if (!paths.contains(path))
        throw std::invalid_argument("path");
    const QUrl uri = site.address ? site.address(path) : siteUri(path);
    // Let go later, never here: this may run inside the reply's own
    // finished signal, and the client takes its replies with it.
    std::shared_ptr<QNetworkAccessManager> client(new QNetworkAccessManager,
                                                  [](QNetworkAccessManager *made) { made->deleteLater(); });
    // Shared, because a download that outlasts the limit may still be running after this function
    // has returned.
    auto text = std::make_shared<QString>();
    const QSslConfiguration ssl = site.ssl;
    auto fetch = [client, text, uri, ssl]() -> QCoro::Task<> { *text = co_await load(*client, uri, ssl); };
    QCoro::Task<> download = runOwned(std::move(fetch));
    const WaitResult result = co_await waitAtMost(site.clock, kSiteLimit, std::move(download));
    // A download past the limit ends here: its late answer is dropped, and
    // the client goes once the load has seen the abort.
    for (QNetworkReply *reply : client->findChildren<QNetworkReply *>())
        reply->abort();
    if (result.completed())
        co_return LegalDocumentSource{.html = *text, .fromAssets = false};
    // These two error types lead on to the app's copy; any other leaves through the rethrow. A
    // time-out skips this block and gets the copy as well.
    if (result.outcome == WaitOutcome::Failed) {
        try {
            std::rethrow_exception(result.error);
        } catch (const FormatError &) {
        } catch (const HttpClientError &) {
        }
    }
    // Asked for only once the site has failed, and outside the try, so its own failure reaches the
    // caller.
    QString copy = co_await appCopy();
    co_return LegalDocumentSource{.html = std::move(copy), .fromAssets = true};
}

QCoro::Task<QList<DocumentBlockMap>> LegalDocumentLoader::parse(QString html)
{
    // The text moves into the closure, so the worker depends on nothing of the caller's, and the
    // UTF-8 conversion runs there too.
    auto work = [html = std::move(html)] { return parseNativeDocument(html.toUtf8()); };
    co_return co_await runOnWorker<QList<DocumentBlockMap>>(documentParsePool(), std::move(work));
}

} // namespace velmina
