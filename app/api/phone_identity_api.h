#pragma once

// The phone-number requests: sign-in and registration by phone, adding a
// phone to an account, the phone of a user, the search for a user by phone,
// and the legal documents the phone sign-up shows. It runs on the app's
// VelminaApi (its session number, chain and default headers) and keeps no
// state of its own: make one wherever needed. The requests let the HTTP
// client's error (HttpClientError) reach the caller; errorText() turns any
// failure into the text to show.

#include "api/http_transport.h"
#include "utils/cancel_token.h"
#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <exception>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

class PhoneDeviceSecret;
class VelminaApi;

// A failed check of the phone requests themselves, with the text to show.
class PhoneIdentityMessage : public std::runtime_error {
public:
    explicit PhoneIdentityMessage(QString text)
        : std::runtime_error(text.toStdString())
        , m_text(std::move(text))
    {
    }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

class PhoneIdentityApi {
public:
    static constexpr qint64 kMaxDocumentBytes = 1048576;
    static constexpr auto kDocumentLimit = std::chrono::seconds(10);

    // Both must outlive every request made through this object.
    PhoneIdentityApi(VelminaApi &api, PhoneDeviceSecret &deviceSecret);

    struct RequestOptions {
        std::optional<Json> body = std::nullopt;
        CancelTokenPtr cancelToken = nullptr;
        // The auth session the request belongs to; the current one when absent.
        std::optional<quint64> expectedSession = std::nullopt;
        QByteArray method = "POST";
    };
    // A request with the phone headers; redirects are not followed. Answers
    // the body, which must be a JSON object (else FormatError).
    QCoro::Task<Json> request(QString path, RequestOptions options);
    // Whether phone search is on ({"enabled"}); the client's headers only.
    QCoro::Task<Json> capabilities();

    struct Start {
        bool forAccount = false; // adding a phone to the signed-in account
        Json legal;
        std::optional<QString> managementToken = std::nullopt;
        QString number;
        QString purpose;
    };
    QCoro::Task<Json> start(Start start);
    struct Finish {
        Json body = Json::object();
        bool forAccount = false;
        std::optional<QString> managementToken = std::nullopt;
        std::optional<QString> username = std::nullopt;
    };
    QCoro::Task<Json> finish(Finish finish);

    // The user's Russian mobile number; none for an id that is not 24 hex
    // digits (nothing is sent) or an answer without such a number.
    QCoro::Task<std::optional<QString>> phoneOfUser(QString userId, CancelTokenPtr cancelToken = nullptr);
    // {"users": [the user found] or [], "chats": [], "phoneSearch": true};
    // none for a query that is no Russian mobile number (nothing is sent).
    // Throws PhoneIdentityMessage when the account changes meanwhile.
    QCoro::Task<std::optional<Json>> searchByPhone(QString query);

    // The text to show for a failure of any of these requests.
    static QString errorText(std::exception_ptr error);

    // A legal document of the phone sign-up, fetched on a connection of its
    // own and accepted only with the expected SHA-256 (lower-case hex).
    // Fails with FormatError ("Invalid document", "Invalid document origin",
    // "Invalid document response", "Document too large", "Document edition
    // changed"), TimeoutError after 10 s, or HttpClientError.
    QCoro::Task<QString> loadDocument(QString documentId, QString expectedDigest);

private:
    VelminaApi &m_api;
    PhoneDeviceSecret &m_deviceSecret;
};

} // namespace velmina
