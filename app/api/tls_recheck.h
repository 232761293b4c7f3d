#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>

class QNetworkReply;

namespace velmina {

// Whether a TLS backend's complaints about a server's chain may be set aside
// because the chain verifies (with OpenSSL) against the configuration's own
// CA certificates, for `host`. Only an unknown or untrusted issuer counts:
// the schannel backend under Wine cannot use CA certificates that are not in
// the system store (it imports them as a PKCS#12 bundle, which Wine refuses
// without a key), and reports exactly that. Any other complaint (a wrong
// name, an expired certificate) stays.
bool chainTrustedByOwnCas(const QList<QSslError> &errors, const QList<QSslCertificate> &peerChain,
                          const QList<QSslCertificate> &cas, const QString &host);

// Has the reply set aside the complaints above about a chain of `cas`.
void trustOwnCas(QNetworkReply *reply, QList<QSslCertificate> cas, QString host);

} // namespace velmina
