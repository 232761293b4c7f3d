#pragma once

// Reads an HTML document from a Qt Network reply within a byte limit: the
// head must say status 200, a "text/html" type and a declared length (when
// there is one) within the limit; the body is read piece by piece and the
// reply aborted once it would pass the limit. Shared by the documents the
// app downloads (the phone sign-up's legal texts, the public legal pages).

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtNetwork/QNetworkReply>

namespace velmina {

class HtmlDocumentRead {
public:
    enum class Failure { None, BadResponse, TooLarge, TimedOut };

    // Follows the reply's signals until this object goes away.
    HtmlDocumentRead(QNetworkReply *reply, qint64 limit);

    // Ends the read with that failure (the first one stays) and aborts the
    // reply from the event loop, never inside one of its own signals.
    void fail(Failure why);
    // Reads what is left once the reply has finished without an error.
    void finishReading();

    Failure failure() const { return m_failure; }
    const QByteArray &body() const { return m_body; }

    static bool acceptableHead(const QNetworkReply &reply, qint64 limit);

private:
    void checkHead();
    void readPieces();

    QNetworkReply *m_reply;
    qint64 m_limit;
    bool m_headChecked = false;
    Failure m_failure = Failure::None;
    QByteArray m_body;
    QObject m_context;
};

} // namespace velmina
