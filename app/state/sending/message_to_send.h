#pragma once

// One message leaving the client, whichever sender made it (the composer,
// media's final message, a forward, a birthday greeting, a notification's
// reply). The socket's payload, the REST body and the outbox record are
// encodings of this one value, so a message cannot read one way on one
// road and another way on the other.

#include "api/velmina_api.h"
#include "models/message.h"

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace velmina {

struct MessageToSend {
    QString chatId;
    QString content;
    // The client message id: "tempId" on the socket, "tempId" and
    // "clientMessageId" over REST, the outbox record's key. Empty until the
    // road gives one (a send of the outbox arrives with its own).
    QString clientId;
    std::optional<QString> replyToId{};
    std::optional<QString> fileUrl{};
    std::optional<QString> fileName{};
    std::optional<QString> type{};
    std::optional<QString> duration{};
    std::optional<std::vector<double>> waveform{}; // an empty list is not sent
    std::optional<Json> poll{};
    std::optional<Json> checklist{};
    std::optional<Json> location{};
    std::optional<QString> forwardedFrom{};
    std::optional<QString> forwardedContent{};
    std::optional<QString> forwardedSourceMessageId{}; // an empty one is not sent
    std::optional<Json> systemMeta{};                  // an empty one is not sent
    std::optional<qint64> viewDuration{};
    std::optional<qint64> selfDestructDuration{};
    // An album's place: top-level keys on the socket; over REST the server
    // reads them inside "systemMeta".
    std::optional<QString> mediaGroupId{};
    std::optional<qint64> mediaGroupIndex{};

    Json socketPayload() const;
    OutgoingMessage restParts() const;
    // The socket's payload with its account and first time: what a restart
    // or the next connect sends again.
    Json outboxRecord(const QString &accountId, const QString &createdAt) const;
    static MessageToSend fromOutboxRecord(const Json &record);

    // The send's echo (under its client id), shown until the server's copy
    // replaces it.
    Message echo(UserPtr sender, DateTimeUs createdAt, std::optional<Json> replyTo) const;
    // A note of the notes chat: read, and without the parts only the
    // server acts on (checklist, location, timers, system data).
    Message note(QString id, UserPtr sender, DateTimeUs createdAt, std::optional<Json> replyTo) const;

private:
    Message localCopy(QString id, UserPtr sender, DateTimeUs createdAt, std::optional<Json> replyTo, bool echo) const;
};

} // namespace velmina
