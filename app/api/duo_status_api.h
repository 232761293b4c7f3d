#pragma once

// The shared status of two people ("Vaz Edozar"): the server keeps every duo
// and decides its state; this client asks for the current picture and sends
// the person's decisions. Requests go through the app's VelminaApi (its
// headers, session and base address). A failed request comes back as
// DuoStatusError, the one error the screens expect.

#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

class VelminaApi;
struct HttpError;

struct DuoStatus {
    QString id;
    QString text;
    QString emoji;
    QString withUserId;
    QString withUsername;
    std::optional<QString> proposalText;
    std::optional<QString> proposalEmoji;
    bool awaitingMe = false;

    // None for a value that is not an object or has no id.
    static std::optional<DuoStatus> tryParse(const Json &value);
    bool hasPendingChange() const { return proposalText.has_value() || proposalEmoji.has_value(); }
    // The proposed emoji and text, the non-empty ones joined by a blank.
    QString proposalLabel() const;
    bool operator==(const DuoStatus &) const = default;
};

struct DuoStatusOverview {
    std::optional<DuoStatus> active;
    QList<DuoStatus> incoming;
    QList<DuoStatus> outgoing;

    static DuoStatusOverview parse(const Json &body);
};

class DuoStatusError : public std::runtime_error {
public:
    DuoStatusError(QString message, bool unsupported)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
        , m_unsupported(unsupported)
    {
    }
    // Built from a failed request: the server's "error", else its "message",
    // else the general request text; unsupported for a 404 naming no "code".
    static DuoStatusError fromRequest(const HttpError &error);
    const QString &message() const { return m_message; }
    // The server offers no shared statuses at all.
    bool unsupported() const { return m_unsupported; }

private:
    QString m_message;
    bool m_unsupported;
};

class DuoStatusApi {
public:
    // The client must outlive every request made through this object.
    explicit DuoStatusApi(VelminaApi &api) : m_api(api) {}

    QCoro::Task<DuoStatusOverview> loadOverview();
    // The active duo between the signed-in user and that user.
    QCoro::Task<std::optional<DuoStatus>> loadForUser(QString userId);
    // A new proposal, or a new wording of the active duo with that user.
    QCoro::Task<std::optional<DuoStatus>> propose(QString userId, QString emoji, QString text);
    QCoro::Task<> accept(QString duoId);
    QCoro::Task<> decline(QString duoId);
    // Ends an active duo or withdraws one's own proposal.
    QCoro::Task<> end(QString duoId);

private:
    VelminaApi &m_api;
};

} // namespace velmina
