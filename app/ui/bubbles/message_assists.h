#pragma once

// What a bubble asks of a message before it lays it out: whether it can be
// quoted in a reply, whether a file address names a sticker, and whether
// reactions or video reactions will show under it.

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

// A sticker's file: "/stickers/" (or "\stickers\") in the address before its
// query, in any letter case.
bool isStickerUrl(const std::optional<QString> &url);

// Whether a reply may quote the message; `type` is its "type".
bool canQuoteMessage(const Json &message, const QString &type);

// Reactions or video reactions that will be drawn; either may be any value,
// only lists count.
bool messageHasVisibleExtras(const Json &reactions, const Json &videoReactions);

} // namespace velmina
