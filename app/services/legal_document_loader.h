#pragma once

// One of the service's public legal pages ("/about", "/privacy", "/terms",
// "/docs") as HTML: accepted only when it is a complete HTML document (from
// its html element, with a body, to its closing tag) of at most 1 MiB,
// served as text/html with status 200. Whoever shows it shows it as plain
// text; on any failure the caller shows the copy from the assets.

#include "api/legal_document_blocks.h"
#include "utils/clock.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslConfiguration>

#include <functional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velmina {

// The service's four public documents, in this order.
enum class LegalDocumentKind { about, privacy, terms, docs };

// "/" and the kind's name: the site's page and the only paths loaded.
QString legalDocumentPath(LegalDocumentKind kind);

// What a load produced: the whole HTML document, and whether it is the
// app's own copy (the site could not be read).
struct LegalDocumentSource {
    QString html;
    bool fromAssets = false;
};

class LegalDocumentLoader {
public:
    static constexpr qint64 kMaxBytes = kMaxDocumentBytes;
    static constexpr Duration kSiteLimit = std::chrono::seconds(8);

    struct Site {
        Clock &clock;
        // The page's address for its path; the service's site when unset.
        std::function<QUrl(const QString &path)> address = {};
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    };

    // Fails with FormatError "Invalid public document response" (status,
    // type or declared length), "Public document too large" or "Invalid
    // public document" (not a complete HTML document); a body that is not
    // UTF-8 fails with FormatError "Malformed UTF-8"; a network failure with
    // HttpClientError. Redirects are not followed.
    static QCoro::Task<QString> load(QNetworkAccessManager &client, QUrl uri,
                                     QSslConfiguration ssl = QSslConfiguration::defaultConfiguration());

    // The page at `path` ("/about", "/privacy", "/terms" or "/docs"; any
    // other path throws std::invalid_argument naming "path") from the site,
    // on a client of its own, within kSiteLimit on the site's clock. A
    // download that fails in any way (time-out, network, a refused answer)
    // gives the app's copy instead; a failing copy, or any other fault,
    // propagates. A download still running at the limit is aborted.
    static QCoro::Task<LegalDocumentSource> loadWithFallback(Site site, QString path,
                                                             std::function<QCoro::Task<QString>()> appCopy);

    // The document's blocks, parsed on the worker kept for it.
    static QCoro::Task<QList<DocumentBlockMap>> parse(QString html);
};

} // namespace velmina
