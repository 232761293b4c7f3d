#pragma once

// One HTTP/1.1 request over a TLS socket of its own, with Nagle's algorithm
// off. Qt's HTTP connections leave it on, and a large body's last partial
// segment then waits for the peer's delayed acknowledgement (some 40 ms a
// request on loopback). One connection per exchange, closed at its end.
//
// The answer is outside input: its head and body are read within hard
// bounds, and anything malformed ends the exchange as a protocol failure.

#include "api/http_transport.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include <functional>
#include <optional>

class QSslSocket;

namespace velmina {

struct Http1Request {
    QByteArray method;
    QUrl url; // https; its path and query already percent-encoded
    HttpHeaders headers; // Host, Content-Length and Connection are the exchange's own
    QByteArray body;
    QSslConfiguration ssl;
    // The configuration's own CAs, whose chains are trusted where the TLS
    // backend cannot use them (see tls_recheck.h).
    QList<QSslCertificate> ownCas;
};

struct Http1Answer {
    // Set only when a whole answer came: a cut one is an error.
    std::optional<int> status;
    HttpHeaders headers;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
};

// Reads one answer's head and body as its bytes come, within the bounds
// below. Fed in any pieces; once it has failed or is done it takes no more.
class Http1AnswerReader {
public:
    static constexpr qsizetype kMaxLine = 8 * 1024;
    static constexpr int kMaxHeaders = 100;
    static constexpr qsizetype kMaxHead = 64 * 1024;
    static constexpr qint64 kMaxBody = 16 * 1024 * 1024;

    explicit Http1AnswerReader(bool headRequest = false)
        : m_headRequest(headRequest)
    {
    }

    // False once the answer is malformed (failure() says how).
    bool feed(const char *data, qsizetype size);
    // The peer closed: true when that ends a whole answer.
    bool peerClosed();
    bool done() const { return m_state == State::Done; }
    const QString &failure() const { return m_failure; }

    int status() const { return m_status; }
    HttpHeaders takeHeaders() { return std::move(m_headers); }
    QByteArray takeBody() { return std::move(m_body); }

private:
    enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose, Done, Failed };

    bool fail(const char *why);
    bool takeLine(const QByteArray &line);
    bool statusLine(const QByteArray &line);
    bool headerLine(const QByteArray &line, bool trailer);
    bool headEnded();
    bool chunkSizeLine(const QByteArray &line);
    bool takeBody(const char *data, qsizetype size);

    bool m_headRequest;
    State m_state = State::StatusLine;
    QByteArray m_line;
    qsizetype m_headBytes = 0;
    int m_headerCount = 0;
    int m_status = 0;
    HttpHeaders m_headers;
    QByteArray m_body;
    qint64 m_left = 0;
    QString m_failure;
};

// The exchange, on the thread it lives on; its news goes to the listener,
// and nothing more after `finished` or after it is deleted (which closes
// the socket at once, whatever it still held to send).
class Http1Exchange : public QObject {
public:
    struct Listener {
        std::function<void()> encrypted;
        std::function<void(qint64 sent, qint64 total)> sending; // the body's bytes
        std::function<void()> receiving;                        // the request is out, or answer bytes came
        std::function<void(Http1Answer)> finished;
        // Asked before each piece of the body goes out: true ends the
        // exchange at once, with no further news.
        std::function<bool()> cut;
    };

    explicit Http1Exchange(Listener listener, QObject *parent = nullptr);
    ~Http1Exchange() override;
    Http1Exchange(const Http1Exchange &) = delete;
    Http1Exchange &operator=(const Http1Exchange &) = delete;

    void start(Http1Request request);

private:
    void writeHead();
    void topUp();
    void read();
    void socketFailed(int socketError);
    void finishWhole();
    void finish(Http1Answer answer);
    void fail(QNetworkReply::NetworkError error, const QString &text);
    void close();

    Listener m_listener;
    Http1Request m_request;
    QPointer<QSslSocket> m_socket;
    Http1AnswerReader m_reader;
    qint64 m_written = 0; // of the body, handed to the socket
    qint64 m_reported = -1;
    bool m_encrypted = false;
    bool m_sent = false;
    bool m_ended = false;
};

} // namespace velmina
