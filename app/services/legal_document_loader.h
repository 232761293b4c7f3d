#pragma once

// One of the service's public legal pages ("/about", "/privacy", "/terms",
// "/docs") as HTML: accepted only when it is a complete HTML document (from
// its html element, with a body, to its closing tag) of at most 1 MiB,
// served as text/html with status 200. Whoever shows it shows it as plain
// text; on any failure the caller shows the copy from the assets.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QSslConfiguration>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace velmina {

class LegalDocumentLoader {
public:
    static constexpr qint64 kMaxBytes = 1048576;

    // Fails with FormatError "Invalid public document response" (status,
    // type or declared length), "Public document too large" or "Invalid
    // public document" (not a complete HTML document); a body that is not
    // UTF-8 fails with FormatError "Malformed UTF-8"; a network failure with
    // HttpClientError. Redirects are not followed.
    static QCoro::Task<QString> load(QNetworkAccessManager &client, QUrl uri,
                                     QSslConfiguration ssl = QSslConfiguration::defaultConfiguration());
};

} // namespace velmina
