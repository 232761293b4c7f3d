#pragma once

// The one-line text of a message (the chat list, search, the reply and
// pinned bars, notifications) and the text and picture of a service message,
// for a message record and for its JSON map alike. Only reads the state.

#include "models/message.h"
#include "state/state_area.h"

#include <variant>

namespace velmina {

// A message as a record or as the map the server or a pinned entry holds.
using MessageLike = std::variant<const Message *, const Json *>;

class MessagePreviews final : public StateArea {
public:
    explicit MessagePreviews(AppState &state) : StateArea(state) {}

    QString messagePreview(MessageLike message) const;
    // An empty text for a null message.
    QString messagePreviewText(MessageLike message) const;
    QString systemMessageText(MessageLike message) const;
    std::optional<QString> systemMessageAvatarUrl(MessageLike message) const;
    // The message behind a pinned entry as a map; none when none is found.
    std::optional<Json> resolvePinnedMessage(const QString &chatId, const Json &entry) const;
    // Empty when no message is found.
    QString pinnedMessagePreview(const QString &chatId, const Json &entry) const;

    static QString mediaTypeLabel(const QString &type);
    // "1.5 KB"; empty without a positive size (a number or its text).
    static QString formatFileSize(const Json &value);
    static QString systemFallbackText(const QString &content);
    // The pinned message as the pin notice names it ("«text»", "фото" …).
    static QString pinTargetLabel(const Json &meta);

    static QString systemContentOf(MessageLike message);
    static Json systemMetaOf(MessageLike message);
    static UserPtr systemSenderOf(MessageLike message);

private:
    QString apiOrigin() const;
};

} // namespace velmina
