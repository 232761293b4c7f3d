/*
 * Collects an HTML body from a reply while the reply's signals arrive. Both signals lead to
 * checkHead(), which judges the head once, and readPieces() then gathers bytes until nothing is
 * waiting or a failure is set. A failure leaves the bytes read so far in place, so failure() has
 * to be asked before body() is used.
 */
#include "api/html_document_read.h"

#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkRequest>

namespace velmina {

HtmlDocumentRead::HtmlDocumentRead(QNetworkReply *reply, qint64 limit)
    : m_reply(reply)
    , m_limit(limit)
{
    // The class is no QObject itself; m_context as the receiver ends both connections when it is
    // destroyed with this object, so the captured `this` cannot dangle.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] { checkHead(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { readPieces(); });
}

bool HtmlDocumentRead::acceptableHead(const QNetworkReply &reply, qint64 limit)
{
    // Matches "text/html" and "text/html; charset=utf-8", but not "text/html5".
    static const QRegularExpression html(QStringLiteral(R"(\Atext/html(?:\s*;|\z))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 200)
        return false;
    if (!reply.hasRawHeader("content-type") || !html.match(QString::fromLatin1(reply.rawHeader("content-type"))).hasMatch())
        return false;
    if (reply.hasRawHeader("content-length")) {
        bool ok = false;
        const qint64 declared = reply.rawHeader("content-length").trimmed().toLongLong(&ok);
        if (!ok || declared < 0 || declared > limit)
            return false;
    }
    return true;
}

void HtmlDocumentRead::fail(Failure why)
{
    if (m_failure != Failure::None)
        return;
    m_failure = why;
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void HtmlDocumentRead::finishReading()
{
    if (m_failure == Failure::None && m_reply->error() == QNetworkReply::NoError)
        readPieces();
}

void HtmlDocumentRead::checkHead()
{
    if (m_headChecked || m_failure != Failure::None)
        return;
    m_headChecked = true;
    if (!acceptableHead(*m_reply, m_limit))
        fail(Failure::BadResponse);
}

void HtmlDocumentRead::readPieces()
{
    // Repeated here so that the head is judged before any body byte is taken, whichever signal
    // comes first.
    checkHead();
    while (m_failure == Failure::None && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(64 * 1024);
        // Tested before appending, so the body never passes the limit. With a limit of 100000, a
        // first piece of 65536 is kept and a second of 40000 would make 105536: TooLarge.
        if (m_body.size() + piece.size() > m_limit) {
            fail(Failure::TooLarge);
            return;
        }
        m_body.append(piece);
    }
}

} // namespace velmina
