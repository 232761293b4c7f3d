/*
 * Turns one outgoing message into its socket payload, REST parts, stored record and local Message,
 * and rebuilds it from the record. outboxRecord extends socketPayload, and fromOutboxRecord reads
 * the same keys back, so a part added to one must be added to the other or it is lost on a resend.
 * The helpers at the top read record fields leniently: a missing or unsuitable value becomes an
 * absent part, not an error. echo and note both go through localCopy, whose flag decides which
 * parts the local message keeps.
 */
#include "state/sending/message_to_send.h"

namespace velmina {

namespace {

// An absent key and an explicit null both read as no value; other kinds of value go through
// textForm.
std::optional<QString> textOf(const Json &record, const char *key)
{
    const Json *value = field(record, key);
    if (!value || value->is_null())
        return std::nullopt;
    return textForm(*value);
}

// Anything but an object, an array included, reads as none. The result is a copy, independent of
// the record.
std::optional<Json> mapOf(const Json &record, const char *key)
{
    const Json *value = field(record, key);
    return value && value->is_object() ? std::optional(*value) : std::nullopt;
}

std::optional<qint64> intOf(const Json &record, const char *key)
{
    const Json *value = field(record, key);
    if (!value || !value->is_number())
        return std::nullopt;
    // Going through double accepts fractional numbers and drops the fraction, so 5.9 gives 5.
    // Whole numbers stay exact up to 2^53.
    return static_cast<qint64>(value->get<double>());
}

// The group id decides: without one, or with an empty one, an index that is set is dropped too. A
// group without an index is still valid and yields the id alone.
std::optional<Json> groupMeta(const MessageToSend &m)
{
    if (!m.mediaGroupId || m.mediaGroupId->isEmpty())
        return std::nullopt;
    Json meta{{"mediaGroupId", m.mediaGroupId->toStdString()}};
    if (m.mediaGroupIndex)
        meta["mediaGroupIndex"] = *m.mediaGroupIndex;
    return meta;
}

} // namespace

// The chat id and content are written even when empty; other parts add their key only when
// present, so the receiver can tell an absent part from an empty one.
Json MessageToSend::socketPayload() const
{
    Json payload{{"chatId", chatId.toStdString()}, {"content", content.toStdString()}};
    const auto put = [&](const char *key, const auto &value) {
        if (value)
            payload[key] = Json(*value);
    };
    // Separate from put because a QString has to become a UTF-8 std::string before it can be
    // stored as JSON. A text that is present but empty is still written.
    const auto text = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            payload[key] = value->toStdString();
    };
    text("replyToId", replyToId);
    text("fileUrl", fileUrl);
    text("fileName", fileName);
    text("type", type);
    text("duration", duration);
    if (waveform && !waveform->empty())
        payload["waveform"] = *waveform;
    put("poll", poll);
    put("checklist", checklist);
    put("location", location);
    text("forwardedFrom", forwardedFrom);
    text("forwardedContent", forwardedContent);
    if (forwardedSourceMessageId && !forwardedSourceMessageId->isEmpty())
        payload["forwardedSourceMessageId"] = forwardedSourceMessageId->toStdString();
    if (systemMeta && !systemMeta->empty())
        payload["systemMeta"] = *systemMeta;
    put("viewDuration", viewDuration);
    put("selfDestructDuration", selfDestructDuration);
    if (const std::optional<Json> group = groupMeta(*this))
        payload.update(*group);
    if (!clientId.isEmpty())
        payload["tempId"] = clientId.toStdString();
    return payload;
}

// The chat id and the content are not put into the result, so the caller has to supply them
// separately.
OutgoingMessage MessageToSend::restParts() const
{
    OutgoingMessage body;
    body.replyToId = replyToId;
    body.fileUrl = fileUrl;
    body.fileName = fileName;
    body.type = type;
    if (duration)
        body.duration = Json(duration->toStdString());
    if (waveform)
        body.waveform = Json(*waveform);
    body.poll = poll;
    body.checklist = checklist;
    body.location = location;
    if (forwardedFrom)
        body.forwardedFrom = Json(forwardedFrom->toStdString());
    body.forwardedContent = forwardedContent;
    body.forwardedSourceMessageId = forwardedSourceMessageId;
    body.systemMeta = systemMeta;
    if (const std::optional<Json> group = groupMeta(*this)) {
        // update needs an object to merge into, so missing or non-object data is replaced by an
        // empty one first. With {"a": 1} and group "g1" at index 2 the result is {"a": 1,
        // "mediaGroupId": "g1", "mediaGroupIndex": 2}; on equal keys the group's value wins. Only
        // the body's copy changes, not this message.
        if (!body.systemMeta || !body.systemMeta->is_object())
            body.systemMeta = Json::object();
        body.systemMeta->update(*group);
    }
    if (viewDuration)
        body.viewDuration = Json(*viewDuration);
    if (selfDestructDuration)
        body.selfDestructDuration = Json(*selfDestructDuration);
    if (!clientId.isEmpty())
        body.clientMessageId = clientId;
    return body;
}

