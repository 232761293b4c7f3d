#pragma once

// A chat message: what the server sends over HTTPS and the socket, what the
// send path creates as a local echo, what the stores hold and what every
// message view draws.
//
// A Message is immutable and shared (MessagePtr); two messages are the same
// only when they are the same object. A changed message is a new one made by
// copyWith. Its id is the server's id or, for an echo the server has not
// confirmed yet, "temp_" and microseconds (LocalIdSource).

#include "models/message_text_presentation.h"
#include "models/user.h"
#include "models/local_delivery_state.h"
#include "utils/json.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmina {

class Clock;
class SharedUsers;
struct Message;
using MessagePtr = std::shared_ptr<const Message>;

struct Message {
    QString id{};
    QString chatId{}; // may be empty when the payload did not say
    UserPtr sender{};
    std::optional<QString> content{}; // in the markup of MessageMarkup
    QString type = QStringLiteral("text");
    std::optional<QString> fileUrl{};
    std::optional<QString> fileName{};
    std::optional<qint64> size{};
    std::optional<qint64> mediaWidth{};  // 1 to 20000
    std::optional<qint64> mediaHeight{}; // 1 to 20000
    std::optional<QString> duration{};   // as the server gave it
    std::optional<std::vector<double>> waveform{};
    DateTimeUs createdAt{};
    std::optional<DateTimeUs> updatedAt{};
    bool isEdited = false;
    bool isRead = false;
    std::optional<Json> replyTo{}; // a map of the replied message's fields, or its id text
    std::optional<QString> forwardedFrom{};
    std::optional<QString> forwardedFromName{};
    std::optional<QString> forwardedContent{};
    std::optional<Json> forwardedSource{}; // a map, kept as sent
    std::optional<Json> reactions{};       // a list of maps, kept as sent
    std::optional<Json> videoReactions{};  // a list of maps, kept as sent
    std::optional<Json> poll{};            // a map
    std::optional<Json> checklist{};       // a map
    std::optional<Json> replyMarkup{};     // a bot's reply keyboard, normalised
    std::optional<qint64> commentCount{};
    std::optional<Json> commentPreviewUsers{}; // a list of at most 3 maps
    std::optional<Json> readPreviewUsers{};    // a list of at most 3 maps
    std::optional<Json> readBy{};              // a list of ids or maps
    std::optional<qint64> views{};
    std::optional<QString> threadRoot{};
    std::optional<Json> systemMeta{}; // a map
    std::optional<Json> overlays{};   // a list of maps, kept as sent
    bool isPinned = false;
    std::optional<Json> location{}; // a map
    std::optional<qint64> viewDuration{};
    std::optional<qint64> selfDestructDuration{};
    std::optional<DateTimeUs> firstViewedAt{};
    std::optional<DateTimeUs> destroyedAt{};
    bool destroyed = false;
    bool deletedForEveryone = false;
    std::optional<QString> clientMessageId{};
    std::optional<QString> tempId{};
    LocalDeliveryState deliveryState = LocalDeliveryState::sent;
    std::optional<QString> localFilePath{};
    // Set by this client on the records it makes itself (echoes, upload
    // placeholders); never read from outside, so a local path or file URL
    // that arrived over the wire is never opened.
    bool madeLocally = false;

    // What the server says of a call and of call media besides the fields
    // above; the bubble reads them to draw a call or an expired recording.
    bool expired = false;                    // "expired" or "isExpired"
    std::optional<QString> status{};
    std::optional<QString> statusMessage{};  // "message"
    std::optional<QString> fileStatus{};
    std::optional<Json> callLog{};           // kept as sent
    std::optional<QString> callSessionId{};
    std::optional<DateTimeUs> expiresAt{};
    // A placeholder for a file still being uploaded, and how far it has got
    // (a percentage).
    bool isLocalUploading = false;
    std::optional<double> uploadProgress{};

    // The parsed forms of this message's recent texts (MessageTextPresentation::of).
    MessagePresentationCache presentations{};

    // Shares a record built field by field: Message::make({.id = …, .chatId = …}).
    static MessagePtr make(Message fields) { return std::make_shared<const Message>(std::move(fields)); }

    // Reads every server and stored shape. Null only when the sender's map is
    // rejected (User::fromJson); callers parsing socket events drop the event
    // then. A missing or unreadable "createdAt" is the clock's local now.
    // `users`, when given, shares the sender with an equal record already read.
    static MessagePtr fromJson(const Json &json, const Clock &clock, SharedUsers *users = nullptr);
    // The stored form, keys in a fixed order; fromJson reads it back.
    Json toJson() const;
    // The value toJson writes under the key; null when it writes none.
    Json operator[](std::string_view key) const;

    struct Changes {
        std::optional<QString> chatId{};
        std::optional<Json> checklist{};
        std::optional<QString> clientMessageId{};
        std::optional<qint64> commentCount{};
        std::optional<Json> commentPreviewUsers{};
        std::optional<QString> content{};
        std::optional<DateTimeUs> destroyedAt{};
        std::optional<QString> fileName{};
        std::optional<QString> fileUrl{};
        std::optional<DateTimeUs> firstViewedAt{};
        std::optional<bool> isEdited{};
        std::optional<bool> isPinned{};
        std::optional<bool> isRead{};
        std::optional<QString> localFilePath{};
        std::optional<Json> poll{};
        std::optional<Json> reactions{};
        std::optional<Json> readBy{};
        std::optional<Json> readPreviewUsers{};
        std::optional<Json> replyTo{};
        UserPtr sender{};
        std::optional<Json> systemMeta{};
        std::optional<QString> tempId{};
        std::optional<QString> type{};
        std::optional<Json> videoReactions{};
        std::optional<qint64> views{};
        std::optional<std::vector<double>> waveform{};
    };
    // Each given value replaces its field; everything else (the id, the
    // creation time, the delivery state, the forwarding fields …) is kept.
    // A field cannot be cleared this way.
    MessagePtr copyWith(const Changes &changes) const;
};

// A bot's reply keyboard in its normalised form: "inlineKeyboard" rows of
// buttons, "keyboard" as sent, and the flags that are set; absent when
// nothing is left.
std::optional<Json> normalizeReplyMarkup(const Json &markup);

// Where a message's picture loads from: its own staged file only for a
// record made here, else the service's media address; empty for anything
// else (a peer's local path, a share, another scheme).
QString messageMediaSource(const Message &message);

} // namespace velmina