Json MessageToSend::outboxRecord(const QString &accountId, const QString &createdAt) const
{
    Json record = socketPayload();
    record["accountId"] = accountId.toStdString();
    // Set even when the client id is empty, a case in which socketPayload leaves the key out.
    record["tempId"] = clientId.toStdString();
    record["createdAt"] = createdAt.toStdString();
    return record;
}

// The account id and creation time are not part of the message; whoever needs them reads them from
// the record itself.
MessageToSend MessageToSend::fromOutboxRecord(const Json &record)
{
    MessageToSend m{.chatId = readText(record, {"chatId"}),
                    .content = readText(record, {"content"}),
                    .clientId = readText(record, {"tempId"})};
    m.replyToId = textOf(record, "replyToId");
    m.fileUrl = textOf(record, "fileUrl");
    m.fileName = textOf(record, "fileName");
    m.type = textOf(record, "type");
    m.duration = textOf(record, "duration");
    // Entries that are not numbers are skipped: [0.2, "x", 0.5] gives 0.2 and 0.5. An array
    // without numbers gives an empty list, which socketPayload omits again.
    if (const Json *levels = field(record, "waveform"); levels && levels->is_array()) {
        m.waveform.emplace();
        for (const Json &level : *levels)
            if (level.is_number())
                m.waveform->push_back(level.get<double>());
    }
    m.poll = mapOf(record, "poll");
    m.checklist = mapOf(record, "checklist");
    m.location = mapOf(record, "location");
    m.forwardedFrom = textOf(record, "forwardedFrom");
    m.forwardedContent = textOf(record, "forwardedContent");
    m.forwardedSourceMessageId = textOf(record, "forwardedSourceMessageId");
    m.systemMeta = mapOf(record, "systemMeta");
    m.viewDuration = intOf(record, "viewDuration");
    m.selfDestructDuration = intOf(record, "selfDestructDuration");
    // Read from the top level, where socketPayload merged the group keys, and not from
    // "systemMeta".
    m.mediaGroupId = textOf(record, "mediaGroupId");
    m.mediaGroupIndex = intOf(record, "mediaGroupIndex");
    return m;
}

// The reply arrives as a ready map from the caller, since this message holds only the replied
// message's id. The album's group id and index are not carried over.
Message MessageToSend::localCopy(QString id, UserPtr sender, DateTimeUs createdAt, std::optional<Json> replyTo,
                                 bool echo) const
{
    // Passes a part through for an echo and blanks it for a note; the poll below bypasses it and
    // is kept in both.
    const auto sent = [echo](const auto &part) { return echo ? part : std::nullopt; };
    return Message{.id = std::move(id),
                   .chatId = chatId,
                   .sender = std::move(sender),
                   .content = content,
                   .type = type.value_or(QStringLiteral("text")),
                   .fileUrl = fileUrl,
                   .fileName = fileName,
                   .duration = duration,
                   .waveform = waveform,
                   .createdAt = createdAt,
                   .isRead = !echo,
                   .replyTo = std::move(replyTo),
                   .forwardedFrom = forwardedFrom,
                   .forwardedContent = forwardedContent,
                   .poll = poll,
                   .checklist = sent(checklist),
                   .systemMeta = sent(systemMeta),
                   .location = sent(location),
                   .viewDuration = sent(viewDuration),
                   .selfDestructDuration = sent(selfDestructDuration),
                   .tempId = echo ? std::optional(clientId) : std::nullopt};
}

Message MessageToSend::echo(UserPtr sender, DateTimeUs createdAt, std::optional<Json> replyTo) const
{
    // The client id serves as both the message id and the tempId, so it must be set before this
    // call or the echo has an empty id.
    return localCopy(clientId, std::move(sender), createdAt, std::move(replyTo), true);
}

Message MessageToSend::note(QString id, UserPtr sender, DateTimeUs createdAt, std::optional<Json> replyTo) const
{
    // The note takes the caller's id and gets no tempId; the client id is not used.
    return localCopy(std::move(id), std::move(sender), createdAt, std::move(replyTo), false);
}

} // namespace velmina
